// tests/modes/image_removal_test.cpp: an image's table put on the image's
// record and field on every pass of a mode loop, with the record brought
// within the table except where CoEdit holds it or a field is being picked,
// and the current field's description.
#include "modes/image_removal.h"

#include <gtest/gtest.h>

#include "modes/main_mode.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "tests/modes/main_mode_support.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace {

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

}  // namespace
