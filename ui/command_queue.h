// ui/command_queue.h: the UI engine's command queue: 100 signed 16-bit codes
// in a ring, served by class. Codes pushed at the front are taken next, so
// three codes pushed a, b, c are taken c, b, a; appended at the back they
// are taken a, b, c. A head entry of -1 counts as an empty queue for the
// engine. A full queue is an internal error (819), never a silent store.
#pragma once
#include <cstdint>

namespace ui {

struct UiFrame;

constexpr int kUiQueueSize = 100;
constexpr int kInternalUiQueueFull = 819;
constexpr int kInternalNoCommandClass = 828;
constexpr int kMsgUiQueueFull = kInternalUiQueueFull;  // older name, kept for callers
constexpr int16_t kUiCodeEscape = 27;  // back one level, as the Esc key

struct UiCommandQueue {
  int16_t codes[kUiQueueSize] = {};  // the ring; written by the push and append routines only
  uint8_t head = 0;                  // index of the next code (0-99); moved by push and take
  uint8_t count = 0;                 // codes queued (0-100)
};

// The classes by the code at the head: the first code of each class's
// range minus one names it.
enum UiCommandClass : int {
  kClassNone = -1,
  kClassMenuCommand = 0,      // 1 to 14
  kClassMenuKey = 15,         // 16 to 74
  kClassControlCommand = 77,  // 78 to 106
  kClassDialogCommand = 107,  // 108 to 216
  kClassMouseCommand = 217,   // 218 to 266
};

// Front insertion. A full queue reports internal error 819 and stores nothing.
void push_ui_command(int code);           // the low 16 bits are queued
void push_ui_command_short(int16_t code);
// Back insertion, at (head + count) modulo 100 (at the head when empty). A
// full queue beeps, reports internal error 819 and stores nothing.
void append_ui_command(int code);
void append_ui_command_short(int16_t code);
void queue_ui_command(int code, bool at_back);
// The code at the head, or -1 when the queue is empty. The head moves on only
// while codes remain, so an emptied queue keeps its head and the next append
// writes in that same slot.
int16_t take_ui_command();
int16_t peek_ui_command();                // -1 when empty
int ui_command_count();
// True when the engine has nothing to run: no codes, or -1 at the head.
bool ui_queue_empty_for_engine();
// The class of a code by the table; kClassNone for codes of no class.
int ui_command_class_of(int code);
// The class of the head code; a code of no class reports internal error 828
// and gives kClassNone.
int ui_command_class();
// 27 at the front; with only the menu bar open the bar's busy word is
// cleared first.
void queue_escape();
// Queues words so that they are taken in the given order before anything
// already waiting. A queue without room for all of them reports internal
// error 819 and takes none, so no command is left without its operands.
void push_ui_sequence(const int16_t* words, int count);
// 1 when codes are queued, the head is not -1 and the head code is 218 or
// above (a mouse command the engine serves itself).
int ui_queue_has_engine_command();
// Runs the dialog's queued-code translation and returns the count it leaves;
// head and count are then put back as they were.
int measure_queue_after_translation();

// Setting aside the queued codes while a dialog runs code: every code up to
// the end of the queue or up to a head entry of -1 is taken and stored as
// 16-bit words {command_word, n, codes..., -1}: into a new entry of the
// frame's command_lists when nested is 1, else into its saved_commands_entry.
// Returns the number of codes; -1 (internal error 837, the queue untouched)
// when the frame has no room for them.
int frame_save_queued_commands(UiFrame& frame, int nested);
// The reverse: the codes go back at the front, last first, so that they run
// in their first order; command_word is restored; the saved block is
// emptied, or its nested entry dropped. Returns the number of codes.
int frame_restore_queued_commands(UiFrame& frame, int nested);
constexpr int kInternalSavedCommandsFull = 837;

// Gives the desktop services of the system layer this queue for the UI
// commands they queue.
void command_queue_serve_desktop();

}  // namespace ui
