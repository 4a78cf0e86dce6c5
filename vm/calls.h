// vm/calls.h: the statement services that start code: a procedure named by
// a text (70h), PLAY of a script (A7h), EXECUTE of a text (71h), the debug
// statement (38h), and the external user functions (20h, F2h) with the
// interface those functions use. Frames: vm/frames.h.
//
// EXECUTE and PLAY are the language's eval: a script that builds their text
// from what a user typed runs that user's code, RUN of shell commands
// included. That is how the language is meant to work.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vm {

// The compiler, reached through this seam because it sits above the
// machine. Each answers the code length, 0 after the compiler has reported;
// room is a hard bound on the code written.
struct CompileOps {
  size_t (*compile_string)(std::string_view source, uint8_t* code, size_t room);
  size_t (*compile_script_file)(std::string_view path, uint8_t* code, size_t room);
};
// null: no compiler (EXECUTE runs nothing, PLAY finds only procedures).
void calls_set_compile_ops(const CompileOps* ops);

constexpr size_t kExecuteRoom = 1000;  // EXECUTE's code buffer

int call_procedure_by_name(uint8_t op, const uint8_t* operands, size_t n);  // 70h
int play_script(uint8_t op, const uint8_t* operands, size_t n);             // A7h
int execute_string(uint8_t op, const uint8_t* operands, size_t n);          // 71h
int debug_statement(uint8_t op, const uint8_t* operands, size_t n);         // 38h: count
// The return of a frame of kind 4 gives its snippet block back.
void snippet_frame_returned();

}  // namespace vm
