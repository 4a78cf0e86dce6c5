// query/query_eval_primitives.cpp: the routines behind the evaluator's
// opcodes and its three entries: the current field's value, element values,
// summaries read from the accumulators, set comparisons through the grouping
// step, patterns, the fast text and element compares, LIKE, and the result.
//
// Accumulator layout (one per summarized field, kAccumulatorBytes):
//   0 count of distinct (32-bit)   4 count of all (32-bit)
//   8 sum of distinct   16 sum of all   24 average of distinct   32 average of all
//     (8 bytes: a double; a 32-bit integer for dates)
//   40 maximum (256, native form)   296 minimum   552 the single value (first byte 1: values differ)
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "query/qbe_token.h"
#include "query/query_compile.h"
#include "query/query_eval.h"
#include "query/query_eval_internal.h"
#include "query/query_services.h"
#include "storage/collation.h"
#include "storage/memo_fields.h"
#include "storage/memo_search.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/value_match.h"
#include "storage/value_match_record.h"
#include "vm/convert.h"
#include "vm/record_field_value.h"
#include "vm/swap_file.h"
#include "vm/value_stack.h"

namespace query {
namespace {

// The callers' buffers are one byte longer, 257, so that a full start of 256 characters still has
// room for its zero byte.
constexpr int kMemoStart = 256;
constexpr int kMsgLockedByOther = 348;
// Returned in place of a value type; push_summary_from turns it into a short 0.
constexpr int kNoSingleGroup = 100;

bool is_text_type(uint8_t t) { return t == kTypeA || t == kTypeMemo; }

// A field of a table's current record: its info and bytes (null: no record).
struct FieldAt {
  QueryFieldInfo info;
  const uint8_t* bytes = nullptr;
};
// False means the field is unknown. A table without a current record still answers true, with null
// bytes, so callers have to test bytes as well.
bool field_at(int16_t table, int field0, FieldAt* out) {
  if (!query_field_info(table, field0, &out->info)) return false;
  const uint8_t* record = query_current_record(table);
  const int offset = query_field_offset(table, field0);
  out->bytes = record && offset >= 0 ? record + offset : nullptr;
  return true;
}

// The memo layer's lock refused after its retries: the query ends.
[[noreturn]] void memo_locked(int16_t table) { query_run_error(kMsgLockedByOther, {query_table_name(table)}); }

// Pushes a stored field value (blank when all zero); 0 or 1.
int push_stored_field(int16_t table, int field0, const FieldAt& f) {
  // A missing record and an all-zero value both become length 0, which is how a blank is handed
  // on.
  const uint32_t n = f.bytes && !storage::stored_is_blank(f.bytes, f.info.width) ? f.info.width : 0;
  const int i = vm::push_record_field_value(table, field0, f.info.type, f.bytes, n, 1);
  // Tested before the sign of i: memo_locked does not return, so a refused lock ends the query
  // instead of turning into a plain status of 1.
  if (i == vm::kFieldValueLocked) memo_locked(table);
  return i < 0 ? 1 : 0;
}

// No table, no bytes and length 0: just the type is given, so the blank cell has the type the real
// value would have had.
int push_blank_of(uint8_t type) {
  return vm::push_record_field_value(-1, 0, type, nullptr, 0, 1) < 0 ? 1 : 0;
}

// A native value of a value type (9: a 32-bit count or long) pushed.
int push_native(int type, const uint8_t* v, int width) {
  switch (type) {
    // The code qbe_aggregate_value uses for counts and longs; it is widened to a number cell here.
    case 9: {
      int32_t n;
      std::memcpy(&n, v, 4);
      return vm::push_number(double(n)) < 0 ? 1 : 0;
    }
    default:
      return vm::push_record_field_value(-1, 0, uint8_t(type), v, uint32_t(width), 2) < 0 ? 1 : 0;
  }
}

// The eight stored bytes of a number from a stored short, long, date,
// currency or number.
void stored_as_number(const uint8_t* p, uint8_t type, uint8_t out[8]) {
  double v = 0;
  if (type == kTypeS) {
    // stored_to_short converts in place, so it works on a copy and the record stays untouched.
    uint8_t b[2] = {p[0], p[1]};
    storage::stored_to_short(b);
    int16_t s;
    std::memcpy(&s, b, 2);
    v = s;
  } else if (type == kTypeD || type == kTypeL) {
    v = storage::stored_long_value(p);
  } else {
    v = storage::stored_double_value(p);
  }
  // Back into stored form, so that compare_stored can work on the bytes: a short 5 and a number
  // 5.0 both end as the stored double 5.
  storage::store_double(v, out);
}

// Maps byte by byte through the collation, so the length stays the same. The cast to uint8_t keeps
// characters from 80 up from arriving as negative numbers.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(storage::collate_ops().to_upper(uint8_t(c)));
  return out;
}

// Null for a number outside the element list, which code can produce freely. The pointer goes into
// the run's vector and is lost when that is resized.
ExampleElement* element_record(int e) {
  QueryContext& run = query_state().run;
  if (e < 0 || e >= run.element_count || size_t(e) >= run.elements.size()) return nullptr;
  return &run.elements[size_t(e)];
}

}  // namespace

int qbe_context_field_value(uint8_t* out, int size, int* length) {
  const QueryEvalContext& ctx = query_state().eval;
  *length = 0;
  FieldAt f;
  if (!field_at(ctx.table, ctx.field, &f)) return 0;
  // No record and a blank value look alike to the caller: the field's type with length 0. Type 0
  // is kept for an unknown field or a memo that could not be read.
  if (!f.bytes || storage::stored_is_blank(f.bytes, f.info.width)) return f.info.type;
  if (f.info.type == kTypeMemo) {
    // The first bytes only, ended by a zero byte: a condition on a memo is
    // tested on its start.
    const int room = std::min(size - 1, kMemoStart);
    // The reference is the tail of the field; the bytes before it hold the inline text.
    const uint8_t* ref = f.bytes + f.info.width - storage::kBlobRefBytes;
    if (f.info.width < storage::kBlobRefBytes) return f.info.type;
    if (storage::memo_outside_length(ref, f.info.width) == 0) {
      const int inline_part = f.info.width - int(storage::kBlobRefBytes);
      // Inline text ends at its first zero byte or, without one, fills the whole inline part.
      const void* nul = std::memchr(f.bytes, 0, size_t(inline_part));
      *length = std::min(room, nul ? int(static_cast<const uint8_t*>(nul) - f.bytes) : inline_part);
      std::memcpy(out, f.bytes, size_t(*length));
    } else {
      storage::BlobRef r;
      storage::blob_ref_decode(ref, &r);
      std::vector<uint8_t> start;
      if (platform::Status s = storage::blob_read_start(ctx.table, r, &start); !s.ok()) {
        // A lock held elsewhere ends the query; other read errors are reported and answered with
        // type 0.
        if (s.code == platform::Code::Locked) memo_locked(ctx.table);
        query_report_internal(storage::storage_state().last_internal_error);
        return 0;
      }
      *length = std::min(room, int(start.size()));
      std::memcpy(out, start.data(), size_t(*length));
    }
    // room is at most size - 1, so the zero byte fits.
    out[*length] = 0;
    return f.info.type;
  }
  *length = std::min(size, int(f.info.width));
  // Cut to the buffer and not terminated. The callers here pass zeroed buffers, so the bytes after
  // the value read as zero.
  std::memcpy(out, f.bytes, size_t(*length));
  return f.info.type;
}

int push_context_field() {
  uint8_t buf[kMemoStart + 1] = {};
  int length = 0;
  int type = qbe_context_field_value(buf, sizeof buf, &length);
  if (type == 0) {
    query_report_internal(32244);
    return 1;
  }
  // A memo is its start, as alphanumeric text.
  if (type == kTypeMemo) type = kTypeA;
  return vm::push_record_field_value(query_state().eval.table, query_state().eval.field, uint8_t(type), buf,
                                     uint32_t(length), 1) < 0
             ? 1
             : 0;
}

int qbe_element_value(int e) {
  const ExampleElement* el = element_record(e);
  // A negative bound_field marks an element not bound to a field; it has no value to give.
  if (!el || el->bound_field < 0) {
    query_report_internal(32245);
    return 1;
  }
  const QueryEvalContext& ctx = query_state().eval;
  // An element carried in the answer is read from the answer record while there is one, otherwise
  // from the current record of the table it is bound to.
  if (el->answer_field != kNone8 && ctx.answer_record) {
    QueryFieldInfo info;
    const int offset = query_field_offset(ctx.answer_table, el->answer_field);
    if (!query_field_info(ctx.answer_table, el->answer_field, &info) || offset < 0) {
      query_report_internal(32245);
      return 1;
    }
    FieldAt f{info, ctx.answer_record + offset};
    return push_stored_field(ctx.answer_table, el->answer_field, f);
  }
  FieldAt f;
  if (!field_at(el->bound_table, el->bound_field, &f)) {
    query_report_internal(32245);
    return 1;
  }
  // While a join runs, an element that is not in the answer can be read from the left table alone;
  // bound to another table it counts as blank, in its own type.
  if (el->answer_field == kNone8 && ctx.join_running && el->bound_table != ctx.join_left_table)
    return push_blank_of(f.info.type);
  return push_stored_field(el->bound_table, el->bound_field, f);
}

int qbe_aggregate_value(const uint8_t* acc, int code, uint8_t type, uint8_t* out, int* width, bool* blank) {
  // Copied out because an accumulator may start at any byte offset.
  int32_t distinct = 0, all = 0;
  std::memcpy(&distinct, acc, 4);
  std::memcpy(&all, acc + 4, 4);
  *blank = false;
  // Counts are answered before the blank test, because a count of 0 is a value.
  if (code == kTokCount || code == kTokCountAll) {
    std::memcpy(out, code == kTokCount ? acc : acc + 4, 4);
    *width = 4;
    return 9;
  }
  *blank = distinct == 0 && all == 0;
  // Text maxima and minima are copied as 255 bytes and then cut at their first zero, so out must
  // have room for 255.
  auto native_width = [&] { return type == kTypeD || type == kTypeL ? 4 : type == kTypeS ? 2 : type == kTypeA ? 255 : 8; };
  int at = 0;
  switch (code) {
    case kTokAverage: at = 32; break;
    case kTokAverageUnique: at = 24; break;
    case kTokSum: at = 16; break;
    case kTokSumUnique: at = 8; break;
    case kTokMax: case kTokMaxAll: at = 40; break;
    case kTokMin: case kTokMinAll: at = 296; break;
    case kTokGroupCount:
      // The group holds more than one value, so there is no single one to return.
      if (acc[552] == 1) return kNoSingleGroup;
      at = 552;
      break;
    default:
      return -1;
  }
  // Offsets up to 32 are sums and averages, which have their own types; the higher ones hold
  // values in the field's native form.
  if (at <= 32) {
    // Sums and averages: day numbers for dates, else doubles.
    if (type == kTypeD) {
      std::memcpy(out, acc + at, 4);
      *width = 4;
      return kTypeD;
    }
    std::memcpy(out, acc + at, 8);
    *width = 8;
    // Sums and averages are kept as doubles, so those of a short field come out as a number of
    // width 8; currency alone keeps its type.
    return type == kTypeCur ? kTypeCur : kTypeN;
  }
  *width = native_width();
  std::memcpy(out, acc + at, size_t(*width));
  if (type == kTypeA) {
    const void* nul = std::memchr(out, 0, size_t(*width));
    *width = nul ? int(static_cast<const uint8_t*>(nul) - out) : *width;
    return kTypeA;
  }
  return type == kTypeL ? 9 : type;
}

namespace {

int push_summary_from(const uint8_t* acc, uint8_t code, uint8_t type) {
  uint8_t v[256] = {};
  int width = 0;
  bool blank = false;
  const int t = qbe_aggregate_value(acc, code, type, v, &width, &blank);
  // Differing values push a short 0 instead of failing the run.
  if (t == kNoSingleGroup) return vm::push_short(0) < 0 ? 1 : 0;
  if (t < 0) {
    query_report_internal(32220);
    return 1;
  }
  // Code 9 is no field type, so its blank is pushed as a number. Counts are not blank, so this
  // concerns longs.
  if (blank) return push_blank_of(uint8_t(t == 9 ? kTypeN : t));
  return push_native(t, v, width);
}

}  // namespace

int push_field_summary(uint8_t code) {
  QueryState& qs = query_state();
  const QueryEvalContext& ctx = qs.eval;
  // On the answer side the field number comes from the answer instead of the scanned table; either
  // one indexes the row's fields below.
  const int field = ctx.answer_side ? ctx.answer_field : ctx.field;
  if (ctx.step_row < 0 || size_t(ctx.step_row) >= qs.run.rows.size()) {
    query_report_internal(32220);
    return 1;
  }
  const QueryRow& row = qs.run.rows[size_t(ctx.step_row)];
  if (field < 0 || size_t(field) >= row.fields.size()) {
    query_report_internal(32220);
    return 1;
  }
  const QueryField& qf = row.fields[size_t(field)];
  QueryFieldInfo info;
  // An index here, counted in whole accumulators. A negative one wraps in this product, but the
  // test below looks at its sign first and at is not used.
  const size_t at = size_t(qf.accumulator) * size_t(kAccumulatorBytes);
  if (qf.accumulator < 0 || at + kAccumulatorBytes > qs.run.accumulators.size() ||
      !query_field_info(row.table, qf.field, &info)) {
    query_report_internal(32220);
    return 1;
  }
  return push_summary_from(qs.run.accumulators.data() + at, code, info.type);
}

int push_element_summary(int16_t element, uint8_t code) {
  const ExampleElement* el = element_record(element);
  const std::vector<uint8_t>& arena = query_state().run.arena;
  // Unlike a field's, an element's accumulator is a byte offset into the arena, so it is not
  // multiplied by the size.
  if (!el || el->accumulator < 0 || size_t(el->accumulator) + kAccumulatorBytes > arena.size()) {
    query_report_internal(32220);
    return 1;
  }
  return push_summary_from(arena.data() + el->accumulator, code, el->type);
}

bool pop_element_number(uint16_t base, int16_t* element) {
  // Fails without a report of its own when the run has no cell left above base.
  if (vm::value_depth() <= base) return false;
  const vm::ValueCell c = *vm::value_top();
  vm::value_drop();
  // The cell is already off the stack, so a wrong type uses it up as well.
  if (c.type != vm::kTypeShort) {
    query_report_internal(32207);
    return false;
  }
  *element = vm::cell_get<int16_t>(c);
  return true;
}

// Knows nothing of the run's base: the opcodes check has_operand_cell before calling it.
bool pop_cell_text(std::string* out, bool* blank) {
  const vm::ValueCell* top = vm::value_top();
  if (!top) return false;
  const vm::ValueCell c = *top;
  *blank = vm::cell_is_blank(c);
  out->clear();
  if (!*blank) {
    if (c.type == vm::kTypeText || c.type == vm::kTypeVarName || c.type == vm::kTypeMemo) {
      const char* t = vm::cell_text(c, nullptr);
      if (t) out->assign(t);
    } else if (c.type == vm::kTypeLongString) {
      // The payload holds the swap reference in its first four bytes and the length in the next
      // four. Longer text is cut to the text buffer's size, and a failed read leaves the text
      // empty without failing the call.
      const uint32_t n = std::min<uint32_t>(vm::cell_get<uint32_t>(c, 4), vm::kTextBufSize);
      out->resize(n);
      if (vm::swapfile_read(vm::cell_get<int32_t>(c, 0), out->data(), n) != 0) out->clear();
    } else if (c.type == vm::kTypeShort || c.type == vm::kTypeDate || vm::type_is_numeric(c.type)) {
      *out = vm::field_value_text(c.type, c.payload);
    }
  }
  // Dropped last, because the text above is read through the copied cell while the stack still
  // holds the original.
  vm::value_drop();
  return true;
}

bool set_comparison(int16_t element, uint8_t op, int* truth) {
  const ExampleElement* el = element_record(element);
  if (!el || el->bound_field < 0) {
    query_report_internal(32245);
    return false;
  }
  const QueryGroupOps* g = query_state().group;
  // Only the grouping step compares sets; outside it no set is loaded.
  if (!g || !g->set_compare) {
    query_report_internal(32245);
    return false;
  }
  const int r = g->set_compare(el->bound_table, el->bound_field, op);
  // A negative answer fails the comparison and leaves truth unset.
  if (r < 0) return false;
  *truth = r;
  return true;
}

bool context_field_matches(const std::string& pattern) {
  const QueryEvalContext& ctx = query_state().eval;
  FieldAt f;
  // Without a record nothing matches. A blank field goes on, so a pattern that accepts empty text
  // can match it.
  if (!field_at(ctx.table, ctx.field, &f) || !f.bytes) return false;
  const std::string pat = upper(pattern);
  std::string text;
  if (f.info.type == kTypeA) {
    // A value that fills its field has no zero byte; its width is then its length.
    const void* nul = std::memchr(f.bytes, 0, f.info.width);
    text.assign(reinterpret_cast<const char*>(f.bytes), nul ? size_t(static_cast<const uint8_t*>(nul) - f.bytes)
                                                            : f.info.width);
  } else if (f.info.type == kTypeMemo) {
    if (f.info.width < storage::kBlobRefBytes) return false;
    const uint8_t* ref = f.bytes + f.info.width - storage::kBlobRefBytes;
    if (storage::memo_outside_length(ref, f.info.width) != 0) {
      storage::BlobRef r;
      storage::blob_ref_decode(ref, &r);
      uint32_t unused = 0;
      // Text kept outside the record is matched by the memo layer instead of being loaded here.
      // Any answer but 1, errors included, counts as no match.
      return storage::blob_match_text(ctx.table, pat, storage::MemoSearchMode::Pattern, r, false, &unused) == 1;
    }
    const size_t inline_part = f.info.width - storage::kBlobRefBytes;
    const void* nul = std::memchr(f.bytes, 0, inline_part);
    text.assign(reinterpret_cast<const char*>(f.bytes),
                nul ? size_t(static_cast<const uint8_t*>(nul) - f.bytes) : inline_part);
  } else {
    // Other types are matched on their text form; if that cannot be made the field does not match.
    const storage::ValueTextHooks& h = storage::storage_state().value_text;
    char shown[256] = {};
    if (!h.value_to_text || h.value_to_text(f.bytes, f.info.type, f.info.width, shown, sizeof shown) != 0) return false;
    text = shown;
  }
  return storage::match_text(pat, upper(text));
}

// The constant's length decides how much is compared. Bytes past the field's end, or of a null
// field, read as zero: "ab" equals "ab" 00 00, and "abc" equals a two-byte "ab". Greater and less
// hold as far as the stored form sorts as unsigned bytes.
int compare_stored(const uint8_t* field, int length, const uint8_t* constant, int n) {
  for (int i = 0; i < n; ++i) {
    const uint8_t a = field && i < length ? field[i] : 0;
    if (a != constant[i]) return a < constant[i] ? -1 : 1;
  }
  return 0;
}

bool compare_verdict(int kind, int cmp) {
  switch (kind) {
    case kTokGreater: return cmp > 0;
    case kTokLess: return cmp < 0;
    case kTokGreaterEqual: return cmp >= 0;
    case kTokLessEqual: return cmp <= 0;
    case kTokEqual: return cmp == 0;
    // Stands for not equal, and takes any other kind too.
    default: return cmp != 0;
  }
}

namespace {

}  // namespace

bool fast_text_compare(const QueryCurrentValue& v, int kind, const uint8_t* constant, int n) {
  // A first byte of zero is enough to make a text field empty, whatever follows it.
  const bool empty_field = v.length <= 0 || !v.bytes || v.bytes[0] == 0;
  if (empty_field) {
    const bool empty_constant = n == 0 || constant[0] == 0;
    // An empty field has fixed answers and skips the collation: neither greater nor less than any
    // constant, yet both >= and <= hold. Equality alone looks at whether the constant is empty
    // too.
    switch (kind) {
      case kTokGreater: case kTokLess: return false;
      case kTokGreaterEqual: case kTokLessEqual: return true;
      case kTokEqual: return empty_constant;
      default: return !empty_constant;
    }
  }
  // Both sides in cleared buffers of the longer length: a field and a
  // constant padded with zeros compare as their texts do.
  int length = std::min(v.length, kQueryResultBytes);
  // The compare normally covers the field's length. When the other side declares a different
  // length, equality widens to the constant's: a field of 5 holding "smith" against "smithson" of
  // 8 then covers 8 bytes, and the zeros after "smith" make them differ.
  if (kind == kTokEqual || kind == kTokNotEqual)
    if (v.compare_length >= 0 && v.compare_length != v.length) length = std::max(length, std::min(n, kQueryResultBytes));
  uint8_t a[kQueryResultBytes] = {}, b[kQueryResultBytes] = {};
  // Both copies stop at the compared length, which is at most the buffers' 256 bytes.
  std::memcpy(a, v.bytes, size_t(std::min(v.length, length)));
  std::memcpy(b, constant, size_t(std::min(n, length)));
  const int cmp = storage::collate_ops().compare_bytes(a, b, size_t(length));
  return compare_verdict(kind, cmp);
}

bool element_field_compare(const QueryCurrentValue& v, int kind, int element, int* truth) {
  const ExampleElement* el = element_record(element);
  FieldAt f;
  if (!el || el->bound_field < 0 || !field_at(el->bound_table, el->bound_field, &f)) {
    query_report_internal(32245);
    return false;
  }
  uint8_t zero[kQueryResultBytes] = {};
  // An element whose table has no current record compares as all zeros, that is as a blank.
  const uint8_t* e = f.bytes ? f.bytes : zero;
  const int width = f.info.width;
  if (is_text_type(f.info.type)) {
    // A copy, because the current value is shared by the whole run and must not keep this
    // compare_length.
    QueryCurrentValue t = v;
    if (kind == kTokEqual || kind == kTokNotEqual) t.compare_length = width;
    *truth = fast_text_compare(t, kind, e, width) ? 1 : 0;
    return true;
  }
  if (f.info.type == v.type) {
    *truth = compare_verdict(kind, compare_stored(v.bytes, v.length, e, width)) ? 1 : 0;
    return true;
  }
  // Different types compare as numbers: a short, a day number and a double
  // have stored forms of different widths.
  uint8_t a[8] = {}, b[8] = {};
  uint8_t field_bytes[8] = {};
  // Padded to eight bytes first, so that converting a value shorter than its type needs does not
  // read past its end.
  std::memcpy(field_bytes, v.bytes, size_t(std::clamp(v.length, 0, 8)));
  if (v.length > 0 && !storage::stored_is_blank(field_bytes, size_t(std::min(v.length, 8))))
    stored_as_number(field_bytes, v.type, a);
  // A blank stays eight zero bytes: equal to another blank but different from a stored 0, which is
  // not all zeros.
  if (!storage::stored_is_blank(e, size_t(width))) stored_as_number(e, f.info.type, b);
  *truth = compare_verdict(kind, compare_stored(a, 8, b, 8)) ? 1 : 0;
  return true;
}

// Reads the top cell without a check; op_end has made sure that the run owns one. The cell leaves
// the stack in every case.
int deliver_top_cell(QueryResult* r) {
  const vm::ValueCell c = *vm::value_top();
  // Set here and not cleared; eval_query_code clears it at the start of each run.
  if (vm::cell_is_blank(c)) query_state().eval_blank = true;
  int type = c.type;
  switch (c.type) {
    case vm::kTypeText: case vm::kTypeMemo: {
      const char* t = vm::cell_text(c, nullptr);
      // Text beyond 256 bytes is cut, and no zero byte is added: length alone marks the end.
      const size_t n = t ? std::min(std::strlen(t), size_t(kQueryResultBytes)) : 0;
      if (n) std::memcpy(r->bytes, t, n);
      r->length = int(n);
      type = vm::kTypeText;
      break;
    }
    case vm::kTypeDate: r->length = 4; std::memcpy(r->bytes, c.payload, 4); break;
    case vm::kTypeShort: case vm::kTypeLogical: r->length = 2; std::memcpy(r->bytes, c.payload, 2); break;
    case vm::kTypeCurrency: case vm::kTypeNumber: r->length = 8; std::memcpy(r->bytes, c.payload, 8); break;
    case vm::kTypeLongString:
      // The caller takes over the swap block: popped without release.
      r->length = 12;
      std::memcpy(r->bytes, c.payload, 12);
      (void)vm::value_pop();
      return type;
    default:
      // A type the buffer has no form for, such as a pattern cell, answers -1.
      type = kResultFailed;
  }
  vm::value_drop();
  return type;
}

// A likeness by letters, not wildcards. First letters must agree; then at least half of the
// value's letters must occur in the pattern, and a last test weighs where the value's last letter
// stands. "SMITH" like "SMYTHE": S, M, T and H give d = 4 of 5; H stands 2 from the pattern's end,
// so f = 2 and |2 - 5| = 3 exceeds 1. True. "SMITH" like "SMALL" has d = 2, below 2.5, and is
// false.
bool qbe_like_match(std::string_view value_in, std::string_view pattern_in) {
  if (value_in.empty() || pattern_in.empty()) return false;
  const std::string value = upper(value_in), pattern = upper(pattern_in);
  if (value[0] != pattern[0]) return false;
  const size_t e = value.size();
  size_t d = 1;
  // Neither order nor repetition matters: each letter of the value is looked up on its own, from
  // the pattern's second character on.
  for (size_t i = 1; i < e; ++i)
    if (pattern.find(value[i], 1) != std::string::npos) ++d;
  // Used as it stands for a value of one letter: "A" like "A" has f = 0 and passes, "A" like "AB"
  // has f = 1, a difference of 0, and fails.
  size_t f = pattern.size() - 1;
  if (e > 1) {
    const size_t at = pattern.find(value[e - 1], 1);
    f = at == std::string::npos ? 0 : pattern.size() - at;
  }
  const double fe = std::fabs(double(f) - double(e));
  return double(d) >= 0.5 * double(e) && fe > 0.5 * double(f);
}

// The three entries.

int eval_query_condition(int32_t code) {
  QueryState& qs = query_state();
  // An offset outside the arena counts as a false condition and runs nothing.
  if (code < 0 || size_t(code) >= qs.run.arena.size()) return 0;
  uint8_t buf[kMemoStart + 1] = {};
  int length = 0;
  int type = qbe_context_field_value(buf, sizeof buf, &length);
  if (type == kTypeMemo) type = kTypeA;
  QueryCurrentValue cur{buf, length, -1, uint8_t(type)};
  QueryResult r;
  // The size given is the rest of the arena, just an outer bound: the code's own end opcode stops
  // the run.
  const int t = eval_query_code(qs.run.arena.data() + code, qs.run.arena.size() - size_t(code), cur, &r);
  // A failed run or a result of another type counts as false. A short is returned as it is, so
  // callers should test for non-zero.
  if (t != kResultLogical && t != vm::kTypeShort) return 0;
  int16_t truth = 0;
  std::memcpy(&truth, r.bytes, 2);
  return truth;
}

int eval_query_value(int32_t code, uint8_t wanted_type, QueryResult* out) {
  QueryState& qs = query_state();
  qs.eval_blank = false;
  *out = QueryResult{};
  // No code means a blank value, and out has already been cleared.
  if (code < 0 || size_t(code) >= qs.run.arena.size()) return 1;
  uint8_t buf[kMemoStart + 1] = {};
  int length = 0;
  int type = qbe_context_field_value(buf, sizeof buf, &length);
  if (type == kTypeMemo) type = kTypeA;
  QueryCurrentValue cur{buf, length, -1, uint8_t(type)};
  const int t = eval_query_code(qs.run.arena.data() + code, qs.run.arena.size() - size_t(code), cur, out);
  // A short is widened to the 8-byte double that number and currency fields expect.
  if (t == vm::kTypeShort && (wanted_type == kTypeN || wanted_type == kTypeCur)) {
    int16_t s;
    std::memcpy(&s, out->bytes, 2);
    const double d = s;
    std::memcpy(out->bytes, &d, 8);
    out->length = 8;
  } else if ((t == vm::kTypeNumber || t == vm::kTypeCurrency) && wanted_type == kTypeS) {
    double d;
    std::memcpy(&d, out->bytes, 8);
    const double cut = std::trunc(d);
    // Cut toward zero and held within plus and minus 32767: 2.9 gives 2, -2.9 gives -2, 40000
    // gives 32767 and -40000 gives -32767. The limits are tested before the cast, which is
    // undefined for a double out of range.
    const int16_t s = cut >= 32767.0 ? int16_t(32767) : cut <= -32767.0 ? int16_t(-32767) : int16_t(cut);
    // Clears the double first, so that none of its bytes remain after the short.
    std::memset(out->bytes, 0, 8);
    std::memcpy(out->bytes, &s, 2);
    out->length = 2;
  }
  return qs.eval_blank ? 1 : 0;
}

int qbe_empty_answer_record(const AnswerFieldShape* fields, int count, uint8_t* record, size_t size) {
  bool any_count = false;
  size_t need = 0;
  for (int i = 0; i < count; ++i) {
    any_count = any_count || fields[i].count;
    need += fields[i].width;
  }
  // Without a COUNT among the fields there is nothing to say about no records. A buffer too small
  // for the widths is answered with 0 as well, before anything is written.
  if (!any_count || need > size) return 0;
  // All zeros is the blank form, so the fields that are not counts are finished here.
  std::memset(record, 0, need);
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    // A count of 0 is a value, not a blank: its stored form is not all zero.
    if (fields[i].count) {
      if (fields[i].type == kTypeS) storage::store_short(0, record + at);
      else if (fields[i].width >= 8) storage::store_double(0.0, record + at);
    }
    // Fields are packed without gaps: widths 2 and 8 start at 0 and 2 and need 10 bytes.
    at += fields[i].width;
  }
  return 1;
}

}  // namespace query
