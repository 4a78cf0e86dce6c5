// vm/decoded_code.h: a procedure's statement code read once into a form
// the statement half runs op after op without its byte dispatch: statement
// markers, jumps, the conditional jumps on cond_flag, an expression of
// numbers, shorts, variables, + - * and the comparisons (with the
// assignment of its value that follows it), and the comparison of two slots.
// An op is decoded the first time the statement half reaches it and kept
// beside the procedure's code block.
//
// The form is only ever a shortcut: whenever an op meets anything it does
// not take (a text, a blank, a variable that is missing or an array, a stop
// request, a debugger to tell, a condition on the stack), it gives up before
// it has changed anything and the statement half runs the code from there as
// ever, so every message comes where it always came.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vm {

// One step of a decoded expression.
struct DecodedStep {
  enum Kind : uint8_t { kShort, kNumber, kVariable, kArithmetic, kCompare };
  Kind kind;
  uint8_t op;          // kArithmetic: '+', '-' or '*'; kCompare: the operator 1-6
  uint8_t name_len;    // kVariable: the name's length, without its NUL
  uint32_t site;       // kVariable: the code address of the name's bytes
  union {
    int16_t whole;     // kShort
    double number;     // kNumber
  };
};

struct DecodedExpression {
  uint32_t first = 0;  // index of its first step in DecodedBlock::steps
  uint16_t count = 0;  // its steps
  uint8_t depth = 0;   // the most values it holds at once
  // The string heap the expression half may take for copies of the names
  // (each a block of its own); with less room there, it runs there.
  uint32_t name_bytes = 0;
  // The assignment after the 3Dh of a variable named by slot 0 (24h, then
  // 3Ah 07h): the address of the name's bytes, 0 none.
  uint32_t target = 0;
  uint8_t target_len = 0;
};

// Two slot loads and a comparison of them (24h into slot 0, 24h into slot
// 1, 3Ah with both operands from the slots).
struct DecodedComparison {
  uint8_t types[2] = {};      // the slots' value types (27: a variable)
  uint32_t values[2] = {};    // the code addresses of their values
  uint8_t name_len[2] = {};   // a variable's name length
  uint8_t op = 0;             // 1-6
};

// A procedure's entry: the names its code pushes (08h each) and the ADh
// that pops them, taken as one op. The names are case-folded once, in the
// order ADh pops them: the formal parameters first, then the links, then
// the privates.
struct DecodedEnter {
  std::vector<std::string> names;
  uint8_t privates = 0, links = 0, params = 0;
  bool closed = false;
  uint32_t name_bytes = 0;  // the string heap the names' copies would take
};

// One decoded statement op; offsets count from the code's first byte.
struct DecodedOp {
  enum Kind : uint8_t { kMarker, kDebugMarker, kJump, kJumpIf, kJumpUnless, kExpression, kComparison, kEnter };
  Kind kind;
  int16_t want = 0;     // kJumpIf: the cond_flag that jumps
  uint32_t index = 0;   // kExpression, kComparison, kEnter: into their lists
  uint32_t next = 0;    // the offset after the op
  uint32_t target = 0;  // the jumps: the offset jumped to
};

// What one procedure's loaded block was decoded into. It holds while the
// procedure's block stays where it was and no code block was placed since
// (CodeHeapState::placements), so the bytes it was read from are unchanged.
struct DecodedBlock {
  uint32_t block = 0;
  uint32_t placements = 0;
  // Per code offset of an op: its index in ops + 1; 0 not yet decoded; -1
  // not one this form takes.
  std::vector<int32_t> at;
  std::vector<DecodedOp> ops;
  std::vector<DecodedExpression> expressions;
  std::vector<DecodedComparison> comparisons;
  std::vector<DecodedEnter> enters;
  std::vector<DecodedStep> steps;
};

struct DecodedCodeState {
  std::vector<DecodedBlock> procs;  // by procedure number
};

// Runs the decoded ops of the current procedure from code_ip on, as the
// statement half's handlers would, and stops at the first op this form does
// not take, with code_ip there. True when at least one op ran.
bool run_decoded_ops();

}  // namespace vm
