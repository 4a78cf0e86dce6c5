// tests/app/view_follow_road_test.cpp: the table view and the form on a
// Main mode desktop wired as the program wires it (the built DUVUVAV.CNF)
// following a shared table while the user moves: another user's changes
// taken in under the table's slot lock, a keyed image keeping the stamps
// it saw, its record lowered to the count after his deletes, and a refused
// slot lock reported with the view's own internal error.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "modes/main_mode.h"
#include "storage/share/change_notice.h"
#include "storage/share/share_state.h"
#include "storage/stored_value.h"
#include "storage/table_open.h"
#include "tests/app/shared_road_support.h"
#include "views/form_instances.h"
#include "views/image_windows.h"
#include "views/views_state.h"

namespace {

using namespace modes::main_keys;

class FollowRoad : public app_test::SharedRoad {
 protected:
  // This user on record n of T, in the form (F7) when asked.
  void view_at(int n, bool form) {
    view_and_go_to(n);
    if (form) press(kKeyF7);
    ASSERT_EQ(views::views_state().form_view_flag, form ? 1 : 0);
  }
  static int32_t buffer_qty() { return storage::stored_long_value(image().record_buffer.data() + 10); }
  bool internal_error(int n) const {
    const auto& e = h_.internal_errors();
    return std::find(e.begin(), e.end(), n) != e.end();
  }
  static int nest_depth() {
    const int lock_slot = storage::open_table_entry(image().table_slot)->lock_slot;
    return storage::share::share_state().slots[size_t(lock_slot)].nest_depth;
  }
};

struct Move {
  const char* what;
  bool form;
  int key;  // a move up by one record
};
const Move kMoves[] = {{"TableView", false, kKeyUp}, {"FormView", true, kKeyPgUp}};
class MoveKinds : public FollowRoad, public ::testing::WithParamInterface<Move> {};
INSTANTIATE_TEST_SUITE_P(Views, MoveKinds, ::testing::ValuesIn(kMoves),
                         [](const ::testing::TestParamInfo<Move>& i) { return std::string(i.param.what); });

// Moving over a keyed shared table after another user's change: the view
// takes the change in and the image keeps the stamps it now saw, so the
// next refresh finds nothing to do.
TEST_P(MoveKinds, AMoveOverAKeyedSharedTableTakesTheChangeInAndKeepsTheStamps) {
  const Move& m = GetParam();
  auto b = other_user(true, 3);
  view_at(2, m.form);
  change(b.get(), 1, 246);
  const int16_t t = image().table_slot;
  ASSERT_NE(uint32_t(image().seen_stamps[0]), storage::share::table_change_stamp(t));
  press(m.key);
  EXPECT_EQ(image().current_record, 1);
  EXPECT_EQ(uint32_t(image().seen_stamps[0]), storage::share::table_change_stamp(t));
  EXPECT_EQ(uint32_t(image().seen_stamps[1]), storage::share::table_change_stamp2(t));
  EXPECT_EQ(buffer_qty(), 246) << "the image holds the new values";
  EXPECT_EQ(nest_depth(), 0) << "no slot lock is kept";
  EXPECT_TRUE(h_.internal_errors().empty());
}

// After the other user deletes the records from this user's on, the next
// view update of a keyed table (a move to the next field) stands on the new
// last record: its values, its number in the status line.
TEST_P(MoveKinds, AfterAnotherUsersDeletesTheRecordDropsToTheNewCount) {
  const Move& m = GetParam();
  auto b = other_user(true, 4);
  view_at(4, m.form);
  change(b.get(), 2, 135);
  remove(b.get(), 4);
  remove(b.get(), 3);
  press(kKeyRight);
  EXPECT_EQ(image().current_record, 2);
  EXPECT_EQ(buffer_qty(), 135);
  EXPECT_TRUE(h_.find_text("2 of 2").found());
  if (m.form) {
    auto* f = static_cast<views::FormInstance*>(image().form);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->current_record, 2);
  }
  EXPECT_EQ(nest_depth(), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
}

struct Refusal {
  const char* what;
  bool form, keyed;
  int key, error;
};
const Refusal kRefusals[] = {{"TableViewKeyed", false, true, kKeyUp, 920},
                             {"TableViewUnkeyed", false, false, kKeyUp, 921},
                             {"FormKeyed", true, true, kKeyPgUp, 930},
                             {"FormUnkeyed", true, false, kKeyPgUp, 931}};
class RefusalKinds : public FollowRoad, public ::testing::WithParamInterface<Refusal> {};
INSTANTIATE_TEST_SUITE_P(Views, RefusalKinds, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.what); });

// The other user holds the table's slot lock past the retries: the view's
// internal error, the move still made from what this user had, no lock
// kept; once he lets go the next move takes his change in.
TEST_P(RefusalKinds, ARefusedSlotLockIsTheViewsInternalErrorAndNoLockIsKept) {
  const Refusal& r = GetParam();
  auto b = other_user(r.keyed, 3);
  view_at(3, r.form);
  change(b.get(), 1, 987);
  ASSERT_EQ(b->send("nest 0"), 0);
  press(r.key);
  EXPECT_TRUE(internal_error(r.error)) << "errors: " << h_.internal_errors().size();
  EXPECT_EQ(image().current_record, 2);
  EXPECT_EQ(nest_depth(), 0) << "no lock is kept";

  ASSERT_EQ(b->send("unnest 0"), 0);
  const size_t errors = h_.internal_errors().size();
  press(r.key);
  EXPECT_EQ(h_.internal_errors().size(), errors) << "no new internal error";
  EXPECT_EQ(image().current_record, 1);
  EXPECT_EQ(buffer_qty(), 987) << "the other user's value is taken in now";
}

}  // namespace

namespace {

// Another image's window brought forward: the image being left is brought
// in line with the other user's change under the slot lock first (its
// stamps, its record's values), or, while he holds the lock, the
// activation's internal error 5567 with no lock kept; the other window
// becomes current either way.
class Activation : public FollowRoad, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Lock, Activation, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "Held" : "Free"); });

TEST_P(Activation, ActivatingAnotherWindowBringsTheImageLeftInLine) {
  const bool held = GetParam();
  auto b = other_user(true, 3);
  view_at(2, false);
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  views::ViewsState& vs = views::views_state();
  const int second = vs.images[size_t(vs.current_image_index)].window;
  press(kKeyF3);
  ASSERT_EQ(vs.current_image_index, 0);
  change(b.get(), 2, 321);
  if (held) {
    ASSERT_EQ(b->send("nest 0"), 0);
  }
  const size_t errors = h_.internal_errors().size();
  EXPECT_NE(views::activate_image_window(second, 1), views::kActivateRefused);
  EXPECT_EQ(vs.current_image_index, 1);
  const views::ImageRecord& left = vs.images[0];
  const int16_t t = left.table_slot;
  if (held) {
    EXPECT_TRUE(internal_error(5567));
    EXPECT_NE(uint32_t(left.seen_stamps[0]), storage::share::table_change_stamp(t));
  } else {
    EXPECT_EQ(h_.internal_errors().size(), errors);
    EXPECT_EQ(uint32_t(left.seen_stamps[0]), storage::share::table_change_stamp(t));
    EXPECT_EQ(storage::stored_long_value(left.record_buffer.data() + 10), 321);
  }
  EXPECT_EQ(nest_depth(), 0);
  if (held) {
    ASSERT_EQ(b->send("unnest 0"), 0);
  }
}

}  // namespace
