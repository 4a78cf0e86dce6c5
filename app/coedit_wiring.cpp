// app/coedit_wiring.cpp: CoEdit's hooks (app/coedit_wiring.h).
#include "app/coedit_wiring.h"

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/edit_mode.h"
#include "modes/modes_state.h"
#include "system/system_state.h"
#include "ui/desktop_loop.h"
#include "ui/ui_engine.h"
#include "ui/ui_services.h"
#include "views/field_editor.h"
#include "views/form_links.h"
#include "views/validity.h"
#include "views/views_state.h"

namespace app {

namespace {

constexpr int kRefused = 100;

bool in_coedit() { return sys::system_state().startup.interface_mode == modes::kCoEditMode; }

// The image's record as CoEdit holds it, for the validity checks.
uint8_t* coedit_record_of(int image) {
  views::ViewsState& v = views::views_state();
  if (!in_coedit() || image < 0 || image >= v.image_count) return nullptr;
  views::ImageRecord& im = v.images[size_t(image)];
  return im.record_held && !im.edit_buffer.empty() ? im.edit_buffer.data() : nullptr;
}

// The field editor's commit: CoEdit's into the edit buffer, the other
// modes' as wired before.
views::FieldCommitRoutine other_modes_commit = nullptr;
int commit_field(int key) {
  if (in_coedit()) return modes::coedit_commit_callback();
  return other_modes_commit ? other_modes_commit(key) : 0;
}

}  // namespace

void wire_coedit() {
  modes::CoeditHooks& h = modes::coedit_mode_state().hooks;
  h.prepare_images_for_edit = modes::prepare_images_for_edit;
  ui::desktop_loop().hooks.coedit_mode_loop = modes::coedit_mode_loop;
  views::validity_hooks().coedit_record = coedit_record_of;
  // The field editor asks before a key changes the record in CoEdit.
  views::form_link_hooks().coedit_touch_record = modes::coedit_touch_record;
  views::FieldEditorHooks& fe = views::field_editor_hooks();
  if (fe.edit_commit_callback != commit_field) other_modes_commit = fe.edit_commit_callback;
  fe.edit_commit_callback = commit_field;

  // The cursor keys post the record in hand before they leave it.
  modes::MovementHooks& m = modes::modes_state().movement;
  m.post_current = [](int image, int, int flags) { return in_coedit() ? modes::coedit_post_current(image, flags) : 0; };
  m.leave_record = [](int image) { return in_coedit() ? modes::coedit_post_current(image, 0) : 0; };
  m.insert_blank_record = [](int image) {
    if (!in_coedit()) return kRefused;
    // A table view's new record at the end is CoEdit's own; a form's is the
    // record states'.
    if (!views::views_state().form_view_flag) return modes::coedit_next_record_at_end(image);
    return modes::coedit_insert_blank_record();
  };
}

}  // namespace app
