// vm/script_end.cpp: the error road and the end of a run (vm/script_end.h).
//
// A script error never unwinds the machine stack: its message records the
// error and sets stop_request, the halves run on to the next statement
// marker, and the marker's service starts the road here: the value stack
// unwound to the nearest frame, then ERRORPROC, or else the canned end
// sequence, which runs like any statement code, one step each time the
// desktop asks for an event:
//   B0h 65h   leave field view (the desktop acts first)
//   82h       close the desktop's extra items (the desktop acts first)
//   B0h 66h   release the record lock, commit an Edit, leave lookup help
//   B0h 67h   end the script
//   00h       never reached: the end does not come back
// The sequence lies in the fixed code after the code heap's segments, so it
// runs with no procedure current and code_ip absolute.
#include "vm/script_end.h"

#include <cstring>
#include <string>

#include <time.h>

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "system/cnf.h"
#include "system/keyboard.h"
#include "system/message_box.h"
#include "system/startup.h"
#include "system/system_state.h"
#include "vm/code_heap.h"
#include "vm/value_cell.h"
#include "vm/desktop_seam.h"
#include "vm/expr_internal.h"
#include "vm/expr_opcodes.h"
#include "vm/frames.h"
#include "vm/input_loop.h"
#include "vm/program_loader.h"
#include "vm/text_handle.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/value_text.h"
#include "vm/variables.h"
#include "vm/vm_reset.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr uint16_t kNoProcedure = 0xFFFF;
constexpr uint16_t kTypeStop33 = 33;      // a cell kind the unwinding stops at
constexpr uint8_t kStepLeaveFieldView = 101;
constexpr uint8_t kStepCommit = 102;
constexpr uint8_t kStepEnd = 103;
constexpr uint8_t kRequestAction = 4;
constexpr uint8_t kRequestKey = 1;
constexpr uint8_t kRequestModeChange = 8;
constexpr int16_t kActionLeaveFieldView = 41;
constexpr int16_t kKeyEsc = 27;
constexpr const char* kProductName = "Kovalith";
constexpr long kKeyPollNanoseconds = 10 * 1000 * 1000;
constexpr const char* kNoKeyText = "No more input: the wait for a key ends here.";

ScriptEndState& es() { return vm_state().end; }
sys::MessageState& msgs() { return sys::system_state().messages; }
bool in_ide() { return sys::param_word(0) == kProgramIde; }

void system_shutdown(int code) { sys::shutdown(false, true, code); }

// A key ends the wait; a run without a terminal whose scripted keys are
// used up says so instead of waiting for ever. No event fetch runs here, so
// the message just drawn is sent to the terminal first: the user must see
// what the key is waited for.
void system_wait_for_key() {
  platform::screen_present();
  for (;;) {
    if (sys::read_key_event() != 0) return;
    if (platform::keyboard_input_ended()) {
      platform::console_line(kNoKeyText);
      return;
    }
    timespec pause{0, kKeyPollNanoseconds};
    nanosleep(&pause, nullptr);
  }
}

const ScriptEndOps kSystemEnd = {system_shutdown, sys::show_alert, sys::show_message, system_wait_for_key,
                                 nullptr, nullptr, nullptr, nullptr};

// The live routines, the system layer's standing in for null entries.
ScriptEndOps live() {
  ScriptEndOps o = es().ops ? *es().ops : kSystemEnd;
  if (!o.shutdown) o.shutdown = kSystemEnd.shutdown;
  if (!o.show_alert) o.show_alert = kSystemEnd.show_alert;
  if (!o.show_message) o.show_message = kSystemEnd.show_message;
  if (!o.wait_for_key) o.wait_for_key = kSystemEnd.wait_for_key;
  return o;
}

bool stops_unwinding(const ValueCell& c) {
  if (c.marks & kMarkForeachKey) return true;
  switch (c.type) {
    case kTypeFrame: case kTypeWaitState: case kTypeStop33: case kTypeExecCode: return true;
    default: return false;
  }
}

// The procedure ERRORPROC names at proc_level, or -1: a blank, non-text or
// missing ERRORPROC names none.
int errorproc_procedure() {
  const int16_t level = vm_state().vars.proc_level;
  if (!variable_resolve("ERRORPROC", level)) return -1;
  TextBuf buf;
  bool blank = false;
  uint16_t type = 0;
  if (variable_read("ERRORPROC", level, buf.s, &blank, &type) != 0) return -1;
  if (type != kTypeText || blank) return -1;
  std::string_view name(buf.s);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  return name.empty() ? -1 : procedure_find(name);
}

// Both return points relative to the failing procedure's block, as every
// return position is.
bool call_errorproc_procedure(int n) {
  CodeHeapState& c = vm_state().code;
  const InterpState& ip = vm_state().interp;
  const uint32_t base = code_start();
  const uint32_t back = ip.stmt_mark - base, extra = ip.prev_stmt_mark - base;
  const int frame = frame_push(kFrameErrorProc, 0, kRunStatementsMode, c.cur_proc);
  if (frame < 0) return false;
  const uint32_t record = cell_get<uint32_t>(vm_state().stack.cells[size_t(frame)], 6);
  std::memcpy(handle_ptr(record), &back, 4);
  std::memcpy(handle_ptr(record) + kFrameExtra, &extra, 4);
  if (procedure_load(static_cast<uint32_t>(n)) != 0) {
    value_drop();
    return false;
  }
  return true;
}

// The line a marker carries; the debugger is an empty routine in this build,
// so only the line is kept.
void debugger_line_hook(uint32_t record) {
  if (!in_ide()) return;
  const uint8_t* r = heap_ptr(record);
  es().debug_line = uint32_t(r[4]) | uint32_t(r[5]) << 8 | uint32_t(r[6]) << 16;
}

bool procedure_current() { return vm_state().code.cur_proc != kNoProcedure; }

}  // namespace

void script_end_set_ops(const ScriptEndOps* ops) { es().ops = ops; }

int script_alert(std::string_view text) { return live().show_alert(text); }

void error_state_clear() {
  sys::MessageState& m = msgs();
  m.error_code = 0;
  m.error_message.clear();
  m.stop_request = 0;
}

void unwind_to_frame() {
  while (ValueCell* top = value_top()) {
    if (stops_unwinding(*top)) return;
    value_drop();
  }
}

bool call_errorproc() {
  msgs().stop_request = 0;
  unwind_to_frame();
  if (es().script_dialog_depth == 0) {
    const int n = errorproc_procedure();
    if (n >= 0 && n != vm_state().code.cur_proc && call_errorproc_procedure(n)) {
      es().errorproc_running = true;
      return false;
    }
  }
  error_to_desktop(msgs().error_message, true);
  return true;
}

void error_to_desktop(std::string_view text, bool unhandled) {
  CodeHeapState& c = vm_state().code;
  std::memcpy(heap_ptr(c.fixed_code), kCannedEnd, sizeof kCannedEnd);
  c.cur_proc = kNoProcedure;
  c.code_ip = c.fixed_code;
  es().end_message = std::string(text.substr(0, 255));
  if (unhandled) es().error_sent_to_desktop = true;
}

// After an unhandled error the debugger takes over the report in the
// development environment, so the end message is emptied there; the
// run-time has no debugger and keeps the error's text to show.
void debug_marker_service(uint32_t record) {
  const bool had_procedure = procedure_current();
  bool sent = false;
  if (msgs().stop_request) {
    sent = call_errorproc();
    if (!sent) return;
    record = vm_state().interp.prev_stmt_mark + 1;  // the failing statement's record
  }
  if (!had_procedure) return;
  debugger_line_hook(record);
  if (sent && in_ide()) error_to_desktop("");
}

void debugger_lines_refresh() { vm_state().interp.lines_to_debugger = in_ide(); }

void error_marker_service(uint32_t) {
  if (!msgs().stop_request) return;
  const bool had_procedure = procedure_current();
  const uint32_t failing = vm_state().interp.prev_stmt_mark + 1;
  if (!call_errorproc()) return;
  if (had_procedure) debugger_line_hook(failing);
  if (in_ide()) error_to_desktop("");
}

int end_of_run_step(uint8_t operation) {
  const ScriptEndOps o = live();
  switch (operation) {
    case 0: error_to_desktop(""); return 0;
    case 1: {
      ValueCell c{};
      TextBuf buf;
      if (pop_text(&c, &buf) != 0) return 0;
      std::string text;
      if (cell_to_text(c, buf.s, false, &text) != 0) return 0;
      error_to_desktop(text);
      return 0;
    }
    case kStepLeaveFieldView:
      return (o.field_view_active && o.field_view_active()) ? desktop_request(kRequestAction, kActionLeaveFieldView) : 0;
    case kStepCommit:
      return (o.commit_and_leave_lookup && o.commit_and_leave_lookup()) ? desktop_request(kRequestKey, kKeyEsc) : 0;
    case kStepEnd: end_script(true); return 1;
    default: return 1;
  }
}

void end_script(bool alert) {
  const ScriptEndOps o = live();
  if (o.discard_temp_tables) o.discard_temp_tables();
  const std::string shown = es().end_message;
  if (!shown.empty()) {
    alert ? o.show_alert(shown) : o.show_message(shown);
    if (es().error_sent_to_desktop) o.wait_for_key();
  }
  if (!in_ide()) {
    o.shutdown(0);
    set_run_mode(kRunInteractive);  // only an injected shutdown comes back: nothing is left to do
    vm_state().request = ScriptRequest{};
    return;
  }
  set_run_mode(kRunInteractive);
  program_close();
  const char* ddt = platform::env_value("DDT");
  const bool restore_editors = !(ddt && std::strcmp(ddt, "1") == 0);
  if (o.ide_after_script) o.ide_after_script(restore_editors);
  vm_reset();
  vm_state().request = ScriptRequest{};
  vm_state().request.kind = kRequestModeChange;
}

void program_end_message(bool product_name) {
  std::string name;
  if (product_name) {
    name = kProductName;
  } else {
    std::string_view p = vm_state().program.path;
    if (p.empty()) p = sys::program_name();
    if (const size_t slash = p.find_last_of('/'); slash != std::string_view::npos) p.remove_prefix(slash + 1);
    if (const size_t dot = p.rfind('.'); dot != std::string_view::npos && dot > 0) p = p.substr(0, dot);
    name = std::string(p);
  }
  es().end_message = (sys::numbered_text(0) + " " + name).substr(0, 255);
}

void quit_program() {
  program_end_message(false);
  end_script(false);
}

void quit_to_dos() {
  program_end_message(true);
  const ScriptEndOps o = live();
  o.show_alert(es().end_message);
  o.shutdown(0);
}

ErrorprocAnswer errorproc_answer_of(bool have_value, uint16_t type, bool blank, const void* payload) {
  if (!have_value) return ErrorprocAnswer::None;
  double v = -1;
  if (!blank && (type == kTypeShort || type == kTypeLogical)) {
    int16_t s;
    std::memcpy(&s, payload, sizeof s);
    v = s;
  } else if (!blank && (type == kTypeNumber || type == kTypeCurrency)) {
    std::memcpy(&v, payload, sizeof v);
  }
  if (v == 0) return ErrorprocAnswer::Continue;
  if (v == 1) return ErrorprocAnswer::Retry;
  return ErrorprocAnswer::End;
}

bool errorproc_returned(bool* retry) {
  es().errorproc_running = false;
  *retry = false;
  switch (es().errorproc_answer) {
    case ErrorprocAnswer::None: error_to_desktop(msgs().error_message, true); return false;
    case ErrorprocAnswer::End: error_to_desktop(""); return false;
    case ErrorprocAnswer::Retry: *retry = true; return true;
    case ErrorprocAnswer::Continue: return true;
  }
  return true;
}

}  // namespace vm
