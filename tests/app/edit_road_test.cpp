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

#include "modes/edit_do_it.h"
#include "modes/edit_mode.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/undo_log.h"
#include "platform/keyboard.h"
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
#include "tests/modes/main_mode_support.h"
#include "tests/app/shared_desk_support.h"
#include "tests/storage/share_member.h"
#include "ui/desktop_loop.h"
#include "views/field_editor.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr int kCtrlBackspace = 127, kCtrlU = 21;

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
  void run() { desk_turns(); }
  // The field under the cursor cleared and typed again; Enter leaves it.
  void retype(const std::string& text) {
    keys({kCtrlBackspace});
    type(text);
    keys({kKeyEnter});
  }
};

std::vector<std::string> subjects_of(int16_t t) {
  std::vector<std::string> out;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  for (uint32_t n = 1; n <= storage::table_record_count(t); ++n) {
    EXPECT_EQ(storage::goto_record_number(t, int32_t(n)), 0);
    out.push_back(alpha(storage::refresh_record_pointer(t), e->fields[0]));
  }
  return out;
}

std::string memo_of(int16_t t, int32_t record) {
  std::vector<char> text(8192, 0);
  EXPECT_EQ(views::memo_field_text(t, record, 1, text.data(), text.size(), false), 0);
  return std::string(text.data());
}

// The road on the unkeyed NOTES table, whose second field is a memo: the
// first subject retyped, a note inserted before the second, the third note
// deleted and given back by Ctrl-U, the last note deleted.
class NotesRoad : public EditRoad {
 protected:
  void edit_notes() {
    view("NOTES");
    keys({kKeyF9, kKeyRight});
    retype("Opening times");
    keys({kKeyDown, kKeyCtrlHome, kKeyIns, kKeyRight});
    retype("Parking");
    run();
    ASSERT_EQ(mode(), modes::kEditMode);
    t_ = table_named("NOTES.DB");
    EXPECT_EQ(subjects_of(t_), (std::vector<std::string>{"Opening times", "Parking", "Delivery rules",
                                                         "Year-end stock count"}))
        << "Edit writes every change into the table at once";
    // One step at a time: Del, then Ctrl-U gives the note back in its place.
    keys({kKeyDown, kKeyDel});
    run();
    EXPECT_EQ(subjects_of(t_), (std::vector<std::string>{"Opening times", "Parking", "Year-end stock count"}));
    keys({kCtrlU});
    run();
    EXPECT_EQ(subjects_of(t_), (std::vector<std::string>{"Opening times", "Parking", "Delivery rules",
                                                         "Year-end stock count"}));
    EXPECT_EQ(memo_of(t_, 3), app::demo_notes()[1].text);
    keys({kKeyEnd, kKeyDel});
    run();
    EXPECT_EQ(subjects_of(t_), (std::vector<std::string>{"Opening times", "Parking", "Delivery rules"}));
  }
  int16_t t_ = -1;
};

void expect_nothing_left_in(const fs::path& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    ADD_FAILURE() << "left in the private directory: " << e.path().filename();
}

TEST_F(NotesRoad, DoItKeepsEveryChangeAndTheTablePassesTheCheck) {
  edit_notes();
  keys({kKeyF2});
  run();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(subjects_of(t_), (std::vector<std::string>{"Opening times", "Parking", "Delivery rules"}));
  EXPECT_EQ(memo_of(t_, 1), app::demo_notes()[0].text);
  EXPECT_EQ(memo_of(t_, 2), "");
  EXPECT_EQ(memo_of(t_, 3), app::demo_notes()[1].text);
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check(t_, &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
  EXPECT_EQ(report.records, 3u);
  EXPECT_EQ(modes::undo_table_of(t_), -1);
  expect_nothing_left_in(dir_.path() / "private");
  EXPECT_TRUE(h_.internal_errors().empty());
}

// A second edit session after DO-IT!: the images still carry the ended
// session's mark, and Ins and Del must work on them all the same.
TEST_F(NotesRoad, InsAndDelWorkInTheNextEditSessionAfterDoIt) {
  edit_notes();
  keys({kKeyF2});
  run();
  ASSERT_EQ(mode(), modes::kMainMode);
  keys({kKeyF9, kKeyHome, kKeyIns});
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  EXPECT_EQ(subjects_of(t_), (std::vector<std::string>{"", "Opening times", "Parking", "Delivery rules"}));
  keys({kKeyDown, kKeyDel});
  run();
  EXPECT_EQ(subjects_of(t_), (std::vector<std::string>{"", "Parking", "Delivery rules"}));
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The road on the keyed CUSTOMER table: the first name retyped, a customer
// inserted before the third and filled, the fifth record deleted and given
// back by Ctrl-U, the last deleted.
class CustomerRoad : public EditRoad {
 protected:
  void edit_customers() {
    view("CUSTOMER");
    keys({kKeyF9, kKeyRight, kKeyRight});
    retype("Harbour Stores");
    keys({kKeyDown, kKeyDown, kKeyCtrlHome, kKeyIns, kKeyRight});
    retype("C107");
    retype("New Shop");
    retype("Hull");
    run();
    ASSERT_EQ(mode(), modes::kEditMode);
    t_ = table_named("CUSTOMER.DB");
    expected_ = demo_customers();
    expected_[0].name = "Harbour Stores";
    std::vector<Customer> in_edit = expected_;
    in_edit.insert(in_edit.begin() + 2, Customer{"C107", "New Shop", "Hull"});
    EXPECT_EQ(customers_of(t_), in_edit) << "Edit writes every change into the table at once, in place";
    // Enter on the new record's last field went on to the next record.
    EXPECT_EQ(views::views_state().images[0].current_record, 4);
    keys({kKeyDown, kKeyDel});
    run();
    std::vector<Customer> without_c104 = in_edit;
    without_c104.erase(without_c104.begin() + 4);
    EXPECT_EQ(customers_of(t_), without_c104);
    keys({kCtrlU});
    run();
    EXPECT_EQ(customers_of(t_), in_edit);
    keys({kKeyEnd, kKeyDel});
    run();
    in_edit.pop_back();
    EXPECT_EQ(customers_of(t_), in_edit);
  }
  int16_t t_ = -1;
  std::vector<Customer> expected_;
};

TEST_F(CustomerRoad, DoItKeepsEveryChangeInKeyOrderAndTheTablePassesTheCheck) {
  edit_customers();
  keys({kKeyF2});
  run();
  EXPECT_EQ(mode(), modes::kMainMode);
  expected_.pop_back();  // C106
  expected_.push_back({"C107", "New Shop", "Hull"});
  EXPECT_EQ(customers_of(t_), expected_);
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check(t_, &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
  EXPECT_EQ(report.records, 6u);
  EXPECT_EQ(modes::undo_table_of(t_), -1);
  expect_nothing_left_in(dir_.path() / "private");
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The bytes of a file that Cancel may change: the data file's change
// counter and the stamps of the table and its index (the index's own header
// keeps its stamp at the older place).
bool stamp_byte(size_t at) {
  static const std::set<size_t> kStamps = {storage::kHdrIndexStamp, storage::kHdrChangeCounter,
                                           storage::kHdrStampV4,    storage::kHdrStampV4 + 1,
                                           storage::kHdrStampV4 + 2, storage::kHdrStampV4 + 3,
                                           storage::kHdrStamp1,     storage::kHdrStamp1 + 1,
                                           storage::kHdrStamp1 + 2, storage::kHdrStamp1 + 3,
                                           storage::kHdrStamp2,     storage::kHdrStamp2 + 1,
                                           storage::kHdrStamp2 + 2, storage::kHdrStamp2 + 3};
  return kStamps.count(at) != 0;
}

// Every file of the directory as it was, but for the stamp bytes.
void expect_files_back(const fs::path& dir, const std::map<std::string, std::string>& before) {
  const auto after = modes_test::files_of(dir);
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) {
    SCOPED_TRACE(name);
    ASSERT_EQ(after.count(name), 1u);
    const std::string& now = after.at(name);
    ASSERT_EQ(now.size(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
      if (now[i] != bytes[i] && !stamp_byte(i)) {
        ADD_FAILURE() << "byte " << i << " differs";
        break;
      }
  }
}

TEST_F(NotesRoad, CancelPutsEveryFileBackByteForByte) {
  edit_notes();
  // Cancel from the Edit menu.
  keys({kKeyF10, 'C'});
  run();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(subjects_of(t_), (std::vector<std::string>{"Opening hours", "Delivery rules", "Year-end stock count"}));
  EXPECT_EQ(modes::undo_table_of(t_), -1);
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  expect_files_back(dir_.path(), before_);
  expect_nothing_left_in(dir_.path() / "private");
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(CustomerRoad, CancelPutsTheTableAndItsIndexBackByteForByte) {
  edit_customers();
  keys({kKeyF10, 'C'});
  run();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(customers_of(t_), demo_customers());
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  expect_files_back(dir_.path(), before_);
  expect_nothing_left_in(dir_.path() / "private");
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
  run();
  const int me = storage::share::share_state().net_session;
  // Viewed only: another user may view it and write to it.
  EXPECT_EQ(other_lock("CUSTOMER.DB", "w"), 0);
  EXPECT_EQ(other_lock("CUSTOMER.DB", "g"), 0);
  keys({kKeyF9});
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
  run();
  const int16_t customers = table_named("CUSTOMER.DB");
  const std::vector<Customer> before = customers_of(customers);
  // The other user views ORDERS: a full lock on it cannot be had.
  ASSERT_EQ(other_.send("lock " + db("ORDERS.DB") + " w"), 0);
  const int other = other_.send("session");
  keys({kKeyF9});
  run();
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
  run();
  EXPECT_EQ(mode(), modes::kEditMode);
  EXPECT_EQ(other_lock("CUSTOMER.DB", "g"), storage::share::share_state().net_session);
}

}  // namespace
