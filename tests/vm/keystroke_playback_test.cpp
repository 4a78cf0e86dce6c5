// tests/vm/keystroke_playback_test.cpp: run mode 4 played through the input
// loop one request at a time: characters, key codes, texts for a focused
// pick list or typed with Enter, escaped control characters, and statement
// 1Bh starting the play-back from the code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/system_state.h"
#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/desktop_seam.h"
#include "vm/input_loop.h"
#include "vm/keystroke_playback.h"
#include "vm/stmt_opcodes.h"

namespace {

using vm_test::CodeAsm;

// One request as the desktop would see it; value is taken from the request's record member. The
// defaulted comparison lets whole vectors be compared, and PrintTo makes a mismatch readable in
// the test output.
struct Played {
  int kind, code, value;
  bool operator==(const Played&) const = default;
  friend void PrintTo(const Played& p, std::ostream* os) { *os << p.kind << "/" << p.code << "/" << p.value; }
};

bool g_focus = false;
vm::VmDesktopOps make_desk() {
  vm::VmDesktopOps d{};
  d.picklist_has_focus = [] { return g_focus; };
  // Answers a position counted from 1, with 0 for not found. The request counts from 0: "Beta" is
  // found at 2 and is expected as value 1.
  d.picklist_find_item = [](const std::string& t) {
    const std::vector<std::string> items = {"Alpha", "Beta", "Gamma"};
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == t) return int(i + 1);
    return 0;
  };
  return d;
}
const vm::VmDesktopOps kDesk = make_desk();

class Playback : public vm_test::ProgramTest {
 protected:
  void SetUp() override {
    vm_test::ProgramTest::SetUp();
    vm::vm_set_desktop_ops(&kDesk);
    g_focus = false;
  }
  void TearDown() override {
    // Detaches the fake desktop before the base class tears down its own state.
    vm::vm_set_desktop_ops(nullptr);
    vm_test::ProgramTest::TearDown();
  }
  // Every request the list hands the desktop, until run mode 4 ends.
  std::vector<Played> play(const std::vector<uint8_t>& list) {
    vm_test::enter_code({0x1C, 0x21});
    EXPECT_TRUE(vm::keystrokes_begin(list));
    std::vector<Played> got;
    // The cap of 100 turns a play-back that never ends into a failed comparison instead of a hang.
    for (int i = 0; i < 100 && vm::vm_state().interp.run_mode == vm::kRunPlayback; ++i) {
      if (vm::input_by_run_mode() != vm::kAnswerRequest) break;
      const vm::ScriptRequest& r = vm::vm_state().request;
      // The mode is checked again after the call, because a request made once run mode 4 is over
      // belongs to the script and not to the list.
      if (vm::vm_state().interp.run_mode != vm::kRunPlayback) break;
      got.push_back({r.kind, r.code, r.record});
    }
    return got;
  }
};

// Takes ints so that characters and values such as 0xC5 can share one list without narrowing
// errors.
std::vector<uint8_t> bytes(std::initializer_list<int> b) {
  std::vector<uint8_t> v;
  for (int x : b) v.push_back(uint8_t(x));
  return v;
}

TEST_F(Playback, EachEntryIsOneRequest) {
  struct Case {
    const char* what;
    std::vector<uint8_t> list;
    bool focus;
    std::vector<Played> want;
    std::vector<int> messages;
  };
  // A 0 byte introduces a key code of two bytes, low byte first: C5 FF is 0xFFC5, or -59 as a
  // signed 16-bit number. A code of 0 introduces a text that runs to the next 0. Typed out, "hi"
  // becomes two characters and a 13. A text missing from the focused list logs 181, but the
  // entries after it still play.
  const Case cases[] = {
      {"characters", bytes({'a', 'b'}), false, {{1, 'a', 0}, {1, 'b', 0}}, {}},
      {"a key code", bytes({0, 0xC5, 0xFF}), false, {{1, -59, 0}}, {}},  // F1
      {"a text typed, then Enter", bytes({0, 0, 0, 'h', 'i', 0, 'x'}), false,
       {{1, 'h', 0}, {1, 'i', 0}, {1, 13, 0}, {1, 'x', 0}}, {}},
      {"a text found in the focused list", bytes({0, 0, 0, 'B', 'e', 't', 'a', 0, 'x'}), true,
       {{5, 30, 1}, {1, 'x', 0}}, {}},
      {"a text not in the list: 181 and on", bytes({0, 0, 0, 'Z', 0, 'x'}), true, {{1, 'x', 0}}, {181}},
      {"a key code cut short ends the list", bytes({'a', 0, 5}), false, {{1, 'a', 0}}, {}},
      {"an empty list", {}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vm_test::log().clear();
    g_focus = c.focus;
    EXPECT_EQ(play(c.list), c.want);
    EXPECT_EQ(vm_test::log().numbers, c.messages);
    // Every list, including the empty and the truncated one, must leave the play-back switched
    // off.
    EXPECT_FALSE(vm::keystrokes_playing());
  }
}

TEST_F(Playback, ControlCharactersInAPrinterStringPlayAsBackslashAndThreeDigits) {
  // The three digits are decimal: 27 plays as \027 and 7 as \007, four requests each, while the
  // printable E stays one.
  vm::keystrokes_escape_controls(true);
  EXPECT_EQ(play(bytes({27, 'E', 7})), (std::vector<Played>{{1, '\\', 0}, {1, '0', 0}, {1, '2', 0}, {1, '7', 0},
                                                             {1, 'E', 0}, {1, '\\', 0}, {1, '0', 0}, {1, '0', 0},
                                                             {1, '7', 0}}));
  // With escaping off again, the same byte 27 is a single request.
  vm::keystrokes_escape_controls(false);
  EXPECT_EQ(play(bytes({27})), (std::vector<Played>{{1, 27, 0}}));
}

TEST_F(Playback, AListLargerThanTheBufferIsRefused) {
  // Five bytes exceed a capacity of 4 and nothing starts playing; exactly four still fit.
  vm::vm_state().keys.capacity = 4;
  vm_test::enter_code({0x1C, 0x21});
  EXPECT_FALSE(vm::keystrokes_begin(bytes({'a', 'b', 'c', 'd', 'e'})));
  EXPECT_FALSE(vm::keystrokes_playing());
  EXPECT_TRUE(vm::keystrokes_begin(bytes({'a', 'b', 'c', 'd'})));
}

TEST_F(Playback, StatementPlaysItsListThenTheScriptGoesOn) {
  int after = 0;
  // The service lambda captures nothing, so it reaches the local counter through this static
  // pointer, which is set anew on each run.
  static int* counter = nullptr;
  counter = &after;
  vm::StmtServiceOps ops{};
  ops.stmt[0x47] = [](uint8_t, const uint8_t*, size_t) { return ++*counter, 0; };
  vm::stmt_set_service_ops(&ops);
  CodeAsm a;
  // 1Bh is followed by a count byte, 2, and that many bytes of keys; the script continues with 47h
  // right behind them.
  a.op(0x1C).op(0x1B).byte(2).byte('o').byte('k').op(0x1C).op(0x47).op(0x1C).op(0x21);
  vm_test::enter_code(a.bytes());
  std::vector<int> keys;
  // Runs until the script's end is logged, with 20 calls as the limit. The log is checked again
  // after each call, since that very call may have ended the script and its answer is then no key.
  for (int i = 0; i < 20 && vm_test::end_log().shutdowns.empty(); ++i)
    if (vm::input_by_run_mode() == vm::kAnswerRequest && vm_test::end_log().shutdowns.empty())
      keys.push_back(vm::vm_state().request.code);
  EXPECT_EQ(keys, (std::vector<int>{'o', 'k'}));
  EXPECT_EQ(after, 1) << "the statement after 1Bh ran once the keys were played";
  // ops lives on this test's stack, so it must be detached before the function returns.
  vm::stmt_set_service_ops(nullptr);
}

}  // namespace

namespace {

TEST_F(Playback, ExitByKeystrokesPlaysTheMenusExitOnlyInMainMode) {
  struct Case {
    const char* what;
    uint8_t mode;
    bool field_view;
    std::vector<int> keys;
    std::vector<int> messages;
  };
  // Only mode 128 without a field view plays keys. The two refusals play none and differ in their
  // message: 181 for the mode, 255 for the field view.
  const Case cases[] = {
      {"Main mode", 128, false, {'e', 'y'}, {}},
      {"another mode", 129, false, {}, {181}},
      {"field view", 128, true, {}, {255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vm_test::log().clear();
    sys::system_state().startup.interface_mode = c.mode;
    CodeAsm a;
    a.op(0x1C).op(0x72).op(0x1C).op(0x21);
    vm_test::enter_code(a.bytes());
    vm::vm_state().format.field_view_active = c.field_view;
    std::vector<int> keys;
    // Stops when the run mode turns interactive; only requests answered while play-back is still
    // on count as keys.
    for (int i = 0; i < 10 && vm::vm_state().interp.run_mode != vm::kRunInteractive; ++i)
      if (vm::input_by_run_mode() == vm::kAnswerRequest && vm::vm_state().interp.run_mode == vm::kRunPlayback)
        keys.push_back(vm::vm_state().request.code);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(vm_test::log().numbers, c.messages);
  }
  // The mode is global state that this fixture does not restore, so it would carry over into later
  // tests.
  sys::system_state().startup.interface_mode = 0;
}

}  // namespace
