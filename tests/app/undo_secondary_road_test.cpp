// tests/app/undo_secondary_road_test.cpp: undoing changes to a table with a
// maintained secondary index, through the program's wiring and the built
// DUVUVAV.CNF, headless: Cancel in Edit, Ctrl-U in Edit, Ctrl-U in CoEdit on
// a record in hand and on one already posted, for a change of an indexed
// value and for a change of the key, alone and on a shared directory; and a
// log undone through the primary index outside Edit. Afterwards the index
// is current, the table check holds each of its entries against the
// records, and a search through it finds the value the record holds again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "modes/undo_log.h"
#include "storage/index_search.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "storage/undo_replay.h"
#include "system/system_state.h"
#include "tests/app/shared_desk_support.h"
#include "tests/modes/main_mode_support.h"
#include "views/views_state.h"

namespace {

using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr int kCtrlBackspace = 127, kCtrlU = 21;
constexpr int kCityField = 3;  // Cust No, Name, City

struct UndoCase {
  const char* what;
  int enter;            // the key that starts the mode
  int column;           // the column changed on record 1
  const char* typed;    // its new value
  bool post;            // Down before the undo (CoEdit: the change posted)
  std::vector<int> undo;  // the keys that take the change back
};

const UndoCase kUndoCases[] = {
    {"EditCancelOfACity", kKeyF9, 3, "Zurich", false, {kKeyF10, 'C'}},
    {"EditCancelOfAKey", kKeyF9, 1, "C199", false, {kKeyF10, 'C'}},
    {"EditUndoOfACity", kKeyF9, 3, "Zurich", true, {kKeyUp, kCtrlU}},
    {"EditUndoOfAKey", kKeyF9, 1, "C199", true, {kCtrlU}},
    {"CoEditUndoOfAPostedCity", kKeyAltF9, 3, "Zurich", true, {kKeyUp, kCtrlU}},
    {"CoEditUndoOfAPostedKey", kKeyAltF9, 1, "C199", true, {kCtrlU}},
    {"CoEditUndoInHand", kKeyAltF9, 3, "Zurich", false, {kCtrlU}},
};

void PrintTo(const UndoCase& c, std::ostream* o) { *o << c.what; }

// The parameter's second half: the desktop joined to a shared directory
// with another user's process on it (the table's stale indexes are then
// not rebuilt behind the other users' backs).
class UndoSecondary : public MainModeDesk, public ::testing::WithParamInterface<std::tuple<UndoCase, bool>> {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    if (!std::get<1>(GetParam())) return;
    app_test::join_shared_desk(dir_.path(), "editor", &other_);
    if (HasFatalFailure()) return;
    shared_ = true;
  }
  void TearDown() override {
    if (shared_) (void)storage::share::net_release_all();
    MainModeDesk::TearDown();
  }
  share_test::Member other_;
  bool shared_ = false;
};

std::string city_of(int16_t t, int32_t n) {
  if (storage::goto_record_number(t, n) != 0) return "<none>";
  const uint8_t* r = storage::refresh_record_pointer(t);
  const storage::FieldDescriptor& f = storage::open_table_entry(t)->fields[kCityField - 1];
  return std::string(reinterpret_cast<const char*>(r + f.offset), strnlen(reinterpret_cast<const char*>(r + f.offset), f.width));
}

// CUSTOMER with a maintained index on City: its open-table index.
int16_t customers_with_city_index(const std::string& dir) {
  int16_t t = -1, x = -1, y = -1;
  EXPECT_EQ(storage::open_table_default(dir + "/CUSTOMER.DB", &t), storage::kOpenOk);
  storage::NewIndex ix;
  ix.fields = {kCityField};
  ix.maintained = true;
  EXPECT_EQ(storage::build_secondary_index(t, ix, false, &x, &y), storage::kBuildDone);
  return t;
}

// The index current, each of its entries held against the records by the
// table check, and a search through it finding the city on its record (0:
// the city is in no record).
void expect_index_in_step(int16_t t, uint32_t records, const std::vector<std::pair<std::string, int32_t>>& cities) {
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check(t, &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
  EXPECT_EQ(report.stale, 0u);
  EXPECT_EQ(report.indexes, 1u);
  EXPECT_EQ(report.records, records);
  for (const auto& [city, at] : cities) {
    SCOPED_TRACE(city);
    uint8_t value[15] = {};
    std::memcpy(value, city.data(), city.size());
    if (at == 0) {
      EXPECT_NE(storage::index_locate_first(t, kCityField, value), 0);
      continue;
    }
    ASSERT_EQ(storage::index_locate_first(t, kCityField, value), 0);
    EXPECT_EQ(storage::open_table_entry(t)->position, at);
  }
}

TEST_P(UndoSecondary, AnUndoneChangeLeavesTheMaintainedIndexEqualToItsRecords) {
  const UndoCase& c = std::get<0>(GetParam());
  (void)customers_with_city_index(dir_.str());
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  view("CUSTOMER");
  keys({c.enter});
  for (int i = 0; i < c.column; ++i) keys({kKeyRight});
  keys({kCtrlBackspace});
  type(c.typed);
  keys({kKeyEnter});
  if (c.post) keys({kKeyDown});
  desk_turns();
  const int16_t t = table_named("CUSTOMER.DB");
  ASSERT_GE(t, 0);
  for (int k : c.undo) keys({k});
  desk_turns();
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(city_of(t, 1), "Portsmouth");
  expect_index_in_step(t, 6, {{"Portsmouth", 1}, {"Zurich", 0}});
}

// Outside Edit a keyed table's log is undone through its primary index
// (DataEntry's, here on a table that has a maintained index): an insert, a
// deletion and a change, each undone for good, leave the index in step.
class UndoByKey : public MainModeDesk {};

TEST_F(UndoByKey, ChangesUndoneThroughThePrimaryIndexKeepTheMaintainedIndexInStep) {
  const int16_t t = customers_with_city_index(dir_.str());
  ASSERT_GE(t, 0);
  sys::set_interface_mode(modes::kDataEntryMode);
  const int16_t px = storage::open_table_entry(t)->primary_index;
  const uint16_t size = storage::table_record_size(t);
  const auto record_of = [&](const char* key) {
    std::vector<uint8_t> r(size, 0);
    std::memcpy(r.data(), key, 4);
    EXPECT_EQ(storage::px_descend_to_key(px, t, r.data(), 0), storage::kPxFound) << key;
    const uint8_t* stored = storage::refresh_record_pointer(t);
    return std::vector<uint8_t>(stored, stored + size);
  };
  const storage::FieldDescriptor& city = storage::open_table_entry(t)->fields[kCityField - 1];
  // A new customer in Zurich.
  std::vector<uint8_t> added = record_of("C101");
  std::memcpy(added.data(), "C150", 4);
  std::memset(added.data() + city.offset, 0, city.width);
  std::memcpy(added.data() + city.offset, "Zurich", 6);
  ASSERT_EQ(storage::keyed_write_record(t, added.data()), 0);
  (void)record_of("C150");
  ASSERT_EQ(modes::log_undo_entry(t, storage::kUndoInsert), 0);
  // C103 (Aberdeen) deleted.
  const std::vector<uint8_t> gone = record_of("C103");
  ASSERT_EQ(modes::log_undo_entry(t, storage::kUndoDelete), 0);
  ASSERT_EQ(storage::delete_matching_record(t, gone.data()), 0);
  // C101 moves from Portsmouth to Geneva.
  std::vector<uint8_t> moved = record_of("C101");
  ASSERT_EQ(modes::log_undo_entry(t, storage::kUndoOldImage), 0);
  std::memset(moved.data() + city.offset, 0, city.width);
  std::memcpy(moved.data() + city.offset, "Geneva", 6);
  ASSERT_EQ(storage::keyed_write_record(t, moved.data()), storage::kPxFound);
  expect_index_in_step(t, 6, {{"Geneva", 1}, {"Aberdeen", 0}, {"Zurich", 6}});
  for (int i = 0; i < 3; ++i) ASSERT_GE(modes::undo_table_change(t, 1), 0) << i;
  EXPECT_EQ(storage::table_record_count(t), 6u);
  EXPECT_EQ(city_of(t, 1), "Portsmouth");
  EXPECT_EQ(city_of(t, 3), "Aberdeen");
  expect_index_in_step(t, 6, {{"Portsmouth", 1}, {"Aberdeen", 3}, {"Zurich", 0}, {"Geneva", 0}});
  EXPECT_TRUE(h_.internal_errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Undo, UndoSecondary, ::testing::Combine(::testing::ValuesIn(kUndoCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<UndoCase, bool>>& i) {
                           return std::string(std::get<0>(i.param).what) + (std::get<1>(i.param) ? "Shared" : "Alone");
                         });

}  // namespace
