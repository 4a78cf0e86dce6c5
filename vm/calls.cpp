// vm/calls.cpp: the services that start code (vm/calls.h).
//
// A snippet block on the code-snippet stack (vm/string_heap.cpp):
//   +0 u16 procedure current at the call (0xFFFF none)
//   +2 u16 code length + 4
//   +4 the code, then the stack's back link
// Its frame (kind 4) keeps the block's offset as its extra word, and the
// code runs with no procedure current, code_ip absolute: the snippet stack
// lies in the code arena's fixed part, which compaction never moves.
#include "vm/calls.h"

#include <cstring>
#include <string>

#include "vm/code_heap.h"
#include "vm/expr_internal.h"
#include "vm/frames.h"
#include "vm/input_loop.h"
#include "vm/program_loader.h"
#include "vm/string_heap.h"
#include "vm/text_handle.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr int kMsgNoProcedure = 199;
constexpr int kMsgNoProcedureByName = 200;
constexpr uint16_t kNoProcedure = 0xFFFF;
constexpr uint32_t kSnippetHeader = 4;
constexpr uint32_t kPlayReserve = 24;  // PLAY leaves this much of the snippet stack free

const CompileOps*& compile_ops() { return vm_state().compile; }

// The name the text gives, or false after the pop's message.
bool pop_name(std::string* out) {
  ValueCell c{};
  TextBuf buf;
  if (pop_string(&c, &buf) != 0) return false;
  const char* t = cell_text(c, buf.s);
  *out = t ? t : "";
  return true;
}

// The file-name part of a path: no drive, no directory.
std::string_view file_name_part(std::string_view path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Runs code already in the snippet block at block: a frame of kind 4 whose
// extra word is the block, then the code with no procedure current.
void run_snippet(int32_t block, uint32_t length) {
  CodeHeapState& c = vm_state().code;
  uint8_t* b = snippet_ptr(block);
  std::memcpy(b, &c.cur_proc, 2);
  const uint16_t size = static_cast<uint16_t>(length + kSnippetHeader);
  std::memcpy(b + 2, &size, 2);
  const uint32_t back = c.cur_proc == kNoProcedure ? c.code_ip : c.code_ip - code_start();
  const int frame = frame_push(kFrameExecute, 0, kRunStatementsMode, c.cur_proc);
  if (frame < 0) {
    (void)snippet_stack_pop();
    return;
  }
  char* record = handle_ptr(cell_get<uint32_t>(vm_state().stack.cells[size_t(frame)], 6));
  std::memcpy(record, &back, 4);
  const uint32_t extra = static_cast<uint32_t>(block);
  std::memcpy(record + kFrameExtra, &extra, 4);
  c.cur_proc = kNoProcedure;
  c.code_ip = c.snippet_base + static_cast<uint32_t>(block) + kSnippetHeader;
  vm_state().stack.literals_in_place = true;
}

}  // namespace

void calls_set_compile_ops(const CompileOps* ops) { compile_ops() = ops; }

int call_procedure_by_name(uint8_t, const uint8_t*, size_t) {
  std::string name;
  if (!pop_name(&name)) return 0;
  const int n = procedure_find(name);
  if (n < 0) {
    vm_message(kMsgNoProcedure, {name});
    vm_message(kMsgNoProcedureByName, {name});
    return 0;
  }
  (void)call_into_procedure(kFrameCallByName, 0, kRunStatementsMode, static_cast<uint16_t>(n));
  return 0;
}

int play_script(uint8_t, const uint8_t*, size_t) {
  std::string name;
  if (!pop_name(&name)) return 0;
  std::string_view base = file_name_part(name);
  const size_t dot = base.find('.');
  if (dot == std::string_view::npos) name += ".SC";
  const int n = procedure_find(base.substr(0, dot));
  if (n >= 0) {
    (void)call_into_procedure(kFramePlay, 0, kRunStatementsMode, static_cast<uint16_t>(n));
    return 0;
  }
  const CompileOps* ops = compile_ops();
  const StringHeapState& s = vm_state().strings;
  const uint32_t limit = vm_state().code.snippet_size;
  const uint32_t used = s.snippet_top + kSnippetHeader + 2;
  const uint32_t room = limit > used + kPlayReserve ? limit - used - kPlayReserve : 0;
  size_t length = 0;
  if (ops && ops->compile_script_file && room > 0) {
    // The compiler writes straight into the block's code, bounded by room.
    length = ops->compile_script_file(name, snippet_ptr(s.snippet_top) + kSnippetHeader, room);
  }
  if (length == 0 || length > room) {
    vm_message(kMsgNoProcedure, {name});
    return 1;
  }
  const int32_t block = snippet_stack_alloc(static_cast<uint32_t>(length + kSnippetHeader));
  if (block < 0) return 1;
  run_snippet(block, static_cast<uint32_t>(length));
  return 0;
}

int execute_string(uint8_t, const uint8_t*, size_t) {
  std::string text;
  if (!pop_name(&text)) return 0;
  const CompileOps* ops = compile_ops();
  uint8_t code[kExecuteRoom];
  const size_t length = (ops && ops->compile_string) ? ops->compile_string(text, code, sizeof code) : 0;
  if (length == 0 || length > sizeof code) return 0;
  const int32_t block = snippet_stack_alloc(static_cast<uint32_t>(length + kSnippetHeader));
  if (block < 0) return 0;
  std::memcpy(snippet_ptr(block) + kSnippetHeader, code, length);
  run_snippet(block, static_cast<uint32_t>(length));
  return 0;
}

void snippet_frame_returned() { (void)snippet_stack_pop(); }

// 10 and 11 would stop in an attached debugger and 20 hands a text to the
// error-report hook; neither exists in this build.
int debug_statement(uint8_t, const uint8_t* operands, size_t) {
  const int count = operands[0];
  if (count == 0) return 0;
  int16_t code = 0;
  if (pop_short_arg(&code, false) != 0) return 0;
  int rest = count - 1;
  if (code == 20 && rest > 0) {
    value_drop();
    --rest;
  }
  for (; rest > 0 && value_depth() > 0; --rest) {
    ValueCell c{};
    TextBuf buf;
    if (value_pop_scalar(&c, &buf) != 0) break;
  }
  return 0;
}

}  // namespace vm
