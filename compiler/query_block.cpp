// compiler/query_block.cpp: compiling a query block. Interface:
// compiler/query_block.h.
//
// Source layout, one raw line at a time after the keyword's line:
//   Table  | Field 1 | Field 2 |     header: the table, then field names
//          | r176    | > 100   |     rows: a first column, one per field
//                                    an empty or comment line ends the rows
//   Table  | Field 3 |               same table again: more fields, same image
//   Other  | Field   |               another table: the next image
//
//   r182                             closing line: no "|" at all
// A header may hold nothing after its last "|" but blanks or a comment. A
// header must name its table: an empty first column is refused rather than
// placing a query on a nameless table.
//
// Code written:
//   9Dh                              clear the query images
//   per image:
//     01h name ... (last to first), 01h table, E5h names+1
//     then the image's code, which is, per header line and its rows:
//       1Ah -72 (once per row of the header before, moving back up)
//       per row (1Ah -80 before every row after the first):
//         first column text:  1Ah -119, 01h text, FEh
//         field column text:  01h name, 9Ch, [check key 1Ah], [01h rest, FEh]
//       1Ah -119
// An image's code is gathered in a work area of its own and copied after
// the names once the image is complete, since the names come first.
#include "compiler/query_block.h"

#include <cstring>
#include <vector>

#include "compiler/emit.h"
#include "compiler/forms_parse.h"
#include "compiler/keywords.h"
#include "compiler/lexer.h"

namespace compiler {

namespace {

constexpr int kWordCheckFirst = 176;  // r176..r179: the four check words
constexpr int kWordEndQuery = 182;
constexpr uint8_t kOpClearQueries = 0x9D;
constexpr uint8_t kOpPlaceQuery = 0xE5;
constexpr uint8_t kOpMoveToField = 0x9C;
constexpr uint8_t kOpTypeText = 0xFE;
constexpr uint8_t kOpKey2 = 0x1A;

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool equal_any_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// The raw line being read: the line buffer of a file, or the part of a text
// in memory up to its next line end.
const char* line_base(const LexState& L) { return L.kind == SourceKind::Memory ? L.memory.c_str() : L.line; }
bool memory_line_end(char c) { return c == 0 || c == '\n' || c == '\r'; }
// The line's character at i, 0 at its end (reads never pass the line end).
char cur_at(const LexState& L, size_t i) {
  const char c = line_base(L)[i];
  return (L.kind == SourceKind::Memory && memory_line_end(c)) ? 0 : c;
}
char cur(const LexState& L) { return cur_at(L, L.pos); }
void skip_blanks(LexState& L) {
  while (cur(L) == ' ' || cur(L) == '\t') ++L.pos;
}

// Bytes the 01h/02h form of a text takes.
size_t text_size(std::string_view text) { return text.size() < 255 ? text.size() + 3 : text.size() + 4; }

// The work area of the image being compiled. While it lives the code buffer
// is the area's; leaving it by any road (flush, end, error) puts the kept
// buffer back, so the enclosing code is never left pointing at the area.
struct QueryArea {
  CompileState& cs;
  std::vector<uint8_t> code = std::vector<uint8_t>(kQueryCodeRoom);
  std::vector<std::string> names;  // the image's field names in column order
  size_t name_bytes = 0;           // what they take in the name part, NULs included
  std::span<uint8_t> kept_code;    // the enclosing code buffer
  size_t kept_write = 0;
  bool in_area = false;

  explicit QueryArea(CompileState& c) : cs(c) { enter(); }
  ~QueryArea() { leave(); }
  QueryArea(const QueryArea&) = delete;
  QueryArea& operator=(const QueryArea&) = delete;

  void enter() {
    kept_code = cs.emit.code;
    kept_write = cs.emit.write;
    cs.emit.code = code;
    cs.emit.write = 0;
    in_area = true;
  }
  void leave() {
    if (!in_area) return;
    cs.emit.code = kept_code;
    cs.emit.write = kept_write;
    in_area = false;
  }
};

[[noreturn]] void query_block_fail(QueryArea& area, int n) {
  area.leave();
  compile_error(area.cs, n);
}

void need(QueryArea& area, size_t n) {
  if (area.cs.emit.write + n > kQueryCodeRoom) query_block_fail(area, kErrQueryBlock);
}

void area_key(QueryArea& area, int16_t code) {
  need(area, 3);
  emit_key2(area.cs, code);
}

void area_text(QueryArea& area, std::string_view text) {
  need(area, text_size(text));
  ir_emit_string(area.cs, 0x01, text);
}

void area_op(QueryArea& area, uint8_t op) {
  need(area, 1);
  ir_emit_byte(area.cs, op);
}

void area_typed_text(QueryArea& area, std::string_view text) {
  area_text(area, text);
  area_op(area, kOpTypeText);
}

// The first column into *out: 2 when the line holds no "|"; 0 when it equals
// current (any case); otherwise it becomes current and the answer is 1.
int query_first_column(CompileState& cs, std::string* current, std::string* out) {
  if (split_query_line(cs, out) == 0) return 2;
  if (equal_any_case(*out, *current)) return 0;
  *current = *out;
  return 1;
}

// The rest of a header line as names; the line must end after its last "|".
size_t query_collect_names(QueryArea& area) {
  size_t added = 0;
  std::string name;
  while (split_query_line(area.cs, &name) != 0) {
    if (area.names.size() >= kQueryNamesMax || area.name_bytes + name.size() + 1 > kQueryNameRoom)
      query_block_fail(area, kErrQueryBlock);
    area.name_bytes += name.size() + 1;
    area.names.push_back(name);
    ++added;
  }
  if (cur(area.cs.lex) != 0) query_block_fail(area, kErrQueryBlock);
  return added;
}

// The row lines under the names from index first on; the number of rows
// minus one (-1 when there is none).
int query_compile_rows(QueryArea& area, size_t first) {
  CompileState& cs = area.cs;
  int rows = 0;
  std::string column, rest;
  while (query_next_line(cs) != 0) {
    if (rows > 0) area_key(area, kQueryKeyDown);
    const int r = split_query_line(cs, &column);
    if (r == 0) query_block_fail(area, kErrQueryBlock);
    if (r == 1) {
      area_key(area, kQueryKeyFirstColumn);
      area_typed_text(area, column);
    }
    for (size_t i = first; i < area.names.size(); ++i) {
      const int c = split_query_line(cs, &column);
      if (c == 0) query_block_fail(area, kErrQueryBlock);
      if (c == 2) continue;
      area_text(area, area.names[i]);
      area_op(area, kOpMoveToField);
      const int16_t key = query_check_word(cs, column, &rest);
      if (key != 0) area_key(area, key);
      if (!rest.empty()) area_typed_text(area, rest);
    }
    ++rows;
  }
  return rows - 1;
}

// Writes the complete image (names, table, E5h, then its gathered code) into
// the enclosing code and starts the area afresh.
void query_flush_image(QueryArea& area, std::string_view table) {
  CompileState& cs = area.cs;
  const size_t length = cs.emit.write;
  area.leave();
  for (size_t i = area.names.size(); i > 0; --i) ir_emit_string(cs, 0x01, area.names[i - 1]);
  ir_emit_string(cs, 0x01, table);
  ir_emit_op_byte(cs, kOpPlaceQuery, uint8_t(area.names.size() + 1));
  for (size_t i = 0; i < length; ++i) ir_emit_byte(cs, area.code[i]);
  area.names.clear();
  area.name_bytes = 0;
  area.enter();
}

}  // namespace

int split_query_line(CompileState& cs, std::string* out) {
  LexState& L = cs.lex;
  skip_blanks(L);
  size_t bar = L.pos;
  while (cur_at(L, bar) != 0 && cur_at(L, bar) != '|') ++bar;
  if (cur_at(L, bar) != '|') {
    if (cur(L) == ';')
      while (cur(L) != 0) ++L.pos;
    return 0;
  }
  if (bar == L.pos) {
    ++L.pos;
    out->clear();
    return 2;
  }
  size_t end = bar;
  while (end > L.pos && (line_base(L)[end - 1] == ' ' || line_base(L)[end - 1] == '\t')) --end;
  out->assign(line_base(L) + L.pos, end - L.pos);
  L.pos = bar + 1;
  return 1;
}

int query_next_line(CompileState& cs) {
  LexState& L = cs.lex;
  if (L.kind == SourceKind::Memory) {
    while (cur(L) != 0) ++L.pos;
    const char end = line_base(L)[L.pos];
    // The text's own NUL ends the source; one inside it only ends a line.
    if (end == 0 && L.pos + 1 >= L.memory.size()) compile_error(cs, kErrQueryBlock);
    ++L.pos;
    if (end == '\r' && line_base(L)[L.pos] == '\n') ++L.pos;
  } else if (lex_read_line(cs, 1) != 0) {
    compile_error(cs, kErrQueryBlock);
  }
  skip_blanks(L);
  return (cur(L) == 0 || cur(L) == ';') ? 0 : 1;
}

void emit_key2(CompileState& cs, int16_t code) { ir_emit_op_word(cs, kOpKey2, uint16_t(code)); }

int16_t query_check_word(const CompileState& cs, std::string_view text, std::string* rest) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  size_t end = start;
  while (end < text.size() && ((text[end] >= 'A' && text[end] <= 'Z') || (text[end] >= 'a' && text[end] <= 'z')))
    ++end;
  const std::string_view word = text.substr(start, end - start);
  for (int i = 0; i < 4 && cs.keywords; ++i) {
    const std::string_view check = reserved_word_name(*cs.keywords, kWordCheckFirst + i);
    if (check.empty() || !equal_any_case(word, check)) continue;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    rest->assign(text.substr(end));
    return kQueryCheckKeys[i];
  }
  rest->assign(text);
  return 0;
}

void compile_query_block(CompileState& cs) {
  ir_emit_byte(cs, kOpClearQueries);
  QueryArea area(cs);
  std::string current, previous, column;
  int prev_rows = 0;
  for (;;) {
    while (query_next_line(cs) == 0) {
    }
    for (int i = 0; i < prev_rows; ++i) area_key(area, kQueryKeyUp);
    previous = current;
    const int r = query_first_column(cs, &current, &column);
    if (r == 2) break;
    if (column.empty()) query_block_fail(area, kErrQueryBlock);
    size_t first = area.names.size();
    if (r == 1) {
      if (!previous.empty()) query_flush_image(area, previous);
      first = 0;
    }
    query_collect_names(area);
    prev_rows = query_compile_rows(area, first);
    area_key(area, kQueryKeyFirstColumn);
  }
  lex_next_token(cs);
  if (!forms_word_is(cs, kWordEndQuery)) query_block_fail(area, kErrQueryBlock);
  lex_next_token(cs);
  // A block that drew no image places no query.
  if (!previous.empty()) query_flush_image(area, previous);
  area.leave();
}

}  // namespace compiler
