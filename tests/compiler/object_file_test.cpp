// tests/compiler/object_file_test.cpp: the object file against bytes laid out
// by hand, damaged files refused, and whole-file writes that leave nothing
// half-written behind.
#include "compiler/object_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler_state.h"
#include "compiler/output_file.h"
#include "tests/support/temp_dir.h"
#include "vm/program_image.h"

namespace {

using compiler::ObjectFile;
using compiler::ObjectImport;
using compiler::ObjectProc;
using Bytes = std::vector<uint8_t>;

// Checks the object file format from both sides and the way such files reach the disk. sample_unit
// gives the record and sample_bytes the same file built by hand, so encoding and decoding are each
// measured against fixed bytes and not against each other. The damage table changes one thing at a
// time in those bytes and expects the matching reason. The output tests replace the write call
// with failing_write, which runs out after a set number of bytes, and then look at what is left in
// the directory.
void u16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
// Low byte first: 0x11223344 is laid down as 44 33 22 11.
void u32(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
// Names end at a zero byte and carry no length, which is why a name with a zero inside it cannot
// be encoded.
void name(Bytes& b, const char* s) {
  b.insert(b.end(), s, s + std::strlen(s));
  b.push_back(0);
}
// Takes its argument by value because code_scramble works in place; the shared plain constants
// must stay as they are.
Bytes scrambled(Bytes code) {
  vm::code_scramble(code);
  return code;
}

// The three lengths, 24, 12 and 17 bytes, fix the offsets in sample_bytes. In name order A starts
// at 0, B at 12 and MAIN.SC at 36, and changing a length means changing those numbers too.
const Bytes kCodeB = {0x1D, 1, 0, 0, 4, 2, 0, 0, 0x1F, 0, 0, 0, 0x1D, 9, 0, 0, 2, 3, 0, 0, 0x1F, 0, 1, 0};
const Bytes kCodeA = {0x1D, 1, 0, 0, 4, 7, 0, 0, 0x1F, 0, 0, 0};
const Bytes kCodeMain = {0x1D, 0, 0, 0, 1, 1, 0, 0, 0x64, 0, 0, 0, 0, 9, 0, 0, 0x21};

// A script defining B, then A, calling X, Y and X again.
ObjectFile sample_unit() {
  ObjectFile u;
  u.build_stamp = 0x11223344;
  // B stands before A on purpose: the file is in name order, so the encoder has to sort. The
  // numbers after each name are its markers, line and source position.
  u.procs = {{"B", 2, 1, 0, kCodeB}, {"A", 1, 7, 40, kCodeA}, {"MAIN.SC", 2, 9, 77, kCodeMain}};
  u.imports = {{"X", 2}, {"Y", 3}};
  return u;
}

// The same file laid out by hand from the format.
Bytes sample_bytes() {
  Bytes b;
  u32(b, 0x11223344);
  // The offset of the import table is known only once the procedure entries are down, so it is
  // written as zero here and filled in at the end. The code offset after it is handled the same
  // way.
  u32(b, 0);  // patched below
  u32(b, 0);
  u16(b, 3);
  // An entry is the name, markers, code offset, code length, line and source position. The first
  // one starts at byte 14, which the damage table counts on.
  name(b, "A"); u16(b, 1); u32(b, 0); u16(b, 12); u32(b, 7); u32(b, 40);
  name(b, "B"); u16(b, 2); u32(b, 12); u16(b, 24); u32(b, 1); u32(b, 0);
  name(b, "MAIN.SC"); u16(b, 2); u32(b, 36); u16(b, 17); u32(b, 9); u32(b, 77);
  const uint32_t imports = uint32_t(b.size());
  u16(b, 2);
  name(b, "X"); u32(b, 2);
  name(b, "Y"); u32(b, 3);
  const uint32_t code = uint32_t(b.size());
  // Each procedure is scrambled on its own and then appended; scrambling the joined code in one go
  // is not what is being described.
  for (const Bytes* c : {&kCodeA, &kCodeB, &kCodeMain}) {
    Bytes s = scrambled(*c);
    b.insert(b.end(), s.begin(), s.end());
  }
  // With these names the import table starts at 74 and the code at 88, stored low byte first at
  // bytes 4 and 8.
  for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(imports >> (8 * i));
  for (int i = 0; i < 4; ++i) b[8 + i] = uint8_t(code >> (8 * i));
  return b;
}

TEST(ObjectFile, EncodesExactlyTheHandLaidBytes) {
  Bytes out;
  ASSERT_TRUE(compiler::object_encode(sample_unit(), &out).ok());
  EXPECT_EQ(out, sample_bytes());
}

TEST(ObjectFile, ReadsBackInNameOrderWithPlainCode) {
  ObjectFile o;
  ASSERT_TRUE(compiler::object_decode(sample_bytes(), &o).ok());
  EXPECT_EQ(o.build_stamp, 0x11223344u);
  ASSERT_EQ(o.procs.size(), 3u);
  EXPECT_EQ(o.procs[0].name, "A");
  EXPECT_EQ(o.procs[1].name, "B");
  EXPECT_EQ(o.procs[2].name, "MAIN.SC");
  EXPECT_EQ(o.code_offset, (std::vector<uint32_t>{0, 12, 36}));
  EXPECT_EQ(o.procs[0].code, kCodeA);
  EXPECT_EQ(o.procs[1].code, kCodeB);
  EXPECT_EQ(o.procs[2].code, kCodeMain);
  EXPECT_EQ(o.procs[1].markers, 2);
  EXPECT_EQ(o.procs[0].line, 7u);
  EXPECT_EQ(o.procs[0].source_pos, 40u);
  ASSERT_EQ(o.imports.size(), 2u);
  EXPECT_EQ(o.imports[0].name, "X");
  EXPECT_EQ(o.imports[0].line, 2u);
  EXPECT_EQ(o.imports[1].name, "Y");
}

TEST(ObjectFile, ScriptWithoutCallsHasAnEmptyImportTable) {
  ObjectFile u;
  u.procs = {{"MAIN.SC", 1, 1, 0, kCodeA}};
  Bytes out;
  ASSERT_TRUE(compiler::object_encode(u, &out).ok());
  ObjectFile o;
  ASSERT_TRUE(compiler::object_decode(out, &o).ok());
  EXPECT_TRUE(o.imports.empty());
  ASSERT_EQ(o.procs.size(), 1u);
  EXPECT_EQ(o.procs[0].code, kCodeA);
}

TEST(ObjectFile, RefusesWhatItsFormatCannotHold) {
  ObjectFile big;
  // The code length is a 16-bit field, so 65,536 bytes is one more than it can hold.
  big.procs = {{"P", 0, 0, 0, Bytes(65536, 0x21)}};
  Bytes out;
  EXPECT_EQ(compiler::object_encode(big, &out).code, platform::Code::TooLong);
  ObjectFile nul;
  // The explicit length of 3 keeps the zero byte in the string; built from the literal alone the
  // name would end after "A".
  nul.procs = {{std::string("A\0B", 3), 0, 0, 0, kCodeA}};
  EXPECT_EQ(compiler::object_encode(nul, &out).code, platform::Code::Invalid);
}

struct Damage {
  const char* what;
  void (*apply)(Bytes&);
  const char* want;
};

TEST(ObjectFile, DamagedFilesAreRefusedEachWithItsReason) {
  // Byte positions refer to sample_bytes: 4 to 7 hold the import offset, 8 to 11 the code offset,
  // 12 the procedure count, 14 the first name and 18 its code offset. b[b[4]] reaches the import
  // count because that offset, 74, fits in its low byte.
  const Damage cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "object file header is short"},
      {"header only", [](Bytes& b) { b.resize(12); }, "object file header is short"},
      {"import offset past the end", [](Bytes& b) { b[7] = 0x7F; }, "object file table offsets out of order"},
      {"code before imports", [](Bytes& b) { b[8] = 13; b[9] = b[10] = b[11] = 0; },
       "object file table offsets out of order"},
      {"procedure count too high", [](Bytes& b) { b[12] = 4; }, "object file procedure entry runs past its table"},
      {"procedure count too low", [](Bytes& b) { b[12] = 2; },
       "object file procedure table does not end at the import table"},
      {"names out of order", [](Bytes& b) { b[14] = 'C'; }, "object file procedures out of name order"},
      {"import count too high", [](Bytes& b) { b[b[4]] = 3; }, "object file import entry runs past its table"},
      {"code offsets not a running sum", [](Bytes& b) { b[18] = 1; }, "object file code offsets are not a running sum"},
      {"code cut short", [](Bytes& b) { b.pop_back(); }, "object file code runs past the file"},
      {"bytes after the code", [](Bytes& b) { b.push_back(0); }, "object file has bytes after its code"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from a new copy, so one row's damage does not carry over into the next.
    Bytes b = sample_bytes();
    c.apply(b);
    ObjectFile o;
    const platform::Status s = compiler::object_decode(b, &o);
    EXPECT_EQ(s.code, platform::Code::Corrupt);
    EXPECT_STREQ(s.what, c.want);
  }
}

TEST(ObjectFile, StampDecidesWhoseObjectItIs) {
  const Bytes b = sample_bytes();
  EXPECT_TRUE(compiler::object_stamp_matches(b, 0x11223344));
  EXPECT_FALSE(compiler::object_stamp_matches(b, 0x11223345));
  // Nine bytes still hold the right stamp in the first four, yet a file shorter than its header
  // does not match.
  EXPECT_FALSE(compiler::object_stamp_matches(Bytes(b.begin(), b.begin() + 9), 0x11223344));
}

// Writes fail once `budget` bytes are out.
size_t g_budget = 0;
// Writes as much as the budget allows and returns that shorter count, then fails with ENOSPC on
// the next call. The writer therefore meets both a partial write and an error.
ssize_t failing_write(int fd, const void* buf, size_t n) {
  if (g_budget == 0) {
    errno = ENOSPC;
    return -1;
  }
  const size_t k = std::min(n, g_budget);
  g_budget -= k;
  return ::write(fd, buf, k);
}

TEST(OutputFile, AWriteThatFailsAnywhereLeavesTheEarlierFileAndNoTemporary) {
  test_support::TempDir tmp;
  const std::string path = (tmp.path() / "MAIN.OB").string();
  const Bytes old = {1, 2, 3};
  // Written before the failing operations are installed, so there is an earlier file for the
  // failed writes to leave alone.
  ASSERT_EQ(compiler::output_write_file(path, old, false), 0);
  const Bytes fresh = sample_bytes();
  static const compiler::OutputFileOps kFailing{failing_write};
  compiler::compiler_reset_for_tests();
  compiler::compiler_state().build.file_ops = &kFailing;
  // The budgets fail at the very first byte, after one byte, after 12 bytes and with a single byte
  // missing.
  for (size_t budget : {size_t(0), size_t(1), size_t(12), fresh.size() - 1}) {
    SCOPED_TRACE(budget);
    g_budget = budget;
    EXPECT_EQ(compiler::output_write_file(path, fresh, false), 91);
    Bytes back;
    ASSERT_TRUE(compiler::input_read_file(path, &back));
    EXPECT_EQ(back, old);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) files += e.is_regular_file();
    // Just the earlier file may remain; a temporary left behind would make this 2.
    EXPECT_EQ(files, 1u);
  }
  // Goes back to the normal write, so the same path can now be replaced for real.
  compiler::compiler_state().build.file_ops = nullptr;
  ASSERT_EQ(compiler::output_write_file(path, fresh, true), 0);
  Bytes back;
  ASSERT_TRUE(compiler::input_read_file(path, &back));
  EXPECT_EQ(back, fresh);
  // The last argument was true for this write, and the file must then be executable by its owner
  // but not writable by others.
  const auto perms = std::filesystem::status(path).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  EXPECT_EQ(perms & std::filesystem::perms::others_write, std::filesystem::perms::none);
}

TEST(OutputFile, AnUncreatableFileIsError90) {
  EXPECT_EQ(compiler::output_write_file("/nonexistent-dir-for-test/X.OB", sample_bytes(), false), 90);
}

}  // namespace
