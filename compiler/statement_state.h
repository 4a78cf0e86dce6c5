// compiler/statement_state.h: what the statement compiler keeps while it
// compiles a unit: the vocabulary it reads, the open control blocks, the
// pending loop exits and the unit's procedure list. The block kinds and jump
// layouts are written atop compiler/control_block.cpp; the statement
// dispatch atop compiler/statement.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compiler/keywords.h"

namespace compiler {

struct CompileState;

constexpr size_t kMaxBlocks = 100;
constexpr size_t kMaxLoopExits = 511;

// One open structured statement, mark or procedure definition.
struct ControlBlock {
  uint16_t kind = 0;        // 1-9 a block, 53 a mark (see control_block.cpp)
  uint16_t offset = 0;      // the pending distance's code offset; a mark's offset; kind 9: enclosing code length
  uint16_t loop_start = 0;  // second block of a loop: where a loop-continue jumps back to
  uint16_t saved_exits = 0;  // loop exits recorded when the block was pushed
  // Kind 9 only: the enclosing code set aside while the procedure compiles.
  std::vector<uint8_t> saved_code;
  uint32_t saved_statements = 0;  // the enclosing code's marker count
  long saved_marker = -1;         // the enclosing code's open marker, -1 none
  int proc = -1;                  // index in StmtState::procs
};

// One compiled procedure of the unit, or the main script.
struct ProcRecord {
  std::string name;             // upper case
  uint16_t code_size = 0;       // bytes of its code
  uint16_t statement_count = 0;  // the markers in its code
  uint32_t line = 0;             // the line of its definition
  uint32_t source_position = 0;  // offset of that line plus the token's column
  uint32_t file_offset = 0;      // where its code starts in the temporary code file
};

// The temporary code file the procedures' code goes to; the default keeps
// it in StmtState::temp_code. False is a short write (compile error 91).
using TempCodeWrite = bool (*)(CompileState& cs, std::span<const uint8_t> bytes);
// The temporary code file's name, in the private directory; compile error
// 91 names it.
constexpr const char* kTempCodeFileName = "!!comp.tmp";

struct StmtState {
  const KeywordTable* keywords = nullptr;                // the vocabulary; set by the entry point
  const std::vector<std::string>* menu_choices = nullptr;  // sorted case-insensitively; may be null
  int record = kNoKeyword;         // the keyword record of the statement being compiled
  int entry = -1;                  // its statement table entry (classes 0 to 15)
  int statement_line = 0;          // the line of the statement's first token
  uint8_t operand_kind = 1;        // the argument parser's current operand kind
  std::vector<ControlBlock> blocks;  // the block stack, innermost last
  std::vector<uint16_t> loop_exits;  // code offsets of loop-exit distances not yet landed
  int scan_depth = 0;                // open scan loops
  std::vector<ProcRecord> procs;     // sorted by name
  std::vector<uint8_t> temp_code;    // the temporary code file when temp_write is null
  uint32_t temp_offset = 0;          // where the next procedure's code goes in it
  TempCodeWrite temp_write = nullptr;  // swap point for the temporary code file
  bool in_memory = false;          // an EXECUTE text: no procedures, calls by number
  uint8_t opcode_keyword[256] = {};  // per statement opcode: the last record carrying it, 255 none
};

}  // namespace compiler
