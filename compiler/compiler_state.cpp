// compiler/compiler_state.cpp: the one instance of the compiler's state and
// the vocabulary it reads from the resource file.
#include "compiler/compiler_state.h"

#include "system/system_state.h"
#include "vm/program_loader.h"

namespace compiler {

CompilerState& compiler_state() {
  static CompilerState state;
  return state;
}

int compiler_show_msg_default(int n, std::string_view text) {
  return text.empty() ? sys::show_msg(n) : sys::show_msg1(n, text);
}

void compiler_reset_for_tests() { compiler_state() = CompilerState{}; }

platform::Status compiler_load_vocabulary() {
  const sys::CnfTables& cnf = sys::system_state().cnf;
  Vocabulary v;
  v.loaded = true;
  platform::Status s = keyword_table_decode(cnf.keyword_table, &v.keywords);
  if (s.ok()) s = builtin_names_decode(cnf.function_table, &v.builtins);
  if (!s.ok()) {
    compiler_state().vocabulary = Vocabulary{true, {}, {}, {}};
    return s;
  }
  v.menu_choices = cnf.choice_texts;
  compiler_state().vocabulary = std::move(v);
  return {};
}

void compiler_use_vocabulary(Vocabulary v) {
  v.loaded = true;
  compiler_state().vocabulary = std::move(v);
}

}  // namespace compiler
