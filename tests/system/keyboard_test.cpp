// tests/system/keyboard_test.cpp: key codes both ways, the packed event, the
// pushed-event queue, the disabled keys and the event reader's priority.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/little_endian.h"
#include "platform/platform_state.h"
#include "system/keyboard.h"
#include "system/mouse.h"
#include "system/system_state.h"
#include "tests/support/command_line.h"
#include "tests/system/system_fixture.h"

namespace {

using test_support::ScopedEnv;

// Checks how keys become events, how events wait and are packed, and which source the reader asks
// first. Key words and codes are converted by tables of cases, and the packed form is checked byte
// by byte. Pushed events, keyboard words and mouse events then go through read_key_event, which
// leaves its result in the keyboard state's current event and returns -1 for an event, -2 for a
// message and 0 for nothing. The fixture sets up the parameter and message texts before
// keyboard_init, as the queue takes its size from that parameter.
std::string joined_box() {
  std::string all;
  for (const std::string& l : sys::system_state().box.last_box.lines) all += l + "\n";
  return all;
}

class Keys : public test_support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    test_support::load_items({{"", 0, 0}});
    test_support::load_messages({{152, 3, 0, "Value #?$ must lie between #?$ and #?$"}});
    // This is the queue's capacity, so it has to be set before keyboard_init sizes the queue. The
    // value 3 lets a test fill it quickly.
    sys::set_param_word(208, 3);
    sys::keyboard_init();
  }
};

// The word holds a scan code in its high byte and a character in its low byte; the code is signed,
// with negative values for keys that give no character.
struct FromBios {
  uint16_t word;
  int16_t code;
};

// A plain character keeps its low byte: 0x1E61 gives 97. With a low byte of 0 the scan code is
// negated: 0x4800 gives -72, as 0x48 is 72. The scan code matters for characters too: 0x38 is 56
// from 0x0938 but -44 from 0x4838. Words ending in E0 mostly act like those ending in 00, but some
// have codes of their own, such as 0x93E0 giving -6.
TEST_F(Keys, KeyCodeFromBiosWord) {
  const FromBios cases[] = {
      {0x4838, -44}, {0x4800, -72}, {0x0938, 56},   {0x4DE0, -77},  {0x48E0, -72},  {0x4BE0, -75},
      {0x50E0, -80}, {0x5200, -82}, {0x5300, -83},  {0x5230, -5},   {0x532E, -7},   {0x92E0, -4},
      {0x9300, -147}, {0x93E0, -6}, {0x47E0, 124},  {0x4737, -45},  {0x4F31, -51},  {0x7300, -115},
      {0x73E0, 124}, {0x84E0, 124}, {0x011B, 27},   {0x1C0D, 13},   {0x1E61, 97},   {0x3B00, -59},
      {0x0000, 0},   {0x00E9, 233}, {0xA600, -166}, {0x7600, -118},
  };
  for (const FromBios& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    EXPECT_EQ(sys::key_code_from_bios(c.word), c.code);
  }
}

struct ToBios {
  int code;
  uint16_t word;
};

// Not an exact inverse of the other direction: 65 gives 0x0041, with no scan code, while control
// codes such as 13 get one. A negative code becomes the high byte, so -166 gives 0xA600.
TEST_F(Keys, KeyCodeToBiosWord) {
  const ToBios cases[] = {
      {1, 0x1E01},  {7, 0x2207},   {8, 0x0E08},   {127, 0x0E7F}, {9, 0x0F09},  {10, 0x1C0A}, {13, 0x1C0D},
      {15, 0x180F}, {27, 0x011B},  {43, 0x4E2B},  {45, 0x4A2D},  {65, 0x0041}, {0, 0x0000},  {255, 0x00FF},
      {-1, 0x0100}, {-72, 0x4800}, {-166, 0xA600},
  };
  for (const ToBios& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(sys::key_code_to_bios_word(c.code), c.word);
  }
  EXPECT_EQ(sys::system_state().box.boxes_opened, 0);
  // 256 and -167 lie just outside the range. The result 0 is also the proper word for code 0, so
  // only the message box tells an error from a real answer.
  for (int bad : {256, -167, 1000}) {
    SCOPED_TRACE(bad);
    // Empties the last box, so that each round reads the text of its own error and not that of the
    // round before.
    sys::system_state().box.last_box.lines.clear();
    EXPECT_EQ(sys::key_code_to_bios_word(bad), 0);
    EXPECT_EQ(joined_box(), "Value " + std::to_string(bad) + " must lie between -166 and 255\n");
  }
}

// Byte 0 is the kind and the rest depends on it. A mouse event has five little-endian words from
// byte 1, the last at byte 9.
TEST_F(Keys, PackedFormRoundTrips) {
  sys::EventRecord mouse;
  mouse.kind = sys::kEventMouse;
  // Gives 0x0102, 0x0204 and so on up to 0x050A: the two bytes of each word differ, so swapped
  // bytes or words would be noticed.
  for (int i = 0; i < 5; ++i) mouse.word[i] = uint16_t(0x0102 * (i + 1));
  uint8_t b[sys::kEventPackedSize];
  sys::event_pack(mouse, b);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(platform::le_get_u16(b + 1), 0x0102);
  EXPECT_EQ(platform::le_get_u16(b + 9), 0x0102 * 5);
  sys::EventRecord back = sys::event_unpack(b);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(back.word[i], mouse.word[i]);

  // An action has a single byte at 1, then a word at 2, a double word at 4 and a word at 8, so its
  // fields don't line up with the mouse words.
  sys::EventRecord act = sys::event_action(7, 0x1234, 0x89ABCDEF, 0x4321);
  sys::event_pack(act, b);
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(b[1], 7);
  EXPECT_EQ(platform::le_get_u16(b + 2), 0x1234);
  EXPECT_EQ(platform::le_get_u32(b + 4), 0x89ABCDEFu);
  EXPECT_EQ(platform::le_get_u16(b + 8), 0x4321);
  sys::keyboard_state().current = sys::event_unpack(b);
  EXPECT_EQ(sys::current_event_word2(), 0x1234);
  EXPECT_EQ(sys::current_event_dword4(), 0x89ABCDEFu);

  // A message keeps a table slot, never a pointer, in bytes 3 to 6.
  sys::EventRecord msg = sys::event_message(3, "Quit", 13, 13);
  sys::event_pack(msg, b);
  EXPECT_EQ(platform::le_get_u32(b + 3), uint32_t(msg.text));
  EXPECT_EQ(platform::le_get_u16(b + 7), 13);
  EXPECT_EQ(sys::event_unpack(b).text, msg.text);
  EXPECT_EQ(sys::event_text(sys::event_unpack(b).text), "Quit");
  // A slot number of all ones names no text, so unpacking turns it into kNoText instead of passing
  // it on as an index.
  b[3] = b[4] = b[5] = b[6] = 0xFF;
  EXPECT_EQ(sys::event_unpack(b).text, sys::kNoText);
}

// The oldest event sits at index 0 and pops come from the other end. A push into a full queue
// drops the new event and keeps the three waiting ones.
TEST_F(Keys, QueueIsLastInFirstOutAtItsCapacity) {
  // The overflow goes to the fatal screen, which returns after its alert only with this variable
  // set.
  ScopedEnv debugging("RKDEBUGING", "1");
  for (int i = 0; i < 3; ++i) sys::push_event(sys::event_ui_command(20 + i));
  EXPECT_EQ(sys::event_queue_count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sys::keyboard_state().queue[size_t(i)].word[0], 20 + i);
  sys::push_event(sys::event_ui_command(99));
  EXPECT_EQ(sys::event_queue_count(), 3);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "Too manu event to be pushed, pelik");
  sys::EventRecord e;
  for (int want : {22, 21, 20}) {
    ASSERT_TRUE(sys::pop_event(&e));
    EXPECT_EQ(e.word[0], want);
  }
  EXPECT_FALSE(sys::pop_event(&e));
}

// A parameter of 0 still gives one place, so a single event can always be pushed.
TEST_F(Keys, QueueCapacityNeverBelowOne) {
  sys::set_param_word(208, 0);
  sys::keyboard_init();
  EXPECT_EQ(sys::keyboard_state().queue.size(), 1u);
  sys::push_event(sys::event_ui_command(9));
  sys::EventRecord e;
  ASSERT_TRUE(sys::pop_event(&e));
  EXPECT_EQ(e.word[0], 9);
}

// With the switch off the argument is a key code and the word is worked out from it; with it on
// the argument is the word and the code is worked out. Either way the event carries both. The pops
// come in reverse order of the pushes.
TEST_F(Keys, PushKeyEventConvertsByTheWordSwitch) {
  sys::push_key_event(-72);
  sys::keyboard_state().keys_as_bios_words = true;
  sys::push_key_event(0x4838);
  sys::EventRecord e;
  ASSERT_TRUE(sys::pop_event(&e));
  EXPECT_EQ(e.word[0], 0x4838);
  EXPECT_EQ(int16_t(e.word[1]), -44);
  ASSERT_TRUE(sys::pop_event(&e));
  EXPECT_EQ(e.word[0], 0x4800);
  EXPECT_EQ(int16_t(e.word[1]), -72);
  sys::keyboard_state().keys_as_bios_words = false;
  EXPECT_EQ(sys::push_key_to_bios_buffer(13), 0);
  EXPECT_EQ(platform::keyboard_read_key(), 0x1C0D);
  // The read above emptied the buffer, so exactly kKeyBufferKeys keys fit, and the next one is
  // refused with -1.
  for (int i = 0; i < platform::kKeyBufferKeys; ++i) EXPECT_EQ(sys::push_key_to_bios_buffer('a'), 0);
  EXPECT_EQ(sys::push_key_to_bios_buffer('a'), -1);
}

// One step of the disabled-key state machine.
struct DisableStep {
  int state_before;
  bool disable;     // disable_key, else enable_key
  int code;
  int state_after;
  std::vector<uint16_t> list_after;
};

// State 0 disables nothing and 1 disables everything. In state 2 the list holds the disabled keys,
// in state 3 the keys still enabled. Disabling 27 in state 0 leads to state 2 with {27}; enabling
// 27 in state 1 leads to 3 with {27}. Taking the last key off a list leaves the state as it is, so
// state 2 with an empty list also disables nothing.
TEST_F(Keys, DisabledKeyStateMachine) {
  const DisableStep steps[] = {
      {0, true, 27, 2, {27}},   {0, false, 27, 0, {}},   {1, true, 27, 1, {}},    {1, false, 27, 3, {27}},
      {2, true, 27, 2, {5, 27}}, {2, true, 5, 2, {5}},   {2, false, 5, 2, {}},    {2, false, 9, 2, {5}},
      {3, false, 27, 3, {5, 27}}, {3, false, 5, 3, {5}}, {3, true, 5, 3, {}},     {3, true, 9, 3, {5}},
  };
  for (const DisableStep& s : steps) {
    SCOPED_TRACE(testing::Message() << "state " << s.state_before << (s.disable ? " disable " : " enable ") << s.code);
    sys::KeyboardState& k = sys::keyboard_state();
    k.disabled_state = s.state_before;
    // States 2 and 3 start with key 5 listed, so the steps can try both a key on the list and one
    // that is not.
    k.disabled = s.state_before >= 2 ? std::vector<uint16_t>{5} : std::vector<uint16_t>{};
    if (s.disable) sys::disable_key(s.code);
    else sys::enable_key(s.code);
    EXPECT_EQ(k.disabled_state, s.state_after);
    EXPECT_EQ(k.disabled, s.list_after);
  }
}

// States end at 3. RKDEBUGING lets the fatal screen come back, so that its text can be checked.
TEST_F(Keys, BadDisabledStateIsFatal) {
  ScopedEnv debugging("RKDEBUGING", "1");
  sys::keyboard_state().disabled_state = 4;
  sys::disable_key(1);
  EXPECT_EQ(sys::system_state().box.last_box.lines.at(0), "Invalid disable key mode, pelik");
}

TEST_F(Keys, AllButEscapeCountsAndExpandsInWalkOrder) {
  // Despite its name this leaves every key disabled: codes 1 to 255, 0, and -1 to -166, which
  // makes 255 + 1 + 166 = 422.
  sys::key_list_clear_disabled();
  EXPECT_EQ(sys::disabled_key_count(), 422);
  EXPECT_EQ(sys::key_is_disabled(-166), 1);
  sys::enable_key(27);
  EXPECT_EQ(sys::keyboard_state().disabled_state, 3);
  EXPECT_EQ(sys::key_is_disabled(27), 0);
  EXPECT_EQ(sys::key_is_disabled(13), 1);
  EXPECT_EQ(sys::key_is_disabled(0), 1);
  EXPECT_EQ(sys::disabled_key_count(), 421);
  std::vector<int16_t> out;
  sys::disabled_key_list_expand(&out);
  // One more than the 421 disabled keys, because the codes start at index 1. Without Esc, 1 to 255
  // fill places 1 to 254, 0 comes at 255, and -166 ends at 255 + 166 = 421.
  ASSERT_EQ(out.size(), 422u);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[26], 26);
  EXPECT_EQ(out[27], 28);    // Esc left out
  EXPECT_EQ(out[254], 255);
  EXPECT_EQ(out[255], 0);    // then 0 down to -166
  EXPECT_EQ(out[256], -1);
  EXPECT_EQ(out[421], -166);

  // The opposite call: no key is disabled, and the exception made for Esc is gone.
  sys::key_list_clear_enabled();
  EXPECT_EQ(sys::disabled_key_count(), 0);
  EXPECT_EQ(sys::key_is_disabled(27), 0);
  sys::disable_key(-72);
  sys::disable_key(65);
  out.clear();
  sys::disabled_key_list_expand(&out);
  // The order is that of the walk, not of the calls: 65 comes before -72, though -72 was disabled
  // first.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], 65);
  EXPECT_EQ(out[2], -72);
}

// The waiting key is older, yet the pushed message is delivered first and the key stays for the
// next read.
TEST_F(Keys, ReaderTakesAPushedEventBeforeAWaitingKey) {
  platform::keyboard_push_key(0x1E61);
  sys::push_event(sys::event_message(4, std::string(200, 'm'), 13, 13));
  EXPECT_EQ(sys::read_key_event(), -2);
  // A reference, so the checks after the second read see the new current event without fetching it
  // again.
  const sys::EventRecord& cur = sys::keyboard_state().current;
  EXPECT_EQ(cur.kind, sys::kEventMessage);
  EXPECT_EQ(cur.text, sys::kMessageBufferText);
  // The reader moves the text into a message buffer of its own, which keeps the first 127 of the
  // 200 characters.
  EXPECT_EQ(sys::event_text(cur.text), std::string(127, 'm'));
  EXPECT_EQ(sys::read_key_event(), -1);
  EXPECT_EQ(cur.kind, sys::kEventKey);
  EXPECT_EQ(cur.word[0], 0x1E61);
  EXPECT_EQ(int16_t(cur.word[1]), 97);
  EXPECT_EQ(sys::read_key_event(), 0);
}

TEST_F(Keys, ReaderDropsADisabledKeyAndThenAsksTheMouse) {
  sys::disable_key(97);
  platform::keyboard_push_key(0x1E61);
  platform::keyboard_push_key(0x3062);
  // A disabled key is used up, but the reader does not go on to the next one in the same call: it
  // returns 0 with one key still waiting.
  EXPECT_EQ(sys::read_key_event(), 0);
  EXPECT_EQ(platform::platform_state().keyboard.count, 1);
  EXPECT_EQ(sys::read_key_event(), -1);
  EXPECT_EQ(int16_t(sys::keyboard_state().current.word[1]), 98);
  sys::mouse_state().has_mouse = 1;
  sys::append_mouse_event(1, 24, 40, sys::kMousePress);
  EXPECT_EQ(sys::read_key_event(), -1);
  const sys::EventRecord& cur = sys::keyboard_state().current;
  EXPECT_EQ(cur.kind, sys::kEventMouse);
  // The position arrives in character cells of 8 units: 24 / 8 = 3 and 40 / 8 = 5.
  EXPECT_EQ(cur.word[1], 3);
  EXPECT_EQ(cur.word[2], 5);
}

TEST_F(Keys, ScriptedMouseAndKeysArriveInTheirOrder) {
  // The mouse has to be present before mouse_startup looks for it, or the script's mouse entries
  // would have no mouse to arrive through.
  platform::platform_state().mouse.present = true;
  sys::mouse_startup();
  // The key stands between mouse entries on purpose: a reader that emptied one source before the
  // other would deliver the kinds in a different order.
  ASSERT_TRUE(platform::keyboard_script_parse("m:2:4:6 m:4:4:6 1E61 m:2:1:1").ok());
  const uint8_t kinds[] = {sys::kEventMouse, sys::kEventMouse, sys::kEventKey, sys::kEventMouse};
  for (uint8_t k : kinds) {
    EXPECT_EQ(sys::read_key_event(), -1);
    EXPECT_EQ(sys::keyboard_state().current.kind, k);
  }
  EXPECT_EQ(sys::read_key_event(), 0);
  EXPECT_TRUE(platform::keyboard_input_ended());
}

TEST_F(Keys, RecorderHotKeysNeedTheThreeShiftKeys) {
  // Static, because the hook's lambda can then use it without a capture. The value -1 shows that
  // the hook has not been called.
  static int state = -1;
  sys::system_state().handlers.event_recording_enabled = true;
  sys::keyboard_ops().set_recording_state = [](int s) { state = s; };
  platform::platform_state().keyboard.shift = platform::kShiftCtrl | platform::kShiftAlt;
  platform::keyboard_push_key(0x7800);
  EXPECT_EQ(sys::read_key_event(), -1);  // Alt-1 alone is a key
  EXPECT_EQ(state, -1);
  platform::platform_state().keyboard.shift = platform::kShiftCtrl | platform::kShiftAlt | platform::kShiftLeft;
  platform::keyboard_push_key(0x7900);
  // With Ctrl, Alt and the left shift all down the key is a command to the recorder: it sets state
  // 2 and is not delivered, so the read returns 0.
  EXPECT_EQ(sys::read_key_event(), 0);
  EXPECT_EQ(state, 2);
}

TEST_F(Keys, CancelAndMenuEvents) {
  sys::keyboard_state().current = sys::event_ui_command(9);
  EXPECT_EQ(sys::event_is_cancel(), 1);
  EXPECT_EQ(sys::event_is_menu(), 0);
  sys::keyboard_state().current = sys::event_ui_command(10);
  EXPECT_EQ(sys::event_is_cancel(), 0);
  EXPECT_EQ(sys::event_is_menu(), 1);
  // The same number 9 in a key event is no cancel: the kind is checked, not only the word.
  sys::keyboard_state().current = sys::event_key(0x0109, 9, 0);
  EXPECT_EQ(sys::event_is_cancel(), 0);
}

// A text survives only if the caller asks for it and the message kind is 3 or 4; otherwise the
// copy has kNoText. copy_event_keep_last also remembers the event as the last one.
TEST_F(Keys, CopyKeepsMessageTextsOnlyForKindsThreeAndFour) {
  sys::EventRecord dst;
  sys::copy_event_record(&dst, sys::event_message(1, "maximize", 0, 0), true);
  EXPECT_EQ(dst.text, sys::kNoText);
  sys::copy_event_record(&dst, sys::event_message(3, "tag", 13, 13), false);
  EXPECT_EQ(dst.text, sys::kNoText);
  sys::copy_event_keep_last(&dst, sys::event_message(3, "tag", 13, 13), true);
  EXPECT_EQ(sys::event_text(dst.text), "tag");
  EXPECT_EQ(sys::keyboard_state().last_event.kind, sys::kEventMessage);
  // An idle event is copied to the target but does not replace the remembered event, so the
  // message stays the last one.
  sys::EventRecord idle;
  idle.kind = sys::kEventIdle;
  sys::copy_event_keep_last(&dst, idle, true);
  EXPECT_EQ(dst.kind, sys::kEventIdle);
  EXPECT_EQ(sys::keyboard_state().last_event.kind, sys::kEventMessage);
  sys::EventRecord ui = sys::event_ui_command(9);
  sys::copy_event_keep_last(&dst, ui, true);
  EXPECT_EQ(dst.kind, sys::kEventIdle);  // kinds above 3 are not copied
}

}  // namespace
