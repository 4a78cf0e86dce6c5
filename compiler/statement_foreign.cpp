// compiler/statement_foreign.cpp: the statement table's entries whose
// compilers live in their own files: the query block, the dialog definition
// and the three menu definitions. ACCEPT, which reads a list control's
// options among its other operands, is still a compile error naming its
// keyword, so it never compiles to wrong code.
#include "compiler/dialog_def.h"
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
void stmt_accept(CompileState& cs) { statement_not_built(cs); }

}  // namespace compiler
