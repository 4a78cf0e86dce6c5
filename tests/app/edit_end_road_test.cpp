// tests/app/edit_end_road_test.cpp: Edit's two ends as a user drives them
// through the program's own wiring and the built DUVUVAV.CNF, headless: two
// demo tables viewed, F9, records deleted and inserted, then DO-IT! from
// the Edit menu (the changes kept, on disk) or Cancel (both tables as they
// were, but for the header bytes every change advances), and Undo from the
// menu taking back one change.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modes/edit_do_it.h"
#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "modes/undo_log.h"
#include "platform/paths.h"
#include "storage/share/directory_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/open_table_locks.h"
#include "storage/share/share_state.h"
#include "storage/storage_state.h"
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

constexpr int kKeyIns = -82, kKeyDel = -83;

int mode() { return sys::system_state().startup.interface_mode; }
const views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }

// The header bytes every change advances: change counter, index stamp and
// the change stamps.
bool advanced_by_changes(size_t at) {
  return at == storage::kHdrIndexStamp || at == storage::kHdrChangeCounter ||
         (at >= storage::kHdrStampV4 && at < storage::kHdrStampV4 + 4) ||
         (at >= storage::kHdrStamp1 && at < storage::kHdrStamp2 + 4);
}

class EditEndRoad : public MainModeDesk {
 protected:
  void run() {
    if (!started_) {
      started_ = true;
      h_.run_desktop();
      return;
    }
    // Each pass as the desktop's loop makes it: the mode's menu bar, then
    // the mode's handler.
    ui::set_mode_menu(mode());
    if (mode() == modes::kMainMode) modes::main_mode_loop();
    else modes::edit_mode_enter();
  }
  std::set<std::string> private_files() const {
    std::set<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_.path() / "private")) out.insert(e.path().filename().string());
    return out;
  }
  // CUSTOMER and NOTES on the desktop, in Edit, a record of each deleted
  // and a blank one inserted into CUSTOMER.
  void edit_both() {
    view("CUSTOMER");
    view("NOTES");
    run();
    ASSERT_EQ(views::views_state().image_count, 2);
    keys({kKeyF9});
    run();
    ASSERT_EQ(mode(), modes::kEditMode);
    keys({kKeyDown, kKeyDel});  // NOTES: record 2 goes
    keys({kKeyF3, kKeyDown, kKeyDown, kKeyDel, kKeyIns});  // CUSTOMER: record 3 goes, a blank one before the new 3
    run();
    ASSERT_EQ(mode(), modes::kEditMode);
  }
  bool started_ = false;
};

TEST_F(EditEndRoad, DoItFromTheMenuKeepsTheChangesOnDisk) {
  edit_both();
  const int16_t customers = table_named("CUSTOMER.DB"), notes = table_named("NOTES.DB");
  ASSERT_EQ(storage::table_record_count(customers), 6u);  // 6 - 1 + 1 blank
  ASSERT_EQ(storage::table_record_count(notes), 2u);
  ASSERT_EQ(modes::has_undo_entries(customers), 1);
  keys({kKeyF10});
  type("D");
  run();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_TRUE(private_files().empty());
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(image(0).edit_state, 255);
  // Read afresh: CUSTOMER lost its record 3 (the blank record has no key
  // and is not kept), NOTES its record 2.
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  for (const auto& [name, count] : {std::pair<const char*, uint32_t>{"CUSTOMER.DB", 5}, {"NOTES.DB", 2}}) {
    SCOPED_TRACE(name);
    int16_t t = -1;
    ASSERT_EQ(storage::open_table_default((dir_.path() / name).string(), &t), storage::kOpenOk);
    EXPECT_EQ(storage::table_record_count(t), count);
    (void)storage::release_table(t);
  }
}

TEST_F(EditEndRoad, CancelFromTheMenuPutsBothTablesBack) {
  edit_both();
  keys({kKeyF10});
  type("C");
  run();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_TRUE(private_files().empty());
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  const auto after = modes_test::files_of(dir_.path());
  for (const char* name : {"CUSTOMER.DB", "CUSTOMER.PX", "NOTES.DB", "NOTES.MB"}) {
    SCOPED_TRACE(name);
    const std::string& a = after.at(name);
    const std::string& b = before_.at(name);
    ASSERT_EQ(a.size(), b.size());
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i] && !(i < storage::kHeaderFixedLong && advanced_by_changes(i))) ++differ;
    EXPECT_EQ(differ, 0u);
  }
}

TEST_F(EditEndRoad, UndoFromTheMenuTakesBackTheLastChangeAndSaysWhichRecord) {
  edit_both();
  const int16_t customers = table_named("CUSTOMER.DB");
  keys({kKeyF10});
  type("U");  // the blank record inserted at 3 goes again
  run();
  EXPECT_EQ(mode(), modes::kEditMode);
  EXPECT_EQ(storage::table_record_count(customers), 5u);
  EXPECT_TRUE(h_.find_text("Changes for record 3 undone").found());
  keys({kKeyF10});
  type("U");  // and the deleted record comes back
  run();
  EXPECT_EQ(storage::table_record_count(customers), 6u);
  EXPECT_TRUE(h_.find_text("North Star Bakery").found());
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The same desktop on a directory shared with another user's process: in
// Edit both tables are this user's alone; DO-IT! and Cancel each give both
// table locks back (the images' view locks stay, so the other user may write).
class SharedEditEndRoad : public EditEndRoad {
 protected:
  void SetUp() override {
    EditEndRoad::SetUp();
    app_test::join_shared_desk(dir_.path(), "editor", &other_);
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    (void)storage::share::net_release_all();
    EditEndRoad::TearDown();
  }
  // The other user's lock on the table (letter "g" write, "0" full): 0
  // granted (and given back), else the session of the user in the way.
  int other_lock(const std::string& table, const std::string& letter) {
    const std::string path = dir_.str() + "/" + table;
    const int r = other_.send("lock " + path + " " + letter);
    if (r == 0) {
      EXPECT_EQ(other_.send("unlock " + path + " " + letter), 0);
    }
    return r;
  }
  int other_write_lock(const std::string& table) { return other_lock(table, "g"); }
  void end_edit_and_check_locks(const char* letter);
  share_test::Member other_;
};

// letter: the Edit menu's item, C Cancel or D DO-IT!.
void SharedEditEndRoad::end_edit_and_check_locks(const char* letter) {
  edit_both();
  const int me = storage::share::share_state().net_session;
  EXPECT_EQ(other_write_lock("CUSTOMER.DB"), me);
  EXPECT_EQ(other_write_lock("NOTES.DB"), me);
  keys({kKeyF10});
  type(letter);
  run();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(other_write_lock("CUSTOMER.DB"), 0);
  EXPECT_EQ(other_write_lock("NOTES.DB"), 0);
  // The images still show both tables: their own locks keep another user's
  // full lock out.
  EXPECT_EQ(other_lock("CUSTOMER.DB", "0"), me);
  EXPECT_EQ(other_lock("NOTES.DB", "0"), me);
  for (const std::string& f : private_files()) {
    const std::string ext = platform::upper_case(f.substr(f.find_last_of('.') + 1));
    EXPECT_TRUE(ext != "ED" && ext != "XX") << f;
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(SharedEditEndRoad, CancelGivesBothTableLocksBack) { end_edit_and_check_locks("C"); }
TEST_F(SharedEditEndRoad, DoItGivesBothTableLocksBack) { end_edit_and_check_locks("D"); }

}  // namespace
