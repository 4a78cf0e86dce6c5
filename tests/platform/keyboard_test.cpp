// tests/platform/keyboard_test.cpp: terminal key decoding into BIOS words and
// shift flags, the 15-key buffer, and the headless input script.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/platform_state.h"
#include "platform/screen.h"

namespace {

using platform::kShiftAlt;
using platform::kShiftCtrl;
using platform::kShiftLeft;

// Checks the way from terminal input to BIOS key words and through the key buffer, along with the
// mouse and clock that the input script also drives. A decoded key is a word, with the scan code
// in the high byte and the character in the low one, plus shift flags; word 0 means no key. The
// decoders are called directly on characters, key names or raw bytes, while queued keys reach the
// buffer by polling, one at a time. The devices share one platform state, so the fixture resets it
// before and after a test to keep keys, clock or mouse from reaching the next.
class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override { platform::platform_reset_for_tests(); }
  void TearDown() override { platform::platform_reset_for_tests(); }
};

struct CharCase {
  int ch;
  // Alt stands apart from the character because a terminal sends it as an ESC in front, not as a
  // code of its own.
  bool alt;
  uint16_t word;
  uint16_t shift;
};

TEST_F(Keyboard, CharactersDecodeToBiosWords) {
  // The letter a is 1E61; A has the same scan code with 41 below it, and its shift flag is
  // inferred from the character. Ctrl-A arrives as code 1 and keeps scan code 1E. Alt clears the
  // low byte, and Alt with a digit has a scan code of its own: 7800 for Alt-1, not 0200. Codes 127
  // and 8 both mean backspace. E9h lies above ASCII and gets scan code 0.
  const CharCase cases[] = {
      {'a', false, 0x1E61, 0},          {'A', false, 0x1E41, kShiftLeft}, {'z', false, 0x2C7A, 0},
      {'1', false, 0x0231, 0},          {'!', false, 0x0221, kShiftLeft}, {' ', false, 0x3920, 0},
      {'/', false, 0x352F, 0},          {13, false, 0x1C0D, 0},           {9, false, 0x0F09, 0},
      {127, false, 0x0E08, 0},          {8, false, 0x0E08, 0},            {27, false, 0x011B, 0},
      {1, false, 0x1E01, kShiftCtrl},   {17, false, 0x1011, kShiftCtrl},  {0, false, 0x0300, kShiftCtrl},
      {'x', true, 0x2D00, kShiftAlt},   {'X', true, 0x2D00, kShiftAlt},   {'1', true, 0x7800, kShiftAlt},
      {'0', true, 0x8100, kShiftAlt},   {'5', true, 0x7C00, kShiftAlt},   {'=', true, 0x8300, kShiftAlt},
      {13, true, 0x1C00, kShiftAlt},    {0xE9, false, 0x00E9, 0},
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "char " << c.ch << (c.alt ? " with Alt" : ""));
    platform::DecodedKey k = platform::keyboard_decode_char(c.ch, c.alt);
    EXPECT_EQ(k.word, c.word);
    EXPECT_EQ(k.shift, c.shift);
  }
  // 300 does not fit in a byte, so it gives no key.
  EXPECT_EQ(platform::keyboard_decode_char(300, false).word, 0);
}

struct NameCase {
  const char* name;
  uint16_t word;
  uint16_t shift;
};

TEST_F(Keyboard, NamedKeysDecodeToKeypadForms) {
  // The digit that ends a name such as kUP5 is the modifier: 2 for Shift, 3 for Alt, 5 for Ctrl, 6
  // for Ctrl with Shift. Function keys carry it in their number, twelve to a block: 13 is
  // Shift-F1, 25 is Ctrl-F1, 49 is Alt-F1, and 60 is the last that decodes. Names that stand for
  // no key, the empty one among them, give word 0.
  const NameCase cases[] = {
      {"KEY_UP", 0x4800, 0},       {"KEY_DOWN", 0x5000, 0},          {"KEY_LEFT", 0x4B00, 0},
      {"KEY_RIGHT", 0x4D00, 0},    {"KEY_HOME", 0x4700, 0},          {"KEY_END", 0x4F00, 0},
      {"KEY_PPAGE", 0x4900, 0},    {"KEY_NPAGE", 0x5100, 0},         {"KEY_IC", 0x5200, 0},
      {"KEY_DC", 0x5300, 0},       {"kUP5", 0x8D00, kShiftCtrl},     {"kDN5", 0x9100, kShiftCtrl},
      {"kLFT5", 0x7300, kShiftCtrl}, {"kRIT5", 0x7400, kShiftCtrl},  {"kHOM5", 0x7700, kShiftCtrl},
      {"kEND5", 0x7500, kShiftCtrl}, {"kPRV5", 0x8400, kShiftCtrl},  {"kNXT5", 0x7600, kShiftCtrl},
      {"kIC5", 0x9200, kShiftCtrl},  {"kDC5", 0x9300, kShiftCtrl},   {"kUP3", 0x9800, kShiftAlt},
      {"kRIT3", 0x9D00, kShiftAlt},  {"kLFT2", 0x4B00, kShiftLeft},  {"KEY_SLEFT", 0x4B00, kShiftLeft},
      {"KEY_SR", 0x4800, kShiftLeft}, {"kUP6", 0x8D00, uint16_t(kShiftCtrl | kShiftLeft)},
      {"KEY_F(1)", 0x3B00, 0},     {"KEY_F(10)", 0x4400, 0},         {"KEY_F(11)", 0x8500, 0},
      {"KEY_F(12)", 0x8600, 0},    {"KEY_F(13)", 0x5400, kShiftLeft}, {"KEY_F(24)", 0x8800, kShiftLeft},
      {"KEY_F(25)", 0x5E00, kShiftCtrl}, {"KEY_F(36)", 0x8A00, kShiftCtrl}, {"KEY_F(49)", 0x6800, kShiftAlt},
      {"KEY_F(58)", 0x7100, kShiftAlt},  {"KEY_F(60)", 0x8C00, kShiftAlt}, {"KEY_BTAB", 0x0F00, 0},
      {"KEY_BACKSPACE", 0x0E08, 0}, {"KEY_ENTER", 0x1C0D, 0},
      {"KEY_F(61)", 0, 0},         {"KEY_F(x)", 0, 0},               {"kUP9", 0, 0},
      {"KEY_RESIZE", 0, 0},        {"", 0, 0},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::DecodedKey k = platform::keyboard_decode_key_name(c.name);
    EXPECT_EQ(k.word, c.word);
    EXPECT_EQ(k.shift, c.shift);
  }
}

TEST_F(Keyboard, BufferHoldsFifteenKeysInOrder) {
  for (int i = 0; i < platform::kKeyBufferKeys; ++i) EXPECT_EQ(platform::keyboard_push_key(uint16_t(0x1E00 + i)), 0);
  // The buffer is full, so the push is refused with -1; the read loop below shows that the keys
  // already held are untouched.
  EXPECT_EQ(platform::keyboard_push_key(0x2000), -1);
  uint16_t w = 0;
  // Looking at the waiting key does not take it: the same 1E00 is read first below.
  ASSERT_TRUE(platform::keyboard_key_waiting(&w));
  EXPECT_EQ(w, 0x1E00);
  for (int i = 0; i < platform::kKeyBufferKeys; ++i) EXPECT_EQ(platform::keyboard_read_key(), 0x1E00 + i);
  // Reading an empty buffer gives 0 at once.
  EXPECT_EQ(platform::keyboard_read_key(), 0);
  // The ring wraps: the slots freed take new keys again.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(platform::keyboard_push_key(uint16_t(0x3000 + i)), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(platform::keyboard_read_key(), 0x3000 + i);
}

TEST_F(Keyboard, TypedKeysIntoAFullBufferAreLost) {
  // Injected keys are queued, and enter the buffer when a poll types them.
  for (int i = 0; i < 17; ++i) platform::keyboard_inject_key(uint16_t(0x1E61 + i));
  // One poll types one key; polling without reading fills the buffer.
  for (int i = 0; i < 17; ++i) platform::keyboard_poll();
  EXPECT_EQ(platform::platform_state().keyboard.count, platform::kKeyBufferKeys);
  // 17 keys typed into 15 places leave 2 lost, and the count records them.
  EXPECT_EQ(platform::platform_state().keyboard.keys_lost, 2u);
}

TEST_F(Keyboard, ScriptDeliversKeysShiftsMouseAndClockInOrder) {
  int routine_calls = 0;
  static int* calls = nullptr;
  // The mouse routine is a plain function pointer and cannot capture, so it reaches the local
  // counter through this static. The assignment stands apart from the declaration because a
  // static's initialiser runs once, and a repeated test would be left with a pointer to a dead
  // local.
  calls = &routine_calls;
  platform::platform_state().mouse.present = true;
  platform::mouse_driver_set_routine([](int, int, int, int) { ++*calls; }, 0x7F);
  // Blanks, commas and line ends separate the steps. A bare hex word is a key, s: sets the shift
  // flags, t: moves the clock on by hundredths, and m: gives an event mask, a column and a row.
  ASSERT_TRUE(platform::keyboard_script_parse("s:0004 t:150, 4800 m:2:3:4\n011B").ok());
  // Parsing queues the steps without running them, so the clock can be set now and t:150 still
  // counts from here: 1000 + 150 = 1150.
  platform::clock_set_hundredths(1000);
  uint16_t w = 0;
  // Looking for a key runs the script up to the next key: s: and t: take effect, 4800 is typed,
  // and the mouse step behind it has to wait.
  ASSERT_TRUE(platform::keyboard_key_waiting(&w));
  EXPECT_EQ(w, 0x4800);
  EXPECT_EQ(platform::keyboard_shift_flags(), kShiftCtrl);  // a script key is typed with the flags held
  EXPECT_EQ(platform::clock_hundredths(), 1150);
  EXPECT_EQ(platform::keyboard_read_key(), 0x4800);
  EXPECT_EQ(routine_calls, 0);
  // The mouse step comes before the next key.
  EXPECT_FALSE(platform::keyboard_key_waiting(&w));
  // That look ran the mouse step and stopped there, so 011B was not yet waiting.
  EXPECT_EQ(routine_calls, 1);
  // The script counts text cells and the mouse state counts pixels, 8 to a cell: column 3 is x 24,
  // row 4 is y 32.
  EXPECT_EQ(platform::platform_state().mouse.x, 3 * 8);
  EXPECT_EQ(platform::platform_state().mouse.y, 4 * 8);
  EXPECT_EQ(platform::platform_state().mouse.buttons, platform::kMouseButtonLeft);
  EXPECT_FALSE(platform::keyboard_input_ended());
  EXPECT_EQ(platform::keyboard_read_key(), 0x011B);
  EXPECT_EQ(platform::keyboard_shift_flags(), kShiftCtrl);  // held until a shift step changes them
  // Reading the last key does not end the input. The end shows after a further look has found
  // nothing left to run.
  EXPECT_FALSE(platform::keyboard_input_ended());
  EXPECT_FALSE(platform::keyboard_key_waiting(&w));
  EXPECT_TRUE(platform::keyboard_input_ended());
  // More input revives the run.
  platform::keyboard_inject_key(0x1C0D);
  EXPECT_FALSE(platform::keyboard_input_ended());
  EXPECT_EQ(platform::keyboard_read_key(), 0x1C0D);
}

TEST_F(Keyboard, BadScriptWordsAreRefusedWhole) {
  // Several sit just outside a limit: 10000 needs more than 16 bits, 8640000 hundredths is a full
  // day (24 * 60 * 60 * 100), and column 80 follows the last column, 79. Key 0 is refused because
  // word 0 means no key.
  const char* bad[] = {"zz", "0", "10000", "s:10000", "t:-1", "t:8640000", "m:0:1:1", "m:80:1:1",
                       "m:2:80:1", "m:2:1:50", "m:2:1", "q:12", "4800 m:2:1:x"};
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    std::string word;
    // The good key 4800 stands in front, so an empty script afterwards shows that nothing of a
    // refused text is kept.
    platform::Status s = platform::keyboard_script_parse(std::string("4800 ") + b, &word);
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(word.empty());
    EXPECT_TRUE(platform::platform_state().keyboard.script.empty());
  }
  // Separators alone are a valid script without steps.
  EXPECT_TRUE(platform::keyboard_script_parse(" ,  ").ok());
  EXPECT_TRUE(platform::platform_state().keyboard.script.empty());
}

TEST_F(Keyboard, ClockWrapsAtMidnightAndIntervalsStayPositive) {
  platform::clock_set_hundredths(platform::kHundredthsPerDay - 50);
  int32_t before = platform::clock_hundredths();
  platform::clock_advance(120);
  // 50 hundredths before midnight plus 120 is 70 past it.
  EXPECT_EQ(platform::clock_hundredths(), 70);
  // The later time is the smaller number here, and plain subtraction would give a large negative
  // result. Counted across midnight it is 50 + 70 = 120.
  EXPECT_EQ(platform::clock_elapsed(before, platform::clock_hundredths()), 120);
  EXPECT_EQ(platform::clock_elapsed(100, 250), 150);
  platform::clock_set_hundredths(-1);
  // A negative setting wraps backwards, so -1 is the last hundredth of the day.
  EXPECT_EQ(platform::clock_hundredths(), platform::kHundredthsPerDay - 1);
  platform::clock_use_system();
  // With the system clock back in use the time is not known beforehand, so the range is what can
  // be checked.
  int32_t now = platform::clock_hundredths();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, platform::kHundredthsPerDay);
}

TEST_F(Keyboard, MouseDriverCallsTheRoutineForItsMaskOnly) {
  // These are static because the routine cannot capture. The value -1 is no event mask, so it
  // marks a routine that has not been called.
  static int last_mask = -1, last_buttons = -1;
  platform::MouseDevice& m = platform::platform_state().mouse;
  EXPECT_EQ(platform::mouse_driver_reset(), 0);  // no mouse
  m.present = true;
  // Reset answers 0 without a mouse and -1 with one.
  EXPECT_EQ(platform::mouse_driver_reset(), -1);
  platform::mouse_driver_set_routine([](int mask, int buttons, int, int) { last_mask = mask, last_buttons = buttons; },
                                     platform::kMouseLeftPress | platform::kMouseLeftRelease);
  platform::mouse_driver_deliver(platform::kMouseMoved, 800, 900);
  // A move is not in the routine's mask, so there is no call, yet the position below is still
  // updated.
  EXPECT_EQ(last_mask, -1);
  // 80 columns and 25 rows of 8 pixels end at 639 and 199, and 800 and 900 are cut to those.
  EXPECT_EQ(m.x, 639);   // clamped to the screen
  EXPECT_EQ(m.y, 199);
  platform::mouse_driver_deliver(platform::kMouseRightPress | platform::kMouseLeftPress, 8, 8);
  // Both buttons went down, but the event mask handed over is cut to what the routine asked for.
  // The button state is not cut and shows both as held.
  EXPECT_EQ(last_mask, platform::kMouseLeftPress);
  EXPECT_EQ(last_buttons, platform::kMouseButtonLeft | platform::kMouseButtonRight);
  platform::MouseUserRoutine r = nullptr;
  int mask = 0;
  // The exchange puts in the null routine and zero mask held by the two variables, and hands the
  // old pair back through them.
  platform::mouse_driver_exchange_routine(&r, &mask);
  EXPECT_NE(r, nullptr);
  EXPECT_EQ(mask, platform::kMouseLeftPress | platform::kMouseLeftRelease);
  EXPECT_EQ(m.routine, nullptr);
  platform::mouse_driver_hide();
  EXPECT_EQ(m.shown, -2);
  platform::mouse_driver_show();
  platform::mouse_driver_show();
  platform::mouse_driver_show();
  // Hides and shows are counted, and the count stops at 0: from -2, three shows end at 0 and not
  // at 1.
  EXPECT_EQ(m.shown, 0);
}

// What the bytes the terminal library hands on make, step by step: each step
// is its kind, the key word for a key, and the bytes it takes.
struct ByteCase {
  const char* name;
  std::string_view bytes;
  // When true, a sequence cut short is reported as Incomplete so that the caller can wait for the
  // rest; when false, the decoder has to settle it now.
  bool more_may_follow;
  std::vector<std::pair<platform::TerminalStep, uint16_t>> steps;  // kind, key word
};

using platform::TerminalStep;
constexpr auto kKey = TerminalStep::Key;
constexpr auto kBeep = TerminalStep::Beep;
constexpr auto kGone = TerminalStep::Swallowed;

// ESC is ambiguous: alone it is the Esc key, before a character it means Alt, and before [ or O it
// may open a longer sequence. With nothing more to come, ESC [ is therefore Alt-[ and gives 1A00,
// while ESC [ 12 has already become a sequence and is swallowed.
TEST_F(Keyboard, TerminalBytesDecodeStepByStep) {
  using namespace std::string_view_literals;
  // UTF-8 becomes a CP437 code with scan code 0, so C3 A9 gives 0082. A well-formed character
  // without a CP437 form beeps once, but the surrogate ED A0 80 beeps for each of its three bytes.
  // A cut character takes just its own bytes: C3 before z is one beep, and z is still typed.
  // Unknown escape sequences go as a whole, so that their digits are not typed as keys. The two
  // paste marks vanish in this way, and the text between them is typed.
  const ByteCase cases[] = {
      {"ASCII", "aB", false, {{kKey, 0x1E61}, {kKey, 0x3042}}},
      {"e acute is 82h, not two keys", "\xC3\xA9", false, {{kKey, 0x0082}}},
      {"C cedilla, sharp s, pound, a with ring", "\xC3\x87\xC3\x9F\xC2\xA3\xC3\xA5", false,
       {{kKey, 0x0080}, {kKey, 0x00E1}, {kKey, 0x009C}, {kKey, 0x0086}}},
      {"box and shade characters", "\xE2\x95\x94\xE2\x96\x91", false, {{kKey, 0x00C9}, {kKey, 0x00B0}}},
      {"no-break space is FFh", "\xC2\xA0", false, {{kKey, 0x00FF}}},
      {"euro sign has no form: beep", "\xE2\x82\xAC" "x", false, {{kBeep, 0}, {kKey, 0x2D78}}},
      {"a four-byte character: beep", "\xF0\x9F\x98\x80", false, {{kBeep, 0}}},
      {"a stray continuation byte", "\xA9" "a", false, {{kBeep, 0}, {kKey, 0x1E61}}},
      {"an overlong form", "\xC0\xAF", false, {{kBeep, 0}, {kBeep, 0}}},
      {"a surrogate", "\xED\xA0\x80", false, {{kBeep, 0}, {kBeep, 0}, {kBeep, 0}}},
      {"a cut character then ASCII", "\xC3z", false, {{kBeep, 0}, {kKey, 0x2C7A}}},
      {"a cut character at the end", "\xE2\x95", false, {{kBeep, 0}}},
      {"unknown CSI swallowed whole", "\x1b[99~a", false, {{kGone, 0}, {kKey, 0x1E61}}},
      {"CSI with parameters and intermediates", "\x1b[1;5 qa", false, {{kGone, 0}, {kKey, 0x1E61}}},
      {"unknown SS3", "\x1bOzb", false, {{kGone, 0}, {kKey, 0x3062}}},
      {"SS3 with a parameter", "\x1bO2Pb", false, {{kGone, 0}, {kKey, 0x3062}}},
      {"bracketed paste is typed", "\x1b[200~hi\xC3\xA9\x1b[201~", false,
       {{kGone, 0}, {kKey, 0x2368}, {kKey, 0x1769}, {kKey, 0x0082}, {kGone, 0}}},
      {"a CSI broken by a control byte", "\x1b[12\r", false, {{kGone, 0}, {kKey, 0x1C0D}}},
      {"a cut CSI at the end", "\x1b[12", false, {{kGone, 0}}},
      {"lone ESC", "\x1b", false, {{kKey, 0x011B}}},
      {"Alt-[ alone", "\x1b[", false, {{kKey, 0x1A00}}},
      {"Alt-O alone", "\x1bO", false, {{kKey, 0x1800}}},
      {"Alt-x", "\x1bx", false, {{kKey, 0x2D00}}},
      {"Alt with e acute: no key", "\x1b\xC3\xA9" "a", false, {{kGone, 0}, {kKey, 0x1E61}}},
      {"ESC may be followed", "\x1b", true, {{TerminalStep::Incomplete, 0}}},
      {"a cut CSI may be followed", "\x1b[12", true, {{TerminalStep::Incomplete, 0}}},
      {"a cut character may be followed", "a\xC3", true, {{kKey, 0x1E61}, {TerminalStep::Incomplete, 0}}},
  };
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* b = reinterpret_cast<const uint8_t*>(c.bytes.data());
    size_t at = 0;
    for (const auto& [step, word] : c.steps) {
      ASSERT_LT(at, c.bytes.size()) << "bytes end before the steps";
      platform::TerminalInput in = platform::keyboard_decode_terminal_bytes(b + at, c.bytes.size() - at, c.more_may_follow);
      ASSERT_EQ(int(in.step), int(step)) << "at byte " << at;
      EXPECT_EQ(in.key.word, step == kKey ? word : 0) << "at byte " << at;
      if (step == TerminalStep::Incomplete) {
        // An incomplete sequence takes no bytes, so the caller can offer it again with more behind
        // it. It ends the row, and the rest is counted as taken.
        EXPECT_EQ(in.used, 0u);
        at = c.bytes.size();
        break;
      }
      // A step that took nothing would leave a caller decoding the same bytes for ever.
      ASSERT_GT(in.used, 0u);
      at += in.used;
    }
    // Catches a row whose steps stop before its bytes do.
    EXPECT_EQ(at, c.bytes.size()) << "every byte is taken";
  }
}

// SGR mouse reports: the button, press or release, the cell counted from 0;
// moves with a button held; what is no report of ours is swallowed whole.
struct MouseReportCase {
  const char* name;
  std::string_view bytes;
  bool more_may_follow;
  platform::TerminalStep step;
  int mask, col, row;
  // Counts from the ESC through the final letter; an incomplete report uses 0.
  size_t used;
};

TEST_F(Keyboard, SgrMouseReportsDecodeToMouseSteps) {
  using namespace std::string_view_literals;
  constexpr auto kMouse = TerminalStep::Mouse;
  // A report is ESC [ < button ; column ; row, closed by M for a press and m for a release. It
  // counts cells from 1 and the decoder from 0, so 11;6 is column 10, row 5. In the button number
  // 32 marks a move, so 35 is a move with no button held. Ctrl adds 16, which is dropped, and the
  // wheel's 64 makes no step. A malformed report still takes its bytes, 14 for the one with the
  // long number.
  const MouseReportCase cases[] = {
      {"left press", "\x1b[<0;11;6M", false, kMouse, platform::kMouseLeftPress, 10, 5, 10},
      {"left release", "\x1b[<0;11;6m", false, kMouse, platform::kMouseLeftRelease, 10, 5, 10},
      {"middle press", "\x1b[<1;1;1M", false, kMouse, platform::kMouseMiddlePress, 0, 0, 9},
      {"right release", "\x1b[<2;80;25m", false, kMouse, platform::kMouseRightRelease, 79, 24, 11},
      {"a move with the left button held", "\x1b[<32;12;9M", false, kMouse, platform::kMouseMoved, 11, 8, 11},
      {"Ctrl with a press: the press", "\x1b[<16;3;4M", false, kMouse, platform::kMouseLeftPress, 2, 3, 10},
      {"a column past the old form's 223", "\x1b[<0;300;2M", false, kMouse, platform::kMouseLeftPress, 299, 1, 11},
      {"the wheel", "\x1b[<64;5;5M", false, kGone, 0, 0, 0, 10},
      {"a move with no button", "\x1b[<35;5;5M", false, kMouse, platform::kMouseMoved, 4, 4, 10},
      {"column 0 is none", "\x1b[<0;0;5M", false, kGone, 0, 0, 0, 9},
      {"a number too long", "\x1b[<0;123456;5M", false, kGone, 0, 0, 0, 14},
      {"two numbers only", "\x1b[<0;5M", false, kGone, 0, 0, 0, 7},
      {"a cut report may be followed", "\x1b[<0;11;", true, TerminalStep::Incomplete, 0, 0, 0, 0},
      {"a cut report at the end", "\x1b[<0;11;", false, kGone, 0, 0, 0, 8},
  };
  for (const MouseReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TerminalInput in = platform::keyboard_decode_terminal_bytes(
        reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.more_may_follow);
    ASSERT_EQ(int(in.step), int(c.step));
    EXPECT_EQ(in.used, c.used);
    // The mouse fields are compared for mouse steps alone; the zeros in the other rows are
    // fillers.
    if (c.step != kMouse) continue;
    EXPECT_EQ(in.mouse.mask, c.mask);
    EXPECT_EQ(in.mouse.col, c.col);
    EXPECT_EQ(in.mouse.row, c.row);
  }
  // A key typed right after a report is a key of its own.
  const std::string_view both = "\x1b[<0;2;2mq"sv;
  const auto* b = reinterpret_cast<const uint8_t*>(both.data());
  platform::TerminalInput first = platform::keyboard_decode_terminal_bytes(b, both.size(), false);
  ASSERT_EQ(int(first.step), int(kMouse));
  // Starts where the first report says it ended. One byte too few or too many there, and q would
  // not come out as 1071.
  platform::TerminalInput key = platform::keyboard_decode_terminal_bytes(b + first.used, both.size() - first.used, false);
  ASSERT_EQ(int(key.step), int(kKey));
  EXPECT_EQ(key.key.word, 0x1071);
}

TEST_F(Keyboard, EveryCp437CharacterAboveAsciiCanBeTyped) {
  // The loop stops short of FFh, which the byte table above covers as the no-break space.
  for (int ch = 0x80; ch < 0xFF; ++ch) {
    SCOPED_TRACE(ch);
    // The screen's table turns the code into UTF-8 and the decoder has to turn it back into the
    // same code. The two must stay inverse, so a change to one needs the matching change in the
    // other.
    std::string utf8 = platform::screen_cp437_utf8(uint8_t(ch));
    platform::TerminalInput in = platform::keyboard_decode_terminal_bytes(
        reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), false);
    ASSERT_EQ(int(in.step), int(TerminalStep::Key));
    EXPECT_EQ(in.key.word, ch);
    EXPECT_EQ(in.used, utf8.size());
  }
}

}  // namespace
