// system/message_box_windows.cpp: the message box drawn through the window
// kernel: a '&' window holding the wrapped text, the corner notice written
// straight over the screen (system/message_box.h). What was drawn is kept
// as the headless path keeps it, and without a terminal it also goes to the
// console, so a headless run still shows its messages.
#include <string>

#include "platform/platform_state.h"
#include "platform/process.h"
#include "system/message_box.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_write.h"

namespace sys {

namespace {

constexpr int kWideRows = 72;  // rows of a box of two or more lines
constexpr int kShadowAttr = 0x08;
constexpr int kBoxLevel = 1;   // the system stack, above the desktop windows

bool on_terminal() { return platform::platform_state().screen.terminal != nullptr; }

void keep(const BoxLayout& box) {
  MessageBoxState& b = system_state().box;
  b.last_box = box;
  ++b.boxes_opened;
  if (!on_terminal())
    for (const std::string& line : box.lines) platform::console_line(line);
}

// The fixed windows exist once the desktop has started the kernel; a
// message before that (a start-up failure) is kept and printed only.
bool windows_up() {
  const WindowState& ws = system_state().windows;
  return !ws.owner_map.empty() && window_descriptor(3) != nullptr;
}

int window_open_box(const BoxLayout& box) {
  keep(box);
  system_state().box.box_in_window = false;
  if (!windows_up()) return kHeadlessBoxSlot;
  const int width = box.lines.size() >= 2 ? kWideRows : box.width;
  std::string wrapped, whole;
  for (const std::string& line : box.lines) {
    std::string row = line.substr(0, size_t(width));
    row.resize(size_t(width), ' ');
    wrapped += row;
    whole += line;
  }
  const int16_t slot = create_window_in_slot(-1, box.column, box.row, width, int(box.lines.size()), 0, 0,
                                             kKindMessageBox, kBoxLevel, whole.c_str(), wrapped.c_str(), false,
                                             true, false, false, true);
  system_state().box.box_in_window = slot >= 0;
  return slot;
}

void window_close_box(int slot) {
  if (!system_state().box.box_in_window) return;
  system_state().box.box_in_window = false;
  destroy_window_repaint(slot);
}

void window_corner_notice(std::string_view text) {
  MessageBoxState& b = system_state().box;
  b.last_corner_notice = std::string(text);
  if (!on_terminal()) platform::console_line(text);
  if (!windows_up()) return;
  const WindowState& ws = system_state().windows;
  const std::string shown = " " + std::string(text) + " ";
  const int row = ws.screen_rows - 3;
  // The last blank stands at column screen_cols - 3: a notice of 76 fills the line from column 0.
  const int col = ws.screen_cols - 2 - int(shown.size());
  write_screen_text_safe(col < 0 ? 0 : col, row, ws.message_colour, shown.c_str());
  const int shadow_col = col + 2 < 0 ? 0 : col + 2;
  fill_screen_run_safe(shadow_col, row + 1, kShadowAttr, ' ', ws.screen_cols - shadow_col);
}

int window_canvas_state() { return desktop_shows() ? 1 : 0; }

}  // namespace

void message_box_use_windows() {
  system_state().box.ops =
      MessageBoxOps{window_open_box, window_close_box, window_corner_notice, window_canvas_state};
}

}  // namespace sys
