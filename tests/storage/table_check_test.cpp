// tests/storage/table_check_test.cpp: the consistency check finds each kind
// of damage to a keyed table's chain, counts, keys and index entries.
#include "storage/table_check.h"

#include <gtest/gtest.h>

#include <cstring>

#include "storage/block_cache.h"
#include "storage/primary_index.h"
#include "storage/table_header.h"
#include "tests/storage/record_support.h"

namespace storage_test {
namespace {

using namespace storage;

// What a case damages: the data and index headers, the first two data
// blocks and the root block.
struct Parts {
  // These point into the live headers and cached blocks, not at copies, so a write through them
  // damages the open table itself.
  uint8_t* data_header;
  uint8_t* index_header;
  uint8_t* first;
  uint8_t* second;
  uint8_t* root;
};

// The text is both the trace label and the exact message the check must return, so the two must
// change together.
struct DamageCase {
  const char* what;
  void (*harm)(const Parts& p);
};

// The offsets follow build()'s table: 6 bytes of block header, then records of 250 + 2 + 4 = 256
// bytes, with root entries also 256 bytes apart. Byte 7 of a key lies in the padding after "K1xx",
// so the 'x' changes the second entry's key without disturbing the order of the entries.
const DamageCase kDamage[] = {
    {"record count wrong", [](const Parts& p) { p.data_header[kHdrRecords] ^= 1; }},
    {"previous link wrong", [](const Parts& p) { p.second[2] = p.second[3] = 0; }},
    {"last block wrong", [](const Parts& p) { p.data_header[kHdrLastBlock] ^= 1; }},
    {"blocks in use wrong", [](const Parts& p) { p.data_header[kHdrBlocksUsed] ^= 4; }},
    {"keys out of order", [](const Parts& p) { std::swap_ranges(p.first + 6, p.first + 6 + 256, p.first + 6 + 256); }},
    {"entry count wrong", [](const Parts& p) { p.root[6 + 250 + 3] ^= 1; }},
    {"entry key is not its child's first", [](const Parts& p) { p.root[6 + 256 + 7] = 'x'; }},
    {"index entry count wrong", [](const Parts& p) { p.index_header[kHdrRecords] ^= 1; }},
    {"index level chain wrong", [](const Parts& p) { p.root[0] = 9; }},
};

class TableCheckTest : public TableTest {
 protected:
  // Inserts K100 to K139, whose equal length makes text order the same as number order. The single
  // index level matters: the damage cases treat the root's entries as pointing straight at data
  // blocks.
  void build() {
    std::string p = make("C.DB", {{{1, 250, "Key"}, {3, 2, "Qty"}, {2, 4, "When"}}, 1});
    ASSERT_EQ(open_table_default(p, &t_), 0);
    ix_ = open_table_entry(t_)->primary_index;
    for (int i = 0; i < 40; ++i) {
      Record r(table_record_size(t_), '\0');
      put_alpha(&r, 0, 250, "K" + std::to_string(100 + i));
      ASSERT_EQ(px_insert_record(ix_, t_, bytes(r)), 0);
    }
    ASSERT_EQ(open_table_entry(ix_)->header[kHdrLevels], 1);  // 6 full data blocks under one root
  }
  int16_t t_ = -1, ix_ = -1;
};

TEST_F(TableCheckTest, ASoundTableReportsWhatItHolds) {
  build();
  TableCheckReport rep;
  ASSERT_TRUE(table_ok(t_, &rep));
  EXPECT_EQ(rep.records, 40u);
  EXPECT_EQ(rep.data_blocks, 6u);
  EXPECT_EQ(rep.levels, 1);
  // The expected count comes from the index's own header, so this checks that the walk and the
  // header agree.
  EXPECT_EQ(rep.entries, hdr_u32(open_table_entry(ix_)->header.data(), kHdrRecords));
}

TEST_F(TableCheckTest, EachKindOfDamageIsNamed) {
  block_cache_setup(4096 * 40);  // every block stays in the cache, so the pointers stay valid
  for (const DamageCase& c : kDamage) {
    SCOPED_TRACE(c.what);
    // Every case starts from a newly built table, so one case's damage can't be reported in the
    // next. The cache is sized again before the build, and the pointers are taken only after it.
    TearDown();
    SetUp();
    block_cache_setup(4096 * 40);
    build();
    uint8_t* dh = open_table_entry(t_)->header.data();
    uint8_t* xh = open_table_entry(ix_)->header.data();
    BlockRef r1, r2, r3;
    uint8_t* first = cache_get_block(t_, hdr_u16(dh, kHdrFirstBlock), &r1);
    // The second block is found through the first one's next link, bytes 0 and 1, low byte first.
    uint8_t* second = cache_get_block(t_, static_cast<uint16_t>(first[0] | first[1] << 8), &r2);
    uint8_t* root = cache_get_block(ix_, hdr_u16(xh, kHdrRootBlock), &r3);
    c.harm(Parts{dh, xh, first, second, root});
    TableCheckReport rep;
    platform::Status s = table_check(t_, &rep);
    EXPECT_FALSE(s.ok());
    // Failing is not enough: the check must name this damage rather than some other inconsistency
    // it causes.
    EXPECT_STREQ(s.what, c.what) << rep.detail;
  }
}

}  // namespace
}  // namespace storage_test
