// compiler/statement.h: the statement compiler: the dispatch on the
// statement's first token, keyword statements, the table-driven argument
// parser, the statement table of hand-written handlers and the control-block
// stack. Dispatch and arguments: atop compiler/statement.cpp; the table:
// compiler/statement_table.cpp; blocks and jumps: compiler/control_block.cpp.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "compiler/compile.h"

namespace compiler {

// Compile errors of the statement compiler (numbered messages).
constexpr int kErrOutOfMemory = 3;
constexpr int kErrWordMissing = 58;      // names the reserved word
constexpr int kErrCommaMissing = 59;
constexpr int kErrUnexpectedWord = 60;   // names the word
constexpr int kErrOptionOrder = 61;
constexpr int kErrChoiceMissing = 62;
constexpr int kErrListEmpty = 64;
constexpr int kErrNotAVariable = 71;
constexpr int kErrDuplicateProc = 72;
constexpr int kErrBraceMissing = 73;
constexpr int kErrNotAStatement = 74;
constexpr int kErrOneOfTwo = 75;
constexpr int kErrOneOfThree = 76;
constexpr int kErrOneOfFour = 77;
constexpr int kErrNameExpected = 94;
constexpr int kErrTempCodeWrite = 91;
constexpr int kErrTooManyOperands = 630;
constexpr int kErrNotBuiltYet = 1099;  // a statement whose compiler this build lacks; names the keyword
constexpr int kErrInternalLibrary = 1007;

// The one-byte forms hold at most this many operands.
constexpr int kMaxByteCount = 255;

// Operands collected by a handler, generated last first.
using OperandList = std::vector<int32_t>;

// The statement loop of a unit: compiles statements up to the end of the
// source (the lexer has been started). Every statement ends the code buffer
// 100 bytes early (581/582).
void compile_statements(CompileState& cs);
// A script file's first line ";MODE n" (any case, n a short number) writes
// 9Bh n before the first statement; any other first line is read as usual.
void compile_mode_clause(CompileState& cs);
void compile_next_statement(CompileState& cs);
void compile_keyword_statement(CompileState& cs, int record);
void parse_command_args(CompileState& cs, int record);
void compile_reserved_word_choice(CompileState& cs, int record);
// Operands of a comma-separated list into list; returns the list's result
// (the count, or 1 for list types 4 and 5). error: the caller's error for an
// empty list of type 3 or 4 (0: 64).
int parse_expression_list(CompileState& cs, int first_read, int list_type, int operand_kind, OperandList* list,
                          int error, int maximum);
int32_t parse_variable_name(CompileState& cs, int read_first);
int32_t parse_variable_operand(CompileState& cs, int read_first, int mode);
// The current token is reserved word n (a word of that text, any case).
bool token_is_reserved_word(CompileState& cs, int n);
// The keyword record of the current token's text; kNoKeyword when none.
int statement_keyword_lookup(const CompileState& cs);
int menu_choice_lookup(const std::vector<std::string>& names, std::string_view name);
void map_library_command(CompileState& cs, int record, uint8_t flags);
int event_kind_from_name(const KeywordTable& table, std::string_view text);
// For each statement opcode the number of the last keyword record that
// carries it, 255 for none.
void build_opcode_keyword_index(CompileState& cs);
// The name of the keyword that carries opcode, "" for none.
std::string_view keyword_of_opcode(const CompileState& cs, uint8_t opcode);
std::string_view reserved_word(const CompileState& cs, int n);
// Compile error n naming reserved word w.
[[noreturn]] void error_naming_word(CompileState& cs, int n, int w);
// Compile error 75 naming two reserved words, 76 naming three, 77 naming four.
[[noreturn]] void raise_error_two_words(CompileState& cs, int w1, int w2);
[[noreturn]] void raise_error_three_words(CompileState& cs, int w1, int w2, int w3);
[[noreturn]] void raise_error_four_words(CompileState& cs, int w1, int w2, int w3, int w4);
// The current token must be reserved word w (else 58 naming it); reads on.
void expect_word(CompileState& cs, int w);
// The current token is reserved word w: read the next token and answer true.
bool take_word(CompileState& cs, int w);
// Reserved word w and the expression after it, appended to ops: true when
// w was there.
bool take_word_operand(CompileState& cs, int w, OperandList* ops);
// The first of words the current token is, taken: its position + 1; 0 none.
int take_one_of(CompileState& cs, std::initializer_list<int> words);
// The operands from the last to the first.
void gen_operands_reversed(CompileState& cs, const OperandList& list);
// The current token is the end or a keyword.
bool token_is_end_or_keyword(CompileState& cs);

// The statement table (compiler/statement_table.cpp).
using StatementHandler = void (*)(CompileState& cs);
struct StatementEntry {
  StatementHandler run;  // null: an empty handler (never reached: such keywords are refused)
  bool own_marker;       // writes its own statement marker
  // The statement opcodes the handler writes, 0-terminated; the vocabulary
  // check ties them to the interpreter's rows.
  uint8_t emits[6];
};
constexpr int kStatementEntries = 101;
const StatementEntry& statement_entry(int entry);
// The dispatcher of keyword classes 0 to 15.
void compile_statement(CompileState& cs, int record);
// Entries 25, 38, 40, 41 and 42 (the query block, the dialog and the three
// menu definitions) are compiled elsewhere; until their compilers are wired
// in here, each is a compile error naming the keyword.
void statement_not_built(CompileState& cs);

// Shared parsers of the handlers (compiler/statement_table.cpp).
// Pairs "a : b" separated by commas; the pair count. ":" missing: 70.
int parse_pair_list(CompileState& cs, OperandList* list, int read_first, int maximum);
// The same with the caller's limit and errors.
int parse_pairs(CompileState& cs, OperandList* list, int read_first, int maximum, int colon_error, int many_error);
// An event-kind group: six counters, the operands appended grouped by word.
void parse_event_kinds(CompileState& cs, OperandList* list, uint8_t counters[6], int maximum);
// A word choice over the first count of r141 r142 r2 r4 r143, setting bits
// from shift on; the expression after r2, -1 when none.
int32_t parse_word_choice(CompileState& cs, uint8_t* flags, int shift, int count);
// The tail of the menu statements: [UNTIL keys [KEYTO v]] [DEFAULT e] TO v.
int parse_target_tail(CompileState& cs, bool allow_default, OperandList* list, uint8_t* flags);
// FFh and an extension number.
void emit_extension(CompileState& cs, uint8_t ext);
// ON (1) or OFF (0); neither is 75 naming the two.
int parse_on_off(CompileState& cs);

// The control-block stack (compiler/control_block.cpp).
void block_push(CompileState& cs, uint8_t opcode, uint16_t kind);
void block_push_mark(CompileState& cs, uint16_t kind);
void block_push_loop(CompileState& cs, uint8_t opcode, int extra, uint16_t loop_start, uint16_t kind);
void block_close(CompileState& cs, uint16_t kind, uint8_t closer_opcode, int trailing);
void block_check_closed(CompileState& cs);
void compile_end_of_script(CompileState& cs, std::string_view name);
// The handlers of the structured statements, by statement table entry.
void stmt_for(CompileState& cs);          // 2
void stmt_endfor(CompileState& cs);       // 3
void stmt_foreach(CompileState& cs);      // 4
void stmt_endforeach(CompileState& cs);   // 5
void stmt_if(CompileState& cs);           // 10
void stmt_else(CompileState& cs);         // 11
void stmt_endif(CompileState& cs);        // 12
void stmt_proc(CompileState& cs);         // 23
void stmt_endproc(CompileState& cs);      // 24
void stmt_scan(CompileState& cs);         // 30
void stmt_endscan(CompileState& cs);      // 31
void stmt_switch(CompileState& cs);       // 46
void stmt_case(CompileState& cs);         // 47
void stmt_otherwise(CompileState& cs);    // 48
void stmt_endswitch(CompileState& cs);    // 49
void stmt_while(CompileState& cs);        // 54
void stmt_endwhile(CompileState& cs);     // 55
void stmt_loop(CompileState& cs);         // 57
void stmt_quitloop(CompileState& cs);     // 58

}  // namespace compiler
