// vm/run_code.h: how other subsystems run compiled code through the
// interpreter: to its end before returning (run_code_sync), for a value
// that leaves no trace (eval_expression_code: forms, reports, dialogs), or
// as a snippet of a menu choice or dialog action that runs on the next
// event request (run_code_snippet).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vm {

// run_code_sync's modes.
constexpr uint8_t kSyncStatements = 1, kSyncExpression = 2;
// eval_expression_code's result kinds.
constexpr int kResultText = 50, kResultWord = 51, kResultRaw = 52;
constexpr uint16_t kResultBlankBit = 0x8000;

// Runs the code at the arena address code in mode 1 or 2 to its end, then
// puts the run mode, the current procedure and code_ip back. Answers 0.
int run_code_sync(uint32_t code, uint8_t mode);

struct EvalResult {
  bool failed = false;  // the expression raised an error: nothing else is set
  std::string text;     // kind 50: the value as text, at most 255 characters
  int16_t word = 0;     // kind 51: a short's or logical's 16 bits, else 1
  uint8_t raw[8] = {};  // kind 52: the payload (texts go to text)
  uint16_t type = 0;    // the value's type; kind 52 adds bit 15 for a blank
};
// Evaluates expression code (a leading 16h header is skipped) with the
// depth, the string heap and the script's error state as they were before,
// whatever happens. Answers 0.
int eval_expression_code(std::span<const uint8_t> code, int kind, EvalResult* out);

// Takes a snippet block for the code, pushes a frame of kind 12 resuming
// the current run mode, and points the statement half at it: 0, or 471
// after its message when the snippet stack has no room.
int run_code_snippet(std::span<const uint8_t> code);

}  // namespace vm
