// tests/app/sort_share_test.cpp: Sort on a shared directory with another
// user's process beside it, through the program's own wiring: whether the
// form is cancelled or carried out, the source and the new table's name are
// free again for the other user's full lock afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/view_table.h"
#include "modes/sort_mode.h"
#include "storage/share/net_file.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/app/shared_desk_support.h"
#include "tests/modes/main_mode_support.h"
#include "tests/modes/sort_statement_support.h"
#include "tests/storage/share_member.h"
#include "views/fill_in_table.h"
#include "views/image_desktop.h"
#include "views/std_pictures.h"

namespace {

namespace fs = std::filesystem;
using namespace modes::main_keys;

class SortShare : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    ASSERT_TRUE(views::build_std_pictures());
    app_test::join_shared_desk(dir_.path(), "sorter", &other_);
  }
  void TearDown() override {
    (void)storage::share::net_release_all();
    MainModeDesk::TearDown();
  }
  std::string db(const std::string& name) const { return (dir_.path() / name).string(); }
  int other_full_lock(const std::string& table) { return other_lock(table, "0"); }

 public:
  // The other user's lock of that letter ("0" full, "w" a viewer's), given back at once.
  int other_lock(const std::string& table, const std::string& letter) {
    const int r = other_.send("lock " + db(table) + " " + letter);
    if (r == 0) {
      EXPECT_EQ(other_.send("unlock " + db(table) + " " + letter), 0);
    }
    return r;
  }

 protected:
  share_test::Member other_;
};

TEST_F(SortShare, TheSourceAndTheTargetAreFreeAfterCancelAndAfterDoIt) {
  for (const bool carry_out : {false, true}) {
    SCOPED_TRACE(carry_out ? "DO-IT!" : "Cancel");
    keys({kKeyF10});
    type("MS");
    type("CUSTOMER");
    keys({kKeyEnter});
    type("SORTED");
    keys({kKeyEnter});
    type("1D");
    if (carry_out) {
      keys({kKeyF2});
    } else {
      keys({kKeyF10});
      type("C");
    }
    desk_turns();
    EXPECT_EQ(sys::system_state().startup.interface_mode, modes::kMainMode);
    EXPECT_TRUE(h_.internal_errors().empty());
    EXPECT_EQ(fs::exists(dir_.path() / "SORTED.DB"), carry_out);
    EXPECT_FALSE(fs::exists(dir_.path() / "private" / modes::kSortQuestionsTable));
    // Nothing of the source is held; the sorted table is held by its image
    // after DO-IT! (a view keeps others from a full lock) and by nothing
    // after Cancel.
    EXPECT_EQ(other_full_lock("CUSTOMER.DB"), 0);
    if (carry_out) {
      EXPECT_NE(other_full_lock("SORTED.DB"), 0);
      ASSERT_EQ(modes::clear_all_images(), 0);
    }
    EXPECT_EQ(other_full_lock("SORTED.DB"), 0);
  }
}

}  // namespace

namespace {

// While a fill-in form is up (asked at its first key): whether the other
// user could take a full lock on each table.
std::vector<std::string> g_tables;
std::string g_letter;
std::vector<int> g_refusals;
SortShare* g_desk = nullptr;

TEST_F(SortShare, WhileTheFormIsUpTheTablesAreHeldAndAfterwardsFree) {
  views::FillInHooks& hooks = views::fill_in_state().hooks;
  static void (*position)() = nullptr;
  position = hooks.position_table;
  g_desk = this;
  hooks.position_table = [] {
    position();
    if (!g_refusals.empty()) return;
    for (const std::string& t : g_tables) g_refusals.push_back(g_desk->other_lock(t, g_letter));
  };
  struct Case {
    const char* what;
    const char* letters;
    std::vector<std::string> typed;  // each answer ends with Enter
    const char* choice;               // then a menu choice
    std::vector<std::string> held;
    const char* refused;              // the other user's lock refused meanwhile
  };
  // In place the table is the user's alone: not even a viewer may come in.
  const Case cases[] = {
      {"Sort into a new table", "MS", {"CUSTOMER", "HELD"}, "", {"CUSTOMER.DB", "HELD.DB"}, "0"},
      {"Sort in place", "MS", {"NOTES"}, "S", {"NOTES.DB"}, "w"},
      {"Index", "MI", {"CUSTOMER"}, "", {"CUSTOMER.DB"}, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_tables = c.held;
    g_letter = c.refused;
    g_refusals.clear();
    keys({kKeyF10});
    type(c.letters);
    for (const std::string& t : c.typed) {
      type(t);
      keys({kKeyEnter});
    }
    type(c.choice);
    type("1");
    keys({kKeyF10});
    type("C");
    desk_turns();
    ASSERT_EQ(g_refusals.size(), c.held.size());
    for (int r : g_refusals) EXPECT_NE(r, 0);
    for (const std::string& t : c.held) EXPECT_EQ(other_full_lock(t), 0) << t;
  }
  hooks.position_table = position;
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

TEST_F(SortShare, TheScriptsSortLeavesNoLockWhetherItRefusesOrSorts) {
  modes_test::VmMessageRecorder recorder;
  const modes_test::SortCall cases[] = {
      {"onto itself", "NOTES", {}, "notes.db", modes::kMsgSortOntoItself},
      {"a keyed table in place", "CUSTOMER", {}, "", modes::kMsgSortKeyedInPlace},
      {"a field the table lacks", "CUSTOMER", {{"Colour", false}}, "OUT", modes::kMsgSortNoField},
      {"sorted in place", "NOTES", {{"Subject", true}}, "", 0},
      {"sorted into another table", "CUSTOMER", {{"City", true}}, "OUT", 0},
  };
  for (const modes_test::SortCall& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(modes_test::run_sort(c), c.message);
    // A sorted table is shown; its image goes before the locks are asked for.
    ASSERT_EQ(modes::clear_all_images(), 0);
    EXPECT_EQ(other_full_lock(c.source + ".DB"), 0);
    if (!c.target.empty()) {
      EXPECT_EQ(other_full_lock(c.target + ".DB"), 0);
    }
  }
  EXPECT_EQ(fs::exists(dir_.path() / "OUT.DB"), true);
  // A source on the desktop stays open after a refused statement, and the
  // other user may still write to it (a view does not keep writers out).
  int16_t shown = -1;
  ASSERT_EQ(modes::open_table_for_view(db("CUSTOMER.DB"), false, &shown), 0);
  ASSERT_EQ(views::add_image(shown), views::kAddDone);
  modes_test::push_sort("CUSTOMER", {{"Colour", false}}, "OUT");
  EXPECT_EQ(modes::sort_statement(3, 1), modes::kMsgSortNoField);
  ASSERT_GE(table_named("CUSTOMER.DB"), 0);
  EXPECT_EQ(other_.send("lock " + db("CUSTOMER.DB") + " g"), 0);
  EXPECT_EQ(other_.send("unlock " + db("CUSTOMER.DB") + " g"), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
