// vm/decoded_code.cpp: statement ops decoded once per procedure block and
// run by the statement half without its byte dispatch (vm/decoded_code.h).
//
// The values an expression of this form holds are shorts, numbers and the
// logicals its comparisons make, never blank: a variable is read when its
// 08h is met (variable_number_at, which declines a blank, a text, a link or
// an alias), and nothing between that and the operator that reads it can
// change a variable. The arithmetic follows vm/arithmetic.cpp for exactly
// these operands: short op short stays whole (a short while it fits, else a
// number); any number makes a number. Division and currency, whose results
// have more rules, are left to the expression half.
#include "vm/decoded_code.h"

#include <cstring>
#include <string_view>

#include "system/system_state.h"
#include "vm/code_heap.h"
#include "vm/expr_internal.h"
#include "vm/operands.h"
#include "vm/operators.h"
#include "vm/stmt_opcodes.h"
#include "vm/string_heap.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr uint16_t kNoProcedure = 0xFFFF;
constexpr uint8_t kRunExpression = 2;
// Longer or deeper expressions are left to the expression half: they are
// rare, and a fixed room keeps a run free of allocation.
constexpr size_t kMostSteps = 64;
constexpr uint8_t kMostDepth = 16;

constexpr uint8_t kOpShort = 0x03, kOpNumber = 0x04, kOpVariable = 0x08;
constexpr uint8_t kOpAdd = 0x16, kOpSubtract = 0x17, kOpMultiply = 0x18;
constexpr uint8_t kOpFirstCompare = 0x1A, kOpLastCompare = 0x1F, kOpEnd = 0x3D;

// The procedure's decoded form, emptied when its block is no longer the one
// it was read from.
DecodedBlock& block_for(uint16_t proc, uint32_t block, const CodeBounds& b) {
  VmState& s = vm_state();
  std::vector<DecodedBlock>& procs = s.decoded.procs;
  if (proc >= procs.size()) procs.resize(size_t(proc) + 1);
  DecodedBlock& d = procs[proc];
  if (d.block != block || d.placements != s.code.placements || d.at.size() != b.limit - b.start) {
    d.block = block;
    d.placements = s.code.placements;
    d.at.assign(b.limit - b.start, 0);
    d.ops.clear();
    d.expressions.clear();
    d.comparisons.clear();
    d.enters.clear();
    d.steps.clear();
  }
  return d;
}

// A slot load of a variable name into slot 0 at p, then 3Ah 07h (assign
// the stack's value to the variable slot 0 names): the name's address and
// length, and the code after the 3Ah.
bool assignment_after(const CodeBounds& b, uint32_t p, DecodedExpression* x, uint32_t* end) {
  constexpr uint8_t kOpAssign = 0x3A, kAssignStackToSlot = 0x07;
  if (b.limit - p < 3 || *heap_ptr(p) != kOpSlotLoad || *heap_ptr(p + 1) != kTypeVarRef) return false;
  const uint32_t n = *heap_ptr(p + 2);
  if (n < 2 || b.limit - (p + 3) < n + 2 || *heap_ptr(p + 2 + n) != 0) return false;
  if (*heap_ptr(p + 3 + n) != kOpAssign || *heap_ptr(p + 4 + n) != kAssignStackToSlot) return false;
  x->target = p + 3;
  x->target_len = static_cast<uint8_t>(n - 1);
  *end = p + 5 + n - b.start;
  return true;
}

// Decodes the expression at from into the list, with *end the offset after
// it; false when this form does not take it.
bool decode_expression(DecodedBlock& d, const CodeBounds& b, uint32_t from, uint32_t* end) {
  const size_t first = d.steps.size();
  const auto refuse = [&] {
    d.steps.resize(first);
    return false;
  };
  uint32_t p = from;
  int depth = 0, most = 0;
  uint32_t names = 0;
  bool last_is_variable = false;
  while (p < b.limit) {
    if (d.steps.size() - first >= kMostSteps) return refuse();
    const uint8_t op = *heap_ptr(p++);
    DecodedStep step{};
    if (op == kOpEnd) {
      if (depth != 1 || last_is_variable) return refuse();
      DecodedExpression x;
      x.first = static_cast<uint32_t>(first);
      x.count = static_cast<uint16_t>(d.steps.size() - first);
      x.depth = static_cast<uint8_t>(most);
      x.name_bytes = names;
      *end = p - b.start;
      (void)assignment_after(b, p, &x, end);
      d.expressions.push_back(x);
      return true;
    }
    if (op == kOpShort || op == kOpNumber) {
      const uint32_t n = op == kOpShort ? 2 : 8;
      if (b.limit - p < n) return refuse();
      if (op == kOpShort) {
        step.kind = DecodedStep::kShort;
        std::memcpy(&step.whole, heap_ptr(p), 2);
      } else {
        step.kind = DecodedStep::kNumber;
        std::memcpy(&step.number, heap_ptr(p), 8);
      }
      p += n;
      ++depth;
    } else if (op == kOpVariable) {
      // A count byte, then the name and its NUL, as the expression half reads it.
      if (p >= b.limit) return refuse();
      const uint32_t n = *heap_ptr(p);
      if (n < 2 || b.limit - (p + 1) < n || *heap_ptr(p + n) != 0) return refuse();
      step.kind = DecodedStep::kVariable;
      step.site = p + 1;
      names += n + 2;
      step.name_len = static_cast<uint8_t>(n - 1);
      p += 1 + n;
      ++depth;
    } else if (op >= kOpAdd && op <= kOpMultiply) {
      if (depth < 2) return refuse();
      step.kind = DecodedStep::kArithmetic;
      step.op = op == kOpAdd ? '+' : op == kOpSubtract ? '-' : '*';
      --depth;
    } else if (op >= kOpFirstCompare && op <= kOpLastCompare) {
      if (depth < 2) return refuse();
      step.kind = DecodedStep::kCompare;
      step.op = static_cast<uint8_t>(op - 0x19);
      --depth;
    } else {
      return refuse();
    }
    last_is_variable = step.kind == DecodedStep::kVariable;
    if (depth > most) most = depth;
    if (most > kMostDepth) return refuse();
    d.steps.push_back(step);
  }
  return refuse();
}

bool whole_or_number(const ValueCell& c) { return c.type == kTypeShort || c.type == kTypeNumber; }

// A short's two bytes or a number's eight as a cell of that type.
ValueCell literal_cell(uint16_t type, const void* bytes) {
  ValueCell c{};
  c.type = type;
  std::memcpy(c.payload, bytes, type == kTypeShort ? 2 : 8);
  return c;
}

void set_whole(ValueCell* c, int64_t v) {
  // The integer rule of the pushers: -32768 is the short's blank marker.
  if (v >= -32767 && v <= 32767) {
    c->type = kTypeShort;
    cell_put<int16_t>(*c, static_cast<int16_t>(v));
  } else {
    c->type = kTypeNumber;
    cell_put<double>(*c, static_cast<double>(v));
  }
}

// l op r into l; false when the expression half is to do it.
bool arithmetic(ValueCell* l, const ValueCell& r, uint8_t op) {
  if (!whole_or_number(*l) || !whole_or_number(r)) return false;
  if (l->type == kTypeShort && r.type == kTypeShort) {
    const int64_t a = cell_get<int16_t>(*l), b = cell_get<int16_t>(r);
    set_whole(l, op == '+' ? a + b : op == '-' ? a - b : a * b);
    return true;
  }
  const double a = cell_to_double(*l), b = cell_to_double(r);
  l->type = kTypeNumber;
  std::memset(l->payload, 0, sizeof l->payload);
  cell_put<double>(*l, op == '+' ? a + b : op == '-' ? a - b : a * b);
  return true;
}

bool compare(ValueCell* l, const ValueCell& r, uint8_t op) {
  char none[1] = {};
  uint8_t result = 0;
  (void)compare_typed_values(*l, none, r, none, op, &result);
  *l = ValueCell{};
  l->type = kTypeLogical;
  cell_put<int16_t>(*l, result);
  return true;
}

// A variable's value as the slot or the expression half reads it, when it
// is a short or a number that is not blank.
bool read_number(uint32_t site, uint8_t len, int16_t level, ValueCell* out) {
  *out = ValueCell{};
  const std::string_view name(reinterpret_cast<const char*>(heap_ptr(site)), len);
  return variable_number_at(site, name, level, &out->type, out->payload) && whole_or_number(*out);
}

// The two slot loads and the comparison at at, with *end the offset after
// them; false when this form does not take them.
bool decode_comparison(DecodedBlock& d, const CodeBounds& b, uint32_t at, uint32_t* end) {
  constexpr uint8_t kOpCompare = 0x3A;
  DecodedComparison x;
  uint32_t p = at;
  for (uint8_t slot = 0; slot < 2; ++slot) {
    if (b.limit - p < 3 || *heap_ptr(p) != kOpSlotLoad) return false;
    const uint8_t selector = *heap_ptr(p + 1);
    const uint8_t type = selector & 0x1F;
    if (selector >> 5 != slot) return false;
    x.types[slot] = type;
    if (type == kTypeVarRef) {
      const uint32_t n = *heap_ptr(p + 2);
      if (n < 2 || b.limit - (p + 3) < n || *heap_ptr(p + 2 + n) != 0) return false;
      x.values[slot] = p + 3;
      x.name_len[slot] = static_cast<uint8_t>(n - 1);
      p += 3 + n;
    } else if (type == kTypeShort || type == kTypeNumber) {
      const uint32_t n = type == kTypeShort ? 2 : 8;
      if (b.limit - (p + 2) < n) return false;
      x.values[slot] = p + 2;
      p += 2 + n;
    } else {
      return false;
    }
  }
  if (b.limit - p < 2 || *heap_ptr(p) != kOpCompare) return false;
  const uint8_t mode = *heap_ptr(p + 1);
  const uint8_t op = mode >> 4, left = (mode >> 2) & 3, right = mode & 3;
  if (op < 1 || op > 6 || left > 1 || right > 1) return false;
  x.op = op;
  *end = p + 2 - b.start;
  d.comparisons.push_back(x);
  return true;
}

// The names pushed from at on (08h each) and the ADh that pops them all,
// with *end the offset after the ADh; false when this form does not take them.
bool decode_enter(DecodedBlock& d, const CodeBounds& b, uint32_t at, uint32_t* end) {
  constexpr uint8_t kOpEnter = 0xAD;
  constexpr size_t kMostNames = 16;
  std::vector<std::string_view> pushed;
  DecodedEnter x;
  uint32_t p = at;
  while (p < b.limit && *heap_ptr(p) == kOpVariable) {
    if (pushed.size() == kMostNames || b.limit - p < 2) return false;
    const uint32_t n = *heap_ptr(p + 1);
    if (n < 2 || b.limit - (p + 2) < n || *heap_ptr(p + 1 + n) != 0) return false;
    pushed.emplace_back(reinterpret_cast<const char*>(heap_ptr(p + 2)), n - 1);
    x.name_bytes += n + 2;
    p += 2 + n;
  }
  if (b.limit - p < 5 || *heap_ptr(p) != kOpEnter) return false;
  const uint8_t* counts = heap_ptr(p + 1);
  if (pushed.empty() || size_t(counts[0]) + counts[1] + counts[2] != pushed.size()) return false;
  x.privates = counts[0];
  x.links = counts[1];
  x.params = counts[2];
  x.closed = counts[3] != 0;
  for (auto it = pushed.rbegin(); it != pushed.rend(); ++it) x.names.push_back(var_upper(*it));
  *end = p + 5 - b.start;
  d.enters.push_back(std::move(x));
  return true;
}

// The op at offset off; its index + 1, or -1 when this form does not take it.
int32_t decode_op(DecodedBlock& d, const CodeBounds& b, uint32_t off) {
  constexpr uint8_t kOpExpression = 0x16, kOpMarker = 0x1C, kOpDebugMarker = 0x1D, kOpErrorMarker = 0x64;
  constexpr uint8_t kOpJump = 0x34, kOpJumpBack = 0x35, kOpJumpIfFalse = 0x83, kOpJumpIfTrue = 0x84;
  constexpr uint8_t kOpJumpUnless = 0x87, kOpJumpFar = 0x88, kOpJumpUnlessToo = 0xF8;
  constexpr uint32_t kMarkerOperand = 7;
  const uint32_t at = b.start + off;
  const uint32_t room = b.limit - at;  // the opcode and what follows it
  const uint32_t size = b.limit - b.start;
  const uint8_t code = *heap_ptr(at);
  DecodedOp op{};
  switch (code) {
    case kOpMarker:
      op.kind = DecodedOp::kMarker;
      op.next = off + 1;
      break;
    case kOpDebugMarker:
    case kOpErrorMarker:
      if (room < 1 + kMarkerOperand) return -1;
      op.kind = code == kOpDebugMarker ? DecodedOp::kDebugMarker : DecodedOp::kMarker;
      op.next = off + 1 + kMarkerOperand;
      break;
    case kOpJump:
    case kOpJumpFar:
    case kOpJumpBack:
    case kOpJumpIfFalse:
    case kOpJumpIfTrue:
    case kOpJumpUnless:
    case kOpJumpUnlessToo: {
      // Distances count from the operand's end; a jump out of the code is
      // the statement half's to refuse.
      if (room < 3) return -1;
      const uint32_t distance = heap_u16(at + 1);
      op.next = off + 3;
      if (code == kOpJumpBack) {
        if (distance > op.next) return -1;
        op.target = op.next - distance;
      } else {
        if (distance > size - op.next) return -1;
        op.target = op.next + distance;
      }
      op.kind = code == kOpJump || code == kOpJumpFar || code == kOpJumpBack ? DecodedOp::kJump
                : code == kOpJumpIfFalse || code == kOpJumpIfTrue          ? DecodedOp::kJumpIf
                                                                             : DecodedOp::kJumpUnless;
      op.want = code == kOpJumpIfFalse ? 0 : 1;
      break;
    }
    case kOpExpression:
      if (room < 3 || !decode_expression(d, b, at + 3, &op.next)) return -1;
      op.kind = DecodedOp::kExpression;
      op.index = static_cast<uint32_t>(d.expressions.size() - 1);
      break;
    case kOpVariable:
      if (!decode_enter(d, b, at, &op.next)) return -1;
      op.kind = DecodedOp::kEnter;
      op.index = static_cast<uint32_t>(d.enters.size() - 1);
      break;
    case kOpSlotLoad:
      if (!decode_comparison(d, b, at, &op.next)) return -1;
      op.kind = DecodedOp::kComparison;
      op.index = static_cast<uint32_t>(d.comparisons.size() - 1);
      break;
    default: return -1;
  }
  d.ops.push_back(op);
  return static_cast<int32_t>(d.ops.size());
}

// The expression's value on the stack, or stored as the assignment after it
// would store it; false, with nothing changed, when it does not compute here.
bool run_expression(const DecodedBlock& d, const DecodedExpression& x, uint32_t next) {
  VmState& s = vm_state();
  // The expression half's pushes may fill the stack or the string heap: its
  // message is its own.
  if (size_t(s.stack.depth) + x.depth > s.stack.cells.size()) return false;
  if (x.name_bytes && !strheap_has_room(x.name_bytes - 2)) return false;
  ValueCell v[kMostDepth];
  int n = 0;
  const int16_t level = s.vars.proc_level;
  for (const DecodedStep *step = d.steps.data() + x.first, *end = step + x.count; step != end; ++step) {
    switch (step->kind) {
      case DecodedStep::kShort: v[n++] = literal_cell(kTypeShort, &step->whole); break;
      case DecodedStep::kNumber: v[n++] = literal_cell(kTypeNumber, &step->number); break;
      case DecodedStep::kVariable:
        if (!read_number(step->site, step->name_len, level, &v[n])) return false;
        ++n;
        break;
      case DecodedStep::kArithmetic:
        --n;
        if (!arithmetic(&v[n - 1], v[n], step->op)) return false;
        break;
      case DecodedStep::kCompare:
        --n;
        (void)compare(&v[n - 1], v[n], step->op);
        break;
    }
  }
  s.code.code_ip = next;
  s.interp.cond_flag = -1;
  // The expression half was entered and left: the mode before the last
  // change is its.
  s.events.prev_run_mode = kRunExpression;
  if (x.target) {
    // As 24h and 3Ah leave them: slot 0 names the variable.
    s.interp.slot_types[0] = kTypeVarRef;
    s.interp.slot_values[0] = x.target;
    const std::string_view name(reinterpret_cast<const char*>(heap_ptr(x.target)), x.target_len);
    (void)variable_assign_at(x.target, name, level, v[0].type, v[0].payload, false);
    return true;
  }
  (void)value_push(v[0].type);  // the room was checked
  std::memcpy(value_top()->payload, v[0].payload, sizeof v[0].payload);
  return true;
}

// A slot's value as 3Ah reads it, when it is a short or a number that is
// not blank.
bool slot_number(const DecodedComparison& x, int k, int16_t level, ValueCell* out) {
  if (x.types[k] == kTypeVarRef) return read_number(x.values[k], x.name_len[k], level, out);
  *out = literal_cell(x.types[k], heap_ptr(x.values[k]));
  return !native_value_is_blank(out->type, out->payload);
}

bool run_comparison(const DecodedComparison& x, uint32_t next) {
  VmState& s = vm_state();
  ValueCell l, r;
  const int16_t level = s.vars.proc_level;
  if (!slot_number(x, 0, level, &l) || !slot_number(x, 1, level, &r)) return false;
  (void)compare(&l, r, x.op);
  for (int i = 0; i < 2; ++i) {
    s.interp.slot_types[i] = x.types[i];
    s.interp.slot_values[i] = x.values[i];
  }
  s.interp.cond_flag = cell_get<int16_t>(l) ? 1 : 0;
  s.code.code_ip = next;
  return true;
}

// The entry without its names' cells: what ADh does with them once they
// were pushed and popped, when the pushes would have had their room.
bool run_enter(const DecodedEnter& x, uint32_t next) {
  VmState& s = vm_state();
  if (size_t(s.stack.depth) + x.names.size() > s.stack.cells.size() || !strheap_has_room(x.name_bytes - 2))
    return false;
  s.code.code_ip = next;
  (void)procedure_enter_named(x.names, x.privates, x.links, x.params, x.closed);
  return true;
}

// A marker with no stop request: it only records where the statement is.
// The debug marker also tells a debugger its line, which is the statement
// half's to do.
bool run_marker(const DecodedOp& op, uint32_t at, uint32_t next) {
  InterpState& s = vm_state().interp;
  if (op.kind == DecodedOp::kDebugMarker && s.lines_to_debugger && !(s.commands && s.commands->call_errorproc))
    return false;
  s.script_keys = false;
  s.prev_stmt_mark = s.stmt_mark;
  s.stmt_mark = at;
  vm_state().code.code_ip = next;
  return true;
}

// The decoded form of the current procedure's code, when one may run: no
// step budget counts opcodes.
DecodedBlock* current_block(CodeBounds* b) {
  VmState& s = vm_state();
  const CodeHeapState& c = s.code;
  if (c.cur_proc == kNoProcedure || c.cur_proc >= c.proc_code_blocks.size() || s.interp.step_budget) return nullptr;
  const uint32_t block = c.proc_code_blocks[c.cur_proc];
  *b = code_bounds();
  if (!block || c.code_ip < b->start || c.code_ip >= b->limit) return nullptr;
  return &block_for(c.cur_proc, block, *b);
}

}  // namespace

bool run_decoded_ops() {
  CodeBounds b{};
  DecodedBlock* d = current_block(&b);
  if (!d) return false;
  VmState& s = vm_state();
  const uint8_t& stop = sys::system_state().messages.stop_request;
  const uint32_t placements = d->placements;
  bool ran = false;
  for (;;) {
    const uint32_t off = s.code.code_ip - b.start;
    // A stop request is the statement half's: its marker takes the error road.
    if (off >= d->at.size() || stop) break;
    int32_t& k = d->at[off];
    if (k == 0) k = decode_op(*d, b, off);
    if (k < 0) break;
    const DecodedOp op = d->ops[size_t(k) - 1];
    const uint32_t at = b.start + off, next = b.start + op.next;
    bool done = true;
    switch (op.kind) {
      case DecodedOp::kMarker:
      case DecodedOp::kDebugMarker: done = run_marker(op, at, next); break;
      case DecodedOp::kJump: s.code.code_ip = b.start + op.target; break;
      case DecodedOp::kJumpIf:
        s.code.code_ip = s.interp.cond_flag == op.want ? b.start + op.target : next;
        break;
      case DecodedOp::kJumpUnless: {
        // A condition the expression half left on the stack is popped there.
        int16_t& f = s.interp.cond_flag;
        if (f == -1) {
          done = false;
          break;
        }
        s.code.code_ip = f == 0 ? b.start + op.target : next;
        f = -1;
        break;
      }
      case DecodedOp::kExpression: done = run_expression(*d, d->expressions[op.index], next); break;
      case DecodedOp::kComparison: done = run_comparison(d->comparisons[op.index], next); break;
      case DecodedOp::kEnter: done = run_enter(d->enters[op.index], next); break;
    }
    if (!done) break;
    ran = true;
    // A store that moved the code (a compaction) has moved code_ip with it:
    // the statement half finds the block again.
    if (s.code.placements != placements) break;
  }
  return ran;
}

}  // namespace vm
