// tests/storage/keyed_add_test.cpp: Add's keyed writes: new keys, taken keys
// replaced or kept under another user's lock, and the changed and
// key-violation tables made on first use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "storage/block_cache.h"
#include "storage/directories.h"
#include "storage/keyed_add.h"
#include "storage/primary_index.h"
#include "storage/storage_state.h"
#include "storage/undo_replay.h"
#include "tests/storage/secondary_index_support.h"

namespace storage_test {
namespace {

using namespace storage;

// What the hooks saw.
struct Seen {
  // Holds the first record number passed to each shift_locks call, in call order, so an empty list
  // means that no locks were moved.
  std::vector<int32_t> shifted;
  std::vector<std::string> freed;
  int32_t locked = 0;  // the record another user holds, 0 none
};
// The hook lambdas capture nothing and so cannot reach the fixture; they share this one static log
// instead. It outlives a single test, which is why SetUp clears it.
Seen& seen() {
  static Seen s;
  return s;
}

class KeyedAdd : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    open_tables_init(20);
    block_cache_setup(4096 * 8);
    seen() = Seen{};
    DirectoryState& d = storage_state().dirs;
    d.private_dir = dir_.str() + "/";
    // The tests find these names again as files: a side table made on demand is expected to be
    // called CHANGED.DB or KEYVIOL.DB.
    d.temp_names = {"ANSWER", "CHANGED", "DELETED", "KEYVIOL"};
    KeyedAddHooks& h = storage_state().tables.keyed_add;
    // Record numbers start at 1, so the default of 0 in the log means that no record is locked.
    h.locked_by_other = [](int16_t, int32_t n) { return n == seen().locked; };
    h.shift_locks = [](int16_t, int32_t from) { seen().shifted.push_back(from); };
    // Exactly ten bytes from the start of the record are kept, NULs included, because the length
    // is passed explicitly.
    h.free_memo_values = [](int16_t, const uint8_t* r) { seen().freed.emplace_back(reinterpret_cast<const char*>(r), 10); };
  }
  // Makes a fresh keyed table with one record for each name, all with City "old", and then a
  // secondary index on field 3. The index exists before the add under test, so that add has to
  // keep it up to date; the tests check this through table_ok and a count of one index.
  int16_t table_with(std::vector<std::string> names) {
    int16_t t = -1;
    const std::string name = "A" + std::to_string(tables_++) + ".DB";
    EXPECT_EQ(open_table_default(make(name.c_str(), people_table()), &t), kOpenOk);
    for (const std::string& n : names) EXPECT_EQ(keyed_write_record(t, bytes(person(n, 1, "old", 0))), 0);
    int16_t x, y;
    EXPECT_EQ(build_secondary_index(t, index_on({3}, true, false), false, &x, &y), kBuildDone);
    return t;
  }
  // Gives each table its own file name, A0.DB, A1.DB and so on, so a test can make several in the
  // same directory.
  int tables_ = 0;
};

std::string name_of(const Record& r) { return r.substr(0, r.find('\0')); }

TEST_F(KeyedAdd, ANewKeyIsInsertedBehindOtherUsersLocks) {
  int16_t t = table_with({"b", "d"});
  // kMakeSideTable asks for a table to be made if one is needed, kNoSideTable asks for none. Both
  // are passed by pointer because the call puts the number of a table it makes in place of the
  // request.
  int16_t keyviol = kMakeSideTable, changed = kNoSideTable;
  ASSERT_EQ(keyed_add_record(t, bytes(person("c", 2, "new", 0)), &keyviol, &changed, -1), 0);
  EXPECT_EQ(seen().shifted, std::vector<int32_t>{2});  // c goes in as record 2
  EXPECT_TRUE(seen().freed.empty());
  EXPECT_EQ(keyviol, kMakeSideTable);                 // no violation: nothing made
  std::vector<std::string> names;
  for (const Record& r : read_all(t)) names.push_back(name_of(r));
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "d"}));
  TableCheckReport rep;
  ASSERT_TRUE(table_ok(t, &rep));
  EXPECT_EQ(rep.indexes, 1u);
}

TEST_F(KeyedAdd, ATakenKeyIsReplacedOrKeptAndTheSideTablesGetTheirRecord) {
  struct Case {
    const char* name;
    int32_t locked;          // record number another user holds
    int16_t keyviol, changed;
    const char* stored_city;  // City of "b" afterwards
    const char* side;         // the side table made, "" none
    const char* side_city;    // the City of its record
    bool freed;
  };
  // The key "b" is record 1, so locked = 1 hits exactly the record the add wants to replace. Then
  // the stored City stays "old" and no memo values are freed; in the other cases the record is
  // replaced and they are freed once.
  const Case cases[] = {
      {"replaced, no side table", 0, kNoSideTable, kNoSideTable, "new", "", "", true},
      {"replaced, to the changed table", 0, kNoSideTable, kMakeSideTable, "new", "CHANGED.DB", "new", true},
      {"replaced, to the key-violation table", 0, kMakeSideTable, kNoSideTable, "new", "KEYVIOL.DB", "new", true},
      {"locked, to the numbered key-violation table", 1, -4, kNoSideTable, "old", "KEYVIOL2.DB", "old", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t t = table_with({"b", "d"});
    // The log is cleared after the table is filled, so only calls made by the add under test are
    // counted.
    seen() = Seen{};
    seen().locked = c.locked;
    int16_t keyviol = c.keyviol, changed = c.changed;
    ASSERT_EQ(keyed_add_record(t, bytes(person("b", 9, "new", 0)), &keyviol, &changed, -1), 0);
    const std::vector<Record> all = read_all(t);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].substr(kCityAt, 3), c.stored_city);
    EXPECT_EQ(seen().freed.size(), c.freed ? 1u : 0u);
    // Replacing or keeping a record leaves every record number as it was, so no locks may move.
    EXPECT_TRUE(seen().shifted.empty());
    // The choice goes by what the case asked for, since the variables may have been overwritten.
    // With neither table asked for, this picks changed, which must still be negative.
    int16_t side = c.keyviol == kNoSideTable ? changed : keyviol;
    if (*c.side) {
      ASSERT_GE(side, 0);
      EXPECT_EQ(platform::path_file_part(open_table_entry(side)->name), c.side);
      const std::vector<Record> got = read_all(side);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].substr(kCityAt, 3), c.side_city);
      ASSERT_EQ(release_table(side), 0);
    } else {
      EXPECT_LT(side, 0);
    }
    TableCheckReport rep;
    ASSERT_TRUE(table_ok(t, &rep));
    EXPECT_EQ(rep.indexes, 1u);
    ASSERT_EQ(release_table(t), 0);
  }
}

// The descent for a key above every record of a block stops on that
// block's last record: the locks to move start at the record after it,
// which is where the new one goes.
TEST_F(KeyedAdd, TheLockShiftStartsAtTheNewRecordsNumberAfterABlocksLastRecord) {
  // Zero padding to five digits makes text order the same as number order: name(10) is "n00010"
  // and sorts before "n00100". The min keeps the unsigned subtraction from wrapping when there are
  // more than five digits.
  const auto name = [](int n) {
    const std::string digits = std::to_string(n);
    return "n" + std::string(5 - std::min<size_t>(5, digits.size()), '0') + digits;
  };
  std::vector<std::string> names;
  // Steps of ten leave room for new keys between any two neighbours.
  for (int n = 1; n <= 300; ++n) names.push_back(name(10 * n));
  int16_t t = table_with(names);
  std::vector<int> ends;  // record n's key is name(10 n)
  for (int n = 1; n <= 300; ++n) {
    BlockInfo info;
    ASSERT_EQ(goto_record_number(t, n), 0);
    ASSERT_EQ(cursor_block_info(t, &info), 0);
    // The keys of the block ends are collected before anything is added, because each add moves
    // later records to new numbers while their keys stay the same.
    if (info.offset == info.last) ends.push_back(10 * n);
  }
  ASSERT_GE(ends.size(), 3u);
  for (int last : ends) {
    // For a block ending in key 400 the new keys are 405 and 407, both above everything in that
    // block and below 410, the first key of the next.
    for (int key : {last + 5, last + 7}) {  // the second after the first
      SCOPED_TRACE(name(key));
      seen() = Seen{};
      int16_t keyviol = kNoSideTable, changed = kNoSideTable;
      ASSERT_EQ(keyed_add_record(t, bytes(person(name(key), 1, "new", 0)), &keyviol, &changed, -1), 0);
      // Looking the new key up again puts the cursor on it, so the table itself supplies the
      // record number that the lock shift must have started at.
      ASSERT_EQ(px_descend_to_key(open_table_entry(t)->primary_index, t, bytes(person(name(key), 0, "", 0)), 0), kPxFound);
      EXPECT_EQ(seen().shifted, std::vector<int32_t>{open_table_entry(t)->position});
    }
  }
  TableCheckReport rep;
  ASSERT_TRUE(table_ok(t, &rep));
  EXPECT_EQ(rep.records, 300 + 2 * ends.size());
}

TEST_F(KeyedAdd, AnUnkeyedTableAppends) {
  int16_t t = -1;
  ASSERT_EQ(open_table_default(make("U.DB", people_table(false)), &t), kOpenOk);
  int16_t keyviol = kMakeSideTable, changed = kMakeSideTable;
  // Without a key nothing can collide: the second "a" is simply appended, the records keep the
  // order z, a, a, and both requests for a side table come back unchanged.
  for (const char* n : {"z", "a", "a"}) ASSERT_EQ(keyed_add_record(t, bytes(person(n, 1, "c", 0)), &keyviol, &changed, -1), 0);
  std::vector<std::string> names;
  for (const Record& r : read_all(t)) names.push_back(name_of(r));
  EXPECT_EQ(names, (std::vector<std::string>{"z", "a", "a"}));
  EXPECT_EQ(keyviol, kMakeSideTable);
  EXPECT_EQ(changed, kMakeSideTable);
}

}  // namespace
}  // namespace storage_test
