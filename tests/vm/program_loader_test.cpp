// tests/vm/program_loader_test.cpp: opening linked programs, their tables,
// preloading and loading on demand, embedded files, and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdio>

#include "platform/paths.h"
#include "tests/support/temp_dir.h"
#include "tests/vm/program_test_support.h"
#include "vm/code_heap.h"
#include "vm/vm_state.h"

namespace {

using vm_test::kTestStamp;
using vm_test::TestProc;

// Builds small linked programs in memory, gives them to the program loader and checks what the
// machine then holds: tables, code blocks and logged messages. A typical test passes bytes to
// use_program_bytes, calls program_load, and then brings in code with procedure_load and looks at
// it with procedure_code. The tests that loop over images call fresh_machine before each one,
// because the machine state and the in-memory file are reached through shared accessors and would
// carry over. The file name rule is tested without a machine, and the last fixture goes through a
// real file on disk.
class ProgramLoader : public vm_test::VmTest {};

// The names are out of order and in mixed case on purpose. write_program upper-cases and sorts
// them, so the procedure numbers become ALPHA 0, BETA 1, MAIN 2, with code sizes 2, 45 and 7.
// Changing a name or a size here shifts the numbers and offsets that many tests below expect.
std::vector<TestProc> three_procs() {
  return {{"main", {0x1C, 1, 0, 0x03, 7, 0, 0x3D}},
          {"Beta", std::vector<uint8_t>(45, 0xA7)},
          {"alpha", {0x06, 0x3D}}};
}

std::vector<uint8_t> three_proc_image() {
  return vm_test::write_program(three_procs(), "main", {{"C:\\DATA\\NOTE.TXT", {'h', 'i', '!'}}});
}

// Procedure numbers are positions in the sorted name list, so "Main" gives 2 although it is
// written first. "MAI" must give -1: a prefix of a name is no match.
TEST_F(ProgramLoader, ReadsTablesAndFindsEveryNameInAnyCase) {
  vm_test::use_program_bytes(three_proc_image());
  ASSERT_TRUE(vm::program_load("prog.dlm", false, kTestStamp, false).ok());
  ASSERT_EQ(vm::procedure_count(), 3u);
  const struct {
    const char* asked;
    int number;
  } kCases[] = {{"ALPHA", 0}, {"alpha", 0}, {"bEtA", 1}, {"Main", 2}, {"MAI", -1}, {"", -1}, {"ZETA", -1}};
  for (const auto& c : kCases) EXPECT_EQ(vm::procedure_find(c.asked), c.number) << c.asked;
  EXPECT_EQ(vm::vm_state().program.main, 2);
  EXPECT_EQ(vm::procedure_name(1), "BETA");
}

// Runs the same image once on its own and once behind 777 bytes of executable, where the loader
// has to find the start of the image from the trailer. Positions in the loader's tables count from
// the start of the file, so the prefix is added to them.
TEST_F(ProgramLoader, CodePositionsBecomeAbsoluteAndCodeLoadsPlain) {
  const std::vector<uint8_t> image = three_proc_image();
  for (size_t prefix : {size_t(0), size_t(777)}) {
    SCOPED_TRACE(prefix);
    vm_test::fresh_machine();
    vm_test::use_program_bytes(prefix ? vm_test::bind_program(image, prefix) : image);
    ASSERT_TRUE(vm::program_load("prog", prefix != 0, kTestStamp, false).ok());
    vm::ProgramHeader h;
    // Decoded from the image without its prefix, so the header's offsets count from the image
    // start and the expectations below add the prefix themselves.
    ASSERT_TRUE(vm::program_header_decode(image, &h).ok());
    const vm::ProgramState& p = vm::vm_state().program;
    EXPECT_EQ(p.image_offset, prefix);
    EXPECT_EQ(p.code_area_at, prefix + h.IrCodeOffset);
    EXPECT_EQ(p.code_pos[0], prefix + h.IrCodeOffset);   // ALPHA comes first in the code area
    // ALPHA's code is 2 bytes long, so BETA's begins 2 bytes into the code area.
    EXPECT_EQ(p.code_pos[1], prefix + h.IrCodeOffset + 2);
    std::vector<TestProc> procs = three_procs();
    // Listed by procedure number, which is the reverse of the order in three_procs: ALPHA, BETA,
    // MAIN.
    const std::vector<uint8_t>* plain[] = {&procs[2].code, &procs[1].code, &procs[0].code};
    for (uint32_t n = 0; n < 3; ++n) {
      EXPECT_TRUE(vm::procedure_code(n).empty()) << "nothing is loaded before it is called";
      ASSERT_EQ(vm::procedure_load(n), 0);
      std::span<const uint8_t> code = vm::procedure_code(n);
      EXPECT_EQ(std::vector<uint8_t>(code.begin(), code.end()), *plain[n]) << n;
      EXPECT_EQ(vm::vm_state().code.cur_proc, n);
      // Loading a procedure also makes it current, with code_ip at its first code byte, past the
      // block header.
      EXPECT_EQ(vm::heap_ptr(vm::vm_state().code.code_ip), code.data());
      EXPECT_FALSE(vm::vm_state().stack.literals_in_place);
    }
  }
}

// A code block is a 4-byte header, holding the procedure number and the block size as 16-bit
// words, followed by the code. MAIN's 7 bytes therefore need a block of at least 11.
TEST_F(ProgramLoader, PreloadLoadsEveryProcedureAndKeepsLiteralsInPlace) {
  vm_test::use_program_bytes(three_proc_image());
  ASSERT_TRUE(vm::program_load("prog", false, kTestStamp, true).ok());
  const vm::CodeHeapState& c = vm::vm_state().code;
  for (uint32_t n = 0; n < 3; ++n) {
    EXPECT_NE(c.proc_code_blocks[n], 0u) << n;
    EXPECT_EQ(c.proc_flags[n] & vm::kProcPreloaded, vm::kProcPreloaded);
    EXPECT_EQ(vm::heap_u16(c.proc_code_blocks[n]), n) << "block header: procedure number";
    // The block size is code size + 4, or what the heap rounded it up to.
    EXPECT_GE(vm::heap_u16(c.proc_code_blocks[n] + 2), vm::vm_state().program.code_size[n] + 4u);
    EXPECT_EQ(vm::heap_u16(c.proc_code_blocks[n] + 2), vm::code_heap_block_size(c.proc_code_blocks[n]));
  }
  // The file position serves as the sign of a read: it has to stay put while procedure_load makes
  // the preloaded MAIN current.
  const size_t reads_before = vm_test::mem_file().pos;
  ASSERT_EQ(vm::procedure_load(2), 0);
  EXPECT_EQ(vm_test::mem_file().pos, reads_before) << "a preloaded procedure is not read again";
  EXPECT_TRUE(vm::vm_state().stack.literals_in_place);
  EXPECT_EQ(vm::code_heap_unload_procedures(), 0) << "preloaded code never unloads";
}

TEST_F(ProgramLoader, EmbeddedFileIsServedByItsFullNameInAnyCase) {
  vm_test::use_program_bytes(three_proc_image());
  ASSERT_TRUE(vm::program_load("prog", false, kTestStamp, false).ok());
  // The second spelling differs in its slashes as well as in case, so the lookup has to treat both
  // separators as the same.
  for (const char* asked : {"C:\\DATA\\NOTE.TXT", "c:/data/note.txt"}) {
    const std::vector<uint8_t>* data = vm::program_embedded_file(asked);
    ASSERT_NE(data, nullptr) << asked;
    EXPECT_EQ(*data, (std::vector<uint8_t>{'h', 'i', '!'}));
  }
  EXPECT_EQ(vm::program_embedded_file("C:\\DATA\\OTHER.TXT"), nullptr);
}

TEST_F(ProgramLoader, IdeReadsAllSixColumns) {
  vm_test::use_program_bytes(three_proc_image());
  ASSERT_TRUE(vm::program_open_image("prog", false, kTestStamp).ok());
  ASSERT_TRUE(vm::program_read_tables(true).ok());
  const vm::ProgramState& p = vm::vm_state().program;
  EXPECT_EQ(p.file_no, (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(p.line_no, (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_EQ(p.file_pos, (std::vector<uint32_t>{100, 200, 300}));
  EXPECT_EQ(p.real_len, (std::vector<uint16_t>{2, 45, 7}));
}

TEST_F(ProgramLoader, UnopenableFileIsTheFatalOpenError) {
  vm::program_set_file_ops(&vm_test::kProgramNoFile);
  platform::Status s = vm::program_load("missing.dlm", false, kTestStamp, false);
  EXPECT_EQ(s.code, platform::Code::NotFound);
}

// The image is written with a stamp one higher than the stamp the load asks for, and is otherwise
// well formed, so the stamp alone causes the refusal.
TEST_F(ProgramLoader, OtherBuildStampIsRefused) {
  vm_test::use_program_bytes(vm_test::write_program(three_procs(), "main", {}, kTestStamp + 1));
  platform::Status s = vm::program_load("prog", false, kTestStamp, false);
  EXPECT_EQ(s.code, platform::Code::Corrupt);
  EXPECT_STREQ(s.what, "program built by another build");
}

// A file cut inside each of its parts: every cut is refused, never read past.
TEST_F(ProgramLoader, TruncatedFileIsRefusedWhereverItIsCut) {
  const std::vector<uint8_t> image = three_proc_image();
  vm::ProgramHeader h;
  ASSERT_TRUE(vm::program_header_decode(image, &h).ok());
  // Offsets come from the decoded header where a part can move, and are plain numbers where the
  // layout is fixed: the columns start at byte 32. The code is 2 + 45 + 7 = 54 bytes, so keeping
  // 20 of them cuts inside BETA. The last row drops just the final "!" of the embedded file. No
  // row preloads, so the load itself has to notice missing code and not leave it to
  // procedure_load.
  const struct {
    const char* part;
    size_t keep;
    bool preload;
  } kCuts[] = {
      {"empty file", 0, false},
      {"inside the header", 20, false},
      {"inside the procedure columns", 32 + 5, false},
      {"inside the name index", h.NameIndxOffset + 3u, false},
      {"inside the code", h.IrCodeOffset + 20u, false},
      {"inside the embedded records", h.object_offset + 40u, false},
      {"inside the embedded data", image.size() - 1, false},
  };
  for (const auto& c : kCuts) {
    SCOPED_TRACE(c.part);
    vm_test::fresh_machine();
    vm_test::use_program_bytes(std::vector<uint8_t>(image.begin(), image.begin() + long(c.keep)));
    platform::Status s = vm::program_load("prog", false, kTestStamp, c.preload);
    EXPECT_EQ(s.code, platform::Code::Corrupt);
  }
}

TEST_F(ProgramLoader, DamagedNumbersAreRefused) {
  const std::vector<uint8_t> image = three_proc_image();
  // Each row overwrites a few little-endian bytes of a good image. The valid procedure numbers are
  // 0 to 2, so a main of 3 is the first one out of range, and FF FF reads as -1. The code area
  // offset FFFFFFF0h is close to the 32-bit limit: adding the 54 code bytes in 32 bits would wrap
  // to 26h and look small. The size column starts at 32 + 12, after three 4-byte positions. The
  // last row opens the plain image as a bound file, so its own last four bytes are taken for the
  // image offset, 65535.
  const struct {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
    bool bound;
  } kCases[] = {
      {"main procedure past the count", 0, {3, 0}, false},
      {"negative main procedure", 0, {0xFF, 0xFF}, false},
      {"procedure count larger than the file", 2, {0xFF, 0x7F}, false},
      {"name index offset past the end", 4, {0xFF, 0xFF, 0xFF, 0x7F}, false},
      {"code area past the end", 8, {0xF0, 0xFF, 0xFF, 0xFF}, false},
      {"name pool larger than the file", 12, {0xFF, 0xFF}, false},
      {"object records past the end", 16, {0xFF, 0xFF, 0xFF, 0xF0}, false},
      {"code position past the end", 32, {0xFF, 0xFF, 0, 0}, false},
      {"code size past the end", 32 + 12, {0xFF, 0xFF}, false},
      {"image offset of a bound file past the end", image.size() - 4, {0xFF, 0xFF, 0, 0}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    vm_test::fresh_machine();
    std::vector<uint8_t> bad = image;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
    vm_test::use_program_bytes(bad);
    // Preloading puts the code positions and sizes to use within this same call.
    EXPECT_EQ(vm::program_load("prog", c.bound, kTestStamp, true).code, platform::Code::Corrupt);
  }
}

TEST_F(ProgramLoader, ProcedureLoadFailuresShowTheirMessages) {
  vm_test::use_program_bytes(three_proc_image());
  ASSERT_TRUE(vm::program_load("prog", false, kTestStamp, false).ok());
  EXPECT_EQ(vm::procedure_load(3), 505);
  EXPECT_EQ(vm_test::log().last(), 505);
  // The limit counts file operations, and -1 below switches the failure off again. The final load
  // shows that a failed attempt leaves the procedure loadable.
  vm_test::mem_file().fail_after = 2;  // the seek succeeds, the read fails
  EXPECT_EQ(vm::procedure_load(1), 510);
  EXPECT_EQ(vm_test::log().last(), 510);
  EXPECT_EQ(vm::vm_state().code.proc_code_blocks[1], 0u) << "no block stays behind";
  vm_test::mem_file().fail_after = -1;
  EXPECT_EQ(vm::procedure_load(1), 0);
}

// 65533 bytes of code still fit a 16-bit size, so program_load accepts the image. With the 4-byte
// header the block would take 65537, more than its 16-bit size word can hold, and procedure_load
// refuses it.
TEST_F(ProgramLoader, CodeLargerThanASegmentIsRefusedWithItsName) {
  vm_test::use_program_bytes(vm_test::write_program({{"BIG", std::vector<uint8_t>(65533, 0x3D)}, {"M", {0x3D}}}, "M"));
  ASSERT_TRUE(vm::program_load("prog", false, kTestStamp, false).ok());
  EXPECT_EQ(vm::procedure_load(0), 624);
  ASSERT_FALSE(vm_test::log().texts.empty());
  EXPECT_EQ(vm_test::log().texts.back(), std::vector<std::string>{"BIG"});
}

// The log gets two messages, 257 and then 624, while the caller gets only 624.
TEST_F(ProgramLoader, FullCodeHeapGivesTheHeapMessageThenTheName) {
  vm_test::fresh_machine(vm::VmConfig{.code_heap_budget = 5000});
  vm_test::use_program_bytes(vm_test::write_program({{"BIG", std::vector<uint8_t>(6000, 0x3D)}, {"M", {0x3D}}}, "M"));
  ASSERT_TRUE(vm::program_load("prog", false, kTestStamp, false).ok());
  EXPECT_EQ(vm::procedure_load(0), 624);
  EXPECT_EQ(vm_test::log().numbers, (std::vector<int>{257, 624}));
}

// A and B take 3000 bytes each, so a budget of 5000 holds one of them but not both. The current
// procedure's code can't be unloaded, which is why M is loaded in between: it becomes current and
// leaves the other large block free to go.
TEST_F(ProgramLoader, LoadedCodeUnloadsUnderPressureAndReloads) {
  vm_test::fresh_machine(vm::VmConfig{.code_heap_budget = 5000});
  vm_test::use_program_bytes(vm_test::write_program(
      {{"A", std::vector<uint8_t>(3000, 0x06)}, {"B", std::vector<uint8_t>(3000, 0x07)}, {"M", {0x3D}}}, "M"));
  ASSERT_TRUE(vm::program_load("prog", false, kTestStamp, false).ok());
  ASSERT_EQ(vm::procedure_load(0), 0);
  EXPECT_EQ(vm::procedure_load(1), 624) << "the current procedure's code stays";
  ASSERT_EQ(vm::procedure_load(2), 0);
  ASSERT_EQ(vm::procedure_load(1), 0);
  EXPECT_EQ(vm::vm_state().code.proc_code_blocks[0], 0u) << "A made room for B";
  ASSERT_EQ(vm::procedure_load(2), 0);
  ASSERT_EQ(vm::procedure_load(0), 0);
  EXPECT_EQ(vm::vm_state().code.proc_code_blocks[1], 0u) << "B made room for A again";
  // Checks the last byte of A, so the reload is known to have brought the code back to its end.
  EXPECT_EQ(vm::procedure_code(0)[2999], 0x06);
}

TEST(ProgramFileName, ModeWordAndArgumentsChooseTheFile) {
  // Mode 0 gives the executable itself, whatever the argument. In the other modes an argument that
  // doesn't begin with "-" names the program, and .DLM is added to it whole: "prog.x" becomes
  // "prog.x.DLM". Otherwise the executable's name is cut at the first dot after its directory, so
  // "app.tar.gz" gives "app.DLM" while the dot in "/opt/run.v2/app" is left alone.
  const struct {
    uint32_t mode;
    const char* exe;
    const char* arg1;
    const char* expect;
  } kCases[] = {
      {0, "/opt/run/app.exe", nullptr, "/opt/run/app.exe"},
      {0, "/opt/run/app.exe", "prog", "/opt/run/app.exe"},
      {2, "/opt/run/app.exe", nullptr, "/opt/run/app.DLM"},
      {2, "/opt/run/app.exe", "-x", "/opt/run/app.DLM"},
      {2, "/opt/run/app.exe", "prog", "prog.DLM"},
      {2, "/opt/run/app.exe", "dir/prog.x", "dir/prog.x.DLM"},
      {2, "/opt/run/app", nullptr, "/opt/run/app.DLM"},
      {2, "/opt/run.v2/app", nullptr, "/opt/run.v2/app.DLM"},
      {2, "/opt/run/app.tar.gz", nullptr, "/opt/run/app.DLM"},
      {1, "C:\\RUN\\APP.EXE", "-x", "C:\\RUN\\APP.DLM"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(vm::program_file_name(c.mode, c.exe, c.arg1), c.expect) << c.mode << " " << c.exe;
}

}  // namespace

namespace {

// The program is closed before the file operations are reset, so the close still goes through the
// layer in use at the time.
class ProgramLoaderOnDisk : public vm_test::VmTest {
 protected:
  void TearDown() override {
    vm::program_close();
    vm::program_set_file_ops(nullptr);
    vm_test::VmTest::TearDown();
  }
};

// The file is written as "prog.dlm" and asked for as "PROG.DLM", so on a case-sensitive file
// system the loader has to search for the name without regard to case.
TEST_F(ProgramLoaderOnDisk, ReadsARealFileWhateverTheCaseOfItsName) {
  test_support::TempDir dir;
  const std::vector<uint8_t> image = three_proc_image();
  {
    std::FILE* f = std::fopen((dir.path() / "prog.dlm").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size());
    // Closing flushes the buffered bytes; the load below would otherwise be able to see a short
    // file.
    std::fclose(f);
  }
  // Null selects the real file layer in place of the in-memory one.
  vm::program_set_file_ops(nullptr);
  ASSERT_TRUE(vm::program_load((dir.path() / "PROG.DLM").string(), false, kTestStamp, false).ok());
  ASSERT_EQ(vm::procedure_load(0), 0);
  EXPECT_EQ(vm::procedure_code(0)[0], 0x06);
  EXPECT_EQ(vm::program_load((dir.path() / "none.dlm").string(), false, kTestStamp, false).code,
            platform::Code::NotFound);
}

}  // namespace
