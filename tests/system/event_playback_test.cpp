// Playing recordings back: the delay keys, the step console, the counter.
#include <gtest/gtest.h>

#include <deque>

#include "platform/screen.h"
#include "system/event_record.h"
#include "system/system_state.h"
#include "tests/system/system_fixture.h"

namespace {

// The console's keys come from here; waits are summed, never slept.
std::deque<uint16_t>& keys() {
  // A static inside the function gives the hooks below and the tests one shared queue, built at
  // first use; SetUp empties it for each test.
  static std::deque<uint16_t> k;
  return k;
}
int& waited() {
  static int w = 0;
  return w;
}
bool fake_waiting(uint16_t* w) {
  // Looks at the front key without taking it, so the same key is reported until fake_read removes
  // it.
  if (keys().empty()) return false;
  *w = keys().front();
  return true;
}
uint16_t fake_read() {
  // The queue must not be empty here, as front() on an empty deque is undefined; a caller has to
  // ask fake_waiting first.
  uint16_t w = keys().front();
  keys().pop_front();
  return w;
}
constexpr uint16_t kDropped = 0x3920;  // a blank: no play-back key

// An empty queue counts as the end of input. This lets a test reach the "nobody answers" outcome
// without blocking.
bool fake_ended() { return keys().empty(); }
void fake_wait(int h) { waited() += h; }

class Playback : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    sys::keyboard_init();
    sys::recorder_reset();
    keys().clear();
    waited() = 0;
    // The hooks go in after recorder_reset, so that the reset cannot replace them.
    sys::RecorderOps& ops = sys::recorder_state().ops;
    ops.key_waiting = fake_waiting;
    ops.read_key = fake_read;
    ops.input_ended = fake_ended;
    ops.wait_hundredths = fake_wait;
  }
  // n key events "a", "b", ... in the play-back buffer.
  void load(int n, int state) {
    // The events have words 1E61h, 1E62h and so on, by which the tests tell them apart. A step
    // count of 1 makes step mode stop at the console for the very next event. The full mode is not
    // touched here, so it carries over between loads in one test.
    sys::RecorderState& r = sys::recorder_state();
    r.events.clear();
    for (int i = 0; i < n; ++i) r.events.push_back(sys::event_key(uint16_t(0x1E61 + i), int16_t('a' + i), 0));
    r.next = 0;
    r.step_count = 1;
    r.state = state;
  }
  int play(uint16_t* word) {
    sys::EventRecord e;
    // -1 means that an event was delivered and 0 that play-back has ended. The word is copied in
    // both cases, so it has meaning only after -1.
    int result = sys::play_next_event(&e);
    *word = e.word[0];
    return result;
  }
};

TEST(PlaybackDelay, KeysMoveTheDelayWithinItsRange) {
  struct Case {
    uint16_t word;
    int before;
    int after;
  };
  // Delays are in hundredths of a second and stay within 0 to 500. Home and End jump to the two
  // limits, Up and Down change by 10, PgUp and PgDn by 100, Left adds 1 and Right takes 1 away:
  // PgUp turns 350 into 250, but 50 into 0. The low byte must be 0 or E0h; 4737h has the scan code
  // of Home but carries a digit, so it gives -1, no delay key.
  const Case cases[] = {
      {0x4700, 250, 0},   {0x4F00, 0, 500},   {0x48E0, 5, 0},     {0x4800, 40, 30},  {0x4900, 50, 0},
      {0x4900, 350, 250}, {0x4B00, 7, 8},     {0x4B00, 500, 500}, {0x4D00, 0, 0},    {0x4D00, 9, 8},
      {0x5000, 495, 500}, {0x5100, 450, 500}, {0x5100, 20, 120},  {0x1E61, 20, -1},  {0x4737, 20, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sys::playback_delay_after_key(c.word, c.before), c.after) << std::hex << c.word << " " << c.before;
}

TEST_F(Playback, RunModeWaitsTheDelayBeforeEachEvent) {
  load(2, sys::kRecordRun);
  keys().push_back(0x4F00);  // End: five seconds
  uint16_t w = 0;
  EXPECT_EQ(play(&w), -1);
  EXPECT_EQ(w, 0x1E61);
  // End was read before the first event went out, so the new delay already applies to it. After
  // Home the sum stays at 500, which shows that the second event was not delayed.
  EXPECT_EQ(waited(), 500);
  keys().push_back(0x4700);  // Home: no wait
  EXPECT_EQ(play(&w), -1);
  EXPECT_EQ(w, 0x1E62);
  EXPECT_EQ(waited(), 500);
  // With no events left the play gives 0 and the recorder returns to its normal state.
  EXPECT_EQ(play(&w), 0);
  EXPECT_EQ(sys::recorder_state().state, sys::kRecordNormal);
}

TEST_F(Playback, DigitKeysSwitchBetweenRunAndStep) {
  load(3, sys::kRecordRun);
  // The switch takes effect for the event in hand: the same play goes on to the console and uses
  // up the second key, which the empty queue confirms.
  keys().push_back(0x0534);  // "4": step
  keys().push_back(0x1F73);  // the console's answer: any key delivers
  uint16_t w = 0;
  EXPECT_EQ(play(&w), -1);
  EXPECT_EQ(sys::recorder_state().state, sys::kRecordStep);
  EXPECT_TRUE(keys().empty());
}

TEST_F(Playback, ConsoleKeys) {
  struct Case {
    std::vector<uint16_t> answer;  // keys typed at the console
    int result;                    // of the first play
    uint16_t word;                 // the event delivered
    int state, full, steps;        // afterwards
  };
  // A key that skips an event needs a further answer for the next one: "n" and a blank deliver the
  // second event, while "5" with nothing after it ends play-back. Keys 9 and 8 deliver the current
  // event and leave 10 and 100 as the step count. In the row with four keys the first three are
  // passed over and the "S" delivers.
  const Case cases[] = {
      {{0x1372}, -1, 0x1E61, sys::kRecordRun, 0, 1},           // r: run
      {{0x1454}, -1, 0x1E61, sys::kRecordStep, 0, 1},          // T: trace
      {{0x316E, 0x1F20}, -1, 0x1E62, sys::kRecordStep, 0, 1},  // n skips to the next event
      {{0x0635}, 0, 0, sys::kRecordNormal, 0, 1},              // 5 skips, then nobody answers: ends
      {{0x1071}, 0, 0, sys::kRecordNormal, 0, 1},              // q: ends
      {{0x0736}, 0, 0, sys::kRecordNormal, 0, 1},              // 6: ends
      {{0x2166}, -1, 0x1E61, sys::kRecordStep, 1, 1},          // f: full mode
      {{0x0A39}, -1, 0x1E61, sys::kRecordStep, 0, 10},         // 9: ten steps
      {{0x0938}, -1, 0x1E61, sys::kRecordStep, 0, 100},        // 8: a hundred steps
      {{0x2368, 0x0B30, 0x5B00, 0x1F53}, -1, 0x1E61, sys::kRecordStep, 0, 1},  // h, 0, scan 5Bh ignored
      {{}, 0, 0, sys::kRecordNormal, 0, 1},                    // nobody answers: ends
  };
  for (const Case& c : cases) {
    load(3, sys::kRecordStep);
    // Needed because the "f" row switches full mode on and load does not clear it; the later rows
    // would skip the console.
    sys::recorder_state().full_mode = 0;
    keys().assign(c.answer.begin(), c.answer.end());
    // A key typed while the event was fetched is taken first and dropped.
    if (!c.answer.empty()) keys().push_front(kDropped);
    uint16_t w = 0;
    int result = play(&w);
    std::string label = std::to_string(c.answer.empty() ? 0 : c.answer[0]);
    EXPECT_EQ(result, c.result) << label;
    // After an end the word belongs to no event, so it is compared just for deliveries.
    if (c.result == -1) {
      EXPECT_EQ(w, c.word) << label;
    }
    EXPECT_EQ(sys::recorder_state().state, c.state) << label;
    EXPECT_EQ(sys::recorder_state().full_mode, c.full) << label;
    EXPECT_EQ(sys::recorder_state().step_count, c.steps) << label;
  }
}

TEST_F(Playback, StepCountAndFullModeSkipTheConsole) {
  load(4, sys::kRecordStep);
  // A count of 3 lets two events pass without a key, going from 3 to 2 to 1; at 1 the third event
  // asks at the console again.
  sys::recorder_state().step_count = 3;
  uint16_t w = 0;
  EXPECT_EQ(play(&w), -1);
  EXPECT_EQ(play(&w), -1);
  EXPECT_EQ(sys::recorder_state().step_count, 1);
  keys().push_back(kDropped);
  keys().push_back(0x2146);  // F at the console for the third event
  EXPECT_EQ(play(&w), -1);
  EXPECT_EQ(w, 0x1E63);
  EXPECT_EQ(play(&w), -1);  // full mode: no key asked
  EXPECT_EQ(w, 0x1E64);
  // Step mode did not use the delay at all, neither with the console nor in full mode.
  EXPECT_EQ(waited(), 0);
}

TEST_F(Playback, EventsLeftShowOnTheTopRow) {
  load(3, sys::kRecordRun);
  uint16_t w = 0;
  ASSERT_EQ(play(&w), -1);
  const platform::CellScreen& s = platform::screen();
  std::string shown;
  // Four cells, right-aligned up to the last column. The number includes the event being
  // delivered: 3 during the first of three, 2 during the second.
  for (int c = 76; c < 80; ++c) shown += char(platform::screen_char_at(s, c, 0));
  EXPECT_EQ(shown, "   3");
  EXPECT_EQ(platform::screen_attr_at(s, 79, 0), 0x31);
  ASSERT_EQ(play(&w), -1);
  EXPECT_EQ(platform::screen_char_at(s, 79, 0), '2');
}

TEST_F(Playback, PlayedEventsMoveThePointerAndSetTheShiftState) {
  sys::RecorderState& r = sys::recorder_state();
  sys::EventRecord mouse;
  mouse.kind = sys::kEventMouse;
  mouse.word[1] = 12;
  mouse.word[2] = 7;
  // A mouse event carries its column in word 1 and its row in word 2; the third argument of
  // event_key becomes the shift state. Playing an event has to apply these as well as return it.
  r.events = {mouse, sys::event_key(0x011B, 27, 0x0004)};
  r.state = sys::kRecordRun;
  uint16_t w = 0;
  ASSERT_EQ(play(&w), -1);
  EXPECT_EQ(sys::system_state().mouse.pointer_col, 12);
  EXPECT_EQ(sys::system_state().mouse.pointer_row, 7);
  ASSERT_EQ(play(&w), -1);
  EXPECT_EQ(sys::system_state().keyboard.shift_state, 0x0004);
}

TEST_F(Playback, EventValidity) {
  struct Case {
    uint8_t kind;
    uint16_t w0, w1, w2;
    int valid;
  };
  // A mouse event must lie within columns 0 to 79 and rows 0 to 24, so 80 and 25 are the first bad
  // values. A key event needs a word 0 other than zero, whatever word 1 holds, and an idle event
  // is valid with all its words zero.
  const Case cases[] = {
      {sys::kEventMouse, 0, 79, 24, 1}, {sys::kEventMouse, 0, 80, 0, 0}, {sys::kEventMouse, 0, 0, 25, 0},
      {sys::kEventKey, 0x011B, 0, 0, 1}, {sys::kEventKey, 0, 5, 0, 0},   {sys::kEventIdle, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    sys::EventRecord e;
    e.kind = c.kind;
    e.word[0] = c.w0;
    e.word[1] = c.w1;
    e.word[2] = c.w2;
    EXPECT_EQ(sys::event_is_valid(e), c.valid) << int(c.kind) << " " << c.w1 << "," << c.w2;
  }
}

}  // namespace
