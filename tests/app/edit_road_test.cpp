// tests/app/edit_road_test.cpp: the road of Edit mode as a user drives it
// through the program's own wiring and the built resource file, headless:
// a demo table viewed, F9, fields typed, a record inserted and one deleted,
// Ctrl-U taking back one step, then DO-IT! keeping every change (the table
// as expected, passing the storage engine's consistency check) or Cancel
// putting the files back byte for byte. With another user's process on the
// same shared directory: a table in Edit is refused to it, naming the
// holder, and a table it holds keeps Edit from starting at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "modes/edit_mode.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/undo_log.h"
#include "storage/record.h"
#include "storage/share/directory_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/open_table_locks.h"
#include "storage/share/share_state.h"
#include "storage/storage_state.h"
#include "storage/table_check.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "ui/desktop_loop.h"
#include "tests/modes/main_mode_support.h"
#include "tests/app/shared_desk_support.h"
#include "tests/storage/share_member.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr int kCtrlBackspace = 127, kCtrlU = 21;

views::ViewsState& vs() { return views::views_state(); }
int mode() { return sys::system_state().startup.interface_mode; }

struct Customer {
  std::string number, name, city;
  bool operator==(const Customer&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Customer& c) {
  return o << c.number << "|" << c.name << "|" << c.city;
}

std::string alpha(const uint8_t* record, const storage::FieldDescriptor& f) {
  const char* p = reinterpret_cast<const char*>(record + f.offset);
  return std::string(p, strnlen(p, f.width));
}

// The customers in the table's own order.
std::vector<Customer> customers_of(int16_t t) {
  std::vector<Customer> out;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  for (uint32_t n = 1; n <= storage::table_record_count(t); ++n) {
    EXPECT_EQ(storage::goto_record_number(t, int32_t(n)), 0);
    const uint8_t* r = storage::refresh_record_pointer(t);
    out.push_back({alpha(r, e->fields[0]), alpha(r, e->fields[1]), alpha(r, e->fields[2])});
  }
  return out;
}

std::vector<Customer> demo_customers() {
  std::vector<Customer> out;
  for (const app::DemoCustomer& c : app::demo_customers()) out.push_back({c.number, c.name, c.city});
  return out;
}

class EditRoad : public MainModeDesk {
 protected:
  void view(const std::string& name) {
    keys({kKeyF10, kKeyEnter});
    type(name);
    keys({kKeyEnter});
  }
  void run() {
    if (!started_) {
      started_ = true;
      h_.run_desktop();
    }
    // The desktop ends with its input; what the keys left for the mode it
    // is in runs in that mode's handler.
    // Each pass as the desktop's loop makes it: the mode's menu bar first.
    for (int guard = 0; guard < 4 && mode() == modes::kEditMode; ++guard) {
      ui::set_mode_menu(mode());
      modes::edit_mode_enter();
    }
  }
  // The first keys through the desktop, whatever mode they leave it in.
  void run_main_first() {
    started_ = true;
    h_.run_desktop();
  }
  void run_main() { modes::main_mode_loop(); }
  int16_t table_named(const std::string& file) { return storage::find_open_table((dir_.path() / file).string()); }
  // The field under the cursor cleared and typed again; Enter leaves it.
  void retype(const std::string& text) {
    keys({kCtrlBackspace});
    type(text);
    keys({kKeyEnter});
  }
  // The edits of the road, on CUSTOMER in Edit from its first record: the
  // first name changed, a record inserted before the third and filled, the
  // fifth deleted and given back with Ctrl-U, the sixth deleted.
  void edit_customers() {
    keys({kKeyRight, kKeyRight});
    retype("Harbour Stores");
    keys({kKeyDown, kKeyDown, kKeyCtrlHome, kKeyIns, kKeyRight});
    retype("C107");
    retype("New Shop");
    retype("Hull");
  }
  bool started_ = false;
};

TEST_F(EditRoad, DoItKeepsEveryChangeOfTheRoadAndTheTablePassesTheCheck) {
  view("CUSTOMER");
  keys({kKeyF9});
  edit_customers();
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  const int16_t t = table_named("CUSTOMER.DB");
  std::vector<Customer> expected = demo_customers();
  expected[0].name = "Harbour Stores";
  {
    std::vector<Customer> in_edit = expected;
    in_edit.insert(in_edit.begin() + 2, Customer{"C107", "New Shop", "Hull"});
    EXPECT_EQ(customers_of(t), in_edit) << "Edit writes every change into the table at once";
  }
  modes::position_table_on_image(modes::kCurrentImageToo);
  // Enter on the inserted record's last field went on to the next record.
  // Del on the fifth record (C104), Ctrl-U gives it back; Del on C105.
  EXPECT_EQ(vs().images[0].current_record, 4);
  keys({kKeyDown, kKeyDel});
  run();
  EXPECT_EQ(storage::table_record_count(t), 6u);
  keys({kCtrlU});
  run();
  EXPECT_EQ(storage::table_record_count(t), 7u);
  keys({kKeyDown, kKeyDel});
  run();
  EXPECT_EQ(storage::table_record_count(t), 6u);
  keys({kKeyF2});
  run();
  EXPECT_EQ(mode(), modes::kMainMode);
  expected.erase(expected.begin() + 4);  // C105
  expected.push_back({"C107", "New Shop", "Hull"});
  EXPECT_EQ(customers_of(t), expected) << "DO-IT! puts the keyed table in key order";
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check(t, &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
  EXPECT_EQ(report.records, 6u);
  EXPECT_EQ(modes::undo_table_of(t), -1);
  for (const fs::directory_entry& e : fs::directory_iterator(dir_.path() / "private"))
    ADD_FAILURE() << "left in the private directory: " << e.path().filename();
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The bytes of a file that Cancel may change: the data file's change
// counter and the stamps of the table and its index.
bool stamp_byte(const std::string& file, size_t at) {
  static const std::set<size_t> kStamps = {storage::kHdrIndexStamp, storage::kHdrChangeCounter,
                                           storage::kHdrStamp1,     storage::kHdrStamp1 + 1,
                                           storage::kHdrStamp1 + 2, storage::kHdrStamp1 + 3,
                                           storage::kHdrStamp2,     storage::kHdrStamp2 + 1,
                                           storage::kHdrStamp2 + 2, storage::kHdrStamp2 + 3};
  (void)file;
  return kStamps.count(at) != 0;
}

TEST_F(EditRoad, CancelPutsEveryFileBackByteForByte) {
  view("CUSTOMER");
  keys({kKeyF9});
  edit_customers();
  keys({kKeyDown, kKeyDel});
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  const int16_t t = table_named("CUSTOMER.DB");
  EXPECT_NE(customers_of(t), demo_customers());
  // Cancel from the Edit menu.
  keys({kKeyF10, 'C'});
  run();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(customers_of(t), demo_customers());
  EXPECT_EQ(modes::undo_table_of(t), -1);
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  const auto after = modes_test::files_of(dir_.path());
  EXPECT_EQ(after.size(), before_.size());
  for (const auto& [name, bytes] : before_) {
    SCOPED_TRACE(name);
    ASSERT_EQ(after.count(name), 1u);
    const std::string& now = after.at(name);
    ASSERT_EQ(now.size(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
      if (now[i] != bytes[i] && !stamp_byte(name, i)) {
        ADD_FAILURE() << "byte " << i << " differs";
        break;
      }
  }
  for (const fs::directory_entry& e : fs::directory_iterator(dir_.path() / "private"))
    ADD_FAILURE() << "left in the private directory: " << e.path().filename();
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The same desktop sharing its directory with another user's process.
class SharedEditRoad : public EditRoad {
 protected:
  void SetUp() override {
    EditRoad::SetUp();
    app_test::join_shared_desk(dir_.path(), "editor", &other_);
    if (HasFatalFailure()) return;
    ASSERT_EQ(other_.send("messages"), 0);
  }
  void TearDown() override {
    (void)storage::share::net_release_all();
    EditRoad::TearDown();
  }
  std::string db(const std::string& name) const { return dir_.str() + "/" + name; }
  // The other user's lock of the letter on the table: 0 granted (and given
  // back), else the session of the user whose lock stands in the way.
  int other_lock(const std::string& table, const char* letter) {
    const int r = other_.send("lock " + db(table) + " " + letter);
    if (r == 0) {
      EXPECT_EQ(other_.send("unlock " + db(table) + " " + letter), 0);
    }
    return r;
  }

  share_test::Member other_;
};

TEST_F(SharedEditRoad, ATableInEditIsRefusedToAnotherUserWhoIsToldTheHoldersName) {
  view("CUSTOMER");
  run_main_first();
  const int me = storage::share::share_state().net_session;
  // Viewed only: another user may view it and write to it.
  EXPECT_EQ(other_lock("CUSTOMER.DB", "w"), 0);
  EXPECT_EQ(other_lock("CUSTOMER.DB", "g"), 0);
  keys({kKeyF9});
  run_main();
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  // In Edit it is this user's alone: not even a view.
  EXPECT_EQ(other_lock("CUSTOMER.DB", "w"), me);
  EXPECT_EQ(other_.send("msgtext The table is locked by editor"), 1);
  // The edit goes on meanwhile; Cancel gives the table back.
  keys({kKeyF10, 'C'});
  run();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(other_lock("CUSTOMER.DB", "g"), 0);
}

TEST_F(SharedEditRoad, ATableAnotherUserHoldsKeepsEditFromStartingAndLeavesNoLockBehind) {
  view("CUSTOMER");
  view("ORDERS");
  run_main_first();
  const int16_t customers = table_named("CUSTOMER.DB");
  const std::vector<Customer> before = customers_of(customers);
  // The other user views ORDERS: a full lock on it cannot be had.
  ASSERT_EQ(other_.send("lock " + db("ORDERS.DB") + " w"), 0);
  const int other = other_.send("session");
  keys({kKeyF9});
  run_main();
  modes::edit_mode_enter();
  EXPECT_EQ(mode(), modes::kMainMode);
  // The lock service told the user who holds the table.
  EXPECT_EQ(storage::storage_state().last_message, 575);
  EXPECT_EQ(storage::share::share_state().last_message_text, "The table is locked by other");
  EXPECT_EQ(storage::share::share_state().lock_owner, other);
  // CUSTOMER was locked first: its lock was given back, and it is as it was.
  EXPECT_EQ(other_lock("CUSTOMER.DB", "g"), 0);
  EXPECT_EQ(storage::open_table_entry(customers)->header[storage::kHdrCountsStale], 0);
  EXPECT_EQ(customers_of(customers), before);
  EXPECT_EQ(modes::undo_table_of(customers), -1);
  EXPECT_EQ(other_.send("unlock " + db("ORDERS.DB") + " w"), 0);
  // Once the other user lets go, Edit starts.
  keys({kKeyF9});
  run_main();
  run();
  EXPECT_EQ(mode(), modes::kEditMode);
  EXPECT_EQ(other_lock("CUSTOMER.DB", "g"), storage::share::share_state().net_session);
}

}  // namespace
