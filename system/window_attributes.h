// system/window_attributes.h: what scripts read and set of a window through
// its attribute record, the style numbers of scripts, the window type codes
// and kind numbers, the kind and validity tests, and list_index_of.
#pragma once
#include <cstdint>
#include <vector>

#include "system/window_types.h"

namespace sys {

uint8_t style_attribute(int n);
int window_type_code(int slot);     // 32 placeholder or 'Z', 8 desktop kind, 40 others
int window_kind_number(int slot);   // 'Q' 0 .. '_' 14, 'Z' 15; fatal for other kinds

// Setters: 1 when the value changed, 0 when it was already so.
int set_window_canclose(int slot, int value);
int set_window_canmaximize(int slot, int value);
int set_window_canmove(int slot, int value);
int set_window_canresize(int slot, int value);
int set_window_hasshadow(int slot, int value);
int set_window_margin(int slot, int value);
int set_window_shown(int slot, int value);
int set_window_scroll_col(int slot, int32_t value);
int set_window_scroll_row(int slot, int32_t value);
int set_window_hscroll_range(int slot, int32_t n);  // n below 1 is stored as 1
int set_window_vscroll_range(int slot, int32_t n);
int set_window_style(int slot, uint8_t attr);
int set_window_style_number(int slot, int n);        // answers 0

// Readers.
int get_window_attributes(WindowAttributes* out, int slot);  // 0; -1 placeholder or invalid (833)
void window_view_size(int slot, int* rows, int* cols);
void window_title_text(int slot, char* buf, int size);

// Validity.
int window_in_order(int slot);
int is_user_window(int slot);

// Kind tests of a slot (0 for a placeholder).
int is_script_window(int slot);
int is_image_window(int slot);
int is_data_window(int slot);
int is_editor_window(int slot);
int is_editor_or_memo_window(int slot);
int is_kind_r_window(int slot);
int is_script_slot_window(int slot);
int is_desktop_object_window(int slot);
int is_floating_window(int slot);
int is_floating_script_window(int slot);
int is_floating_dialog_window(int slot);
int is_groupable_kind(int slot);
int is_view_kind(int slot);
int is_tall_form_window(int slot);
// Tests of a letter or a mode.
int is_menu_kind(uint8_t kind);
int is_listed_menu_kind(uint8_t kind);
int is_table_view_mode(int mode);
int frame_follows_layout(uint8_t kind);

// The 1-based place of the first entry equal to value or -1 (any value) in
// a list that begins with its count; 0 when none.
int list_index_of(const std::vector<int16_t>& list, int value);

}  // namespace sys
