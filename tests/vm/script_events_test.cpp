// tests/vm/script_events_test.cpp: trap data against events and actions by
// trap kind and run mode, the trigger names, WAIT states kept on the value
// stack, the script menu slots, and the speaker and pauses over a fake
// clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/arrays.h"
#include "vm/expr_opcodes.h"
#include "vm/variables.h"
#include <cstring>
#include "vm/frames.h"
#include "vm/input_loop.h"
#include "vm/script_events.h"
#include "vm/sound.h"
#include "vm/stmt_opcodes.h"
#include "vm/value_stack.h"
#include "vm/vm_reset.h"

namespace {

using vm_test::CodeAsm;

// Negative key codes are stored as their unsigned 16-bit pattern, so -59 becomes 65477. A reader
// has to cast the word back to int16_t to get the code again.
sys::EventRecord key(int16_t code) {
  sys::EventRecord e;
  e.kind = sys::kEventKey;
  e.word[1] = uint16_t(code);
  return e;
}
// Word 0 carries the number that is matched against the trap flags: the mouse action for a mouse
// event, the message number for a message event.
sys::EventRecord of_kind(uint8_t kind, uint16_t w0) {
  sys::EventRecord e;
  e.kind = kind;
  e.word[0] = w0;
  return e;
}

// No program is entered in this fixture, so there is no base frame and the value stack starts at
// depth 0.
class ScriptEvents : public vm_test::VmTest {};

TEST_F(ScriptEvents, TrapsCountOnlyInTheirOwnRunMode) {
  struct Case {
    uint8_t trap;
    uint8_t mode;
    bool counts;
  };
  // Each real trap kind is tried in its own run mode and in a foreign one. With no trap kind set,
  // nothing counts even though all_events is on.
  const Case cases[] = {
      {vm::kTrapGetEvent, vm::kRunGetEvent, true},   {vm::kTrapGetEvent, vm::kRunWaitProc, false},
      {vm::kTrapDialog, vm::kRunDialog, true},       {vm::kTrapDialog, vm::kRunGetEvent, false},
      {vm::kTrapWaitProc, vm::kRunWaitProc, true},   {vm::kTrapWaitProc, vm::kRunInteractive, false},
      {vm::kTrapWaitUntil, vm::kRunWaitUntil, true}, {vm::kTrapWaitUntil, vm::kRunWaitProc, false},
      {vm::kTrapNone, vm::kRunInteractive, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.trap) + " in run mode " + std::to_string(c.mode));
    vm::TrapData& t = vm::vm_state().events.traps;
    t = vm::TrapData{};
    t.kind = c.trap;
    // With every event wanted, the run mode alone decides the answer.
    t.all_events = true;
    vm::set_run_mode(c.mode);
    EXPECT_EQ(vm::event_is_trapped(key('a')), c.counts ? 1 : 0);
    EXPECT_EQ(vm::event_is_trapped(of_kind(sys::kEventMouse, 0)), c.counts ? 1 : 0);
    EXPECT_EQ(vm::action_is_trapped(505), (c.counts && c.trap != vm::kTrapGetEvent) ? 1 : 0)
        << "GETEVENT traps no actions";
  }
}

TEST_F(ScriptEvents, EventsMatchTheirOwnFlagsAndKeysTheirPlaceInTheList) {
  vm::TrapData& t = vm::vm_state().events.traps;
  t = vm::TrapData{};
  t.kind = vm::kTrapWaitProc;
  vm::set_run_mode(vm::kRunWaitProc);
  // Trapped keys are answered by their place counted from 1, so 0 stays free to mean not trapped.
  // Here -59 gives 1 and 13 gives 2. Mouse, message and idle events have no place and answer a
  // plain 1.
  t.keys[0] = -59;  // F1
  t.keys[1] = 13;
  t.key_count = 2;
  t.mouse[1] = true;
  t.messages[3] = true;
  struct Case {
    const char* what;
    sys::EventRecord e;
    int want;
  };
  // Mouse action 9 is there for the bounds check: it must answer 0 without being used as an index
  // into the flags.
  const Case cases[] = {
      {"the first trapped key", key(-59), 1},
      {"the second trapped key", key(13), 2},
      {"a key not in the list", key('x'), 0},
      {"the trapped mouse action", of_kind(sys::kEventMouse, 1), 1},
      {"another mouse action", of_kind(sys::kEventMouse, 0), 0},
      {"a mouse action out of range", of_kind(sys::kEventMouse, 9), 0},
      {"the trapped message", of_kind(sys::kEventMessage, 3), 1},
      {"another message", of_kind(sys::kEventMessage, 0), 0},
      {"idle without its flag", of_kind(sys::kEventIdle, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vm::event_is_trapped(c.e), c.want);
  }
  // The wildcard occupies a place in the list like any key, so a letter that matches only through
  // it answers 3, the number of the wildcard's entry.
  t.keys[2] = vm::kAnyKey;
  t.key_count = 3;
  EXPECT_EQ(vm::event_is_trapped(key('x')), 3) << "-9999 matches any key";
  // The all flags work without the single ones: mouse action 4 and message 4 have no flag of their
  // own set here.
  t.all_mouse = true;
  t.all_messages = true;
  t.idle = true;
  EXPECT_EQ(vm::event_is_trapped(of_kind(sys::kEventMouse, 4)), 1);
  EXPECT_EQ(vm::event_is_trapped(of_kind(sys::kEventMessage, 4)), 1);
  EXPECT_EQ(vm::event_is_trapped(of_kind(sys::kEventIdle, 0)), 1);
}

TEST_F(ScriptEvents, ActionsMatchTheirEntryOrTheAllActionsEntry) {
  vm::TrapData& t = vm::vm_state().events.traps;
  t = vm::TrapData{};
  t.kind = vm::kTrapDialog;
  vm::set_run_mode(vm::kRunDialog);
  // The flags are indexed by the action code less kFirstTrigger, so a code has to be checked
  // against the range before it is used. Code 600 below lies outside and answers 0.
  t.actions[524 - vm::kFirstTrigger] = true;
  EXPECT_EQ(vm::action_is_trapped(524), 1);
  EXPECT_EQ(vm::action_is_trapped(523), 0);
  EXPECT_EQ(vm::action_is_trapped(600), 0);
  // The all-actions entry lives in the same array as the single actions. Once it is set, 523
  // counts although its own flag is still false.
  t.actions[vm::kAllActions - vm::kFirstTrigger] = true;
  EXPECT_EQ(vm::action_is_trapped(523), 1);
}

TEST_F(ScriptEvents, TriggerNamesByCode) {
  // Codes 499 and 545 lie just outside the named range and 525 is a gap within it. All three give
  // an empty name and not an error.
  const struct {
    int code;
    std::string_view name;
  } cases[] = {{500, "UPDATE"}, {508, "DEPARTFIELD"}, {524, "ARRIVEFIELD"}, {525, ""}, {526, "INSRECORD"},
               {537, "CLOSE"},  {544, "ENDCYCLE"},    {499, ""},            {545, ""}};
  for (const auto& c : cases) EXPECT_EQ(vm::trigger_name(c.code), c.name) << c.code;
}

TEST_F(ScriptEvents, WaitStatesNestAndComeBackWhole) {
  vm::ScriptEventState& s = vm::vm_state().events;
  s.traps.kind = vm::kTrapWaitProc;
  s.traps.keys[0] = 27;
  s.traps.key_count = 1;
  vm::TrapData inner;
  inner.kind = vm::kTrapWaitUntil;
  inner.idle = true;
  const vm::TrapData outer = s.traps;
  // The push saves the procedure named until now together with the traps passed in, and then makes
  // the new name current. The first saved state therefore has no procedure, which the second pop
  // brings back.
  ASSERT_EQ(vm::push_wait_state("OUTERPROC", s.traps, vm::kTypeWaitState), 0);
  EXPECT_EQ(s.wait_proc_name, "OUTERPROC");
  s.traps = inner;
  // An empty name means a WAIT without a procedure, so has_wait_proc goes false while OUTERPROC
  // waits on the stack.
  ASSERT_EQ(vm::push_wait_state("", inner, vm::kTypeWaitState), 0);
  EXPECT_FALSE(s.has_wait_proc);
  // Wiped before the pop, so the values checked next can only have come from the stack.
  s.traps = vm::TrapData{};
  ASSERT_EQ(vm::pop_wait_state(), 0);
  EXPECT_EQ(s.wait_proc_name, "OUTERPROC");
  EXPECT_EQ(s.traps.kind, vm::kTrapWaitUntil);
  EXPECT_TRUE(s.traps.idle);
  ASSERT_EQ(vm::pop_wait_state(), 0);
  EXPECT_FALSE(s.has_wait_proc) << "no procedure was named before the first WAIT";
  EXPECT_EQ(s.traps.kind, outer.kind);
  EXPECT_EQ(s.traps.keys[0], 27);
  EXPECT_EQ(vm::value_depth(), 0);
  // A pop that finds some other kind of cell on top must refuse it with an internal error and not
  // read it as a wait state.
  vm::push_short(1);
  EXPECT_EQ(vm::pop_wait_state(), 1) << "a cell of another kind";
  EXPECT_EQ(vm_test::log().internal, std::vector<int>{32005});
}

TEST_F(ScriptEvents, ScriptMenuSlotsFrom100ForFifty) {
  EXPECT_EQ(vm::script_menu_top(), -1);
  EXPECT_EQ(vm::script_menu_first(), -1);
  // The fifty slots are numbered 100 to 149 in the order they are taken. The next push finds none
  // free and answers -1, and after fifty pops one more answers 1.
  for (int i = 0; i < vm::kScriptMenuSlots; ++i) EXPECT_EQ(vm::script_menu_push(), vm::kScriptMenuBase + i);
  EXPECT_EQ(vm::script_menu_push(), -1);
  EXPECT_EQ(vm::script_menu_top(), 149);
  EXPECT_EQ(vm::script_menu_first(), 100);
  for (int i = 0; i < vm::kScriptMenuSlots; ++i) EXPECT_EQ(vm::script_menu_pop(), 0);
  EXPECT_EQ(vm::script_menu_pop(), 1);
  EXPECT_EQ(vm_test::log().internal, (std::vector<int>{6, 6})) << "full, then empty";
  // One slot is taken again so that the reset has something to free.
  vm::script_menu_push();
  vm::vm_reset_state();
  EXPECT_EQ(vm::script_menu_top(), -1) << "a reset frees the slots";
}

// The fake clock: pauses move it; it may start just before midnight.
struct FakeClock {
  // Milliseconds since midnight. Only the fake pause moves it, so a delay under test takes no real
  // time.
  int32_t now = 0;
  std::vector<int> pauses;
  // Pairs of duration and timer divisor, in the order the speaker was asked for them.
  std::vector<std::pair<int, int>> tones;
};
// The functions in the table below have no captures, so they reach the shared clock through this
// accessor.
FakeClock& clk() {
  static FakeClock c;
  return c;
}
// The entries are matched by position: read the clock, pause, sound a tone.
const vm::SoundOps kFakeSound = {
    [] { return clk().now; },
    [](int ms) {
      clk().pauses.push_back(ms);
      // The clock wraps to 0 at the end of the day. A delay that only compared the clock with a
      // fixed end time would go wrong there.
      clk().now = (clk().now + ms) % vm::kMsPerDay;
    },
    [](int duration, int divisor) { clk().tones.emplace_back(duration, divisor); },
};

class Sound : public vm_test::ProgramTest {
 protected:
  void SetUp() override {
    vm_test::ProgramTest::SetUp();
    // Pauses and tones of an earlier test are dropped before the fake functions are put in.
    clk() = FakeClock{};
    vm::sound_set_ops(&kFakeSound);
  }
  void TearDown() override {
    vm::sound_set_ops(nullptr);
    vm_test::ProgramTest::TearDown();
  }
};

TEST_F(Sound, DelayWaitsNineTenthsAcrossMidnightToo) {
  struct Case {
    const char* what;
    int32_t start;
    int n;
    int waited;
  };
  // The wait is 9n/10 in whole numbers: 15 gives 135/10, cut to 13. The midnight case starts 300
  // ms before the wrap, so 600 of its 900 ms fall on the new day.
  const Case cases[] = {
      {"SLEEP 0 returns at once", 1000, 0, 0},
      {"SLEEP 1000 waits 900", 1000, 1000, 900},
      {"across midnight", vm::kMsPerDay - 300, 1000, 900},
      {"the whole part of 9n/10", 5000, 15, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clk() = FakeClock{};
    clk().now = c.start;
    vm::delay_ms(c.n);
    int total = 0;
    for (int p : clk().pauses) {
      total += p;
      EXPECT_LE(p, 10) << "polls at least every 10 ms";
    }
    // The sum has to match exactly, so the last pause must be cut to what is left. A wait of 13 ms
    // cannot be one pause, but 10 and then 3 would do.
    EXPECT_EQ(total, c.waited);
  }
}

TEST_F(Sound, SoundAndBeepSetTheSpeakerByTimerDivisor) {
  vm::beep();
  // The divisor is the PC timer's 1193180 Hz over the pitch, so 10847 is a tone of about 110 Hz,
  // held for 80 ms.
  EXPECT_EQ(clk().tones, (std::vector<std::pair<int, int>>{{80, 10847}}));
  struct Case {
    const char* what;
    int32_t hz, ms;
    std::vector<std::pair<int, int>> tones;
    std::vector<int> messages;
  };
  // The division drops the fraction: 1193180 / 440 gives 2711. A duration of 65586 keeps its low
  // 16 bits, which is 50. The two refused frequencies raise message 152 and sound nothing.
  const Case cases[] = {
      {"440 Hz for 200 ms", 440, 200, {{200, 1193180 / 440}}, {}},
      {"the duration is cut to 16 bits", 1000, 65536 + 50, {{50, 1193}}, {}},
      {"0 Hz", 0, 100, {}, {152}},
      {"50,001 Hz", 50001, 100, {}, {152}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clk().tones.clear();
    vm_test::log().clear();
    CodeAsm a;
    // The duration is pushed first, so the frequency lies on top when the opcode runs.
    a.op(0x1C).number(c.ms).number(c.hz).op(0xEE).op(0x1C);
    if (!c.messages.empty()) a.op(0x37).op(0x1C);  // a refused frequency leaves the duration
    a.op(0x21);
    vm_test::enter_code(a.bytes());
    vm::run_statement_code();
    EXPECT_EQ(clk().tones, c.tones);
    EXPECT_EQ(vm_test::log().numbers, c.messages);
  }
}

TEST_F(Sound, SleepStatementTakesZeroTo30000) {
  CodeAsm a;
  // The first SLEEP waits 9 * 500 / 10 = 450 ms. Had the second been accepted, it would have added
  // 27000 ms to the total checked below.
  a.op(0x1C).shrt(500).op(0xEC).op(0x1C).shrt(30001).op(0xEC).op(0x1C).op(0x00);
  vm_test::enter_code(a.bytes());
  vm::run_statement_code();
  int total = 0;
  for (int p : clk().pauses) total += p;
  EXPECT_EQ(total, 450) << "only the first SLEEP waited";
  // An ASSERT, because the next line reads element 0 of the list.
  ASSERT_FALSE(vm_test::log().numbers.empty());
  EXPECT_NE(vm_test::log().numbers[0], 480) << "30001 is refused by the range check";
}

}  // namespace

namespace {

std::string element_text(const char* key) {
  char buf[vm::kTextBufSize] = {};
  bool blank = false;
  uint16_t type = 0;
  // Any failing status becomes this marker, which lets the tables below state that an element must
  // be absent.
  if (vm::dynarray_get_element("EV", key, 0, buf, &blank, &type) != 0) return "<none>";
  if (type == vm::kTypeText) return buf;
  // Values that are not text are read as a 16-bit number from the start of the buffer. memcpy
  // avoids reading a char array through an int16_t pointer.
  int16_t v;
  std::memcpy(&v, buf, 2);
  return (type == vm::kTypeLogical ? std::string(v ? "T" : "F") : std::to_string(v));
}

// Variables need the base frame a program start pushes.
class EventDynarrays : public vm_test::ProgramTest {
 protected:
  void SetUp() override {
    vm_test::ProgramTest::SetUp();
    // The smallest program, a marker and an end, is entered for its base frame and never run here.
    vm_test::enter_code({0x1C, 0x21});
  }
};

TEST_F(EventDynarrays, EventsBecomeDynarraysByKind) {
  struct Case {
    const char* what;
    sys::EventRecord e;
    std::vector<std::pair<const char*, std::string>> elements;
  };
  // Action 3 comes out as AUTO, word 1 is the column and word 2 the row. The two words that follow
  // are the source of the RIGHT button and the double click.
  sys::EventRecord mouse = of_kind(sys::kEventMouse, 3);
  mouse.word[1] = 12;
  mouse.word[2] = 5;
  mouse.word[3] = 2;
  mouse.word[4] = 2;
  // The scan code is in the high byte of the first argument: 3Bh is 59. The key code -59 is passed
  // separately.
  const sys::EventRecord k = sys::event_key(0x3B00, -59, 0);
  // For a menu key the message carries a scan code and a character: 2Dh comes out as 45 and 'x' as
  // 120. A menu choice carries a tag instead and gets no KEYCODE element.
  const sys::EventRecord menu_key = sys::event_message(4, "", 0x2D, 'x');
  const sys::EventRecord select = sys::event_message(3, "Reports", 0, 0);
  const Case cases[] = {
      {"a double click", mouse,
       {{"BUTTONS", "RIGHT"}, {"DOUBLECLICK", "T"}, {"ROW", "5"}, {"COL", "12"}, {"ACTION", "AUTO"},
        {"TYPE", "MOUSE"}}},
      {"F1", k, {{"SCANCODE", "59"}, {"KEYCODE", "-59"}, {"TYPE", "KEY"}}},
      {"a menu key", menu_key, {{"KEYCODE", "120"}, {"SCANCODE", "45"}, {"MESSAGE", "MENUKEY"}, {"TYPE", "MESSAGE"}}},
      {"a menu choice", select, {{"MESSAGE", "MENUSELECT"}, {"MENUTAG", "Reports"}, {"KEYCODE", "<none>"}}},
      {"idle", of_kind(sys::kEventIdle, 0), {{"TYPE", "IDLE"}, {"KEYCODE", "<none>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The array of the previous case is removed first, so an element expected to be missing cannot
    // be found as a leftover.
    vm::variable_remove("EV", 0);
    ASSERT_EQ(vm::event_record_to_dynarray("EV", 0, c.e), 0);
    for (const auto& [key, want] : c.elements) EXPECT_EQ(element_text(key), want) << key;
  }
  EXPECT_EQ(vm_test::log().internal, std::vector<int>{});
}

}  // namespace

namespace {

std::vector<std::string>& bound() {
  static std::vector<std::string> b;
  return b;
}
// The trap procedure's body: the four parameters' texts.
int read_params(uint8_t, const uint8_t*, size_t) {
  for (const char* name : {"A", "B", "C", "D"}) {
    char buf[vm::kTextBufSize] = {};
    bool blank = false;
    uint16_t type = 0;
    // Read at the level of the running procedure, where its parameters are bound. A name with no
    // value there is recorded as "?", which keeps the four positions aligned.
    bound().push_back(vm::variable_read(name, vm::vm_state().vars.proc_level, buf, &blank, &type) == 0 ? buf : "?");
  }
  return 0;
}
const vm::StmtServiceOps kTrapOps = vm_test::services_with({{0x47, read_params}});

vm::VmDesktopOps make_dialog() {
  vm::VmDesktopOps d{};
  // Three distinct texts, so the test can tell which one reached which parameter.
  d.trap_texts = [](bool, int, std::string* item, std::string* value, std::string* tag) {
    *item = "Second";
    *value = "42";
    *tag = "amount";
  };
  return d;
}
const vm::VmDesktopOps kDialog = make_dialog();

class TriggerCall : public vm_test::FreshProgramTest {
 protected:
  void fresh() override {
    fresh_with(&kTrapOps);
    vm::vm_set_desktop_ops(&kDialog);
    bound().clear();
    CodeAsm trap, main;
    // The formal names are pushed in reverse, which leaves A on top to take the value pushed last.
    // The 4 in the entry's operands is the number of formals.
    trap.name("D").name("C").name("B").name("A").op(0xAD).byte(0).byte(0).byte(4).byte(0);
    trap.op(0x1C).op(0x47).op(0x1C).op(0xFB);
    // MAIN does nothing but end, so what the tests find in bound() was put there by the trap
    // procedure.
    main.op(0x1C).op(0x1C).op(0x21);
    vm_test::enter_program({{"MAIN", main.bytes()}, {"TRAP", trap.bytes()}}, "MAIN");
  }
  void TearDown() override {
    vm::vm_set_desktop_ops(nullptr);
    vm_test::FreshProgramTest::TearDown();
  }
};

TEST_F(TriggerCall, TheWaitProcedureGetsTheControlsTextsAndTheTriggerName) {
  vm::ScriptEventState& s = vm::vm_state().events;
  // The name is in lower case while the procedure is TRAP, so the lookup must ignore case.
  s.wait_proc_name = "trap";
  s.has_wait_proc = true;
  // The call only builds the frame and pushes the four values. The body runs when
  // run_statement_code is called, which is why the frame can be checked in between.
  ASSERT_EQ(vm::call_trigger_procedure(true, 508), 0);
  EXPECT_EQ(vm::frame_kind(vm::vm_state().stack.frame_top), vm::kFrameTrap);
  EXPECT_EQ(vm::frame_value_count(vm::vm_state().stack.frame_top), 4);
  EXPECT_EQ(vm::vm_state().interp.run_mode, vm::kRunStatementsMode);
  vm::run_statement_code();
  // The trigger name, pushed last, is the first parameter, the tag the
  // second, the control's text the fourth; trap procedures keep their third
  // formal unbound for the frame, so the value is not seen by name.
  EXPECT_EQ(bound(), (std::vector<std::string>{"DEPARTFIELD", "amount", "?", "Second"}));
  EXPECT_EQ(vm::vm_state().interp.run_mode, vm::kRunInteractive) << "the trap's frame resumes the user";
}

TEST_F(TriggerCall, NoWaitProcedureRaises199) {
  vm::ScriptEventState& s = vm::vm_state().events;
  s.wait_proc_name = "nosuch";
  s.has_wait_proc = true;
  // The depth before the call is the reference: the procedure must be looked up before anything is
  // pushed, or the failed call would leave values behind.
  const int depth = vm::value_depth();
  EXPECT_EQ(vm::call_trigger_procedure(false, 0), 199);
  EXPECT_EQ(vm_test::log().numbers, std::vector<int>{199});
  EXPECT_EQ(vm::value_depth(), depth) << "nothing was pushed";
}

}  // namespace

namespace {

// The desktop's answer to whether the current field may be left. False makes an UNTIL key fail to
// end the wait.
bool g_field_leaves = true;
int g_wait_ends = 0;
vm::VmDesktopOps make_wait_desk() {
  vm::VmDesktopOps d{};
  d.apply_field_default = [] { return g_field_leaves; };
  d.until_wait_ended = [] { ++g_wait_ends; };
  return d;
}
const vm::VmDesktopOps kWaitDesk = make_wait_desk();

class UntilKeys : public Sound {
 protected:
  void SetUp() override {
    Sound::SetUp();
    vm::vm_set_desktop_ops(&kWaitDesk);
    g_field_leaves = true;
    g_wait_ends = 0;
    // Entered before the traps and the run mode are set. It also gives RETVAL a base frame, and
    // the script something to resume when the wait ends.
    vm_test::enter_code({0x1C, 0x21});
    vm::ScriptEventState& s = vm::vm_state().events;
    s.kept_traps = vm::TrapData{};
    // When the wait ends, these traps become the active ones again, so a kind different from the
    // current one makes the restoring visible.
    s.kept_traps.kind = vm::kTrapWaitProc;  // what the WAIT found
    s.traps = vm::TrapData{};
    s.traps.kind = vm::kTrapWaitUntil;
    s.traps.keys[0] = -68;  // F10
    s.traps.keys[1] = 27;
    s.traps.keys[2] = -59;  // F1
    s.traps.key_count = 3;
    // The list runs parallel to the trapped keys: the key in place 1 returns "done", the second
    // the short 2 and the third "help". Both lists must keep the same order and length.
    s.until_values = {{vm::kTypeText, "done", 0}, {vm::kTypeShort, "", 2}, {vm::kTypeText, "help", 0}};
    vm::set_run_mode(vm::kRunWaitUntil);
  }
  void TearDown() override {
    vm::vm_set_desktop_ops(nullptr);
    Sound::TearDown();
  }
  std::string retval() {
    char buf[vm::kTextBufSize] = {};
    bool blank = false;
    uint16_t type = 0;
    if (vm::variable_read("RETVAL", 0, buf, &blank, &type) != 0) return "<none>";
    if (type == vm::kTypeText) return buf;
    int16_t v;
    std::memcpy(&v, buf, 2);
    return std::to_string(v);
  }
};

TEST_F(UntilKeys, FilterEndsTheWaitRefusesDesktopKeysAndPassesTheRest) {
  struct Case {
    const char* what;
    int key;
    bool leaves;
    int passes;
    bool ends;
    int beeps;
    std::string retval;
  };
  // A key either ends the wait, is swallowed, or passes on to the desktop. F2 and F7 are swallowed
  // with a beep; an UNTIL key is swallowed when its field cannot be left, and F1 is then the
  // silent exception.
  const Case cases[] = {
      {"the first UNTIL key", -68, true, 0, true, 0, "done"},
      {"the second, a short", 27, true, 0, true, 0, "2"},
      {"F2 is refused", -60, true, 0, false, 1, "<none>"},
      {"F7 is refused", -65, true, 0, false, 1, "<none>"},
      {"F4 goes to the desktop", -62, true, 1, false, 0, "<none>"},
      {"a letter goes to the desktop", 'a', true, 1, false, 0, "<none>"},
      {"an UNTIL key whose field cannot be left beeps", 27, false, 0, false, 1, "<none>"},
      {"but F1 does not", -59, false, 0, false, 0, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Called again by hand, because the framework sets the fixture up once per test while a case
    // that ended the wait has changed the traps, the run mode and RETVAL.
    SetUp();
    g_field_leaves = c.leaves;
    EXPECT_EQ(vm::until_key_filter(c.key), c.passes);
    EXPECT_EQ(vm::vm_state().interp.run_mode, c.ends ? vm::kRunStatementsMode : vm::kRunWaitUntil);
    // The traps go back to the kept ones only when the wait really ends. A refused key leaves the
    // UNTIL list active for the next one.
    EXPECT_EQ(vm::vm_state().events.traps.kind, c.ends ? vm::kTrapWaitProc : vm::kTrapWaitUntil);
    EXPECT_EQ(g_wait_ends, c.ends ? 1 : 0);
    EXPECT_EQ(int(clk().tones.size()), c.beeps);
    EXPECT_EQ(retval(), c.retval);
  }
}

TEST_F(UntilKeys, StoreUntilKeyZeroIsFalseAndPastTheListAnInternalError) {
  // Key number 0 stands for no UNTIL key and stores a logical false. Numbers from 1 pick from the
  // list, so with three values 4 is one too many.
  EXPECT_EQ(vm::store_until_key("CHOICE", 0), 0);
  char buf[16] = {};
  bool blank = true;
  uint16_t type = 0;
  ASSERT_EQ(vm::variable_read("CHOICE", 0, buf, &blank, &type), 0);
  EXPECT_EQ(type, vm::kTypeLogical);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(vm::store_until_key("CHOICE", 4), 1);
  EXPECT_EQ(vm_test::log().internal, std::vector<int>{32047});
}

TEST_F(UntilKeys, InputLoopAnswersPassingKeysAndResumesTheScriptAfterTheWait) {
  // Static, so the captureless function in the table can read it and the test can change the key
  // between calls.
  static int key = 0;
  static const vm::InputOps kKeys = {[] { return key; }, [] { return false; }};
  vm::input_set_ops(&kKeys);
  key = 'a';
  EXPECT_EQ(vm::input_by_run_mode(), 'a');
  key = 0;
  EXPECT_EQ(vm::input_by_run_mode(), 0) << "no key: answered at once";
  // Key 27 is in the UNTIL list, so the filter ends the wait, and the script goes on within the
  // same call up to its end opcode.
  key = 27;
  (void)vm::input_by_run_mode();
  EXPECT_EQ(vm::vm_state().interp.run_mode, vm::kRunInteractive) << "the script resumed and ran to its end";
  EXPECT_EQ(vm_test::end_log().shutdowns, std::vector<int>{0});
  // Taken out again, or a later test would read its keys from this table.
  vm::input_set_ops(nullptr);
}

}  // namespace

namespace {

TEST_F(ScriptEvents, WaitAccessorsKeepWhatTheyAreGiven) {
  EXPECT_FALSE(vm::menu_key_seen());
  vm::set_menu_key_seen();
  EXPECT_TRUE(vm::menu_key_seen());
  vm::clear_menu_key_seen();
  EXPECT_FALSE(vm::menu_key_seen());
  // -1 means that no canvas state is kept.
  EXPECT_EQ(vm::kept_wait_canvas_state(), -1);
  vm::keep_wait_canvas_state(3);
  EXPECT_EQ(vm::kept_wait_canvas_state(), 3);
  vm::set_wait_cycle(7);
  vm::set_wait_resume(2, key(-66));
  uint8_t kind = 0;
  sys::EventRecord e;
  // The cycle comes back as the result, while the kind and the event of the resume are written
  // through the pointers.
  EXPECT_EQ(vm::wait_resume_info(&kind, &e), 7);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(int16_t(e.word[1]), -66);
  // Event text is cut to 255 characters, so 45 of the 300 are dropped.
  EXPECT_EQ(vm::set_event_text(std::string(300, 'x')).size(), 255u);
  vm::vm_reset_state();
  EXPECT_EQ(vm::kept_wait_canvas_state(), -1) << "a reset forgets the WAIT";
}

}  // namespace

namespace {

std::vector<std::string>& writes() {
  static std::vector<std::string> w;
  return w;
}
vm::VmDesktopOps make_writer() {
  vm::VmDesktopOps d{};
  d.focus_write = [](int col, int row, uint8_t attr, std::string_view t) {
    // The hook receives the column first, but the record puts the row first, to match the order of
    // the cases below.
    writes().push_back(std::to_string(row) + "," + std::to_string(col) + "," + std::to_string(attr) + ":" +
                       std::string(t));
  };
  return d;
}
const vm::VmDesktopOps kWriter = make_writer();

TEST_F(ScriptEvents, WrappedTextFillsRowsAndComesBackToTheTop) {
  vm::vm_set_desktop_ops(&kWriter);
  struct Case {
    const char* what;
    const char* text;
    int row, col, n;
    std::vector<std::string> written;
    int end_row, end_col;
  };
  // The area has 3 rows of 5 columns. From column 3, "abcdefg" puts two characters in row 0 and
  // five in row 1. A filled row moves the position on at once, so it ends at row 2, column 0. From
  // the last row the text continues in row 0 and does not scroll.
  const Case cases[] = {
      {"within a row", "abc", 0, 1, 3, {"0,1,7:abc"}, 0, 4},
      {"the rest of a row, then the next", "abcdefg", 0, 3, 7, {"0,3,7:ab", "1,0,7:cdefg"}, 2, 0},
      {"past the last row back to the top", "abcdefgh", 2, 2, 8, {"2,2,7:abc", "0,0,7:defgh"}, 1, 0},
      {"only n characters", "abcdef", 1, 0, 2, {"1,0,7:ab"}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writes().clear();
    // Copies, because the call moves the position through the pointers and the end position is
    // checked afterwards.
    int row = c.row, col = c.col;
    vm::write_text_wrapped(c.text, &row, &col, 3, 5, c.n, 7);
    EXPECT_EQ(writes(), c.written);
    EXPECT_EQ(row, c.end_row);
    EXPECT_EQ(col, c.end_col);
  }
  // This fixture does not install a desktop itself, so the test removes its own.
  vm::vm_set_desktop_ops(nullptr);
}

}  // namespace
