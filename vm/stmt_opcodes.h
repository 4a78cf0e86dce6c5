// vm/stmt_opcodes.h: the statement opcodes and the extension opcodes after
// FFh: operand lengths (the skippers' tables), exit kinds and the services
// they call, and the statement half itself. Rows: vm/stmt_opcodes.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace vm {

// How a handler's answer ends it (the letters of the opcode table):
// G go on; Y non-zero returns 0; A non-zero returns it; R returns it;
// R0, R1 return 0, 1; J the handler jumped itself; P non-zero returns 0,
// zero returns 1; W 0 goes on, 2 returns 0, else returns it; X 0 returns 0,
// 2 returns 2, else goes on; Z 2 returns 0, else as A; K 2 returns 1, else as Y.
enum class StmtExit : uint8_t { G, Y, A, R, R0, R1, J, P, W, X, Z, K };

constexpr uint8_t kVariableLength = 15;   // worked out from the operand itself
constexpr size_t kExtensionCount = 40;
constexpr uint8_t kOpExtension = 0xFF;
constexpr int kMsgBadStatementOpcode = 480;

// Operand bytes of a statement opcode (kVariableLength for 01h, 02h, 08h,
// 16h, 18h, 1Bh, 24h and FAh; FFh 0); of an extension, with its number byte.
uint8_t stmt_operand_length(uint8_t op);
uint8_t ext_operand_length(uint8_t ext);
StmtExit stmt_opcode_exit(uint8_t op);
StmtExit ext_opcode_exit(uint8_t ext);
bool stmt_opcode_handled(uint8_t op);
bool ext_opcode_handled(uint8_t ext);

// A command service: its operand bytes (code_ip is already past them; FAh's
// service reads more itself and moves code_ip). The answer goes through the
// row's exit kind.
using StmtService = int (*)(uint8_t op, const uint8_t* operands, size_t n);
// Filled by builtins/; a null service raises error 15 and the statement goes
// on to its marker, where the error road starts.
struct StmtServiceOps {
  StmtService stmt[256];
  StmtService ext[kExtensionCount];
  void (*call_errorproc)();                         // a marker found stop_request set
  int (*external_udf)(int count, int number, bool push);  // 20h
};
void stmt_set_service_ops(const StmtServiceOps* ops);
// The machine's own service of an opcode or extension (vm/stmt_core.cpp),
// used where the command table has none; null when the machine has none.
StmtService stmt_core_service(uint8_t op);
StmtService ext_core_service(uint8_t ext);

// Runs statements at code_ip: 0 when the run mode or position changed, else
// the request answer of a command for the desktop.
int run_statement_code();

// Bytes after the statement opcode at code[at], measured as the skipper
// does (the compiler's fix-up walk uses it too); false when they cannot be
// measured inside code. The operand itself may still run past the end.
bool stmt_operand_bytes(std::span<const uint8_t> code, size_t at, size_t* n);

// Moves code_ip on to the next statement marker; false (code_ip at the end
// of the code) when there is none or the code cannot be measured.
bool code_skip_to_statement();
// As code_skip_to_statement, but an ADh, 21h, FBh or 78h met first puts
// code_ip back at the current statement's marker (1), so the marker starts
// the error road there. 0 at the next marker, -1 at the end of the code.
int code_skip_to_statement_or_end();

// Statement 3Ah over the operand slots (mode byte atop vm/assign_value.cpp):
// 0, or 1 after a message. Leaves cond_flag -1 for an assignment.
int assign_value(uint8_t mode);

}  // namespace vm
