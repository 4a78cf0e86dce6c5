// compiler/emit_state.h: the code buffer the compiler appends to and the
// expression tree of the statement being compiled. The byte forms are
// written atop compiler/emit.cpp, the node kinds atop compiler/expr_parse.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace compiler {

// One node of an expression tree. Children are a list through next, from
// child; texts live in the lexer's token text pool (an offset, not a
// pointer, so the node can be copied and kept with the pool).
struct ExprNode {
  uint16_t kind = 0;      // the node kinds of compiler/expr_parse.cpp
  int32_t next = -1;      // the next sibling, -1 at the end
  int32_t child = -1;     // the first child, -1 none
  uint16_t text_offset = 0;  // kinds 1, 2, 8: the text in the token pool
  uint16_t text_length = 0;
  int16_t short_value = 0;   // kind 3; 6 and 7 as slot operands (1, 0); 62 and 63 their number
  double number = 0;         // kind 4
  int32_t day = 0;           // kind 5
};

constexpr size_t kMaxNodes = 2048;
constexpr size_t kMaxPendingJumps = 256;

// Where the expression stands: a script (code inside statement code), a
// form's calculated field or a report formula (a buffer of its own).
enum class ExprSetting : uint8_t { Script = 0, CalcField = 1, ReportFormula = 2 };

struct EmitState {
  std::span<uint8_t> code;           // the buffer the driver gave
  size_t write = 0;                  // the append position
  long marker = -1;                  // operands of the last statement marker, -1 none
  uint32_t statement_count = 0;      // markers written into this code
  std::vector<ExprNode> nodes;       // the current statement's tree; emptied per statement
  std::vector<uint16_t> pending;     // code offsets of jump distances not yet known
  int in_formula = 0;                // open argument lists
  ExprSetting setting = ExprSetting::Script;
  int summary_sequence = 0;          // report formulas: the next summary operator's number
  std::vector<std::string> called;   // procedures called, each once, in order of first call
  std::vector<int> called_line;      // the line before each one's first call
  // Report fields: the number of a field of the report's table, -1 none.
  int (*field_number_by_name)(std::string_view name) = nullptr;
  // Calls compiled against the running program (texts in memory): the
  // procedure's number, -1 when the program lacks it.
  int (*procedure_number)(std::string_view name) = nullptr;
};

}  // namespace compiler
