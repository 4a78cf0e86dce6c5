// system/window_groups.h: window groups (a table window with its form and
// memo windows), memo-window navigation over the desktop stack, and the
// interface-mode operations that live in the kernel (the mode byte is in
// the start-up record; the last table mode and the status name in the
// switch state, system/window_switch.h).
#pragma once

namespace sys {

// 'R' and 'Y' windows: their link; 'T' and 'U': -1; others themselves.
int window_group(int slot);
int same_group(int a, int b);  // 1 when equal or either is -1
// Reached from the top desktop window (from its first groupable window
// down) through windows of one group along the flagged windows below.
int in_top_group(int slot);
int not_in_top_group(int slot);

int memo_window_target(int slot);       // a memo window's link, else 0
int is_memo_of_image(int image, int memo);
// The next memo window linked to window below `from` (-1: from the top); 0 none.
int next_memo_of(int window, int from);
// The top desktop window being a memo window: 3 linked to a placeholder,
// 1 to the table window below it, 2 through a form window; internal errors
// 852 (neither) and 808 (no memo on top) answer 0.
int top_memo_link_kind();
// The table or form window of the top memo window; 0 after internal error
// 843 or 813 for a broken group.
int image_window_under_memo();
// The top desktop window when it is a data window, else the flagged window below it.
int top_flagged_window();

// A table-view mode is remembered as the last one while a table-view mode
// is current; from another mode the last table-view mode is set instead.
void set_interface_mode(int mode);
void store_last_table_mode(int mode);
// Back to the last table mode for a 'T' editor window unless another
// floating window is on top with an active frame; 1 when the mode changed.
int restore_mode_for_window(int slot);

}  // namespace sys
