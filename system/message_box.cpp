// system/message_box.cpp: the message box, the alert and the pending
// one-line message. Geometry: a text of up to 70 characters gets a box of
// its length + 2, a longer one 72; lines of at most width - 2 characters,
// broken after a blank or a comma, at most four; placed at column
// cols - width - 2 and row rows - lines - 2.
#include "system/message_box.h"

#include "platform/process.h"
#include "system/messages.h"
#include "system/system_state.h"

namespace sys {
namespace {

// Without a screen the box's text also goes to the console, so that a
// message raised before the windows exist (a bad setting) is still seen.
int headless_open(const BoxLayout& box) {
  MessageBoxState& b = system_state().box;
  b.last_box = box;
  ++b.boxes_opened;
  for (const std::string& line : box.lines) platform::console_line(line);
  return kHeadlessBoxSlot;
}

void headless_close(int) {}

void headless_corner(std::string_view text) {
  system_state().box.last_corner_notice = std::string(text);
  platform::console_line(text);
}

int headless_canvas_state() { return 1; }

MessageBoxOps live_ops() {
  const MessageBoxOps& o = system_state().box.ops;
  return MessageBoxOps{o.open_box ? o.open_box : headless_open, o.close_box ? o.close_box : headless_close,
                       o.corner_notice ? o.corner_notice : headless_corner,
                       o.canvas_state ? o.canvas_state : headless_canvas_state};
}

// Where a line of at most width characters ends: after the last blank or
// comma inside it, or at width when the word is longer than a line.
size_t line_break(std::string_view rest, size_t width) {
  if (rest.size() <= width) return rest.size();
  for (size_t i = width; i > 0; --i)
    if (rest[i - 1] == ' ' || rest[i - 1] == ',') return i;
  return width;
}

}  // namespace

BoxLayout message_box_layout(std::string_view text, int style, int screen_cols, int screen_rows) {
  BoxLayout box;
  text = text.substr(0, kShownTextLimit);
  box.style = style;
  box.width = int(text.size()) <= kBoxWideText ? int(text.size()) + 2 : kBoxMaxWidth;
  const size_t line_width = size_t(box.width - 2);
  while (!text.empty() && int(box.lines.size()) < kBoxMaxLines) {
    size_t cut = line_break(text, line_width);
    box.lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  box.height = int(box.lines.size());
  box.column = screen_cols - box.width - 2;
  box.row = screen_rows - box.height - 2;
  return box;
}

int show_message_box(std::string_view text, int style) {
  MessageBoxState& b = system_state().box;
  MessageBoxOps ops = live_ops();
  if (b.message_box_slot >= 0) close_message_window();
  if (text.empty()) return -1;
  BoxLayout box = message_box_layout(text, style, b.screen_cols, b.screen_rows);
  int slot = ops.open_box(box);
  if (slot < 0) {
    ops.corner_notice(text.substr(0, kShownTextLimit));
    return -1;
  }
  b.message_box_slot = slot;
  b.box_style = style;
  return slot;
}

int show_message(std::string_view text) {
  MessageState& m = system_state().messages;
  m.pending_message = std::string(text.substr(0, kShownTextLimit));
  int canvas = live_ops().canvas_state();
  m.pending_flag = canvas != 0;
  if (canvas == 0) return -1;
  return show_message_box(text, kBoxOneLine);
}

int show_alert(std::string_view text) { return show_message_box(text, kBoxAlert); }

int script_message_box(std::string_view text) { return show_message_box(text, kBoxScriptMessage); }

// The notice and its two blanks fit a line of 80 ending 3 columns from the edge.
void show_corner_notice(std::string_view text) {
  constexpr size_t kCornerNoticeLimit = 76;
  live_ops().corner_notice(text.substr(0, kCornerNoticeLimit));
}

void clear_message() {
  MessageState& m = system_state().messages;
  if (!m.pending_message.empty() && m.pending_flag) close_message_window();
  m.pending_message.clear();
  m.pending_flag = false;
}

void close_message_window() {
  MessageBoxState& b = system_state().box;
  if (b.message_box_slot < 0) return;
  live_ops().close_box(b.message_box_slot);
  b.message_box_slot = -1;
}

void close_transient_message_box() {
  if (system_state().box.box_style == kBoxOneLine) close_message_window();
}

int message_box_window() {
  int slot = system_state().box.message_box_slot;
  return slot < 0 ? 0 : slot;
}

void error_hook_stub() {}

}  // namespace sys
