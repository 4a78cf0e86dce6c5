// compiler/menu_def.h: menu bodies (items, separators and nested
// sub-menus) and the three menu statements built on them. The code written:
// atop compiler/menu_def.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "compiler/compile.h"
#include "compiler/forms_parse.h"

namespace compiler {

constexpr int kErrColonMissing = 166;
constexpr int kErrInternalMenuOperands = 1008;  // an item of more than four operands

// One item: its operands (last first), DDh and the flags byte. The
// statement's nodes and token texts are set back to the counts given, so
// items do not use them up. Returns the code size of the first operand + 2.
size_t emit_menu_item(CompileState& cs, const OperandList& list, uint8_t flags, size_t saved_pool,
                      size_t saved_nodes);
// A menu body from the current token (the first item) to its closing word
// r170; the token after it is left current. Separators at the top level
// write nothing when no_top_separators is set.
void compile_menu_body(CompileState& cs, bool no_top_separators);

// The menu statements; the current token is the keyword, the token after
// the statement is left current.
void compile_menu_choice_statement(CompileState& cs);   // items, then a target tail: E7h
void compile_menu_at_statement(CompileState& cs);       // a placed menu body: E8h
void compile_menu_install_statement(CompileState& cs);  // a program's menu: E9h

}  // namespace compiler
