// tests/storage/locate_index_test.cpp: which index a locate uses: the grade
// table, maintained indexes on equal scores, stale indexes left out, and the
// active index first.
#include "storage/locate_index.h"

#include <gtest/gtest.h>

#include <vector>

#include "storage/record.h"
#include "storage/secondary_index_registry.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "tests/storage/index_registry_support.h"
#include "tests/storage/table_fixture.h"

namespace storage_test {
namespace {

using namespace storage;

// Adds one step to TableTest: open a table and register descriptors in the order of the list. That
// order is what the expected positions below count in, starting at 0.
class LocateIndexTest : public TableTest {
 protected:
  int16_t open_with(const std::vector<IndexDescriptor>& ds, const char* name = "A.DB") {
    int16_t t = -1;
    // ASSERT_EQ needs a void function and this one returns the table, so a failed open is recorded
    // and the run goes on with whatever t holds.
    EXPECT_EQ(open_table_default(make(name), &t), 0);
    for (const auto& d : ds) EXPECT_EQ(add_index_descriptor(t, d), 0);
    return t;
  }
};

// One index on (2, 3, 4) is graded against several field lists. Order and repeats count: (2, 3)
// gets the full grade, while (3, 2) and (2, 3, 2, 3) get the partial one although the index holds
// every field they name.
TEST_F(LocateIndexTest, GradeTable) {
  const int16_t t = open_with({descriptor("A", 10, {2, 3, 4})});
  struct Case { const char* name; std::vector<uint8_t> fields; int grade; };
  const Case cases[] = {
    {"(2, 3) under (2, 3, 4)", {2, 3}, kGradeAllFields},
    {"(2, 5)", {2, 5}, kGradeSomeFields},
    {"(5)", {5}, kGradeNoFields},
    {"(2, 3, 4)", {2, 3, 4}, kGradeAllFields},
    {"(3, 2): the last place of field 2", {3, 2}, kGradeSomeFields},
    {"(2, 3, 2, 3): the last 2 starts the run", {2, 3, 2, 3}, kGradeSomeFields},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int position = -1, grade = -1;
    // The call succeeds with position 0 even for (5), a field the index lacks, so callers must
    // read the grade to learn whether the index helps.
    ASSERT_EQ(index_match_grade(t, c.fields.data(), static_cast<int>(c.fields.size()), &position, &grade), 0);
    EXPECT_EQ(grade, c.grade);
    EXPECT_EQ(position, 0);
  }
}

TEST_F(LocateIndexTest, BestScoreWinsAndMaintainedTakesATie) {
  IndexDescriptor stale = descriptor("S", 30, {2, 3});
  // S covers the same fields as C and is registered before it, so if stale descriptors were scored
  // the two would compete for the (2, 3) request.
  stale.current = 0;
  const int16_t t = open_with({descriptor("A", 10, {2}), stale, descriptor("B", 20, {2}, true, true),
                               descriptor("C", 40, {2, 3})});
  const uint8_t fields[] = {2, 3};
  int position = -1, grade = -1;
  ASSERT_EQ(index_match_grade(t, fields, 2, &position, &grade), 0);
  EXPECT_EQ(position, 3);  // the stale (2, 3) index is passed over
  EXPECT_EQ(grade, kGradeAllFields);
  // A count of 1 cuts the request down to field 2, which A, B and C all start with.
  ASSERT_EQ(index_match_grade(t, fields, 1, &position, &grade), 0);
  EXPECT_EQ(position, 2);  // equal scores: the maintained one
  const int16_t bare = open_with({}, "BARE.DB");
  EXPECT_EQ(index_match_grade(bare, fields, 2, &position, &grade), -1);
}

TEST_F(LocateIndexTest, ChooseLocatePrefersTheActiveIndex) {
  const int16_t t = open_with({descriptor("A", 10, {3}), descriptor("B", 20, {1, 2}), descriptor("C", 30, {2, 1})});
  int position = -1;
  int16_t x = -1, y = -1;
  // The count 2 asks for the table's first two fields in either order: (1, 2) and (2, 1) both
  // serve, while A on field 3 does not.
  choose_locate_index(t, 2, &position, &x, &y);
  EXPECT_EQ(position, 1);  // (1, 2) and (2, 1) score 2; the first seen stays
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 21);
  // 30 is C, which only ties with B on score; being active is enough to win.
  open_table_entry(t)->active_index = 30;
  choose_locate_index(t, 2, &position, &x, &y);
  EXPECT_EQ(x, 30);
  open_table_entry(t)->active_index = 10;  // its first field 3 is past the count
  choose_locate_index(t, 2, &position, &x, &y);
  EXPECT_EQ(x, 20);
  const int16_t bare = open_with({}, "BARE.DB");
  // x still holds 20 from the call above, so the -1 expected below has to be written by this call.
  choose_locate_index(bare, 2, &position, &x, &y);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(x, -1);
}

// Field 3 shows the effect of the active index. With none active, B starts with 3 and the search
// is secondary; with A (2, 3) active, 3 is not its first field and the answer is a scan, although
// B could still serve.
TEST_F(LocateIndexTest, ChooseSearchIndexTable) {
  IndexDescriptor stale = descriptor("S", 50, {4});
  stale.current = 0;
  const int16_t t = open_with({descriptor("A", 10, {2, 3}), descriptor("B", 20, {3}), stale});
  struct Case { const char* name; std::vector<uint8_t> fields; int16_t active; int want; };
  const Case cases[] = {
    {"field 1 of a keyed table", {3, 1}, -1, kSearchPrimary},
    {"first field of an index", {3}, -1, kSearchSecondary},
    {"only a later field of an index", {5}, -1, kSearchScan},
    {"first field of a stale index only", {4}, -1, kSearchScan},
    {"the active index decides: served", {2}, 10, kSearchSecondary},
    {"the active index decides: not served", {3}, 10, kSearchScan},
    {"no fields", {}, -1, kSearchScan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one open table, so each sets the active index again; -1 means none.
    open_table_entry(t)->active_index = c.active;
    EXPECT_EQ(choose_search_index(t, c.fields.data(), static_cast<int>(c.fields.size())), c.want);
  }
  const std::vector<uint8_t> two = {2};
  EXPECT_EQ(choose_search_index(open_with({}, "BARE.DB"), two.data(), 1), kSearchScan);
}

// What the form view reports: a linked detail's table and range, and the
// tables holding undo entries.
struct FormSeen {
  // A negative table means no linked detail: the hook then returns false and leaves its outputs
  // alone.
  int16_t detail = -1;
  int32_t first = 0, count = 0;
  int16_t undo = -1;
};
// The hook lambdas capture nothing, so they reach the current case's values through this one
// object.
FormSeen& form_seen() {
  static FormSeen f;
  return f;
}

TEST_F(LocateIndexTest, TheFormsDetailAndATableWithUndoEntriesAreSearchedByScan) {
  const int16_t t = open_with({descriptor("A", 10, {2, 3})});
  const int16_t other = open_with({}, "O.DB");
  SearchFormHooks& h = storage_state().indexes.form;
  h.linked_detail = [](int16_t* table, int32_t* first, int32_t* count) {
    if (form_seen().detail < 0) return false;
    *table = form_seen().detail;
    *first = form_seen().first;
    *count = form_seen().count;
    return true;
  };
  h.has_undo_entries = [](int16_t table) { return table == form_seen().undo; };
  struct Case { const char* name; FormSeen form; std::vector<uint8_t> fields; int want; };
  const Case cases[] = {
      {"no form: the primary index", {}, {1}, kSearchPrimary},
      {"no form: the secondary index", {}, {2}, kSearchSecondary},
      {"the linked detail", {t, 5, 3, -1}, {1}, kSearchScan},
      {"the linked detail, an indexed field", {t, 5, 3, -1}, {2}, kSearchScan},
      {"another table is the detail", {other, 5, 3, -1}, {2}, kSearchSecondary},
      {"undo entries", {-1, 0, 0, t}, {1}, kSearchScan},
      {"another table's undo entries", {-1, 0, 0, other}, {2}, kSearchSecondary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hooks read form_seen() when they are called, so assigning it switches the case without
    // installing them again.
    form_seen() = c.form;
    EXPECT_EQ(choose_search_index(t, c.fields.data(), static_cast<int>(c.fields.size())), c.want);
    EXPECT_EQ(table_is_linked_detail(t), c.form.detail == t ? 1 : 0);
  }
  // The range: the detail's while one is active, whatever the table; else the whole table.
  form_seen() = {other, 5, 3, -1};
  int32_t first = 0, last = 0;
  // The last record is first + count - 1: 5 + 3 - 1 = 7.
  table_record_range(t, &first, &last);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(last, 7);
  struct Edge { int32_t record; int outside; };
  // Both ends belong to the range: 5 and 7 are inside, 4 and 8 outside.
  for (const Edge& e : {Edge{4, 1}, Edge{5, 0}, Edge{7, 0}, Edge{8, 1}}) EXPECT_EQ(outside_detail_range(e.record), e.outside) << e.record;
  form_seen() = {};
  table_record_range(t, &first, &last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, static_cast<int32_t>(table_record_count(t)));
  // With no linked detail there is no range to be outside of, whatever the record number.
  EXPECT_EQ(outside_detail_range(1000), 0);
  // The hooks sit in the shared storage state; clearing them keeps this form out of later
  // searches.
  h = {};
}

}  // namespace
}  // namespace storage_test
