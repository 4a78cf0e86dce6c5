// tests/views/images_test.cpp: the window kernel's questions about image
// windows, asked the way the kernel asks them (through sys::ViewHooks).
#include "views/images.h"

#include <gtest/gtest.h>

#include "system/system_state.h"
#include "system/view_hooks.h"
#include "views/image_windows.h"
#include "views/views_state.h"

namespace {

// Windows: image 0 shows table window 10 and its form in 11; image 1 table
// window 12; image 2 only a form in 14 (no table window).
void three_images() {
  // Replacing all eight records with default ones means a window not set below keeps its default,
  // and nothing from an earlier layout shows through.
  auto& st = views::views_state();
  st.images.assign(8, views::ImageRecord{});
  st.images[0].window = 10;
  st.images[0].form_window = 11;
  st.images[1].window = 12;
  st.images[2].form_window = 14;
  // The hooks go by this count, not by the eight slots. Lowering it hides an image whose record
  // still holds its windows, which the single-image test relies on.
  st.image_count = 3;
}

// Both states are reset before each test and no hooks are put in here, so a test must call
// views_install_kernel_hooks itself before the kernel's questions reach the images.
class ImageWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    sys::system_reset_for_tests();
    views::views_reset_for_tests();
  }
};

// "None" differs by question: -1 for a companion or an activation, 0 for a form's table window and
// the yes/no questions, false for the cursor and the update.
TEST_F(ImageWindows, WithoutTheViewsTheKernelSeesADesktopWithoutImages) {
  EXPECT_EQ(sys::view_image_companion_window(10), -1);
  EXPECT_EQ(sys::view_table_window_of_form(11), 0);
  EXPECT_EQ(sys::view_activate_image_window(10, 1), -1);
  EXPECT_EQ(sys::view_is_current_image_window(10), 0);
  EXPECT_EQ(sys::view_in_lookup_help(), 0);
  EXPECT_EQ(sys::view_memo_field_in_image(20, 10, 11), 0);
  // Filled with odd values first, so the check on col shows that a false answer leaves the
  // caller's variable alone.
  int col = 7, row = 8;
  EXPECT_FALSE(sys::view_current_field_cursor(&col, &row));
  EXPECT_EQ(col, 7);
  EXPECT_FALSE(sys::view_update_current_view());
}

// The kernel's companion-move path needs a companion; a test of the kernel
// puts one in through the hook record, as here.
int g_asked = -1;
// The fake notes the slot it was asked about in g_asked, which shows that the kernel's argument
// arrives unchanged as well as that the answer comes back.
TEST_F(ImageWindows, AFakeCompanionReachesTheKernel) {
  sys::view_hooks().image_companion_window = [](int slot) {
    g_asked = slot;
    return 42;
  };
  EXPECT_EQ(sys::view_image_companion_window(10), 42);
  EXPECT_EQ(g_asked, 10);
}

TEST_F(ImageWindows, CompanionIsTheFormsTableWindowElseTheNeighbourImage) {
  three_images();
  views::views_install_kernel_hooks();
  struct Case { const char* name; int slot; int want; };
  // A window's own partner comes first, then the image above. Window 12 has no form, so it goes up
  // to image 0 and gets form 11 rather than table 10; window 14 goes up to image 1, which has no
  // form, and gets table 12.
  const Case cases[] = {
      {"form window gives its table window", 11, 10},
      {"table window of a pair gives its form window", 10, 11},
      {"middle image: the image above, as its form", 12, 11},
      {"form-only image: the image above", 14, 12},
      {"not an image window", 30, -1},
      {"no window", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::view_image_companion_window(c.slot), c.want);
  }
}

TEST_F(ImageWindows, FirstImageWithoutAFormHasTheImageBelow) {
  three_images();
  // -1 marks a missing form window. Image 0 then has neither a partner nor an image above, so the
  // answer is image 1's table window 12.
  views::views_state().images[0].form_window = -1;
  views::views_install_kernel_hooks();
  EXPECT_EQ(sys::view_image_companion_window(10), 12);
}

TEST_F(ImageWindows, ASingleImageHasOnlyItsOwnPair) {
  three_images();
  views::views_install_kernel_hooks();
  // Image 1's record still holds window 12, but it now lies past the count and must not be offered
  // as a neighbour. Once the form is gone too, nothing is left and the answer is -1.
  views::views_state().image_count = 1;
  EXPECT_EQ(sys::view_image_companion_window(11), 10);
  EXPECT_EQ(sys::view_image_companion_window(10), 11);
  views::views_state().images[0].form_window = -1;
  EXPECT_EQ(sys::view_image_companion_window(10), -1);
}

TEST_F(ImageWindows, TableWindowOfForm) {
  three_images();
  views::views_install_kernel_hooks();
  struct Case { const char* name; int slot; int want; };
  const Case cases[] = {
      {"form with a table view", 11, 10},
      {"form without a table view", 14, 0},
      {"a table window is not a form", 10, 0},
      {"unknown window", 99, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::view_table_window_of_form(c.slot), c.want);
  }
  // The current view's window is its own table window, in either view.
  views::views_state().current_image_index = 1;
  // Window 12 is no form, yet it answers with itself because its image is current. Window 10
  // belongs to image 0, which is not current, so it still gives 0.
  EXPECT_EQ(sys::view_table_window_of_form(12), 12);
  EXPECT_EQ(sys::view_table_window_of_form(10), 0);
  views::views_state().current_image_index = 0;
  // With the form view on, the current window of image 0 is its form. Slot 11 therefore answers 11
  // here, where the table of cases above got 10.
  views::views_state().form_view_flag = 1;
  EXPECT_EQ(sys::view_table_window_of_form(11), 11);
}

TEST_F(ImageWindows, ActivatingATableWindowMakesItsImageCurrent) {
  three_images();
  views::views_install_kernel_hooks();
  auto& st = views::views_state();
  ASSERT_EQ(sys::view_activate_image_window(10, 0), views::kActivatedTable);
  EXPECT_EQ(st.current_image_index, 0);
  EXPECT_EQ(sys::view_is_current_image_window(10), 1);
  ASSERT_EQ(sys::view_activate_image_window(12, 0), views::kActivatedTable);
  EXPECT_EQ(st.current_image_index, 1);
  EXPECT_EQ(st.form_view_flag, 0);
  EXPECT_EQ(sys::view_is_current_image_window(12), 1);
  EXPECT_EQ(sys::view_is_current_image_window(10), 0);
  // A form window whose image holds no form, and a window no image shows.
  EXPECT_EQ(sys::view_activate_image_window(14, 1), views::kActivateRefused);
  EXPECT_EQ(sys::view_activate_image_window(30, 1), views::kActivateRefused);
  // A refused activation leaves the earlier choice in place: image 1 is still current after both
  // refusals.
  EXPECT_EQ(st.current_image_index, 1);
}

TEST_F(ImageWindows, ResizeSetsRowsAndWidthOfTheImagesShown) {
  three_images();
  views::views_install_kernel_hooks();
  auto& st = views::views_state();
  // The arguments are the window, then the width, then the rows, while the checks below read the
  // rows first.
  sys::view_grow_image_window(12, 70, 18);
  EXPECT_EQ(st.images[1].rows_shown, 18);
  EXPECT_EQ(st.images[1].width, 70);
  sys::view_relayout_window_images(10, 40, 300);  // a table window: no table open, only the sizes
  // The 300 rows asked for are capped at 255; a plain cut to one byte would have given 44.
  EXPECT_EQ(st.images[0].rows_shown, 255);
  EXPECT_EQ(st.images[0].width, 40);
  EXPECT_EQ(st.images[1].width, 70);
  sys::view_grow_image_window(31, 1, 1);  // no image: nothing changes
  EXPECT_EQ(st.images[2].rows_shown, 0);
}

TEST_F(ImageWindows, FieldCursorOfTheCurrentImage) {
  three_images();
  views::views_install_kernel_hooks();
  auto& st = views::views_state();
  st.images[1].cursor_col = 17;
  st.images[1].cursor_row = 4;
  // Values the hook would not return, so the zeros below prove that it wrote both. With hooks
  // installed the answer is true even without a current image, unlike the false given when there
  // are none.
  int col = -5, row = -5;
  ASSERT_TRUE(sys::view_current_field_cursor(&col, &row));
  EXPECT_EQ(col, 0);  // no current image
  EXPECT_EQ(row, 0);
  st.current_image_index = 1;
  ASSERT_TRUE(sys::view_current_field_cursor(&col, &row));
  EXPECT_EQ(col, 17);
  EXPECT_EQ(row, 4);
  EXPECT_FALSE(sys::view_update_current_view());  // the kernel keeps placing the cursor
}

TEST_F(ImageWindows, LookupHelpIsReported) {
  views::views_install_kernel_hooks();
  EXPECT_EQ(sys::view_in_lookup_help(), 0);
  views::views_state().in_lookup_help = true;
  EXPECT_EQ(sys::view_in_lookup_help(), 1);
}

}  // namespace
