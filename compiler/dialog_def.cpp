// compiler/dialog_def.cpp: compiling a dialog definition. Interface:
// compiler/dialog_def.h.
//
// Code of a definition, in the order it ends up in:
//   82h, the header's operands (last first), DAh and six event-kind counts
//   [62h len16, the statements the dialog holds]   len16 from after itself
//   the second area: per control its tag, then 03h with the control count
//   the first area: per control
//     1Dh marker, its operands (last first), DBh kind flags number
//   DCh
// An operand the run time keeps as code rather than a value is wrapped as
// 63h len16 code, len16 counting the code after the length field.
// Labels (kind 10) take no control number, no tag and no target.
//
// The statement markers of the controls live in the first area while the
// main code gets markers of the statements held: the one still waiting for
// its length is tracked with the buffer it lives in, so its length byte is
// filled where it is, and the compiler's marker ends up at its final place
// once the areas are copied.
#include "compiler/dialog_def.h"

#include <string>
#include <vector>

#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/keywords.h"
#include "compiler/lexer.h"

namespace compiler {

namespace {

// Reserved words by number, named for what they do here.
constexpr int kWordEnd = 29;
constexpr int kWordHeight = 48;
constexpr int kWordWidth = 126;
constexpr int kWordProcedure = 95;
constexpr int kWordTag = 157;
constexpr int kWordTo = 119;
constexpr int kWordPattern = 156;    // kinds 0-4
constexpr int kWordSorted = 212;     // kinds 3, 4
constexpr int kWordFolders = 79;     // kind 3
constexpr int kWordDefault = 22;     // kind 5
constexpr int kWordOk = 158;
constexpr int kWordCancel = 159;
constexpr int kWordValid = 160;
constexpr int kWordVertical = 165;   // kind 9
constexpr int kWordHorizontal = 166;
constexpr int kWordText = 41;        // kind 10
constexpr int kControlWords[11] = {146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 136};
// The slider's five slots: word, required, default.
struct SliderSlot {
  int word;
  bool required;
  int16_t fallback;
};
constexpr SliderSlot kSliderSlots[5] = {{162, true, 0}, {74, false, 0}, {69, true, 0}, {163, false, 1},
                                        {164, false, 10}};
// The opcodes of the statements a dialog may hold.
constexpr uint8_t kHeldOpcodes[] = {0x3C, 0x3D, 0x3E, 0x4A, 0x7B, 0xA4, 0xEF};
// List options: the words, and the built-ins whose names two of them share.
constexpr int kDialogOptionWords[6] = {90, 74, 69, 66, 103, 161};
constexpr int kStatementOptionWords[6] = {90, 74, 69, 66, 22, 103};
constexpr uint16_t kBuiltinMin = 0xB2;  // shares r74's name
constexpr uint16_t kBuiltinMax = 0xAE;  // shares r69's name

constexpr uint8_t kOpDialogHeader = 0x82;
constexpr uint8_t kOpShowDialog = 0xDA;
constexpr uint8_t kOpHeldCode = 0x62;
constexpr uint8_t kOpSnippet = 0x63;
constexpr uint8_t kOpControl = 0xDB;
constexpr uint8_t kOpEndDialog = 0xDC;
constexpr uint8_t kOpMarker = 0x1D;

enum Buffer { kMain, kFirst, kSecond };

struct Area {
  std::vector<uint8_t> code;
  size_t write = 0;
};

// The code buffers of one definition. The compiler writes into one at a
// time; any road out (done or error) puts the main buffer back.
struct DialogAreas {
  CompileState& cs;
  Area area[3];            // kMain unused: the main buffer stays the compiler's
  std::span<uint8_t> main_code;
  size_t main_write = 0;
  Buffer current = kMain;
  Buffer marker_buffer = kMain;  // where the marker awaiting its length lives
  long marker = -1;              // its operand offset there, -1 none

  explicit DialogAreas(CompileState& c) : cs(c) {
    const size_t room = cs.lex.kind == SourceKind::Memory ? kDialogMemoryRoom : 0;
    area[kFirst].code.resize(room ? room : kDialogControlRoom);
    area[kSecond].code.resize(room ? room : kDialogTagRoom);
    marker = cs.emit.marker;
  }
  ~DialogAreas() { use(kMain); }
  DialogAreas(const DialogAreas&) = delete;
  DialogAreas& operator=(const DialogAreas&) = delete;

  void use(Buffer b) {
    if (b == current) return;
    if (current == kMain) {
      main_code = cs.emit.code;
      main_write = cs.emit.write;
    } else {
      area[current].write = cs.emit.write;
    }
    if (b == kMain) {
      cs.emit.code = main_code;
      cs.emit.write = main_write;
    } else {
      cs.emit.code = area[b].code;
      cs.emit.write = area[b].write;
    }
    current = b;
    cs.emit.marker = (marker_buffer == b) ? marker : -1;
  }
  uint8_t* bytes(Buffer b) { return b == kMain ? (current == kMain ? cs.emit.code : main_code).data() : area[b].code.data(); }

  // Fills the waiting marker's length wherever it lives, so the next marker
  // may be written into any buffer.
  void close_marker() {
    if (marker >= 0) {
      uint8_t* m = bytes(marker_buffer) + marker;
      m[3] = uint8_t(uint8_t(cs.lex.request_offset) - m[0]);
    }
    marker = -1;
    cs.emit.marker = -1;
  }
  // After code that may have written a marker into the current buffer.
  void note_marker() {
    if (cs.emit.marker >= 0) {
      marker_buffer = current;
      marker = cs.emit.marker;
    }
  }
};

struct Control {
  int kind = 0;
  OperandList list;
  uint16_t flags = 0;
  size_t wrap_first = 0, wrap_count = 0;
  int32_t tag = -1;
};

bool is_word_or_builtin(const CompileState& cs, int word) {
  if (forms_word_is(cs, word)) return true;
  return (word == 74 && cs.lex.token == kBuiltinMin) || (word == 69 && cs.lex.token == kBuiltinMax);
}

int control_kind(const CompileState& cs) {
  for (int k = 0; k < 11; ++k)
    if (forms_word_is(cs, kControlWords[k])) return k;
  return -1;
}

// The keyword record of a statement a dialog may hold, -1 when the current
// token is none.
int held_statement_record(const CompileState& cs) {
  if (cs.keyword_statement == nullptr) return -1;
  const int record = forms_keyword_record(cs);
  if (record == kNoKeyword) return -1;
  const uint8_t op = cs.keywords->records[size_t(record)].opcode;
  for (uint8_t held : kHeldOpcodes)
    if (op == held) return record;
  return -1;
}

void gen_wrapped(CompileState& cs, const Control& c) {
  for (size_t i = c.list.size(); i > 0; --i) {
    const size_t index = i - 1;
    if (index < c.wrap_first || index >= c.wrap_first + c.wrap_count) {
      gen_expression(cs, c.list[index]);
      continue;
    }
    ir_emit_op_word(cs, kOpSnippet, 0);
    const uint16_t length_at = uint16_t(cs.emit.write - 2);
    gen_expression(cs, c.list[index]);
    ir_patch_distance(cs, length_at);
  }
}

void parse_variable_list_control(CompileState& cs, Control& c) {
  lex_next_token(cs);
  parse_position(cs, c.list, true, true, c.kind);
  if (forms_word_is(cs, kWordPattern)) {
    c.flags = 1;
    c.list.push_back(parse_expression(cs, 1));
  }
  c.list.push_back(forms_parse_variable_name(cs, 0));
}

void parse_expression_list_control(CompileState& cs, Control& c) {
  lex_next_token(cs);
  parse_position(cs, c.list, true, true, c.kind);
  if (forms_word_is(cs, kWordPattern)) {
    c.flags |= 1;
    c.list.push_back(parse_expression(cs, 1));
  }
  c.wrap_first = c.list.size();
  c.wrap_count = 1;
  c.list.push_back(parse_expression(cs, 0));
  if (forms_word_is(cs, kWordSorted)) {
    c.flags |= 4;
    lex_next_token(cs);
  }
  if (c.kind == 3 && forms_word_is(cs, kWordFolders)) {
    c.flags |= 2;
    lex_next_token(cs);
  }
}

void parse_button(CompileState& cs, Control& c) {
  lex_next_token(cs);
  parse_position(cs, c.list, false, true, c.kind);
  c.list.push_back(parse_expression(cs, 0));
  int32_t valid = -1;
  for (;;) {
    if (forms_word_is(cs, kWordDefault) && !(c.flags & 4)) {
      c.flags |= 4;
    } else if (forms_word_is(cs, kWordOk) || forms_word_is(cs, kWordCancel)) {
      const uint16_t bit = forms_word_is(cs, kWordOk) ? 1 : 2;
      if (c.flags & (3 & ~bit)) compile_error(cs, kErrButtonKinds);
      c.flags |= bit;
    } else if (forms_word_is(cs, kWordValid)) {
      valid = parse_expression(cs, 1);
      break;
    } else {
      break;
    }
    lex_next_token(cs);
  }
  c.wrap_first = c.list.size();
  c.wrap_count = 1;
  c.list.push_back(valid >= 0 ? valid : forms_text_node(cs, ""));
}

void parse_radio(CompileState& cs, Control& c) {
  lex_next_token(cs);
  const int height = parse_position(cs, c.list, true, true, c.kind);
  const int count = forms_parse_list(cs, 0, 3, c.list, kListLimit, cs.lex.token_line);
  ExprNode& h = cs.emit.nodes[size_t(c.list[size_t(height)])];
  if (h.kind != kTokShort) compile_error(cs, kErrInternalListHeight);
  if (h.short_value == 0) h.short_value = int16_t(count);
  c.flags = uint16_t(count);
}

void parse_check_boxes(CompileState& cs, Control& c) {
  // The header (position and tag) is read before the control's handler.
  int pairs = 0;
  for (;;) {
    c.list.push_back(parse_expression(cs, 0));
    if (!forms_word_is(cs, kWordTo)) forms_word_missing(cs, kWordTo);
    c.list.push_back(forms_parse_variable_operand(cs, 1, 0));
    ++pairs;
    if (cs.lex.token != kTokComma) break;
    lex_next_token(cs);
  }
  c.flags = uint16_t(pairs);
}

void parse_typed_field(CompileState& cs, Control& c) {
  ListOptions options;
  parse_list_options(cs, c.list, c.kind, &options);
  c.flags = options.bits;
  c.wrap_first = options.wrap_first;
  c.wrap_count = options.wrap_count;
}

void parse_slider(CompileState& cs, Control& c) {
  lex_next_token(cs);
  parse_position(cs, c.list, false, false, c.kind);
  if (forms_word_is(cs, kWordVertical) || forms_word_is(cs, kWordHorizontal)) {
    c.flags = forms_word_is(cs, kWordVertical) ? 1 : 0;
    lex_next_token(cs);
  }
  int32_t slot[5] = {-1, -1, -1, -1, -1};
  for (bool more = true; more;) {
    more = false;
    for (int s = 0; s < 5; ++s)
      if (forms_word_is(cs, kSliderSlots[s].word)) {
        slot[s] = parse_expression(cs, 1);
        more = true;
        break;
      }
  }
  c.wrap_first = c.list.size() + 1;
  c.wrap_count = 4;
  for (int s = 0; s < 5; ++s) {
    if (slot[s] < 0 && kSliderSlots[s].required) forms_word_missing(cs, kSliderSlots[s].word);
    c.list.push_back(slot[s] >= 0 ? slot[s] : forms_short_node(cs, kSliderSlots[s].fallback));
  }
}

void parse_label(CompileState& cs, Control& c) {
  lex_next_token(cs);
  parse_position(cs, c.list, false, false, c.kind);
  c.list.push_back(parse_expression(cs, 0));
  if (!forms_word_is(cs, kWordText)) forms_word_missing(cs, kWordText);
  c.list.push_back(parse_expression(cs, 1));
}

using ControlParser = void (*)(CompileState& cs, Control& c);
constexpr ControlParser kControlParsers[11] = {
    parse_variable_list_control, parse_variable_list_control, parse_variable_list_control,
    parse_expression_list_control, parse_expression_list_control, parse_button, parse_radio,
    parse_check_boxes, parse_typed_field, parse_slider, parse_label,
};

void compile_dialog_header(CompileState& cs) {
  const int line = cs.lex.token_line;
  ir_emit_byte(cs, kOpDialogHeader);
  OperandList list;
  list.push_back(parse_expression(cs, 1));
  EventKinds kinds;
  if (forms_word_is(cs, kWordProcedure)) {
    list.push_back(parse_expression(cs, 1));
    forms_parse_event_kinds(cs, list, &kinds, kListLimit, line);
  }
  parse_position(cs, list, true, true, -1);
  forms_at_most(cs, list, kMaxStatementOperands);
  forms_gen_reversed(cs, list);
  ir_emit_byte(cs, kOpShowDialog);
  for (uint8_t k : kinds.counter) ir_emit_byte(cs, k);
}

struct DialogProgress {
  int controls = 0;            // control numbers given so far
  bool default_given = false;  // a button took the default mark
  long held_length_at = -1;    // the 62h length field in the main code
};

void compile_control(CompileState& cs, DialogAreas& areas, DialogProgress& d, int kind) {
  Control c;
  c.kind = kind;
  expr_statement_reset(cs);
  areas.use(kFirst);
  areas.close_marker();
  emit_statement_marker(cs, kOpMarker);
  areas.note_marker();
  int height = -1;
  if (kind == kDialogCheckBoxes) {
    lex_next_token(cs);
    height = parse_position(cs, c.list, true, false, kind);
    c.tag = forms_word_is(cs, kWordTag) ? parse_expression(cs, 1) : forms_text_node(cs, "");
  }
  if (kind == kDialogButton && d.default_given) c.flags |= 4;
  kControlParsers[kind](cs, c);
  if (kind == kDialogCheckBoxes) {
    ExprNode& h = cs.emit.nodes[size_t(c.list[size_t(height)])];
    if (h.kind == kTokShort && h.short_value == 0) h.short_value = int16_t(c.flags);
  }
  if (kind == kDialogButton) {
    if (!d.default_given && (c.flags & 4)) {
      d.default_given = true;
    } else if (d.default_given) {
      c.flags &= 0x00FB;
    }
  }
  if (kind != kDialogLabel) {
    if (d.controls >= kMaxDialogControls) compile_error(cs, kErrTooManyOperands);
    ++d.controls;
    if (kind != kDialogCheckBoxes) parse_control_target(cs, c.list, &c.tag);
    areas.use(kSecond);
    gen_expression(cs, c.tag);
    areas.use(kFirst);
  }
  forms_at_most(cs, c.list, kMaxStatementOperands);
  gen_wrapped(cs, c);
  ir_emit_byte(cs, kOpControl);
  ir_emit_byte(cs, uint8_t(kind));
  ir_emit_byte(cs, uint8_t(c.flags));
  ir_emit_byte(cs, uint8_t(d.controls));
}

void compile_held_statement(CompileState& cs, DialogAreas& areas, DialogProgress& d, int record) {
  areas.use(kMain);
  // The statement starts afresh, but its compiler may still read its keyword.
  const std::string keyword(lex_token_text(cs));
  expr_statement_reset(cs);
  lex_save_token_text(cs, keyword);
  if (d.held_length_at < 0) {
    ir_emit_op_word(cs, kOpHeldCode, 0);
    d.held_length_at = long(cs.emit.write - 2);
  }
  areas.close_marker();
  cs.keyword_statement(cs, record);
  areas.note_marker();
}

void copy_area(CompileState& cs, const Area& a) {
  for (size_t i = 0; i < a.write; ++i) ir_emit_byte(cs, a.code[i]);
}

}  // namespace

int parse_position(CompileState& cs, OperandList& list, bool with_height, bool with_width, int kind) {
  if (cs.lex.token != kTokWord || lex_token_text(cs) != "@") compile_error(cs, kErrPositionMissing);
  forms_parse_list(cs, 1, 4, list, kListLimit, cs.lex.token_line);
  int height = -1;
  if (with_height) {
    height = int(list.size());
    if (forms_word_is(cs, kWordHeight)) list.push_back(parse_expression(cs, 1));
    else if (kind == kDialogRadio || kind == kDialogCheckBoxes) list.push_back(forms_short_node(cs, 0));
    else forms_word_missing(cs, kWordHeight);
  }
  if (with_width) {
    if (!forms_word_is(cs, kWordWidth)) forms_word_missing(cs, kWordWidth);
    list.push_back(parse_expression(cs, 1));
  }
  return height;
}

void parse_control_target(CompileState& cs, OperandList& list, int32_t* tag) {
  *tag = forms_word_is(cs, kWordTag) ? parse_expression(cs, 1) : forms_text_node(cs, "");
  if (!forms_word_is(cs, kWordTo)) forms_word_missing(cs, kWordTo);
  list.push_back(forms_parse_variable_operand(cs, 1, 0));
}

void parse_list_options(CompileState& cs, OperandList& list, int kind, ListOptions* out) {
  *out = ListOptions{};
  lex_next_token(cs);
  const bool with_position = kind == kDialogTypedField;
  if (with_position) parse_position(cs, list, false, true, kind);
  const size_t slots = with_position ? 4 : 5;
  const int* words = with_position ? kDialogOptionWords : kStatementOptionWords;
  const int32_t first = parse_expression(cs, 0);
  list.push_back(first);
  if (with_position) {
    out->wrap_first = list.size();
    list.push_back(first);
  }
  int32_t slot[6] = {-1, -1, -1, -1, -1, -1};
  for (;;) {
    int j = -1;
    for (int w = 0; w < 6 && j < 0; ++w)
      if (is_word_or_builtin(cs, words[w])) j = w;
    if (j < 0) break;
    out->bits |= uint16_t(1u << j);
    if (size_t(j) < slots) slot[j] = parse_expression(cs, 1);
    else lex_next_token(cs);
  }
  size_t filled = 0;
  for (size_t s = 0; s < slots; ++s)
    if (slot[s] >= 0) {
      list.push_back(slot[s]);
      ++filled;
    }
  if (with_position) out->wrap_count = filled + 1;
}

void compile_dialog_block(CompileState& cs) {
  compile_dialog_header(cs);
  DialogAreas areas(cs);
  DialogProgress d;
  for (;;) {
    const int record = held_statement_record(cs);
    if (record >= 0) {
      compile_held_statement(cs, areas, d, record);
      continue;
    }
    const int kind = control_kind(cs);
    if (kind < 0) break;
    compile_control(cs, areas, d, kind);
  }
  areas.use(kMain);
  if (d.held_length_at >= 0) ir_patch_distance(cs, uint16_t(d.held_length_at));
  areas.use(kSecond);
  ir_emit_op_word(cs, 0x03, uint16_t(d.controls));
  areas.use(kMain);
  const size_t tags_at = cs.emit.write;
  copy_area(cs, areas.area[kSecond]);
  const size_t controls_at = cs.emit.write;
  copy_area(cs, areas.area[kFirst]);
  // The waiting marker now lives in the main code.
  if (areas.marker_buffer == kFirst && areas.marker >= 0) areas.marker += long(controls_at);
  if (areas.marker_buffer == kSecond && areas.marker >= 0) areas.marker += long(tags_at);
  areas.marker_buffer = kMain;
  cs.emit.marker = areas.marker;
  if (!forms_word_is(cs, kWordEnd)) forms_word_missing(cs, kWordEnd);
  ir_emit_byte(cs, kOpEndDialog);
  lex_next_token(cs);
}

}  // namespace compiler
