// query/query_eval.cpp: the query evaluator. One table of 256 rows gives
// each opcode its operand and its handler; a run fetches an opcode, reads
// its operand (checked against the code's end), and calls the handler until
// one ends the run. Truth results stay in the run's own register instead of
// the stack: -1 while the last result is on the stack, else 0 or 1.
//
// Fast compares (6F-80) read the current field's stored bytes in place and
// set the register; only the general opcodes build value cells.
#include "query/query_eval.h"

#include <array>
#include <cstring>
#include <string>

#include "query/qbe_token.h"
#include "query/query_compile.h"
#include "query/query_eval_internal.h"
#include "query/query_services.h"
#include "storage/collation.h"
#include "storage/stored_value.h"
#include "vm/expr_opcodes.h"
#include "vm/operators.h"
#include "vm/value_stack.h"

namespace query {
namespace {

// One run's state, local to eval_query_code and passed by reference to each handler. A handler
// that leaves its result on the stack sets truth to -1, and one that decides a truth itself may
// leave 0 or 1. Readers look at truth first, so a push that left an old 0 or 1 there would hide
// its own cell.
struct Frame {
  const uint8_t* code;
  size_t size;
  size_t ip = 0;
  int truth = -1;
  const QueryCurrentValue* current;
  uint16_t base;               // stack depth at entry: the run never pops below it
  // Wins over result: once set, the run answers kResultFailed whatever result holds.
  bool failed = false;
  int result = kResultFailed;
  QueryResult* out;
};

// A handler answers false when the run ends (its result set or failed).
using Handler = bool (*)(Frame&, uint8_t op, const uint8_t* arg, int n);

// The default row has no operand and no handler, so an undefined opcode takes up one byte and goes
// to op_undefined.
struct OpRow {
  QbeOperand operand = QbeOperand::None;
  Handler handler = nullptr;   // null: undefined
};

// Put together byte by byte, so neither alignment nor the host's byte order matters: 34 12 gives
// 0x1234.
uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift, since a top byte of 80 or more shifted by 24
// would overflow an int. FF FF FF FF gives -1.
int32_t dword_at(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
double real_at(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}

// Marks the failure and answers false, so "return fail(f)" both records it and stops the loop. It
// shows no message itself.
bool fail(Frame& f) {
  f.failed = true;
  return false;
}
// A push that failed has shown the stack's message.
bool pushed(Frame& f, int index) { return index >= 0 || fail(f); }
// Adapts calls that answer 0 for success; pushed does the same for calls that answer a cell index.
bool done(Frame& f, int status) { return status == 0 || fail(f); }
// The verdict goes on the stack as a cell, so the register must be released or it would be read in
// the cell's place.
bool logical(Frame& f, bool v) {
  f.truth = -1;
  return pushed(f, vm::push_logical(v ? 1 : 0));
}

// Counts from the run's entry depth: with base 5 and two cells wanted the depth must be at least
// 7, so the caller's cells are not taken as operands.
bool has_operand_cell(const Frame& f, int cells) { return vm::value_depth() >= f.base + cells; }

// The truth of the last result: the register, or the top cell's 16-bit value.
bool take_truth(Frame& f, int* truth) {
  if (f.truth >= 0) {
    *truth = f.truth;
    // Reading uses the register up; the next reader looks at the stack unless a handler sets it
    // again.
    f.truth = -1;
    return true;
  }
  if (!has_operand_cell(f, 1)) return fail(f);
  const vm::ValueCell c = *vm::value_top();
  vm::value_drop();
  *truth = vm::cell_get<int16_t>(c) != 0 ? 1 : 0;
  return true;
}

// n includes the length byte, so the text is n - 1 bytes, cut at its first zero. The operand 04
// 'a' 'b' 00 00 has n = 5 and pushes "ab".
bool op_push_text(Frame& f, uint8_t op, const uint8_t* arg, int n) {
  const std::string_view t(reinterpret_cast<const char*>(arg + 1), size_t(n - 1));
  const int i = vm::push_string(t.substr(0, t.find('\0')));
  if (i < 0) return fail(f);
  // Patterns share this handler but get their own cell type, which op_match insists on.
  if (op == kOpPushPattern) vm::vm_state().stack.cells[size_t(i)].type = vm::kTypeVarName;
  f.truth = -1;
  return true;
}
bool op_push_date(Frame& f, uint8_t, const uint8_t* arg, int) {
  f.truth = -1;
  return pushed(f, vm::push_date(dword_at(arg)));
}
bool op_push_short(Frame& f, uint8_t, const uint8_t* arg, int) {
  f.truth = -1;
  return pushed(f, vm::push_short(int16_t(word_at(arg))));
}
bool op_push_real(Frame& f, uint8_t, const uint8_t* arg, int) {
  f.truth = -1;
  return pushed(f, vm::push_number(real_at(arg)));
}
// A double holds every 32-bit integer exactly, so nothing is lost by pushing a number cell.
bool op_push_long(Frame& f, uint8_t, const uint8_t* arg, int) {
  f.truth = -1;
  return pushed(f, vm::push_number(double(dword_at(arg))));
}
bool op_push_element(Frame& f, uint8_t, const uint8_t* arg, int) {
  f.truth = -1;
  return done(f, qbe_element_value(word_at(arg)));
}
bool op_push_today(Frame& f, uint8_t, const uint8_t*, int) {
  f.truth = -1;
  return pushed(f, vm::push_today());
}
bool op_push_field(Frame& f, uint8_t, const uint8_t*, int) {
  f.truth = -1;
  return done(f, push_context_field());
}
bool op_blank(Frame& f, uint8_t op, const uint8_t*, int) {
  f.truth = -1;
  if (op == kOpBlankText) return pushed(f, vm::push_empty_string());
  return pushed(f, op == kOpBlankDate ? vm::push_blank_date() : vm::push_blank_short());
}
// The opcode is itself the summary code and is passed on unchanged.
bool op_summary(Frame& f, uint8_t op, const uint8_t*, int) {
  f.truth = -1;
  return done(f, push_field_summary(op));
}
// The element number comes from the stack, the summary code from the operand byte.
bool op_element_summary(Frame& f, uint8_t, const uint8_t* arg, int) {
  int16_t element = 0;
  if (!pop_element_number(f.base, &element)) return fail(f);
  f.truth = -1;
  return done(f, push_element_summary(element, arg[0]));
}
// Short circuit: AND skips its right side when the left is false, OR when it is true. Without a
// skip the left truth is used up and the right side alone supplies the result; with one the left
// truth goes back into the register as the result of the whole.
bool op_and_or(Frame& f, uint8_t op, const uint8_t* arg, int) {
  int truth = 0;
  if (!take_truth(f, &truth)) return false;
  const bool skip = op == kTokAnd ? truth == 0 : truth != 0;
  if (!skip) return true;
  // The distance counts from the byte after the operand. With the opcode at 10 and its word at 11
  // and 12, ip is 13, and a word of 5 leads to 18. The word is unsigned, so ip only grows and code
  // cannot loop.
  const size_t to = f.ip + word_at(arg);
  if (to >= f.size) return fail(f);
  f.ip = to;
  f.truth = truth;
  return true;
}
// The depth is checked here because the vm calls are not told the run's base.
bool op_arithmetic(Frame& f, uint8_t op, const uint8_t*, int) {
  if (!has_operand_cell(f, 2)) return fail(f);
  f.truth = -1;
  switch (op) {
    case kTokPlus: return done(f, vm::expr_add());
    case kTokMinus: return done(f, vm::expr_subtract());
    case kTokTimes: return done(f, vm::expr_multiply());
    default: return done(f, vm::expr_divide());
  }
}
bool op_like(Frame& f, uint8_t op, const uint8_t*, int) {
  if (!has_operand_cell(f, 2)) return fail(f);
  std::string pattern, value;
  bool pattern_blank = false, value_blank = false;
  // The pattern was pushed last, so it comes off first.
  if (!pop_cell_text(&pattern, &pattern_blank) || !pop_cell_text(&value, &value_blank)) return fail(f);
  // A blank on either side is no match, which makes NOT LIKE true for it.
  const bool like = !pattern_blank && !value_blank && qbe_like_match(value, pattern);
  return logical(f, op == kTokLike ? like : !like);
}
// Takes the truth from the register or the stack, but leaves its answer in the register.
bool op_not(Frame& f, uint8_t, const uint8_t*, int) {
  int truth = 0;
  if (!take_truth(f, &truth)) return false;
  f.truth = truth ? 0 : 1;
  return true;
}
bool op_set(Frame& f, uint8_t op, const uint8_t*, int) {
  int16_t element = 0;
  if (!pop_element_number(f.base, &element)) return fail(f);
  int truth = 0;
  if (!set_comparison(element, op, &truth)) return fail(f);
  return logical(f, truth != 0);
}
bool op_negate(Frame& f, uint8_t, const uint8_t*, int) {
  if (!has_operand_cell(f, 1)) return fail(f);
  f.truth = -1;
  return done(f, vm::zir_negate());
}
bool op_match(Frame& f, uint8_t, const uint8_t*, int) {
  if (!has_operand_cell(f, 1)) return fail(f);
  if (vm::value_top()->type != vm::kTypeVarName) {
    vm::value_drop();
    query_report_internal(33000);
    return fail(f);
  }
  std::string pattern;
  bool blank = false;
  if (!pop_cell_text(&pattern, &blank)) return fail(f);
  // The blank flag is not consulted: a blank pattern arrives here as empty text.
  return logical(f, context_field_matches(pattern));
}
bool op_compare(Frame& f, uint8_t op, const uint8_t*, int) {
  if (!has_operand_cell(f, 2)) return fail(f);
  // In the order of the token codes from kTokGreater on; the index is the distance from it, so 110
  // - 105 = 5 picks not equal.
  static constexpr int kModes[] = {vm::kOpGreater, vm::kOpLess, vm::kOpGreaterEq, vm::kOpLessEq, vm::kOpEqual,
                                   vm::kOpNotEqual};
  // Tested first because opcode 79 lies below kTokGreater and would index before the array.
  const int mode = op == kOpNotEqualToo ? vm::kOpNotEqual : kModes[op - kTokGreater];
  f.truth = -1;
  return done(f, vm::expr_compare(mode));
}
bool op_push_word(Frame& f, uint8_t, const uint8_t* arg, int) {
  f.truth = -1;
  return pushed(f, vm::push_short(int16_t(word_at(arg))));
}

// Taking kFastStored off gives back the comparison kind: opcode 111 - 6 = 105, greater. arg[0] is
// the constant's length and arg + 1 its bytes; the value stack is not touched.
bool op_fast_stored(Frame& f, uint8_t op, const uint8_t* arg, int) {
  const QueryCurrentValue& v = *f.current;
  f.truth = compare_verdict(op - kFastStored, compare_stored(v.bytes, v.length, arg + 1, arg[0])) ? 1 : 0;
  return true;
}
bool op_fast_text(Frame& f, uint8_t op, const uint8_t* arg, int) {
  f.truth = fast_text_compare(*f.current, op - kFastText, arg + 1, arg[0]) ? 1 : 0;
  return true;
}
bool op_fast_element(Frame& f, uint8_t op, const uint8_t* arg, int) {
  int truth = 0;
  if (!element_field_compare(*f.current, op - kFastElement, word_at(arg), &truth)) return fail(f);
  f.truth = truth;
  return true;
}

// Delivers the result into the buffer: the register's truth, or the top cell.
bool op_end(Frame& f, uint8_t, const uint8_t*, int) {
  QueryResult& r = *f.out;
  if (f.truth >= 0) {
    const int16_t t = int16_t(f.truth);
    // A truth is delivered as a 16-bit value, the same width as a logical cell's.
    std::memcpy(r.bytes, &t, 2);
    r.length = 2;
    f.result = kResultLogical;
    return false;
  }
  // Code that is just the end opcode has neither register nor cell, and fails here.
  if (!has_operand_cell(f, 1)) return fail(f);
  f.result = deliver_top_cell(&r);
  return false;
}

// After the message the run ends as at the end opcode: what has been computed so far is delivered,
// and the run fails only if there is nothing to deliver.
bool op_undefined(Frame& f, uint8_t op, const uint8_t* arg, int n) {
  query_message(482);
  return op_end(f, op, arg, n);
}

constexpr std::array<OpRow, 256> build_table() {
  std::array<OpRow, 256> t{};
  // A later set on the same opcode silently replaces an earlier one.
  auto set = [&](int op, QbeOperand o, Handler h) { t[size_t(op)] = OpRow{o, h}; };
  using O = QbeOperand;
  set(kOpPushText, O::Counted, op_push_text);
  set(kOpPushDate, O::Dword, op_push_date);
  set(kOpPushShort, O::Word, op_push_short);
  set(kOpPushCurrency, O::Real, op_push_real);
  set(kOpPushNumber, O::Real, op_push_real);
  set(kOpPushElement, O::Word, op_push_element);
  set(kOpPushElementToo, O::Word, op_push_element);
  set(kOpPushPattern, O::Counted, op_push_text);
  set(kOpPushLong, O::Dword, op_push_long);
  set(kOpPushToday, O::None, op_push_today);
  set(kOpPushField, O::None, op_push_field);
  // The range loops rely on the token codes between their two ends being consecutive and all of
  // one family.
  for (int op = kTokAverage; op <= kTokGroupCount; ++op) set(op, O::None, op_summary);
  set(kTokAnd, O::Word, op_and_or);
  set(kTokOr, O::Word, op_and_or);
  for (int op = kTokPlus; op <= kTokDivide; ++op) set(op, O::None, op_arithmetic);
  set(kTokLike, O::None, op_like);
  set(kTokNotLike, O::None, op_like);
  set(kTokNot, O::None, op_not);
  for (int op = kTokNo; op <= kTokExactly; ++op) set(op, O::None, op_set);
  for (int op = kTokNotNo; op <= kTokNotExactly; ++op) set(op, O::None, op_set);
  set(kTokNegate, O::None, op_negate);
  set(kTokElementSummary, O::Byte, op_element_summary);
  set(kOpNotEqualToo, O::None, op_compare);
  set(kTokMatch, O::None, op_match);
  set(kOpPushWord, O::Word, op_push_word);
  for (int op = kOpBlankText; op <= kOpBlankShort; ++op) set(op, O::None, op_blank);
  for (int op = kTokGreater; op <= kTokNotEqual; ++op) set(op, O::None, op_compare);
  // Six kinds and steps of six keep the three families apart: 105 to 110 become 111 to 116, 117 to
  // 122 and 123 to 128.
  for (int k = kTokGreater; k <= kTokNotEqual; ++k) {
    set(k + kFastStored, O::Counted, op_fast_stored);
    set(k + kFastText, O::Counted, op_fast_text);
    set(k + kFastElement, O::Word, op_fast_element);
  }
  set(kOpEnd, O::None, op_end);
  return t;
}

constexpr std::array<OpRow, 256> kOpcodes = build_table();

// The opcodes are the token codes where both exist: the table cannot give a
// node kind another meaning than the compiler's.
static_assert(kOpcodes[kTokAnd].operand == QbeOperand::Word && kOpcodes[kTokOr].operand == QbeOperand::Word);
static_assert(kOpcodes[kTokMatch].operand == QbeOperand::None && kOpcodes[kOpPushText].operand == QbeOperand::Counted);
static_assert(kOpcodes[kTokNotEqual + kFastElement].operand == QbeOperand::Word);

}  // namespace

// A byte cannot index outside the 256 rows. Undefined opcodes answer None too; qbe_opcode_defined
// tells them apart.
QbeOperand qbe_opcode_operand(uint8_t op) { return kOpcodes[op].operand; }
bool qbe_opcode_defined(uint8_t op) { return kOpcodes[op].handler != nullptr; }

int qbe_operand_bytes(uint8_t op, const uint8_t* code, size_t size, size_t at) {
  size_t n = 0;
  switch (kOpcodes[op].operand) {
    case QbeOperand::None: n = 0; break;
    case QbeOperand::Word: n = 2; break;
    case QbeOperand::Dword: n = 4; break;
    case QbeOperand::Real: n = 8; break;
    case QbeOperand::Byte: n = 1; break;
    case QbeOperand::Counted:
      if (at >= size) return -1;
      // The length byte counts as part of the operand, so a counted operand takes 1 to 256 bytes.
      n = size_t(code[at]) + 1;
      break;
  }
  // An operand may end exactly at size: with size 10 and at 8 a word fits, a dword gives -1.
  return at + n <= size ? int(n) : -1;
}

// Steps over operands instead of searching for FF, which may occur inside one. For 03 FF FF FF the
// short's word takes bytes 1 and 2, the end opcode is byte 3, and the length is 4.
int qbe_code_length(const uint8_t* code, size_t size) {
  for (size_t at = 0; at < size;) {
    const uint8_t op = code[at++];
    if (op == kOpEnd) return int(at);
    const int n = qbe_operand_bytes(op, code, size, at);
    if (n < 0) return -1;
    at += size_t(n);
  }
  return -1;
}

int eval_query_code(const uint8_t* code, size_t size, const QueryCurrentValue& current, QueryResult* out) {
  Frame f{code, size, 0, -1, &current, vm::value_depth(), false, kResultFailed, out};
  *out = QueryResult{};
  // Shared state, not the frame's: deliver_top_cell sets it, and the next run clears it, so it
  // must be read before another run starts.
  query_state().eval_blank = false;
  for (;;) {
    if (f.ip >= f.size) {
      f.failed = true;
      break;
    }
    const uint8_t op = f.code[f.ip++];
    // The whole operand is checked here, which lets the handlers read arg without bounds checks of
    // their own.
    const int n = qbe_operand_bytes(op, f.code, f.size, f.ip);
    if (n < 0) {
      f.failed = true;
      break;
    }
    const uint8_t* arg = f.code + f.ip;
    // Moved before the handler runs, since op_and_or counts its jump from here.
    f.ip += size_t(n);
    const Handler h = kOpcodes[op].handler ? kOpcodes[op].handler : op_undefined;
    if (!h(f, op, arg, n)) break;
  }
  // What the run left above its entry depth is dropped: the caller's cells
  // stay as they were.
  while (vm::value_depth() > f.base) vm::value_drop();
  return f.failed ? kResultFailed : f.result;
}

}  // namespace query
