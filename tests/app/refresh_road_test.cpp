// tests/app/refresh_road_test.cpp: a Main mode desktop, wired as the program
// wires it, showing a shared table while another user's process inserts,
// changes and deletes its records: Alt-R and the event fetch's network
// interval bring the view up to date (the user stays on his own record,
// hears when it was changed or deleted, and sees the other user's values
// even where his caches held the old ones); outside Main and CoEdit a
// refresh does nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modes/coedit_mode.h"
#include "modes/image_refresh.h"
#include "platform/clock.h"
#include "modes/main_mode.h"
#include "storage/block_cache.h"
#include "storage/page_cache.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/share_state.h"
#include "storage/stored_value.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "tests/support/form_writer.h"
#include "system/window_groups.h"
#include "system/system_state.h"
#include "tests/storage/share_member.h"
#include "tests/app/shared_road_support.h"
#include "tests/views/shared_desk_support.h"
#include "ui/event_fetch.h"
#include "ui/ui_services.h"
#include "views/field_editor.h"
#include "views/form_instances.h"
#include "views/table_view.h"
#include "system/window.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace {

using share_test::Member;
using namespace modes::main_keys;

constexpr int kDataEntryMode = 131, kSortMode = 134;

// What the other user does while this user's desktop waits for its next
// key. The event fetch asks for this user's network session each time it
// waits for input, before its refresh interval is looked at: the other
// user's work runs there, once, as it would between two keys. (A loop
// entered anew brings its view up to date first, which would absorb the
// change before any refresh could look at it.)
std::function<void()>& while_waiting() {
  static std::function<void()> f;
  return f;
}
int session_after_other_users_work() {
  if (std::function<void()> f = std::exchange(while_waiting(), nullptr)) f();
  return int(storage::share::share_state().net_session);
}

class RefreshRoad : public app_test::SharedRoad {
 protected:
  void SetUp() override {
    SharedRoad::SetUp();
    ui::ui_services().net_session = session_after_other_users_work;
  }
  void TearDown() override {
    while_waiting() = nullptr;
    SharedRoad::TearDown();
  }

  // The rows of a form's window.
  static std::string form_text(const views::FormInstance& f) {
    std::string all;
    for (int r = 0; r < 23; ++r) all += views_test::inner_row(f.window, r) + "\n";
    return all;
  }
  static int32_t count() { return int32_t(storage::table_record_count(image().table_slot)); }
  // The Id of record n as this user's table reads it.
  std::string key_of(int n) {
    const int16_t t = image().table_slot;
    if (storage::goto_record_number(t, n) != storage::kMoveDone) return "";
    const char* r = reinterpret_cast<const char*>(storage::refresh_record_pointer(t));
    return r ? std::string(r, strnlen(r, 10)) : "";
  }
  static int32_t qty(const std::vector<uint8_t>& record) { return storage::stored_long_value(record.data() + 10); }
  bool shown(int number) const {
    const auto& m = h_.messages();
    return std::any_of(m.begin(), m.end(), [&](const test_support::CapturedMessage& c) { return c.number == number; });
  }
};

// Tables with and without key: two records posted (K02 then K04), this
// user's on record 2, and the record the other user puts before it.
struct Kind {
  const char* what;
  bool keyed;
  const char* mine;
  const char* before;
};
const Kind kKinds[] = {
    {"Unkeyed", false, "K02", "K01"},
    {"Keyed", true, "K04", "K03"},
};

class RefreshKinds : public RefreshRoad, public ::testing::WithParamInterface<Kind> {};
INSTANTIATE_TEST_SUITE_P(Tables, RefreshKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.what); });

TEST_P(RefreshKinds, AfterAnInsertBeforeItTheUserStaysOnHisRecordOneNumberHigher) {
  const Kind& k = GetParam();
  {
    auto b = other_user(k.keyed, {{"K02", 20}, {"K04", 40}});
    view_and_go_to(2);
    ASSERT_NE(row_of(2).find(k.mine), std::string::npos);
    EXPECT_TRUE(h_.find_text("2 of 2").found());

    while_waiting() = [&] { post_new(b.get(), k.before, 1); };
    press(kKeyAltR);
    EXPECT_EQ(image().current_record, 3) << "the same data record, one number higher";
    EXPECT_NE(row_of(3).find(k.mine), std::string::npos) << row_of(3);
    EXPECT_TRUE(h_.find_text("3 of 3").found());
    EXPECT_FALSE(shown(modes::kMsgOwnRecordChanged));
    EXPECT_FALSE(shown(modes::kMsgOwnRecordDeleted));
    EXPECT_FALSE(views::image_refresh_marked(image())) << "the current image was redrawn";
    EXPECT_EQ(storage::open_table_entry(image().table_slot)->record_number, 3);
    EXPECT_EQ(key_of(k.keyed ? 2 : 1), k.before) << "the other user's record, read here";
    EXPECT_TRUE(h_.internal_errors().empty());
  }
}

TEST_P(RefreshKinds, AChangedRecordShowsItsNewValuesAndADeletedOneKeepsTheUserInsideTheTable) {
  const Kind& k = GetParam();
  {
    auto b = other_user(k.keyed, {{"K02", 20}, {"K04", 40}});
    view_and_go_to(2);
    const std::string before = row_of(2);
    while_waiting() = [&] { change(b.get(), 2, k.mine, 777); };
    press(kKeyAltR);
    EXPECT_TRUE(shown(modes::kMsgOwnRecordChanged));
    EXPECT_FALSE(shown(modes::kMsgOwnRecordDeleted));
    EXPECT_EQ(image().current_record, 2);
    EXPECT_EQ(qty(image().record_buffer), 777) << "the image holds the new values";
    EXPECT_NE(row_of(2), before) << "and shows them";
    EXPECT_NE(row_of(2).find(k.mine), std::string::npos) << row_of(2);

    while_waiting() = [&] { remove(b.get(), 2); };
    press(kKeyAltR);
    EXPECT_TRUE(shown(modes::kMsgOwnRecordDeleted));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(image().current_record, 1) << "lowered to the record count";
    EXPECT_TRUE(h_.find_text("1 of 1").found());
    EXPECT_EQ(row_of(1).find(k.mine), std::string::npos) << "the deleted record is gone from the screen";
    EXPECT_TRUE(h_.internal_errors().empty());
  }
}

// This user's block cache holds the block the other user changes, and the
// page cache is on as the program's memory plan turns it on: the refresh
// shows the other user's value all the same.
TEST_P(RefreshKinds, ARefreshShowsAnotherUsersValueInABlockThisUserHadCached) {
  const Kind& k = GetParam();
  storage::page_cache_setup(1u << 20);
  ASSERT_TRUE(storage::page_cache_enabled());
  auto b = other_user(k.keyed, {{"K01", 10}, {"K02", 20}, {"K03", 30}});
  const std::string first = k.keyed ? "K01" : "K03";  // without a key the last posted comes first
  view_and_go_to(3);
  const int16_t t = image().table_slot;
  ASSERT_EQ(key_of(1), first);  // the block is in this user's cache
  ASSERT_EQ(storage::goto_record_number(t, 3), storage::kMoveDone);
  const std::string before = row_of(1);

  // Not this user's record: no search by its key reads the block again.
  while_waiting() = [&] { change(b.get(), 1, first, 4321); };
  press(kKeyAltR);
  EXPECT_EQ(storage::open_table_entry(t)->record_number, 3) << "the table is back on the user's record";
  EXPECT_NE(row_of(1), before) << "the other user's value is shown";
  ASSERT_EQ(storage::goto_record_number(t, 1), storage::kMoveDone);
  EXPECT_EQ(storage::stored_long_value(storage::refresh_record_pointer(t) + 10), 4321);
  EXPECT_EQ(image().current_record, 3);
  EXPECT_FALSE(shown(modes::kMsgOwnRecordChanged)) << "the user's own record was not touched";
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Without another user's change there is nothing to redraw: message 565.
TEST_F(RefreshRoad, NothingChangedAnswersOneAndTheLoopSaysSo) {
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  view_and_go_to(2);
  EXPECT_EQ(modes::refresh_changed_images(), 1);
  press(kKeyAltR);
  EXPECT_TRUE(shown(modes::kMsgChangedImagesRefreshed));
  EXPECT_EQ(image().current_record, 2);
}

// The network refresh interval of the event fetch runs the same refresh:
// the view follows the other user's insert with no key pressed for it.
TEST_F(RefreshRoad, TheNetworkIntervalRefreshesTheViewWhileTheUserWaits) {
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  view_and_go_to(2);
  ui::set_net_refresh_seconds(1);
  h_.clock_set(platform::clock_hundredths() + 150);  // the interval has passed when the desktop waits next
  while_waiting() = [&] { post_new(b.get(), "K03", 30); };
  h_.key_code(kKeyRight);
  modes::main_mode_loop();
  EXPECT_EQ(image().current_record, 3);
  EXPECT_NE(row_of(2).find("K03"), std::string::npos) << row_of(2);
  EXPECT_TRUE(h_.find_text("3 of 3").found());
  ui::set_net_refresh_seconds(0);
}

// Edit, Sort and DataEntry leave the view as it was (result 1) even though
// the other user changed the table; back in Main the refresh happens.
TEST_F(RefreshRoad, OutsideMainAndCoEditARefreshDoesNothing) {
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  view_and_go_to(2);
  post_new(b.get(), "K03", 30);
  uint8_t& mode_byte = sys::system_state().startup.interface_mode;
  for (int mode : {modes::kEditMode, kSortMode, kDataEntryMode}) {
    SCOPED_TRACE(mode);
    mode_byte = uint8_t(mode);
    EXPECT_EQ(modes::refresh_changed_images(), 1);
    EXPECT_EQ(image().current_record, 2);
    EXPECT_EQ(count(), 2) << "the header was not read again";
    EXPECT_FALSE(views::image_refresh_marked(image()));
  }
  mode_byte = modes::kMainMode;
  EXPECT_EQ(modes::refresh_changed_images(), 0);
  EXPECT_EQ(image().current_record, 3);
  EXPECT_EQ(count(), 3);
}

// Two images of the table: the one not current is refreshed and keeps its
// mark; once it is current, the next refresh says an earlier one is still
// waiting (148) and redraws it.
TEST_F(RefreshRoad, AnImageNotCurrentKeepsItsMarkUntilItIsCurrentAtALaterRefresh) {
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  view_and_go_to(2);  // a second image, the current one
  ASSERT_EQ(views::views_state().image_count, 2);
  ASSERT_EQ(views::views_state().current_image_index, 1);
  views::ImageRecord& other = views::views_state().images[0];

  while_waiting() = [&] { post_new(b.get(), "K03", 30); };
  press(kKeyAltR);
  EXPECT_TRUE(views::image_refresh_marked(other)) << "refreshed, not yet redrawn";
  EXPECT_EQ(views::image_base_kind(other), views::kImageDesktop) << "the kind reads as before";
  EXPECT_FALSE(views::image_refresh_marked(views::views_state().images[1]));
  EXPECT_EQ(views::views_state().images[1].current_record, 3);
  EXPECT_EQ(other.current_record, 1) << "its K02 is still record 1";
  EXPECT_FALSE(shown(modes::kMsgRefreshPending));

  press(kKeyF3);
  ASSERT_EQ(views::views_state().current_image_index, 0);
  EXPECT_EQ(modes::refresh_changed_images(), 0) << "the waiting image was redrawn";
  EXPECT_TRUE(shown(modes::kMsgRefreshPending));
  EXPECT_FALSE(views::image_refresh_marked(other));
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Another user holding the table's area lock past the retries: internal
// error 10046, the image left as it was and no lock kept; once he lets go,
// the refresh goes through.
TEST_F(RefreshRoad, ARefusedSlotLockIsReportedAndLeavesTheImageAsItWas) {
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  view_and_go_to(2);
  while_waiting() = [&] {
    post_new(b.get(), "K03", 30);
    ASSERT_EQ(b->send("nest 0"), 0);
  };
  press(kKeyAltR);
  const std::vector<int>& errors = h_.internal_errors();
  EXPECT_NE(std::find(errors.begin(), errors.end(), modes::kErrRefreshSlotLock), errors.end());
  EXPECT_EQ(image().current_record, 2);
  EXPECT_FALSE(views::image_refresh_marked(image()));
  EXPECT_EQ(storage::share::share_state().slots[size_t(storage::open_table_entry(image().table_slot)->lock_slot)].nest_depth, 0)
      << "no lock is kept";

  ASSERT_EQ(b->send("unnest 0"), 0);
  EXPECT_EQ(modes::refresh_changed_images(), 0);
  EXPECT_EQ(image().current_record, 3);
}

// The other user killed half way through writing back a change: the
// refresh puts the table back as it was before his post and shows that.
TEST_F(RefreshRoad, AWriterKilledInItsWriteBackLeavesTheViewOnTheTableAsBefore) {
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  view_and_go_to(2);
  const std::string before = row_of(2);
  while_waiting() = [&] {
    ASSERT_EQ(b->send("show 0 2"), 0);
    ASSERT_EQ(b->send("colock 0"), 0);
    ASSERT_EQ(b->send("set 0 K05 555"), 0);  // a new key: a delete and an insert
    ASSERT_EQ(b->send("pausewrite 1"), 0);
    ASSERT_EQ(b->send("post 0 0 0 1"), 777);
    b->kill_hard();
  };
  press(kKeyAltR);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(image().current_record, 2);
  EXPECT_EQ(row_of(2), before);
  EXPECT_EQ(key_of(2), "K04");
  EXPECT_TRUE(h_.internal_errors().empty());
  auto c = join();
  ASSERT_EQ(c->send("open " + table("T")), 0);
  ASSERT_EQ(c->send("image 0"), 0);
  EXPECT_EQ(c->send("check 0"), 2) << "table and index agree";
}

// The lighter refresh the views use: headers re-read, the record number kept
// within the count, the stamps taken (a later refresh finds nothing to do);
// no message and no mark.
TEST_F(RefreshRoad, TheLighterRefreshKeepsTheRecordNumberWithinTheCountAndTakesTheStamps) {
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  view_and_go_to(2);
  remove(b.get(), 2);
  remove(b.get(), 1);
  post_new(b.get(), "K07", 70);
  EXPECT_EQ(count(), 2) << "nothing read yet";
  EXPECT_EQ(modes::resync_image_with_table(0), 1);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(image().current_record, 1);
  EXPECT_EQ(qty(image().record_buffer), 70);
  EXPECT_FALSE(views::image_refresh_marked(image()));
  EXPECT_EQ(modes::resync_image_with_table(0), 0) << "current now";
  EXPECT_EQ(modes::refresh_image_after_change(0), modes::kImageNotRefreshed);
  EXPECT_TRUE(h_.messages().empty());
  EXPECT_TRUE(h_.internal_errors().empty());
}

// A table's header and blocks re-read when its stamps are not the ones the
// caller saw; left alone when they are.
TEST_F(RefreshRoad, ATableIsReadAgainWhenItsStampsAreNotTheOnesGiven) {
  auto b = other_user(false, {{"K01", 10}});
  view_and_go_to(1);
  const int16_t t = image().table_slot;
  const uint32_t seen = storage::share::table_change_stamp(t), seen2 = storage::share::table_change_stamp2(t);
  ASSERT_EQ(key_of(1), "K01");
  change(b.get(), 1, "K01", 99);
  post_new(b.get(), "K00", 5);
  EXPECT_EQ(modes::refresh_table_if_changed(t, seen, seen2), 0);
  EXPECT_EQ(count(), 2);
  EXPECT_NE(storage::share::table_change_stamp(t), seen);
  EXPECT_EQ(key_of(1), "K00");
  ASSERT_EQ(storage::goto_record_number(t, 2), storage::kMoveDone);
  EXPECT_EQ(storage::stored_long_value(storage::refresh_record_pointer(t) + 10), 99) << "no block of the old table";
  // With the stamps it holds now nothing is read: a block changed behind
  // its back in memory stays as it is.
  const uint32_t now = storage::share::table_change_stamp(t), now2 = storage::share::table_change_stamp2(t);
  storage::refresh_record_pointer(t)[0] = 'Z';
  EXPECT_EQ(modes::refresh_table_if_changed(t, now, now2), 0);
  ASSERT_EQ(storage::goto_record_number(t, 2), storage::kMoveDone);
  EXPECT_EQ(storage::refresh_record_pointer(t)[0], 'Z');
  storage::refresh_record_pointer(t)[0] = 'K';
}

// A new record held at the end in CoEdit stays one past the last record
// when the other user appends.
TEST_F(RefreshRoad, AHeldNewRecordAtTheEndStaysPastTheLastRecordAfterAnAppend) {
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  view_and_go_to(2);
  views::ImageRecord& im = image();
  // As CoEdit leaves an image with a new record begun after the last one.
  sys::system_state().startup.interface_mode = modes::kCoEditMode;
  im.record_held = 1;
  im.record_state = 4;
  im.current_record = 3;
  post_new(b.get(), "K09", 90);
  EXPECT_EQ(modes::refresh_changed_images(), 0);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(im.current_record, 4) << "count + 1";
  EXPECT_FALSE(shown(modes::kMsgOwnRecordDeleted));
  im.record_held = 0;
  im.record_state = 0;
  sys::system_state().startup.interface_mode = modes::kMainMode;
}

// A refresh that finds an earlier one waiting says so (148) and takes that
// message down once it has redrawn, but the news about the user's own record
// stays on the screen.
TEST_F(RefreshRoad, TheWaitingMessageGoesWhenTheRedrawIsDoneButNewsOfTheUsersRecordStays) {
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  view_and_go_to(2);
  struct Case {
    const char* what;
    bool change_mine;
    const char* stays;
  };
  for (const Case& c : {Case{"another record changed", false, nullptr},
                        Case{"the user's record changed", true, "The record was changed by another user"}}) {
    SCOPED_TRACE(c.what);
    views::set_image_refresh_mark(image());
    while_waiting() = [&] { change(b.get(), c.change_mine ? 2 : 1, c.change_mine ? "K04" : "K02", 5); };
    press(kKeyAltR);
    EXPECT_TRUE(shown(modes::kMsgRefreshPending));
    EXPECT_FALSE(views::image_refresh_marked(image()));
    EXPECT_FALSE(h_.find_text("Waiting for shared images").found());
    if (c.stays) {
      EXPECT_TRUE(h_.find_text(c.stays).found());
    }
  }
}

// In form view (F7) the form takes the image's refreshed record and is
// drawn again.
TEST_F(RefreshRoad, TheFormOfTheCurrentImageFollowsItsRecordAfterAnInsertBeforeIt) {
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  view_and_go_to(2);
  press(kKeyF7);
  ASSERT_EQ(views::views_state().form_view_flag, 1);
  auto* f = static_cast<views::FormInstance*>(image().form);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->current_record, 2);
  auto form_shows = [&](const std::string& text) { return form_text(*f).find(text) != std::string::npos; };
  ASSERT_TRUE(form_shows("K04"));
  const std::string before = form_text(*f);

  while_waiting() = [&] {
    post_new(b.get(), "K03", 30);
    change(b.get(), 3, "K04", 5);
  };
  press(kKeyAltR);
  EXPECT_EQ(image().current_record, 3);
  EXPECT_EQ(f->current_record, 3);
  EXPECT_TRUE(shown(modes::kMsgOwnRecordChanged));
  EXPECT_TRUE(form_shows("K04"));
  EXPECT_FALSE(form_shows("K03"));
  EXPECT_NE(form_text(*f), before) << "the form was drawn with the new values";
  EXPECT_FALSE(views::image_refresh_marked(image()));
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Through CoEdit's own loop: Alt-F9, a new record begun past the last one;
// the other user appends; CoEdit's Alt-R keeps the record in hand past the
// new last record.
TEST_F(RefreshRoad, InCoEditANewRecordHeldAtTheEndStaysPastTheOtherUsersAppend) {
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  view_and_go_to(2);
  h_.key_code(kKeyAltF9);
  h_.key_code(kKeyDown);  // past the last record: a new one
  h_.run_desktop();
  ASSERT_EQ(sys::system_state().startup.interface_mode, modes::kCoEditMode);
  ASSERT_TRUE(image().record_held);
  ASSERT_EQ(image().record_state, modes::kRecNew);
  ASSERT_EQ(image().current_record, 3);

  while_waiting() = [&] { post_new(b.get(), "K09", 90); };
  h_.key_code(kKeyAltR);
  h_.run_desktop();
  EXPECT_EQ(sys::system_state().startup.interface_mode, modes::kCoEditMode);
  EXPECT_EQ(count(), 3) << "the other user's record is seen";
  EXPECT_EQ(image().current_record, 4) << "count + 1";
  EXPECT_TRUE(image().record_held);
  EXPECT_EQ(image().record_state, modes::kRecNew);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The event fetch's refresh of the current image (for a script's WAIT that
// traps other users' changes) reaches the sharing engine's entry of that
// image, which need not have the image's own number.
TEST_F(RefreshRoad, TheFetchsRefreshOfTheCurrentImageNamesItsOwnSharingEntry) {
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  ASSERT_EQ(b->send("create " + table("U") + " 1"), 0);
  int16_t u = -1;
  ASSERT_EQ(storage::open_table_default(table("U"), &u), 0);
  const int other_entry = storage::share::coedit_add_image(u);
  ASSERT_GE(other_entry, 0);
  view_and_go_to(2);
  ASSERT_EQ(views::views_state().current_image_index, 0);
  ASSERT_GT(image().lock_entry, 0) << "the engine's entry numbered apart from the desk's image 0";
  change(b.get(), 2, "K04", 5);
  int refreshed = 0, changed = 0, deleted = 0;
  ASSERT_EQ(ui::ui_services().refresh_current_shared_image(&refreshed, &changed, &deleted), 1);
  EXPECT_EQ(refreshed, 1) << "T's entry was looked at, not U's";
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(ui::ui_services().refresh_current_shared_image(&refreshed, &changed, &deleted), 0) << "current now";
}

// A multi-table form: the other user inserts into the detail's table before
// the detail record shown and changes that record; the detail is linked to
// its master again (on the same record, one number higher) and redrawn.
// Then he deletes it: the detail shows no record for the master.
// The detail is shown through a hidden slot of its own, or through the
// desktop image of its table that it took.
class RefreshDetail : public RefreshRoad, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Shown, RefreshDetail, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
  return std::string(i.param ? "ThroughADesktopImage" : "ThroughAHiddenSlot");
});

TEST_P(RefreshDetail, AFormsDetailIsLinkedAgainToItsMasterAfterAnInsertOrADeleteInItsTable) {
  auto b = other_user(true, {{"K01", 10}, {"K02", 20}});  // T, the master
  ASSERT_EQ(b->send("create " + table("D") + " 1"), 0);
  const int dt = b->send("open " + table("D"));
  ASSERT_GT(dt, 0);
  const int di = b->send("image " + std::to_string(dt));
  ASSERT_GT(di, 0);
  const std::string d_image = std::to_string(di);
  auto post_detail = [&](const std::string& key, int qty) {
    (void)b->send("show " + d_image + " 1");
    ASSERT_EQ(b->send("new " + d_image + " " + key + " " + std::to_string(qty)), 0);
    ASSERT_EQ(b->send("post " + d_image + " 0 0 1"), 0) << key;
  };
  post_detail("K01", 1);
  post_detail("K02", 2);
  if (GetParam()) {
    ASSERT_EQ(views::add_table_image(table("D")), views::kAddDone);
  }
  view_and_go_to(2);  // the master on K02
  const uint32_t stamp = storage::hdr_u32(storage::open_table_entry(image().table_slot)->header.data(), 96);
  ASSERT_TRUE(test_support::write_bytes(
      table("T").substr(0, table("T").size() - 3) + ".F",
      test_support::write_form(test_support::master_detail_form(stamp, test_support::place(2, 2, 11, 0), "D", 10))
          .bytes));
  press(kKeyF7);
  ASSERT_EQ(views::views_state().form_view_flag, 1);
  auto* f = static_cast<views::FormInstance*>(image().form);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->details.size(), 1u);
  views::FormInstance& d = f->details[0];
  ASSERT_EQ(d.current_record, 2);
  const std::string before = form_text(*f);

  while_waiting() = [&] {
    post_detail("K00", 9);
    ASSERT_EQ(b->send("show " + d_image + " 3"), 0);
    ASSERT_EQ(b->send("colock " + d_image), 0);
    ASSERT_EQ(b->send("set " + d_image + " K02 5"), 0);
    ASSERT_EQ(b->send("post " + d_image + " 0 0 1"), 0);
  };
  press(kKeyAltR);
  EXPECT_EQ(d.current_record, 3) << "the master's K02 in the detail's table, one number higher";
  ASSERT_GE(d.image, 0);
  const views::ImageRecord& detail_image = views::views_state().images[size_t(d.image)];
  EXPECT_EQ(detail_image.current_record, 3);
  EXPECT_FALSE(views::image_refresh_marked(detail_image)) << "redrawn with the master's page";
  EXPECT_EQ(image().current_record, 2) << "the master's table did not change";
  EXPECT_NE(form_text(*f), before) << "the detail's new value is shown";

  // The detail record of the master goes: the detail shows none, not the
  // record that now stands nearest its key.
  while_waiting() = [&] {
    ASSERT_EQ(b->send("show " + d_image + " 3"), 0);
    ASSERT_EQ(b->send("del " + d_image), 0);
  };
  press(kKeyAltR);
  EXPECT_EQ(d.group_count, 0);
  EXPECT_EQ(views::detail_has_records(&d), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// A field held in the field editor during a refresh keeps its cursor on the
// row its record now stands on.
TEST_F(RefreshRoad, TheFieldEditorsCursorFollowsTheRecordToItsNewRow) {
  auto b = other_user(true, {{"K01", 10}, {"K02", 20}, {"K03", 30}});
  view_and_go_to(2);
  press(kKeyRight);  // the Id column
  views::CurrentFieldText before;
  ASSERT_TRUE(views::current_field_display_text(&before));
  views::FieldEditorState& e = views::field_editor();
  e.editor_holds_field = true;
  e.area_col = int16_t(before.col);
  e.area_row = int16_t(before.row);
  e.cursor_col = 1;
  e.cursor_row = 0;
  remove(b.get(), 1);
  EXPECT_EQ(modes::refresh_changed_images(), 0);
  e.editor_holds_field = false;
  ASSERT_EQ(image().current_record, 1);
  views::CurrentFieldText after;
  ASSERT_TRUE(views::current_field_display_text(&after));
  ASSERT_EQ(after.row, before.row - 1);
  const sys::WindowDescriptor* w = sys::window_descriptor(image().window);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->out_cursor_row, after.row);
  EXPECT_EQ(w->out_cursor_col, before.col + 1);
}

}  // namespace

namespace {

// Leaving CoEdit (DO-IT!) updates the view in Main, which must not take the
// other user's stamps on while the rows shown still hold his old values:
// his change made during CoEdit, and one made after it, both reach this
// user's screen at the next Alt-R or network interval.
struct AfterLeave {
  const char* what;
  bool interval;  // the event fetch's interval, else Alt-R
  bool later;     // the other user changes record 1 too after CoEdit ends
};
const AfterLeave kAfterLeave[] = {
    {"AltREarlier", false, false}, {"IntervalEarlier", true, false}, {"AltRBoth", false, true},
    {"IntervalBoth", true, true}};
class LeaveKinds : public RefreshRoad, public ::testing::WithParamInterface<AfterLeave> {};
INSTANTIATE_TEST_SUITE_P(Refresh, LeaveKinds, ::testing::ValuesIn(kAfterLeave),
                         [](const ::testing::TestParamInfo<AfterLeave>& i) { return std::string(i.param.what); });

TEST_P(LeaveKinds, AfterCoEditEndsAnotherUsersChangesReachTheScreen) {
  const AfterLeave& c = GetParam();
  auto b = other_user(true, {{"K02", 20}, {"K04", 40}});
  view_and_go_to(1);
  const std::string first = row_of(1), second = row_of(2);
  h_.key_code(kKeyAltF9);
  h_.run_desktop();
  ASSERT_EQ(sys::system_state().startup.interface_mode, modes::kCoEditMode);
  change(b.get(), 2, "K04", 777);
  h_.key_code(kKeyF2);
  h_.run_desktop();
  ASSERT_EQ(sys::system_state().startup.interface_mode, modes::kMainMode);

  while_waiting() = [&] {
    if (c.later) change(b.get(), 1, "K02", 555);
  };
  if (c.interval) {
    ui::set_net_refresh_seconds(1);
    h_.clock_set(platform::clock_hundredths() + 150);
    h_.key_code(kKeyRight);
    modes::main_mode_loop();
    ui::set_net_refresh_seconds(0);
  } else {
    press(kKeyAltR);
  }
  EXPECT_NE(row_of(2), second) << "the change made during CoEdit is shown";
  EXPECT_NE(row_of(2).find("K04"), std::string::npos) << row_of(2);
  if (c.later) {
    EXPECT_NE(row_of(1), first) << "the change made after it is shown";
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
