// vm/arithmetic.cpp: + - * / on the top two cells.
//
// Operand checks (a failing check shows its message and pushes nothing);
// "number" is a short, currency or number, and a blank number fails only
// while BLANKZERO is off:
//   +  text left: right must be text (8). date left: number right only (6
//      for text and dates, 12 for blanks and logicals). logical left: 7.
//      number left: number right (6 text or date, 12 blank or logical).
//   -  date left: date or number right (6 otherwise, 12 blanks); a blank
//      left date during a query gives a blank short. number left: number
//      right (6 date or other, 12 blank). other left: 9.
//   * /  number left and right (6 text, long string or date; 12 blanks,
//      logicals on the left).
// Results: short op short is a short while it fits (else a number); any
// currency operand makes currency; a date plus or minus a number is a date
// (the number truncated), a date minus a date is a count of days; text
// joins become a long string once they reach the string work size; x / 0
// is 0.
#include <cmath>
#include <cstring>

#include "vm/numbers.h"
#include "vm/operators.h"
#include "vm/swap_file.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"
#include "vm/whole_text.h"

namespace vm {

namespace {

constexpr uint32_t kJoinPiece = 4096;

bool blankzero() { return vm_state().stack.blankzero; }
bool is_number(const ValueCell& c) { return type_is_numeric(c.type); }
// A blank number that the checks refuse.
bool refused_blank(const ValueCell& c) { return is_number(c) && cell_is_blank(c) && !blankzero(); }
bool is_date(const ValueCell& c) { return c.type == kTypeDate; }
bool blank_date(const ValueCell& c) { return is_date(c) && cell_is_blank(c); }
bool live_date(const ValueCell& c) { return is_date(c) && !cell_is_blank(c); }
bool either_currency(const ValueCell& a, const ValueCell& b) {
  return a.type == kTypeCurrency || b.type == kTypeCurrency;
}

// The right operand where a number is wanted, after the left passed.
int check_number_right(const ValueCell& r, int other) {
  if (is_number(r)) return refused_blank(r) ? kMsgBlankOperand : 0;
  if (live_date(r)) return kMsgIncompatible;
  if (blank_date(r)) return kMsgBlankOperand;
  return other;
}

int check_add(const ValueCell& l, const ValueCell& r) {
  if (cell_is_text_class(l)) return cell_is_text_class(r) ? 0 : kMsgTextJoin;
  if (is_date(l)) {
    if (cell_is_blank(l)) return kMsgBlankOperand;
    if (cell_is_text_class(r) || live_date(r)) return kMsgIncompatible;
    if (blank_date(r) || r.type == kTypeLogical || refused_blank(r)) return kMsgBlankOperand;
    return is_number(r) ? 0 : kMsgIncompatible;
  }
  if (l.type == kTypeLogical) return kMsgLogicalInArithmetic;
  if (is_number(l)) {
    if (refused_blank(l)) return kMsgBlankOperand;
    if (cell_is_text_class(r)) return kMsgIncompatible;
    return check_number_right(r, kMsgBlankOperand);
  }
  return kMsgIncompatible;
}

int check_subtract(const ValueCell& l, const ValueCell& r) {
  if (is_date(l)) {
    if (cell_is_blank(l)) return kMsgBlankOperand;
    if (live_date(r)) return 0;
    if (blank_date(r)) return kMsgBlankOperand;
    if (is_number(r)) return refused_blank(r) ? kMsgBlankOperand : 0;
    return kMsgIncompatible;
  }
  if (is_number(l)) {
    if (refused_blank(l)) return kMsgBlankOperand;
    return check_number_right(r, kMsgIncompatible);
  }
  return kMsgNotNumericMinus;
}

int check_multiply(const ValueCell& l, const ValueCell& r) {
  if (cell_is_text_class(l) || live_date(l))
    return (blank_date(r) || refused_blank(r)) ? kMsgBlankOperand : kMsgIncompatible;
  if (is_number(l)) {
    if (refused_blank(l)) return kMsgBlankOperand;
    return check_number_right(r, kMsgIncompatible);
  }
  return kMsgBlankOperand;
}

// Pops right then left, resolved. 0, or 1 after a message.
int pop_operands(ValueCell* l, TextBuf* lb, ValueCell* r, TextBuf* rb) {
  if (pop_deref(r, rb) != 0) return 1;
  if (pop_deref(l, lb) != 0) {
    cell_release(*r);
    return 1;
  }
  return 0;
}

int push_whole(int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX) return push_integer(static_cast<int32_t>(v));
  return push_number(static_cast<double>(v));
}

// A day number moved by a count; outside 32 bits the date is blank rather
// than a wrapped or undefined value.
int push_date_moved(int32_t date, int64_t by) {
  if (by < -(int64_t{1} << 33) || by > (int64_t{1} << 33)) return push_blank_date();
  int64_t d = static_cast<int64_t>(date) + by;
  if (d <= INT32_MIN || d > INT32_MAX) return push_blank_date();
  return push_date(static_cast<int32_t>(d));
}

int64_t whole_of(const ValueCell& c) {
  if (c.type == kTypeShort) return cell_get<int16_t>(c);
  double x = truncate_number(cell_get<double>(c));
  if (!(x > -9.2e18 && x < 9.2e18)) return INT64_MIN;
  return static_cast<int64_t>(x);
}

int push_typed_number(double v, bool currency) { return currency ? push_currency(v) : push_number(v); }

// Writes a joined text into a new swap block in pieces.
int push_joined_long(const std::string& a, const std::string& b) {
  uint32_t length = static_cast<uint32_t>(a.size() + b.size());
  int32_t pos = 0;
  uint32_t slack = 0;
  if (swapfile_alloc(&pos, length, &slack) != 0) {
    vm_message(kMsgNoSwapRoom);
    return 1;
  }
  std::string joined = a + b;
  for (uint32_t at = 0; at < length; at += kJoinPiece) {
    uint32_t n = length - at < kJoinPiece ? length - at : kJoinPiece;
    if (swapfile_write(pos + static_cast<int32_t>(at), joined.data() + at, n) != 0) {
      (void)swapfile_free(pos, length + slack);
      return 1;
    }
  }
  return push_long_string(pos, length, slack) < 0 ? 1 : 0;
}

// The text of a text cell that is not a long string, "" when blank.
const char* short_text(const ValueCell& c, const char* buf) {
  const char* t = cell_is_blank(c) ? nullptr : cell_text(c, buf);
  return t ? t : "";
}

int join_texts(const ValueCell& l, const char* lb, const ValueCell& r, const char* rb) {
  // Two texts that stay short are joined in a buffer of the stack and
  // pushed from there: their sources may lie in the heap block the push
  // takes.
  if (l.type == kTypeText && r.type == kTypeText) {
    const char* a = short_text(l, lb);
    const char* b = short_text(r, rb);
    const size_t na = std::strlen(a), nb = std::strlen(b);
    if (na + nb < vm_state().config.string_work_size && na + nb < kTextBufSize) {
      char joined[kTextBufSize];
      std::memcpy(joined, a, na);
      std::memcpy(joined + na, b, nb);
      joined[na + nb] = '\0';
      return push_string_len(joined, static_cast<uint32_t>(na + nb) + 1) < 0 ? 1 : 0;
    }
  }
  std::string a, b;
  int bad = cell_whole_text(l, lb, &a) | cell_whole_text(r, rb, &b);
  bool any_long = l.type == kTypeLongString || r.type == kTypeLongString;
  cell_release(l);
  cell_release(r);
  if (bad) return 1;
  size_t total = a.size() + b.size();
  if (!any_long && total < vm_state().config.string_work_size) {
    std::string joined = a + b;
    return push_string_len(joined.c_str(), static_cast<uint32_t>(total) + 1) < 0 ? 1 : 0;
  }
  return push_joined_long(a, b);
}

int add_values(const ValueCell& l, const char* lb, const ValueCell& r, const char* rb) {
  if (cell_is_text_class(l)) return join_texts(l, lb, r, rb);
  if (is_date(l)) return push_date_moved(cell_get<int32_t>(l), whole_of(r)) < 0 ? 1 : 0;
  if (l.type == kTypeShort && r.type == kTypeShort)
    return push_whole(int64_t{cell_get<int16_t>(l)} + cell_get<int16_t>(r)) < 0 ? 1 : 0;
  return push_typed_number(cell_to_double(l) + cell_to_double(r), either_currency(l, r)) < 0 ? 1 : 0;
}

int subtract_values(const ValueCell& l, const ValueCell& r) {
  if (is_date(l)) {
    if (is_date(r)) return push_whole(int64_t{cell_get<int32_t>(l)} - cell_get<int32_t>(r)) < 0 ? 1 : 0;
    int64_t by = whole_of(r);
    return push_date_moved(cell_get<int32_t>(l), by == INT64_MIN ? INT64_MAX : -by) < 0 ? 1 : 0;
  }
  if (l.type == kTypeShort && r.type == kTypeShort)
    return push_whole(int64_t{cell_get<int16_t>(l)} - cell_get<int16_t>(r)) < 0 ? 1 : 0;
  return push_typed_number(cell_to_double(l) - cell_to_double(r), either_currency(l, r)) < 0 ? 1 : 0;
}

int multiply_values(const ValueCell& l, const ValueCell& r) {
  bool currency = either_currency(l, r);
  if ((cell_is_blank(l) || cell_is_blank(r)) && blankzero())
    return (currency ? push_currency(0) : push_short(0)) < 0 ? 1 : 0;
  if (l.type == kTypeShort && r.type == kTypeShort)
    return push_whole(int64_t{cell_get<int16_t>(l)} * cell_get<int16_t>(r)) < 0 ? 1 : 0;
  return push_typed_number(cell_to_double(l) * cell_to_double(r), currency) < 0 ? 1 : 0;
}

bool near_zero(const ValueCell& c) {
  if (c.type == kTypeShort) return cell_get<int16_t>(c) == 0;
  double x = cell_get<double>(c), zero = 0;
  return numbers_nearly_equal(&x, &zero) != 0;
}

int divide_values(const ValueCell& l, const ValueCell& r) {
  bool currency = either_currency(l, r);
  if ((cell_is_blank(l) || cell_is_blank(r)) && blankzero()) return push_short(0) < 0 ? 1 : 0;
  if (near_zero(l)) return (l.type == kTypeCurrency ? push_currency(0) : push_short(0)) < 0 ? 1 : 0;
  if (near_zero(r)) return (currency ? push_currency(0) : push_short(0)) < 0 ? 1 : 0;
  double q = cell_to_double(l) / cell_to_double(r);
  if (l.type == kTypeShort && r.type == kTypeShort) {
    if (number_fits_short(q)) return push_short(static_cast<int16_t>(std::trunc(q))) < 0 ? 1 : 0;
    return push_number(q) < 0 ? 1 : 0;
  }
  return push_typed_number(q, currency) < 0 ? 1 : 0;
}

// Pops, checks, then runs the operation (which releases what it reads).
int run_arithmetic(char op) {
  ValueCell l{}, r{};
  TextBuf lb, rb;
  if (pop_operands(&l, &lb, &r, &rb) != 0) return 1;
  if (op == '-' && blank_date(l) && vm_state().format.query_evaluating) {
    cell_release(r);
    return push_blank_short() < 0 ? 1 : 0;
  }
  if (int msg = arithmetic_check(op, l, r); msg != 0) {
    cell_release(l);
    cell_release(r);
    vm_message(msg);
    return 1;
  }
  switch (op) {
    case '+': return add_values(l, lb.s, r, rb.s);
    case '-': return subtract_values(l, r);
    case '*': return multiply_values(l, r);
    default: return divide_values(l, r);
  }
}

}  // namespace

int arithmetic_check(char op, const ValueCell& left, const ValueCell& right) {
  switch (op) {
    case '+': return check_add(left, right);
    case '-': return check_subtract(left, right);
    default: return check_multiply(left, right);
  }
}

int expr_add() { return run_arithmetic('+'); }
int expr_subtract() { return run_arithmetic('-'); }
int expr_multiply() { return run_arithmetic('*'); }
int expr_divide() { return run_arithmetic('/'); }

}  // namespace vm
