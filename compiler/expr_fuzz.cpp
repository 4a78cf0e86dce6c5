// compiler/expr_fuzz.cpp: fuzz preset only (clang, -fsanitize=fuzzer,address):
// expressions typed at prompts, in scripts, calculated fields and report
// formulas. The first byte picks the setting; every expression is parsed
// and generated into a small buffer until the source ends or an error.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "compiler/builtin_names.h"
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static compiler::BuiltinNames names = [] {
    const std::pair<std::string_view, int> list[] = {{"ABS", 0}, {"IIF", 65}, {"TYPE", 167}, {"MATCH", 107},
                                                     {"TODAY", 166}, {"SUBSTR", 157}};
    compiler::BuiltinNames t;
    if (!compiler::builtin_names_from_list(list, &t).ok()) std::abort();
    return t;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  compiler::CompileState cs;
  std::vector<uint8_t> code(600);
  const auto setting = static_cast<compiler::ExprSetting>(data[0] % 3);
  if (setting == compiler::ExprSetting::Script && (data[0] & 4))
    compiler::lex_begin_stream(cs, text, compiler::SourceKind::File, &names);
  else
    compiler::lex_begin_memory(cs, text, data[0] & 8, &names);
  compiler::emit_begin(cs, code);
  cs.emit.setting = setting;
  cs.emit.field_number_by_name = [](std::string_view n) { return n.size() == 1 ? 1 : -1; };
  cs.emit.procedure_number = [](std::string_view n) { return n.size() == 1 ? 0 : -1; };
  try {
    compiler::lex_next_token(cs);
    while (cs.lex.token != compiler::kTokEnd) {
      compiler::expr_statement_reset(cs);
      const size_t before = cs.emit.write;
      compiler::compile_expression(cs, 0);
      if (cs.emit.write <= before || cs.emit.write > code.size()) std::abort();
      if (!cs.emit.pending.empty() || cs.emit.in_formula != 0) std::abort();
    }
  } catch (const compiler::CompileAbort&) {
    if (cs.diagnostics.empty() || cs.diagnostics.back().number == 0) std::abort();
  }
  return 0;
}
