// tests/ui/command_queue_test.cpp: the UI command queue's discipline, which
// every queued sequence of the desktop depends on.
#include "ui/command_queue.h"

#include <gtest/gtest.h>

#include "tests/support/random_seed.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <vector>

#include "ui/ui_state.h"

namespace {

std::vector<int> g_messages;
int record_msg(int n) {
  g_messages.push_back(n);
  return 0;
}

class UiQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ui_reset_for_tests();
    g_messages.clear();
    ui::ui_state().hooks.show_msg = record_msg;
  }
};

std::vector<int> take_all() {
  std::vector<int> out;
  while (ui::ui_command_count() > 0) out.push_back(ui::take_ui_command());
  return out;
}

TEST(UiQueueDefaults, FullQueueMessageGoesToTheSystemsNumberedMessages) {
  ui::ui_reset_for_tests();
  EXPECT_EQ(ui::ui_state().hooks.show_msg, &sys::show_msg);
}

TEST_F(UiQueue, SequencesAreTakenInReverseOrderOfPushing) {
  struct Case { const char* name; std::vector<int> pushed; std::vector<int> taken; };
  const Case cases[] = {
      {"one code", {5}, {5}},
      {"three codes", {1, 2, 3}, {3, 2, 1}},
      {"negative and large codes", {-1, 266, 32767}, {32767, 266, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ui_reset_for_tests();
    ui::ui_state().hooks.show_msg = record_msg;
    for (int code : c.pushed) ui::push_ui_command(code);
    EXPECT_EQ(take_all(), c.taken);
  }
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(UiQueue, PushAfterTakeGoesInFrontOfWhatRemains) {
  ui::push_ui_command(1);
  ui::push_ui_command(2);
  EXPECT_EQ(ui::take_ui_command(), 2);
  ui::push_ui_command(3);
  EXPECT_EQ(take_all(), (std::vector<int>{3, 1}));
}

TEST_F(UiQueue, TheHundredAndFirstPushShowsMessage819AndKeepsTheFirstHundred) {
  for (int i = 0; i < ui::kUiQueueSize; ++i) ui::push_ui_command(i + 1);
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(ui::ui_command_count(), 100);
  ui::push_ui_command(999);
  EXPECT_EQ(g_messages, std::vector<int>{819});
  EXPECT_EQ(ui::ui_command_count(), 100);
  std::vector<int> want;
  for (int i = ui::kUiQueueSize; i >= 1; --i) want.push_back(i);
  EXPECT_EQ(take_all(), want);
}

TEST_F(UiQueue, HeadWrapsFromTheFirstSlotToTheLast) {
  ui::push_ui_command(7);
  EXPECT_EQ(ui::ui_state().queue.head, 0);
  ui::push_ui_command(8);
  EXPECT_EQ(ui::ui_state().queue.head, ui::kUiQueueSize - 1);
  EXPECT_EQ(take_all(), (std::vector<int>{8, 7}));
}

TEST_F(UiQueue, AnEmptiedQueueKeepsItsHead) {
  ui::push_ui_command(1);
  ui::push_ui_command(2);
  const uint8_t head = ui::ui_state().queue.head;
  (void)ui::take_ui_command();
  (void)ui::take_ui_command();
  EXPECT_EQ(ui::ui_state().queue.head, uint8_t((head + 1) % ui::kUiQueueSize));
  ui::push_ui_command(3);
  EXPECT_EQ(ui::ui_state().queue.head, uint8_t((head + 1) % ui::kUiQueueSize));
}

TEST_F(UiQueue, TakingFromAnEmptyQueueGivesMinusOne) {
  EXPECT_EQ(ui::take_ui_command(), -1);
  EXPECT_EQ(ui::peek_ui_command(), -1);
  EXPECT_EQ(ui::ui_command_count(), 0);
}

TEST_F(UiQueue, PeekLeavesTheCodeQueued) {
  ui::push_ui_command(40);
  EXPECT_EQ(ui::peek_ui_command(), 40);
  EXPECT_EQ(ui::ui_command_count(), 1);
}

TEST_F(UiQueue, WideCodesKeepTheirLowSixteenBits) {
  ui::push_ui_command(0x10005);
  ui::push_ui_command(0xFFFF);
  EXPECT_EQ(take_all(), (std::vector<int>{-1, 5}));
}

TEST_F(UiQueue, EscapeIsTakenNext) {
  ui::push_ui_command(100);
  ui::queue_escape();
  EXPECT_EQ(take_all(), (std::vector<int>{27, 100}));
}

}  // namespace

namespace {

// Random pushes and takes against a plain model of front insertion; the seed
// is printed and can be given through DUV_SEED.
TEST_F(UiQueue, RandomPushesAndTakesMatchFrontInsertion) {
  const unsigned seed = test_support::test_seed("UiQueue");
  SCOPED_TRACE(seed);
  std::mt19937 rng(seed);
  std::deque<int16_t> model;
  size_t refused = 0;
  for (int step = 0; step < 5000; ++step) {
    // Lean towards pushing so the ring fills, wraps and overflows.
    if (rng() % 5 < 3) {
      const int16_t code = int16_t(rng() % 300);
      ui::push_ui_command_short(code);
      if (model.size() < size_t(ui::kUiQueueSize))
        model.push_front(code);
      else
        ++refused;
    } else {
      const int16_t want = model.empty() ? int16_t(-1) : model.front();
      if (!model.empty()) model.pop_front();
      ASSERT_EQ(ui::take_ui_command(), want) << "step " << step;
    }
    ASSERT_EQ(size_t(ui::ui_command_count()), model.size()) << "step " << step;
  }
  EXPECT_EQ(g_messages.size(), refused);
}

}  // namespace
