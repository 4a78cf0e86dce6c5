// query/query_codegen.cpp: the code writer of condition trees. Every byte
// goes through one writer that takes each opcode's operand from the
// evaluator's opcode table and checks the buffer's end, so the generator can
// write nothing the evaluator reads otherwise.
//
// AND jumps to the end of the whole condition (its distance is patched when
// the end is known: end - word - 2); OR skips its right side. A comparison of
// the field with a constant is folded into one fast opcode: the kind plus 6
// (a stored value), 12 (a text) or 18 (an example element's field).
#include <algorithm>
#include <cstring>
#include <string_view>

#include "query/qbe_token.h"
#include "query/query_compile.h"
#include "query/query_conditions.h"
#include "query/query_eval.h"
#include "query/query_services.h"
#include "storage/stored_value.h"
#include "vm/convert.h"

namespace query {
namespace {

// State of one generator call. at is both the next write position and, at the end, the length of
// the code. and_fixups keeps the position of each AND's operand word until the whole tree is
// written. A set cs sends errors through the compile's unwinding, a null cs through the run's
// errors; a null values leaves example elements as references.
struct CodeGen {
  const QueryTree& tree;
  uint8_t* buf;
  size_t cap;
  CompileState* cs;
  const std::vector<ElementValue>* values;
  size_t at = 0;
  std::vector<size_t> and_fixups;
};

// query_error never returns, so the run's error is reached only without a compile state; located
// has no effect there.
[[noreturn]] void gen_error(CodeGen& g, int message, bool located) {
  if (g.cs) query_error(*g.cs, message, located);
  query_run_error(message);
}
[[noreturn]] void gen_internal(CodeGen& g, int n) {
  if (g.cs) query_internal_error(*g.cs, n);
  query_run_internal_error(n);
}

// The bound is tested before the store, so a full buffer ends the query with message 5 and no byte
// lands past cap.
void put(CodeGen& g, uint8_t b) {
  if (g.at >= g.cap) gen_error(g, 5, false);
  g.buf[g.at++] = b;
}
// Low byte first, the same order in which the jump distances are patched in later.
void put_word(CodeGen& g, uint16_t w) {
  put(g, uint8_t(w & 0xFF));
  put(g, uint8_t(w >> 8));
}
// An opcode that the table lacks, or lists with another operand shape, ends in internal error 1092
// before its byte is written. A new opcode therefore has to be in the table before it can be
// generated.
void op(CodeGen& g, uint8_t code, QbeOperand shape) {
  if (!qbe_opcode_defined(code) || qbe_opcode_operand(code) != shape) gen_internal(g, 1092);
  put(g, code);
}
void op_plain(CodeGen& g, uint8_t code) { op(g, code, QbeOperand::None); }
void op_word(CodeGen& g, uint8_t code, uint16_t w) {
  op(g, code, QbeOperand::Word);
  put_word(g, w);
}
void op_dword(CodeGen& g, uint8_t code, int32_t d) {
  op(g, code, QbeOperand::Dword);
  // The cast to unsigned makes the shifts of a negative value well defined: -2 is written as FE FF
  // FF FF.
  for (int i = 0; i < 4; ++i) put(g, uint8_t(uint32_t(d) >> (8 * i)));
}
void op_real(CodeGen& g, uint8_t code, double r) {
  op(g, code, QbeOperand::Real);
  uint8_t b[8];
  std::memcpy(b, &r, 8);
  for (uint8_t x : b) put(g, x);
}
void op_byte(CodeGen& g, uint8_t code, uint8_t b) {
  op(g, code, QbeOperand::Byte);
  put(g, b);
}
void op_counted(CodeGen& g, uint8_t code, const uint8_t* bytes, size_t n) {
  op(g, code, QbeOperand::Counted);
  // The count is one byte, so longer data is cut to its first 255 bytes without an error.
  n = std::min<size_t>(n, 255);
  put(g, uint8_t(n));
  for (size_t i = 0; i < n; ++i) put(g, bytes[i]);
}

const QueryNode& node(CodeGen& g, int16_t n) {
  // Index 0 means no node, so it is refused here like an index past the end. Callers that may meet
  // a missing side test for 0 first, as excluded and fold_comparison do.
  if (n <= 0 || n >= g.tree.node_count) gen_internal(g, 32500);
  return g.tree.nodes[n];
}
std::string_view text_of(const QueryTree& t, int16_t offset) {
  if (offset <= 0 || offset >= t.text_length) return {};
  const char* p = reinterpret_cast<const char*>(t.text_pool + offset);
  // The search for the NUL is bounded by the used part of the pool, so a text without one still
  // ends there.
  return std::string_view(p, strnlen(p, size_t(t.text_length - offset)));
}

bool is_text_field(uint8_t t) { return t == kTypeA || t == kTypeMemo; }
bool is_set_kind(uint8_t k) { return (k >= kTokNo && k <= kTokExactly) || (k >= kTokNotNo && k <= kTokNotExactly); }
bool is_comparison(uint8_t k) { return k >= kTokGreater && k <= kTokNotEqual; }
bool is_leaf(uint8_t k) {
  // Code 4 lies inside the range but is no leaf; emit ends with internal error 1092 on it.
  return (k >= kTokText && k <= kTokBlank && k != 4) || k == kTokToday || k == kTokField ||
         (k >= kTokBlankAlpha && k <= kTokBlankNumber);
}

// A node that writes no code: excluded, or an AND or OR of excluded sides.
bool excluded(CodeGen& g, int16_t n) {
  // A missing side counts as excluded, so an AND or OR with one side writes just that side.
  if (n == 0) return true;
  const QueryNode& x = node(g, n);
  if (x.flags & kNodeHandled) return true;
  // Both sides must be excluded; with one side left, the node still stands for that side's code.
  if (x.kind == kTokAnd || x.kind == kTokOr) return excluded(g, x.first) && excluded(g, x.second);
  return false;
}

uint8_t blank_code(uint8_t field_type) {
  // Every type that is neither text nor date shares the short blank.
  return is_text_field(field_type) ? kOpBlankText : field_type == kTypeD ? kOpBlankDate : kOpBlankShort;
}

void emit(CodeGen& g, int16_t n);

// The stored width of a field type's value; 0 for a type without one.
int stored_width(uint8_t type, int width) {
  switch (type) {
    // Only the text types depend on the declared width. The 0 for other types makes
    // fold_comparison stop with internal error 1061 instead of writing an empty constant.
    case kTypeA: case kTypeMemo: return width;
    case kTypeD: case kTypeL: return 4;
    case kTypeS: return 2;
    case kTypeN: case kTypeCur: return 8;
    default: return 0;
  }
}

void fast_stored(CodeGen& g, uint8_t kind, const uint8_t* bytes, size_t n) {
  // The opcode is computed from the comparison's kind, but still passes through op, which rejects
  // a sum the table does not define with a counted operand.
  op_counted(g, uint8_t(kind + kFastStored), bytes, n);
}
void fast_number(CodeGen& g, uint8_t kind, double v) {
  uint8_t b[8];
  storage::store_double(v, b);
  fast_stored(g, kind, b, 8);
}
void fast_long(CodeGen& g, uint8_t kind, int32_t v) {
  uint8_t b[4];
  storage::store_long(v, b);
  fast_stored(g, kind, b, 4);
}

// A comparison of the field (left) with a constant (right) as one opcode:
// true when written, false when the general form must be written.
bool fold_comparison(CodeGen& g, const QueryNode& cmp) {
  const QueryNode& left = node(g, cmp.first);
  // Only the bare field on the left can be folded; with arithmetic there, the comparison takes the
  // general form.
  if (left.kind != kTokField || cmp.second == 0) return false;
  const QueryNode& right = node(g, cmp.second);
  if (right.flags & kNodeHandled) return false;
  const uint8_t ft = left.type, kind = cmp.kind;
  // In a field node, type is the field's type and first its width, not a node index.
  const int width = left.first;
  const bool numeric = ft == kTypeN || ft == kTypeCur;
  switch (right.kind) {
    case kTokText: {
      if (ft == kTypeMemo || ft == kTypeBlob || ft == kType16) return false;
      if (ft != kTypeA) gen_error(g, 37, true);
      uint8_t b[256];
      const std::string_view t = text_of(g.tree, right.first);
      // The clamp keeps the width within both the count byte and the 256-byte buffer.
      const size_t w = size_t(std::clamp(width, 0, 255));
      // A text longer than the field can equal no value of it.
      if (t.size() > w) std::memset(b, 0xFF, w);
      else {
        // The constant is padded with zeros to the full field width: AB against a field of width 5
        // becomes 41 42 00 00 00. The count written is the width, not the length of the text.
        std::memset(b, 0, w);
        std::memcpy(b, t.data(), t.size());
      }
      op_counted(g, uint8_t(kind + kFastText), b, w);
      return true;
    }
    case kTokShort:
      // A short constant is widened to the field's own form, so 5 against an N field is written as
      // the stored double 5.0.
      if (numeric) fast_number(g, kind, right.first);
      else if (ft == kTypeS) {
        uint8_t b[2];
        storage::store_short(right.first, b);
        fast_stored(g, kind, b, 2);
      } else if (ft == kTypeL) fast_long(g, kind, right.first);
      else gen_error(g, 37, true);
      return true;
    case kTokCurrency: case kTokNumber:
      // A fraction against a short is compared as a number, not cut.
      if (ft == kTypeS) return false;
      // S fields have already left for the general form, so this refuses what remains besides N
      // and currency, for example 2.5 against an L field.
      if (!numeric) gen_error(g, 37, true);
      fast_number(g, kind, right.real);
      return true;
    case kTokDate: case kTokLong:
      // Dates and longs are both 4-byte whole numbers, so either constant fits either field type.
      // A long against an S field takes the general form, since a value such as 70000 has no
      // 16-bit form.
      if (ft == kTypeD || ft == kTypeL) fast_long(g, kind, right.whole);
      else if (numeric && right.kind == kTokLong) fast_number(g, kind, right.whole);
      else if (ft == kTypeS && right.kind == kTokLong) return false;
      else gen_error(g, 37, true);
      return true;
    case kTokElement:
      // The operand is the element's number, not a value, and no type is tested here.
      op_word(g, uint8_t(kind + kFastElement), uint16_t(right.first));
      return true;
    case kTokBlank: case kTokBlankAlpha: case kTokBlankDate: case kTokBlankNumber: {
      const int n = stored_width(ft, width);
      if (n <= 0) gen_internal(g, 1061);
      const uint8_t zero[256] = {};
      // BLANK is compared as zero bytes of the field's stored width: four for a date, ten for a
      // text field of width 10.
      fast_stored(g, kind, zero, size_t(std::min(n, 255)));
      return true;
    }
    case kTokToday:
      if (ft != kTypeD) gen_error(g, 37, true);
      // The day is fixed when the code is written, so folded code keeps that day until it is
      // generated again. In the general form TODAY stays an opcode of its own.
      fast_long(g, kind, vm::today_day_number());
      return true;
    default:
      return false;
  }
}

const ElementValue* value_for(CodeGen& g, int element) {
  // Without a list, or without an entry for the element, the caller writes a reference to the
  // element instead.
  if (!g.values) return nullptr;
  for (const ElementValue& v : *g.values)
    if (v.element == element) return &v;
  return nullptr;
}

void emit_value(CodeGen& g, const ElementValue& v) {
  if (v.blank) {
    op_plain(g, blank_code(v.type));
    return;
  }
  int32_t d = 0;
  // The value is copied out with memcpy because bytes has no type or alignment of its own. These
  // four bytes serve only D and L; the other types read their own width below.
  std::memcpy(&d, v.bytes, 4);
  switch (v.type) {
    case kTypeD: op_dword(g, kOpPushDate, d); return;
    case kTypeL: op_dword(g, kOpPushLong, d); return;
    case kTypeS: {
      int16_t s;
      std::memcpy(&s, v.bytes, 2);
      op_word(g, kOpPushShort, uint16_t(s));
      return;
    }
    case kTypeN: case kTypeCur: {
      double r;
      std::memcpy(&r, v.bytes, 8);
      op_real(g, v.type == kTypeCur ? kOpPushCurrency : kOpPushNumber, r);
      return;
    }
    default:
      op_counted(g, kOpPushText, v.bytes, size_t(v.length));
  }
}

void emit_leaf(CodeGen& g, const QueryNode& x) {
  // Most leaves use their node kind directly as the opcode. The exceptions are an element with a
  // known value, which is written as a constant, and kTokBlank, whose opcode depends on the node's
  // type.
  switch (x.kind) {
    case kTokText: case kTokPattern: {
      const std::string_view t = text_of(g.tree, x.first);
      op_counted(g, x.kind, reinterpret_cast<const uint8_t*>(t.data()), t.size());
      return;
    }
    case kTokDate: case kTokLong: op_dword(g, x.kind, x.whole); return;
    case kTokShort: op_word(g, x.kind, uint16_t(x.first)); return;
    case kTokElement:
      if (const ElementValue* v = value_for(g, x.first)) emit_value(g, *v);
      else op_word(g, x.kind, uint16_t(x.first));
      return;
    case kTokCurrency: case kTokNumber: op_real(g, x.kind, x.real); return;
    case kTokBlank: op_plain(g, blank_code(x.type)); return;
    default: op_plain(g, x.kind); return;
  }
}

void emit(CodeGen& g, int16_t n) {
  if (excluded(g, n)) return;
  const QueryNode& x = node(g, n);
  switch (x.kind) {
    case kTokAnd: case kTokOr: {
      // With one side excluded there is nothing to combine, so neither the opcode nor a jump is
      // written.
      if (excluded(g, x.first)) return emit(g, x.second);
      if (excluded(g, x.second)) return emit(g, x.first);
      emit(g, x.first);
      // The distance is unknown until the right side is written, so a 0 holds its place and word
      // remembers where it is.
      op_word(g, x.kind, 0);
      const size_t word = g.at - 2;
      if (x.kind == kTokAnd) g.and_fixups.push_back(word);
      emit(g, x.second);
      if (x.kind == kTokOr) {
        // The distance counts from just after the operand word and so equals the length of the
        // right side. With the word at 11 and the code ending at 20, it is 20 - 11 - 2 = 7, the
        // bytes 13 to 19.
        const size_t d = g.at - word - 2;
        g.buf[word] = uint8_t(d & 0xFF);
        g.buf[word + 1] = uint8_t(d >> 8);
      }
      return;
    }
    case kTokAverage: case kTokAverageUnique: case kTokCount: case kTokCountAll: case kTokMax: case kTokMaxAll:
    case kTokMin: case kTokMinAll: case kTokSum: case kTokSumUnique: case kTokGroupCount:
      op_plain(g, x.kind);
      return;
    case kTokElementSummary:
      // The element's number is pushed before the summary opcode, which carries the low byte of
      // whole as its operand.
      op_word(g, kOpPushWord, uint16_t(node(g, x.first).first));
      op_byte(g, kTokElementSummary, uint8_t(x.whole));
      return;
    case kTokNot: case kTokNegate: case kTokMatch:
      // The operand comes first and the operator last, as everywhere in the general form.
      emit(g, x.first);
      op_plain(g, x.kind);
      return;
    default:
      break;
  }
  if (is_set_kind(x.kind)) {
    const QueryNode& set = node(g, x.second);
    // A set's element is pushed as its plain number; going through emit could replace it by its
    // value. The left side of a set comparison writes no code.
    if (set.kind == kTokElement) op_word(g, kOpPushWord, uint16_t(set.first));
    else emit(g, x.second);
    op_plain(g, x.kind);
    return;
  }
  const bool inner = is_comparison(x.kind) || (x.kind >= kTokPlus && x.kind <= kTokDivide) || x.kind == kTokLike ||
                     x.kind == kTokNotLike;
  if (!inner) {
    // A kind that is neither operator nor leaf stops here with an internal error, so no unknown
    // node passes into the code.
    if (!is_leaf(x.kind)) gen_internal(g, 1092);
    emit_leaf(g, x);
    return;
  }
  // Folding writes nothing when it returns false, so the general form can start at the same
  // position.
  if (is_comparison(x.kind) && fold_comparison(g, x)) return;
  emit(g, x.first);
  emit(g, x.second);
  op_plain(g, x.kind);
}

QueryTree compile_tree(CompileState& cs) { return QueryTree{cs.nodes, cs.node_count, cs.text_pool, cs.text_length}; }

}  // namespace

QueryTree run_tree() {
  // The counts are cut to the real block sizes because node and text_of check indexes against the
  // counts alone.
  QueryContext& run = query_state().run;
  return QueryTree{run.nodes.data(), std::min(run.node_count, int(run.nodes.size())), run.text_pool.data(),
                   std::min(run.text_length, int(run.text_pool.size()))};
}

size_t qbe_generate_code(const QueryTree& tree, int16_t root, uint8_t* buf, size_t cap, CompileState* cs,
                         const std::vector<ElementValue>* values) {
  // The returned length counts no end opcode; a caller that needs one adds it. A root of 0 or a
  // fully excluded tree gives length 0.
  CodeGen g{tree, buf, cap, cs, values, 0, {}};
  emit(g, root);
  // Now that the end is known, each AND gets its distance: a word at 4 in code of 20 bytes
  // receives 14, which lands at 20, where the end opcode would go. The bytes exist already, so
  // patching needs no bound check.
  for (size_t word : g.and_fixups) {
    const size_t d = g.at - word - 2;
    buf[word] = uint8_t(d & 0xFF);
    buf[word + 1] = uint8_t(d >> 8);
  }
  return g.at;
}

void qbe_emit_condition(CompileState& cs, int16_t node) {
  QueryContext& run = query_state().run;
  const size_t from = size_t(run.arena_used);
  // The code goes straight into the arena's free part. arena_used moves on only after the
  // generator returns, so an error that unwinds leaves it where it was.
  const size_t room = run.arena.size() > from ? run.arena.size() - from : 0;
  run.arena_used += int32_t(qbe_generate_code(compile_tree(cs), node, run.arena.data() + from, room, &cs));
}

int32_t qbe_write_field_code(int16_t root, int32_t old_code, const std::vector<ElementValue>* values) {
  if (root == 0) return kNoCode;
  QueryContext& run = query_state().run;
  // The code is built in a scratch buffer, so the arena is untouched until the length is known.
  // The extra byte, kept out of the capacity passed below, always leaves room for the end opcode.
  std::vector<uint8_t> code(run.arena.size() + 1);
  const size_t n = qbe_generate_code(run_tree(), root, code.data(), code.size() - 1, nullptr, values);
  code[n] = kOpEnd;
  // New code goes over the old when it fits there, so that regenerating a
  // field again and again does not use the arena up.
  if (old_code >= 0 && size_t(old_code) < run.arena.size()) {
    const int old = qbe_code_length(run.arena.data() + old_code, run.arena.size() - size_t(old_code));
    // The end opcode counts too: 9 bytes of new code need at least 10 old ones. A negative length
    // rules out reuse.
    if (old >= 0 && size_t(old) >= n + 1) {
      std::memcpy(run.arena.data() + old_code, code.data(), n + 1);
      return old_code;
    }
  }
  const int32_t at = run.arena_used;
  // The room is checked before the copy, so message 5 leaves the arena unchanged.
  if (size_t(at) + n + 1 > run.arena.size()) query_run_error(5);
  std::memcpy(run.arena.data() + at, code.data(), n + 1);
  run.arena_used = at + int32_t(n + 1);
  return at;
}

void qbe_tree_elements(const QueryTree& tree, int16_t root, std::vector<int>* out) {
  if (root <= 0 || root >= tree.node_count) return;
  const QueryNode& x = tree.nodes[root];
  if (x.kind == kTokElement) {
    // Elements are appended to what out already holds, in the order they are met, each once and up
    // to kMaxElements.
    if (std::find(out->begin(), out->end(), x.first) == out->end() && out->size() < size_t(kMaxElements))
      out->push_back(x.first);
    return;
  }
  const bool inner = x.kind == kTokAnd || x.kind == kTokOr || (x.kind >= kTokPlus && x.kind <= kTokDivide) ||
                     is_comparison(x.kind) || is_set_kind(x.kind) || x.kind == kTokLike || x.kind == kTokNotLike ||
                     x.kind == kTokNot || x.kind == kTokNegate || x.kind == kTokElementSummary;
  // Only operator nodes are followed, because first means something else in a leaf: in a text node
  // it is a pool offset and would be taken for a node index.
  if (!inner) return;
  qbe_tree_elements(tree, x.first, out);
  // Nodes with a single operand have no second side to visit.
  if (x.kind != kTokNot && x.kind != kTokNegate && x.kind != kTokElementSummary) qbe_tree_elements(tree, x.second, out);
}

namespace {

// The value side of a comparison may be computed before the scan: only
// constants, TODAY, BLANK, patterns, the field and long integers, with the
// four operators between them.
bool usable_value(const QueryTree& t, int16_t n) {
  if (n <= 0 || n >= t.node_count) return false;
  const QueryNode& x = t.nodes[n];
  switch (x.kind) {
    case kTokText: case kTokDate: case kTokShort: case kTokCurrency: case kTokNumber: case kTokPattern:
    case kTokLong: case kTokBlank: case kTokToday: case kTokField: case kTokBlankAlpha: case kTokBlankDate:
    case kTokBlankNumber:
      return true;
    case kTokPlus: case kTokMinus: case kTokTimes: case kTokDivide:
      return usable_value(t, x.first) && usable_value(t, x.second);
    default:
      return false;
  }
}

// An equality or a pattern match down the ANDs (left first), or with
// any_comparison any comparison down ANDs and ORs: its node, 0 none.
int16_t key_condition(const QueryTree& t, int16_t n, bool any_comparison) {
  if (n <= 0 || n >= t.node_count) return 0;
  const QueryNode& x = t.nodes[n];
  // An OR is passed through only in the wider search, since an equality on one side of an OR need
  // not hold for a matching record.
  if (x.kind == kTokAnd || (any_comparison && x.kind == kTokOr)) {
    if (int16_t l = key_condition(t, x.first, any_comparison)) return l;
    return key_condition(t, x.second, any_comparison);
  }
  // A match is taken without the value check, because eval_query_key reads its pattern node
  // directly.
  if (x.kind == kTokMatch && !any_comparison) return n;
  const bool wanted = any_comparison ? is_comparison(x.kind) : x.kind == kTokEqual;
  return wanted && usable_value(t, x.second) ? n : 0;
}

}  // namespace

int eval_query_key(int16_t root, uint8_t field_type, QueryResult* out) {
  const QueryTree t = run_tree();
  *out = QueryResult{};
  // The narrow search goes first, so in field > 5 AND field = 7 the equality is chosen although it
  // stands on the right.
  int16_t n = key_condition(t, root, false);
  if (n == 0) n = key_condition(t, root, true);
  if (n == 0) {
    query_report_internal(1130);
    return -1;
  }
  const QueryNode& x = t.nodes[n];
  if (x.kind == kTokMatch) {
    const QueryNode& p = t.nodes[x.first];
    const std::string_view text = text_of(t, p.first);
    // Only the fixed start of a pattern can serve as a key: ab..c gives ab. A missing mark yields
    // npos, so min picks the other one, or the whole text if both are missing.
    const size_t stop = std::min(text.find('.'), text.find('@'));
    const std::string_view prefix = text.substr(0, std::min(stop, size_t(kQueryResultBytes)));
    std::memcpy(out->bytes, prefix.data(), prefix.size());
    out->length = int(prefix.size());
    return kTokMatch;
  }
  uint8_t code[512];
  // One byte of the buffer is held back for the end opcode; a longer value expression ends with
  // message 5.
  const size_t len = qbe_generate_code(t, x.second, code, sizeof code - 1, nullptr);
  code[len] = kOpEnd;
  const QueryCurrentValue none;
  const int type = eval_query_code(code, len + 1, none, out);
  // Result type 3 is a 2-byte short. It must become a double before the conversion below, which
  // reads 8 bytes for N and currency fields.
  if (type == 3 && (field_type == kTypeN || field_type == kTypeCur)) {
    int16_t s;
    std::memcpy(&s, out->bytes, 2);
    const double d = s;
    std::memcpy(out->bytes, &d, 8);
    out->length = 8;
  }
  // Searches compare stored forms: a value that is not a text becomes the
  // field type's stored form.
  if (type != 1 && type > 0 && !query_state().eval_blank) {
    switch (field_type) {
      case kTypeS: {
        int16_t s;
        std::memcpy(&s, out->bytes, 2);
        storage::store_short(s, out->bytes);
        out->length = 2;
        break;
      }
      case kTypeD: case kTypeL: {
        int32_t d;
        std::memcpy(&d, out->bytes, 4);
        storage::store_long(d, out->bytes);
        out->length = 4;
        break;
      }
      case kTypeN: case kTypeCur: {
        double d;
        std::memcpy(&d, out->bytes, 8);
        storage::store_double(d, out->bytes);
        out->length = 8;
        break;
      }
      default:
        break;
    }
  }
  return x.kind;
}

}  // namespace query
