// tests/modes/image_removal_test.cpp: an image's table put on the image's
// record and field on every pass of a mode loop, with the record brought
// within the table except where CoEdit holds it or a field is being picked,
// and the current field's description.
#include "modes/image_removal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "platform/paths.h"
#include "system/window_readers.h"
#include "views/image_windows.h"
#include "views/wait_levels.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "tests/modes/main_mode_support.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;

class ImagePosition : public modes_test::MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    ASSERT_EQ(views::add_table_image((dir_.path() / "ORDERS.DB").string()), views::kAddDone);  // 8 records
  }
  views::ImageRecord& im() { return views::views_state().images[0]; }
  storage::OpenTableEntry& table() { return *storage::open_table_entry(im().table_slot); }
};

TEST_F(ImagePosition, TheTableFollowsTheImagesRecordWithinItsCount) {
  struct Case {
    const char* what;
    int32_t record;
    uint8_t held;       // CoEdit holds the record in the image
    uint8_t picking;    // a field is being picked
    int32_t image_after;
    int32_t table_after;  // the table's cursor; 0 where it must not move
  };
  const Case cases[] = {
      {"inside", 5, 0, 0, 5, 5},
      {"past the end", 12, 0, 0, 8, 8},
      {"none on a table with records", 0, 0, 0, 1, 1},
      {"held inside", 3, 1, 0, 3, 3},
      {"held past the end: a new record", 9, 1, 0, 9, 0},
      // The image keeps its number; the table's own positioning stops at its last record.
      {"while a field is picked", 12, 0, 1, 12, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    im().current_record = c.record;
    im().record_held = c.held;
    modes::main_mode().pick_field = c.picking;
    table().record_number = 0;
    modes::position_table_on_image(modes::kCurrentImageToo);
    EXPECT_EQ(im().current_record, c.image_after);
    EXPECT_EQ(table().record_number, c.table_after);
  }
  im().record_held = 0;
  modes::main_mode().pick_field = 0;
}

TEST_F(ImagePosition, TheCurrentFieldIsTheColumnsFieldAndTheRecordNumberColumnIsNone) {
  const int fields = int(table().fields.size());
  struct Case {
    int column;
    int form_number;  // above 100: a query form
    int field;
    uint8_t type;
    int width;
  };
  const Case cases[] = {
      {1, 0, 1, uint8_t(storage::FieldTypeCode::Alpha), 4},     // Cust No
      {0, 0, 0, uint8_t(storage::FieldTypeCode::Alpha), 0},     // the record number of a table view
      {0, 101, fields + 1, uint8_t(storage::FieldTypeCode::Alpha), 0},  // a query form's check column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column + c.form_number);
    im().current_column = int16_t(c.column);
    im().form_number = uint8_t(c.form_number);
    table().current_field = 99;
    modes::FieldInfo f;
    ASSERT_TRUE(modes::image_current_field_info(0, &f));
    EXPECT_EQ(f.field, c.field);
    EXPECT_EQ(f.type, c.type);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(table().current_field, c.column == 0 ? 0 : c.field);
  }
  im().form_number = 0;
  modes::FieldInfo none;
  EXPECT_FALSE(modes::image_current_field_info(5, &none));
}

// Three images on the desktop (CUSTOMER, NOTES, ORDERS, in their windows).
class ImageRemoval : public modes_test::MainModeDesk {
 protected:
  void show_three() {
    for (const char* n : {"CUSTOMER.DB", "NOTES.DB", "ORDERS.DB"})
      ASSERT_EQ(views::add_table_image((dir_.path() / n).string()), views::kAddDone);
    ASSERT_EQ(views::views_state().image_count, 3);
  }
  static views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }
  static std::string table_of(int i) {
    const storage::OpenTableEntry* e = storage::open_table_entry(image(i).table_slot);
    return e ? std::string(platform::path_file_part(e->name)) : "";
  }
  void TearDown() override {
    modes::modes_state().image_format_level = modes::kImageFormatLevel;
    MainModeDesk::TearDown();
  }
};

TEST_F(ImageRemoval, TheLaterImagesMoveDownAndTheCurrentImageFollows) {
  struct Case {
    int current, removed;
    int current_after;
    const char* left[2];
  };
  const Case cases[] = {
      {2, 0, 1, {"NOTES.DB", "ORDERS.DB"}},     // before the current: it moves down with it
      {0, 0, 0, {"NOTES.DB", "ORDERS.DB"}},     // the current, not the last: the next takes its place
      {1, 2, 1, {"CUSTOMER.DB", "NOTES.DB"}},   // after the current: nothing moves
      {2, 2, 1, {"CUSTOMER.DB", "NOTES.DB"}},   // the current and last: the one before
      {1, 1, 1, {"CUSTOMER.DB", "ORDERS.DB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.removed));
    show_three();
    const int16_t removed_table = image(c.removed).table_slot;
    const int16_t removed_window = image(c.removed).window;
    views::views_state().current_image_index = int16_t(c.current);
    EXPECT_EQ(modes::remove_image(c.removed), 0);
    EXPECT_EQ(views::views_state().image_count, 2);
    EXPECT_EQ(views::views_state().current_image_index, c.current_after);
    EXPECT_EQ(table_of(0), c.left[0]);
    EXPECT_EQ(table_of(1), c.left[1]);
    EXPECT_EQ(image(2).table_slot, -1);
    // Its table is closed (no other image held it) and its window gone.
    EXPECT_EQ(storage::open_table_entry(removed_table), nullptr);
    EXPECT_NE(image(0).window, removed_window);
    EXPECT_NE(image(1).window, removed_window);
    views::remove_all_images();
    ASSERT_EQ(views::views_state().image_count, 0);
  }
  // A negative image is nothing.
  EXPECT_EQ(modes::remove_image(-1), 0);
}

TEST_F(ImageRemoval, AtAnotherFormatLevelTheWindowsAreLaidTwoRowsApart) {
  struct Case {
    int16_t level;
    bool laid_anew;
  };
  for (const Case c : {Case{modes::kImageFormatLevel, false}, Case{4, true}}) {
    SCOPED_TRACE(c.level);
    modes::modes_state().image_format_level = c.level;
    show_three();
    const int top = sys::window_origin_row(image(0).window);
    const int before[2] = {sys::window_origin_row(image(1).window), sys::window_origin_row(image(2).window)};
    ASSERT_EQ(modes::remove_image(0), 0);
    ASSERT_EQ(views::views_state().image_count, 2);
    if (c.laid_anew) {
      EXPECT_EQ(sys::window_origin_row(image(0).window), top);
      EXPECT_EQ(sys::window_origin_row(image(1).window), top + image(0).rows_shown + 2);
    } else {
      EXPECT_EQ(sys::window_origin_row(image(0).window), before[0]);
      EXPECT_EQ(sys::window_origin_row(image(1).window), before[1]);
    }
    views::remove_all_images();
  }
}

// F8 through Main mode's own key loop and the program's wiring: the current
// image goes and its table is closed; with the last one gone the desktop is
// empty. Alt-F8 clears every image at once.
TEST_F(ImageRemoval, F8ClearsTheCurrentImageAndAltF8EveryImage) {
  show_three();
  const int16_t orders = image(2).table_slot;
  ASSERT_TRUE(h_.find_text("Rope, 20 m").found());
  keys({-66});  // F8
  modes::main_mode_loop();
  EXPECT_EQ(views::views_state().image_count, 2);
  EXPECT_EQ(views::views_state().current_image_index, 1);
  EXPECT_EQ(storage::open_table_entry(orders), nullptr);
  EXPECT_FALSE(h_.find_text("Rope, 20 m").found());
  keys({-111});  // Alt-F8
  modes::main_mode_loop();
  EXPECT_EQ(views::views_state().image_count, 0);
  EXPECT_EQ(views::views_state().current_image_index, -1);
  for (int t = 0; t < storage::open_table_capacity(); ++t) EXPECT_EQ(storage::open_table_entry(int16_t(t)), nullptr);
  // With no image F8 beeps and answers that none is left.
  const int beeps = h_.beeps();
  EXPECT_EQ(modes::clear_image_command(), 1);
  EXPECT_EQ(h_.beeps(), beeps + 1);
}

// Under a script's WAIT the desktop is not free: F8 and Alt-F8 beep and
// every image stays.
TEST_F(ImageRemoval, UnderAWaitF8AndAltF8BeepAndKeepEveryImage) {
  show_three();
  views::WaitState& w = views::wait_state();
  const int saved = w.statement_scope;
  w.statement_scope = 3;  // a record-scope WAIT
  const int beeps = h_.beeps();
  EXPECT_EQ(modes::clear_image_command(), 0);
  EXPECT_EQ(modes::clear_all_images(), 0);
  w.statement_scope = saved;
  EXPECT_EQ(h_.beeps(), beeps + 2);
  EXPECT_EQ(views::views_state().image_count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(storage::open_table_entry(image(i).table_slot), nullptr);
}

// A query image's table is the query's temporary table: F8 deletes it with
// its memo file, and the image goes with it.
TEST_F(ImageRemoval, F8OnAQueryImageDeletesTheQuerysTable) {
  const fs::path answer = dir_.path() / "private" / "ANSWER.@01";
  ASSERT_TRUE(storage::table_create(answer.string(), {{{uint8_t(storage::FieldTypeCode::Alpha), 8, "Name"}}, 0}).ok());
  std::ofstream(dir_.path() / "private" / "ANSWER.MB", std::ios::binary) << "x";
  show_three();
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(answer.string(), &t), storage::kOpenOk);
  ASSERT_EQ(views::add_image(t), views::kAddDone);
  image(3).form_number = 101;  // shown as a query form
  ASSERT_EQ(views::views_state().current_image_index, 3);
  EXPECT_EQ(modes::clear_image_command(), 0);
  EXPECT_EQ(views::views_state().image_count, 3);
  EXPECT_EQ(storage::open_table_entry(t), nullptr);
  EXPECT_FALSE(fs::exists(answer));
  EXPECT_FALSE(fs::exists(dir_.path() / "private" / "ANSWER.MB"));
  EXPECT_TRUE(fs::exists(dir_.path() / "CUSTOMER.DB"));
}

TEST_F(ImageRemoval, AForwardedMessageIsShownOnTheMessageLine) {
  const size_t shown = h_.shown_texts().size();
  (void)modes::show_message_forward("Table deleted");
  ASSERT_EQ(h_.shown_texts().size(), shown + 1);
  EXPECT_EQ(h_.shown_texts().back(), "Table deleted");
}

// The memory report counts what the open tables and the images hold: an
// image and its table add to it, and removing them gives it all back.
TEST_F(ImageRemoval, TheMemoryTotalFollowsTheTablesAndImages) {
  const uint64_t empty = modes::open_tables_memory_total();
  ASSERT_EQ(views::add_table_image((dir_.path() / "NOTES.DB").string()), views::kAddDone);
  const uint64_t one = modes::open_tables_memory_total();
  EXPECT_GT(one, empty + storage::table_record_size(image(0).table_slot));
  ASSERT_EQ(views::add_table_image((dir_.path() / "ORDERS.DB").string()), views::kAddDone);
  EXPECT_GT(modes::open_tables_memory_total(), one);
  ASSERT_EQ(modes::remove_image(1), 0);
  EXPECT_EQ(modes::open_tables_memory_total(), one);
  ASSERT_EQ(modes::remove_image(0), 0);
  EXPECT_EQ(modes::open_tables_memory_total(), empty);
}

}  // namespace
