// vm/until_keys.cpp: run mode 9, a WAIT that ends on one of its UNTIL keys
// (until_key_filter and store_until_key, vm/script_events.h).
//
// A key in the trapped list ends the WAIT once the field being left has
// taken its default: the trap data kept when the WAIT began come back, run
// mode 1 resumes the script and RETVAL says which key it was. F2 and F5 to
// F9 are refused with a beep, since the desktop commands they stand for
// cannot run inside the WAIT; any other key goes to the desktop.
#include <string>

#include "vm/desktop_seam.h"
#include "vm/expr_opcodes.h"
#include "vm/input_loop.h"
#include "vm/script_events.h"
#include "vm/sound.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr int16_t kF1 = -59, kF2 = -60, kF5 = -63, kF9 = -67;
constexpr int kErrUntilEntry = 47, kErrUntilType = 48;

bool refused_key(int key) { return key == kF2 || (key <= kF5 && key >= kF9); }

}  // namespace

int store_until_key(std::string_view variable, int n) {
  const std::string name = variable.empty() ? std::string("RETVAL") : std::string(variable);
  const int16_t level = static_cast<int16_t>(vm_state().vars.proc_level);
  if (n == 0) {
    const int16_t f = 0;
    return variable_assign(name, level, kTypeLogical, &f, false) == kVarOk ? 0 : 1;
  }
  const std::vector<UntilValue>& values = vm_state().events.until_values;
  if (n < 0 || static_cast<size_t>(n) > values.size()) {
    vm_internal_error(32000 + kErrUntilEntry);
    return 1;
  }
  const UntilValue& v = values[size_t(n - 1)];
  int r = 0;
  switch (v.type) {
    case kTypeText: r = variable_assign(name, level, kTypeText, v.text.c_str(), false); break;
    case kTypeShort: {
      const int16_t s = static_cast<int16_t>(v.number);
      r = variable_assign(name, level, kTypeShort, &s, false);
      break;
    }
    case kTypeCurrency:
    case kTypeNumber: r = variable_assign(name, level, v.type, &v.number, false); break;
    default: vm_internal_error(32000 + kErrUntilType); return 1;
  }
  return r == kVarOk ? 0 : 1;
}

int until_key_filter(int key) {
  ScriptEventState& s = vm_state().events;
  const VmDesktopOps* d = vm_state().desktop;
  sys::EventRecord e;
  e.kind = sys::kEventKey;
  e.word[1] = static_cast<uint16_t>(key);
  const int place = s.traps.kind == kTrapWaitUntil ? event_is_trapped(e) : 0;
  if (place > 0) {
    if (!d || !d->apply_field_default || d->apply_field_default()) {
      s.traps = s.kept_traps;
      set_run_mode(kRunStatementsMode);
      (void)store_until_key({}, place);
      if (d && d->until_wait_ended) d->until_wait_ended();
      return 0;
    }
    if (key != kF1) beep();
    return 0;
  }
  if (refused_key(key)) {
    beep();
    return 0;
  }
  return 1;
}

}  // namespace vm
