// vm/script_end.h: the error road of a script and the end of a run: the
// statement markers' services, ERRORPROC, the unwinding of the value stack,
// the canned end sequence and its end-of-run steps, and the script's end.
// The canned sequence's bytes are listed atop vm/script_end.cpp.
#pragma once
#include <cstdint>
#include <string_view>

namespace vm {

// What the end of a run asks of the screen, the desktop and the process.
// Every null entry is skipped, except where the system layer's own routine
// stands in (shutdown, the alert, the one-line message, the wait for a key).
struct ScriptEndOps {
  void (*shutdown)(int exit_code);           // the run-time ends: screen restored and cleared
  int (*show_alert)(std::string_view text);
  int (*show_message)(std::string_view text);
  void (*wait_for_key)();                    // after an unhandled error's message
  bool (*field_view_active)();               // end step 101
  // End step 102: releases the current record's lock, commits an Edit; true
  // when lookup help is up and must be left first.
  bool (*commit_and_leave_lookup)();
  void (*discard_temp_tables)();             // fixed temporary tables go at close
  // The development environment's part of the end: the canvas, the menu bar,
  // the tables and, when restore_editors, the editor windows.
  void (*ide_after_script)(bool restore_editors);
};
// null restores the system layer's routines.
void script_end_set_ops(const ScriptEndOps* ops);
// An alert through the live routine (a message box).
int script_alert(std::string_view text);

// error_code 0, error_message empty, stop_request 0.
void error_state_clear();

// The bytes code_ip is pointed at when a script ends: B0h 65h, 82h, B0h 66h,
// B0h 67h and a zero byte.
constexpr uint8_t kCannedEnd[8] = {0xB0, 0x65, 0x82, 0xB0, 0x66, 0xB0, 0x67, 0x00};

// Drops cells until the top one is a frame, a saved wait state, a type-33
// cell, a kept EXECUTE code cell or a FOREACH key.
void unwind_to_frame();
// A marker found stop_request set: the stack unwound, then ERRORPROC called
// or the script sent to its end. True when the error went to the desktop.
bool call_errorproc();
// code_ip at the canned end sequence, the text kept as the end message;
// unhandled marks the text as the error message itself.
void error_to_desktop(std::string_view text, bool unhandled = false);

// Statements 1Dh and 64h; record is the address of the marker's 7 bytes.
void debug_marker_service(uint32_t record);
// Reads whether the debugger follows the statements' lines, as a run starts
// (InterpState::lines_to_debugger).
void debugger_lines_refresh();
void error_marker_service(uint32_t record);

// Statement B0h: 1 when the desktop must act first (the request is filled).
int end_of_run_step(uint8_t operation);
// The end of a script: the end message shown, then the process ended
// (run-time) or the development environment brought back.
void end_script(bool alert);
// The end message: numbered text 0, a blank, and the product's name or the
// program's.
void program_end_message(bool product_name);
void quit_program();
void quit_to_dos();

// What ERRORPROC's return asks for: no value ends the script through the
// error road, 0 goes on after the failing statement, 1 runs it again, any
// other value (a blank or a non-number too) ends the script.
enum class ErrorprocAnswer : uint8_t { None, Continue, Retry, End };
// payload: the returned value's 12 bytes (ignored without a value).
ErrorprocAnswer errorproc_answer_of(bool have_value, uint16_t type, bool blank, const void* payload);
// The frame of kind 8 returned with the answer return_from_procedure kept:
// ERRORPROC is over. False when the answer ends the script (code_ip is at
// the canned end sequence); true when the script goes on, with *retry when
// the failing statement runs again.
bool errorproc_returned(bool* retry);

}  // namespace vm
