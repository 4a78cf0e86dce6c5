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

#include "system/desktop_services.h"
#include "system/messages.h"
#include "system/system_state.h"
#include "ui/ui_state.h"

namespace {

// Checks the UI command queue, a ring of 100 codes where a push goes in front and an append goes
// behind. Simple sequences come first, then overflow, wrapping of the head, a random comparison
// with a deque, and last the setting aside of queued codes in a dialog frame. Reports of internal
// errors land in g_messages, so a refused code shows there as well as in the queue's count. Most
// of the state is global, which is why the fixtures reset it and some loops reset it again for
// each case.
std::vector<int> g_messages;
void record_msg(int n) { g_messages.push_back(n); }

class UiQueue : public ::testing::Test {
 protected:
  // The hook is set after the reset, since the reset puts the system's own reporter back; loops
  // that reset again and check messages must also set it again.
  void SetUp() override {
    ui::ui_reset_for_tests();
    g_messages.clear();
    ui::ui_state().hooks.internal_error = record_msg;
  }
};

// The loop goes by the count and not by a result of -1, because -1 can itself be a queued code.
std::vector<int> take_all() {
  std::vector<int> out;
  while (ui::ui_command_count() > 0) out.push_back(ui::take_ui_command());
  return out;
}

// A plain TEST without the fixture, whose SetUp would replace the very hook being compared.
TEST(UiQueueDefaults, FullQueueGoesToTheSystemsInternalError) {
  ui::ui_reset_for_tests();
  EXPECT_EQ(ui::ui_state().hooks.internal_error, &sys::report_internal_error);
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
    ui::ui_state().hooks.internal_error = record_msg;
    for (int code : c.pushed) ui::push_ui_command(code);
    EXPECT_EQ(take_all(), c.taken);
  }
  EXPECT_TRUE(g_messages.empty());
}

// With 1 and 2 pushed, the take gives 2; the 3 then goes ahead of the 1 that is left.
TEST_F(UiQueue, PushAfterTakeGoesInFrontOfWhatRemains) {
  ui::push_ui_command(1);
  ui::push_ui_command(2);
  EXPECT_EQ(ui::take_ui_command(), 2);
  ui::push_ui_command(3);
  EXPECT_EQ(take_all(), (std::vector<int>{3, 1}));
}

// The values 1 to 100 tell the slots apart, so the final comparison proves that 999 neither
// replaced a code nor shifted the order.
TEST_F(UiQueue, TheHundredAndFirstPushIsInternalError819AndKeepsTheFirstHundred) {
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

// The first push into an empty queue writes at the head without moving it. Only the second steps
// back, from slot 0 to slot 99.
TEST_F(UiQueue, HeadWrapsFromTheFirstSlotToTheLast) {
  ui::push_ui_command(7);
  EXPECT_EQ(ui::ui_state().queue.head, 0);
  ui::push_ui_command(8);
  EXPECT_EQ(ui::ui_state().queue.head, ui::kUiQueueSize - 1);
  EXPECT_EQ(take_all(), (std::vector<int>{8, 7}));
}

// After two pushes the head is slot 99. The first take moves it to 0; the second empties the queue
// and leaves it there, and the next push fills slot 0 without stepping back.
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

// The same -1 comes back for a queued -1, so only the count tells an empty queue from that code.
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

// Codes are stored as signed 16-bit values: 0x10005 loses its top bit and becomes 5, and 0xFFFF
// reads back as -1.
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
      // Codes run from 0 to 299, so a -1 from a take can only mean that the queue was empty.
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
  // Each refused push gives exactly one message, and takes from an empty queue give none.
  EXPECT_EQ(g_messages.size(), refused);
}

// A sequence is queued so that its first word is taken first, the reverse of pushing the words one
// at a time.
TEST_F(UiQueue, SequencesAreTakenInTheirOrderAheadOfWaitingCodes) {
  struct Case {
    int waiting;  // codes already queued
    std::vector<int16_t> words;
    std::vector<int> taken;
    std::vector<int> messages;
  };
  std::vector<int> full_queue(ui::kUiQueueSize - 2, 7);
  std::vector<int> filled{64, 60};
  filled.insert(filled.end(), full_queue.begin(), full_queue.end());
  // With 98 codes waiting, three words would make 101 and the whole sequence is refused with one
  // message, while two words bring the count to exactly 100. An empty sequence changes nothing.
  const Case cases[] = {
      {0, {58, 9, 59, 9, 12, 1, 131}, {58, 9, 59, 9, 12, 1, 131}, {}},
      {2, {68, 140, 64}, {68, 140, 64, 7, 7}, {}},
      {ui::kUiQueueSize - 2, {64, 60, 3}, full_queue, {ui::kMsgUiQueueFull}},  // no room: none of them
      {ui::kUiQueueSize - 2, {64, 60}, filled, {}},                            // exactly fills it
      {1, {}, {7}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.size());
    ui::ui_reset_for_tests();
    ui::ui_state().hooks.internal_error = record_msg;
    g_messages.clear();
    for (int i = 0; i < c.waiting; ++i) ui::push_ui_command(7);
    ui::push_ui_sequence(c.words.data(), int(c.words.size()));
    EXPECT_EQ(take_all(), c.taken);
    EXPECT_EQ(g_messages, c.messages);
  }
}

TEST_F(UiQueue, TheDesktopServicesQueueThroughIt) {
  // The system reset comes before the queue installs itself, so the call through desktop.ops below
  // reaches the function just installed.
  sys::system_reset_for_tests();
  ui::command_queue_serve_desktop();
  ui::push_ui_command(7);
  const int16_t words[] = {58, 4, 59};
  sys::system_state().desktop.ops.queue_ui_words(words, 3);
  EXPECT_EQ(take_all(), (std::vector<int>{58, 4, 59, 7}));
}

}  // namespace

namespace {

int g_beeps = 0;

class UiQueueBack : public UiQueue {
 protected:
  // The base SetUp resets the UI state, so it runs before the counting beep is put in place.
  void SetUp() override {
    UiQueue::SetUp();
    g_beeps = 0;
    ui::ui_services().beep = [] { ++g_beeps; };
  }
};

// The flag picks the end: false puts each code in front, so 3 comes out first, and true puts it
// behind, so 1 does.
TEST_F(UiQueueBack, FrontPushesRunLastFirstAndAppendsRunInOrder) {
  struct Case { const char* name; bool at_back; std::vector<int> taken; };
  const Case cases[] = {{"front", false, {3, 2, 1}}, {"back", true, {1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ui_reset_for_tests();
    for (int code : {1, 2, 3}) ui::queue_ui_command(code, c.at_back);
    EXPECT_EQ(take_all(), c.taken);
  }
}

// Taking 5 moves the head to the slot of 6, and taking 6 leaves it there. The append must then
// write in that slot and not one past it, or the next take would read an old code.
TEST_F(UiQueueBack, AnAppendAfterTheLastTakeWritesInTheKeptHeadSlot) {
  ui::append_ui_command(5);
  ui::append_ui_command(6);
  (void)ui::take_ui_command();
  const uint8_t head = ui::ui_state().queue.head;
  EXPECT_EQ(ui::take_ui_command(), 6);
  EXPECT_EQ(ui::ui_state().queue.head, head);  // emptied: the head stays
  ui::append_ui_command(7);
  EXPECT_EQ(ui::ui_state().queue.codes[head], 7);
  EXPECT_EQ(take_all(), std::vector<int>{7});
}

// Both ways in share the limit and the message 819; the beep belongs to the append alone.
TEST_F(UiQueueBack, TheHundredAndFirstAppendBeepsAndIsRefused) {
  for (int i = 0; i < ui::kUiQueueSize; ++i) ui::append_ui_command(i + 1);
  EXPECT_TRUE(g_messages.empty());
  ui::append_ui_command(999);
  ui::push_ui_command(998);
  EXPECT_EQ(g_messages, (std::vector<int>{819, 819}));
  EXPECT_EQ(g_beeps, 1);  // only the append beeps
  std::vector<int> want;
  for (int i = 1; i <= ui::kUiQueueSize; ++i) want.push_back(i);
  EXPECT_EQ(take_all(), want);
}

// A class is named by the number just below its first code: 15 stands for 16 to 74, and 217 for
// 218 to 266. The gaps between ranges, such as 75 to 77, have no class, and asking for the class
// of such a head reports 828.
TEST_F(UiQueueBack, CodesBelongToTheirClassAndTheGapsToNone) {
  struct Case { int code; int cls; };
  const Case cases[] = {
      {-1, ui::kClassNone}, {0, ui::kClassNone},   {1, 0},   {14, 0},   {15, ui::kClassNone},
      {16, 15},             {74, 15},              {75, -1}, {77, -1},  {78, 77},
      {106, 77},            {107, -1},             {108, 107}, {216, 107}, {217, -1},
      {218, 217},           {266, 217},            {267, -1}, {32767, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ui::ui_command_class_of(c.code), c.cls);
    ui::ui_reset_for_tests();
    ui::ui_state().hooks.internal_error = record_msg;
    g_messages.clear();
    ui::push_ui_command(c.code);
    EXPECT_EQ(ui::ui_command_class(), c.cls);
    EXPECT_EQ(g_messages, c.cls == ui::kClassNone ? std::vector<int>{828} : std::vector<int>{});
  }
}

// The count is 2 and yet the engine sees an empty queue, because a -1 at the head hides the 230
// behind it. Once the -1 is taken the 230 counts, and a head of 217, which has no class, does not.
TEST_F(UiQueueBack, MinusOneAtTheHeadIsAnEmptyQueueForTheEngine) {
  EXPECT_TRUE(ui::ui_queue_empty_for_engine());
  ui::append_ui_command(-1);
  ui::append_ui_command(230);
  EXPECT_EQ(ui::ui_command_count(), 2);
  EXPECT_TRUE(ui::ui_queue_empty_for_engine());
  EXPECT_EQ(ui::ui_queue_has_engine_command(), 0);
  (void)ui::take_ui_command();
  EXPECT_FALSE(ui::ui_queue_empty_for_engine());
  EXPECT_EQ(ui::ui_queue_has_engine_command(), 1);
  ui::push_ui_command(217);
  EXPECT_EQ(ui::ui_queue_has_engine_command(), 0);
}

// The busy word is cleared only while the bar is the sole open frame; with a stack depth of 2 it
// keeps its 1. The escape code 27 is queued both times.
TEST_F(UiQueueBack, EscapeWithOnlyTheBarOpenClearsItsBusyWord) {
  ui::ui_frame(1).menu_busy = 1;
  ui::queue_escape();
  EXPECT_EQ(ui::ui_frame(1).menu_busy, 0);
  ui::frame_stack().depth = 2;
  ui::ui_frame(1).menu_busy = 1;
  ui::queue_escape();
  EXPECT_EQ(ui::ui_frame(1).menu_busy, 1);
  EXPECT_EQ(take_all(), (std::vector<int>{27, 27}));
}

TEST_F(UiQueueBack, MeasuringTheTranslationPutsTheQueueBack) {
  for (int c : {120, 121, 122}) ui::append_ui_command(c);
  ui::ui_services().dialog_translate_queue = [] {
    (void)ui::take_ui_command();
    ui::append_ui_command(130);
    ui::append_ui_command(131);
  };
  EXPECT_EQ(ui::measure_queue_after_translation(), 4);
  EXPECT_EQ(ui::ui_command_count(), 3);
  EXPECT_EQ(ui::peek_ui_command(), 120);
}

// A script dialog frame on the stack, built as the dialog code builds it.
int script_dialog() {
  // The push comes first: frame_construct is given no frame number, so the frame has to be on the
  // stack by then.
  const int f = ui::frame_push();
  ui::frame_construct(5, 5, 40, 10, '$', "Dialog", 0, 0);
  return f;
}

TEST_F(UiQueueBack, SetAsideCodesComeBackInTheirOrderAndStopAtMinusOne) {
  // Both ways of saving are run, the single block (0) and the list of nested entries (1), and both
  // must give the same results.
  for (int nested : {0, 1}) {
    SCOPED_TRACE(nested);
    ui::ui_reset_for_tests();
    ui::ui_state().hooks.internal_error = record_msg;
    const int f = script_dialog();
    ui::UiFrame& frame = ui::ui_frame(f);
    frame.command_word = 77;
    for (int c : {130, 131, 132, -1, 140}) ui::append_ui_command(c);
    // Three codes are saved; the -1 ends the saving and stays queued with the 140 behind it.
    EXPECT_EQ(ui::frame_save_queued_commands(frame, nested), 3);
    EXPECT_EQ(take_all(), (std::vector<int>{-1, 140}));
    ui::push_ui_command(150);  // the dialog's own code runs meanwhile
    // Wiped on purpose, so that the 77 found after the restore can only come from the saved copy.
    frame.command_word = 0;
    EXPECT_EQ(ui::frame_restore_queued_commands(frame, nested), 3);
    EXPECT_EQ(frame.command_word, 77);
    // Restored codes go ahead of the 150 that was queued meanwhile, in the order they had before.
    EXPECT_EQ(take_all(), (std::vector<int>{130, 131, 132, 150}));
    // The saved block is emptied (or its list entry dropped).
    EXPECT_EQ(ui::frame_restore_queued_commands(frame, nested), 0);
    EXPECT_EQ(ui::command_list_count(f), 0);
  }
}

// Restores run in reverse order of the saves: the second entry, 140 and 141, comes back first,
// then the 130.
TEST_F(UiQueueBack, NestedSetAsidesAreKeptApart) {
  const int f = script_dialog();
  ui::UiFrame& frame = ui::ui_frame(f);
  ui::append_ui_command(130);
  ASSERT_EQ(ui::frame_save_queued_commands(frame, 1), 1);
  ui::append_ui_command(140);
  ui::append_ui_command(141);
  ASSERT_EQ(ui::frame_save_queued_commands(frame, 1), 2);
  EXPECT_EQ(ui::command_list_count(f), 2);
  EXPECT_EQ(ui::frame_restore_queued_commands(frame, 1), 2);
  EXPECT_EQ(take_all(), (std::vector<int>{140, 141}));
  EXPECT_EQ(ui::frame_restore_queued_commands(frame, 1), 1);
  EXPECT_EQ(take_all(), (std::vector<int>{130}));
  // The block shrank back to its empty header: used 2, count 0.
  EXPECT_EQ(ui::ui_frame(f).command_lists, (std::vector<uint8_t>{2, 0, 0, 0}));
}

TEST_F(UiQueueBack, MoreCodesThanTheSavedEntryHoldsAreRefusedWhole) {
  const int f = script_dialog();
  // 100 bytes hold the command word, the count, 47 codes and the end mark.
  for (int n : {47, 48}) {
    SCOPED_TRACE(n);
    g_messages.clear();
    while (ui::ui_command_count() > 0) (void)ui::take_ui_command();
    for (int i = 0; i < n; ++i) ui::append_ui_command(120 + i);
    const int saved = ui::frame_save_queued_commands(ui::ui_frame(f), 0);
    if (n == 47) {
      EXPECT_EQ(saved, 47);
      EXPECT_EQ(ui::ui_command_count(), 0);
      EXPECT_TRUE(g_messages.empty());
      // This restore also empties the saved block, so the pass with 48 codes starts from an empty
      // one.
      EXPECT_EQ(ui::frame_restore_queued_commands(ui::ui_frame(f), 0), 47);
    } else {
      EXPECT_EQ(saved, -1);
      EXPECT_EQ(g_messages, std::vector<int>{ui::kInternalSavedCommandsFull});
      EXPECT_EQ(ui::ui_command_count(), 48);  // nothing lost
    }
  }
}

}  // namespace
