// tests/storage/table_open_test.cpp: opening tables with their primary index,
// reference counts, the stale-index rule, damaged files refused with nothing
// left open, closing and writing the header back.
#include "storage/table_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "storage/logical_file.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "tests/storage/table_fixture.h"

namespace {

using namespace storage;
using storage_test::TableTest;

// Opens T.DB twice through `opener`; both calls answer the same slot.
int16_t open_twice(const std::string& db, int (*opener)(std::string_view, int16_t*)) {
  // The opener is a parameter because the two ways of opening differ on the second call:
  // open_table_default adds a reference, find_or_open_table does not. ASSERT macros cannot be used
  // in a function that returns a value, so callers check the slot themselves.
  int16_t a = -1, b = -1;
  EXPECT_EQ(opener(db, &a), kOpenOk);
  EXPECT_EQ(opener(db, &b), kOpenOk);
  EXPECT_EQ(a, b);
  return a;
}

TEST_F(TableTest, OpeningTwiceNeedsTwoReleases) {
  std::string db = make("T.DB");
  int16_t a = open_twice(db, open_table_default);
  ASSERT_GE(a, 0);
  EXPECT_EQ(open_table_entry(a)->references, 2);
  EXPECT_EQ(open_slots_in_use(), 2);  // the table and its .PX
  release_table(a);
  // One release takes the count from 2 to 1, and the table must still be found under its name; the
  // second release closes it together with its .PX.
  EXPECT_EQ(find_open_table(db), a);
  release_table(a);
  EXPECT_EQ(find_open_table(db), -1);
  EXPECT_EQ(open_slots_in_use(), 0);
}

// An open resolves the table's name once: a name given in another case is
// looked for once, its family members are named from what was found, and
// only a member stored under yet another case is looked for again.
TEST_F(TableTest, AnOpenResolvesTheTableNameOnce) {
  const std::string db = make("CASED.DB");
  struct Case { const char* what; std::string given; const char* px_on_disk; uint64_t searches; };
  const std::string dir = db.substr(0, db.size() - std::string("CASED.DB").size());
  // The last column counts directory searches. A name given as stored needs none. "cased.db" needs
  // one, and the index name then follows from the stored "CASED.DB". In the last row that derived
  // "CASED.PX" is not on disk, because the file is "cased.px", so a second search is made.
  const Case cases[] = {
      {"the name as stored", db, "CASED.PX", 0},
      {"the name in another case", dir + "cased.db", "CASED.PX", 1},
      {"the name in another case, the index in a third", dir + "Cased.Db", "cased.px", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string px = dir + c.px_on_disk;
    // The rounds share one table, so the index is renamed from the case the last round left it in
    // to the one this round wants; a file that already has the right name is skipped.
    for (const char* was : {"CASED.PX", "cased.px"})
      if (std::filesystem::exists(dir + was) && dir + was != px) std::filesystem::rename(dir + was, px);
    // The counter keeps running across opens, so only the difference over this one open is
    // compared.
    const uint64_t before = platform::path_searches();
    int16_t t = -1;
    ASSERT_EQ(open_table_default(c.given, &t), kOpenOk);
    EXPECT_EQ(platform::path_searches() - before, c.searches);
    const OpenTableEntry* e = open_table_entry(t);
    EXPECT_EQ(e->name, db) << "the entry holds the name on disk";
    ASSERT_GE(e->primary_index, 0) << "the index was found whatever its case";
    EXPECT_EQ(open_table_entry(e->primary_index)->name, px);
    // The lookup has to match the name as the caller gave it, although the entry holds the name on
    // disk.
    EXPECT_EQ(find_open_table(c.given), t);
    ASSERT_EQ(release_table(t), 0);
    EXPECT_EQ(open_slots_in_use(), 0);
  }
}

TEST_F(TableTest, FindOrOpenTakesNoReferenceOnAnOpenTable) {
  std::string db = make("T.DB");
  int16_t a = open_twice(db, find_or_open_table);
  ASSERT_GE(a, 0);
  EXPECT_EQ(open_table_entry(a)->references, 1);
  release_table(a | kIgnoredIndex);  // bit 15: ignored
  EXPECT_EQ(open_table_entry(a)->references, 1);
  release_table(a);
  EXPECT_EQ(open_slots_in_use(), 0);
}

TEST_F(TableTest, KeyedTableOpensItsPrimaryIndex) {
  std::string db = make("T.DB");
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  const OpenTableEntry* e = open_table_entry(t);
  ASSERT_NE(e->primary_index, -1);
  const OpenTableEntry* px = open_table_entry(e->primary_index);
  ASSERT_NE(px, nullptr);
  // The link runs both ways: the table's entry holds the slot of its index, and the index's entry
  // holds the slot of its table, which is what owner_table answers.
  EXPECT_EQ(px->owner_slot, t);
  EXPECT_EQ(owner_table(e->primary_index), t);
  EXPECT_EQ(e->fields.size(), 2u);
  EXPECT_STREQ(e->fields[1].name, "Qty");
  EXPECT_EQ(e->table_rights, 31);
  EXPECT_EQ(e->family_rights, 15);
  EXPECT_EQ(e->index_count, 0);  // loaded at open: the table has no secondary index
  EXPECT_EQ(e->active_index, -1);
  EXPECT_EQ(table_is_enciphered(t), 0);
}

TEST_F(TableTest, PrimaryIndexCanBeLeftClosed) {
  std::string db = make("T.DB");
  int16_t t = -1;
  // With the flag the table takes one slot, against two in a default open of the same keyed table.
  ASSERT_EQ(open_table(db, &t, kOpenNoPrimary), kOpenOk);
  EXPECT_EQ(open_table_entry(t)->primary_index, -1);
  EXPECT_EQ(open_slots_in_use(), 1);
}

TEST_F(TableTest, MissingPrimaryIndexOpensWithoutOne) {
  std::string db = make("T.DB");
  // An absent index is no error: the open succeeds and primary_index stays -1. Compare the stale
  // index in the next test, which is refused.
  ASSERT_EQ(std::remove(path("T.PX").c_str()), 0);
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  EXPECT_EQ(open_table_entry(t)->primary_index, -1);
}

TEST_F(TableTest, StalePrimaryIndexGives100AndLeavesNothingOpen) {
  std::string db = make("T.DB");
  patch(path("T.PX"), kHdrIndexStamp, {7});
  // Starts at a value that could be a slot, so the -1 checked below must have been written by the
  // failed open.
  int16_t t = 5;
  EXPECT_EQ(open_table_default(db, &t), kOpenIndexStale);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(storage_state().last_message, 149);
  EXPECT_EQ(open_slots_in_use(), 0);
  EXPECT_EQ(storage_state().tables.last_open_result, kOpenIndexStale);
  // Forced: the table opens with its index, and the answer still says stale.
  EXPECT_EQ(open_table(db, &t, 1), kOpenIndexStale);
  // A forced open gives back a usable slot together with kOpenIndexStale, so a result other than
  // kOpenOk does not by itself mean that nothing was opened.
  ASSERT_NE(t, -1);
  EXPECT_NE(open_table_entry(t)->primary_index, -1);
}

TEST_F(TableTest, MissingTableGives1) {
  int16_t t = 0;
  EXPECT_EQ(open_table_default(path("NONE.DB"), &t), kOpenMissingOrInvalid);
  EXPECT_EQ(t, -1);
}

struct BadFile { const char* name; size_t offset; std::vector<uint8_t> bytes; const char* what; };
// Words are written low byte first: {0xE8, 3} is 3 * 256 + 232 = 1000, {0xD0, 7} is 7 * 256 + 208
// = 2000 and {0x70, 0xEA} is 234 * 256 + 112 = 60016, just over the limit. Each row damages one
// place, so the text in `what` tells which check refused the file.
const BadFile kBadFiles[] = {
  {"index file type",       kHdrFileType,       {1},        "field type or width not valid"},
  {"unknown file type",     kHdrFileType,       {200},      "unknown file type"},
  {"header size 1000",      kHdrHeaderSize,     {0xE8, 3},  "header size not a multiple of 2048"},
  {"block size 0",          kHdrBlockKb,        {0},        "block size out of range"},
  {"block size 9",          kHdrBlockKb,        {9},        "block size out of range"},
  {"record size 0",         kHdrRecordSize,     {0, 0},     "record size is zero"},
  {"record size 99",        kHdrRecordSize,     {99, 0},    "field widths do not add up to the record size"},
  {"field count 0",         kHdrFieldCount,     {0, 0},     "field count out of range"},
  {"field count 2000",      kHdrFieldCount,     {0xD0, 7},  "field count out of range"},
  {"blocks past the end",   kHdrBlocksInFile,   {4, 0},     "file shorter than its blocks"},
  {"first block past end",  kHdrFirstBlock,     {1, 0},     "block number past the end of the file"},
  {"contents over 60000",   kHdrContentsLength, {0x70, 0xEA}, "header contents too long"},
};

TEST_F(TableTest, DamagedDataFilesAreRefusedWithMessage317) {
  for (const BadFile& c : kBadFiles) {
    SCOPED_TRACE(c.name);
    // The table is made anew in each round; damage from an earlier row would otherwise be met
    // first and give the wrong text.
    std::string db = make("T.DB");
    patch(db, c.offset, c.bytes);
    storage_state().last_message = 0;
    int16_t t = 0;
    EXPECT_EQ(open_table_default(db, &t), kOpenMissingOrInvalid);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(storage_state().last_message, 317);
    // All rows share the result and message 317, so this text is the one thing that tells the
    // checks apart.
    EXPECT_STREQ(storage_state().last_failure.what, c.what);
    EXPECT_EQ(open_slots_in_use(), 0);
  }
}

TEST_F(TableTest, TruncatedFilesAreRefused) {
  // The pairs 87, 88 and 119, 120 lie on either side of a boundary to catch an off-by-one in the
  // length checks; 0 and 1 cover a file with next to nothing in it.
  const size_t lengths[] = {0, 1, 60, 87, 88, 119, 120, 200, 231};
  for (size_t n : lengths) {
    SCOPED_TRACE(n);
    std::string db = make("T.DB");
    storage_test::spit(db, storage_test::slurp(db).substr(0, n));
    int16_t t = 0;
    EXPECT_EQ(open_table_default(db, &t), kOpenMissingOrInvalid);
    EXPECT_EQ(open_slots_in_use(), 0);
  }
}

TEST_F(TableTest, DamagedPrimaryIndexClosesTheTable) {
  std::string db = make("T.DB");
  // The damage is in the index while the data file is sound, so the open has to give back the
  // table's slot as well as refuse the .PX.
  patch(path("T.PX"), kHdrBlockKb, {0});
  int16_t t = 0;
  EXPECT_EQ(open_table_default(db, &t), kOpenMissingOrInvalid);
  EXPECT_EQ(storage_state().last_message, 317);
  EXPECT_EQ(open_slots_in_use(), 0);
}

TEST_F(TableTest, FullArrayGives72) {
  // Two slots are just enough for one keyed table and its .PX, so the second table finds none
  // free.
  open_tables_init(2);
  std::string a = make("A.DB"), b = make("B.DB");
  int16_t t = -1, u = -1;
  ASSERT_EQ(open_table_default(a, &t), kOpenOk);  // takes both slots
  EXPECT_EQ(open_table_default(b, &u), kOpenNoSlot);
  EXPECT_EQ(storage_state().last_message, 631);
  EXPECT_EQ(u, -1);
}

TEST_F(TableTest, FilecloseAnswersForBadAndFreeSlots) {
  // The answer 1 is for a number outside the array, here one below the first slot and one past the
  // last. A number inside it whose slot is free gives 2, as does closing the same slot twice.
  EXPECT_EQ(fileclose(-1), 1);
  EXPECT_EQ(fileclose(open_table_capacity()), 1);
  EXPECT_EQ(fileclose(0), 2);
  std::string db = make("T.DB");
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  EXPECT_EQ(fileclose(t), 0);
  EXPECT_EQ(fileclose(t), 2);
}

TEST_F(TableTest, ChangedHeaderIsWrittenBackAtClose) {
  std::string db = make("T.DB");
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  OpenTableEntry* e = open_table_entry(t);
  // Four different bytes make the byte order visible: 0x01020304 has to reach the disk as 04 03 02
  // 01.
  hdr_put_u32(e->header.data(), kHdrRecords, 0x01020304);
  EXPECT_EQ(flush_table_header(t), 0);
  EXPECT_EQ(storage_test::slurp(db)[kHdrRecords], '\0');  // not marked changed: not written
  // Changing the header bytes in memory is not enough: whoever changes them must set this flag
  // too, or neither a flush nor the close writes them.
  e->header_changed = 1;
  std::string before = storage_test::slurp(db);
  ASSERT_EQ(release_table(t), 0);
  std::string after = storage_test::slurp(db);
  EXPECT_EQ(after.substr(kHdrRecords, 4), std::string("\x04\x03\x02\x01", 4));
  // Only the fixed part was rewritten.
  EXPECT_EQ(after.substr(kHeaderFixedLong), before.substr(kHeaderFixedLong));
}

TEST_F(TableTest, FlushOpenTableWritesTheTableAndItsIndexHeaders) {
  std::string db = make("T.DB");
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  OpenTableEntry* e = open_table_entry(t);
  OpenTableEntry* px = open_table_entry(e->primary_index);
  e->header[kHdrRecords] = 9;
  px->header[kHdrRecords] = 8;
  e->header_changed = px->header_changed = 1;
  // One call on the table's slot also writes the header of its index, and clears both flags so
  // that the same change does not count as pending any more.
  EXPECT_EQ(flush_open_table(t), 0);
  EXPECT_EQ(storage_test::slurp(db)[kHdrRecords], 9);
  EXPECT_EQ(storage_test::slurp(path("T.PX"))[kHdrRecords], 8);
  EXPECT_EQ(e->header_changed, 0);
  EXPECT_EQ(px->header_changed, 0);
}

TEST_F(TableTest, EncipheredTableMarksItsFilesAndClosesWithThePasswords) {
  std::string db = make("T.DB");
  patch(db, kHdrCipherV9, {0x34, 0x2d, 0x54, 0x15});
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  const OpenTableEntry* e = open_table_entry(t);
  EXPECT_EQ(table_is_enciphered(t), 1);
  EXPECT_EQ(table_is_enciphered(e->primary_index), 1);  // through its data table
  EXPECT_EQ(logical_file_entry(e->logical_file)->cipher_kind, kCipherTableBlocks);
  EXPECT_EQ(logical_file_entry(open_table_entry(e->primary_index)->logical_file)->cipher_kind, kCipherTableBlocks);
  uint8_t key[4];
  // The index is asked, but the word comes from its data table: 0x34 is the first of the four
  // bytes patched into T.DB.
  ASSERT_TRUE(table_cipher_word(e->primary_index, key));
  EXPECT_EQ(key[0], 0x34);
  close_enciphered_tables();
  EXPECT_EQ(open_slots_in_use(), 0);
}

TEST_F(TableTest, EveryFieldTypeOpensAndCloses) {
  std::string db = make("E.DB", storage_test::every_type_table());
  std::string before = storage_test::slurp(db), px_before = storage_test::slurp(path("E.PX"));
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  EXPECT_EQ(open_table_entry(t)->fields.size(), 8u);
  // Marked changed with nothing altered, so the close writes the header back as it was read. Both
  // files must come out byte for byte the same, which shows that no header byte is lost for any of
  // the eight fields.
  open_table_entry(t)->header_changed = 1;
  release_table(t);
  EXPECT_EQ(storage_test::slurp(db), before);
  EXPECT_EQ(storage_test::slurp(path("E.PX")), px_before);
}

TEST(TableNames, TemporaryAndQueryImageNames) {
  struct Case { const char* name; int temp; int image; };
  const Case cases[] = {
    {"/tmp/p/$$$SORT1.DB", 1, 0}, {"/tmp/p/!QBE12.DB", 1, 0}, {"#yquery.db", 1, 0}, {"ANSWER.DB", 0, 0},
    {"/x/$$$SORT1.MB", 0, 0}, {"!QBE1.Mx", 0, 0}, {"Q.@01", 0, 1}, {"/a.@b/T.DB", 0, 0},
  };
  // Both answers depend on the last part of the path. A leading "$$$", "!" or "#" makes a .DB name
  // temporary, but the same mark on .MB or .Mx does not. "Q.@01" is an image by its extension,
  // while the ".@b" in "/a.@b/T.DB" belongs to a directory and does not count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_temp_table_name(c.name), c.temp);
    EXPECT_EQ(is_query_image_name(c.name), c.image);
  }
}

}  // namespace

namespace {

using namespace storage;
using storage_test::TableTest;

// The string is built from the two ends of the vector, so zero bytes inside it are kept.
void write_bytes(const std::string& file, const std::vector<uint8_t>& b) {
  storage_test::spit(file, std::string(b.begin(), b.end()));
}

TEST_F(TableTest, SecondaryIndexFilesOpenTheirParentsFirst) {
  std::string db = make("T.DB");
  write_bytes(path("T.X02"), storage_test::x_index_fixture());
  write_bytes(path("T.Y02"), storage_test::y_index_fixture());
  int16_t y = -1;
  // The .Y file alone is asked for. Its .X and the data table are opened on the way and are looked
  // up by name below, since the call hands back just the slot of the .Y.
  ASSERT_EQ(open_table_default(path("T.Y02"), &y), kOpenOk);
  int16_t x = find_open_table(path("T.X02"));
  int16_t t = find_open_table(db);
  ASSERT_GE(x, 0);
  ASSERT_GE(t, 0);
  // The owner of a .Y is the data table itself and not the .X it was opened through.
  EXPECT_EQ(owner_table(y), t);
  EXPECT_EQ(owner_table(x), t);
  const OpenTableEntry* xe = open_table_entry(x);
  ASSERT_EQ(xe->fields.size(), 3u);
  EXPECT_STREQ(xe->fields[0].name, "Sec Key");
  EXPECT_STREQ(xe->fields[2].name, "Hint");
  EXPECT_EQ(xe->fields[0].index_info, 2);
  EXPECT_EQ(open_table_entry(y)->fields[1].width, 10);
}

TEST_F(TableTest, ShortIndexFileGives101) {
  std::string db = make("T.DB");
  std::vector<uint8_t> x = storage_test::x_index_fixture();
  // Cut to 100 bytes; the parent table is sound, so the open gets that far and then has to undo
  // it.
  x.resize(100);
  write_bytes(path("T.X02"), x);
  int16_t t = -1;
  EXPECT_EQ(open_table_default(path("T.X02"), &t), kOpenIndexShort);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(find_open_table(path("T.X02")), -1);
  // The table it opened as its parent, with its primary index, is closed again.
  EXPECT_EQ(find_open_table(db), -1);
  EXPECT_EQ(open_slots_in_use(), 0);
  // A .Y over it: its .X and that .X's table are closed too.
  write_bytes(path("T.Y02"), x);
  // Both T.Y02 and the T.X02 under it are short now, so the test asks for a failure without fixing
  // which result is given.
  EXPECT_NE(open_table_default(path("T.Y02"), &t), kOpenOk);
  EXPECT_EQ(open_slots_in_use(), 0);
  // A parent that was open before stays open, with its one reference.
  int16_t d = -1;
  ASSERT_EQ(open_table_default(db, &d), kOpenOk);
  const int held = open_slots_in_use();
  EXPECT_EQ(open_table_default(path("T.X02"), &t), kOpenIndexShort);
  EXPECT_EQ(open_slots_in_use(), held);
  // A parent reference taken during the failed open and not given back would show here as 2.
  EXPECT_EQ(open_table_entry(d)->references, 1);
}

}  // namespace

namespace {

using namespace storage;
using storage_test::TableTest;

// The hooks are plain function pointers and can carry no state of their own, so the count is a
// global that the test clears before each open.
int g_memo_opens = 0;
int memo_open_ok(int16_t, bool) { ++g_memo_opens; return 0; }
int memo_open_fails(int16_t, bool) { ++g_memo_opens; return 1; }

TEST_F(TableTest, TableWithAMemoFieldOpensItsMemoFile) {
  storage::NewTable memo{{{1, 10, "Id"}, {12, 20, "Notes"}}, 1};
  struct Case { const char* name; int (*hook)(int16_t, bool); int want; int message; int open_after; };
  const Case cases[] = {
    {"memo file opens", memo_open_ok, kOpenOk, 0, 2},
    {"memo file fails", memo_open_fails, kOpenMemoFailed, 548, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string db = make("M.DB", memo);
    storage_state().tables.hooks.memo_open = c.hook;
    storage_state().last_message = 0;
    g_memo_opens = 0;
    int16_t t = -1;
    EXPECT_EQ(open_table_default(db, &t), c.want);
    EXPECT_EQ(g_memo_opens, 1);
    EXPECT_EQ(storage_state().last_message, c.message);
    EXPECT_EQ(open_slots_in_use(), c.open_after);
    if (t >= 0) release_table(t);
  }
  // A table without memo fields never asks for one.
  g_memo_opens = 0;
  int16_t t = -1;
  ASSERT_EQ(open_table_default(make("T.DB"), &t), kOpenOk);
  EXPECT_EQ(g_memo_opens, 0);
}

TEST_F(TableTest, PrimaryIndexOpenedAloneIsPlain) {
  std::string db = make("T.DB");
  int16_t t = -1;
  ASSERT_EQ(open_table_default(path("T.PX"), &t), kOpenOk);
  EXPECT_EQ(table_is_enciphered(t), 0);  // bytes 92-95 of its header are field-table bytes
  EXPECT_EQ(logical_file_entry(open_table_entry(t)->logical_file)->cipher_kind, kCipherNone);
}

TEST_F(TableTest, UnsupportedFieldTypeOpensWithMessage621) {
  std::string db = make("T.DB");
  // The field table follows the fixed header with two bytes for each field, the type first, so an
  // offset of 2 is the type of the second field.
  patch(db, kHeaderFixedLong + 2, {14});  // the short field becomes type 14
  int16_t t = -1;
  // The unsupported type is reported through the message alone; the result stays kOpenOk, so a
  // caller that looks only at the result will not notice it.
  EXPECT_EQ(open_table_default(db, &t), kOpenOk);
  EXPECT_EQ(storage_state().last_message, 621);
}

TEST_F(TableTest, Version4TableOpensWithItsShortHeader) {
  std::vector<uint8_t> h = storage_test::hex_fixture(2048 + 2 * 1024, {
    {0, "0800 0008 02 01"}, {6, "03000000 0200 0200 0100 0200"},
    {33, "0100 0000 11223344"}, {45, "B6"}, {57, "04"}, {73, "01000000"}, {88, "0608"},
  });
  storage_test::put_text(&h, 98, "OLD.DB");
  storage_test::put_text(&h, 177, "N");
  storage_test::spit(path("OLD.DB"), std::string(h.begin(), h.end()));
  int16_t t = -1;
  ASSERT_EQ(open_table_default(path("OLD.DB"), &t), kOpenOk);
  const OpenTableEntry* e = open_table_entry(t);
  ASSERT_EQ(e->fields.size(), 1u);
  EXPECT_STREQ(e->fields[0].name, "N");
  EXPECT_EQ(e->primary_index, -1);             // unkeyed
  EXPECT_EQ(table_is_enciphered(t), 1);        // the version 4 cipher word at 37
  uint8_t key[4];
  // In the fixture the word follows the four bytes 01 00 00 00 placed at 33, hence 33 + 4 = 37. It
  // comes back in file order, 0x11 first and 0x44 last.
  ASSERT_TRUE(table_cipher_word(t, key));
  EXPECT_EQ(key[0], 0x11);
  EXPECT_EQ(key[3], 0x44);
}

}  // namespace

namespace {

using namespace storage;
using storage_test::TableTest;

// A lock layer that records its calls.
struct LockLog { int locks = 0; int unlocks = 0; bool kept = false; int released = -1; bool refuse = false; };
// Global because the lock hooks are plain functions. `released` starts at -1, which therefore
// means that release_lock_slot was not called.
LockLog g_locks;
int lock_open(std::string_view, int16_t* slot) {
  ++g_locks.locks;
  *slot = 7;
  return g_locks.refuse ? 1 : 0;
}
void unlock_open(std::string_view, int16_t slot, bool keep) {
  ++g_locks.unlocks;
  // True only if the caller asked to keep the slot and passed back the same 7 that lock_open
  // handed out.
  g_locks.kept = keep && slot == 7;
}
int release_lock_slot(int16_t slot) { g_locks.released = slot; return 0; }

class SharedOpen : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    g_locks = LockLog{};
    TableHooks& h = storage_state().tables.hooks;
    h.open_lock = lock_open;
    h.open_unlock = unlock_open;
    h.release_slot = release_lock_slot;
  }
};

TEST_F(SharedOpen, LockIsHeldOnlyWhileOpeningAndTheSlotStays) {
  std::string db = make("T.DB");
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  EXPECT_EQ(g_locks.locks, 1);   // the .PX opened inside takes no lock of its own
  EXPECT_EQ(g_locks.unlocks, 1);
  // The unlock ends the lock held during the open, but with keep set, so slot 7 stays with the
  // table until release_table lets it go.
  EXPECT_TRUE(g_locks.kept);
  EXPECT_EQ(open_table_entry(t)->lock_slot, 7);
  EXPECT_TRUE(logical_file_entry(open_table_entry(t)->logical_file)->flags & kLfUncached);
  release_table(t);
  EXPECT_EQ(g_locks.released, 7);
}

TEST_F(SharedOpen, RefusedLockGives2AndAFailedOpenLetsTheSlotGo) {
  std::string db = make("T.DB");
  g_locks.refuse = true;
  int16_t t = 0;
  EXPECT_EQ(open_table_default(db, &t), kOpenLockRefused);
  EXPECT_EQ(t, -1);
  // A refused lock was not obtained, so there must be no matching unlock.
  EXPECT_EQ(g_locks.unlocks, 0);
  EXPECT_EQ(open_slots_in_use(), 0);
  // The fresh log also clears `refuse`, so the next open gets its lock and fails later, on the
  // stale index. That failure must unlock once, without keeping the slot.
  g_locks = LockLog{};
  patch(path("T.PX"), kHdrIndexStamp, {3});
  EXPECT_EQ(open_table_default(db, &t), kOpenIndexStale);
  EXPECT_EQ(g_locks.unlocks, 1);
  EXPECT_FALSE(g_locks.kept);
}

TEST_F(SharedOpen, ReleaseWithoutLockKeepsTheSlot) {
  std::string db = make("T.DB");
  int16_t t = -1;
  ASSERT_EQ(open_table_default(db, &t), kOpenOk);
  release_table_no_lock(t);
  // The table is closed and its slots are free, yet the lock slot was not handed to
  // release_lock_slot.
  EXPECT_EQ(g_locks.released, -1);
  EXPECT_EQ(open_slots_in_use(), 0);
}

}  // namespace

namespace {

// The shutdown's close: every table, however many references it holds and
// however it was opened, is closed with its family and its header written.
TEST_F(TableTest, ShutdownCloseClosesEveryTableAndWritesTheirHeaders) {
  const std::string a = make("A.DB"), b = make("B.DB");
  int16_t ta = -1, tb = -1, again = -1, px_alone = -1;
  ASSERT_EQ(open_table_default(a, &ta), kOpenOk);
  ASSERT_EQ(open_table_default(a, &again), kOpenOk);  // a second reference
  ASSERT_EQ(open_table_default(b, &tb), kOpenOk);
  ASSERT_EQ(open_table_default(path("B.PX"), &px_alone), kOpenOk);  // an index opened on its own
  open_table_entry(ta)->header[kHdrRecords] = 7;
  open_table_entry(ta)->header_changed = 1;
  // Here the change is in the index's header while the header of B.DB is left alone, so the
  // shutdown has to look at each member of the family and not just at the data table.
  OpenTableEntry* bpx = open_table_entry(open_table_entry(tb)->primary_index);
  bpx->header[kHdrRecords] = 5;
  bpx->header_changed = 1;
  ASSERT_GT(open_slots_in_use(), 0);
  EXPECT_EQ(close_all_open_tables(), 0);
  EXPECT_EQ(open_slots_in_use(), 0);
  EXPECT_EQ(find_open_table(a), -1);
  EXPECT_EQ(storage_test::slurp(a)[kHdrRecords], 7);
  EXPECT_EQ(storage_test::slurp(path("B.PX"))[kHdrRecords], 5);
  EXPECT_EQ(close_all_open_tables(), 0) << "nothing open is nothing to do";
}

}  // namespace
