// compiler/statement_fuzz.cpp: fuzz preset only (clang, -fsanitize=fuzzer,address):
// script text through the statement compiler with a vocabulary of every
// keyword class and the structured statements. The first byte picks a
// script file or an EXECUTE text; a compilation either fails with a
// numbered error or ends in the end-of-script opcode inside the buffer.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "compiler/compiler_state.h"

namespace {

// Builds a small vocabulary, installs it once in the shared compiler state and compiles each input
// with it into a buffer of fixed size. The process aborts when the vocabulary cannot be built or
// when the status, the code length and the diagnostics of a compilation disagree; a numbered
// compile error is a normal outcome. The records, the argument bytes and the reserved words refer
// to each other by position, so they must be changed together.
compiler::Vocabulary fuzz_vocabulary() {
  // For keywords with handlers the last number is the statement table entry, and 59 goes on
  // through the opcode: PROMPT has 8, so 61 + 8 = entry 69. For SOUND, ARRAY and WRITELIB it is
  // the offset of their descriptors in args.
  static const compiler::KeywordSource kRecords[] = {
      {"IF", 0x87, 0, 10},      {"ELSE", 0x88, 0, 11},    {"ENDIF", 0, 0, 12},      {"WHILE", 0xF8, 0, 54},
      {"ENDWHILE", 0, 0, 55},   {"SWITCH", 0x36, 0, 46},  {"CASE", 0x87, 0, 47},    {"OTHERWISE", 0, 0, 48},
      {"ENDSWITCH", 0, 0, 49},  {"FOR", 0x68, 0, 2},      {"ENDFOR", 0x77, 0, 3},   {"FOREACH", 0x78, 0, 4},
      {"ENDFOREACH", 0x79, 0, 5}, {"SCAN", 0xC1, 0, 30},  {"ENDSCAN", 0xC2, 0, 31}, {"PROC", 0x37, 0, 23},
      {"ENDPROC", 0xFB, 0, 24}, {"LOOP", 0x35, 0, 57},    {"QUITLOOP", 0x34, 0, 58}, {"WINDOW", 0xFA, 0, 56},
      {"WAIT", 0xF7, 0, 53},    {"TEXT", 0xE4, 0, 50},    {"SORT", 0xED, 0, 44},    {"PRINT", 0xA9, 0, 22},
      {"SETKEY", 0x22, 0, 33},  {"SETFIELDS", 2, 0, 59},  {"PROMPT", 8, 0, 59},     {"TABLEINFO", 13, 0, 59},
      {"ENTER", 0x19, 16, 13},  {"HOME", 0x1A, 32, uint16_t(-71)}, {"CANVAS", 0x5E, 81, 0}, {"CLEAR", 0x4A, 97, 2},
      {"BEEP", 0x45, 48, 0},    {"SOUND", 0xEE, 50, 4},   {"ARRAY", 0x44, 51, 8},   {"WRITELIB", 0x22, 66, 14},
  };
  // Word lists at 0 (OFF ON) and 2 (EOL EOS), then descriptors.
  std::vector<uint8_t> args = {85, 86, 218, 219};
  // SOUND at 4, ARRAY at 8, WRITELIB at 14.
  for (uint16_t d : {0xFB01, 0xFB01, 0xFB02, 0xFC01, 0xFD00, 0xFB01, 0xFB31})
    args.insert(args.end(), {uint8_t(d), uint8_t(d >> 8)});
  // Indexed by word number, 0 to 240. OFF and ON must land on 85 and 86, the numbers that the
  // first word list in args holds.
  std::vector<std::string_view> reserved(241, "");
  const std::pair<int, std::string_view> kWords[] = {
      {0, "ALL"},    {15, "CLOSED"}, {20, "CURRENT"}, {21, "DESCENDING"}, {22, "DEFAULT"}, {41, "FOR"},
      {43, "FROM"},  {53, "IN"},     {58, "KEY"},     {75, "MOUSE"},      {85, "OFF"},     {86, "ON"},
      {94, "PRIVATE"}, {95, "PROC"}, {100, "RECORD"}, {115, "STEP"},      {116, "TABLE"},  {118, "THEN"},
      {119, "TO"},   {121, "UNTIL"}, {124, "USEVARS"}, {174, "ENDTEXT"},  {175, "ENDWAIT"}, {184, "WITH"},
      {185, "ENDSCAN"}, {186, "ENDIF"}, {187, "ENDWHILE"}, {188, "ENDSWITCH"}, {189, "ENDPROC"},
      {190, "ENDFOR"}, {191, "ENDFOREACH"}, {193, "FIELDS"}, {14, "CLOSE"}, {218, "EOL"}, {219, "EOS"},
  };
  for (const auto& [n, w] : kWords) reserved[size_t(n)] = w;
  compiler::Vocabulary v;
  if (!compiler::keyword_table_from_list(kRecords, reserved, args, &v.keywords).ok()) std::abort();
  const std::pair<std::string_view, int> builtins[] = {{"IIF", 65}, {"WINDOW", 174}, {"ABS", 0}};
  if (!compiler::builtin_names_from_list(builtins, &v.builtins).ok()) std::abort();
  v.menu_choices = {"Ask", "Report"};
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A function-local static runs this setup once, at the first input that is not empty.
  static const bool ready = [] {
    compiler::compiler_use_vocabulary(fuzz_vocabulary());
    // One-character names get procedure number 0 and other names -1, so scripts can reach both
    // answers.
    compiler::compiler_state().procedure_number = [](std::string_view n) { return n.size() == 1 ? 0 : -1; };
    return true;
  }();
  (void)ready;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Bit 2 of the first byte picks the small buffer, so that short scripts can run out of code
  // space too.
  std::vector<uint8_t> code(data[0] & 2 ? 300 : 4000);
  size_t length = 0;
  const platform::Status s = (data[0] & 1) ? compiler::compile_string(text, code, &length)
                                           : compiler::compile_script_text("FUZZ.SC", text, code, &length);
  const auto& d = compiler::compiler_state().compile.diagnostics;
  if (s.ok()) {
    // The length tests come first because code[length - 1] would read outside the buffer for 0 or
    // an excessive length.
    if (length == 0 || length > code.size() || code[length - 1] != 0x21 || !d.empty()) std::abort();
  } else if (length != 0 || d.empty() || d.back().number == 0) {
    // A failed compilation must report length 0 and leave a last diagnostic with a number other
    // than 0.
    std::abort();
  }
  return 0;
}
