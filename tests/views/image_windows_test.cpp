// tests/views/image_windows_test.cpp: the windows of images on the headless
// desktop with the product's wiring and the built configuration: closing a
// form window or a table window, activating windows, the next image's
// window, scrolling from the scroll bars, coming back from the memo editor,
// removing every image, and the small predicates.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_tables.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/table_header.h"
#include "storage/stored_value.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/view_hooks.h"
#include "system/window_order.h"
#include "system/window_switch.h"
#include "tests/support/form_writer.h"
#include "tests/views/table_view_support.h"
#include "views/form_view.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/image_windows.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace {

using views_test::inner_row;

// Puts tables on a headless desktop as images and checks what closing, raising, activating and
// scrolling their windows does to the shared views state: the image count, the current image, the
// form view flag and an image's record and column. The tests set that state and the interface mode
// directly, call window operations, then read back state, drawn rows, beeps or messages. Images
// are numbered from 0 in the order they are added, so that order decides what image(1) means. A
// second fixture builds a form with a linked detail, to try leaving it while a detail record is
// under edit.
views::ViewsState& vs() { return views::views_state(); }
views::ImageRecord& image(int i) { return vs().images[size_t(i)]; }

class ImageWindowOps : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    ASSERT_EQ(app::write_demo_tables(dir_.str()), "");
  }
  // A failed ASSERT ends only this helper, and the test goes on without the image.
  void add(const char* name) { ASSERT_EQ(views::add_table_image(db(name)), views::kAddDone) << name; }
  // A table of n records numbered in their first field.
  void add_numbered(const char* name, int n) {
    const int16_t t = views_test::make_table(db(name), {{{3, 2, "N"}, {1, 70, "Text"}}, 0}, n,
                                             [](int i, uint8_t* r) {
                                               // The number takes the first 2 bytes of the record,
                                               // so the text starts at r + 2.
                                               storage::store_short(int16_t(i + 1), r);
                                               std::memcpy(r + 2, "text", 4);
                                             });
    (void)storage::release_table(t);
    add(name);
  }
};

TEST_F(ImageWindowOps, ClosingAFormWindowReturnsToTheTableViewOfTheSameImage) {
  add("ORDERS.DB");
  views::ImageRecord& im = image(0);
  im.current_record = 3;
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  ASSERT_EQ(vs().form_view_flag, 1);
  // Noted before closing, which sets the image's own form_window to -1.
  const int form_window = im.form_window;
  ASSERT_GE(form_window, 0);
  EXPECT_EQ(views::close_image_window(form_window), 0);
  EXPECT_EQ(vs().form_view_flag, 0);
  EXPECT_EQ(im.form, nullptr);
  EXPECT_EQ(im.form_window, -1);
  EXPECT_EQ(vs().image_count, 1);
  EXPECT_EQ(vs().current_image_index, 0);
  EXPECT_EQ(sys::window_descriptor(form_window), nullptr);
  // The table view is on top again, drawn, on the record the form was on.
  EXPECT_EQ(sys::top_desktop_window(), im.window);
  EXPECT_EQ(inner_row(im.window, im.top_origin).substr(0, 6), "ORDERS");
  EXPECT_EQ(im.current_record, 3);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(ImageWindowOps, ClosingTheImageWindowInAnEditSessionBeepsAndKeepsIt) {
  add("ORDERS.DB");
  vs().edit_session = true;
  // The test sets both the session flag and the edit mode; closing then answers 1, window kept,
  // and beeps once.
  sys::system_state().startup.interface_mode = views::kEditModeNumber;
  const int before = h_.beeps();
  EXPECT_EQ(views::close_image_window(image(0).window), 1);
  EXPECT_EQ(h_.beeps(), before + 1);
  EXPECT_EQ(vs().image_count, 1);
  EXPECT_NE(sys::window_descriptor(image(0).window), nullptr);
  // A lookup help session lets the window go without a beep.
  vs().in_lookup_help = true;
  EXPECT_EQ(views::close_image_window(image(0).window), 0);
  EXPECT_EQ(h_.beeps(), before + 1);
}

TEST_F(ImageWindowOps, InPasswordModeTheFormStaysUnlessTheMenuSaysClose) {
  add("ORDERS.DB");
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  sys::system_state().startup.interface_mode = views::kPasswordMode;
  // The product's menu answer (no PassWord menu yet) keeps the form.
  EXPECT_EQ(views::close_image_window(image(0).form_window), 1);
  EXPECT_NE(image(0).form, nullptr);
  EXPECT_EQ(vs().form_view_flag, 1);
}

TEST_F(ImageWindowOps, ClosingAWindowNoImageShowsIsRefused) {
  add("ORDERS.DB");
  // The answers of a close are 0 for closed, 1 for kept open, and -1 when no image shows the
  // window.
  EXPECT_EQ(views::close_image_window(-1), -1);
  EXPECT_EQ(views::close_image_window(90), -1);
  EXPECT_EQ(vs().image_count, 1);
}

TEST_F(ImageWindowOps, RaisingTheFormWindowOfAnEmptyTableSaysTheFormToggleCantBeUsedButQueriesStaySilent) {
  add_numbered("ONE.DB", 1);
  ASSERT_EQ(views::enter_form_view(0), views::kFormEntered);
  const int form_window = image(0).form_window;
  // Leaving the form view keeps the form window, so it can still be raised by its number below.
  views::leave_form_view();
  add_numbered("TWO.DB", 1);
  ASSERT_EQ(vs().current_image_index, 1);
  // Counts over the whole test, so the expected 0, 0 and 1 mean that only the last raise showed
  // the text.
  auto toggle_texts = [&] {
    int n = 0;
    for (const std::string& t : h_.shown_texts()) n += t == "Form toggle can't be used here" ? 1 : 0;
    return n;
  };
  // With a record the raise goes on without a word.
  sys::raise_window_group(form_window, 1);
  EXPECT_EQ(toggle_texts(), 0);
  // The table emptied: the kernel's queries answer the table window silently,
  // the user's raise shows the message once.
  const int16_t t = image(0).table_slot;
  ASSERT_EQ(storage::goto_record_number(t, 1), storage::kMoveDone);
  (void)storage::delete_record(t);
  ASSERT_EQ(storage::table_record_count(t), 0u);
  // Set by hand, so that image 1 in its table view is current again, whatever the first raise left
  // behind.
  vs().current_image_index = 1;
  vs().form_view_flag = 0;
  EXPECT_EQ(sys::view_table_window_of_form(form_window), image(0).window);
  EXPECT_EQ(sys::window_selectable_in_mode(128, form_window), 1);
  EXPECT_EQ(toggle_texts(), 0);
  sys::raise_window_group(form_window, 1);
  EXPECT_EQ(toggle_texts(), 1);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(ImageWindowOps, ActivatingWindowsMakesTheirImagesCurrentInTheirViews) {
  add("ORDERS.DB");
  add("CUSTOMER.DB");
  ASSERT_EQ(vs().current_image_index, 1);
  EXPECT_EQ(views::activate_image_window(image(0).window, 1), views::kActivatedTable);
  EXPECT_EQ(vs().current_image_index, 0);
  // Activating also sets the table's active index to that of the view, so table and image agree on
  // the record order.
  EXPECT_EQ(storage::open_table_entry(image(0).table_slot)->active_index, image(0).view_index);
  // The current image's own window again.
  EXPECT_EQ(views::activate_image_window(image(0).window, 0), views::kActivatedTable);
  // Image 1 through its form, then back to image 0's table window: the form view is left.
  views::views_state().current_image_index = 1;
  ASSERT_EQ(views::enter_form_view(1), views::kFormEntered);
  const int form_window = image(1).form_window;
  EXPECT_EQ(views::activate_image_window(form_window, 0), views::kActivatedForm);
  // Image 1's form window outlives this switch, which is why activating it below can enter the
  // form view again.
  EXPECT_EQ(views::activate_image_window(image(0).window, 1), views::kActivatedTable);
  EXPECT_EQ(vs().form_view_flag, 0);
  EXPECT_EQ(vs().current_image_index, 0);
  // The form window of image 1 once more: the form view is entered for it.
  EXPECT_EQ(views::activate_image_window(form_window, 1), views::kActivatedForm);
  EXPECT_EQ(vs().current_image_index, 1);
  EXPECT_EQ(vs().form_view_flag, 1);
  EXPECT_EQ(views::form_view_state().active_form, image(1).form);
  EXPECT_EQ(views::activate_image_window(77, 1), views::kActivateRefused);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(ImageWindowOps, TheNextImageWindowWrapsToTheOneBeforeTheLast) {
  add("ORDERS.DB");
  EXPECT_EQ(views::next_image_window(image(0).window), -1);  // fewer than two images
  add("CUSTOMER.DB");
  add("NOTES.DB");
  const int w0 = image(0).window, w1 = image(1).window, w2 = image(2).window;
  struct Case {
    int window, want;
  };
  // From image 2, the last, the answer is image 1 and not image 0. Window 99 belongs to no image
  // and gives -1.
  for (const Case& c : {Case{w0, w1}, Case{w1, w2}, Case{w2, w1}, Case{99, -1}}) {
    SCOPED_TRACE(c.window);
    EXPECT_EQ(views::next_image_window(c.window), c.want);
  }
}

TEST_F(ImageWindowOps, ScrollingRowsKeepsTheCurrentRecordInSight) {
  add_numbered("MANY.DB", 60);
  views::ImageRecord& im = image(0);
  // Distance from the first to the last record in sight: with 20 rows shown, rows 1 to 19 hold
  // records, so with record 10 first the last is 10 + 18 = 28.
  const int last_row = im.rows_shown - 2;  // records shown: rows 1 to rows - 1
  struct Case {
    const char* name;
    int32_t current, position;
    int32_t want_first, want_current;
  };
  // Positions count from 0 and records from 1, so position 19 puts record 20 first. The current
  // record moves only when it falls out of sight, and then to the nearer edge: 1 becomes 20, 25
  // stays, and 59 goes to the last visible one.
  const Case cases[] = {
      {"current above: the first shown", 1, 19, 20, 20},
      {"current inside stays", 25, 19, 20, 25},
      {"current below: the last visible", 59, 9, 10, 10 + last_row},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    im.current_record = c.current;
    views::update_image_view(0);
    views::scroll_image_rows(im.window, c.position);
    EXPECT_EQ(im.first_shown, c.want_first);
    EXPECT_EQ(im.current_record, c.want_current);
    // The first row shows the first shown record.
    EXPECT_NE(inner_row(im.window, im.top_origin + 1).find(std::to_string(c.want_first) + " "), std::string::npos);
  }
}

TEST_F(ImageWindowOps, ScrollingColumnsKeepsTheCurrentColumnInSight) {
  add("ORDERS.DB");
  views::ImageRecord& im = image(0);
  im.current_column = 1;
  // Column 1 would lie left of the new first column, so 3 becomes current. Scrolling back to 0
  // keeps 3, which is still in sight.
  views::scroll_image_columns(im.window, 3);
  EXPECT_EQ(im.first_column, 3);
  EXPECT_EQ(im.current_column, 3);
  views::scroll_image_columns(im.window, 0);
  EXPECT_EQ(im.first_column, 0);
  EXPECT_EQ(im.current_column, 3);
}

TEST_F(ImageWindowOps, ReturningFromTheMemoEditorRestoresModeAndImage) {
  add("ORDERS.DB");
  add("CUSTOMER.DB");
  // The return depends on which window is on top, so image 0's is raised first. The current index
  // is then set to 1 to show that the call puts it back to 0.
  sys::raise_window(image(0).window, false);
  vs().current_image_index = 1;
  views::return_to_image_window(0, image(0).table_slot, 1);
  EXPECT_EQ(vs().current_image_index, 0);
  EXPECT_EQ(sys::system_state().startup.interface_mode, views::kEditModeNumber);
  EXPECT_EQ(vs().form_view_flag, 0);
  EXPECT_TRUE(h_.internal_errors().empty());
  // The window on top is another image's: the table view's internal error.
  sys::raise_window(image(1).window, false);
  // Asked for image 0 with image 1's window on top, the call reports the internal error. The edit
  // mode of the first return stays in place, though the last argument is now 0.
  views::return_to_image_window(0, image(0).table_slot, 0);
  EXPECT_EQ(h_.internal_errors(), std::vector<int>{views::kInternalReturnTable});
  EXPECT_EQ(sys::system_state().startup.interface_mode, views::kEditModeNumber);
}

TEST_F(ImageWindowOps, RemovingAllImagesEndsTheEditAndLeavesOnlyTemporaryQueryTablesToBeDeleted) {
  add("ORDERS.DB");
  add("CUSTOMER.DB");
  // What the removal asks of the modes, recorded.
  static std::vector<int> removed, deleted;
  static int cancels = 0;
  removed.clear(), deleted.clear(), cancels = 0;
  views::ImageWindowHooks& hk = views::image_window_hooks();
  hk.remove_image = [](int i) { removed.push_back(i); };
  hk.delete_open_table = [](int16_t t) { deleted.push_back(t); };
  hk.cancel_edit_session = [] { ++cancels; };
  // Image 1 claims to be a query image, but its table is no query's
  // temporary table; image 2 is a query's.
  image(1).form_number = 101;
  add_numbered("Q.@1.DB", 1);
  image(2).form_number = 101;
  const int16_t query_table = image(2).table_slot;
  vs().edit_session = true;
  sys::system_state().startup.interface_mode = views::kEditModeNumber;
  views::remove_all_images();
  EXPECT_EQ(cancels, 1);
  // Images go from the last down, which keeps the numbers of those still to come. Image 2 is not
  // in the list: its table went to the delete hook instead.
  EXPECT_EQ(removed, (std::vector<int>{1, 0}));
  EXPECT_EQ(deleted, std::vector<int>{query_table});
  // The hooks set here only record, so the count and the current index are reset by the removal
  // itself.
  EXPECT_EQ(vs().image_count, 0);
  EXPECT_EQ(vs().current_image_index, -1);
  EXPECT_EQ(vs().record_marker.hidden, 1);
}

TEST_F(ImageWindowOps, RedrawingTheImagesOfATableShowsItsRecordsAsTheyAreNow) {
  add_numbered("MANY.DB", 5);
  const int16_t t = image(0).table_slot;
  ASSERT_EQ(storage::goto_record_number(t, 2), 0);
  // Written past the 2-byte number straight into the open record, then reported with
  // note_record_update before the redraw.
  std::memcpy(storage::refresh_record_pointer(t) + 2, "CHANGED", 7);
  ASSERT_EQ(storage::note_record_update(t), 0);
  views::redraw_images_of_table(t);
  EXPECT_NE(inner_row(image(0).window, image(0).top_origin + 2).find("CHANGED"), std::string::npos);
  views::redraw_images_of_table(-1);  // nothing
}

TEST_F(ImageWindowOps, TheDesktopIsEmptyWithoutWindowsAndCurrentImage) {
  EXPECT_EQ(views::desktop_is_empty(), 1);
  add("ORDERS.DB");
  EXPECT_EQ(views::desktop_is_empty(), 0);
}

TEST_F(ImageWindowOps, BlankRecordsAndZeroBytes) {
  add_numbered("MANY.DB", 1);
  const int16_t t = image(0).table_slot;
  std::vector<uint8_t> r(storage::table_record_size(t), 0);
  EXPECT_EQ(views::record_is_blank(r.data(), t), 1);
  // One nonzero byte at the very end is enough, so the whole record length counts.
  r.back() = 1;
  EXPECT_EQ(views::record_is_blank(r.data(), t), 0);
  // From the start, the eight bytes end before the 5; from one further on, they take it in as the
  // eighth.
  const uint8_t eight[9] = {0, 0, 0, 0, 0, 0, 0, 0, 5};
  EXPECT_EQ(views::eight_bytes_zero(eight), 1);
  EXPECT_EQ(views::eight_bytes_zero(eight + 1), 0);
}

TEST_F(ImageWindowOps, AWaitLetsInputIntoTheWindowByItsScope) {
  add("ORDERS.DB");
  add("CUSTOMER.DB");
  views::ImageRecord& cur = image(1);
  cur.current_column = 1;
  // Field numbers count from 1 and the vector from 0, hence the - 1. Column 0 would not do here:
  // it is the record number, whose field number lies one past the table's fields.
  const std::string field = storage::open_table_entry(cur.table_slot)->fields[size_t(cur.columns[1].field - 1)].name;
  std::string lower = field;
  // tolower is undefined for negative values other than EOF, so a char that may be signed goes
  // through unsigned char first.
  for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  struct Case {
    const char* name;
    int level, statement, window;
    const char* field;
    int want;
  };
  // The table keeps the pointer from lower.c_str(), so lower must be finished before this and stay
  // unchanged. The last case sets a statement scope only, which shows that it counts without a
  // level scope.
  const Case cases[] = {
      {"no WAIT: any window", views::kScopeNone, views::kScopeNone, image(0).window, "", 1},
      {"workspace scope: any window", views::kScopeWorkspace, views::kScopeNone, image(0).window, "", 1},
      {"table scope: another image's window", views::kScopeTable, views::kScopeNone, image(0).window, "", 0},
      {"table scope: the current image's", views::kScopeTable, views::kScopeNone, cur.window, "", 1},
      {"field scope: the current field, any case", views::kScopeField, views::kScopeNone, cur.window, lower.c_str(), 1},
      {"field scope: another field", views::kScopeNone, views::kScopeField, cur.window, "Nothing", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    views::wait_state().level_scope = int16_t(c.level);
    views::wait_state().statement_scope = int16_t(c.statement);
    EXPECT_EQ(views::window_accepts_wait_input(c.window, c.field), c.want);
  }
}

// A multi-table form: CUST shown through its form with ORDERS as a linked
// detail, the detail the active form.
class MultiTableWindows : public views_test::TableViewDesk {
 protected:
  // CUST.F has to be on disk before the form view is entered. ORDERS is shown first, so that its
  // image exists when the form's detail is tied to it; the last assertion checks that link.
  void SetUp() override {
    TableViewDesk::SetUp();
    cust_ = keyed(db("CUST.DB"), {{{1, 8, "Id"}, {1, 20, "Name"}}, 1}, {"AB", "CD"});
    orders_ = keyed(db("ORDERS.DB"), {{{1, 8, "Cust"}, {3, 2, "No"}}, 2}, {"AB"});
    const test_support::FormSpec s = test_support::master_detail_form(
        storage::hdr_u32(storage::open_table_entry(cust_)->header.data(), 96), test_support::place(2, 2, 9, 0), "ORDERS",
        10);
    ASSERT_TRUE(test_support::write_bytes(db("CUST.F"), test_support::write_form(s).bytes));
    // Both tables on the desktop; the master entered in its form view.
    ASSERT_EQ(views::add_image(orders_), views::kAddDone);
    detail_image_ = vs().current_image_index;
    ASSERT_EQ(views::add_image(cust_), views::kAddDone);
    master_image_ = vs().current_image_index;
    ASSERT_EQ(views::enter_form_view(master_image_), views::kFormEntered);
    master_ = static_cast<views::FormInstance*>(image(master_image_).form);
    ASSERT_NE(master_, nullptr);
    ASSERT_EQ(master_->details.size(), 1u);
    ASSERT_EQ(master_->details[0].image, detail_image_);
    // Points into the master's detail vector, so it holds only while that form lives and its
    // details are not moved.
    views::form_view_state().active_form = &master_->details[0];
  }
  // Makes the table empty, then adds one record per key through the keyed insert, all bytes behind
  // the key left zero. A key must fit the first field, as its length is not checked.
  static int16_t keyed(const std::string& name, const storage::NewTable& spec, const std::vector<const char*>& keys) {
    const int16_t t = views_test::make_table(name, spec, 0, [](int, uint8_t*) {});
    std::vector<uint8_t> r(storage::table_record_size(t));
    for (const char* k : keys) {
      // Wiped for each key, or the end of a longer one would remain behind a shorter one.
      std::fill(r.begin(), r.end(), 0);
      std::memcpy(r.data(), k, std::strlen(k));
      // EXPECT and not ASSERT, since a fatal assertion cannot stand in a function that returns a
      // value.
      EXPECT_EQ(storage::keyed_insert_record_indexed(t, r.data()), 0);
    }
    return t;
  }
  // Searches all messages so far, so once true it stays true; the second refusal below is
  // therefore judged by its return value.
  bool shown_602() const {
    for (const auto& m : h_.messages())
      if (m.number == views::kMsgMultiTableEdit) return true;
    return false;
  }

  int16_t cust_ = -1, orders_ = -1;
  int master_image_ = -1, detail_image_ = -1;
  views::FormInstance* master_ = nullptr;
};

TEST_F(MultiTableWindows, LeavingTheFormWhileADetailRecordIsEditedIsRefused) {
  views::ImageRecord& detail = image(detail_image_);
  detail.record_changed = 1;
  detail.record_held = 1;
  // The master's own table window: the form view may not be left.
  EXPECT_EQ(views::activate_image_window(image(master_image_).window, 1), views::kActivateRefused);
  EXPECT_TRUE(shown_602());
  EXPECT_EQ(vs().form_view_flag, 1);
  EXPECT_EQ(vs().current_image_index, master_image_);
  // Another image's window while the detail holds a record lock: refused too.
  detail.record_changed = 0;
  detail.record_lock_state = 1;
  // The changed mark is cleared by now, so a lock state of 1 refuses without it.
  EXPECT_EQ(views::activate_image_window(image(detail_image_).window, 0), views::kActivateRefused);
  EXPECT_EQ(vs().form_view_flag, 1);
  // With nothing under edit the form view is left for the table view.
  detail.record_lock_state = 0;
  // The test cleared only the changed mark and the lock state. It left record_held at 1, and that
  // does not keep the form view from being left.
  EXPECT_EQ(views::activate_image_window(image(master_image_).window, 0), views::kActivatedTable);
  EXPECT_EQ(vs().form_view_flag, 0);
  EXPECT_EQ(vs().current_image_index, master_image_);
}

}  // namespace
