// ui/command_queue.cpp: the UI command queue. Layout and discipline:
// ui/command_queue.h.
#include "ui/command_queue.h"

#include "system/desktop_services.h"
#include "system/system_state.h"
#include "ui/ui_state.h"

namespace ui {

void push_ui_command(int code) { push_ui_command_short(int16_t(uint16_t(code))); }

void push_ui_command_short(int16_t code) {
  UiCommandQueue& q = ui_state().queue;
  if (q.count >= kUiQueueSize) {
    if (ui_state().hooks.show_msg) ui_state().hooks.show_msg(kMsgUiQueueFull);
    return;
  }
  if (q.count > 0) q.head = uint8_t(q.head == 0 ? kUiQueueSize - 1 : q.head - 1);
  q.codes[q.head] = code;
  ++q.count;
}

int16_t take_ui_command() {
  UiCommandQueue& q = ui_state().queue;
  if (q.count == 0) return -1;
  const int16_t code = q.codes[q.head];
  --q.count;
  if (q.count > 0) q.head = uint8_t((q.head + 1) % kUiQueueSize);
  return code;
}

int16_t peek_ui_command() {
  const UiCommandQueue& q = ui_state().queue;
  return q.count == 0 ? int16_t(-1) : q.codes[q.head];
}

int ui_command_count() { return ui_state().queue.count; }

void queue_escape() { push_ui_command_short(kUiCodeEscape); }

void push_ui_sequence(const int16_t* words, int count) {
  if (count <= 0) return;
  if (ui_state().queue.count + count > kUiQueueSize) {
    if (ui_state().hooks.show_msg) ui_state().hooks.show_msg(kMsgUiQueueFull);
    return;
  }
  for (int i = count - 1; i >= 0; --i) push_ui_command_short(words[i]);
}

void command_queue_serve_desktop() { sys::system_state().desktop.ops.queue_ui_words = push_ui_sequence; }

}  // namespace ui
