// compiler/compile.h: the compiler's entry points that the rest of the system
// calls (EXECUTE compiles text in memory, PLAY compiles a script file), and
// the compiler's one way of unwinding: report_error records a diagnostic in
// the compile state and throws CompileAbort, which only these entry points
// catch. Nothing outside compiler/ sees an exception.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/emit_state.h"
#include "compiler/lexer_state.h"
#include "compiler/statement_state.h"
#include "platform/status.h"

namespace compiler {

struct KeywordTable;  // compiler/keywords.h

// Thrown by report_error, caught by the entry points below; carries nothing
// because the state owns the diagnostics.
struct CompileAbort {};

struct Diagnostic {
  std::string source;  // the source name ("" for text compiled in memory)
  int line = 0;        // 1-based; 0 when the error has no place
  std::string text;    // the inserted text of a numbered message, or the whole text
  int column = 0;      // of the last token, 0-based; with line
  int number = 0;      // the compile error's message number, 0 for none
  std::vector<std::string> inserts;  // every inserted text of the message, in its slots' order
};

// One compilation's state; part of CompilerState.
struct CompileState {
  std::string source_name;               // set by the entry point
  int line = 0;                          // the lexer's line count
  std::vector<Diagnostic> diagnostics;   // what report_error recorded, oldest first
  LexState lex;                          // the lexer; set up by lex_begin
  EmitState emit;                        // the code buffer and the expression tree
  const KeywordTable* keywords = nullptr;  // the vocabulary the words are looked up in; set by the driver
  // Compiles the keyword statement of a record in place (the statements a
  // dialog definition holds); set by the driver, null: none are taken.
  void (*keyword_statement)(CompileState& cs, int record) = nullptr;
  StmtState stmt;                        // the statement compiler: vocabulary, blocks, procedures
};

[[noreturn]] void report_error(CompileState& cs, int line, const char* msg);
// Compile error n (a numbered message) with its inserted text, at the line and
// column of the lexer's last token.
[[noreturn]] void compile_error(CompileState& cs, int n, std::string_view text = {});
// The same for a message with several inserted texts.
[[noreturn]] void compile_error_inserts(CompileState& cs, int n, std::vector<std::string> inserts);
// The message text of a diagnostic with its inserts (its own text without a number).
std::string diagnostic_text(const Diagnostic& d);

// The code buffer sizes the callers use.
constexpr size_t kExecuteCodeRoom = 1000;

// Compile ZIR source held in memory into code (at most code.size() bytes);
// the code length comes back in *length (0 after an error).
platform::Status compile_string(std::string_view source, std::span<uint8_t> code, size_t* length);
// Compile a script file's text already read (name as the file's); the
// procedures' code goes to the temporary code file.
platform::Status compile_script_text(std::string_view name, std::string_view text, std::span<uint8_t> code,
                                     size_t* length);
// Compile the script file of the given name. A file that cannot be opened is
// message 221 with the name.
platform::Status compile_script_file(std::string_view name, std::span<uint8_t> code, size_t* length);

// Copies text into buffer upper-casing a to z; no NUL is added. A text longer
// than the buffer is refused and nothing is copied.
platform::Status copy_upper_case(std::string_view text, std::span<char> buffer);

}  // namespace compiler
