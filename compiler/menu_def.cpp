// compiler/menu_def.cpp: compiling menu bodies and the menu statements.
// Interface: compiler/menu_def.h.
//
// A menu body:
//   9Ah count16 size16          set once the body is done
//   per item:    its operands (last first), DDh flags
//                operands: [E3 when r213], E1 text, E2 help, then E4 the
//                value, or 02h FFh FFh (long text) for a sub-menu without one
//                flags: 8 r213, 1 r24, +2 with a value
//   r171 after an item: DEh, the sub-menu's items, and r172: DFh
//   r173 (separator): E2h
//   E0h
// count16 is 1 plus the sub-menus; size16 the bytes from count16 to the end
// of E0h, plus 10 per menu, plus per item the code size of its first
// operand plus 2.
//
// Statements:
//   choice   items E1 : E2, ...       9Ah 1 size, per item E1 E2 E1 DDh 02h, E0h,
//            target tail (r22 too)    tail operands (last first), E7h flags count
//   at       E0 r12 | r131 L4, body,  body, operands (last first), E8h flags count
//            target tail
//   install  r170 | body, [r121 L3]   9Ah 0 0 E0h | body, then [L3 last first]
//                                     E9h 01h count, or E9h 00h 00h
#include "compiler/menu_def.h"

#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/keywords.h"
#include "compiler/lexer.h"

namespace compiler {

namespace {

constexpr int kWordEndMenu = 170;
constexpr int kWordSubmenu = 171;
constexpr int kWordEndSubmenu = 172;
constexpr int kWordSeparator = 173;
constexpr int kWordKey = 213;
constexpr int kWordDisabled = 24;
constexpr int kWordCentred = 12;
constexpr int kWordAt = 131;
constexpr int kWordList = 121;

constexpr uint8_t kOpMenuHeader = 0x9A;
constexpr uint8_t kOpItem = 0xDD;
constexpr uint8_t kOpSubmenu = 0xDE;
constexpr uint8_t kOpEndSubmenu = 0xDF;
constexpr uint8_t kOpEndMenu = 0xE0;
constexpr uint8_t kOpSeparator = 0xE2;
constexpr uint8_t kOpMenuChoice = 0xE7;
constexpr uint8_t kOpMenuAt = 0xE8;
constexpr uint8_t kOpMenuInstall = 0xE9;
constexpr size_t kMenuSizePerMenu = 10;
constexpr char kNoValueText[] = "\xFF\xFF";

// The size and count fields of a body start, as positions in the code.
struct MenuBody {
  size_t count_at = 0;
  size_t item_sizes = 0;
  int menus = 1;
};

MenuBody menu_begin(CompileState& cs) {
  MenuBody b;
  ir_emit_byte(cs, kOpMenuHeader);
  b.count_at = cs.emit.write;
  ir_emit_word(cs, 0);
  ir_emit_word(cs, 0);
  return b;
}

void menu_end(CompileState& cs, const MenuBody& b) {
  ir_emit_byte(cs, kOpEndMenu);
  const size_t size = (cs.emit.write - b.count_at) + kMenuSizePerMenu * size_t(b.menus) + b.item_sizes;
  // Both fields are 16-bit: a menu that outgrows them is refused, not cut.
  if (size > 0xFFFF) compile_error(cs, kErrTooManyOperands);
  uint8_t* at = cs.emit.code.data() + b.count_at;
  at[0] = uint8_t(b.menus);
  at[1] = uint8_t(b.menus >> 8);
  at[2] = uint8_t(size);
  at[3] = uint8_t(size >> 8);
}

void require_colon(CompileState& cs) {
  if (cs.lex.token != kTokColon) compile_error(cs, kErrColonMissing);
}

// What follows an item: a comma, the end of a sub-menu, the end of the body,
// or (after an item only) the start of a sub-menu.
enum class After { Comma, Submenu, EndSubmenu, End };

After after_item(CompileState& cs, bool submenu_allowed) {
  if (cs.lex.token == kTokComma) return After::Comma;
  if (forms_word_is(cs, kWordEndSubmenu)) return After::EndSubmenu;
  if (forms_word_is(cs, kWordEndMenu)) return After::End;
  if (submenu_allowed && forms_word_is(cs, kWordSubmenu)) return After::Submenu;
  compile_error(cs, kErrCommaMissing);
}

// Parses one item at the current token into list; *flags its flags.
void parse_menu_item(CompileState& cs, OperandList& list, uint8_t* flags) {
  const int32_t text = parse_expression(cs, 0);
  require_colon(cs);
  const int32_t help = parse_expression(cs, 1);
  require_colon(cs);
  lex_next_token(cs);
  if (cs.lex.token == kTokComma) compile_error(cs, kErrOperandExpected);
  if (forms_word_is(cs, kWordKey)) {
    *flags = 8;
    list.push_back(parse_expression(cs, 1));
  } else if (forms_word_is(cs, kWordDisabled)) {
    *flags = 1;
    lex_next_token(cs);
  }
  list.push_back(text);
  list.push_back(help);
  if (forms_word_is(cs, kWordSubmenu)) {
    const int32_t none = forms_text_node(cs, kNoValueText);
    cs.emit.nodes[size_t(none)].kind = 2;  // the long form, whatever its length
    list.push_back(none);
    return;
  }
  list.push_back(parse_expression(cs, 0));
  *flags = uint8_t(*flags + 2);
}

// The target tail after a menu, then the statement's operands (last first),
// its opcode, the flags and the tail's count.
void menu_statement_end(CompileState& cs, bool allow_r22, OperandList& list, uint8_t flags, uint8_t op, int line) {
  const int count = forms_parse_target_tail(cs, allow_r22, list, &flags, kListLimit, line);
  forms_at_most(cs, list, kMaxStatementOperands);
  forms_gen_reversed(cs, list);
  ir_emit_op_2bytes(cs, op, flags, uint8_t(count));
}

}  // namespace

size_t emit_menu_item(CompileState& cs, const OperandList& list, uint8_t flags, size_t saved_pool,
                      size_t saved_nodes) {
  if (list.size() > 4) compile_error(cs, kErrInternalMenuOperands);
  size_t first_size = 0;
  for (size_t i = list.size(); i > 0; --i) {
    const size_t before = cs.emit.write;
    gen_expression(cs, list[i - 1]);
    first_size = cs.emit.write - before;
  }
  ir_emit_op_byte(cs, kOpItem, flags);
  cs.emit.nodes.resize(saved_nodes);
  cs.lex.pool_used = saved_pool;
  return first_size + 2;
}

void compile_menu_body(CompileState& cs, bool no_top_separators) {
  const size_t saved_nodes = cs.emit.nodes.size();
  const size_t saved_pool = cs.lex.pool_used;
  MenuBody body = menu_begin(cs);
  int depth = 0;
  for (;;) {
    After next;
    if (forms_word_is(cs, kWordSeparator)) {
      if (depth > 0 || !no_top_separators) ir_emit_byte(cs, kOpSeparator);
      lex_next_token(cs);
      next = after_item(cs, false);
    } else {
      OperandList list;
      uint8_t flags = 0;
      parse_menu_item(cs, list, &flags);
      // Decided before the item gives its token texts back.
      next = after_item(cs, true);
      body.item_sizes += emit_menu_item(cs, list, flags, saved_pool, saved_nodes);
    }
    if (next == After::Submenu) {
      ir_emit_byte(cs, kOpSubmenu);
      ++depth;
      ++body.menus;
      lex_next_token(cs);
      continue;
    }
    while (next == After::EndSubmenu) {
      if (depth == 0) compile_error(cs, kErrUnexpectedWord, lex_token_text(cs));
      ir_emit_byte(cs, kOpEndSubmenu);
      --depth;
      lex_next_token(cs);
      next = after_item(cs, false);
    }
    if (next == After::End) break;
    lex_next_token(cs);
  }
  menu_end(cs, body);
  lex_next_token(cs);
}

void compile_menu_choice_statement(CompileState& cs) {
  const int line = cs.lex.token_line;
  const size_t saved_nodes = cs.emit.nodes.size();
  const size_t saved_pool = cs.lex.pool_used;
  MenuBody body = menu_begin(cs);
  for (;;) {
    const int32_t text = parse_expression(cs, 1);
    require_colon(cs);
    const int32_t help = parse_expression(cs, 1);
    const bool more = cs.lex.token == kTokComma;
    body.item_sizes += emit_menu_item(cs, {text, help, text}, 2, saved_pool, saved_nodes);
    if (!more) break;
  }
  menu_end(cs, body);
  OperandList tail;
  menu_statement_end(cs, true, tail, 0, kOpMenuChoice, line);
}

void compile_menu_at_statement(CompileState& cs) {
  const int line = cs.lex.token_line;
  OperandList list;
  uint8_t flags = 0;
  list.push_back(parse_expression(cs, 1));
  if (forms_word_is(cs, kWordCentred)) {
    flags |= 4;
    lex_next_token(cs);
  } else if (forms_word_is(cs, kWordAt)) {
    flags |= 8;
    forms_parse_list(cs, 1, 4, list, kListLimit, line);
  } else {
    forms_word_missing(cs, kWordAt);
  }
  compile_menu_body(cs, false);
  menu_statement_end(cs, false, list, flags, kOpMenuAt, line);
}

void compile_menu_install_statement(CompileState& cs) {
  const int line = cs.lex.token_line;
  lex_next_token(cs);
  if (forms_word_is(cs, kWordEndMenu)) {
    ir_emit_byte(cs, kOpMenuHeader);
    ir_emit_word(cs, 0);
    ir_emit_word(cs, 0);
    ir_emit_byte(cs, kOpEndMenu);
    lex_next_token(cs);
  } else {
    compile_menu_body(cs, true);
  }
  if (!forms_word_is(cs, kWordList)) {
    ir_emit_op_2bytes(cs, kOpMenuInstall, 0, 0);
    return;
  }
  OperandList list;
  const int count = forms_parse_list(cs, 1, 3, list, kListLimit, line);
  forms_gen_reversed(cs, list);
  ir_emit_op_2bytes(cs, kOpMenuInstall, 1, uint8_t(count));
}

}  // namespace compiler
