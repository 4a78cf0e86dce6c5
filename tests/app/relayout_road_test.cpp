// tests/app/relayout_road_test.cpp: data windows resized by the window
// kernel on a Main mode desktop wired as the program wires it (the built
// DUVUVAV.CNF): the table view and the form laid out and drawn again at the
// new size with the view state put back, another user's changes to a shared
// table taken in before the rows are drawn (and a refused slot lock
// reported), and a grown table view keeping its highlight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "modes/main_mode.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/share_state.h"
#include "storage/stored_value.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_geometry.h"
#include "system/window_groups.h"
#include "system/window_readers.h"
#include "tests/storage/share_member.h"
#include "tests/app/shared_road_support.h"
#include "tests/views/shared_desk_support.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/highlights.h"
#include "views/image_desktop.h"
#include "views/images.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace {


const sys::WindowDescriptor& desc(int slot) { return *sys::window_descriptor(slot); }
// The kernel's resize by tiling, by (dw, dh).
void resize_by(int slot, int dw, int dh) {
  sys::resize_window_for_tiling(slot, desc(slot).a.width + dw, desc(slot).a.height + dh);
}
using namespace modes::main_keys;

constexpr int kErrRelayoutSlotLock = 5568;

// Every inner row of a window, as drawn.
std::string window_text(int slot) {
  std::string all;
  for (int r = 0; r < desc(slot).inner_height; ++r) all += views_test::inner_row(slot, r) + "\n";
  return all;
}

class RelayoutRoad : public app_test::SharedRoad {
 protected:
  // The window shrunk by tiling (a table view only takes the smaller
  // size), then maximised: the kernel lays the window's images out again.
  static void shrink_and_maximise(int slot) {
    resize_by(slot, -10, -3);
    const int small = desc(slot).inner_height;
    sys::maximize_window(slot);
    ASSERT_GT(desc(slot).inner_height, small);
  }
  // The Qty of record n as this user's table reads it (the date field's day number).
  static int32_t qty_of(int n) {
    const int16_t t = image().table_slot;
    if (storage::goto_record_number(t, n) != storage::kMoveDone) return -1;
    return storage::stored_long_value(storage::refresh_record_pointer(t) + 10);
  }
  bool no_internal_errors() const { return h_.internal_errors().empty(); }
  bool internal_error(int n) const {
    const auto& e = h_.internal_errors();
    return std::find(e.begin(), e.end(), n) != e.end();
  }
};

struct Kind {
  const char* what;
  bool keyed;
};
const Kind kKinds[] = {{"Unkeyed", false}, {"Keyed", true}};

class RelayoutKinds : public RelayoutRoad, public ::testing::WithParamInterface<Kind> {};
INSTANTIATE_TEST_SUITE_P(Tables, RelayoutKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.what); });

// A shrunk window shows another user's change to a record it did not
// touch, and after his delete of this user's record (the last one) the
// user stands on the new last record; the image keeps the table's stamps.
TEST_P(RelayoutKinds, AShrunkWindowShowsAnotherUsersChangesToTheSharedTable) {
  auto b = other_user(GetParam().keyed, 3);
  view_and_go_to(3);
  const int slot = image().window;
  const std::string first_before = row_of(1);
  ASSERT_NE(first_before.find("K01"), std::string::npos) << first_before;

  change(b.get(), 1, 777);
  shrink_and_maximise(slot);
  EXPECT_EQ(image().rows_shown, desc(slot).inner_height);
  EXPECT_EQ(image().width, desc(slot).inner_width);
  EXPECT_NE(row_of(1).find("K01"), std::string::npos) << row_of(1);
  EXPECT_NE(row_of(1), first_before) << "the other user's value is drawn";
  EXPECT_EQ(qty_of(1), 777);
  EXPECT_NE(row_of(3).find("K03"), std::string::npos) << row_of(3);
  EXPECT_TRUE(h_.find_text("3 of 3").found());
  const int16_t t = image().table_slot;
  const storage::share::CoeditImage* ci = storage::share::coedit_image(image().lock_entry);
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->stamp1, storage::share::table_change_stamp(t)) << "the image saw the table as it is now";
  EXPECT_EQ(ci->stamp2, storage::share::table_change_stamp2(t));

  remove(b.get(), 3);
  shrink_and_maximise(slot);
  EXPECT_EQ(image().current_record, 2) << "lowered to the record count";
  EXPECT_TRUE(h_.find_text("2 of 2").found());
  EXPECT_EQ(row_of(3).find("K03"), std::string::npos) << "the deleted record is gone: " << row_of(3);
  EXPECT_EQ(storage::open_table_entry(t)->record_number, 2);
  EXPECT_TRUE(no_internal_errors());
}

// The other user holds the table's slot lock past the retries: internal
// error 5568, the rows drawn at the new size from what this user had, and
// no lock kept; once he lets go the next resize takes his change in.
TEST_P(RelayoutKinds, ARefusedSlotLockIsReportedAndTheWindowStillTakesItsSize) {
  auto b = other_user(GetParam().keyed, 3);
  view_and_go_to(2);
  const int slot = image().window;
  const std::string first_before = row_of(1);
  change(b.get(), 1, 555);
  ASSERT_EQ(b->send("nest 0"), 0);
  shrink_and_maximise(slot);
  EXPECT_TRUE(internal_error(kErrRelayoutSlotLock));
  EXPECT_EQ(image().rows_shown, desc(slot).inner_height);
  EXPECT_EQ(image().width, desc(slot).inner_width);
  EXPECT_EQ(image().current_record, 2);
  EXPECT_EQ(row_of(1), first_before) << "drawn from what this user had";
  const int lock_slot = storage::open_table_entry(image().table_slot)->lock_slot;
  EXPECT_EQ(storage::share::share_state().slots[size_t(lock_slot)].nest_depth, 0) << "no lock is kept";

  ASSERT_EQ(b->send("unnest 0"), 0);
  const size_t errors = h_.internal_errors().size();
  shrink_and_maximise(slot);
  EXPECT_EQ(h_.internal_errors().size(), errors) << "no new internal error";
  EXPECT_NE(row_of(1), first_before) << "the other user's value is drawn now";
  EXPECT_EQ(qty_of(1), 555);
}

// Form view (F7): the form window resized is laid out and drawn through its
// form, with another user's change to a keyed table shown; the table window
// resized while the form is the current view is drawn at its new size and
// form view stays the current view.
TEST_F(RelayoutRoad, TheFormAndTheTableWindowAreEachLaidOutAgainAndFormViewStays) {
  auto b = other_user(true, 3);
  view_and_go_to(2);
  const int table_window = image().window;
  const std::string table_before = window_text(table_window);
  press(kKeyF7);
  ASSERT_EQ(views::views_state().form_view_flag, 1);
  auto* f = static_cast<views::FormInstance*>(image().form);
  ASSERT_NE(f, nullptr);
  const int form_window = f->window;
  ASSERT_GE(form_window, 0);
  const std::string form_before = window_text(form_window);
  ASSERT_NE(form_before.find("K02"), std::string::npos) << form_before;
  const std::string second_before = views_test::inner_row(table_window, 2);
  const int16_t current = views::views_state().current_image_index;

  change(b.get(), 2, 4321);
  resize_by(form_window, -20, -4);
  EXPECT_EQ(f->shown_width, desc(form_window).inner_width);
  EXPECT_EQ(f->shown_height, desc(form_window).inner_height);
  const std::string form_after = window_text(form_window);
  EXPECT_NE(form_after.find("K02"), std::string::npos) << form_after;
  EXPECT_NE(form_after, form_before) << "the other user's value is drawn";
  EXPECT_EQ(qty_of(2), 4321);
  EXPECT_EQ(views::views_state().form_view_flag, 1);
  EXPECT_EQ(views::views_state().current_image_index, current);
  EXPECT_EQ(views::relayout_active(), 0);
  EXPECT_EQ(views::current_form(), f);

  shrink_and_maximise(table_window);
  EXPECT_EQ(image().rows_shown, desc(table_window).inner_height);
  EXPECT_EQ(image().width, desc(table_window).inner_width);
  const std::string table_after = window_text(table_window);
  EXPECT_NE(table_after, table_before);
  EXPECT_NE(row_of(2), second_before) << "the table view shows the new value too";
  EXPECT_NE(row_of(2).find("K02"), std::string::npos) << row_of(2);
  EXPECT_NE(row_of(1).find("K01"), std::string::npos) << row_of(1);
  EXPECT_EQ(views::views_state().form_view_flag, 1) << "form view is put back";
  EXPECT_EQ(views::views_state().current_image_index, current);
  EXPECT_EQ(views::current_form(), f);
  EXPECT_EQ(window_text(form_window), form_after) << "the form window was left as it was";
  EXPECT_TRUE(no_internal_errors());
}

// A form whose page is drawn while another image is the current view is
// not laid out again when its window is resized: it stays as drawn, and the
// current image stays current outside form view.
TEST_F(RelayoutRoad, ADrawnFormOfAnImageThatIsNotCurrentIsLeftAsItStands) {
  auto b = other_user(true, 3);
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  views::ViewsState& vs = views::views_state();
  press(kKeyF3);
  ASSERT_EQ(vs.current_image_index, 0);
  press(kKeyF7);
  ASSERT_EQ(vs.form_view_flag, 1);
  auto* f = static_cast<views::FormInstance*>(vs.images[0].form);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(vs.images[0].form_page_drawn, 1);
  press(kKeyF4);
  ASSERT_EQ(vs.current_image_index, 1);
  ASSERT_EQ(vs.form_view_flag, 0);
  ASSERT_NE(vs.images[0].form, nullptr) << "the form is kept with its image";
  const int form_window = f->window;
  const int width = f->shown_width;
  resize_by(form_window, -20, -4);
  EXPECT_EQ(f->shown_width, width) << "not laid out again";
  EXPECT_EQ(vs.current_image_index, 1);
  EXPECT_EQ(vs.form_view_flag, 0);
  EXPECT_EQ(views::relayout_active(), 0);
  EXPECT_TRUE(no_internal_errors());
}

// Two table views: the one resized is drawn again, the current one (in
// another window) stays current and keeps its rows.
TEST_F(RelayoutRoad, ResizingAnotherImagesWindowLeavesTheCurrentImageCurrent) {
  auto b = other_user(true, 3);
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  ASSERT_EQ(views::add_table_image(table("T")), views::kAddDone);
  views::ViewsState& vs = views::views_state();
  ASSERT_EQ(vs.current_image_index, 1);
  const int other = vs.images[0].window, mine = vs.images[1].window;
  const std::string mine_before = window_text(mine);
  const std::string third_before = views_test::inner_row(other, 3);
  change(b.get(), 3, 888);
  shrink_and_maximise(other);
  EXPECT_EQ(vs.current_image_index, 1);
  EXPECT_EQ(vs.images[0].rows_shown, desc(other).inner_height);
  EXPECT_NE(views_test::inner_row(other, 3), third_before) << window_text(other);
  EXPECT_NE(views_test::inner_row(other, 3).find("K03"), std::string::npos) << window_text(other);
  EXPECT_EQ(window_text(mine), mine_before) << "the current image's window is not drawn";
  EXPECT_TRUE(no_internal_errors());
}

}  // namespace

// The highlight of a grown table view, on a table of this user's own
// directory (no sharing).
namespace {

constexpr uint8_t kRecordAttr = 0x4E, kFieldAttr = 0x2F;

class GrowHighlight : public views_test::TableViewDesk {
 protected:
  // The start-up makes the table directory the working one.
  void SetUp() override {
    cwd_ = std::filesystem::current_path();
    TableViewDesk::SetUp();
  }
  void TearDown() override { std::filesystem::current_path(cwd_); }
  std::filesystem::path cwd_;
};

TEST_F(GrowHighlight, AGrownTableViewShowsItsHighlightOnTheCurrentRecord) {
  (void)storage::release_table(views_test::make_table(db("ROWS.DB"), {{{1, 6, "Code"}}, 0}, 40, [](int i, uint8_t* r) {
    const std::string code = "R" + std::to_string(i + 1);
    std::copy(code.begin(), code.end(), r);
  }));
  ASSERT_EQ(views::add_table_image(db("ROWS.DB")), views::kAddDone);
  views::ImageRecord& im = views::views_state().images[0];
  views::set_image_highlights(0, kRecordAttr, kFieldAttr);
  im.current_record = 4;
  im.current_column = 1;
  views::update_image_view(0);
  const int slot = im.window;
  resize_by(slot, -30, -9);  // smaller: the rows stay as drawn
  views::show_current_highlight(views::kCurrentImage);
  const auto field_x = [&] { return sys::window_inner_col(slot) + views::column_place(0, 1); };
  const auto row_y = [&] { return sys::window_inner_row(slot) + im.top_origin + int(4 - im.first_shown) + 1; };
  ASSERT_EQ(h_.attr_at(field_x(), row_y()), kFieldAttr);

  struct Step {
    const char* what;
    int dw, dh;
  };
  const Step steps[] = {{"taller", 0, 3}, {"wider", 12, 0}, {"wider and taller", 6, 3}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const int rows = im.rows_shown, width = im.width;
    resize_by(slot, s.dw, s.dh);
    ASSERT_TRUE(im.rows_shown > rows || im.width > width);
    EXPECT_EQ(h_.attr_at(field_x(), row_y()), kFieldAttr);
    EXPECT_EQ(h_.attr_at(field_x() - 2, row_y()), kRecordAttr);
    EXPECT_NE(h_.attr_at(field_x(), row_y() + 1), kFieldAttr) << "the next record is not highlighted";
  }
}

}  // namespace
