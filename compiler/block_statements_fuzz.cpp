// compiler/block_statements_fuzz.cpp: fuzz preset only (clang,
// -fsanitize=fuzzer,address): script source read by the block statements
// (query blocks, dialog and menu definitions). The first byte picks the
// statement and whether the source is a file or a text in memory; the
// compile must end in code or a numbered error, with the code buffer given
// back to the caller either way and nothing written past it.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/builtin_names.h"
#include "compiler/dialog_def.h"
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/keywords.h"
#include "compiler/lexer.h"
#include "compiler/menu_def.h"
#include "compiler/query_block.h"

namespace {

const compiler::KeywordTable& words() {
  static compiler::KeywordTable t = [] {
    std::vector<std::string_view> reserved(compiler::kReservedWords, "");
    // One word for every number the block statements test.
    const int numbers[] = {0,   12,  22,  24,  29,  41,  48,  49,  58,  59,  66,  69,  71,  74,  75,
                           79,  90,  95,  103, 119, 120, 121, 126, 131, 136, 146, 147, 148, 149, 150,
                           151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165,
                           166, 170, 171, 172, 173, 176, 177, 178, 179, 182, 212, 213};
    static std::vector<std::string> names;
    for (int n : numbers) names.push_back("W" + std::to_string(n));
    for (size_t i = 0; i < names.size(); ++i) reserved[size_t(numbers[i])] = names[i];
    const compiler::KeywordSource records[] = {{"HELD", 0x3C, 64, 0}, {"OTHER", 0x45, 48, 0}};
    compiler::KeywordTable k;
    if (!compiler::keyword_table_from_list(records, reserved, {}, &k).ok()) std::abort();
    return k;
  }();
  return t;
}

void held(compiler::CompileState& cs, int) {
  compiler::emit_statement_marker(cs, 0x1D);
  compiler::compile_expression(cs, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static compiler::BuiltinNames names = [] {
    const std::pair<std::string_view, int> list[] = {{"IIF", 65}, {"MAX", 108}, {"MIN", 112}};
    compiler::BuiltinNames t;
    if (!compiler::builtin_names_from_list(list, &t).ok()) std::abort();
    return t;
  }();
  using Handler = void (*)(compiler::CompileState&);
  constexpr Handler kHandlers[] = {compiler::compile_query_block, compiler::compile_dialog_block,
                                   compiler::compile_menu_choice_statement, compiler::compile_menu_at_statement,
                                   compiler::compile_menu_install_statement};
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  compiler::CompileState cs;
  std::vector<uint8_t> code(3000);
  if (data[0] & 8) compiler::lex_begin_memory(cs, text, data[0] & 16, &names);
  else compiler::lex_begin_stream(cs, text, compiler::SourceKind::File, &names);
  compiler::emit_begin(cs, code);
  cs.keywords = &words();
  cs.keyword_statement = held;
  try {
    compiler::lex_next_token(cs);
    kHandlers[(data[0] & 7) % 5](cs);
  } catch (const compiler::CompileAbort&) {
    if (cs.diagnostics.empty() || cs.diagnostics.back().number == 0) std::abort();
  }
  if (cs.emit.code.data() != code.data() || cs.emit.write > code.size()) std::abort();
  return 0;
}
