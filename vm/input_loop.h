// vm/input_loop.h: the interpreter as an input source of the desktop. The
// desktop asks for its next event and input_by_run_mode answers it from the
// source run_mode names: the user, the statement half, the expression half.
// It runs code only until it has something for the desktop: a script is a
// coroutine of the desktop's event fetch, never a loop of its own.
#pragma once
#include <cstdint>

namespace vm {

// Run modes; stored in call frames: never renumber.
enum RunMode : uint8_t {
  kRunInteractive = 0, kRunStatementsMode = 1, kRunExpressionMode = 2, kRunPlayback = 4, kRunWaitProc = 6,
  kRunDialog = 7, kRunBuiltinWait = 8, kRunWaitUntil = 9, kRunMouse = 10, kRunGetEvent = 11,
};

constexpr int kAnswerRequest = -1;   // the script request record holds work for the desktop
constexpr int kErrMouseRingEmpty = 1000;
constexpr int kErrNoRunMode = 1001;  // a run mode nothing ever sets: the loop would only spin

// The user's events; null (headless, nothing to read) answers 0 at once.
struct InputOps {
  int (*read_key_event)();
  // Takes the next mouse event of the ring into the script request; false
  // when the ring is empty.
  bool (*next_mouse_event)();
};
void input_set_ops(const InputOps* ops);

// 1 for the run modes whose next event comes from the user.
int run_mode_is_interactive(uint8_t mode);

// The next event for the desktop, or kAnswerRequest.
int input_by_run_mode();

}  // namespace vm
