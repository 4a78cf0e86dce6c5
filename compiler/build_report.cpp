// compiler/build_report.cpp: the build's messages and its error file.
//
// Error file lines (text; the editor reads them back):
//   "\nCompiling file: %s\n"   per source, with its path
//   "\n%s: %s!\n"              per error: the output's base name, the message
//                              text cut after its first "!" when it holds one
//   "%s(%d):\t" "    %s\n"     a listing line: source name, line, message
//   "\nLinking file(s)\n"      before the link
#include "compiler/build_report.h"

#include <cstdio>

#include "compiler/compiler_state.h"
#include "system/message_box.h"
#include "system/messages.h"
#include "system/system_state.h"

namespace compiler {

namespace {

// Reports the build's messages on screen and records its errors in the error file. Errors set
// error_seen, are shown, and end as a line that begins with the output's base name; notices are
// only shown. error_file_create must come first, since it sets that base name and opens the
// stream. The text is also collected in memory, whether or not the file could be opened.
// error_file_parse_line reads source names and line numbers back out of such lines.
std::string message_text(int n, std::string_view text) {
  return text.empty() ? sys::message_format(n) : sys::message_format(n, {text});
}

// The error line: the text cut after its first "!".
void error_line_write(std::string t) {
  if (const size_t bang = t.find('!'); bang != std::string::npos) t.resize(bang + 1);
  error_file_write("\n" + compiler_state().build.error_base + ": " + t + "!\n");
}

// A place needs both a source name and a line above 0; with either missing, the diagnostic is
// handled as a plain message.
bool has_place(const Diagnostic& d) { return d.line > 0 && !d.source.empty(); }
std::string place_of(const Diagnostic& d) { return d.source + "(" + std::to_string(d.line) + ")"; }

}  // namespace

void build_error(int n, std::string_view text) {
  compiler_state().build.error_seen = true;
  (void)compiler_show(n, text);
  error_line_write(message_text(n, text));
}

void show_diagnostic(const Diagnostic& d) {
  if (!has_place(d)) {
    // Number 0 stands for no numbered message, so the diagnostic's own text is shown as it is.
    if (d.number == 0) (void)sys::show_alert(d.text);
    else (void)compiler_show_inserts(d.number, d.inserts);
    return;
  }
  const std::string shown = place_of(d) + ": " + diagnostic_text(d);
  // Just one way of showing is used: show_placed when set, then the report hook, then an alert.
  if (compiler_state().show_placed) (void)compiler_state().show_placed(shown);
  else if (sys::system_state().messages.hooks.compiler_error_report) sys::system_state().messages.hooks.compiler_error_report(shown);
  else (void)sys::show_alert(shown);
}

void build_compile_error(const Diagnostic& d) {
  // build_error carries a single text, so a diagnostic without a place can go that way only with
  // at most one insert.
  if (!has_place(d) && d.inserts.size() <= 1) return build_error(d.number, d.text);
  compiler_state().build.error_seen = true;
  const std::string t = diagnostic_text(d);
  if (has_place(d)) error_file_write(place_of(d) + ":\t    " + t + "\n");
  show_diagnostic(d);
  error_line_write(t);
}

void build_internal_error(int n) { build_error(kInternalErrorMessage, std::to_string(n)); }

void build_notice(int n, std::string_view text) { (void)compiler_show(n, text); }

bool error_file_create(const std::string& name, const std::string& output_base) {
  // A stream left open by an earlier build is closed before its pointer is replaced.
  error_file_close();
  BuildState& b = compiler_state().build;
  b.error_file_text.clear();
  b.error_file_name = name;
  compiler_state().build.error_base = output_base;
  compiler_state().build.error_stream = std::fopen(name.c_str(), "w");
  return compiler_state().build.error_stream != nullptr;
}

void error_file_write(std::string_view text) {
  compiler_state().build.error_file_text.append(text);
  if (std::FILE* f = compiler_state().build.error_stream) {
    std::fwrite(text.data(), 1, text.size(), f);
    // Flushed on each write, so the lines so far are in the file even if the build ends abruptly.
    std::fflush(f);
  }
}

void error_file_close() {
  if (compiler_state().build.error_stream) std::fclose(compiler_state().build.error_stream);
  // Cleared so that a second close does nothing and later writes reach only the memory copy.
  compiler_state().build.error_stream = nullptr;
}

// *name and *line_number are set only when the result is true.
bool error_file_parse_line(std::string_view line, std::string* name, int* line_number) {
  constexpr std::string_view kCompiling = "Compiling file";
  if (line.substr(0, kCompiling.size()) == kCompiling) {
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return false;
    // The first ": " is the one after "file", so a colon inside the path does no harm. The name
    // ends at a newline or at the end of the line.
    std::string_view rest = line.substr(colon + 2);
    *name = std::string(rest.substr(0, rest.find('\n')));
    *line_number = 0;
    return true;
  }
  const size_t open = line.find('(');
  if (open == std::string_view::npos || open == 0) return false;
  int n = 0;
  size_t i = open + 1;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) n = n * 10 + (line[i] - '0');
  // At least one digit and a closing bracket right after it are required: "A.SC(12)" gives A.SC
  // and 12, while "A.SC()" and "A.SC(12" are refused.
  if (i == open + 1 || i >= line.size() || line[i] != ')') return false;
  *name = std::string(line.substr(0, open));
  *line_number = n;
  return true;
}

}  // namespace compiler
