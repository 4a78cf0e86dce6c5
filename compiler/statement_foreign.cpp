// compiler/statement_foreign.cpp: the statement table's entries whose
// compilers live in their own files: the query block, the dialog definition,
// the three menu definitions, and the list statement, which takes the list
// control's options (kind 0: no position) and then its target.
#include "compiler/dialog_def.h"
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/menu_def.h"
#include "compiler/query_block.h"
#include "compiler/statement.h"
#include "compiler/statement_internal.h"

namespace compiler {

void stmt_query_block(CompileState& cs) { compile_query_block(cs); }
void stmt_dialog(CompileState& cs) { compile_dialog_block(cs); }
void stmt_menu_default(CompileState& cs) { compile_menu_choice_statement(cs); }
void stmt_menu_at(CompileState& cs) { compile_menu_at_statement(cs); }
void stmt_program_menu(CompileState& cs) { compile_menu_install_statement(cs); }
// Options, then r119 V: V first, the options' operands last first, FFh 13h
// and the option bits (six are used: the one byte holds them).
void stmt_accept(CompileState& cs) {
  OperandList options;
  ListOptions given;
  parse_list_options(cs, options, 0, &given);
  expect_word(cs, w::kTo);
  gen_target(cs, parse_variable_operand(cs, 0, 0));
  gen_operands_reversed(cs, options);
  emit_extension(cs, 0x13);
  ir_emit_byte(cs, uint8_t(given.bits & 0xFF));
}

}  // namespace compiler
