// tests/storage/secondary_index_header_test.cpp: the headers of a maintained
// composite index, written by hand from the header layout, against those a
// build writes to disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/secondary_index.h"
#include "storage/table_header.h"
#include "tests/storage/record_support.h"

namespace storage_test {
namespace {

using namespace storage;

// Index "both" on (Qty, Id) of small_keyed_table(), maintained: .X fields
// Qty S2, Id A10, Id A10 (the key), Hint S2: F = 4, record 24, n = 2.
// L = 120 + 6F + 83 + 15 (names) + 2F + 6 ("ascii") + 5 ("Both") = 261.
std::vector<uint8_t> x_fixture(uint8_t table_counter) {
  std::vector<uint8_t> h = hex_fixture(2048, {
      {0, "1800 0008 08 02"},          // record 24, header 2048, type 8, 2 KB blocks
      {21, "02"},                      // first indexed field
      {33, "0400 0300"},               // F, F - 1 key fields
      {44, "FF B6 B5"},                // no stamp yet, counter 182, 181
      {57, "09"}, {73, "01"},
      {81, "0501"},                    // L
      {86, "20 00 09 01 09 01"},
      {100, "05"},                     // F + 1
      {102, "9A"},                     // 242 (past the names) - 88
      {104, "A800"},                   // 261 - 89 - 4: the label at 256
      {110, "A2"},                     // "ascii" at 250
      {112, "01000000 01000000"},
      {120, "0302 010A 010A 0302"},    // then 4 + 4F zero bytes
      {242, "0200 0100 0300 0400"},    // base fields 2 and 1, then 3, 4
  });
  h[47] = table_counter;
  put_text(&h, 148, "T.XG0");         // at g + 6F + 4, 79 bytes
  put_text(&h, 227, "Qty");
  put_text(&h, 231, "Id");
  put_text(&h, 234, "Id");
  put_text(&h, 237, "Hint");
  put_text(&h, 250, "ascii");
  put_text(&h, 256, "Both");
  return h;
}

// .Y: fields Qty S2, Id A10, Id A10, record 22 + 6; L = 88 + 6F + 83 = 189.
std::vector<uint8_t> y_fixture() {
  std::vector<uint8_t> h = hex_fixture(2048, {
      {0, "1C00 0008 04 02"},
      {30, "0100"},
      {33, "0300 0000"},
      {44, "B6 01"}, {57, "09"}, {73, "01"},
      {81, "B500"},                    // L - 8
      {112, "01000000 01000000"},
      {88, "0302 010A 010A"},          // then 4F - 4 zero bytes
  });
  // At 88 + 6F - 4 the own name covers byte 104, where L - 89 - the label's
  // length (96) would stand: the name keeps its letters.
  put_text(&h, 102, "T.YG0");
  return h;
}

class IndexHeaders : public TableTest {};

TEST_F(IndexHeaders, AMaintainedCompositeIndexHasTheGoldenHeaders) {
  int16_t t = -1;
  ASSERT_EQ(open_table_default(make("T.DB"), &t), kOpenOk);
  const uint8_t counter = open_table_entry(t)->header[kHdrChangeCounter];
  NewIndex ix;
  ix.fields = {2, 1};
  ix.maintained = true;
  ix.label = "both";
  int16_t x = -1, y = -1;
  // No record: the files keep the headers as created, before any stamp.
  std::vector<uint8_t> hx, hy;
  ASSERT_TRUE(secondary_index_headers(t, ix, path("T.XG0"), path("T.YG0"), &hx, &hy).ok());
  const std::vector<uint8_t> wx = x_fixture(counter), wy = y_fixture();
  ASSERT_EQ(hx.size(), wx.size());
  for (size_t i = 0; i < wx.size(); ++i) ASSERT_EQ(hx[i], wx[i]) << ".X offset " << i;
  ASSERT_EQ(hy.size(), wy.size());
  for (size_t i = 0; i < wy.size(); ++i) ASSERT_EQ(hy[i], wy[i]) << ".Y offset " << i;
  // The build writes them, then stamps them: only bytes 44 to 47 of the .X
  // and 44 of the .Y differ on disk (and the blocks' bookkeeping, none here).
  ASSERT_EQ(build_secondary_index(t, ix, false, &x, &y), kBuildDone);
  ASSERT_EQ(release_table(t), 0);
  const std::string dx = slurp(path("T.XG0")), dy = slurp(path("T.YG0"));
  ASSERT_EQ(dx.size(), 2048u);
  ASSERT_EQ(dy.size(), 2048u);
  for (size_t i = 0; i < 2048; ++i) {
    if (i >= 44 && i <= 47) continue;
    ASSERT_EQ(static_cast<uint8_t>(dx[i]), wx[i]) << ".X on disk, offset " << i;
    if (i != 44) {
      ASSERT_EQ(static_cast<uint8_t>(dy[i]), wy[i]) << ".Y on disk, offset " << i;
    }
  }
  EXPECT_EQ(static_cast<uint8_t>(dx[46]), static_cast<uint8_t>(dx[45] - 1));
}

}  // namespace
}  // namespace storage_test
