// ui/window_select.h: bringing a window to the top from the desktop: the
// window under the pointer or the one remembered for it, the window list,
// the mode check that decides whether the desktop may switch to a window
// (and which mode it then needs), and bringing the desktop back to its base
// mode. What the checks ask of the editor and the views goes through
// WindowCommandServices (ui/window_commands.h).
#pragma once

namespace ui {

constexpr int kInternalWindowListLost = 842;   // a chosen entry no longer maps to a window
constexpr int kInternalActivationFailed = 846; // a window answered -1 to its activation
constexpr int kTextUntitledWindow = 120;       // the resource file's text for a window without title
constexpr int kMessageNoWindows = 226;
constexpr int kBaseModeIde = 142, kBaseModeMain = 128;

// The window under the mouse pointer in *window; 1 when it is not the top one.
int pointer_window_select(int* window);
// The remembered window (or the one under the pointer) through the mode check.
int select_window();
// window_to_select to the top; the checked form queues 61 with the answer.
int go_to_window();
int go_to_window_checked();
// 1 when the desktop may switch from the current mode to the window; *mode
// the mode it needs (0 the current one will do).
int window_mode_for(int window, int* mode);
// Leaving the window with the keys for a window of other_kind: 1 allowed,
// 0 refused, -1 failure.
int window_kind_allows(int window, int other_kind);
void activate_window_with_mode(int window, int allowed, int raise_only, int mode);
// A data window that is not the current image's makes its image current, so
// the kernel raises it as the table window it then is; other windows stay.
void activate_data_window(int window);
// The next window of the desktop's cycle becomes the one to select and 42
// is queued; nothing when no other window may come to the top.
void queue_next_window();
// The windows listed for choosing, and choosing one; 1 go on, 13, or the
// engine's key result.
int pick_window_from_list();
// how 1 destroys every desktop window, 2 keeps them; 0, or 13 with a mode
// change in current_event.
int reset_desktop_to_base_mode(int how);
int clear_desktop();
int reset_desktop_keep_windows();

}  // namespace ui
