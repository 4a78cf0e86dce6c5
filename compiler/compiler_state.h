// compiler/compiler_state.h: the compiler's one state record.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/build_state.h"
#include "compiler/builtin_names.h"
#include "compiler/compile.h"
#include "compiler/keywords.h"
#include "system/messages.h"

namespace compiler {

// Numbered messages with their inserted texts (one per slot of the text);
// tests record them.
using CompilerShowMsg = int (*)(int n, std::initializer_list<std::string_view> texts);
int compiler_show_msg_default(int n, std::initializer_list<std::string_view> texts);
// A message with one inserted text, or none when text is empty.
int compiler_show(int n, std::string_view text = {});
// A message with as many inserted texts as it has slots (at most four).
int compiler_show_inserts(int n, const std::vector<std::string>& texts);

// The words of the language as the resource file gives them (entries 2, 3
// and 26), read once on first use.
struct Vocabulary {
  bool loaded = false;                    // set by compiler_load_vocabulary or compiler_use_vocabulary
  KeywordTable keywords;                  // entry 3
  BuiltinNames builtins;                  // entry 2
  std::vector<std::string> menu_choices;  // entry 26, sorted without regard to case
};

struct CompilerState {
  CompileState compile;  // the compilation in progress or last finished; set by compile_string/compile_script_file
  CompilerShowMsg show_msg = compiler_show_msg_default;  // swap point for messages 221, 506-509, 643
  // A compile error with its place ("NAME.SC(12): text"): null shows it as
  // the message layer shows a compile error.
  int (*show_placed)(std::string_view text) = nullptr;
  BuildState build;      // the build driver, linker, project and RKC; reset per process or test
  Vocabulary vocabulary;  // what the entry points compile with
  // Calls in texts compiled in memory: the running program's procedure
  // number, -1 when it has none (vm::procedure_find by default).
  int (*procedure_number)(std::string_view name) = nullptr;
  TempCodeWrite temp_write = nullptr;  // the temporary code file; null keeps it in memory
};

CompilerState& compiler_state();
void compiler_reset_for_tests();

// Reads the vocabulary from the open resource file. A damaged entry leaves
// the vocabulary empty (no keyword, no built-in name) and says which.
platform::Status compiler_load_vocabulary();
// Tests and tools compile with a vocabulary of their own.
void compiler_use_vocabulary(Vocabulary v);

}  // namespace compiler
