// ui/ui_command_args.h: how many argument words follow each UI code in the
// command queue, and the routines that take or drop codes with them. Every
// code is followed by a fixed number of words; a code taken without its
// words leaves them to be read as codes, and the queue is out of step from
// then on. So every producer that queues a code with operands and every
// consumer that takes or drops codes goes through this one table
// (kUiCommandArgWords in ui/ui_command_args.cpp).
//
//   words  codes
//   1      6-8, 29, 48, 56, 58, 61, 62, 65, 66, 68, 80, 87, 103, 114-116,
//          124, 125, 132, 134-136, 138-141, 144-153, 155, 158, 159,
//          164-167, 171-181, 184-186, 188, 202-204, 209-212, 218, 221-223,
//          239, 247, 253, 255-259
//   2      53, 60, 229-231, 261
//   3      160-163, 224, 233, 241, 243-246, 248-252, 254
//   4      59, 220
//   0      every other code (52 among them: its producers queue it alone)
#pragma once
#include <cstdint>
#include <initializer_list>

namespace ui {

constexpr int kMaxUiCommandArgWords = 4;

// The number of argument words that follow code in the queue (0 to 4).
int ui_command_arg_words(int code);

// Takes the argument words of a code that was just taken (as many as the
// queue still holds, never past its end).
void skip_ui_command(int code);
// Takes the head code and its words; the code, or -1 when the queue is empty.
int16_t take_and_skip_ui_command();
// Takes the head code and its words into args (kMaxUiCommandArgWords
// entries; words the queue does not hold read 0). The code, or -1 when the
// queue is empty.
int16_t take_ui_command_with_args(int16_t* args);
// Takes codes with their words until the queue is empty, its head is -1, or
// the head is a mouse command (218 or above), which the engine serves itself.
void drop_queued_commands();
// Takes words until the queue is empty or its head is -1.
void drop_queued_words();

// Puts whole commands at the front, to run in the given order before what
// waits: each code followed by exactly its argument words. A list that ends
// inside a command reports internal error 819 (the words would be taken as
// codes) and queues nothing, as does a queue without room for the list.
void push_ui_commands(std::initializer_list<int> words);  // each taken as 16 bits
void push_ui_commands(const int16_t* words, int count);
// True when words is a run of whole commands.
bool ui_commands_whole(const int16_t* words, int count);

}  // namespace ui
