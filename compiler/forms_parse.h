// compiler/forms_parse.h: the small parsers that the block statements (query
// blocks, dialog and menu definitions) share with the other statement
// compilers: reserved-word tests, variable operands, operand lists, the
// event-kind group and the target tail. The operand order they build is the
// one the run time pops: the first operand is generated last, so it ends up
// on top of the value stack.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "compiler/statement.h"

namespace compiler {



// Operand lists take at most limit - 1 operands in all: a one-byte count
// with the usual limit of 256 never wraps.
constexpr size_t kListLimit = 256;
// The operands one statement instruction takes at most (one-byte counts).
constexpr size_t kMaxStatementOperands = 255;

// True when the current token is the word whose reserved-word number is n.
bool forms_word_is(const CompileState& cs, int n);
// The keyword record of the current word, kNoKeyword when it is none.
int forms_keyword_record(const CompileState& cs);
// The reserved word n, required: compile error 58 naming it; the token after
// it is read.
void forms_require_word(CompileState& cs, int n);

// A plain variable name (compile error 94 when the token is not a word); the
// next token is read.
int32_t forms_parse_variable_name(CompileState& cs, int read_first);
// A variable operand: a name, with an array subscript when "[" follows on the
// same line (not in mode 2); compile error 71 in modes 0 and 2, else 94.
int32_t forms_parse_variable_operand(CompileState& cs, int read_first, int mode);

// An operand list of list type 3 (one or more), 4 (one or two) or 0 (one or
// more); the statement's operands may reach limit - 1 (compile error 630
// past that). statement_line is the keyword's line: a keyword as the first
// operand on it is compile error 60. Returns the number of operands added.
int forms_parse_list(CompileState& cs, int read_first, int type, OperandList& list, size_t limit,
                     int statement_line);
// Compile error 630 when one more operand would bring the list to limit.
void forms_room_for_one(CompileState& cs, const OperandList& list, size_t limit);
// Compile error 630 when the list holds more than max operands.
void forms_at_most(CompileState& cs, const OperandList& list, size_t max);
// Compile error 58 naming reserved word n.
[[noreturn]] void forms_word_missing(CompileState& cs, int n);
// The operands from the last to the first, from index `from` on.
void forms_gen_reversed(CompileState& cs, const OperandList& list, size_t from = 0);

int32_t forms_short_node(CompileState& cs, int16_t value);
int32_t forms_text_node(CompileState& cs, std::string_view text);

// The six event-kind counters written after the opcodes that take an
// event-kind group.
struct EventKinds {
  uint8_t counter[6] = {};
};
// The event-kind group at the current token; its operands are appended to
// list grouped by word.
void forms_parse_event_kinds(CompileState& cs, OperandList& list, EventKinds* kinds, size_t limit,
                             int statement_line);
// The target tail of the menu statements: [r121 L3 [r59 V]] [r22 E] r119 V.
// Flags: bit 0 r121, bit 1 r59, bit 2 r22. Returns the L3 count.
int forms_parse_target_tail(CompileState& cs, bool allow_r22, OperandList& list, uint8_t* flags, size_t limit,
                            int statement_line);

}  // namespace compiler
