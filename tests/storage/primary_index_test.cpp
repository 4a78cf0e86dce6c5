// tests/storage/primary_index_test.cpp: keyed tables through their primary
// index: ascending fills, the emptied table, root collapse, key violations,
// prefix descents, positioning by counts, a full table and damaged indexes.
#include "storage/primary_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "storage/block_cache.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/storage/record_support.h"

namespace storage_test {
namespace {

using namespace storage;

// 256-byte records under a 250-byte key: seven to a data block, seven
// entries to an index block, so the tree grows tall quickly.
NewTable wide_keyed() { return {{{1, 250, "Key"}, {3, 2, "Qty"}, {2, 4, "When"}}, 1}; }
// Keyed on a group number and a code: a prefix of the group alone.
NewTable grouped() { return {{{2, 4, "Group"}, {1, 8, "Code"}, {1, 200, "Text"}}, 2}; }

class PrimaryIndexTest : public TableTest {
 protected:
  void open_new(const NewTable& spec) {
    std::string p = make("K.DB", spec);
    ASSERT_EQ(open_table_default(p, &t_), 0);
    ix_ = open_table_entry(t_)->primary_index;
    ASSERT_GE(ix_, 0);
  }
  Record wide(int key, int qty = 1) {
    Record r(table_record_size(t_), '\0');
    char k[16];
    std::snprintf(k, sizeof k, "K%05d", key);
    put_alpha(&r, 0, 250, k);
    put_short(&r, 250, static_cast<int16_t>(qty));
    return r;
  }
  Record group_rec(int group, int code) {
    Record r(table_record_size(t_), '\0');
    put_long(&r, 0, group);
    put_alpha(&r, 4, 8, "c" + std::to_string(1000 + code));
    return r;
  }
  uint8_t* ixh() { return open_table_entry(ix_)->header.data(); }
  uint8_t* dh() { return open_table_entry(t_)->header.data(); }
  int levels() { return ixh()[kHdrLevels]; }
  std::vector<int> block_fill() {
    std::vector<int> out;
    for (uint16_t b = hdr_u16(dh(), kHdrFirstBlock); b != 0;) {
      BlockRef ref;
      uint8_t* p = cache_get_block(t_, b, &ref);
      int last = static_cast<int16_t>(p[4] | p[5] << 8);
      out.push_back(last < 0 ? 0 : last / table_record_size(t_) + 1);
      b = static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    return out;
  }
  int16_t t_ = -1, ix_ = -1;
};

TEST_F(PrimaryIndexTest, AscendingInsertsLeaveEveryBlockFull) {
  open_new(wide_keyed());
  for (int i = 0; i < 200; ++i) ASSERT_EQ(px_insert_record(ix_, t_, bytes(wide(i))), 0);
  std::vector<int> fill = block_fill();
  ASSERT_EQ(fill.size(), 29u);  // 200 = 28 x 7 + 4
  for (size_t i = 0; i + 1 < fill.size(); ++i) EXPECT_EQ(fill[i], 7) << "block " << i;
  EXPECT_EQ(fill.back(), 4);
  EXPECT_GE(levels(), 2);
  EXPECT_TRUE(table_ok(t_));
}

TEST_F(PrimaryIndexTest, DescendingInsertsSplitNearTheMiddle) {
  open_new(wide_keyed());
  for (int i = 100; i > 0; --i) ASSERT_EQ(px_insert_record(ix_, t_, bytes(wide(i))), 0);
  for (int f : block_fill()) EXPECT_GE(f, 3);
  EXPECT_TRUE(table_ok(t_));
}

TEST_F(PrimaryIndexTest, EmptiedTableKeepsOneBlockAndTheNextInsertRebuildsTheIndex) {
  open_new(wide_keyed());
  for (int i = 0; i < 120; ++i) ASSERT_EQ(px_insert_record(ix_, t_, bytes(wide(i * 7 % 120))), 0);
  ASSERT_GE(levels(), 2);
  for (int i = 0; i < 120; ++i) {
    ASSERT_EQ(delete_matching_record(t_, bytes(wide(i))), 0) << i;
    ASSERT_TRUE(table_ok(t_)) << "after deleting " << i;
  }
  EXPECT_EQ(levels(), 0);
  EXPECT_EQ(hdr_u32(ixh(), kHdrRecords), 0u);
  EXPECT_EQ(hdr_u16(dh(), kHdrBlocksUsed), 1);
  EXPECT_EQ(first_record(t_), kMoveBeforeFirst);
  uint16_t kept = hdr_u16(dh(), kHdrFirstBlock);
  ASSERT_EQ(px_insert_record(ix_, t_, bytes(wide(5))), 0);
  EXPECT_EQ(levels(), 1);
  EXPECT_EQ(hdr_u16(dh(), kHdrFirstBlock), kept);
  EXPECT_EQ(hdr_u16(dh(), kHdrBlocksUsed), 1);
  EXPECT_EQ(read_all(t_), std::vector<Record>{wide(5)});
  EXPECT_TRUE(table_ok(t_));
}

TEST_F(PrimaryIndexTest, TheRootGivesWayToItsChildAsTheTreeShrinks) {
  open_new(wide_keyed());
  for (int i = 0; i < 400; ++i) ASSERT_EQ(px_insert_record(ix_, t_, bytes(wide(i))), 0);
  ASSERT_GE(levels(), 3);
  std::vector<int> seen{levels()};
  for (int i = 0; i < 399; ++i) {
    ASSERT_EQ(delete_matching_record(t_, bytes(wide((i * 37) % 400))), 0);
    ASSERT_TRUE(table_ok(t_)) << "after " << i;
    if (levels() != seen.back()) seen.push_back(levels());
  }
  ASSERT_GE(seen.size(), 3u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 1] - 1);  // one level at a time
  EXPECT_EQ(levels(), 1);
  EXPECT_EQ(hdr_u32(ixh(), kHdrRecords), 1u);
}

TEST_F(PrimaryIndexTest, ADuplicateKeyIsRefusedAndChangesNothing) {
  open_new(wide_keyed());
  for (int i = 0; i < 50; ++i) ASSERT_EQ(px_insert_record(ix_, t_, bytes(wide(i))), 0);
  std::vector<uint8_t> data_header = open_table_entry(t_)->header, index_header = open_table_entry(ix_)->header;
  std::vector<Record> before = read_all(t_);
  EXPECT_EQ(px_insert_record(ix_, t_, bytes(wide(17, 999))), kPxKeyExists);
  EXPECT_EQ(open_table_entry(t_)->header, data_header);
  EXPECT_EQ(open_table_entry(ix_)->header, index_header);
  EXPECT_EQ(read_all(t_), before);
  // A keyed write replaces the stored record instead, and the index stamp follows the counter.
  EXPECT_EQ(keyed_write_record(t_, bytes(wide(17, 999))), kPxFound);
  ASSERT_EQ(px_descend_to_key(ix_, t_, bytes(wide(17)), 0), kPxFound);
  EXPECT_EQ(record_under_cursor(t_), wide(17, 999));
  EXPECT_NE(open_table_entry(t_)->header[kHdrChangeCounter], data_header[kHdrChangeCounter]);
  EXPECT_EQ(open_table_entry(ix_)->header[kHdrIndexStamp], open_table_entry(t_)->header[kHdrChangeCounter]);
}

// An update in place keeps the primary index's stamp on the table's counter,
// except in Edit while its DO-IT! has not set the commit flag: Edit keeps its
// indexes where they were until then.
TEST_F(PrimaryIndexTest, AnUpdateInPlaceMovesTheIndexStampUnlessEditHoldsIt) {
  open_new(wide_keyed());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(px_insert_record(ix_, t_, bytes(wide(i))), 0);
  struct Case { const char* name; uint8_t mode; uint8_t commit; bool follows; };
  const Case cases[] = {
      {"Main", 128, 0, true},
      {"CoEdit", 130, 0, true},
      {"Edit before its DO-IT!", 129, 0, false},
      {"Edit's DO-IT!", 129, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys::system_state().startup.interface_mode = c.mode;
    storage_state().tables.edit_commit_flag = c.commit;
    ASSERT_EQ(goto_record_number(t_, 2), 0);
    const uint8_t stamp = ixh()[kHdrIndexStamp], counter = ixh()[kHdrChangeCounter];
    refresh_record_pointer(t_)[250] = uint8_t(refresh_record_pointer(t_)[250] + 1);
    ASSERT_EQ(note_record_update(t_), 0);
    if (c.follows) {
      EXPECT_EQ(ixh()[kHdrIndexStamp], dh()[kHdrChangeCounter]);
      EXPECT_EQ(ixh()[kHdrChangeCounter], uint8_t((counter + 1) % 255));
    } else {
      EXPECT_EQ(ixh()[kHdrIndexStamp], stamp);
      EXPECT_EQ(ixh()[kHdrChangeCounter], counter);
    }
  }
  sys::system_state().startup.interface_mode = 0;
  storage_state().tables.edit_commit_flag = 0;
}

TEST_F(PrimaryIndexTest, DescentReportsWhereAKeyIsOrWouldGo) {
  open_new(wide_keyed());
  for (int i = 0; i < 90; ++i) ASSERT_EQ(px_insert_record(ix_, t_, bytes(wide(i * 2))), 0);
  struct Case { int key; int want; int32_t position; };
  const Case cases[] = {
      {0, kPxFound, 1},      {178, kPxFound, 90},   {100, kPxFound, 51},
      {101, kPxNotFound, 52}, {-1, kPxNotFound, 1}, {179, kPxNotFound, 90},  // past the end: on the last record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(px_descend_to_key(ix_, t_, bytes(wide(c.key)), 0), c.want);
    EXPECT_EQ(open_table_entry(t_)->position, c.position);
  }
}

TEST_F(PrimaryIndexTest, APrefixDescentAcrossBlocksCountsEveryEarlierRecord) {
  open_new(grouped());
  // Groups 1..5 of 20 records each: a group spans several 2 KB blocks.
  for (int code = 19; code >= 0; --code)
    for (int g = 1; g <= 5; ++g) ASSERT_EQ(px_insert_record(ix_, t_, bytes(group_rec(g, code))), 0);
  ASSERT_TRUE(table_ok(t_));
  for (int g = 1; g <= 5; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(px_descend_to_key(ix_, t_, bytes(group_rec(g, 0)), 4), kPxFound);
    EXPECT_EQ(open_table_entry(t_)->position, (g - 1) * 20 + 1);
    EXPECT_EQ(record_under_cursor(t_), group_rec(g, 0));
  }
  EXPECT_EQ(px_descend_to_key(ix_, t_, bytes(group_rec(9, 0)), 4), kPxNotFound);
  // A length that ends inside a field is refused.
  EXPECT_EQ(px_descend_to_key(ix_, t_, bytes(group_rec(1, 0)), 6), kPxDamaged);
  EXPECT_EQ(storage_state().last_internal_error, 118);
}

TEST_F(PrimaryIndexTest, PositioningByCountsAgreesWithTheWalk) {
  open_new(wide_keyed());
  for (int i = 0; i < 150; ++i) ASSERT_EQ(px_insert_record(ix_, t_, bytes(wide((i * 61) % 150))), 0);
  std::vector<Record> all = read_all(t_);
  ASSERT_EQ(all.size(), 150u);
  for (uint8_t stale : {0, 1}) {
    dh()[kHdrCountsStale] = stale;
    for (int start : {1, 75, 150}) {
      for (int32_t n = 1; n <= 150; ++n) {
        ASSERT_EQ(goto_record_number(t_, start), 0);
        ASSERT_EQ(goto_record_number(t_, n), 0);
        ASSERT_EQ(record_under_cursor(t_), all[static_cast<size_t>(n - 1)]) << int(stale) << " " << start << " " << n;
      }
    }
  }
}

TEST_F(PrimaryIndexTest, AFullTableRefusesTheSplitAndChangesNothing) {
  open_new(wide_keyed());
  for (int i = 0; i < 7; ++i) ASSERT_EQ(px_insert_record(ix_, t_, bytes(wide(i * 2))), 0);
  std::vector<uint8_t> saved = open_table_entry(t_)->header;
  hdr_put_u16(dh(), kHdrBlocksInFile, 0xFFFF);  // as if the file held every block it can number
  std::vector<uint8_t> full = open_table_entry(t_)->header;
  std::vector<Record> before = read_all(t_);
  EXPECT_EQ(px_insert_record(ix_, t_, bytes(wide(3))), kPxTableFull);
  EXPECT_EQ(open_table_entry(t_)->header, full);
  EXPECT_EQ(read_all(t_), before);
  open_table_entry(t_)->header = saved;
  EXPECT_EQ(px_insert_record(ix_, t_, bytes(wide(3))), 0);
  EXPECT_TRUE(table_ok(t_));
}

TEST_F(PrimaryIndexTest, DamagedIndexesAreRefusedBeforeAnythingChanges) {
  struct Case { const char* name; void (*harm)(uint8_t* root_block, uint8_t* index_header); int internal; };
  const Case cases[] = {
      {"a child block past the file", [](uint8_t* b, uint8_t*) { b[6 + 250] = 0xFF; b[6 + 251] = 0x00; }, 0},
      {"a depth past the path", [](uint8_t*, uint8_t* h) { h[kHdrLevels] = 25; }, 997},
      {"an empty root", [](uint8_t* b, uint8_t*) { b[4] = 0x00; b[5] = 0xFF; }, 997},  // last offset -256
      {"no levels over records", [](uint8_t*, uint8_t* h) { h[kHdrLevels] = 0; }, 126},
      {"no entries over records", [](uint8_t*, uint8_t* h) { hdr_put_u32(h, kHdrRecords, 0); }, 126},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    open_new(wide_keyed());
    for (int i = 0; i < 30; ++i) ASSERT_EQ(px_insert_record(ix_, t_, bytes(wide(i * 2))), 0);
    BlockRef ref;
    uint8_t* root = cache_get_block(ix_, hdr_u16(ixh(), kHdrRootBlock), &ref);
    c.harm(root, ixh());
    uint32_t count = table_record_count(t_);
    storage_state().last_internal_error = 0;
    EXPECT_NE(px_insert_record(ix_, t_, bytes(wide(7))), 0);
    EXPECT_EQ(table_record_count(t_), count);
    if (c.internal) {
      EXPECT_EQ(storage_state().last_internal_error, c.internal);
    }
    EXPECT_FALSE(table_ok(t_));
    TearDown();
  }
}

// 675 key bytes in three alpha fields and as many more bytes of data: the
// widest keyed record, three to a 4 KB data block.
NewTable widest_keyed() {
  return {{{1, 255, "K1"}, {1, 255, "K2"}, {1, 165, "K3"}, {1, 255, "D1"}, {1, 255, "D2"}, {1, 165, "D3"}}, 3};
}
Record widest(int key, int records_field) {
  Record r(kLargestKeyedRecord, '\0');
  char k[16];
  std::snprintf(k, sizeof k, "W%07d", key);
  put_alpha(&r, 0, 255, std::string(200, 'a') + k);   // the keys differ only far into the record
  put_alpha(&r, 255, 255, k);
  put_alpha(&r, 510, 165, "tail");
  put_alpha(&r, 675, 255, "v" + std::to_string(records_field));
  return r;
}
// DUV_WIDE_KEY_RECORDS raises the size of the wide-key runs (CI keeps the default).
int wide_key_records() {
  const char* v = std::getenv("DUV_WIDE_KEY_RECORDS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 4000;
}

// The keyed write and the primary index's own write take the side tables alike.
TEST_F(PrimaryIndexTest, ATakenKeyGoesToTheKeyViolationTableOrLeavesItsOldRecordInTheBeforeImage) {
  struct Writer {
    const char* name;
    int (*write)(int16_t ix, int16_t t, int16_t before, int16_t keyviol, const uint8_t* r, std::vector<uint8_t>* replaced);
  };
  const Writer writers[] = {
      {"keyed_write_record",
       [](int16_t, int16_t t, int16_t before, int16_t keyviol, const uint8_t* r, std::vector<uint8_t>*) {
         return keyed_write_record(t, r, before, keyviol);
       }},
      {"px_write_record", px_write_record},
  };
  int round = 0;
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    const std::string n = std::to_string(round++);
    ASSERT_EQ(open_table_default(make(("K" + n + ".DB").c_str(), wide_keyed()), &t_), 0);
    ix_ = open_table_entry(t_)->primary_index;
    int16_t keyviol = -1, before = -1;
    ASSERT_EQ(open_table_default(make(("KV" + n + ".DB").c_str(), NewTable{wide_keyed().fields, 0}), &keyviol), 0);
    ASSERT_EQ(open_table_default(make(("BI" + n + ".DB").c_str(), NewTable{wide_keyed().fields, 0}), &before), 0);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(w.write(ix_, t_, -1, -1, bytes(wide(i, 1)), nullptr), 0);
    // Diverted: the table keeps its record, the key-violation table gets the new one.
    std::vector<uint8_t> replaced{1, 2, 3};
    EXPECT_EQ(w.write(ix_, t_, before, keyviol, bytes(wide(7, 2)), &replaced), kPxFound);
    EXPECT_EQ(read_all(keyviol), std::vector<Record>{wide(7, 2)});
    EXPECT_EQ(table_record_count(before), 0u);
    if (w.write == px_write_record) {
      EXPECT_TRUE(replaced.empty()) << "nothing was replaced";
    }
    ASSERT_EQ(px_descend_to_key(ix_, t_, bytes(wide(7)), 0), kPxFound);
    EXPECT_EQ(record_under_cursor(t_), wide(7, 1));
    // Replaced: the old record goes to the before-image table (and to the caller).
    EXPECT_EQ(w.write(ix_, t_, before, -1, bytes(wide(7, 3)), &replaced), kPxFound);
    EXPECT_EQ(read_all(before), std::vector<Record>{wide(7, 1)});
    if (w.write == px_write_record) {
      EXPECT_EQ(Record(replaced.begin(), replaced.end()), wide(7, 1));
    }
    ASSERT_EQ(px_descend_to_key(ix_, t_, bytes(wide(7)), 0), kPxFound);
    EXPECT_EQ(record_under_cursor(t_), wide(7, 3));
    // Replaced without a before-image table.
    EXPECT_EQ(w.write(ix_, t_, -1, -1, bytes(wide(8, 9)), nullptr), kPxFound);
    ASSERT_EQ(px_descend_to_key(ix_, t_, bytes(wide(8)), 0), kPxFound);
    EXPECT_EQ(record_under_cursor(t_), wide(8, 9));
    // A new key is inserted whatever tables are given.
    EXPECT_EQ(w.write(ix_, t_, before, keyviol, bytes(wide(50, 4)), nullptr), 0);
    EXPECT_EQ(table_record_count(t_), 21u);
    EXPECT_EQ(table_record_count(keyviol), 1u);
    EXPECT_EQ(table_record_count(before), 1u);
    EXPECT_TRUE(table_ok(t_));
  }
}

// A delete by contents finds its record by key; in Edit the rest of the
// record must match as well, so a record changed since it was shown stays.
TEST_F(PrimaryIndexTest, DeleteByContentsInEditMatchesTheWholeRecord) {
  struct Case { bool edit; int qty; int want; };
  const Case cases[] = {{false, 1, 0}, {false, 2, 0}, {true, 1, 0}, {true, 2, 1}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(round);
    ASSERT_EQ(open_table_default(make(("E" + std::to_string(round++) + ".DB").c_str(), wide_keyed()), &t_), 0);
    ix_ = open_table_entry(t_)->primary_index;
    for (int i = 0; i < 30; ++i) ASSERT_EQ(keyed_write_record(t_, bytes(wide(i, 1))), 0);
    static bool edit;
    edit = c.edit;
    storage_state().tables.hooks.in_edit_mode = [] { return edit; };
    EXPECT_EQ(delete_matching_record(t_, bytes(wide(12, c.qty))), c.want);
    storage_state().tables.hooks.in_edit_mode = nullptr;
    EXPECT_EQ(table_record_count(t_), c.want == 0 ? 29u : 30u);
    EXPECT_EQ(px_descend_to_key(ix_, t_, bytes(wide(12)), 0), c.want == 0 ? kPxNotFound : kPxFound);
    EXPECT_TRUE(table_ok(t_));
  }
}

// A block that cannot be read part way through an insert: for every read
// the insert makes, failing that one leaves the files byte for byte as they
// were and the table whole without the record; the first run without a
// failure inserts it. The blocks start on disk, so the split's reads of the
// blocks beside the path (the next block of each level, the free blocks)
// come after the descent's.
TEST_F(PrimaryIndexTest, AnInsertWhoseReadFailsPartWayLeavesTheFilesAsTheyWere) {
  struct Case { const char* what; int key; bool free_blocks; };
  const Case cases[] = {
      {"into a full block mid-table", 101, false},
      {"into a full block, new blocks from the free list", 301, true},
      {"after the last key", 1001, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = make(("F" + std::to_string(round++) + ".DB").c_str(), wide_keyed());
    const std::string px = db.substr(0, db.size() - 2) + "PX";
    ASSERT_EQ(open_table_default(db, &t_), 0);
    ix_ = open_table_entry(t_)->primary_index;
    std::vector<int> keys;
    for (int k = 0; k <= 1000; k += 2) keys.push_back(k);  // ascending: every block full
    for (int k : keys) ASSERT_EQ(px_insert_record(ix_, t_, bytes(wide(k))), 0);
    if (c.free_blocks) {
      for (int k = 0; k < 120; k += 2) ASSERT_EQ(delete_matching_record(t_, bytes(wide(k))), 0);
      keys.erase(keys.begin(), keys.begin() + 60);
      ASSERT_NE(hdr_u16(dh(), kHdrFreeList), 0) << "the deletes freed blocks";
    }
    ASSERT_GE(levels(), 2);
    auto to_disk = [&] {
      ASSERT_TRUE(cache_drop_table(t_));
      ASSERT_TRUE(cache_drop_table(ix_));
      ASSERT_EQ(flush_open_table(t_), 0);
    };
    to_disk();
    const std::string db_before = slurp(db), px_before = slurp(px);
    int failures = 0;
    for (;; ++failures) {
      ASSERT_LT(failures, 100) << "the insert never got through";
      storage_state().tables.cache.reads_until_failure = failures;
      const int r = px_insert_record(ix_, t_, bytes(wide(c.key)));
      const bool fired = storage_state().tables.cache.reads_until_failure < 0;
      storage_state().tables.cache.reads_until_failure = -1;
      if (!fired) {
        ASSERT_EQ(r, 0);
        break;
      }
      SCOPED_TRACE("read " + std::to_string(failures) + " failed");
      EXPECT_NE(r, 0);
      to_disk();
      ASSERT_TRUE(slurp(db) == db_before) << "the .DB changed";
      ASSERT_TRUE(slurp(px) == px_before) << "the .PX changed";
      ASSERT_TRUE(table_ok(t_));
      ASSERT_EQ(table_record_count(t_), keys.size());
      ASSERT_EQ(px_descend_to_key(ix_, t_, bytes(wide(c.key)), 0), kPxNotFound);
      to_disk();
    }
    EXPECT_GT(failures, levels()) << "reads beside the descent's path were failed too";
    keys.push_back(c.key);
    std::sort(keys.begin(), keys.end());
    EXPECT_TRUE(table_ok(t_));
    ASSERT_EQ(table_record_count(t_), keys.size());
    for (size_t i = 0; i < keys.size(); i += 7) {
      ASSERT_EQ(px_descend_to_key(ix_, t_, bytes(wide(keys[i])), 0), kPxFound) << keys[i];
      EXPECT_EQ(open_table_entry(t_)->position, static_cast<int32_t>(i + 1));
    }
    ASSERT_EQ(release_table(t_), 0);
  }
}

TEST(WideKeys, TreeBlocksHoldThreeEntriesAndWiderKeyedRecordsAreRefused) {
  struct Case { uint32_t entry; int want; };
  const Case cases[] = {{16, 2}, {678, 2}, {679, 3}, {1019, 3}, {1020, 4}, {1363, 4}, {1364, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(table_block_kb_for_tree(c.entry), c.want);
    if (c.want) {
      EXPECT_GE((c.want * 1024 - 6) / static_cast<int>(c.entry), 3);
    }
  }
  std::vector<uint8_t> px;
  ASSERT_TRUE(table_build_primary_header("W.PX", widest_keyed(), &px).ok());
  EXPECT_EQ(px[kHdrBlockKb], 3);  // 681-byte entries: four to a 3 KB block
  NewTable wider = widest_keyed();
  wider.fields.push_back({1, 1, "X"});
  std::vector<uint8_t> db;
  platform::Status s = table_build_data_header("W.DB", wider, &db);
  EXPECT_STREQ(s.what, "keyed record longer than 1350 bytes");
  wider.key_fields = 0;
  EXPECT_TRUE(table_build_data_header("W.DB", wider, &db).ok()) << "an unkeyed record may be wider";
}

class WideKeyTest : public PrimaryIndexTest {
 protected:
  void SetUp() override {
    PrimaryIndexTest::SetUp();
    block_cache_setup(64 * 4096);
  }
  // Every key of the model is found with its record, the counts reach the
  // n-th record of key order, and the deep check holds.
  void check_against(const std::vector<int>& model) {
    TableCheckReport rep;
    ASSERT_TRUE(table_ok(t_, &rep));
    ASSERT_EQ(rep.records, model.size());
    ASSERT_LT(levels(), kIndexPathLevels);
    std::vector<int> sorted = model;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
      Record want = widest(sorted[i], sorted[i]);
      ASSERT_EQ(px_descend_to_key(ix_, t_, bytes(want), 0), kPxFound) << sorted[i];
      ASSERT_EQ(record_under_cursor(t_), want);
      ASSERT_EQ(open_table_entry(t_)->position, static_cast<int32_t>(i + 1));
    }
    for (size_t n = 1; n <= sorted.size(); n += 1 + sorted.size() / 37) {
      ASSERT_EQ(goto_record_number(t_, static_cast<int32_t>(n)), 0);
      ASSERT_EQ(record_under_cursor(t_), widest(sorted[n - 1], sorted[n - 1]));
    }
  }
};

TEST_F(WideKeyTest, AscendingAndRandomInsertsKeepTheTableUsable) {
  const int total = wide_key_records();
  for (bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "ascending" : "random");
    SetUp();
    open_new(widest_keyed());
    std::vector<int> keys(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) keys[static_cast<size_t>(i)] = i;
    const unsigned seed = 30u;
    if (!ascending) std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
    std::vector<int> model;
    for (int phase = 0; phase < 4; ++phase) {
      for (int i = phase * total / 4; i < (phase + 1) * total / 4; ++i) {
        const int k = keys[static_cast<size_t>(i)];
        ASSERT_EQ(px_insert_record(ix_, t_, bytes(widest(k, k))), 0) << "seed " << seed << " record " << i;
        model.push_back(k);
      }
      check_against(model);
    }
    TearDown();
  }
}

TEST_F(WideKeyTest, AnIndexWhoseBlocksHoldOneEntryRefusesTheInsertAndChangesNothing) {
  // A 1,020-byte key in a primary index written with 2 KB blocks: one entry
  // to a block, so no split could leave entries on both sides.
  const NewTable spec{{{1, 255, "A"}, {1, 255, "B"}, {1, 255, "C"}, {1, 255, "D"}, {1, 10, "E"}}, 4};
  std::string p = make("K.DB", spec);
  patch(p.substr(0, p.size() - 2) + "PX", kHdrBlockKb, {2});
  ASSERT_EQ(open_table_default(p, &t_), 0);
  ix_ = open_table_entry(t_)->primary_index;
  Record r(table_record_size(t_), '\0');
  put_alpha(&r, 0, 255, "m");
  ASSERT_EQ(px_insert_record(ix_, t_, bytes(r)), 0);  // the first entry needs no split
  std::vector<Record> before = read_all(t_);
  std::vector<uint8_t> header = open_table_entry(t_)->header, index_header = open_table_entry(ix_)->header;
  put_alpha(&r, 0, 255, "a");
  EXPECT_EQ(px_insert_record(ix_, t_, bytes(r)), kPxTableFull);
  EXPECT_EQ(read_all(t_), before);
  EXPECT_EQ(open_table_entry(t_)->header, header);
  EXPECT_EQ(open_table_entry(ix_)->header, index_header);
  EXPECT_TRUE(table_ok(t_));
}

}  // namespace
}  // namespace storage_test
