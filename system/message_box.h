// system/message_box.h: the message box (a small window of kind '&' near the
// bottom right), the alert, the pending one-line message and the corner
// notice. Drawing goes through MessageBoxOps, which the window kernel fills;
// until then the headless default keeps what would be drawn for tests.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sys {

constexpr int kBoxMaxLines = 4;
constexpr int kBoxWideText = 70;  // texts longer than this get the widest box
constexpr int kBoxMaxWidth = 72;
constexpr int kHeadlessBoxSlot = 9;  // the first slot after the system's fixed windows

// Box styles, kept in the box's window descriptor.
enum BoxStyle : int { kBoxScriptMessage = 0, kBoxOneLine = 1, kBoxAlert = 2 };

// Where and how a box is drawn.
struct BoxLayout {
  int width = 0;   // frame included
  int height = 0;  // lines of text
  int column = 0;  // top left
  int row = 0;
  int style = 0;
  std::vector<std::string> lines;
};

// The drawing path. The window kernel replaces the headless default.
struct MessageBoxOps {
  int (*open_box)(const BoxLayout& box);   // the window slot, or -1 when none could be made
  void (*close_box)(int slot);             // destroys it and repaints its area
  void (*corner_notice)(std::string_view text);  // the kernel's one-line notice box
  int (*canvas_state)();                   // 0 while a script's canvas covers every window
};

// The box's state; part of SystemState.
struct MessageBoxState {
  MessageBoxOps ops{};      // null entries take the headless default
  int message_box_slot = -1;  // the open box, -1 when none
  bool box_in_window = false; // the open box is a kernel window (not the headless stand-in)
  int box_style = 0;        // the open box's style
  int screen_cols = 80;     // the screen's size as the kernel last set it
  int screen_rows = 25;
  // What the headless default drew, for tests and for a run without a screen.
  BoxLayout last_box;
  int boxes_opened = 0;
  std::string last_corner_notice;
};

// The geometry of a box for a text on a screen of the given size.
BoxLayout message_box_layout(std::string_view text, int style, int screen_cols, int screen_rows);

int show_message_box(std::string_view text, int style);  // the slot, or -1
int show_message(std::string_view text);  // the pending message; -1 when only kept
int show_alert(std::string_view text);
int script_message_box(std::string_view text);
void show_corner_notice(std::string_view text);
void clear_message();
void close_message_window();
// The window kernel takes over the drawing (at the end of its start-up).
void message_box_use_windows();
void close_transient_message_box();
int message_box_window();  // the open box's slot, or 0
void error_hook_stub();

}  // namespace sys
