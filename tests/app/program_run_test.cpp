// tests/app/program_run_test.cpp: a hand-assembled program run from its
// .DLM file by the built program, headless: a counted loop, a recursive
// procedure and a comparison decide whether it ends with its result as the
// end message or takes the error road, where ERRORPROC may catch the error
// and its answer decides how the run goes on.
// Without a screen the message boxes are written on the console; an
// unhandled error's message awaits a key, and with no key to come the run
// says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/run_support.h"
#include "tests/vm/code_assembler.h"
#include "tests/vm/program_test_support.h"
#include "vm/value_cell.h"

namespace {

namespace fs = std::filesystem;
using vm_test::CodeAsm;

constexpr uint32_t kStamp = 1;  // the build stamp of the resource sources' parameter block
constexpr uint16_t kFact = 0;   // procedure numbers follow the sorted names
constexpr const char* kNoKey = "No more input: the wait for a key ends here.\n";

uint8_t sel(int slot, int type) { return uint8_t(slot << 5 | type); }

void slot_name(CodeAsm& a, int slot, const std::string& name) {
  a.op(0x24).byte(sel(slot, vm::kTypeVarRef)).byte(uint8_t(name.size() + 1)).raw(name.data(), name.size()).byte(0);
}
void slot_short(CodeAsm& a, int slot, int16_t v) { a.op(0x24).byte(sel(slot, vm::kTypeShort)).u16(uint16_t(v)); }
void slot_text(CodeAsm& a, int slot, const std::string& t) {
  a.op(0x24).byte(sel(slot, vm::kTypeText)).byte(uint8_t(t.size() + 1)).raw(t.data(), t.size()).byte(0);
}
// 16h and the expression code, its length counting its own two bytes.
void expression(CodeAsm& a, const CodeAsm& body) {
  a.op(0x16).u16(uint16_t(body.size() + 2)).raw(body.bytes().data(), body.size());
}
// A backward 35h to the code offset target.
void jump_back(CodeAsm& a, size_t target) {
  a.op(0x35);
  a.u16(uint16_t(a.size() + 2 - target));
}

// FACT(N): IF N <= 1 RETURN 1, else RETURN N * FACT(N - 1).
std::vector<uint8_t> fact_code() {
  CodeAsm a, e;
  a.name("N").op(0xAD).byte(0).byte(0).byte(1).byte(0);
  a.op(0x1C);
  slot_name(a, 0, "N");
  slot_short(a, 1, 1);
  a.op(0x3A).byte(0x41).jump(0x87, "more");  // N <= 1
  a.op(0x1C).shrt(1).op(0xBD).byte(1);
  a.label("more").op(0x1C);
  e.name("N").name("N").shrt(1).op(0x17).op(0x3C).byte(1).u16(kFact).op(0x18).op(0x3D);
  expression(a, e);
  a.op(0xBD).byte(1);
  return a.bytes();
}

// TOTAL = 1 + ... + 10 by a counted loop; R = FACT(5) + TOTAL; R = expected
// ends quietly, anything else reads a variable that does not exist.
std::vector<uint8_t> main_code(int16_t expected, bool with_errorproc) {
  CodeAsm a;
  if (with_errorproc) {
    a.op(0x1C);
    slot_text(a, 0, "recover");
    slot_name(a, 1, "ERRORPROC");
    a.op(0x3A).byte(0x04);
  }
  a.op(0x1C);
  slot_short(a, 0, 0);
  slot_name(a, 1, "TOTAL");
  a.op(0x3A).byte(0x04);
  a.op(0x1C).shrt(1).shrt(10).name("I").jump(0x68, "done").byte(0x05);  // FOR I FROM 1 TO 10
  const size_t body = a.size();
  CodeAsm sum;
  sum.name("TOTAL").name("I").op(0x16).op(0x3D);
  a.op(0x1C);
  expression(a, sum);
  slot_name(a, 0, "TOTAL");
  a.op(0x3A).byte(0x07);
  a.op(0x1C).shrt(10).name("I").op(0x69).byte(0x01).jump(0x68, "done").byte(0);
  jump_back(a, body);
  a.label("done").op(0x1C);
  CodeAsm r;
  r.shrt(5).op(0x3C).byte(1).u16(kFact).name("TOTAL").op(0x16).op(0x3D);
  expression(a, r);
  slot_name(a, 0, "R");
  a.op(0x3A).byte(0x07);
  a.op(0x1C);
  slot_name(a, 0, "R");
  slot_short(a, 1, expected);
  a.op(0x3A).byte(0x51).jump(0x87, "wrong");  // R = expected
  a.op(0x1C).name("R").op(0xB0).byte(1);      // the end, with R as its message
  a.label("wrong").op(0x1C);
  slot_name(a, 0, "NOSUCH");
  slot_name(a, 1, "X");
  a.op(0x3A).byte(0x04);
  a.op(0x1C).name("R").op(0xB0).byte(1);
  return a.bytes();
}

constexpr int kNoAnswer = -1;

// RECOVER: fails itself when asked, then returns answer (none for kNoAnswer).
std::vector<uint8_t> recover_code(bool fails, int answer) {
  CodeAsm a;
  a.op(0xAD).byte(0).byte(0).byte(0).byte(0).op(0x1C);
  if (fails) {
    slot_name(a, 0, "GONE");
    slot_name(a, 1, "Y");
    a.op(0x3A).byte(0x04).op(0x1C);
  }
  if (answer != kNoAnswer) a.shrt(int16_t(answer)).op(0xBD).byte(1);
  else a.op(0xFB);
  return a.bytes();
}

struct RunCase {
  const char* what;
  int16_t expected;
  bool errorproc;
  bool errorproc_fails;
  int answer;
  std::string out;
};

TEST(ProgramRun, CompiledProgramRunsToItsEndThroughTheBuiltProgram) {
  const RunCase cases[] = {
      {"the result is right: it ends with its message", 175, false, false, kNoAnswer, "175\n"},
      {"the result is wrong: an unhandled error", 176, false, false, kNoAnswer,
       std::string("Variable NOSUCH does not exist or has no value\n") + kNoKey},
      {"ERRORPROC answers 0: the run goes on after the failing statement", 176, true, false, 0, "175\n"},
      {"ERRORPROC answers nothing: the error ends the run", 176, true, false, kNoAnswer,
       std::string("Variable NOSUCH does not exist or has no value\n") + kNoKey},
      {"ERRORPROC answers 2: the run ends quietly", 176, true, false, 2, ""},
      {"ERRORPROC fails itself: its error ends the run", 176, true, true, 0,
       std::string("Variable GONE does not exist or has no value\n") + kNoKey},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir tmp;
    fs::create_directory(tmp.path() / "private");
    app_test::build_cnf_with_mode(tmp.path(), 2);  // a program file named on the command line
    const std::vector<uint8_t> image =
        vm_test::write_program({{"FACT", fact_code()},
                                {"MAIN", main_code(c.expected, c.errorproc)},
                                {"RECOVER", recover_code(c.errorproc_fails, c.answer)}},
                               "MAIN", {}, kStamp);
    std::ofstream f(tmp.path() / "APP.DLM", std::ios::binary);
    f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    f.close();
    app_test::expect_clean_end(app_test::run_headless(tmp, {"APP"}), c.out);
  }
}

}  // namespace
