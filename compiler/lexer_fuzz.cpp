// compiler/lexer_fuzz.cpp: fuzz preset only (clang, -fsanitize=fuzzer,address):
// script source text. The first byte picks file or memory reading and the
// argument kind; every token is read until the end or a compile error.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "compiler/builtin_names.h"
#include "compiler/lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static compiler::BuiltinNames names = [] {
    const std::pair<std::string_view, int> list[] = {{"SUM", 0}, {"UPPER", 23}, {"SUBSTR", 12}};
    compiler::BuiltinNames t;
    if (!compiler::builtin_names_from_list(list, &t).ok()) std::abort();
    return t;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  compiler::CompileState cs;
  if (data[0] & 1)
    compiler::lex_begin_memory(cs, text, data[0] & 2, &names);
  else
    compiler::lex_begin_stream(cs, text, compiler::SourceKind::File, &names);
  cs.lex.argument_kind = (data[0] & 4) ? 3 : 1;
  try {
    // Each token consumes input or ends it, except "}" which callers step
    // over themselves: do the same. A built-in name whose look-ahead for "("
    // met the end of the source is handed out without moving on, and the end
    // follows; so only a run of tokens that never move on is a stuck lexer.
    int stalled = 0;
    for (size_t n = 0; n < 4 * size + 16; ++n) {
      const size_t before = cs.lex.pos;
      const int line = cs.lex.line_number;
      compiler::lex_next_token(cs);
      if (cs.lex.token == compiler::kTokEnd) break;
      if (cs.lex.token == compiler::kTokWord && compiler::lex_token_text(cs).empty()) ++cs.lex.pos;
      else if (cs.lex.pos == before && cs.lex.line_number == line) {
        if (++stalled >= 3) std::abort();
      } else {
        stalled = 0;
      }
      compiler::lex_pool_reset(cs);
    }
  } catch (const compiler::CompileAbort&) {
    if (cs.diagnostics.empty() || cs.diagnostics.back().number == 0) std::abort();
  }
  return 0;
}
