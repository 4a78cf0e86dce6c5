// vm/run_code.cpp: compiled code run for other subsystems (vm/run_code.h).
//
// Code that is not a procedure's runs from the code-snippet stack, so that
// it lies in the arena like all code; a snippet block has the layout atop
// vm/calls.cpp. An evaluation ends where its copied code ends: the 3Dh puts
// the statement half there. A user function inside it runs in the
// statement half and comes back through its frame; an error on the way
// abandons the evaluation at the next marker instead of starting the error
// road (sync_depth), and the evaluation puts everything back.
#include "vm/run_code.h"

#include <cstring>

#include "system/system_state.h"
#include "vm/code_heap.h"
#include "vm/expr_internal.h"
#include "vm/frames.h"
#include "vm/input_loop.h"
#include "vm/program_loader.h"
#include "vm/stmt_opcodes.h"
#include "vm/string_heap.h"
#include "vm/text_handle.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/value_text.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr uint16_t kNoProcedure = 0xFFFF;
constexpr uint32_t kSnippetHeader = 4;
constexpr int kErrBadSyncMode = 45, kErrBadResultKind = 46;
constexpr int kMsgNoSnippetRoom = 471;

CodeHeapState& ch() { return vm_state().code; }

// Where code runs now, kept so that it can be resumed after other code ran:
// relative to the procedure's block, which may move or be unloaded meanwhile.
struct Resume {
  uint8_t mode;
  uint16_t proc;
  uint32_t at;
};
Resume keep_place() {
  const CodeHeapState& c = ch();
  return {vm_state().interp.run_mode, c.cur_proc, c.cur_proc == kNoProcedure ? c.code_ip : c.code_ip - code_start()};
}
void resume(const Resume& r) {
  CodeHeapState& c = ch();
  if (r.proc != kNoProcedure && (r.proc >= c.proc_code_blocks.size() || !c.proc_code_blocks[r.proc]))
    (void)procedure_load(r.proc);
  c.cur_proc = r.proc;
  c.code_ip = r.proc == kNoProcedure ? r.at : code_start() + r.at;
  set_run_mode(r.mode);
}

// The code copied into a snippet block; its code's arena address, or 0.
uint32_t snippet_with(std::span<const uint8_t> code, int32_t* block) {
  *block = snippet_stack_alloc(static_cast<uint32_t>(code.size() + kSnippetHeader));
  if (*block < 0) return 0;
  uint8_t* b = snippet_ptr(*block);
  std::memcpy(b, &ch().cur_proc, 2);
  const uint16_t size = static_cast<uint16_t>(code.size() + kSnippetHeader);
  std::memcpy(b + 2, &size, 2);
  std::memcpy(b + kSnippetHeader, code.data(), code.size());
  return ch().snippet_base + static_cast<uint32_t>(*block) + kSnippetHeader;
}

bool stopped() { return sys::system_state().messages.stop_request != 0; }

// Runs the halves until code_ip stands at end with no procedure current,
// or the run cannot go on here (an error, a request, a wait).
void run_to(uint32_t end) {
  InterpState& ip = vm_state().interp;
  for (;;) {
    if (ch().cur_proc == kNoProcedure && ch().code_ip == end && ip.run_mode == kRunStatementsMode) return;
    if (stopped()) return;
    if (ip.run_mode == kRunExpressionMode) {
      run_expression_code();
    } else if (ip.run_mode == kRunStatementsMode) {
      if (run_statement_code() != 0) return;
    } else {
      return;
    }
  }
}

}  // namespace

int run_code_sync(uint32_t code, uint8_t mode) {
  const Resume back = keep_place();
  ch().cur_proc = kNoProcedure;
  ch().code_ip = code;
  set_run_mode(mode);
  if (mode == kSyncStatements) {
    (void)input_by_run_mode();
  } else if (mode == kSyncExpression) {
    run_expression_code();
  } else {
    vm_internal_error(32000 + kErrBadSyncMode);
  }
  resume(back);
  return 0;
}

int eval_expression_code(std::span<const uint8_t> code, int kind, EvalResult* out) {
  *out = EvalResult{};
  sys::MessageState& m = sys::system_state().messages;
  const int16_t kept_code = m.error_code;
  const std::string kept_message = m.error_message;
  VmState& s = vm_state();
  const uint16_t depth = value_depth();
  const uint16_t heap_top = strheap_top();
  const VariableState kept_vars = s.vars;
  if (code.empty()) return 0;
  if (code[0] == 0x16 && code.size() >= 3) code = code.subspan(3);
  int32_t block = -1;
  const uint32_t at = snippet_with(code, &block);
  if (!at) {
    out->failed = true;
    return 0;
  }
  const Resume back = keep_place();
  const bool quiet = s.interp.quiet;
  s.interp.quiet = true;
  ++s.end.sync_depth;
  ch().cur_proc = kNoProcedure;
  ch().code_ip = at;
  set_run_mode(kRunExpressionMode);
  run_to(at + static_cast<uint32_t>(code.size()));
  --s.end.sync_depth;
  s.interp.quiet = quiet;
  const bool failed = stopped() || value_depth() != depth + 1;
  ValueCell c{};
  TextBuf buf;
  if (!failed) {
    if (value_pop_into(&c, &buf) != 0) out->failed = true;
  }
  while (value_depth() > depth) value_drop();
  strheap_restore_top(heap_top);
  (void)snippet_stack_pop();
  resume(back);
  if (failed || out->failed) {
    out->failed = true;
    s.vars.proc_depth = kept_vars.proc_depth;
    s.vars.proc_level = kept_vars.proc_level;
    s.vars.proc_frame_base = kept_vars.proc_frame_base;
    m.error_code = kept_code;
    m.error_message = kept_message;
    m.stop_request = 0;
    return 0;
  }
  out->type = c.type;
  switch (kind) {
    case kResultText: {
      std::string t;
      if (cell_to_text(c, buf.s, true, &t) == 0) out->text = t;
      break;
    }
    case kResultWord:
      out->word = (c.type == kTypeShort || c.type == kTypeLogical) ? cell_get<int16_t>(c) : 1;
      break;
    case kResultRaw:
      if (cell_is_blank(c)) out->type |= kResultBlankBit;
      if (c.type == kTypeText || c.type == kTypeLongString || c.type == kTypeMemo) {
        std::string t;
        if (cell_to_text(c, buf.s, false, &t) == 0) out->text = t;
      } else {
        std::memcpy(out->raw, c.payload, 8);
      }
      break;
    default: vm_internal_error(32000 + kErrBadResultKind); break;
  }
  return 0;
}

int run_code_snippet(std::span<const uint8_t> code) {
  const uint16_t caller = ch().cur_proc;
  const uint32_t back = caller == kNoProcedure ? ch().code_ip : ch().code_ip - code_start();
  int32_t block = -1;
  const uint32_t at = snippet_with(code, &block);
  if (!at) return kMsgNoSnippetRoom;  // the stack raised it
  const int frame = frame_push(kFrameSnippet, 0, vm_state().interp.run_mode, caller);
  if (frame < 0) {
    (void)snippet_stack_pop();
    return kMsgNoSnippetRoom;
  }
  char* record = handle_ptr(cell_get<uint32_t>(vm_state().stack.cells[size_t(frame)], 6));
  std::memcpy(record, &back, 4);
  const uint32_t extra = static_cast<uint32_t>(block);
  std::memcpy(record + kFrameExtra, &extra, 4);
  ch().cur_proc = kNoProcedure;
  ch().code_ip = at;
  vm_state().stack.literals_in_place = true;
  set_run_mode(kRunStatementsMode);
  return 0;
}

}  // namespace vm
