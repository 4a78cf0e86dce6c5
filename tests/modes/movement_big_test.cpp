// tests/modes/movement_big_test.cpp: every cursor key on a table of 10,000
// records on the headless desktop (the program's wiring, the built resource
// file, a table written by the storage engine): at the first and the last
// record and a screenful from either end, what each key makes current and
// shows, with the screen at both ends held against its snapshot; and a
// posting refusal in Edit keeping every key where it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modes/modes_state.h"
#include "modes/movement.h"
#include "storage/keyed_add.h"
#include "storage/record.h"
#include "storage/share/coedit.h"
#include "storage/stored_value.h"
#include "system/system_state.h"
#include "tests/modes/movement_keys.h"
#include "tests/views/table_view_support.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"
#include "vm/vm_state.h"

namespace {

using namespace movement_test;

constexpr int kRecords = 10000;
// Name A12, City A16, Code S: record i holds "Name<i>", "City<i>" and i % 30000.
const storage::NewTable kWide{{{1, 12, "Name"}, {1, 16, "City"}, {3, 2, "Code"}}, 0};

struct Place {
  int32_t record, column, first_shown;
  bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Place& p) {
  return os << "{record " << p.record << ", column " << p.column << ", first shown " << p.first_shown << "}";
}

class BigTable : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    sys::system_state().startup.interface_mode = 128;
    vm::vm_state().interp.run_mode = 0;
    const int16_t t = views_test::make_table(db("BIG.DB"), kWide, kRecords, [](int i, uint8_t* r) {
      const std::string n = "Name" + std::to_string(i + 1), c = "City" + std::to_string(i + 1);
      std::memcpy(r, n.data(), n.size());
      std::memcpy(r + 12, c.data(), c.size());
      storage::store_short(int16_t((i + 1) % 30000), r + 28);
    });
    (void)storage::release_table(t);
    ASSERT_EQ(views::add_table_image(db("BIG.DB")), views::kAddDone);
  }
  void TearDown() override {
    views::WaitState& w = views::wait_state();
    w.scroll_lock_state = 0;
    w.level_scope = w.statement_scope = views::kScopeNone;
    sys::system_state().startup.interface_mode = 128;
    views::views_state().edit_session = false;
  }
  static views::ImageRecord& im() { return views::views_state().images[0]; }
  static void stand(const Place& p) {
    im().current_record = p.record;
    im().current_column = int16_t(p.column);
    im().first_shown = p.first_shown;
    im().first_column = 0;
    views::redraw_image_if_open(0);
    views::update_image_view(0);
  }
  static Place place() { return {im().current_record, im().current_column, im().first_shown}; }
};

TEST_F(BigTable, EveryKeyAtTheEdgesOfTenThousandRecords) {
  ASSERT_EQ(views::image_record_count(0), kRecords);
  const int32_t rows = int32_t(im().rows_shown) - 1;
  ASSERT_EQ(rows, 20);
  const int32_t last_top = kRecords - rows + 1;  // 9981: the last record on the bottom row
  struct Case {
    KeyCase key;
    Place from, to;
    bool beeps;
  };
  const Case cases[] = {
      // The first record.
      {kUpKey, {1, 1, 1}, {1, 1, 1}, true},
      {kPgUpKey, {1, 1, 1}, {1, 1, 1}, true},
      {kHomeKey, {1, 2, 1}, {1, 2, 1}, false},
      {kLeftKey, {1, 0, 1}, {1, 0, 1}, true},
      {kShiftTabKey, {1, 0, 1}, {1, 0, 1}, true},
      {kDownKey, {1, 1, 1}, {2, 1, 1}, false},
      {kPgDnKey, {1, 1, 1}, {21, 1, 21}, false},
      {kEndKey, {1, 1, 1}, {kRecords, 1, last_top}, false},
      {kCtrlHomeKey, {1, 3, 1}, {1, 0, 1}, false},
      {kCtrlEndKey, {1, 0, 1}, {1, 3, 1}, false},        // the last field also first shown
      {kCtrlLeftKey, {1, 0, 1}, {1, 0, 1}, true},
      {kCtrlRightKey, {1, 1, 1}, {1, 1, 1}, true},      // every column already in sight
      {kCtrlPgUpKey, {1, 1, 1}, {1, 1, 1}, true},       // needs Scroll Lock
      {kCtrlPgDnKey, {1, 1, 1}, {1, 1, 1}, true},
      {kTabKey, {1, 3, 1}, {2, 0, 1}, false},
      // A screenful from the start and from the end.
      {kPgUpKey, {25, 2, 21}, {1, 2, 1}, false},
      {kPgDnKey, {last_top - 1, 1, last_top - 1}, {kRecords, 1, kRecords}, false},  // just a screenful left
      {kPgDnKey, {last_top, 1, last_top}, {last_top, 1, last_top}, true},  // fewer than a screenful below
      {kUpKey, {last_top, 1, last_top}, {last_top - 1, 1, last_top - 1}, false},
      // The last record.
      {kDownKey, {kRecords, 1, last_top}, {kRecords, 1, last_top}, true},
      {kRightKey, {kRecords, 3, last_top}, {kRecords, 3, last_top}, true},
      {kTabKey, {kRecords, 3, last_top}, {kRecords, 3, last_top}, true},
      {kEndKey, {kRecords, 2, last_top}, {kRecords, 2, last_top}, false},
      {kHomeKey, {kRecords, 2, last_top}, {1, 2, 1}, false},
      {kUpKey, {kRecords, 1, last_top}, {kRecords - 1, 1, last_top}, false},
      {kLeftKey, {kRecords, 0, last_top}, {kRecords - 1, 3, last_top}, false},
      {kPgUpKey, {kRecords, 1, last_top}, {last_top - rows, 1, last_top - rows}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key.name) + " from record " + std::to_string(c.from.record) + " column " +
                 std::to_string(c.from.column));
    stand(c.from);
    const int beeps = h_.beeps();
    EXPECT_EQ(c.key.routine(c.key.key), 0);
    EXPECT_EQ(place(), c.to);
    EXPECT_EQ(h_.beeps() - beeps, c.beeps ? 1 : 0);
    const std::string n = std::to_string(c.to.record);
    EXPECT_TRUE(h_.find_text(n + " of " + std::to_string(kRecords)).found()) << n;
    EXPECT_EQ(storage::open_table_entry(im().table_slot)->record_number, c.to.record);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(BigTable, TheScreenAtBothEnds) {
  EXPECT_EQ(modes::image_cmd_end(kEnd), 0);
  EXPECT_EQ(im().current_record, kRecords);
  test_support::expect_snapshot(h_.snapshot(), "modes/fixtures/big_table_end.txt");
  EXPECT_EQ(modes::image_cmd_home(kHome), 0);
  EXPECT_EQ(im().current_record, 1);
  test_support::expect_snapshot(h_.snapshot(), "modes/fixtures/big_table_home.txt");
}

TEST_F(BigTable, ScrollLockAtTheEnds) {
  views::wait_state().scroll_lock_state = 1;
  const int32_t rows = int32_t(im().rows_shown) - 1;
  struct Case {
    KeyCase key;
    Place from, to;
  };
  const Case cases[] = {
      {kCtrlPgDnKey, {5, 1, 1}, {kRecords, 1, kRecords}},             // the last record on top, not posted
      {kCtrlPgUpKey, {kRecords, 1, kRecords}, {rows, 1, 1}},           // back to the top: the last one shown
      {kDownKey, {kRecords, 1, kRecords}, {kRecords, 1, kRecords}},    // nothing below the top any more
      {kUpKey, {3, 1, 1}, {3, 1, 1}},                                  // nothing above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.name);
    stand(c.from);
    EXPECT_EQ(c.key.routine(c.key.key), 0);
    EXPECT_EQ(place(), c.to);
  }
  // While a script's statements run Scroll Lock is not obeyed.
  vm::vm_state().interp.run_mode = 1;
  stand({1, 1, 1});
  EXPECT_EQ(modes::image_cmd_down(kDown), 0);
  EXPECT_EQ(place(), (Place{2, 1, 1}));
  vm::vm_state().interp.run_mode = 0;
}

// Posting that refuses keeps each record-changing key where it was.
int refuse(int, int, int) { return 100; }

TEST_F(BigTable, ARefusedPostKeepsEveryKeyWhereItWas) {
  sys::system_state().startup.interface_mode = 129;
  views::views_state().edit_session = true;
  modes::MovementHooks& m = modes::modes_state().movement;
  const modes::MovementHooks wired = m;
  m.post_current = refuse;
  const Place at{5000, 2, 4990};
  for (const KeyCase& k : {kUpKey, kDownKey, kPgUpKey, kPgDnKey, kHomeKey, kEndKey}) {
    SCOPED_TRACE(k.name);
    stand(at);
    const std::string before = h_.snapshot();
    EXPECT_EQ(k.routine(k.key), 0);
    EXPECT_EQ(place(), at);
    EXPECT_EQ(h_.snapshot(), before);
  }
  // Moves within the record need no posting.
  stand(at);
  EXPECT_EQ(modes::image_cmd_right(kRight), 0);
  EXPECT_EQ(place(), (Place{5000, 3, 4990}));
  m = wired;
}

}  // namespace

namespace {

// A keyed table: Key A6 (the key), Note A10; keys "K01" to "K10".
const storage::NewTable kKeyed{{{1, 6, "Key"}, {1, 10, "Note"}}, 1};

// CoEdit's posting, as far as these tests need it: the record in hand is
// written in place of the image's record, through the key.
struct KeyedPost {
  static inline int calls = 0;
  static int post(int image, int, int) {
    ++calls;
    views::ImageRecord& im = views::views_state().images[size_t(image)];
    const int16_t t = im.table_slot;
    if (storage::goto_record_number(t, im.current_record) != 0 || storage::delete_record(t) != 0) return 100;
    int16_t keyviol = storage::kNoSideTable, changed = storage::kNoSideTable;
    if (storage::keyed_add_record(t, im.edit_buffer.data(), &keyviol, &changed, -1) != 0) return 100;
    im.record_held = 0;
    return 0;
  }
  static int changed(int) { return 1; }
};

class KeyedCoEdit : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    vm::vm_state().interp.run_mode = 0;
    const int16_t t = views_test::make_table(db("KEYED.DB"), kKeyed, 0, [](int, uint8_t*) {});
    for (int i = 1; i <= 10; ++i) {
      std::vector<uint8_t> r(storage::table_record_size(t), 0);
      const std::string k = (i < 10 ? "K0" : "K") + std::to_string(i);
      std::memcpy(r.data(), k.data(), k.size());
      int16_t keyviol = storage::kNoSideTable, changed = storage::kNoSideTable;
      ASSERT_EQ(storage::keyed_add_record(t, r.data(), &keyviol, &changed, -1), 0);
    }
    (void)storage::release_table(t);
    ASSERT_EQ(views::add_table_image(db("KEYED.DB")), views::kAddDone);
    sys::system_state().startup.interface_mode = 130;
    views::views_state().edit_session = true;
    modes::MovementHooks& m = modes::modes_state().movement;
    wired_ = m;
    m.post_current = KeyedPost::post;
    m.record_changed = KeyedPost::changed;
  }
  void TearDown() override {
    modes::modes_state().movement = wired_;
    sys::system_state().startup.interface_mode = 128;
    views::views_state().edit_session = false;
  }
  static views::ImageRecord& im() { return views::views_state().images[0]; }
  static std::string key_at(int32_t n) {
    const int16_t t = im().table_slot;
    if (storage::goto_record_number(t, n) != 0) return "?";
    return reinterpret_cast<const char*>(storage::refresh_record_pointer(t));
  }
  // Record 5 (K05) in hand with its key changed to `key`.
  static void hold_with_key(const std::string& key) {
    const int16_t t = im().table_slot;
    im().current_record = 5;
    im().current_column = 1;
    im().first_shown = 1;
    ASSERT_EQ(storage::goto_record_number(t, 5), 0);
    const uint8_t* r = storage::refresh_record_pointer(t);
    im().edit_buffer.assign(r, r + storage::table_record_size(t));
    std::memset(im().edit_buffer.data(), 0, 6);
    std::memcpy(im().edit_buffer.data(), key.data(), key.size());
    im().record_held = 1;
  }
  // The record posted under `key` given its own key K05 again, for the next case.
  static void put_back(const std::string& key) {
    const int16_t t = im().table_slot;
    std::vector<uint8_t> probe(storage::table_record_size(t), 0);
    std::memcpy(probe.data(), key.data(), key.size());
    int32_t n = 0;
    ASSERT_EQ(storage::share::coedit_find_key(t, probe.data(), &n), 1);
    im().current_record = n;
    const uint8_t* r = storage::refresh_record_pointer(t);
    im().edit_buffer.assign(r, r + storage::table_record_size(t));
    std::memset(im().edit_buffer.data(), 0, 6);
    std::memcpy(im().edit_buffer.data(), "K05", 3);
    ASSERT_EQ(KeyedPost::post(0, -1, 0), 0);
  }
  modes::MovementHooks wired_;
};

TEST_F(KeyedCoEdit, UpAndDownAfterAKeyChangeLandOnTheRecordThatWasNextToIt) {
  struct Case {
    const char* what;
    KeyCase key;
    const char* new_key;
    int32_t record;      // where the image stands afterwards
    const char* lands;   // the record found there: the old neighbour
  };
  const Case cases[] = {
      {"Up, the record moved up past its neighbour", kUpKey, "K015", 5, "K04"},
      {"Up, the record moved down", kUpKey, "K085", 4, "K04"},
      {"Down, the record moved down past its neighbour", kDownKey, "K085", 5, "K06"},
      {"Down, the record moved up", kDownKey, "K015", 6, "K06"},
      {"Up, the key kept its place", kUpKey, "K05", 4, "K04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hold_with_key(c.new_key);
    const int before = KeyedPost::calls;
    EXPECT_EQ(c.key.routine(c.key.key), 0);
    EXPECT_EQ(KeyedPost::calls, before + 1);
    EXPECT_EQ(im().current_record, c.record);
    EXPECT_EQ(key_at(im().current_record), c.lands);
    put_back(c.new_key);
    for (int i = 1; i <= 10; ++i) ASSERT_EQ(key_at(i), (i < 10 ? "K0" : "K") + std::to_string(i));
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
