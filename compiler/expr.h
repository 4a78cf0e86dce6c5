// compiler/expr.h: the expression parser and its code generator. Node kinds
// and precedence: atop compiler/expr_parse.cpp; the code: atop
// compiler/expr_gen.cpp.
#pragma once
#include <cstdint>

#include "compiler/compile.h"

namespace compiler {

// Node kinds that are not token codes or opcodes of their own.
constexpr uint16_t kNodeArray = 9;
constexpr uint16_t kNodeNegate = 35;
constexpr uint16_t kNodeCall = 60;
constexpr uint16_t kNodeSummary = 62;
constexpr uint16_t kNodeReportField = 63;
constexpr uint16_t kNodeIif = 132;
constexpr uint16_t kNodeType = 227;
constexpr uint16_t kNodeOperands = 256;
constexpr uint16_t kNodeArrayTarget = 265;

constexpr int kErrCloseMissing = 78;
constexpr int kErrImageNumber = 79;
constexpr int kErrArrowMissing = 80;
constexpr int kErrFieldReference = 81;
constexpr int kErrTooFewArguments = 82;
constexpr int kErrOpenMissing = 83;
constexpr int kErrBracketMissing = 84;
constexpr int kErrOperandExpected = 85;
constexpr int kMsgProcedureMissing = 199;  // shown before error 200
constexpr int kErrNoSuchProcedure = 200;
constexpr int kErrCallNotAllowed = 276;
constexpr int kMsgNoSuchReportField = 675;

// Compile error n (with text) through the expression compiler: the open
// argument lists are closed and the compilation unwinds.
[[noreturn]] void expr_raise(CompileState& cs, int n, std::string_view text = {});

int32_t node_new(CompileState& cs, uint16_t kind);
void node_append_child(CompileState& cs, int32_t parent, int32_t child);
void node_prepend_child(CompileState& cs, int32_t parent, int32_t child);
// Starts a statement: no nodes, an empty token text pool.
void expr_statement_reset(CompileState& cs);

int32_t parse_expression(CompileState& cs, int read_first);
int32_t parse_expression_fresh(CompileState& cs, int read_first);
// After the "[" token: a field reference; value_form 1 the value kinds, 0
// the store kinds.
int32_t parse_field_reference(CompileState& cs, int value_form);
int32_t parse_array_element(CompileState& cs, int32_t name, bool as_target);

void gen_expression(CompileState& cs, int32_t node);
void gen_target(CompileState& cs, int32_t node);
void gen_node(CompileState& cs, int32_t node);
// A called procedure's reference: its index in the unit's list of called
// names (a new name is appended), or in a text compiled in memory its
// number in the running program (200 when it has none).
uint16_t procedure_reference(CompileState& cs, std::string_view name);
// parse_expression_fresh and gen_expression.
void compile_expression(CompileState& cs, int read_first);

}  // namespace compiler
