// tests/tools/table_header_bytes_test.cpp: the headers a new table is given,
// byte for byte, against layouts worked out by hand: every byte not listed
// is 0. The tables made are read back by the table engine and pass its check.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "storage/table_check.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/views/table_view_support.h"
#include "tools/table_creation.h"

namespace {

namespace fs = std::filesystem;
using storage::NewField;
using Bytes = std::vector<std::pair<int, std::vector<uint8_t>>>;  // offset, bytes there

// Compares the header bytes of newly made files with images built by hand. make() creates a table,
// opens it again for the engine's check and releases it before file_bytes() reads the file;
// layout() spreads short runs of bytes over a zeroed image, and first_difference() turns a
// mismatch into an offset. The format version is global state: creation follows it, and the
// fixture sets it back to 9 after each test.
constexpr uint8_t kA = 1, kN = 6, kS = 3;

// Low byte first: 2048 is 0x0800 and gives {0, 8}. The cast drops whatever lies above the second
// byte.
std::vector<uint8_t> u16(int v) { return {uint8_t(v & 0xFF), uint8_t(v >> 8)}; }
std::vector<uint8_t> u32(int v) { return {uint8_t(v & 0xFF), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Adds no terminating zero; the zeroed image around the run supplies it.
std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A run must end within size, as the index is not checked. Where runs overlap, the later one wins.
std::vector<uint8_t> layout(size_t size, const Bytes& bytes) {
  std::vector<uint8_t> out(size, 0);
  for (const auto& [at, b] : bytes)
    for (size_t i = 0; i < b.size(); ++i) out[size_t(at) + i] = b[i];
  return out;
}

std::vector<uint8_t> file_bytes(const fs::path& p) {
  // A file that cannot be opened gives an empty vector, which first_difference() then reports as
  // size 0.
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The first differing offset, for a readable failure.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  // Sizes go first, so that the loop can index both vectors by one length.
  if (got.size() != want.size()) return "size " + std::to_string(got.size()) + " want " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "offset " + std::to_string(i) + ": " + std::to_string(got[i]) + " want " + std::to_string(want[i]);
  return "";
}

class HeaderBytes : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "private");
    views_test::start_storage_and_views(dir_.str(), (dir_.path() / "private").string());
  }
  // Runs after a failed assertion too, so version 4 cannot leak into the next test.
  void TearDown() override { sys::system_state().startup.table_format_version = 9; }
  void make(const std::string& name, const std::vector<NewField>& fields, int keys) {
    int16_t t = -1;
    // A failed ASSERT leaves only this helper; the calling test goes on to its own comparisons.
    ASSERT_EQ(tools::create_table_file(db(name), fields, keys, &t), tools::kCreateDone);
    ASSERT_GE(t, 0);
    EXPECT_EQ(storage::release_table(t), 0);
    // Opened again by name, so the header just written has to satisfy the opening code and the
    // check.
    ASSERT_EQ(storage::open_table_default(db(name), &t), storage::kOpenOk) << "reopens";
    storage::TableCheckReport report;
    EXPECT_TRUE(storage::table_check(t, &report).ok()) << report.detail;
    EXPECT_EQ(storage::release_table(t), 0);
  }
};

TEST_F(HeaderBytes, OneTextFieldOf255) {
  make("ONE.DB", {{kA, 255, "Name"}}, 0);
  // n 1, B 120, names 5: H = 120 + 6 + 83 + 5 + 2 + 6 ("ascii") = 222.
  const std::vector<uint8_t> want = layout(2048, {
      {0, u16(255)}, {2, u16(2048)}, {4, {2, 2}}, {33, u16(1)}, {37, {0, 255, 0, 255}}, {41, {0}},
      {45, {182, 181}}, {48, u32(122)}, {52, u32(120)}, {57, {9}}, {62, {31, 15}}, {81, u16(222)},
      {86, {32, 0, 9, 1, 9, 1}}, {100, {2}}, {102, u16(126)}, {106, {181, 1, 1, 1}}, {110, u16(128)}, {112, {1}},
      {120, {1, 255}}, {130, text("ONE.DB")}, {209, text("Name")}, {214, u16(1)}, {216, text("ascii")},
  });
  // The offsets chain: 120 + 6 + 83 = 209 for the name, 5 more to 214 for the field number, 2 more
  // to 216 for "ascii", and its 6 bytes end at 222, the value stored at 81.
  const std::vector<uint8_t> got = file_bytes(dir_.path() / "ONE.DB");
  EXPECT_EQ(first_difference(got, want), "");
  EXPECT_FALSE(fs::exists(dir_.path() / "ONE.PX"));
}

TEST_F(HeaderBytes, TwoFieldKeyedTableAndItsPrimaryIndex) {
  make("TWO.DB", {{kA, 5, "Id"}, {kN, 8, "Total"}}, 1);
  // n 2, names 3 + 6 = 9: H = 120 + 12 + 83 + 9 + 4 + 6 = 234; record 13, keyed: 3 x 13 + 6 < 2042.
  const std::vector<uint8_t> want = layout(2048, {
      {0, u16(13)}, {2, u16(2048)}, {4, {0, 2}}, {33, u16(2)}, {35, u16(1)}, {37, {0, 255, 0, 255}}, {41, {0}},
      {45, {182, 181}}, {48, u32(124)}, {52, u32(120)}, {57, {9}}, {62, {31, 15}}, {81, u16(234)},
      {86, {32, 0, 9, 1, 9, 1}}, {100, {3}}, {102, u16(115 + 12 + 9)}, {106, {181, 1, 1, 1}},
      {110, u16(115 + 12 + 9 + 4)}, {112, {1}}, {120, {1, 5, 6, 8}}, {136, text("TWO.DB")}, {215, text("Id")},
      {218, text("Total")}, {224, u16(1)}, {226, u16(2)}, {228, text("ascii")},
  });
  // The value at 48 is 120 plus two bytes for each type and width pair, here 124. Byte 4 is 0 for
  // this keyed table, 2 for the unkeyed ones and 1 for the index file.
  EXPECT_EQ(first_difference(file_bytes(dir_.path() / "TWO.DB"), want), "");
  // The .PX: P = 2 x 2 + 171 = 175; record: key widths 5 + 6.
  const std::vector<uint8_t> px = layout(2048, {
      {0, u16(11)}, {2, u16(2048)}, {4, {1, 2}}, {30, u16(1)}, {33, u16(1)}, {41, {0}}, {44, {182}}, {45, {1}},
      {52, u32(88)}, {57, {9}}, {73, {1}}, {81, u16(175)}, {88, {1, 5}}, {96, text("TWO.PX")},
  });
  // Only the key field is listed at 88; Total does not appear in the index header.
  EXPECT_EQ(first_difference(file_bytes(dir_.path() / "TWO.PX"), px), "");
}

TEST_F(HeaderBytes, TheOlderLayout) {
  // Must be set before make(), as the version chooses the layout. It also shows up in the file at
  // offset 57.
  sys::system_state().startup.table_format_version = 4;
  make("OLD.DB", {{kS, 2, "Count"}}, 0);
  // B 88, n 1, names 6: H = 88 + 6 + 83 + 6 = 183.
  const std::vector<uint8_t> want = layout(2048, {
      {0, u16(2)}, {2, u16(2048)}, {4, {2, 2}}, {33, u16(1)}, {41, {0}}, {45, {182, 181}}, {48, u32(90)},
      {52, u32(88)}, {57, {4}}, {59, {31, 15}}, {81, u16(183)}, {88, {3, 2}}, {98, text("OLD.DB")},
      {177, text("Count")},
  });
  // No field numbers and no "ascii" here: 88 + 6 + 83 = 177 is where the name starts, and its 6
  // bytes end the header at 183.
  EXPECT_EQ(first_difference(file_bytes(dir_.path() / "OLD.DB"), want), "");
}

TEST_F(HeaderBytes, BlockSizeOfKeyedRecordsAt678And679) {
  struct Case { int width2; int kb; };
  // Three records and 6 bytes must stay below 2042: 3 x 678 + 6 = 2040 fits a 2 KB block, 3 x 679
  // + 6 = 2043 does not and moves to 4 KB.
  for (const Case c : {Case{255 + 168, 2}, Case{255 + 169, 4}}) {  // records 678 and 679
    SCOPED_TRACE(c.width2);
    // A width is a single byte, so the record is spread over three fields: 255 + 168 + 255 = 678.
    make("BIG.DB", {{kA, 255, "A"}, {kA, uint8_t(c.width2 - 255), "B"}, {kA, 255, "C"}}, 1);
    // Byte 5 of the header is the block size in KB.
    EXPECT_EQ(file_bytes(dir_.path() / "BIG.DB")[5], c.kb);
  }
}

}  // namespace
