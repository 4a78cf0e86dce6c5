// ui/prompt_dialogs.h: the dialogs the system builds from a request of the
// UI level stack (the type-in prompt of code 110), the three control kinds
// they share with script dialogs (push buttons, labels, typed-value fields)
// with their builders and painters, and the linking of labels to the
// controls they name.
//
// Controls of the type-in, in the order they are added: typed field
// "typein", button "OK" (tag "YES", role 1, default), button "Cancel" (tag
// "NO", role 0), label naming "typein".
#pragma once
#include <cstdint>
#include <string_view>

namespace ui {

constexpr int kPromptHeight = 7;
constexpr int kPromptButtonWidth = 10;
constexpr int kMsgNoMemoryForText = 644;

// Button roles.
constexpr int16_t kRoleCancel = 0, kRoleAccept = 1, kRolePlain = 2;

// Builders: each writes the control at dialog_control_count in the top
// frame; 0, or -1 after message 644 (645 when the table is full).
int add_label(int col, int row, std::string_view text, int hot_key, std::string_view mask, std::string_view names);
int add_button(int col, int row, int width, std::string_view label, int hot_key, std::string_view mask, int role,
               bool is_default, std::string_view action, std::string_view tag, std::string_view value);
int add_typed_field(int col, int row, int width, std::string_view text, std::string_view tag, int option);
// A typed field whose edit block is a copy of an existing one (its handle
// and size), at the block's place: internal error 836 when there is none.
int add_typed_field_from_spec(uint32_t block, int size, std::string_view tag);

// Links every label of the frame to the control it names (case-blind), at
// most 19 per control (internal error 841 past it).
void link_labels(int frame);
// True when every label of the frame names a control of it.
bool labels_all_named(int frame);

// The type-in dialog of the current UI level as frame n.
int prompt_dialog(int frame);

// Painters.
void paint_button(int control);
void press_button(int control);
void release_button(int control);
void paint_label(int control);
void paint_typed_field(int control);
void paint_control_labels(int control);

// A control's index counted from its frame's first control (what
// drawing_control and the labels keep).
int control_offset(int control);
// The window layer records the control for every cell it writes from now
// on (its offset + 1); -1: cells of no control (0).
void set_drawing_control(int control);

}  // namespace ui
