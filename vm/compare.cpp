// vm/compare.cpp: comparisons and the logical operators.
//
// Classes: text (1 and 31), date (2), logical (24); every other type is a
// number. Operands of different classes are unequal: only <> is true.
// Blank rule: a blank is smaller than every value of its class and equal to
// another blank. Text goes through the sort order (storage/collation.h);
// dates and logicals compare as signed integers (two different true values
// are unequal); numbers compare exactly for < <= > >= and within the
// comparison tolerance for = and <> (so a = b and a > b can both hold).
#include <cmath>
#include <cstring>

#include "storage/collation.h"
#include "vm/convert.h"
#include "vm/operators.h"
#include "vm/swap_file.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/value_text.h"
#include "vm/vm_state.h"
#include "vm/whole_text.h"

namespace vm {

namespace {

enum class Class { Text, Date, Logical, Number };

Class class_of(uint16_t t) {
  switch (t) {
    case kTypeText:
    case kTypeLongString: return Class::Text;
    case kTypeDate: return Class::Date;
    case kTypeLogical: return Class::Logical;
    default: return Class::Number;
  }
}

int sign_result(int cmp, int op) {
  switch (op) {
    case kOpGreater: return cmp > 0;
    case kOpGreaterEq: return cmp >= 0;
    case kOpLess: return cmp < 0;
    case kOpLessEq: return cmp <= 0;
    case kOpEqual: return cmp == 0;
    case kOpNotEqual: return cmp != 0;
    default: return 0;
  }
}

template <typename T>
int compare_ints(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

constexpr uint32_t kLongPiece = 2048;

// Two long strings piece by piece; the first difference decides and a
// prefix is the smaller.
int compare_long_strings(const ValueCell& a, const ValueCell& b, int* cmp) {
  int32_t pa = cell_get<int32_t>(a, 0), pb = cell_get<int32_t>(b, 0);
  uint32_t na = cell_get<uint32_t>(a, 4), nb = cell_get<uint32_t>(b, 4);
  char ba[kLongPiece], bb[kLongPiece];
  for (uint32_t at = 0;; at += kLongPiece) {
    uint32_t ka = na > at ? (na - at < kLongPiece ? na - at : kLongPiece) : 0;
    uint32_t kb = nb > at ? (nb - at < kLongPiece ? nb - at : kLongPiece) : 0;
    if (ka == 0 || kb == 0) {
      *cmp = compare_ints(ka, kb);
      return 0;
    }
    if (swapfile_read(pa + static_cast<int32_t>(at), ba, ka) != 0) return 1;
    if (swapfile_read(pb + static_cast<int32_t>(at), bb, kb) != 0) return 1;
    uint32_t k = ka < kb ? ka : kb;
    int c = storage::collate_ops().compare_bytes(ba, bb, k);
    if (c != 0 || ka != kb) {
      *cmp = c != 0 ? c : compare_ints(ka, kb);
      return 0;
    }
  }
}

// A text operand up to the string work size.
std::string text_head(const ValueCell& c, const char* buf) {
  std::string t;
  if (c.type == kTypeLongString) {
    uint32_t n = cell_get<uint32_t>(c, 4);
    uint32_t work = vm_state().config.string_work_size;
    t.assign(n < work ? n : work, '\0');
    if (!t.empty() && swapfile_read(cell_get<int32_t>(c, 0), t.data(), static_cast<uint32_t>(t.size())) != 0)
      t.clear();
    t.resize(std::strlen(t.c_str()));
    return t;
  }
  const char* p = cell_text(c, buf);
  return p ? p : "";
}

int compare_texts(const ValueCell& l, const char* lb, const ValueCell& r, const char* rb, int op) {
  int cmp = 0;
  if (l.type == kTypeLongString && r.type == kTypeLongString) {
    if (compare_long_strings(l, r, &cmp) != 0) return 0;
    return sign_result(cmp, op);
  }
  std::string a = text_head(l, lb), b = text_head(r, rb);
  return sign_result(storage::collate_ops().compare(a.c_str(), b.c_str()), op);
}

int compare_numbers(const ValueCell& l, const ValueCell& r, int op) {
  if (l.type == kTypeShort && r.type == kTypeShort)
    return sign_result(compare_ints(cell_get<int16_t>(l), cell_get<int16_t>(r)), op);
  double a = cell_to_double(l), b = cell_to_double(r);
  if (op == kOpEqual) return numbers_nearly_equal(&a, &b);
  if (op == kOpNotEqual) return !numbers_nearly_equal(&a, &b);
  return sign_result(compare_ints(a, b), op);
}

bool text_is_empty(const ValueCell& c, const char* buf) {
  if (c.type != kTypeText || cell_is_blank(c)) return false;
  const char* p = cell_text(c, buf);
  return p == nullptr || *p == '\0';
}

}  // namespace

int numbers_nearly_equal(const double* a, const double* b) {
  return std::fabs(*a - *b) <= vm_state().config.compare_tolerance ? 1 : 0;
}

int number_fits_short(double x) { return (number_is_whole(x) && x >= -32767.0 && x < 32768.0) ? 1 : 0; }

int compare_blank_values(const ValueCell& left, const ValueCell& right, int op) {
  if (class_of(left.type) != class_of(right.type)) return op == kOpNotEqual;
  bool l = cell_is_blank(left), r = cell_is_blank(right);
  switch (op) {
    case kOpGreater: return !l && r;
    case kOpGreaterEq: return r;
    case kOpLess: return l && !r;
    case kOpLessEq: return l;
    case kOpEqual: return l && r;
    case kOpNotEqual: return !(l && r);
    default: return 0;
  }
}

int compare_typed_values(const ValueCell& left, const char* left_buf, const ValueCell& right,
                         const char* right_buf, int op, uint8_t* out) {
  int r = 0;
  Class c = class_of(left.type);
  if (c != class_of(right.type)) {
    r = op == kOpNotEqual;
  } else {
    switch (c) {
      case Class::Text: r = compare_texts(left, left_buf, right, right_buf, op); break;
      case Class::Date: r = sign_result(compare_ints(cell_get<int32_t>(left), cell_get<int32_t>(right)), op); break;
      case Class::Logical:
        r = sign_result(compare_ints(cell_get<int16_t>(left), cell_get<int16_t>(right)), op);
        break;
      case Class::Number: r = compare_numbers(left, right, op); break;
    }
  }
  *out = static_cast<uint8_t>(r);
  return r;
}

int expr_compare(int op) {
  ValueCell l{}, r{};
  TextBuf lb, rb;
  if (pop_deref(&r, &rb) != 0) return 1;
  if (pop_deref(&l, &lb) != 0) {
    cell_release(r);
    return 1;
  }
  if (text_is_empty(l, lb.s)) l.flags |= kCellBlank;
  if (text_is_empty(r, rb.s)) r.flags |= kCellBlank;
  uint8_t result = 0;
  if (cell_is_blank(l) || cell_is_blank(r)) {
    result = static_cast<uint8_t>(compare_blank_values(l, r, op));
  } else if (l.type == kTypeVarName || r.type == kTypeVarName) {
    std::string lt, rt;
    (void)cell_whole_text(l, lb.s, &lt);
    (void)cell_whole_text(r, rb.s, &rt);
    if (r.type == kTypeVarName) pattern_compare(lt, rt, op, &result);
    else pattern_compare(rt, lt, op, &result);
  } else {
    compare_typed_values(l, lb.s, r, rb.s, op, &result);
  }
  cell_release(l);
  cell_release(r);
  return push_logical(result) < 0 ? 1 : 0;
}

namespace {

// AND stops at False, OR at True.
int logical_short_circuit(bool stop_on) {
  ValueCell c{};
  if (pop_logical_arg(&c) != 0) return -1;
  bool v = cell_get<int16_t>(c) != 0;
  if (v != stop_on) return 0;
  return push_logical(cell_get<int16_t>(c)) < 0 ? -1 : 1;
}

}  // namespace

int expr_and() { return logical_short_circuit(false); }
int expr_or() { return logical_short_circuit(true); }

int expr_not() {
  ValueCell c{};
  if (pop_logical_arg(&c) != 0) return 1;
  return push_logical(cell_get<int16_t>(c) == 0 ? 1 : 0) < 0 ? 1 : 0;
}

int push_today() { return push_date(today_day_number()) < 0 ? 1 : 0; }

}  // namespace vm
