// ui/ui_command_args.cpp: the argument-word table of the UI codes and the
// routines that take, drop and queue codes with their words
// (ui/ui_command_args.h).
#include "ui/ui_command_args.h"

#include <vector>

#include "ui/command_queue.h"
#include "ui/ui_services.h"

namespace ui {

namespace {

struct ArgRow {
  // Both ends belong to the range, so a single code has first equal to last.
  int16_t first, last;  // a range of codes
  int8_t words;         // argument words behind each of them
};
// Codes absent from the table take no words. Codes 52 and 66 follow their
// handlers: 52 reads nothing (the select-window level queues it bare), 66
// reads its Scroll Lock word.
constexpr ArgRow kUiCommandArgWords[] = {
    {6, 8, 1},     {29, 29, 1},   {48, 48, 1},   {53, 53, 2},   {56, 56, 1},   {58, 58, 1},
    {59, 59, 4},   {60, 60, 2},   {61, 62, 1},   {65, 66, 1},   {68, 68, 1},   {80, 80, 1},
    {87, 87, 1},   {103, 103, 1}, {114, 116, 1}, {124, 125, 1}, {132, 132, 1}, {134, 136, 1},
    {138, 141, 1}, {144, 153, 1}, {155, 155, 1}, {158, 159, 1}, {160, 163, 3}, {164, 167, 1},
    {171, 181, 1}, {184, 186, 1}, {188, 188, 1}, {202, 204, 1}, {209, 212, 1}, {218, 218, 1},
    {220, 220, 4}, {221, 223, 1}, {224, 224, 3}, {229, 231, 2}, {233, 233, 3}, {239, 239, 1},
    {241, 241, 3}, {243, 246, 3}, {247, 247, 1}, {248, 252, 3}, {253, 253, 1}, {254, 254, 3},
    {255, 259, 1}, {261, 261, 2},
};

// Checks at build time what ui_command_arg_words relies on: its search gives up at the first row
// that starts beyond the code, so a row out of order would never be found.
consteval bool rows_ordered() {
  for (size_t i = 0; i < std::size(kUiCommandArgWords); ++i) {
    const ArgRow& r = kUiCommandArgWords[i];
    if (r.first > r.last || r.words < 1 || r.words > kMaxUiCommandArgWords) return false;
    if (i > 0 && kUiCommandArgWords[i - 1].last >= r.first) return false;
  }
  return true;
}
static_assert(rows_ordered(), "rows ascend, never overlap, and hold 1 to 4 words");

constexpr int kInternalBrokenCommand = kInternalUiQueueFull;

}  // namespace

// Code 9 lies past row 6-8 and before row 29, so the search stops there with 0. A negative code
// such as -1 stops at the very first row.
int ui_command_arg_words(int code) {
  for (const ArgRow& r : kUiCommandArgWords) {
    if (code < r.first) return 0;
    if (code <= r.last) return r.words;
  }
  return 0;
}

void skip_ui_command(int code) {
  // The count is tested before each take, so a command cut short at the queue's end drops only the
  // words that are there.
  for (int n = ui_command_arg_words(code); n > 0 && ui_command_count() > 0; --n) (void)take_ui_command();
}

int16_t take_and_skip_ui_command() {
  if (ui_command_count() == 0) return -1;
  const int16_t code = take_ui_command();
  skip_ui_command(code);
  return code;
}

int16_t take_ui_command_with_args(int16_t* args) {
  // Cleared before the empty test, so args holds no stale words even when the answer is -1.
  for (int i = 0; i < kMaxUiCommandArgWords; ++i) args[i] = 0;
  if (ui_command_count() == 0) return -1;
  const int16_t code = take_ui_command();
  const int n = ui_command_arg_words(code);
  for (int i = 0; i < n && ui_command_count() > 0; ++i) args[i] = take_ui_command();
  return code;
}

void drop_queued_commands() {
  while (ui_command_count() > 0) {
    // The head is only peeked at, so the command that stops the loop stays queued with its words
    // behind it.
    const int16_t head = peek_ui_command();
    if (head == -1 || head >= kClassMouseCommand + 1) return;
    (void)take_and_skip_ui_command();
  }
}

// Goes word by word without the table, so an argument word of -1 stops it just as a code of -1
// does.
void drop_queued_words() {
  while (ui_command_count() > 0 && peek_ui_command() != -1) (void)take_ui_command();
}

bool ui_commands_whole(const int16_t* words, int count) {
  // Each step jumps over a code and its words. A 59 with four words moves i from 0 to 5, which
  // equals count; a lone 65 moves it to 2, past a count of 1, and the list is refused.
  int i = 0;
  while (i < count) i += 1 + ui_command_arg_words(words[i]);
  return i == count;
}

void push_ui_commands(const int16_t* words, int count) {
  if (count <= 0) return;
  // Tested before anything is pushed, so a refused list leaves the queue as it was.
  if (!ui_commands_whole(words, count)) {
    (void)ui_internal_error(kInternalBrokenCommand);
    return;
  }
  push_ui_sequence(words, count);
}

void push_ui_commands(std::initializer_list<int> words) {
  std::vector<int16_t> w;
  w.reserve(words.size());
  // Keeps the low 16 bits, so 65535 and -1 both queue as -1.
  for (int x : words) w.push_back(int16_t(uint16_t(x)));
  push_ui_commands(w.data(), int(w.size()));
}

}  // namespace ui
