// compiler/expression_services.cpp: single expressions compiled outside a
// script, with the vocabulary of the script compiler; an error unwinds to
// here and answers 0.
#include "compiler/expression_services.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/build_report.h"
#include "compiler/compiler_state.h"
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/keywords.h"
#include "compiler/lexer.h"
#include "storage/table_open.h"

namespace compiler {
namespace {

// The table whose fields a report expression names, while it compiles.
int16_t g_report_table = -1;

// Answers the field's 1-based place in the report table, so the third field gives 3, or -1 when
// the table has no entry or no such field. compile_one installs it as a callback that takes only a
// name, which is why the table comes from g_report_table.
int report_field_number(std::string_view name) {
  const storage::OpenTableEntry* e = storage::open_table_entry(g_report_table);
  if (!e) return -1;
  for (size_t i = 0; i < e->fields.size(); ++i) {
    // Field names are matched without regard to letter case.
    const std::string_view f(e->fields[i].name);
    // The sizes must agree first, because std::equal takes its length from f alone and would read
    // past a shorter name.
    if (f.size() == name.size() &&
        std::equal(f.begin(), f.end(), name.begin(), [](char a, char b) { return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b)); }))
      return int(i) + 1;
  }
  return -1;
}

size_t compile_one(std::string_view text, ExprSetting setting, uint8_t* buffer, size_t size) {
  CompilerState& state = compiler_state();
  if (!state.vocabulary.loaded) (void)compiler_load_vocabulary();
  CompileState& cs = state.compile;
  // The shared compile state starts afresh, so nothing left by an earlier compile survives, and
  // the keyword pointer has to be set again after it.
  cs = CompileState{};
  cs.keywords = &state.vocabulary.keywords;
  try {
    lex_begin_memory(cs, text, true, &state.vocabulary.builtins);
    emit_begin(cs, std::span<uint8_t>(buffer, size));
    cs.emit.setting = setting;
    if (setting == ExprSetting::ReportFormula) cs.emit.field_number_by_name = report_field_number;
    compile_expression(cs, 1);
    return cs.emit.write;
  } catch (const CompileAbort&) {
    if (!cs.diagnostics.empty()) show_diagnostic(cs.diagnostics.back());
    return 0;
  }
}

}  // namespace

size_t compile_expression_for_display(std::string_view text, int16_t table, uint8_t* buffer, size_t size) {
  (void)table;
  return compile_one(text, ExprSetting::CalcField, buffer, size);
}

size_t report_compile_expression(uint8_t* buffer, size_t size, int16_t table) {
  // The search stops at size, so text without a NUL inside the buffer answers 0 with no
  // diagnostic.
  const void* nul = std::memchr(buffer, 0, size);
  if (!nul) return 0;
  const std::string text(reinterpret_cast<const char*>(buffer), size_t(static_cast<const uint8_t*>(nul) - buffer));
  // The code goes to a buffer of its own so that a failed compile leaves the caller's text as it
  // was.
  std::vector<uint8_t> code(size);
  g_report_table = table;
  const size_t n = compile_one(text, ExprSetting::ReportFormula, code.data(), code.size());
  // compile_one catches CompileAbort, so this reset is reached after a compile error too.
  g_report_table = -1;
  if (n) std::memcpy(buffer, code.data(), n);
  return n;
}

int key_code_from_name(std::string_view name) {
  return key_code_from_name(compiler_state().vocabulary.keywords, name);
}

std::string_view key_name_from_code(int code) {
  return key_name_from_code(compiler_state().vocabulary.keywords, code);
}

}  // namespace compiler
