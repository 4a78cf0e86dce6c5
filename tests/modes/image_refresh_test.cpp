// tests/modes/image_refresh_test.cpp: the refresh mark an image carries in
// its kind byte, the questions about pending refreshes and the current
// form's details, and the refresh of a desk whose tables nobody shares
// (the tests with another user's process are in
// tests/app/refresh_road_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "modes/image_refresh.h"
#include "modes/main_mode.h"
#include "system/system_state.h"
#include "tests/modes/main_mode_support.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace {

// The mark on each kind an image can have: added once, read off by the
// accessors, and never on the lookup help image.
TEST(RefreshMark, TheKindReadsTheSameWithTheMarkOnAndOffAndLookupHelpIsNeverMarked) {
  struct Case {
    uint8_t kind;
    bool markable;
  };
  for (const Case& c : {Case{views::kImageDesktop, true}, Case{views::kImageHiddenDetail, true},
                        Case{views::kImageLookupHelp, false}}) {
    SCOPED_TRACE(int(c.kind));
    views::ImageRecord im;
    im.kind = c.kind;
    EXPECT_FALSE(views::image_refresh_marked(im));
    views::set_image_refresh_mark(im);
    views::set_image_refresh_mark(im);  // a second refresh before the redraw adds nothing
    EXPECT_EQ(views::image_refresh_marked(im), c.markable);
    EXPECT_EQ(im.kind, c.markable ? c.kind + views::kImageRefreshPending : c.kind);
    EXPECT_EQ(views::image_base_kind(im), c.kind);
    views::clear_image_refresh_mark(im);
    EXPECT_EQ(im.kind, c.kind);
    EXPECT_FALSE(views::image_refresh_marked(im));
  }
}

class RefreshDesk : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    ASSERT_EQ(views::add_table_image(dir_.str() + "/CUSTOMER.DB"), views::kAddDone);
    ASSERT_EQ(views::add_table_image(dir_.str() + "/ORDERS.DB"), views::kAddDone);
    ASSERT_EQ(views::views_state().current_image_index, 1);
  }
  views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }
  // The current image shows a form with two details, shown through image 0
  // and a hidden slot above the desktop's images.
  views::FormInstance& give_current_image_a_form() {
    auto* f = new views::FormInstance;  // the image owns its master form
    f->details.resize(2);
    f->details[0].detail_number = 1;
    f->details[0].image = 0;
    f->details[1].detail_number = 2;
    f->details[1].image = 2;
    image(1).form = f;
    image(2).kind = views::kImageHiddenDetail;
    return *f;
  }
};

TEST_F(RefreshDesk, TheCurrentFormsDetailsAreKnownByTheirInstances) {
  EXPECT_EQ(modes::image_is_current_form_detail(nullptr), 0);
  views::FormInstance& f = give_current_image_a_form();
  views::FormInstance elsewhere;
  struct Case {
    const char* what;
    const views::FormInstance* form;
    int expected;
  };
  for (const Case& c : {Case{"first detail", &f.details[0], 1}, Case{"second detail", &f.details[1], 1},
                        Case{"the master itself", &f, 0}, Case{"another form", &elsewhere, 0},
                        Case{"none", nullptr, 0}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(modes::image_is_current_form_detail(c.form), c.expected);
  }
  views::views_state().current_image_index = 0;  // an image without a form
  EXPECT_EQ(modes::image_is_current_form_detail(&f.details[0]), 0);
}

TEST_F(RefreshDesk, APendingRefreshIsTheCurrentImagesOrInFormViewOneOfItsFormsDetails) {
  give_current_image_a_form();
  struct Case {
    const char* what;
    int marked;  // image index, -1 none
    bool form_view;
    int expected;
  };
  for (const Case& c : {Case{"nothing marked", -1, true, 0}, Case{"the current image", 1, false, 1},
                        Case{"a detail's desktop image, form view", 0, true, 1},
                        Case{"a detail's hidden slot, form view", 2, true, 1},
                        Case{"a detail's image, table view", 0, false, 0}}) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 3; ++i) views::clear_image_refresh_mark(image(i));
    if (c.marked >= 0) views::set_image_refresh_mark(image(c.marked));
    views::views_state().form_view_flag = c.form_view ? 1 : 0;
    EXPECT_EQ(modes::any_image_refresh_pending(), c.expected);
  }
  views::views_state().form_view_flag = 0;
}

// The marked current image of a table view is redrawn and loses its mark;
// the others keep theirs; with nothing marked nothing is drawn.
TEST_F(RefreshDesk, FinishingARefreshRedrawsOnlyTheMarkedCurrentImage) {
  EXPECT_EQ(modes::finish_image_refresh(), 1);
  views::set_image_refresh_mark(image(0));
  EXPECT_EQ(modes::finish_image_refresh(), 1) << "image 0 is not the current image";
  EXPECT_TRUE(views::image_refresh_marked(image(0)));
  views::set_image_refresh_mark(image(1));
  EXPECT_EQ(modes::finish_image_refresh(), 0);
  EXPECT_FALSE(views::image_refresh_marked(image(1)));
  EXPECT_TRUE(views::image_refresh_marked(image(0)));
  EXPECT_TRUE(h_.find_text("1 of 8").found()) << "the record position is shown";
}

// Tables nobody else can change: nothing is re-read or marked, in any mode.
TEST_F(RefreshDesk, ADeskOfUnsharedTablesHasNothingToRefresh) {
  image(1).current_record = 4;
  uint8_t& mode = sys::system_state().startup.interface_mode;
  for (int m : {modes::kMainMode, modes::kCoEditMode, modes::kEditMode}) {
    SCOPED_TRACE(m);
    mode = uint8_t(m);
    EXPECT_EQ(modes::refresh_changed_images(), 1);
    EXPECT_FALSE(modes::refresh_in_progress());
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(modes::refresh_image_after_change(i), modes::kImageNotRefreshed);
      EXPECT_EQ(modes::resync_image_with_table(i), 0);
      EXPECT_FALSE(views::image_refresh_marked(image(i)));
    }
    EXPECT_EQ(image(1).current_record, 4);
  }
  mode = modes::kMainMode;
  EXPECT_EQ(modes::refresh_table_if_changed(image(1).table_slot, 0, 0), 0);
  EXPECT_TRUE(h_.messages().empty());
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
