// vm/code_skip.cpp: the statement skipper of the error road: from code_ip on
// to the next statement marker (1Ch, 1Dh, 64h), or back to the current one
// when a body's end comes first (the flagged form), stepping over every opcode's
// operands by the statement length table (vm/stmt_half.cpp) and, for the
// variable lengths, by the operand itself:
//   01h, 08h, 18h, 1Bh   byte n, then n bytes
//   02h                  u16 n, then n bytes
//   16h                  u16 n counting itself, then n - 2 bytes of
//                        expression code (its 3Dh included)
//   24h                  selector and value (vm/operands.cpp)
//   FAh                  sub-command byte; 2 and 6 carry one more byte
//   FFh                  extension number, then that extension's operands
#include "platform/little_endian.h"
#include "vm/code_heap.h"
#include "vm/expr_internal.h"
#include "vm/operands.h"
#include "vm/stmt_opcodes.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

bool is_marker(uint8_t op) { return op == 0x1C || op == 0x1D || op == 0x64; }
// Procedure entry, the ends of a script and of a body, and FOREACH.
bool is_end(uint8_t op) { return op == 0xAD || op == 0x21 || op == 0xFB || op == 0x78; }

}  // namespace

bool stmt_operand_bytes(std::span<const uint8_t> code, size_t at, size_t* n) {
  const uint8_t op = code[at];
  const size_t after = at + 1;
  const uint8_t len = stmt_operand_length(op);
  if (op == kOpExtension) {
    if (after >= code.size()) return false;
    *n = ext_operand_length(code[after]);
    return true;
  }
  if (len != kVariableLength) {
    *n = len;
    return true;
  }
  switch (op) {
    case 0x01: case 0x02: case 0x08: return operand_length(code, after, n).ok();
    case 0x18: case 0x1B:
      if (after >= code.size()) return false;
      *n = 1 + size_t(code[after]);
      return true;
    case 0x16:
      // The compiler's length counts its own two bytes; less than that
      // cannot be a length.
      if (after + 2 > code.size()) return false;
      *n = platform::le_get_u16(code.data() + after);
      return *n >= 2;
    case 0x24: return operand_slot_length(code, after, n).ok();
    case 0xFA:
      if (after >= code.size()) return false;
      *n = (code[after] == 2 || code[after] == 6) ? 2 : 1;
      return true;
    default: return false;
  }
}

namespace {

// 0 at a marker; 1 at an end of a body or a FOREACH when stop_at_ends, with
// code_ip back at the current statement's marker; -1 at the end of the code.
int skip_over(bool stop_at_ends) {
  const uint32_t start = code_start();
  const std::span<const uint8_t> code{heap_ptr(start), code_limit() - start};
  size_t at = vm_state().code.code_ip - start;
  while (at < code.size()) {
    if (is_marker(code[at])) {
      vm_state().code.code_ip = start + static_cast<uint32_t>(at);
      return 0;
    }
    if (stop_at_ends && is_end(code[at])) {
      vm_state().code.code_ip = vm_state().interp.stmt_mark;
      return 1;
    }
    size_t n = 0;
    if (!stmt_operand_bytes(code, at, &n) || n > code.size() - at - 1) break;
    at += 1 + n;
  }
  vm_state().code.code_ip = start + static_cast<uint32_t>(code.size());
  return -1;
}

}  // namespace

bool code_skip_to_statement() { return skip_over(false) == 0; }

int code_skip_to_statement_or_end() { return skip_over(true); }

}  // namespace vm
