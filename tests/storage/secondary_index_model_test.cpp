// tests/storage/secondary_index_model_test.cpp: random inserts, changes and
// deletes on keyed and unkeyed tables with three secondary indexes, against
// an in-memory model: after every step the table check holds each current
// index to the records, and each index's entries are compared with a
// brute-force ordering built here from the model alone. DUV_SEED replays a
// run and DUV_MODEL_OPS lengthens it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/index_search.h"
#include "storage/primary_index.h"
#include "storage/secondary_index_stamps.h"
#include "storage/storage_state.h"
#include "tests/storage/secondary_index_support.h"
#include "tests/support/random_seed.h"

namespace storage_test {
namespace {

using namespace storage;

// With DUV_MODEL_OPS unset or empty the run takes 3000 steps. Text that does not start with a
// number parses to 0, which makes the step loops run no steps at all.
uint32_t steps_wanted() {
  const char* v = std::getenv("DUV_MODEL_OPS");
  return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : 3000;
}

// Goes through the same put_short as the records do, so a number built here has the bytes it has
// inside an index entry. The model sorts entries as plain bytes and depends on that stored form
// ordering as the numbers do.
std::string stored_short(int v) {
  Record r(2, '\0');
  put_short(&r, 0, static_cast<int16_t>(v));
  return r;
}
std::string stored_long(int v) {
  Record r(4, '\0');
  put_long(&r, 0, v);
  return r;
}
// The cast to unsigned char is needed because toupper is undefined for a negative char. Zero
// padding passes through unchanged, so an 8-byte City stays 8 bytes.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Where a record sits: its physical number, block and offset.
struct Placed {
  Record record;
  int number;
  uint16_t block;
  int16_t offset;
};

// Walks the table with its own cursor and reads position, block and offset after each move, while
// the cursor still stands on the record. The loop ends on any nonzero result, so a failed read
// gives a short list, which index_agrees then reports as a difference in count. The cursor is not
// put back.
std::vector<Placed> placed_records(int16_t t) {
  std::vector<Placed> out;
  push_no_refresh();
  for (int r = first_record(t); r == 0; r = next_record(t)) {
    const OpenTableEntry* e = open_table_entry(t);
    out.push_back({record_under_cursor(t), e->position, e->block, e->offset});
  }
  pop_no_refresh();
  return out;
}

// The entry of one record for each index of the test, written from the
// entry layout directly. Equal keys of an unkeyed table's maintained index
// have equal bytes, so plain byte order is the index order.
using EntryOf = std::string (*)(const Placed& p);
// 2 + 10 + 2 = 14 bytes. Name is the table's key, so no two entries are equal and the sorted order
// has no ties.
std::string qty_entry(const Placed& p) {  // maintained on Qty: Qty, Name (keyed only), Hint
  return p.record.substr(kQtyAt, 2) + p.record.substr(kNameAt, 10) + std::string(2, '\0');
}
// Without a key there is no Name part, so records of equal Qty give identical 4-byte entries. The
// comparison then proves how many entries a value has, not which record each came from.
std::string qty_entry_unkeyed(const Placed& p) { return p.record.substr(kQtyAt, 2) + std::string(2, '\0'); }
// City alone is upper-cased; Name keeps its stored letters. 8 + 10 + 2 = 20 bytes.
std::string town_entry(const Placed& p) {  // maintained, case-insensitive City
  return upper(p.record.substr(kCityAt, 8)) + p.record.substr(kNameAt, 10) + std::string(2, '\0');
}
// The 8 bytes that tie a plain entry to its record's place: number 4, block 2, offset 2. Moving a
// record changes them even when its fields stay the same, so the placement must be read in the
// same state of the table as the index.
std::string plain_tail(const Placed& p) {
  return stored_long(p.number) + stored_short(p.block) + stored_short(p.offset);
}
std::string city_amount_entry(const Placed& p) {  // plain composite City, Amount
  return p.record.substr(kCityAt, 8) + p.record.substr(kAmountAt, 8) + plain_tail(p);
}
std::string city_entry(const Placed& p) { return p.record.substr(kCityAt, 8) + plain_tail(p); }

// Pairs the request an index is built from with the formula for its entries. The label must be the
// one the descriptor ends up with: a single case-sensitive field is given no label in ix and is
// found under its field's name, as with "Qty".
struct ModelIndex {
  const char* label;
  NewIndex ix;
  EntryOf entry;
};

::testing::AssertionResult index_agrees(int16_t t, const ModelIndex& m) {
  // Looked up again on each call, since a rebuild may register the index with another .X table. A
  // number kept from an earlier step could be out of date.
  const IndexDescriptor* d = descriptor_labelled(t, m.label);
  if (!d) return ::testing::AssertionFailure() << m.label << " not registered";
  std::vector<std::string> want;
  for (const Placed& p : placed_records(t)) want.push_back(m.entry(p));
  std::sort(want.begin(), want.end());
  std::vector<Record> have = index_entries(d->x_table);
  if (have == want) return ::testing::AssertionSuccess();
  // Finds the first place where the lists part. If one is a prefix of the other, i stops at the
  // shorter length: 5 entries against 6 records with the first five equal reports 5.
  size_t i = 0;
  while (i < have.size() && i < want.size() && have[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << m.label << ": " << have.size() << " entries for " << want.size()
                                       << " records, first difference at " << i;
}

// Every 100 steps: the table read through the Qty index follows the
// brute-force index order, and a locate of one Qty value through the index
// reaches exactly the model's records of that value, in key order.
::testing::AssertionResult reads_agree(int16_t t, const std::map<std::string, Record>& model, int16_t qty) {
  const IndexDescriptor* d = descriptor_labelled(t, "Qty");
  if (!d) return ::testing::AssertionFailure() << "Qty not registered";
  std::vector<Record> want;
  for (const auto& [k, r] : model) want.push_back(r);
  // The map yields records by key bytes, and a stable sort on Qty keeps that order among equal
  // values. The result is Qty, then Name, which is the order of the keyed Qty index.
  std::stable_sort(want.begin(), want.end(),
                   [](const Record& a, const Record& b) { return a.substr(kQtyAt, 2) < b.substr(kQtyAt, 2); });
  // From here first_record and next_record follow the index instead of the table's own order,
  // until active_index is set back to -1.
  open_table_entry(t)->active_index = d->x_table;
  std::vector<Record> have;
  // The size limit lets the walk collect one record too many and then stop. A chain that never
  // ends thus fails the comparison below instead of hanging the test.
  for (int r = first_record(t); r == 0 && have.size() <= want.size(); r = next_record(t)) {
    // Record numbers count from 1 along the index, so with no records collected yet the expected
    // number is 1.
    if (open_table_entry(t)->record_number != static_cast<int32_t>(have.size()) + 1)
      return ::testing::AssertionFailure() << "record number " << open_table_entry(t)->record_number;
    have.push_back(record_under_cursor(t));
  }
  open_table_entry(t)->active_index = -1;
  if (have != want) return ::testing::AssertionFailure() << "index order: " << have.size() << " of " << want.size();
  // The locate and the model's filter both compare stored bytes, so the number is put into record
  // form first. The value may occur in no record; both lists must then be empty.
  Record value(2, '\0');
  put_short(&value, 0, qty);
  std::vector<Record> located, expected;
  for (int r = index_locate_first(t, 2, bytes(value)); r == 0 && located.size() <= model.size();
       r = index_locate_next(t, 2, bytes(value)))
    located.push_back(record_under_cursor(t));
  for (const auto& [k, r] : model)
    if (r.substr(kQtyAt, 2) == value) expected.push_back(r);
  if (located != expected) return ::testing::AssertionFailure() << "locate " << qty << ": " << located.size() << " of " << expected.size();
  return ::testing::AssertionSuccess();
}

class IndexModel : public TableTest {
 protected:
  // The base fixture is set up first; the table slots and the cache are then sized for this test.
  void SetUp() override {
    TableTest::SetUp();
    open_tables_init(20);
    block_cache_setup(4096 * 10);  // small: blocks of every file are evicted and read back
  }
  // A failed ASSERT returns from this helper and not from the test that called it, so callers test
  // HasFatalFailure right afterwards.
  void build_all(int16_t t, const std::vector<ModelIndex>& ms) {
    for (const ModelIndex& m : ms) {
      int16_t x, y;
      ASSERT_EQ(build_secondary_index(t, m.ix, false, &x, &y), kBuildDone) << m.label;
    }
  }
};

// The same towns in different letter case give keys that are equal for the case-insensitive index
// and distinct for the others. They hold letters only: with signs such as "_" the folded order of
// the index would differ from the byte order of upper-cased text that index_agrees sorts by.
const char* const kCities[] = {"lima", "LIMA", "Oslo", "oslo", "Paris", "rome", "Rome", "ROME", "x"};

// Qty runs from -5 to 34. The subtraction is unsigned, and the cast brings it back below zero: a
// remainder of 2 becomes -3. Amount runs from 0 to 24.5 in halves, which a double holds exactly.
Record random_person(std::mt19937& rng, const std::string& name) {
  return person(name, static_cast<int16_t>(rng() % 40 - 5), kCities[rng() % std::size(kCities)],
                static_cast<double>(rng() % 50) * 0.5);
}

// Each step makes one random change or an index update, repeats it in the map, and then holds the
// table, its record count and one of the three indexes to the model. The two maintained indexes
// must be current after every step; the plain one may lag until something rebuilds it.
TEST_F(IndexModel, KeyedTableIndexesFollowEveryChange) {
  const uint32_t seed = test_support::test_seed("secondary index model (keyed)");
  std::mt19937 rng(seed);
  const std::vector<ModelIndex> ms = {
      {"Qty", index_on({2}, true, false), qty_entry},
      {"town", index_on({3}, true, true, "town"), town_entry},
      {"ca", index_on({3, 4}, false, false, "ca"), city_amount_entry},
  };
  std::string p = make("K.DB", people_table(true));
  int16_t t = -1;
  ASSERT_EQ(open_table_default(p, &t), kOpenOk);
  std::map<std::string, Record> model;  // by key bytes
  for (int i = 0; i < 40; ++i) {
    Record r = random_person(rng, "k" + std::to_string(rng() % 3000));
    // Names are drawn from 3000 numbers and can repeat. A repeat overwrites the record and returns
    // a positive code, hence the test for >= 0; the map assignment overwrites in the same way.
    ASSERT_GE(keyed_write_record(t, bytes(r)), 0);
    model[r.substr(0, 10)] = r;
  }
  build_all(t, ms);
  if (HasFatalFailure()) return;
  const uint32_t steps = steps_wanted();
  // Tells whether the plain index "ca" should match the records now. Any branch that changes the
  // table must clear it, or the expected index counts below are wrong.
  bool plain_current = true;
  for (uint32_t step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step) + ", seed " + std::to_string(seed));
    // Phases of 1000 steps. While growing, the dice give 40% writes, 20% inserts, 35% deletes and
    // 5% updates; otherwise 20%, 15%, 60% and 5%, so the table shrinks and its blocks empty again.
    const bool growing = (step / 1000) % 2 == 0;
    const uint32_t dice = rng() % 100;
    Record r = random_person(rng, "k" + std::to_string(rng() % 3000));
    const std::string key = r.substr(0, 10);
    if (dice < (growing ? 40u : 20u)) {
      const int got = keyed_write_record(t, bytes(r));
      // The model must still be in its state from before the write here, since whether the key was
      // present decides the expected code.
      ASSERT_EQ(got, model.count(key) ? kPxFound : 0);
      model[key] = r;
      plain_current = false;
    } else if (dice < (growing ? 60u : 35u)) {
      const int got = keyed_insert_record_indexed(t, bytes(r));
      // An insert refuses a key that exists and changes nothing, so the plain index keeps its
      // state. emplace likewise leaves an existing entry alone, which is why it needs no test of
      // got.
      ASSERT_EQ(got, model.count(key) ? kPxKeyExists : 0);
      if (got == 0) plain_current = false;
      model.emplace(key, r);
    } else if (dice < 95u && !model.empty()) {
      auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
      // The record's bytes come out of the map entry, so the entry is erased after the table's
      // delete and not before.
      ASSERT_EQ(delete_matching_record(t, bytes(it->second)), 0);
      model.erase(it);
      plain_current = false;
    } else {
      // Reached for dice of 95 and over, and also for a delete when the model is empty, where
      // picking a record would take a remainder by zero.
      ASSERT_EQ(update_maintained_indexes(t), 0);
      plain_current = true;
    }
    TableCheckReport rep;
    ASSERT_TRUE(table_ok(t, &rep));
    ASSERT_EQ(rep.records, model.size());
    ASSERT_EQ(rep.indexes, plain_current ? 3u : 2u);
    if (step % 100 == 0) {
      ASSERT_TRUE(reads_agree(t, model, static_cast<int16_t>(rng() % 40 - 5)));
      plain_current = true;  // a locate rebuilds the stale indexes first
    }
    // The indexes take turns, one per step, because comparing all of them each time would cost
    // three full walks. ca is recognised by its place in ms, so reordering that list breaks the
    // test below. Step 200 compares ca (200 % 3 is 2), just after the locate has rebuilt it.
    const ModelIndex& m = ms[step % ms.size()];
    if (&m != &ms[2] || plain_current) {
      ASSERT_TRUE(index_agrees(t, m));
    }
  }
  ASSERT_EQ(release_table(t), 0);
  ASSERT_EQ(open_table_default(p, &t), kOpenOk);
  // The last step may have left the plain index stale, so it is brought up to date before all
  // three are expected to be current.
  ASSERT_EQ(update_maintained_indexes(t), 0);
  TableCheckReport rep;
  ASSERT_TRUE(table_ok(t, &rep));
  EXPECT_EQ(rep.indexes, 3u);
  for (const ModelIndex& m : ms) EXPECT_TRUE(index_agrees(t, m));
  std::vector<Record> want;
  for (const auto& [k, rec] : model) want.push_back(rec);
  EXPECT_EQ(read_all(t), want);
}

// The model is a vector here because an unkeyed table orders its records by position: record
// number n is model[n - 1].
TEST_F(IndexModel, UnkeyedTableIndexesGoStaleAndRebuildToTheRecords) {
  const uint32_t seed = test_support::test_seed("secondary index model (unkeyed)");
  std::mt19937 rng(seed);
  const std::vector<ModelIndex> ms = {
      {"Qty", index_on({2}, true, false), qty_entry_unkeyed},
      {"City", index_on({3}, false, false), city_entry},
  };
  std::string p = make("U.DB", people_table(false));
  int16_t t = -1;
  ASSERT_EQ(open_table_default(p, &t), kOpenOk);
  std::vector<Record> model;
  for (int i = 0; i < 30; ++i) {
    model.push_back(random_person(rng, "u" + std::to_string(i)));
    ASSERT_EQ(append_record(t, bytes(model.back())), 0);
  }
  build_all(t, ms);
  if (HasFatalFailure()) return;
  // Half the steps of the keyed test.
  const uint32_t steps = steps_wanted() / 2;
  for (uint32_t step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step) + ", seed " + std::to_string(seed));
    // In the growing phase the dice give 55% inserts, 20% changes and 25% deletes. In the other
    // phase it is 25%, 50% and 25%, so the size roughly holds while records are rewritten.
    const bool growing = (step / 500) % 2 == 0;
    const uint32_t dice = rng() % 100;
    const int32_t count = static_cast<int32_t>(model.size());
    Record r = random_person(rng, "u" + std::to_string(step));
    // An empty table always gets an insert. This also keeps the two branches below from taking a
    // remainder by zero.
    if (dice < (growing ? 55u : 25u) || count == 0) {
      // n runs from 1 to count + 1, where count + 1 puts the record after the last one. With 3
      // records, n = 4 is an append.
      const int32_t n = static_cast<int32_t>(rng() % static_cast<uint32_t>(count + 1)) + 1;
      const int got = insert_record_at(t, bytes(r), n);
      // kInsertSplit counts as success too: the record is in the table, so the model takes it in
      // both cases.
      ASSERT_TRUE(got == 0 || got == kInsertSplit) << got;
      model.insert(model.begin() + (n - 1), r);
    } else if (dice < 75u) {
      const int32_t n = static_cast<int32_t>(rng() % static_cast<uint32_t>(count)) + 1;
      ASSERT_EQ(goto_record_number(t, n), 0);
      // The record is changed in place: the cursor goes to it first, the pointer is taken after
      // that move, and note_record_update follows once the new bytes are there.
      uint8_t* at = refresh_record_pointer(t);
      ASSERT_NE(at, nullptr);
      std::memcpy(at, r.data(), r.size());
      ASSERT_EQ(note_record_update(t), 0);
      model[static_cast<size_t>(n - 1)] = r;
    } else {
      const int32_t n = static_cast<int32_t>(rng() % static_cast<uint32_t>(count)) + 1;
      ASSERT_EQ(goto_record_number(t, n), 0);
      ASSERT_EQ(delete_record(t), 0);
      model.erase(model.begin() + (n - 1));
    }
    // Any change of an unkeyed table leaves both indexes stale, never wrong.
    TableCheckReport rep;
    ASSERT_TRUE(table_ok(t, &rep));
    ASSERT_EQ(rep.indexes, 0u);
    ASSERT_EQ(rep.stale, 2u);
    // Rebuilding on every seventh step alone lets several changes pile up on stale indexes between
    // rebuilds. The next step's change makes both stale again.
    if (step % 7 == 0) {
      ASSERT_EQ(update_maintained_indexes(t), 0);
      ASSERT_TRUE(table_ok(t, &rep));
      ASSERT_EQ(rep.indexes, 2u);
      for (const ModelIndex& m : ms) ASSERT_TRUE(index_agrees(t, m));
      ASSERT_EQ(read_all(t), model);
    }
  }
}

}  // namespace
}  // namespace storage_test
