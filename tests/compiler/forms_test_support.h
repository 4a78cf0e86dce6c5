// tests/compiler/forms_test_support.h: what the tests of query blocks,
// dialog and menu definitions share: a fixture vocabulary (reserved words by
// number, a few keywords for statements a dialog may hold), a harness that
// compiles one block statement from its keyword, and builders of the
// expected bytes so that cases read as the code they stand for.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/builtin_names.h"
#include "compiler/compile.h"
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/keywords.h"
#include "compiler/lexer.h"

namespace forms_test {

// The fixture's words; the numbers are the ones the compilers test.
inline const std::pair<int, std::string_view> kWords[] = {
    {0, "EVERY"},      {12, "CENTRED"},   {22, "DEFAULT"},   {24, "DISABLED"},  {29, "ENDDIALOG"},
    {41, "TEXT"},      {48, "HEIGHT"},    {49, "IDLE"},      {58, "KEYS"},      {59, "KIND"},
    {66, "LOOKUP"},    {69, "MAX"},       {71, "MESSAGES"},  {74, "MIN"},       {75, "TRIGGERS"},
    {79, "FOLDERS"},   {90, "PATTERN"},   {95, "PROC"},      {103, "NEEDED"},   {119, "TO"},
    {120, "MOUSE"},    {121, "LIST"},     {126, "WIDTH"},    {131, "AT"},       {136, "CAPTION"},
    {146, "PICKA"},    {147, "PICKB"},    {148, "PICKC"},    {149, "PICKFILE"}, {150, "PICKDIR"},
    {151, "BUTTON"},   {152, "RADIO"},    {153, "BOXES"},    {154, "FIELD"},    {155, "SLIDER"},
    {156, "FILTER"},   {157, "TAG"},      {158, "OK"},       {159, "CANCEL"},   {160, "VALID"},
    {161, "HIDDEN"},   {162, "LOW"},      {163, "STEP"},     {164, "PAGE"},     {165, "UPRIGHT"},
    {166, "FLAT"},     {170, "ENDMENU"},  {171, "SUB"},      {172, "ENDSUB"},   {173, "LINE"},
    {176, "TICK"},     {177, "TICKPLUS"}, {178, "TICKDOWN"}, {179, "GROUPING"}, {182, "ENDQUERY"},
    {212, "SORTED"},   {213, "HOTKEY"},
};

inline const compiler::KeywordTable& vocabulary() {
  static compiler::KeywordTable t = [] {
    std::vector<std::string_view> reserved(compiler::kReservedWords, "");
    for (const auto& [n, w] : kWords) reserved[size_t(n)] = w;
    // SHOW and PAINT are statements a dialog holds; BEEP is not one of them.
    const compiler::KeywordSource records[] = {
        {"SHOW", 0x3C, 64, 0}, {"PAINT", 0xA4, 64, 0}, {"BEEP", 0x45, 48, 0}};
    compiler::KeywordTable k;
    EXPECT_TRUE(compiler::keyword_table_from_list(records, reserved, {}, &k).ok());
    return k;
  }();
  return t;
}

inline const compiler::BuiltinNames& builtins() {
  static compiler::BuiltinNames t = [] {
    const std::pair<std::string_view, int> list[] = {{"IIF", 65}, {"MAX", 108}, {"MIN", 112}};
    compiler::BuiltinNames b;
    EXPECT_TRUE(compiler::builtin_names_from_list(list, &b).ok());
    return b;
  }();
  return t;
}

// The stand-in for the keyword statement compiler: marker, one expression,
// the record's opcode and the byte 1.
inline void held_statement(compiler::CompileState& cs, int record) {
  compiler::emit_statement_marker(cs, 0x1D);
  compiler::compile_expression(cs, 1);
  compiler::ir_emit_op_byte(cs, cs.keywords->records[size_t(record)].opcode, 1);
}

// Builders of expected bytes, each giving hex with a trailing blank.
inline std::string B(std::initializer_list<int> bytes) {
  std::string out;
  char x[4];
  for (int b : bytes) {
    std::snprintf(x, sizeof x, "%02X ", b & 0xFF);
    out += x;
  }
  return out;
}
inline std::string W(int v) { return B({v & 0xFF, (v >> 8) & 0xFF}); }
inline std::string raw(std::string_view s) {
  std::string out;
  for (char c : s) out += B({static_cast<unsigned char>(c)});
  return out;
}
inline std::string T(std::string_view s) { return B({0x01, int(s.size() + 1)}) + raw(s) + "00 "; }
inline std::string V(std::string_view s) { return B({0x08, int(s.size() + 1)}) + raw(s) + "00 "; }
inline std::string S(int v) { return B({0x03}) + W(v); }
inline std::string K(int code) { return B({0x1A}) + W(code); }
// A 63h-wrapped operand.
inline std::string wrap(const std::string& inner) { return B({0x63}) + W(int(inner.size() / 3)) + inner; }
// Hex with a trailing blank, as the builders give it, into the harness's form.
inline std::string bytes(const std::string& built) {
  return built.empty() ? built : built.substr(0, built.size() - 1);
}

struct Compiled {
  std::string code;   // hex bytes of what the handler wrote (after an error: what was left)
  std::string error;  // "N@line", "" when none
  std::string after;  // the token left current: its text, or "#code"
  std::string error_text;
  compiler::CompileState cs;
};

enum class Source { File, Memory };

inline std::string hex(const uint8_t* b, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += B({b[i]});
  return bytes(out);
}

// Compiles one statement: the first token is read (the keyword) and the
// handler runs. room is the code buffer's size.
inline Compiled compile_one(void (*handler)(compiler::CompileState&), std::string_view source,
                            Source kind = Source::File, size_t room = 4000) {
  Compiled r;
  compiler::CompileState& cs = r.cs;
  std::vector<uint8_t> code(room);
  if (kind == Source::File) compiler::lex_begin_stream(cs, source, compiler::SourceKind::File, &builtins());
  else compiler::lex_begin_memory(cs, source, true, &builtins());
  compiler::emit_begin(cs, code);
  cs.keywords = &vocabulary();
  cs.keyword_statement = held_statement;
  try {
    compiler::lex_next_token(cs);
    handler(cs);
  } catch (const compiler::CompileAbort&) {
    const compiler::Diagnostic& d = cs.diagnostics.back();
    r.error = std::to_string(d.number) + "@" + std::to_string(d.line);
    r.error_text = d.text;
  }
  r.code = hex(code.data(), cs.emit.write);
  if (r.error.empty())
    r.after = (cs.lex.token == compiler::kTokWord) ? std::string(compiler::lex_token_text(cs))
                                                   : "#" + std::to_string(cs.lex.token);
  cs.emit.code = {};
  return r;
}

}  // namespace forms_test
