// views/field_entry_picture.h: the picture that governs typing for a value
// kind where the field itself names none: the typed-value prompts, the
// dialog's typed fields and the editing modes' fields. The editing modes live
// above this folder, so the one case that depends on them (the structure
// table of Create and Restructure) is read from the interface mode and the
// current image's table.
#pragma once
#include <cstdint>

namespace views {

// Interface modes whose image is the structure table.
constexpr int kCreateMode = 132;
constexpr int kRestructureMode = 133;

// Null for kind 1 (text: nothing governs it); on the structure table the
// field-name picture in its first column and the field-type picture in the
// others; otherwise the standard picture of the kind.
const uint8_t* field_entry_picture(int kind);

}  // namespace views
