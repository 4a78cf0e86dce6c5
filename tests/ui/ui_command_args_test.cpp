// tests/ui/ui_command_args_test.cpp: every UI code takes exactly its argument
// words, so a queue of codes with operands is walked code by code and never
// reads an operand as a code.
#include "ui/ui_command_args.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "ui/command_dispatch.h"
#include "ui/command_queue.h"
#include "ui/ui_state.h"

namespace {

std::vector<int> g_errors;
void record_error(int n) { g_errors.push_back(n); }

class UiCommandArgs : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ui_reset_for_tests();
    g_errors.clear();
    ui::ui_state().hooks.internal_error = record_error;
  }
};

void append_all(std::initializer_list<int> words) {
  for (int w : words) ui::append_ui_command(w);
}

std::vector<int> rest() {
  std::vector<int> out;
  while (ui::ui_command_count() > 0) out.push_back(ui::take_ui_command());
  return out;
}

// The words each code takes, written out code by code as the dialog manager,
// the menu keys and the mouse commands read them.
struct Span { int first, last, words; };
constexpr Span kWithWords[] = {
    {6, 8, 1}, {29, 29, 1}, {48, 48, 1}, {53, 53, 2}, {56, 56, 1}, {58, 58, 1}, {59, 59, 4}, {60, 60, 2},
    {61, 61, 1}, {62, 62, 1}, {65, 65, 1}, {66, 66, 1}, {68, 68, 1}, {80, 80, 1}, {87, 87, 1}, {103, 103, 1},
    {114, 114, 1}, {115, 115, 1}, {116, 116, 1}, {124, 124, 1}, {125, 125, 1}, {132, 132, 1}, {134, 134, 1},
    {135, 135, 1}, {136, 136, 1}, {138, 141, 1}, {144, 153, 1}, {155, 155, 1}, {158, 158, 1}, {159, 159, 1},
    {160, 163, 3}, {164, 167, 1}, {171, 181, 1}, {184, 184, 1}, {185, 185, 1}, {186, 186, 1}, {188, 188, 1},
    {202, 202, 1}, {203, 203, 1}, {204, 204, 1}, {209, 212, 1}, {218, 218, 1}, {220, 220, 4}, {221, 223, 1},
    {224, 224, 3}, {229, 231, 2}, {233, 233, 3}, {239, 239, 1}, {241, 241, 3}, {243, 246, 3}, {247, 247, 1},
    {248, 252, 3}, {253, 253, 1}, {254, 254, 3}, {255, 259, 1}, {261, 261, 2},
};

int expected_words(int code) {
  for (const Span& s : kWithWords)
    if (code >= s.first && code <= s.last) return s.words;
  return 0;
}

TEST_F(UiCommandArgs, EveryCodeHasItsWordCount) {
  for (int code = -2; code <= 300; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ui::ui_command_arg_words(code), expected_words(code));
  }
}

TEST_F(UiCommandArgs, EveryCodeIsSkippedWithExactlyItsWords) {
  // Each code is followed by its words and a marker; skipping must leave the
  // marker at the head, whatever the code.
  for (int code = 1; code <= 266; ++code) {
    SCOPED_TRACE(code);
    ui::ui_reset_for_tests();
    ui::append_ui_command(code);
    for (int i = 0; i < expected_words(code); ++i) ui::append_ui_command(27);  // an operand that is also a code
    ui::append_ui_command(-7);
    EXPECT_EQ(ui::take_and_skip_ui_command(), code);
    EXPECT_EQ(rest(), (std::vector<int>{-7}));
  }
}

TEST_F(UiCommandArgs, QueueWithOperandsIsWalkedCodeByCode) {
  // Operands chosen to look like codes: read as codes they would change the walk.
  append_all({29, 27, 59, 48, 48, 48, 48, 16, 53, 58, 58, 60, 29, 29, 52, 66, 1, 70, 220, 59, 59, 59, 59, 27});
  std::vector<int> codes;
  while (ui::ui_command_count() > 0) codes.push_back(ui::take_and_skip_ui_command());
  EXPECT_EQ(codes, (std::vector<int>{29, 59, 16, 53, 60, 52, 66, 70, 220, 27}));
  EXPECT_EQ(ui::take_and_skip_ui_command(), -1);
}

TEST_F(UiCommandArgs, CodeWithArgsHandsItsWordsOver) {
  append_all({59, 3, -1, 7, 146, 24});
  int16_t args[ui::kMaxUiCommandArgWords];
  EXPECT_EQ(ui::take_ui_command_with_args(args), 59);
  EXPECT_EQ(std::vector<int>(args, args + 4), (std::vector<int>{3, -1, 7, 146}));
  EXPECT_EQ(rest(), (std::vector<int>{24}));
}

TEST_F(UiCommandArgs, TruncatedOperandsStopAtTheQueueEnd) {
  append_all({59, 3});
  int16_t args[ui::kMaxUiCommandArgWords];
  EXPECT_EQ(ui::take_ui_command_with_args(args), 59);
  EXPECT_EQ(std::vector<int>(args, args + 4), (std::vector<int>{3, 0, 0, 0}));
  EXPECT_EQ(ui::ui_command_count(), 0);
}

TEST_F(UiCommandArgs, DroppingStopsAtAMarkOrAMouseCommand) {
  struct Case { const char* name; std::vector<int> queued; bool commands; std::vector<int> left; };
  const Case cases[] = {
      {"commands up to the mark", {29, 218, 60, 1, 2, -1, 16}, true, {-1, 16}},
      {"commands up to a mouse command", {58, 5, 16, 224, 1, 2, 3}, true, {224, 1, 2, 3}},
      {"an operand that looks like a mouse command is no stop", {58, 230, 16}, true, {}},
      {"words up to the mark", {218, 218, -1, 5}, false, {-1, 5}},
      {"words of an empty queue", {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ui_reset_for_tests();
    for (int w : c.queued) ui::append_ui_command(w);
    if (c.commands) ui::drop_queued_commands();
    else ui::drop_queued_words();
    EXPECT_EQ(rest(), c.left);
  }
}

TEST_F(UiCommandArgs, WholeCommandsArePushedAheadInOrder) {
  ui::append_ui_command(16);
  ui::push_ui_commands({29, 1, 24, 62, 43});
  EXPECT_EQ(rest(), (std::vector<int>{29, 1, 24, 62, 43, 16}));
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(UiCommandArgs, BrokenCommandListsAreRefusedWhole) {
  const std::vector<std::vector<int>> broken = {{29}, {24, 60, 5}, {59, 1, 2, 3}, {62, 43, 53, 1}};
  for (const auto& words : broken) {
    ui::ui_reset_for_tests();
    ui::ui_state().hooks.internal_error = record_error;
    g_errors.clear();
    ui::append_ui_command(16);
    std::vector<int16_t> w(words.begin(), words.end());
    ui::push_ui_commands(w.data(), int(w.size()));
    EXPECT_EQ(rest(), (std::vector<int>{16}));
    EXPECT_EQ(g_errors, (std::vector<int>{ui::kInternalUiQueueFull}));
  }
}

TEST_F(UiCommandArgs, UnservedCodesLeaveWithTheirWords) {
  // A class whose handler is still a seam must not leave its operands behind.
  ui::ui_class_handlers() = {};
  append_all({80, 16, 151, 78, 16});
  EXPECT_EQ(ui::run_ui_command(), ui::kResultFetch);
  EXPECT_EQ(ui::ui_unserved_commands().last, 80);
  EXPECT_EQ(ui::run_ui_command(), ui::kResultFetch);
  EXPECT_EQ(ui::ui_unserved_commands().last, 151);
  EXPECT_EQ(rest(), (std::vector<int>{16}));
}

}  // namespace
