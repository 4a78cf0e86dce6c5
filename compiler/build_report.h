// compiler/build_report.h: how a build tells of its errors: the numbered
// message is shown and, while a build runs, the error file gets its line.
// The error file's line formats are written atop compiler/build_report.cpp.
#pragma once
#include <string>
#include <string_view>

#include "compiler/compile.h"

namespace compiler {

constexpr int kInternalErrorMessage = 4;

// Compile or link error n: error seen, the message shown, the error file's
// "\n<output>: <text>!\n" line written.
void build_error(int n, std::string_view text = {});
// A compile error shown: with its script's name and line when it has them
// ("NAME.SC(12): text"), else as its numbered message.
void show_diagnostic(const Diagnostic& d);
// A compile error of a script: as build_error, with the script's name and
// line shown and written to the error file as a listing line before it.
void build_compile_error(const Diagnostic& d);
// An internal error of the compiler: message 4 with the number; error seen.
void build_internal_error(int n);
// A message that is no error of the build (270, 271, 583, 584, 585, 679).
void build_notice(int n, std::string_view text = {});

// The error file of the build: created empty (false when it cannot be), then
// written line by line as the build goes.
bool error_file_create(const std::string& name, const std::string& output_base);
void error_file_write(std::string_view text);
void error_file_close();

// The error-file line the editor reads back: a "Compiling file: " line names
// a source (*line 0); any other gives the name before "(" and the number.
bool error_file_parse_line(std::string_view line, std::string* name, int* line_number);

}  // namespace compiler
