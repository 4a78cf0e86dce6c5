// vm/loops.cpp: the services of the loop and jump statements (vm/loops.h):
// the counter loop (68h test, 69h step), the dynarray loop (78h, 79h), the
// record-scan loop (C1h, 67h), the backward conditional jump (65h) and the
// skip over a jump and its marker (36h).
//
// The compiler lays a counter loop out as
//   name bound start step  68h d flags   (d: past the loop)
//   body  name bound step  69h flags  68h d' 0  35h (back to the body)
// so the end test (68h with flags 0) goes on into the backward jump while
// loop_continue is set and jumps past it once the step left the range.
// Every distance counts from the end of all the statement's operands.
#include "vm/loops.h"

#include <cstring>
#include <string>

#include "platform/little_endian.h"
#include "system/system_state.h"
#include "vm/arrays.h"
#include "vm/code_heap.h"
#include "vm/desktop_seam.h"
#include "vm/expr_internal.h"
#include "vm/text_handle.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr uint8_t kForBound = 0x01, kForStep = 0x02, kForStart = 0x04;
constexpr int kMsgNotNumeric = 6;
constexpr int kMsgNoVariable = 17;
constexpr int kMsgNoImage = 14;
constexpr int kMsgNoMemory = 257;
constexpr int kMsgNotDynarray = 232;
constexpr int kMsgFieldView = 535;
constexpr uint8_t kRequestAction = 4;
constexpr int16_t kActionNextRecord = 27, kActionFirstRecord = 28;

InterpState& ip() { return vm_state().interp; }
uint32_t& code_ip() { return vm_state().code.code_ip; }
int16_t level() { return static_cast<int16_t>(vm_state().vars.proc_level); }

void jump_forward(uint32_t d) {
  const uint64_t to = uint64_t(code_ip()) + d;
  code_ip() = to > code_limit() ? code_limit() : static_cast<uint32_t>(to);
}

// A loop value: numbers of every kind as a double, dates as their day.
struct LoopValue {
  uint16_t type = kTypeShort;
  double num = 0;
  int32_t day = 0;
};

bool is_numeric(uint16_t t) { return t == kTypeShort || t == kTypeCurrency || t == kTypeNumber; }

// Blank values count as 0 of their type.
LoopValue loop_value(uint16_t type, const void* raw, bool blank) {
  LoopValue v;
  v.type = type;
  if (blank || !raw) return v;
  switch (type) {
    case kTypeShort: { int16_t s; std::memcpy(&s, raw, 2); v.num = s; break; }
    case kTypeCurrency:
    case kTypeNumber: std::memcpy(&v.num, raw, 8); break;
    case kTypeDate: std::memcpy(&v.day, raw, 4); break;
    default: break;
  }
  return v;
}

LoopValue cell_loop_value(const ValueCell& c, const char* buf) {
  return loop_value(c.type, cell_data(c, buf), cell_is_blank(c));
}

// Dates compare only with dates; numbers of any kind as numbers.
bool for_value_in_range(const LoopValue& v, const LoopValue& bound, bool step_not_negative) {
  double a = 0, b = 0;
  if (v.type == kTypeDate || bound.type == kTypeDate) {
    if (v.type != bound.type) return false;
    a = v.day;
    b = bound.day;
  } else if (is_numeric(v.type) && is_numeric(bound.type)) {
    a = v.num;
    b = bound.num;
  } else {
    return false;
  }
  return step_not_negative ? a <= b : a >= b;
}

// The variable's new value after the step; false after message 6.
bool for_add_step(const LoopValue& v, const LoopValue& step, LoopValue* out) {
  *out = LoopValue{};
  if (v.type == kTypeDate) {
    out->type = kTypeDate;
    const double s = step.type == kTypeDate ? step.day : step.num;
    out->day = v.day + static_cast<int16_t>(static_cast<int32_t>(s));  // the step is cut to 16 bits
    return true;
  }
  if (!is_numeric(v.type) || !is_numeric(step.type)) {
    vm_message(kMsgNotNumeric);
    return false;
  }
  out->num = v.num + step.num;
  out->type = (v.type == kTypeShort && step.type == kTypeShort && out->num >= -32767 && out->num <= 32767)
                  ? kTypeShort : kTypeNumber;
  return true;
}

// Native bytes of a loop value for variable_assign.
void loop_value_bytes(const LoopValue& v, uint8_t out[8]) {
  std::memset(out, 0, 8);
  if (v.type == kTypeShort) {
    const int16_t s = static_cast<int16_t>(v.num);
    std::memcpy(out, &s, 2);
  } else if (v.type == kTypeDate) {
    std::memcpy(out, &v.day, 4);
  } else {
    std::memcpy(out, &v.num, 8);
  }
}

// The loop variable's name from its reference cell, copied before any
// further pop gives its text back.
bool pop_loop_name(std::string* name) {
  ValueCell* c = value_pop();
  if (!c) return false;
  const char* t = cell_text(*c, nullptr);
  *name = t ? t : "";
  return true;
}

// The variable's value (blank counts as 0); false after message 17.
bool read_loop_variable(const std::string& name, LoopValue* v) {
  if (!variable_resolve(name, level())) {
    vm_message(kMsgNoVariable, {name});
    return false;
  }
  TextBuf buf;
  bool blank = false;
  uint16_t type = 0;
  if (variable_read(name, level(), buf.s, &blank, &type) != 0) return false;
  *v = loop_value(type, buf.s, blank);
  return true;
}

bool step_of(const ValueCell& c) {
  if (cell_is_blank(c)) return false;
  return cell_to_double(c) < 0;
}

int for_loop_start(uint16_t d, uint8_t options) {
  std::string name;
  if (!pop_loop_name(&name)) return 0;
  ValueCell bound{}, start{}, step{};
  TextBuf bound_buf, start_buf;
  if ((options & kForBound) && pop_value_resolved(&bound, &bound_buf) != 0) return 0;
  if ((options & kForStart) && pop_value_resolved(&start, &start_buf) != 0) return 0;
  if ((options & kForStep) && pop_numeric_arg(&step, 4) != 0) return 0;
  const bool step_not_negative = !((options & kForStep) && step_of(step));
  LoopValue first;
  if (options & kForStart) {
    uint8_t raw[8];
    first = cell_loop_value(start, start_buf.s);
    const void* value = cell_data(start, start_buf.s);
    if (!value) {
      loop_value_bytes(first, raw);
      value = raw;
    }
    if (variable_assign(name, level(), start.type, value, cell_is_blank(start)) != kVarOk) {
      vm_message(kMsgNoMemory);
      return 0;
    }
  } else if (!(options & kForBound)) {
    if (!variable_resolve(name, level())) vm_message(kMsgNoVariable, {name});
    return 0;
  }
  if (!(options & kForBound)) return 0;
  if (!(options & kForStart) && !read_loop_variable(name, &first)) return 0;
  if (!for_value_in_range(first, cell_loop_value(bound, bound_buf.s), step_not_negative)) jump_forward(d);
  return 0;
}

// The end test of the counter and record-scan loops.
int loop_end_test(uint16_t d) {
  if (ip().loop_continue) {
    ip().loop_continue = false;
    return 0;
  }
  jump_forward(d);
  return 0;
}

uint16_t operand_u16(const uint8_t* operands) { return platform::le_get_u16(operands); }

}  // namespace

int for_loop_test(uint8_t, const uint8_t* operands, size_t) {
  const uint16_t d = operand_u16(operands);
  const uint8_t options = operands[2];
  return options ? for_loop_start(d, options) : loop_end_test(d);
}

int for_loop_step(uint8_t, const uint8_t* operands, size_t) {
  const uint8_t options = operands[0];
  ip().loop_continue = false;
  std::string name;
  if (!pop_loop_name(&name)) return 0;
  ValueCell bound{}, step{};
  TextBuf bound_buf;
  if ((options & kForBound) && pop_value_resolved(&bound, &bound_buf) != 0) return 0;
  LoopValue by;
  by.num = 1;
  if (options & kForStep) {
    if (pop_numeric_arg(&step, 4) != 0) return 0;
    by = cell_loop_value(step, nullptr);
  }
  LoopValue now, next;
  if (!read_loop_variable(name, &now) || !for_add_step(now, by, &next)) return 0;
  uint8_t raw[8];
  loop_value_bytes(next, raw);
  if (variable_assign(name, level(), next.type, raw, false) != kVarOk) {
    vm_message(kMsgNoMemory);
    return 0;
  }
  const bool step_not_negative = !((options & kForStep) && step_of(step));
  if ((options & kForBound) && for_value_in_range(next, cell_loop_value(bound, bound_buf.s), step_not_negative))
    ip().loop_continue = true;
  return 0;
}

int jump_back_if_false(uint8_t, const uint8_t* operands, size_t) {
  ValueCell c{};
  if (pop_logical_arg(&c) != 0) return 0;
  if (cell_get<int16_t>(c) != 0) return 0;
  const uint16_t d = operand_u16(operands);
  code_ip() = d > code_ip() - code_start() ? code_start() : code_ip() - d;
  return 0;
}

uint32_t marker_size_at(uint32_t at) {
  if (at >= code_limit()) return 0;
  const uint8_t op = *heap_ptr(at);
  return (op == 0x1D || op == 0x64) ? 8 : 1;
}

// The marker's size is read from the code: a program built with source
// positions keeps its long markers wherever it runs.
int skip_jump_and_marker(uint8_t, const uint8_t*, size_t) {
  jump_forward(3);
  jump_forward(marker_size_at(code_ip()));
  return 0;
}

int foreach_step(uint8_t, const uint8_t* operands, size_t) {
  const uint16_t d = operand_u16(operands);
  const uint8_t operation = operands[2];
  ForeachState& f = vm_state().foreach;
  if (operation == 1) {
    const int cell = push_string(f.key);
    if (cell >= 0) vm_state().stack.cells[size_t(cell)].marks |= kMarkForeachKey;
    f.key[0] = '\0';
    jump_forward(d);
    return 0;
  }
  std::string var, array;
  if (!pop_loop_name(&var) || !pop_loop_name(&array)) return 0;
  int answer = 0;
  if (operation == 0) {
    answer = foreach_first_key(var, array);  // it enters the loop level itself
    if (answer == 2) {
      foreach_leave();
      jump_forward(d);
      jump_forward(1);
      jump_forward(marker_size_at(code_ip()));
      return 0;
    }
  } else {
    const ValueCell* top = value_top();
    const char* t = top ? cell_text(*top, nullptr) : nullptr;
    const std::string current = t ? t : "";
    answer = foreach_next_key(var, array, current);
    if (answer == 0) {
      value_drop();
      const int cell = push_string(f.key);
      if (cell >= 0) vm_state().stack.cells[size_t(cell)].marks |= kMarkForeachKey;
    } else if (answer == 2) {
      jump_forward(d);
    }
    f.key[0] = '\0';
  }
  if (answer == 1) vm_message(kMsgNotDynarray);
  if (answer == 3) vm_message(kMsgNoMemory);
  return 0;
}

int foreach_end(uint8_t, const uint8_t*, size_t) {
  foreach_leave();
  value_drop();
  return 0;
}

namespace {

const VmDesktopOps* desk() { return vm_state().desktop; }

// The current image and where it stands; false after message 14 or 535.
bool scan_image(int32_t* record, int32_t* count) {
  const VmDesktopOps* o = desk();
  bool query = false;
  const int image = (o && o->current_image) ? o->current_image(&query) : -1;
  if (image < 0) {
    vm_message(kMsgNoImage);
    return false;
  }
  if (o->field_view_active && o->field_view_active()) {
    vm_message(kMsgFieldView);
    return false;
  }
  *record = 0;
  *count = 0;
  if (o->image_position) o->image_position(image, record, count);
  return true;
}

}  // namespace

// The desktop moves the image itself: the statement answers 1 with the
// request filled, and the loop body runs once the desktop has moved.
int scan_loop_start(uint8_t, const uint8_t* operands, size_t) {
  const uint16_t d = operand_u16(operands);
  if (operands[2] != 0) return loop_end_test(d);
  int32_t record = 0, count = 0;
  if (!scan_image(&record, &count)) return 0;
  if (count <= 0 || record <= 0) {
    jump_forward(d);
    return 0;
  }
  if (record == 1) return 0;
  return desktop_request(kRequestAction, kActionFirstRecord);
}

// The compiled loop holds 67h 01h then 67h 02h: only the first asks for the
// next record; the second, run once the desktop has moved, only tests for a
// stop (asking again there would skip every other record).
int scan_loop_next(uint8_t, const uint8_t* operands, size_t) {
  if (operands[0] != 1) {
    if (sys::system_state().messages.stop_request) ip().loop_continue = false;
    return 0;
  }
  ip().loop_continue = false;
  int32_t record = 0, count = 0;
  if (!scan_image(&record, &count)) return 0;
  if (record >= count) return 0;
  ip().loop_continue = true;
  return desktop_request(kRequestAction, kActionNextRecord);
}

}  // namespace vm
