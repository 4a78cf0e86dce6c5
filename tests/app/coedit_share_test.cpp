// tests/app/coedit_share_test.cpp: CoEdit between real processes on one
// shared directory. The desktop of this process (through the program's
// wiring and the built DUVUVAV.CNF) works beside other users: a sharing
// member process, and the built `duvuvav` itself run headless with
// scripted keys. The record is locked at the first key (another user is
// refused, told who holds it), a post carries what the other user posted
// before, a key violation on a record another user holds is refused, an
// insert by another user moves this user's lock with the record, and
// several desktops posting to one table at once lose no update and leave
// the table and its index consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/demo_tables.h"
#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/main_mode.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/directory_locks.h"
#include "storage/share/lock_area.h"
#include "storage/share/keyed_add_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/open_table_locks.h"
#include "storage/share/share_state.h"
#include "storage/table_open.h"
#include "views/form_view.h"
#include "tests/app/coedit_support.h"
#include "tests/app/demo_terminal.h"
#include "storage/table_header.h"
#include "tests/support/form_writer.h"
#include "tests/support/subprocess.h"
#include "tests/support/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
namespace share = storage::share;
using coedit_test::CoeditDesk;
using namespace modes::main_keys;

// BIOS key words of the program's DUVKEYS.
// The program starts in the development environment: F10, d to the desktop.
constexpr const char* kViewFirstTable = "4400 2064 4400 1C0D 0F09 1C0D";  // then F10, View, the list, CUSTOMER
constexpr const char* kAltF9 = "7000", *kDown = "5000", *kRight = "4D00", *kEnter = "1C0D", *kF2 = "3C00";

std::string key_word(char c) {
  static const char* const kHex = "0123456789ABCDEF";
  const unsigned v = static_cast<unsigned char>(c);
  return std::string("00") + kHex[v >> 4] + kHex[v & 15];
}
std::string typed(const std::string& text) {
  std::string out;
  for (char c : text) out += " " + key_word(c);
  return out;
}
std::string words(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

class CoeditShared : public CoeditDesk {
 protected:
  void SetUp() override {
    CoeditDesk::SetUp();
    fs::create_directories(system_dir());
    share::share_configure(1, system_dir().string() + "/", "alice", storage::open_table_capacity());
    ASSERT_GE(share::netfile_join(), 0);
    share::install_open_table_locks();
    share::install_keyed_add_locks();
    ASSERT_EQ(share::lock_private_directory((dir_.path() / "private").string() + "/"), 0);
    ASSERT_EQ(share::claim_working_directory(dir_.str() + "/"), 0);
    fs::copy_file(DUV_CNF_PATH, dir_.path() / "DUVUVAV.CNF");
  }
  void TearDown() override {
    (void)share::net_release_all();
    CoeditDesk::TearDown();
  }
  fs::path system_dir() const { return dir_.path() / "system"; }
  std::unique_ptr<share_test::Member> other(const std::string& user) {
    return coedit_test::member_of(system_dir(), dir_.path() / ("private-" + user), dir_.path(), user);
  }
  // The member's image on a demo table, on record n: the image's number.
  int member_image(share_test::Member& m, const std::string& table, int32_t n, int* t) {
    *t = m.send("open " + (dir_.path() / table).string());
    EXPECT_GE(*t, 0);
    const int i = m.send("image " + std::to_string(*t));
    EXPECT_GE(i, 0);
    EXPECT_EQ(m.send("show " + std::to_string(i) + " " + std::to_string(n)), 0);
    return i;
  }
  // The built program as another user of the shared directory, headless,
  // with these keys; its run ends with its input.
  test_support::RunRequest program_run(const std::string& user, const std::string& keys) const {
    const fs::path priv = dir_.path() / ("private-" + user);
    fs::create_directories(priv);
    test_support::RunRequest spec;
    spec.program = DUV_PROGRAM_PATH;
    spec.argv = {DUV_PROGRAM_PATH};
    spec.cwd = dir_.str();
    spec.env = {"DUVUVAVPRIVATE=" + priv.string(), "DUVUVAVSYSTEM=" + system_dir().string(), "DUVUVAVNETCODE=1",
                "DUVUVAVUSERNAME=" + user, "DUVSCREEN=headless", "DUVKEYS=" + keys, "HOME=" + dir_.str()};
    spec.timeout_ms = 60000;
    return spec;
  }
  // What the run printed: a headless run shows its messages there.
  std::string run_program_as(const std::string& user, const std::string& keys) {
    const test_support::RunResult r = test_support::run_program(program_run(user, keys));
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return r.out;
  }
  // Record n's field of a demo table as a member of this network reads it.
  std::string shared_field(const std::string& table, int32_t n, int field) {
    auto m = other("reader" + std::to_string(++readers_));
    const int t = m->send("open " + (dir_.path() / table).string());
    return coedit_test::member_field(*m, t, n, field, dir_.path());
  }
  int readers_ = 0;
};

TEST_F(CoeditShared, TheFirstKeyLocksTheRecordAndAnotherUsersLockRefusesItNamingHim) {
  auto bob = other("bob");
  int t = -1;
  const int i = member_image(*bob, "CUSTOMER.DB", 3, &t);
  ASSERT_EQ(bob->send("colock " + std::to_string(i)), 0);  // bob holds record 3

  view_table(0);
  keys({kKeyAltF9, kKeyDown, kKeyDown, kKeyRight, kKeyRight});  // record 3, Name
  type("X");
  keys({kKeyEnter});
  h_.run_desktop();
  EXPECT_FALSE(image(0).record_held);
  EXPECT_EQ(image(0).record_lock_state, 0);
  EXPECT_TRUE(on_screen("The record is locked by bob"));
  EXPECT_EQ(shared_field("CUSTOMER.DB", 3, 1), "North Star Bakery");

  // Bob posts his change and gives the record up; the next key takes the
  // record as it is now, and the post carries both changes.
  ASSERT_EQ(bob->send("textat " + std::to_string(i) + " 1 North_Star_Bread"), 0);
  ASSERT_EQ(bob->send("post " + std::to_string(i) + " 2 0 1"), 0);
  keys({kKeyShiftTab});  // back to Name
  type("X");
  keys({kKeyEnter});
  h_.run_desktop();
  EXPECT_TRUE(image(0).record_held);
  EXPECT_EQ(image(0).record_lock_state, 1);
  EXPECT_TRUE(on_screen("Record locked"));
  // While this desktop holds it, bob is refused in turn.
  EXPECT_EQ(bob->send("show " + std::to_string(i) + " 3"), 0);
  EXPECT_NE(bob->send("colock " + std::to_string(i)), 0);
  keys({kKeyDown});
  h_.run_desktop();
  EXPECT_FALSE(image(0).record_held);
  EXPECT_EQ(shared_field("CUSTOMER.DB", 3, 1), "North Star BreadX");
  EXPECT_EQ(bob->send("show " + std::to_string(i) + " 3"), 0);
  EXPECT_EQ(bob->send("colock " + std::to_string(i)), 0);  // posting gave the lock back
}

TEST_F(CoeditShared, AnotherProgramIsRefusedWhileTheRecordIsHeldAndItsLaterPostCarriesBothChanges) {
  view_table(0);
  keys({kKeyAltF9, kKeyDown, kKeyDown, kKeyRight, kKeyRight});
  type("A");
  keys({kKeyEnter});
  h_.run_desktop();
  ASSERT_TRUE(image(0).record_held);

  const std::string bob_keys =
      words({kViewFirstTable, kAltF9, kDown, kDown, kRight, kRight}) + typed("B") + " " + words({kEnter, kDown, kF2});
  const std::string refused = run_program_as("bob", bob_keys);
  EXPECT_NE(refused.find("The record is locked by alice"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("posted"), std::string::npos) << refused;
  EXPECT_EQ(shared_field("CUSTOMER.DB", 3, 1), "North Star Bakery");  // bob's key was refused

  keys({kKeyDown});  // this desktop posts
  h_.run_desktop();
  EXPECT_EQ(shared_field("CUSTOMER.DB", 3, 1), "North Star BakeryA");
  const std::string posted = run_program_as("bob", bob_keys);
  EXPECT_NE(posted.find("Record 3 posted"), std::string::npos) << posted;
  EXPECT_EQ(shared_field("CUSTOMER.DB", 3, 1), "North Star BakeryAB");
}

// Another user's name, as his slot of the control file holds it, reaches
// this user's console copy of a message with its control characters shown
// in visible form, never raw: a name drives no terminal.
TEST_F(CoeditShared, AHoldersNameWithControlCharactersReachesTheConsoleInVisibleForm) {
  auto eve = coedit_test::member_of(system_dir(), dir_.path() / "private-eve", dir_.path(), "eve\x1b]2;owned\x07\x7f");
  int t = 0;
  const int i = member_image(*eve, "CUSTOMER.DB", 3, &t);
  ASSERT_EQ(eve->send("colock " + std::to_string(i)), 0);
  const std::string keys = words({kViewFirstTable, kAltF9, kDown, kDown, kRight, kRight}) + typed("B");
  const std::string out = run_program_as("bob", keys);
  EXPECT_NE(out.find("The record is locked by eve^[]2;owned^G^?"), std::string::npos) << out;
  for (char raw : {'\x1b', '\x07', '\x7f'}) EXPECT_EQ(out.find(raw), std::string::npos) << int(raw);
}

TEST_F(CoeditShared, AKeyViolationOnARecordAnotherUserHoldsIsRefusedAndTheRecordStaysInHand) {
  auto bob = other("bob");
  int t = -1;
  const int i = member_image(*bob, "CUSTOMER.DB", 1, &t);
  ASSERT_EQ(bob->send("colock " + std::to_string(i)), 0);  // bob holds C101
  view_table(0);
  keys({kKeyAltF9, kKeyDown, kKeyRight, kKeyBackspace});
  type("1");  // record 2's key becomes C101
  keys({kKeyDown});
  h_.run_desktop();
  EXPECT_TRUE(image(0).record_held);
  EXPECT_EQ(image(0).current_record, 2);
  EXPECT_EQ(image(0).key_violation_shown, 0);  // refused before the violation is shown
  EXPECT_EQ(shared_field("CUSTOMER.DB", 2, 0), "C102");
  EXPECT_EQ(shared_field("CUSTOMER.DB", 1, 1), "Harbour Supplies");
}

TEST_F(CoeditShared, AnInsertByAnotherUserMovesTheLockWithTheRecordInHand) {
  view_table(1);  // NOTES: no key, records by number
  const std::string first = shared_field("NOTES.DB", 1, 0), second = shared_field("NOTES.DB", 2, 0);
  keys({kKeyAltF9, kKeyDown, kKeyRight});  // record 2, Subject
  type("Q");
  keys({kKeyEnter});
  h_.run_desktop();
  ASSERT_TRUE(image(0).record_held);

  auto bob = other("bob");
  int t = -1;
  const int i = member_image(*bob, "NOTES.DB", 1, &t);
  ASSERT_EQ(bob->send("newblank " + std::to_string(i)), 0);
  ASSERT_EQ(bob->send("textat " + std::to_string(i) + " 0 Inserted"), 0);
  ASSERT_EQ(bob->send("post " + std::to_string(i) + " 2 0 1"), 0);  // before record 1: ours is 3 now
  // Bob's lock test sees this user's lock where the record went.
  EXPECT_EQ(bob->send("show " + std::to_string(i) + " 3"), 0);
  EXPECT_NE(bob->send("colockq " + std::to_string(i)), 0);

  keys({kKeyUp});
  h_.run_desktop();
  EXPECT_FALSE(image(0).record_held);
  EXPECT_EQ(shared_field("NOTES.DB", 1, 0), "Inserted");
  EXPECT_EQ(shared_field("NOTES.DB", 2, 0), first);
  EXPECT_EQ(shared_field("NOTES.DB", 3, 0), second + "Q");
}

TEST_F(CoeditShared, AltRInCoEditShowsAnotherUsersPost) {
  view_table(0);
  keys({kKeyAltF9, kKeyDown});
  h_.run_desktop();
  auto bob = other("bob");
  int t = -1;
  const int i = member_image(*bob, "CUSTOMER.DB", 3, &t);
  ASSERT_EQ(bob->send("colock " + std::to_string(i)), 0);
  ASSERT_EQ(bob->send("textat " + std::to_string(i) + " 1 North_Star_Bread"), 0);
  ASSERT_EQ(bob->send("post " + std::to_string(i) + " 2 0 1"), 0);
  EXPECT_FALSE(on_screen("North Star Bread"));  // not before the refresh
  keys({-19});  // Alt-R
  h_.run_desktop();
  EXPECT_TRUE(on_screen("North Star Bread"));
  EXPECT_EQ(mode(), modes::kCoEditMode);
  EXPECT_EQ(image(0).current_record, 2);
}

TEST_F(CoeditShared, AMastersKeyIsNotCarriedWhileAnotherUserHoldsOneOfItsDetailRecords) {
  auto bob = other("bob");
  int t = -1;
  const int i = member_image(*bob, "ORDERS.DB", 2, &t);  // C101's second order
  ASSERT_EQ(bob->send("colock " + std::to_string(i)), 0);
  view_table(0);
  h_.run_desktop();
  test_support::FormSpec s = test_support::master_detail_form(
      storage::hdr_u32(storage::open_table_entry(image(0).table_slot)->header.data(), 96),
      test_support::place(2, 2, 25, 1), "ORDERS", 8);
  s.pages[0].data.insert(s.pages[0].data.begin(), test_support::place(1, 2, 6, 0));
  ASSERT_TRUE(test_support::write_bytes((dir_.path() / "CUSTOMER.F").string(), test_support::write_form(s).bytes));
  keys({kKeyAltF9, kKeyF7, kKeyBackspace});
  type("9");
  keys({kKeyPgDn});
  h_.run_desktop();
  ASSERT_EQ(views::views_state().form_view_flag, 1);
  EXPECT_TRUE(image(0).record_held);  // refused: the record stays in hand
  ASSERT_FALSE(h_.shown_texts().empty());
  EXPECT_EQ(h_.shown_texts().back(), modes::kTextLockedByOther);
  EXPECT_EQ(shared_field("CUSTOMER.DB", 1, 0), "C101");
  EXPECT_EQ(shared_field("ORDERS.DB", 1, 0), "C101");
  EXPECT_EQ(shared_field("ORDERS.DB", 2, 0), "C101");
  // Once bob lets go, the same post carries both orders.
  ASSERT_EQ(bob->send("unlockrec " + std::to_string(i)), 0);
  keys({kKeyPgDn});
  h_.run_desktop();
  EXPECT_FALSE(image(0).record_held);
  EXPECT_EQ(shared_field("ORDERS.DB", 7, 0), "C109");
  EXPECT_EQ(shared_field("ORDERS.DB", 8, 0), "C109");
}

// A master's post in a form lets go of what its details held: a detail
// record taken but not posted leaves the image and the engine with no state
// and no lock, and another user may take it; a detail posted with its lock
// kept keeps that lock, the image and the engine agreeing, and its next
// change takes no second lock.
class CoeditDetailReset : public CoeditShared {
 protected:
  // The form on C101, its first order's Item changed: the detail's image.
  int hold_first_order() {
    view_table(0);
    h_.run_desktop();
    coedit_test::write_customer_form(dir_.path(), image(0).table_slot);
    keys({kKeyAltF9, kKeyF7, kKeyF4, kKeyRight, kKeyRight});
    type("#");
    keys({kKeyEnter});
    h_.run_desktop();
    const views::FormInstance* detail = views::form_view_state().active_form;
    EXPECT_NE(detail, nullptr);
    if (!detail) return -1;
    EXPECT_EQ(detail->detail_number, 1);
    const views::ImageRecord& di = image(detail->image);
    EXPECT_TRUE(di.record_held);
    EXPECT_EQ(di.record_lock_state, share::kLockRecord);
    return detail->image;
  }
  // Whether bob, another user, can lock ORDERS' first record now.
  bool bob_can_lock_first_order() {
    if (!bob_) {
      bob_ = other("bob");
      EXPECT_EQ(bob_->send("fastclock"), 0);
      bob_image_ = member_image(*bob_, "ORDERS.DB", 1, &bob_table_);
    }
    EXPECT_EQ(bob_->send("show " + std::to_string(bob_image_) + " 1"), 0);
    if (bob_->send("colockq " + std::to_string(bob_image_)) != 0) return false;
    EXPECT_EQ(bob_->send("unlockrec " + std::to_string(bob_image_)), 0);
    return true;
  }
  void expect_engine_agrees(int d) {
    const views::ImageRecord& di = image(d);
    const share::CoeditImage* ci = share::coedit_image(di.lock_entry);
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(ci->record_held, di.record_held != 0);
    EXPECT_EQ(ci->lock_state, di.record_lock_state);
    EXPECT_EQ(ci->key_state, di.key_state);
  }
  std::unique_ptr<share_test::Member> bob_;
  int bob_image_ = -1, bob_table_ = -1;
};

TEST_F(CoeditDetailReset, AMastersPostClearsAHeldDetailAndGivesItsRecordToAnotherUser) {
  const std::string item = shared_field("ORDERS.DB", 1, 2);
  const int d = hold_first_order();
  ASSERT_GE(d, 0);
  EXPECT_EQ(field_text(d, image(d).edit_buffer, 2), item + "#");
  EXPECT_FALSE(bob_can_lock_first_order());
  ASSERT_EQ(modes::coedit_post_current(0, 0), modes::kCoeditDone);
  const views::ImageRecord& di = image(d);
  EXPECT_EQ(di.record_state, 0);
  EXPECT_FALSE(di.record_held);
  EXPECT_EQ(di.key_state, 0);
  EXPECT_EQ(di.key_violation_shown, 0);
  EXPECT_EQ(di.record_in_hand, 0);
  EXPECT_EQ(di.record_lock_state, share::kLockNone);
  expect_engine_agrees(d);
  EXPECT_TRUE(bob_can_lock_first_order());
  keys({kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(shared_field("ORDERS.DB", 1, 2), item);  // let go, never posted
}

TEST_F(CoeditDetailReset, ADetailPostedWithItsLockKeptStaysLockedAndItsNextChangePosts) {
  const int d = hold_first_order();
  ASSERT_GE(d, 0);
  ASSERT_EQ(modes::coedit_post_current(d, modes::kPostKeepLock), modes::kCoeditDone);
  const std::string posted = shared_field("ORDERS.DB", 1, 2);
  ASSERT_EQ(posted.back(), '#');
  ASSERT_EQ(modes::coedit_post_current(0, 0), modes::kCoeditDone);
  const views::ImageRecord& di = image(d);
  EXPECT_FALSE(di.record_held);
  EXPECT_EQ(di.record_state, 0);
  EXPECT_EQ(di.record_lock_state, share::kLockRecord);
  expect_engine_agrees(d);
  EXPECT_FALSE(bob_can_lock_first_order());
  keys({kKeyShiftTab});
  type("!");
  keys({kKeyEnter});
  h_.run_desktop();
  EXPECT_TRUE(image(d).record_held);
  EXPECT_TRUE(h_.shown_texts().empty() || h_.shown_texts().back() != modes::kTextLockedByOther);
  keys({kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(shared_field("ORDERS.DB", 1, 2), posted + "!");
  // One lock was held throughout: leaving gave it back.
  EXPECT_TRUE(bob_can_lock_first_order());
}

// Every user's record locks at or after an insertion move on by one, and
// after a deletion back by one; any other kind is refused as an internal
// error and moves nothing.
TEST_F(CoeditShared, TheLockWindowAdjustmentMovesEveryUsersRecordLocks) {
  auto bob = other("bob");
  int t = -1;
  const int i = member_image(*bob, "NOTES.DB", 3, &t);
  ASSERT_EQ(bob->send("colock " + std::to_string(i)), 0);  // bob holds record 3
  view_table(1);
  keys({kKeyAltF9});
  h_.run_desktop();
  ASSERT_EQ(mode(), modes::kCoEditMode);
  const int slot = share::shared_table_slot(image(0).table_slot);
  ASSERT_GE(slot, 0);
  struct Case {
    const char* what;
    int32_t at;
    int kind;
    int result;
    uint32_t lock_after;  // the record bob's lock is on afterwards
  };
  const Case cases[] = {
      {"an insertion before the lock", 2, 1, 0, 4},
      {"a deletion before it", 2, 3, 0, 3},
      {"an insertion after it", 4, 2, 0, 3},
      {"an insertion at it", 3, 2, 0, 4},
      {"a kind that is neither", 1, 9, -1, 4},
      {"a deletion at the record before it", 3, 3, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t errors = h_.internal_errors().size();
    EXPECT_EQ(modes::coedit_adjust_lock_window(0, c.at, c.kind), c.result);
    for (uint32_t n = 1; n <= 5; ++n)
      EXPECT_EQ(share::records_locked_by_other(slot, n, n, "") != 0, n == c.lock_after) << "record " << n;
    if (c.result != 0) {
      ASSERT_EQ(h_.internal_errors().size(), errors + 1);
      EXPECT_EQ(h_.internal_errors().back(), 10101);
    } else {
      EXPECT_EQ(h_.internal_errors().size(), errors);
    }
  }
}

// The lock window of a shared table without a key follows the records
// shown once the view moved it: the window starts again at the first
// record shown (the other users' marks in it cleared), and the image's
// current record becomes its move target. Nothing happens until it moved.
TEST_F(CoeditShared, TheLockWindowCheckRestartsTheWindowOnlyOnceTheViewMovedIt) {
  auto bob = other("bob");
  int t = -1;
  const int i = member_image(*bob, "NOTES.DB", 2, &t);
  view_table(1);
  keys({kKeyAltF9, kKeyDown, kKeyDown});  // record 3
  h_.run_desktop();
  ASSERT_EQ(mode(), modes::kCoEditMode);
  // Bob changes record 2: this desktop's window marks it.
  ASSERT_EQ(bob->send("colock " + std::to_string(i)), 0);
  ASSERT_EQ(bob->send("textat " + std::to_string(i) + " 0 Changed_by_bob"), 0);
  ASSERT_EQ(bob->send("post " + std::to_string(i) + " 2 0 1"), 0);
  views::ImageRecord& im = views::views_state().images[0];
  const share::CoeditImage* e = share::coedit_image(im.lock_entry);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->image_number, 0);
  ASSERT_EQ(share::image_record_lock_state(im.lock_entry, e->image_number, 2), -2);
  struct Case {
    const char* what;
    uint8_t moved;
    int mark_after;        // record 2's state in the window afterwards
    int32_t target_after;
  };
  const Case cases[] = {
      {"the window not moved: nothing", 0, -2, 0},
      {"the window moved: it starts again at the first shown record", 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    im.move_target = 0;
    im.first_shown = 2;
    im.lock_window_moved = c.moved;
    modes::coedit_lock_window_check(0);
    EXPECT_EQ(im.lock_window_moved, 0);
    EXPECT_EQ(im.move_target, c.target_after);
    EXPECT_EQ(share::image_record_lock_state(im.lock_entry, e->image_number, 2), c.mark_after);
  }
  // Outside the new window (before its first record) nothing is known.
  EXPECT_EQ(share::image_record_lock_state(im.lock_entry, e->image_number, 1), -1);
}

// An Undo whose write-back fails on a shared table: the journal puts the
// files back.
TEST_F(CoeditShared, AFailedUndoWriteBackLeavesTheFileTheTableAndTheRecordStateAsTheyWere) {
  check_failed_undo_write_back([this](int32_t row, int field) { return shared_field("CUSTOMER.DB", row, field); });
}

share_test::Member* g_prober = nullptr;
int g_probe_image = -1;
int g_show_while_opening = 99;

TEST_F(CoeditShared, OnAMemoFieldTheSlotLockCoversTheOpeningOfTheMemoEditorOnly) {
  auto bob = other("bob");
  int t = -1;
  g_probe_image = member_image(*bob, "NOTES.DB", 1, &t);
  ASSERT_EQ(bob->send("fastclock"), 0);
  g_prober = bob.get();
  // The memo editor's opening: bob's re-read of the table, which needs the
  // table's slot lock, is refused while it runs.
  modes::main_mode().hooks.memo_editor_open = [](int) {
    g_show_while_opening = g_prober->send("show " + std::to_string(g_probe_image) + " 1");
    return 0;
  };
  view_table(1);
  keys({kKeyAltF9, kKeyRight, kKeyRight, kKeyCtrlF});  // record 1, Text
  h_.run_desktop();
  g_prober = nullptr;
  EXPECT_EQ(g_show_while_opening, -2);
  EXPECT_TRUE(image(0).record_held);  // the record was taken first
  // Once it opened, the user's typing holds no slot lock.
  EXPECT_EQ(bob->send("show " + std::to_string(g_probe_image) + " 1"), 0);
}

// Desktops at once (DUV_COEDIT_DESKTOPS, 8 by default): desktop d posts a
// change to order d, round after round, each post re-reading the table that
// the others write at the same time. No post is lost, none lands on another
// record, and the table and its primary index pass the consistency check.
TEST_F(CoeditShared, SeveralDesktopsPostingToOneTableAtOnceLoseNoUpdate) {
  const char* knob = std::getenv("DUV_COEDIT_DESKTOPS");
  const int desktops = std::clamp(knob ? std::atoi(knob) : 8, 2, 8);
  constexpr int kRounds = 4;
  std::vector<std::string> items;
  for (int d = 1; d <= desktops; ++d) items.push_back(shared_field("ORDERS.DB", d, 2));
  std::vector<test_support::RunRequest> runs;
  for (int d = 1; d <= desktops; ++d) {
    std::string k = words({"4400 2064 4400 1C0D 0F09 5000 5000 1C0D", kAltF9});  // View ORDERS, CoEdit
    for (int n = 1; n < d; ++n) k += std::string(" ") + kDown;
    k += " " + words({kRight, kRight, kRight});  // Item
    // Each round: a character typed, Down posts it, Up comes back (the
    // last desktop's order has none after it: Up posts, Down comes back).
    const std::string there = d < 8 ? kDown : "4800", back = d < 8 ? "4800" : kDown;
    for (int n = 1; n <= kRounds; ++n) k += typed(std::to_string(d)) + " " + there + " " + back;
    k += std::string(" ") + kF2;
    runs.push_back(program_run("user" + std::to_string(d), k));
  }
  std::vector<test_support::RunResult> results(runs.size());
  std::vector<std::thread> threads;
  for (size_t n = 0; n < runs.size(); ++n)
    threads.emplace_back([&, n] { results[n] = test_support::run_program(runs[n]); });
  for (std::thread& th : threads) th.join();
  std::string outputs;
  for (const test_support::RunResult& r : results) {
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    outputs += r.out + "--\n";
  }
  auto checker = other("checker");
  const int t = checker->send("open " + (dir_.path() / "ORDERS.DB").string());
  ASSERT_GE(t, 0);
  EXPECT_EQ(checker->send("check " + std::to_string(t)), 8) << outputs;
  for (int d = 1; d <= desktops; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(coedit_test::member_field(*checker, t, d, 2, dir_.path()),
              items[size_t(d - 1)] + std::string(kRounds, char('0' + d)))
        << outputs;
  }
}

}  // namespace

namespace {

using app_test::leave_program;
using app_test::start_user_on_customers;

TEST(CoeditTerminals, TwoUsersInRealTerminalsSeeEachOthersPosts) {
  if (const std::string why = test_support::tmux_missing(); !why.empty()) GTEST_SKIP() << why;
  test_support::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(app_test::make_shared_demo_directory(dir));
  test_support::TmuxPane alice, bob;
  start_user_on_customers(alice, dir.path(), "alice");
  start_user_on_customers(bob, dir.path(), "bob");

  // Alice changes record 3 in CoEdit and posts it.
  alice.send("M-F9");
  for (const char* k : {"Down", "Down", "Right", "Right", "A", "Down"}) alice.send(k);
  ASSERT_TRUE(alice.wait_for("Record 3 posted")) << alice.text();
  // Bob's first key on that record takes it as Alice left it; his post
  // carries both changes, and Alice's next key on it shows his.
  bob.send("M-F9");
  for (const char* k : {"Down", "Down", "Right", "Right", "B"}) bob.send(k);
  ASSERT_TRUE(bob.wait_for("North Star BakeryAB")) << bob.text();
  bob.send("Up");
  ASSERT_TRUE(bob.wait_for("Record 3 posted")) << bob.text();
  alice.send("Up");  // back on record 3
  alice.send("C");
  ASSERT_TRUE(alice.wait_for("North Star BakeryABC")) << alice.text();
  alice.send("Up");
  ASSERT_TRUE(alice.wait_for("Record 3 posted")) << alice.text();
  leave_program(alice);
  leave_program(bob);
}

}  // namespace
