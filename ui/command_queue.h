// ui/command_queue.h: the UI engine's command queue: 100 signed 16-bit codes
// in a ring. Codes pushed at the front are taken next, so a sequence pushed
// a, b, c is taken c, b, a; callers that want an order push it reversed.
#pragma once
#include <cstdint>

namespace ui {

constexpr int kUiQueueSize = 100;
constexpr int kMsgUiQueueFull = 819;
constexpr int16_t kUiCodeEscape = 27;  // back one level, as the Esc key

struct UiCommandQueue {
  int16_t codes[kUiQueueSize] = {};  // the ring; written by the push routines only
  uint8_t head = 0;                  // index of the next code (0-99); moved by push and take
  uint8_t count = 0;                 // codes queued (0-100)
};

// Front insertion. A full queue shows message 819 and stores nothing.
void push_ui_command(int code);           // the low 16 bits are queued
void push_ui_command_short(int16_t code);
// The code at the head, or -1 when the queue is empty. The head moves on only
// while codes remain, so an emptied queue keeps its head.
int16_t take_ui_command();
int16_t peek_ui_command();                // -1 when empty
int ui_command_count();
void queue_escape();
// Queues words so that they are taken in the given order before anything
// already waiting. A queue without room for all of them shows message 819
// and takes none, so no command is left without its argument words.
void push_ui_sequence(const int16_t* words, int count);
// Gives the desktop services of the system layer this queue for the UI
// commands they queue.
void command_queue_serve_desktop();

}  // namespace ui
