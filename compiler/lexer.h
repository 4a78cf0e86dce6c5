// compiler/lexer.h: turning ZIR source text into tokens for the statement
// and expression compilers. The token codes and the lexer's record are in
// compiler/lexer_state.h; the reading rules atop compiler/lexer.cpp.
#pragma once
#include <string>
#include <string_view>

#include "compiler/compile.h"

namespace compiler {

// Start reading a script file whose whole text is given (kind File or
// Saved), or a text held in memory. builtins may be null (no built-in
// names are known). The token text pool is sized for the kind.
void lex_begin_stream(CompileState& cs, std::string_view text, SourceKind kind, const BuiltinNames* builtins);
// linefeeds_are_blanks: an EXECUTE text, which may span lines.
void lex_begin_memory(CompileState& cs, std::string_view text, bool linefeeds_are_blanks,
                      const BuiltinNames* builtins);

// 0 when a line was read, -1 at the end of the source. one_line 0 reads on
// until a line with content; 1 returns after one line whatever it holds.
int lex_read_line(CompileState& cs, int one_line);
// The next token into cs.lex.token and its value fields.
void lex_next_token(CompileState& cs);
void lex_skip_blanks(CompileState& cs);
void lex_check_kvc_directive(CompileState& cs);
// After the directive check: 1 when only a comment or blanks remain.
int lex_line_is_empty(CompileState& cs);
// The next non-blank character, reading the next line when this one is
// done; 0 at the end of the source.
char lex_peek_char(CompileState& cs);
// The text of a bracketed field reference after "[": 2 when it stopped at
// "]", 1 before "(" or "->" (only with mode 0 or 1).
int lex_bracket_name(CompileState& cs, int mode);

// Copies text into the token text pool and makes it the token's text.
void lex_save_token_text(CompileState& cs, std::string_view text);
// The current token's text (codes 1 and 8, and after lex_bracket_name).
std::string_view lex_token_text(const CompileState& cs);
// A menu selection after "{": the characters up to "}" with the escapes
// of strings, into *name; the "}" is consumed. False when the line ends
// first.
bool lex_menu_choice(CompileState& cs, std::string* name);

// Empties the token text pool; the statement loop does so before every
// statement.
void lex_pool_reset(CompileState& cs);

}  // namespace compiler
