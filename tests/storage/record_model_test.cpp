// tests/storage/record_model_test.cpp: random inserts, changes and deletes
// on keyed and unkeyed tables against an in-memory model, with the table
// check after every step, across block splits, merges and index growth and
// shrinking; the table reopened at the end holds the same records.
// DUV_SEED replays a run and DUV_MODEL_OPS lengthens it.
#include <gtest/gtest.h>

#include "tests/support/random_seed.h"

#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "tests/storage/record_support.h"

namespace storage_test {
namespace {

using namespace storage;

// An unset or an empty variable gives the fallback. Text that does not begin with a number comes
// back from strtoul as 0, not as the fallback.
uint32_t env_or(const char* name, uint32_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

// A table shape with the way its records are made from a key number and a
// payload number.
struct Shape {
  // Shown in failure traces, and its first letter picks the file name: 'u' gives "U", any other
  // letter gives "K".
  const char* name;
  // Fields as type, width and name, followed by the number of leading fields that form the key; 0
  // makes the table unkeyed.
  NewTable spec;
  int key_range;     // keys are drawn from 0 .. key_range - 1
  int min_levels;    // the index must have grown at least this high
  // Null marks an unkeyed shape, which the test sends to run_unkeyed instead of run_keyed.
  void (*fill)(Record* r, int key, int payload);
};

// Zero padding makes the byte order of the keys equal to their numeric order. The 250-byte key
// makes each index entry large, so 900 possible keys are enough to demand three levels. The modulo
// keeps the payload within an int16_t.
void fill_wide(Record* r, int key, int payload) {  // A250 key, S, D
  char k[16];
  std::snprintf(k, sizeof k, "K%06d", key);
  put_alpha(r, 0, 250, k);
  put_short(r, 250, static_cast<int16_t>(payload % 30000));
  put_long(r, 252, 700000 + payload);
}
// With 6000 possible keys the stored values run from -3000 to 2999, so the order of negative and
// positive keys is tested too. The model sorts by stored bytes, so the stored form has to sort as
// the table does.
void fill_short_key(Record* r, int key, int payload) {  // S key, N, A10
  put_short(r, 0, static_cast<int16_t>(key - 3000));
  put_double(r, 2, payload * 0.25 - 17.0);
  put_alpha(r, 10, 10, "p" + std::to_string(payload));
}
// Quotient and remainder by 7 together identify the key number, and neither does alone: key 16
// gives group 2 * 1000 - 50000 = -48000 and code "k2", while key 17 shares the group and has code
// "k3".
void fill_composite(Record* r, int key, int payload) {  // L and A8 key, $, A120
  put_long(r, 0, (key / 7) * 1000 - 50000);
  put_alpha(r, 4, 8, "k" + std::to_string(key % 7));
  put_double(r, 12, payload / 100.0);
  put_alpha(r, 20, 120, "payload " + std::to_string(payload));
}

// The offsets written out in the fill functions are the sums of the widths before each field here,
// so a changed width or field order must be changed in both places.
const Shape kShapes[] = {
    {"wide alpha key", {{{1, 250, "Key"}, {3, 2, "Qty"}, {2, 4, "When"}}, 1}, 900, 3, fill_wide},
    {"short key", {{{3, 2, "Key"}, {6, 8, "Amount"}, {1, 10, "Note"}}, 1}, 6000, 1, fill_short_key},
    {"long and alpha key", {{{2, 4, "Group"}, {1, 8, "Code"}, {5, 8, "Price"}, {1, 120, "Text"}}, 2}, 2500, 2,
     fill_composite},
    {"unkeyed", {{{1, 30, "Name"}, {2, 4, "Serial"}, {6, 8, "Amount"}}, 0}, 0, 0, nullptr},
};

class RecordModel : public TableTest {
 public:
  void SetUp() override {
    TableTest::SetUp();
    storage::block_cache_setup(4096 * 8);  // small enough that blocks are evicted and read back
  }
  // Every record in order and a sample of positions against the model.
  void compare(int16_t t, const std::vector<Record>& want, std::mt19937& rng) {
    // A failed ASSERT returns from this helper only; callers that must stop have to ask for a
    // fatal failure themselves.
    ASSERT_EQ(read_all(t), want);
    // An empty model skips the sampling, which also keeps the modulo below from dividing by zero.
    for (int i = 0; i < 20 && !want.empty(); ++i) {
      // Record numbers start at 1 and the vector at 0, hence the + 1 here and the n - 1 in the
      // lookup.
      int32_t n = static_cast<int32_t>(rng() % want.size()) + 1;
      ASSERT_EQ(goto_record_number(t, n), 0);
      ASSERT_EQ(open_table_entry(t)->position, n);
      ASSERT_EQ(record_under_cursor(t), want[static_cast<size_t>(n - 1)]) << "record " << n;
    }
  }
};

// std::map walks its keys in string order, which compares bytes as unsigned values, so the result
// is in the order in which read_all should find the records.
std::vector<Record> values_of(const std::map<std::string, Record>& m) {
  std::vector<Record> v;
  for (const auto& [k, r] : m) v.push_back(r);
  return v;
}

// After a delete the cursor stands on the record that followed (the last
// one when none did), and the cursor and the descent path are where the
// descent by counts to that record number puts them.
void expect_cursor_as_by_counts(int16_t t, int32_t n, const Record& want) {
  // e refers to the live entry and changes with the next move, so the state after the delete is
  // copied into before, and the descent path into path, ahead of goto_record_number.
  const OpenTableEntry& e = *open_table_entry(t);
  const OpenTableEntry before = e;
  const IndexPath path = storage_state().tables.px_path;
  ASSERT_EQ(e.position, n);
  ASSERT_EQ(record_under_cursor(t), want);
  ASSERT_EQ(goto_record_number(t, n), 0);
  EXPECT_EQ(e.block, before.block);
  EXPECT_EQ(e.offset, before.offset);
  EXPECT_EQ(e.record_number, before.record_number);
  EXPECT_EQ(e.record_slot, before.record_slot);
  const IndexPath& again = storage_state().tables.px_path;
  ASSERT_EQ(again.levels, path.levels);
  // The levels count from 1. Their number is asserted equal first, so both paths are compared over
  // the same entries.
  for (int l = 1; l <= path.levels; ++l) {
    SCOPED_TRACE("level " + std::to_string(l));
    EXPECT_EQ(again.at[l].block, path.at[l].block);
    EXPECT_EQ(again.at[l].offset, path.at[l].offset);
    EXPECT_EQ(again.at[l].rightmost, path.at[l].rightmost);
  }
}

// The ASSERT macros need a function returning void, so the highest level seen and the final model
// go back through pointers.
void run_keyed(RecordModel* self, const Shape& s, int16_t t, uint32_t ops, std::mt19937& rng, int* max_levels,
               std::map<std::string, Record>* model) {
  int16_t ix = open_table_entry(t)->primary_index;
  ASSERT_GE(ix, 0);
  // The key fields come first in every shape, so the first k bytes of a stored record are its key
  // and serve as the model's map key.
  const size_t k = static_cast<size_t>(px_key_bytes(t));
  const size_t size = table_record_size(t);
  int payload = 0;
  for (uint32_t step = 0; step < ops; ++step) {
    // Phases of 3000 steps alternate: 0 to 2999 grow the table, 3000 to 5999 shrink it. Of 100
    // throws a growing phase gives 65 to inserts, 15 to writes and 20 to deletes; a shrinking one
    // gives 30, 15 and 55.
    bool growing = (step / 3000) % 2 == 0;
    uint32_t dice = rng() % 100;
    Record r(size, '\0');
    // The payload rises with every step, so a record written again under an existing key differs
    // from the stored one and a lost overwrite shows up.
    s.fill(&r, static_cast<int>(rng() % static_cast<uint32_t>(s.key_range)), ++payload);
    std::string key = r.substr(0, k);
    if (dice < (growing ? 65u : 30u)) {
      int got = px_insert_record(ix, t, bytes(r));
      if (model->count(key)) {
        ASSERT_EQ(got, kPxKeyExists) << "step " << step;  // refused: the stored record stays
      } else {
        ASSERT_EQ(got, 0) << "step " << step;
        ASSERT_EQ(record_under_cursor(t), r);
        // The expected position is the number of smaller keys plus 1. Inserting B between A and C
        // finds C by lower_bound at distance 1, so B must be record 2. The model receives the
        // record only afterwards.
        ASSERT_EQ(open_table_entry(t)->position,
                  static_cast<int32_t>(std::distance(model->begin(), model->lower_bound(key))) + 1);
        (*model)[key] = r;
      }
    } else if (dice < (growing ? 80u : 45u)) {
      // Unlike the insert above, this call replaces a record whose key exists and reports kPxFound
      // for it; a new key gives 0. The model takes the record in both cases.
      int got = keyed_write_record(t, bytes(r));
      ASSERT_EQ(got, model->count(key) ? kPxFound : 0) << "step " << step;
      (*model)[key] = r;
    } else if (model->count(key) == 0) {
      ASSERT_NE(delete_matching_record(t, bytes(r)), 0) << "step " << step;  // nothing to delete
    } else {
      // The drawn key only decided that something is deleted; the victim is any record of the
      // model. The model holds at least that key, so the modulo is never by zero.
      auto it = std::next(model->begin(), static_cast<long>(rng() % model->size()));
      ASSERT_EQ(delete_matching_record(t, bytes(it->second)), 0) << "step " << step;
      it = model->erase(it);
      if (!model->empty()) {
        // Deleting the last of five records leaves the iterator at the end; stepping back names
        // the fourth, and position 4 is expected.
        if (it == model->end()) --it;
        SCOPED_TRACE("after the delete of step " + std::to_string(step));
        expect_cursor_as_by_counts(t, static_cast<int32_t>(std::distance(model->begin(), it)) + 1, it->second);
      }
    }
    TableCheckReport rep;
    ASSERT_TRUE(table_ok(t, &rep)) << "step " << step;
    ASSERT_EQ(rep.records, model->size());
    // The maximum is kept over the whole run because a shrinking phase can lower the index again
    // before the end.
    if (rep.levels > *max_levels) *max_levels = rep.levels;
    // The full comparison reads the whole table, so it runs only on every 500th step, while the
    // table check runs on each.
    if (step % 500 == 0) self->compare(t, values_of(*model), rng);
    // A fatal failure inside compare or expect_cursor_as_by_counts has only left that helper, so
    // the loop must stop here.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Record n of the table is element n - 1 of the model; with no key, the position alone identifies
// a record.
void run_unkeyed(RecordModel* self, int16_t t, uint32_t ops, std::mt19937& rng, std::vector<Record>* model) {
  const size_t size = table_record_size(t);
  for (uint32_t step = 0; step < ops; ++step) {
    bool growing = (step / 3000) % 2 == 0;
    uint32_t dice = rng() % 100;
    Record r(size, '\0');
    put_alpha(&r, 0, 30, "n" + std::to_string(rng()));
    put_long(&r, 30, static_cast<int32_t>(step));
    int32_t count = static_cast<int32_t>(model->size());
    // An empty table always gets an insert, which also protects the two modulo operations by count
    // below. Throws of 75 and above delete in both phases; the phases differ in how they share the
    // rest between inserts and changes.
    if (dice < (growing ? 60u : 30u) || count == 0) {
      // With 4 records n runs from 1 to 5, where 5 is one past the last and appends.
      int32_t n = static_cast<int32_t>(rng() % static_cast<uint32_t>(count + 1)) + 1;
      int got = insert_record_at(t, bytes(r), n);
      // Both results mean that the record was stored; kInsertSplit only adds that it did not
      // simply fit into its block.
      ASSERT_TRUE(got == 0 || got == kInsertSplit) << "step " << step << " got " << got;
      model->insert(model->begin() + (n - 1), r);
    } else if (dice < 75u) {
      int32_t n = static_cast<int32_t>(rng() % static_cast<uint32_t>(count)) + 1;
      ASSERT_EQ(goto_record_number(t, n), 0);
      uint8_t* p = refresh_record_pointer(t);
      ASSERT_NE(p, nullptr);
      // The bytes are overwritten in place through the record pointer, so note_record_update must
      // follow to tell the storage code of the change.
      std::memcpy(p, r.data(), size);
      ASSERT_EQ(note_record_update(t), 0);
      (*model)[static_cast<size_t>(n - 1)] = r;
    } else {
      int32_t n = static_cast<int32_t>(rng() % static_cast<uint32_t>(count)) + 1;
      ASSERT_EQ(goto_record_number(t, n), 0);
      ASSERT_EQ(delete_record(t), 0) << "step " << step;
      model->erase(model->begin() + (n - 1));
    }
    TableCheckReport rep;
    ASSERT_TRUE(table_ok(t, &rep)) << "step " << step;
    ASSERT_EQ(rep.records, model->size());
    if (step % 500 == 0) self->compare(t, *model, rng);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST_F(RecordModel, RandomChangesAgreeWithTheModelAndSurviveAReopen) {
  const uint32_t seed = test_support::test_seed("record model");
  const uint32_t ops = env_or("DUV_MODEL_OPS", 6000);
  std::printf("record model: %u steps per table (DUV_MODEL_OPS lengthens a run)\n", ops);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(std::string(s.name) + ", seed " + std::to_string(seed));
    // Each shape starts from the same seed, so its run does not depend on how many numbers the
    // shapes before it drew.
    std::mt19937 rng(seed);
    // The shape's index keeps the names apart: K0.DB, K1.DB, K2.DB and U3.DB.
    std::string p = make((std::string(s.name[0] == 'u' ? "U" : "K") + std::to_string(&s - kShapes) + ".DB").c_str(), s.spec);
    int16_t t = -1;
    ASSERT_EQ(open_table_default(p, &t), 0);
    std::vector<Record> want;
    if (s.fill) {
      std::map<std::string, Record> model;
      int max_levels = 0;
      run_keyed(this, s, t, ops, rng, &max_levels, &model);
      if (HasFatalFailure()) return;
      EXPECT_GE(max_levels, s.min_levels);
      want = values_of(model);
    } else {
      run_unkeyed(this, t, ops, rng, &want);
      if (HasFatalFailure()) return;
    }
    compare(t, want, rng);
    // The table is released and opened anew, so the second comparison no longer rests on the
    // open-table entry used during the run.
    ASSERT_EQ(release_table(t), 0);
    ASSERT_EQ(open_table_default(p, &t), 0);
    EXPECT_TRUE(table_ok(t));
    compare(t, want, rng);
    ASSERT_EQ(release_table(t), 0);
  }
}

}  // namespace
}  // namespace storage_test
