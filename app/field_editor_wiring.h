// app/field_editor_wiring.h: fills the field editor's hooks
// (views/field_editor.h). The image rights, the image views' key wait, the
// image fields' commit routine, the ditto value, the main
// mode's dispatcher and the query-form marks come with the image views and
// the modes; until then each is a named seam of app/field_editor_wiring.cpp
// (kFieldEditorSeams), answering as its routine would with nothing to do.
#pragma once

namespace app {

void wire_field_editor();

extern const char* const kFieldEditorSeams[];
extern const int kFieldEditorSeamCount;

}  // namespace app
