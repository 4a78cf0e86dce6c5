// compiler/compiler_state.cpp: the one instance of the compiler's state and
// the vocabulary it reads from the resource file.
#include "compiler/compiler_state.h"

#include "system/system_state.h"
#include "vm/program_loader.h"

namespace compiler {

// Holds the compiler's single state object, created on the first call, and fills its vocabulary
// from the resource tables or from a caller's own. Messages go out through a replaceable function
// pointer in that state, whose default picks the message-layer call by the number of inserted
// texts.
CompilerState& compiler_state() {
  static CompilerState state;
  return state;
}

int compiler_show_msg_default(int n, std::initializer_list<std::string_view> texts) {
  const std::string_view* t = texts.begin();
  switch (texts.size()) {
    case 0: return sys::show_msg(n);
    case 1: return sys::show_msg1(n, t[0]);
    case 2: return sys::show_msg2(n, t[0], t[1]);
    case 3: return sys::show_msg3(n, t[0], t[1], t[2]);
    default: return sys::show_msg4(n, t[0], t[1], t[2], t[3]);
  }
}

int compiler_show_inserts(int n, const std::vector<std::string>& t) {
  // Read from the state on each call, so a replaced function takes effect at once.
  CompilerShowMsg show = compiler_state().show_msg;
  switch (t.size()) {
    case 0: return show(n, {});
    case 1: return show(n, {t[0]});
    case 2: return show(n, {t[0], t[1]});
    case 3: return show(n, {t[0], t[1], t[2]});
    default: return show(n, {t[0], t[1], t[2], t[3]});
  }
}

int compiler_show(int n, std::string_view text) {
  return text.empty() ? compiler_state().show_msg(n, {}) : compiler_state().show_msg(n, {text});
}

// Also forgets the vocabulary and restores the default message function, so the next compilation
// loads the words again.
void compiler_reset_for_tests() { compiler_state() = CompilerState{}; }

platform::Status compiler_load_vocabulary() {
  const sys::CnfTables& cnf = sys::system_state().cnf;
  Vocabulary v;
  v.loaded = true;
  platform::Status s = keyword_table_decode(cnf.keyword_table, &v.keywords);
  if (s.ok()) s = builtin_names_decode(cnf.function_table, &v.builtins);
  if (!s.ok()) {
    // A failure in either table discards both, even keywords already decoded. The flag stays true
    // so that later compilations do not repeat the failing load.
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
