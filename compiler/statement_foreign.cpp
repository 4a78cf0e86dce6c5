// compiler/statement_foreign.cpp: the statement table's entries whose
// compilers live elsewhere (the query block, the dialog definition, the
// three menu definitions and ACCEPT, which reads the list control's
// options). Until those compilers are wired in, each entry is a compile
// error naming its keyword, so no statement compiles to wrong code.
#include "compiler/statement.h"
#include "compiler/statement_internal.h"

namespace compiler {

void stmt_query_block(CompileState& cs) { statement_not_built(cs); }
void stmt_dialog(CompileState& cs) { statement_not_built(cs); }
void stmt_menu_default(CompileState& cs) { statement_not_built(cs); }
void stmt_menu_at(CompileState& cs) { statement_not_built(cs); }
void stmt_program_menu(CompileState& cs) { statement_not_built(cs); }
void stmt_accept(CompileState& cs) { statement_not_built(cs); }

}  // namespace compiler
