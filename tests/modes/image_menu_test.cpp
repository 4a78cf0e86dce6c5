// tests/modes/image_menu_test.cpp: the Image menu's commands on a table view
// of the headless desktop (the program's wiring, the built resource file,
// tables written by the storage engine), each chosen by its menu code and
// driven by the keys a user presses; what they leave is read back from the
// image, the screen cells and the files.
#include "modes/image_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "modes/restructure_mode.h"
#include "modes/structure_checks.h"
#include "platform/screen.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window.h"
#include "tests/modes/main_mode_support.h"
#include "tests/views/table_view_support.h"
#include "ui/desktop_loop.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/image_settings.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace {

using namespace modes::main_keys;
namespace fs = std::filesystem;

// Parts: Name (A10, the key), Qty (a short number), Day (a date), Price (a
// number). Record i holds "Part<i>" (zero-padded to sort as numbered),
// quantity 1000 + i, day 40000 + i, price i * 1.5.
const storage::NewTable kParts{{{1, 10, "Name"}, {3, 2, "Qty"}, {2, 4, "Day"}, {6, 8, "Price"}}, 0};
constexpr int kRecords = 40;

constexpr int kZoomField = 418, kZoomRecord = 419, kZoomValue = 420, kTableSize = 433, kColumnSize = 434,
              kFormat = 435, kMove = 436, kPickForm = 437, kKeepSet = 438;

std::string part_name(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "Part%02d", i);
  return b;
}

class ImageMenu : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    sys::system_state().startup.interface_mode = uint8_t(modes::kMainMode);
    const int16_t t = views_test::make_table(db("PARTS.DB"), kParts, kRecords, [](int i, uint8_t* r) {
      const std::string n = part_name(i + 1);
      std::memcpy(r, n.data(), n.size());
      storage::store_short(int16_t(1000 + i + 1), r + 10);
      storage::store_long(40000 + i + 1, r + 12);
      storage::store_double((i + 1) * 1.5, r + 16);
    });
    (void)storage::release_table(t);
    ASSERT_EQ(views::add_table_image(db("PARTS.DB")), views::kAddDone);
  }
  static views::ImageRecord& im() { return views::views_state().images[0]; }
  static const storage::OpenTableEntry& table() { return *storage::open_table_entry(im().table_slot); }
  static void on(int column, int32_t record = 1) {
    im().current_column = int16_t(column);
    im().current_record = record;
    views::update_image_view(0);
  }
  void keys(std::initializer_list<int> codes) {
    for (int k : codes) h_.key_code(k);
  }
  void type(const std::string& text) {
    for (char c : text) h_.key_code(uint8_t(c));
  }
  static int run(int code) { return modes_test::dispatch_choice(code); }
  static int inner_height() { return sys::window_slot(im().window)->descriptor->inner_height; }
  bool shown(const std::string& text) const {
    for (const std::string& s : h_.shown_texts())
      if (s == text) return true;
    return false;
  }
  // The header row of the table view as drawn.
  static std::string header() { return views_test::inner_row(im().window, 0); }
  // The top row as a command shows it while it still asks: the keys given
  // stop short of the one that ends it (the command then ends as cancelled).
  std::string top_row_while_asking(int code) {
    h_.keep_screen_at_input_end();
    (void)run(code);
    return h_.screen_at_input_end().empty() ? std::string() : h_.screen_at_input_end()[0];
  }
};

TEST_F(ImageMenu, TableSizeKeepsBetweenThreeRowsAndTheDesktopLessTwoAndEscRestoresExactly) {
  const int limit = platform::screen().rows - 4;
  const int start = inner_height();
  struct Case {
    const char* what;
    std::vector<int> keys;
    int rows;     // inner rows afterwards
    int result;   // what the command answers
  };
  const Case cases[] = {
      {"Up far past the smallest size stops at 3", std::vector<int>(30, kKeyUp), 3, 0},
      {"Home: the smallest size", {kKeyHome}, 3, 0},
      {"Down far past the largest size stops at the desktop less 2", std::vector<int>(40, kKeyDown), limit, 0},
      {"End: the largest size", {kKeyHome, kKeyEnd}, limit, 0},
      {"Home, then two rows more", {kKeyHome, kKeyDown, kKeyDown}, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k : c.keys) h_.key_code(k);
    h_.key_code(kKeyEnter);
    EXPECT_EQ(run(kTableSize), c.result);
    EXPECT_EQ(inner_height(), c.rows);
    EXPECT_EQ(im().rows_shown, c.rows);
  }
  // Esc and the keys handed back put the size and the first record back.
  for (int end : {kKeyEsc, kKeyF3, kKeyF10, kKeyAltF8}) {
    SCOPED_TRACE(end);
    keys({kKeyHome, kKeyDown, kKeyDown, kKeyDown, kKeyEnter});
    ASSERT_EQ(run(kTableSize), 0);
    const int rows = inner_height();
    ASSERT_EQ(rows, 6);
    im().first_shown = 7;
    im().current_record = 9;
    keys({kKeyHome, kKeyUp, end});
    EXPECT_EQ(run(kTableSize), end == kKeyEsc ? kKeyEsc : end);
    EXPECT_EQ(inner_height(), rows);
    EXPECT_EQ(im().first_shown, 7);
    EXPECT_EQ(im().current_record, 9);
  }
  EXPECT_NE(start, 0);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(ImageMenu, TableSizeTakesTheCurrentRecordAlongWhenItWasTheLastShown) {
  keys({kKeyHome, kKeyEnter});
  ASSERT_EQ(run(kTableSize), 0);
  on(1, 2);  // three rows: the header, records 1 and 2
  keys({kKeyDown, kKeyDown, kKeyEnter});
  EXPECT_EQ(run(kTableSize), 0);
  EXPECT_EQ(inner_height(), 5);
  EXPECT_EQ(im().current_record, 4);
  EXPECT_TRUE(h_.find_text("4 of 40").found());
}

TEST_F(ImageMenu, TableSizeAtItsLargestMovesTheFirstRecordBackToFillTheRows) {
  keys({kKeyHome, kKeyEnter});
  ASSERT_EQ(run(kTableSize), 0);
  on(1, 39);
  im().first_shown = 38;
  views::redraw_image_if_open(0);
  keys({kKeyEnd, kKeyEnter});
  EXPECT_EQ(run(kTableSize), 0);
  // 21 rows: the header and 20 records, the last of them record 40.
  EXPECT_EQ(im().first_shown, 40 - (platform::screen().rows - 4 - 1) + 1);
  EXPECT_EQ(views_test::inner_row(im().window, inner_height() - 1).substr(0, 17), "    40 \xB3  Part40 ");
  EXPECT_EQ(im().current_record, 39);
}

TEST_F(ImageMenu, TableSizeShowsItsInstructionWithTheArrowAndEnterGlyphs) {
  // The instruction stays on the menu line while the keys are read.
  keys({kKeyHome});
  const std::string text = "Use \x18\x19 to change table size, then press \x11\xD9";
  EXPECT_EQ(top_row_while_asking(kTableSize).substr(0, text.size() + 2), text + "  ");
  keys({kKeyHome, kKeyEnter});
  EXPECT_EQ(run(kTableSize), 0);
  // The window shows three rows: the header and two records.
  EXPECT_EQ(inner_height(), 3);
  EXPECT_EQ(views_test::inner_row(im().window, 2).substr(0, 17), "     2 \xB3  Part02 ");
}

TEST_F(ImageMenu, ColumnSizeWidensAndNarrowsAColumnAndShiftsTheOnesAfterIt) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int width;       // the value display width of Qty afterwards
    int day_shift;   // how far Day's column moved
  };
  const int qty = 2;
  const views::ImageColumn qty_before = im().columns[qty];
  const int16_t day_first = im().columns[3].first;
  const size_t day_on_screen = header().find("Day");
  const Case cases[] = {
      {"three to the right", {kKeyRight, kKeyRight, kKeyRight, kKeyEnter}, qty_before.value_width + 3, 3},
      {"Home makes it 1", {kKeyHome, kKeyEnter}, 1, int(std::max(1, 3 - 3)) - (qty_before.last - qty_before.first + 1)},
      {"Left stops at 1", {kKeyHome, kKeyLeft, kKeyLeft, kKeyEnter}, 1, 1 - (qty_before.last - qty_before.first + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    im().columns[qty] = qty_before;
    // Columns after Qty back at their places.
    const int16_t d = int16_t(day_first - im().columns[3].first);
    for (size_t i = 3; i < im().columns.size(); ++i) {
      im().columns[i].first = int16_t(im().columns[i].first + d);
      im().columns[i].last = int16_t(im().columns[i].last + d);
    }
    on(1);
    keys({kKeyRight, kKeyEnter});  // phase 1: onto Qty
    for (int k : c.keys) h_.key_code(k);
    EXPECT_EQ(run(kColumnSize), 0);
    EXPECT_EQ(im().columns[qty].value_width, c.width);
    EXPECT_EQ(im().columns[3].first - day_first, c.day_shift);
    EXPECT_EQ(im().columns[3].first, im().columns[qty].last + 5);
    // The heading drawn again: Day's name moved with its column.
    EXPECT_EQ(int(header().find("Day")) - int(day_on_screen), c.day_shift);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(ImageMenu, ColumnSizeEscGoesBackAPhaseAndAKeyHandedBackRestoresTheWidth) {
  const std::vector<views::ImageColumn> before = im().columns;
  on(1);
  // Widen, Esc (phase 1 again, the width restored), then Esc leaves.
  keys({kKeyRight, kKeyEnter, kKeyRight, kKeyRight, kKeyEsc, kKeyEsc});
  EXPECT_EQ(run(kColumnSize), kKeyEsc);
  EXPECT_EQ(im().columns[2].value_width, before[2].value_width);
  EXPECT_EQ(im().columns[3].first, before[3].first);
  on(1);
  keys({kKeyRight, kKeyEnter, kKeyRight, kKeyF4});
  EXPECT_EQ(run(kColumnSize), kKeyF4);
  EXPECT_EQ(im().columns[2].value_width, before[2].value_width);
  EXPECT_EQ(im().columns[3].first, before[3].first);
}

TEST_F(ImageMenu, FormatRefusesAlphaColumnsAndAsksForDecimalsUntilTheyAreInRange) {
  // An alphanumeric column first: refused, the pick goes on; Esc leaves.
  on(1);
  keys({kKeyEnter, kKeyEsc});
  EXPECT_EQ(run(kFormat), kKeyEsc);
  EXPECT_TRUE(shown(modes::kTextOnlyNumbersAndDates));
  // Price: Fixed, "16" and "x" refused, then 3.
  on(4);
  keys({kKeyEnter});
  type("F");
  for (const char* answer : {"16", "x"}) {
    for (int i = 0; i < 4; ++i) h_.key_code(kKeyBackspace);
    type(answer);
    keys({kKeyEnter});
  }
  for (int i = 0; i < 4; ++i) h_.key_code(kKeyBackspace);
  type("3");
  keys({kKeyEnter});
  const size_t texts = h_.shown_texts().size();
  EXPECT_EQ(run(kFormat), 0);
  size_t range = 0;
  for (size_t i = 0; i < h_.shown_texts().size(); ++i) range += h_.shown_texts()[i] == modes::kTextDecimalsRange;
  EXPECT_EQ(range, 2u);
  EXPECT_GE(h_.shown_texts().size(), texts);
  EXPECT_EQ(im().columns[4].format_code, 1);
  EXPECT_EQ(im().columns[4].decimals, 3);
  // The row shows the price with three decimals.
  EXPECT_NE(views_test::inner_row(im().window, 1).find("1.500"), std::string::npos);
  // The column's style is the menu's default: Enter keeps it, the decimals change.
  on(4);
  keys({kKeyEnter, kKeyEnter});
  for (int i = 0; i < 4; ++i) h_.key_code(kKeyBackspace);
  type("0");
  keys({kKeyEnter});
  EXPECT_EQ(run(kFormat), 0);
  EXPECT_EQ(im().columns[4].format_code, 1);
  EXPECT_EQ(im().columns[4].decimals, 0);
  // Day: the third date style.
  on(3);
  keys({kKeyEnter});
  type("Y");
  EXPECT_EQ(run(kFormat), 0);
  EXPECT_EQ(im().columns[3].format_code, 3);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(ImageMenu, ZoomFieldAndZoomRecordMoveTheImage) {
  on(1, 1);
  // The third field of the list: Day.
  keys({kKeyDown, kKeyDown, kKeyEnter});
  EXPECT_EQ(run(kZoomField), 0);
  EXPECT_EQ(im().columns[size_t(im().current_column)].field, 3);
  // The cursor stands in Day's column on the screen.
  const test_support::CursorState at = h_.cursor();
  const test_support::CellPos day = h_.find_text("Day");
  EXPECT_GE(at.col, day.col - 4);
  EXPECT_LE(at.col, day.col + 8);
  // Record 0 and 41 are refused with the count; 37 is taken.
  for (const char* n : {"0", "41"}) {
    type(n);
    keys({kKeyEnter, kKeyBackspace, kKeyBackspace});
  }
  type("37");
  keys({kKeyEnter});
  EXPECT_EQ(run(kZoomRecord), 0);
  size_t refused = 0;
  for (const std::string& s : h_.shown_texts()) refused += s == std::string(modes::kTextRecordRange) + "40";
  EXPECT_EQ(refused, 2u);
  EXPECT_EQ(im().current_record, 37);
  EXPECT_TRUE(h_.find_text("37 of 40").found());
}

TEST_F(ImageMenu, ZoomRecordInCoEditPostsTheRecordInHandFirst) {
  sys::set_interface_mode(modes::kCoEditMode);
  ASSERT_EQ(modes::coedit_prepare_images(), 0);
  on(1, 3);
  // A change to record 3's Name, then Zoom Record to 30: the change is posted.
  views::ImageRecord& image = im();
  ASSERT_EQ(modes::coedit_begin_record_edit(0), 0);
  std::memcpy(image.edit_buffer.data(), "Changed\0\0\0", 10);
  image.record_changed = 1;
  type("30");
  keys({kKeyEnter});
  EXPECT_EQ(run(kZoomRecord), 0);
  EXPECT_EQ(im().current_record, 30);
  ASSERT_EQ(storage::goto_record_number(im().table_slot, 3), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage::refresh_record_pointer(im().table_slot)), 7), "Changed");
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(ImageMenu, ZoomValuePicksTheColumnAndSearchesFromTheFirstRecord) {
  on(1, 30);
  keys({kKeyRight, kKeyEnter});  // onto Qty
  type("1012");
  keys({kKeyEnter});
  EXPECT_EQ(run(kZoomValue), 0);
  EXPECT_EQ(im().current_record, 12);
  EXPECT_TRUE(h_.find_text("12 of 40").found());
  EXPECT_EQ(im().columns[size_t(im().current_column)].field, 2);
  // The record-number column is refused.
  on(0, 5);
  keys({kKeyEnter});
  EXPECT_EQ(run(kZoomValue), 0);
  EXPECT_TRUE(shown("Can't use Zoom/Value in record number column"));
  EXPECT_EQ(im().current_record, 5);
}

TEST_F(ImageMenu, MoveTakesAColumnOutAndPutsItAtTheCurrentOne) {
  // Price (the fourth name) moved to Qty's place: Name, Price, Qty, Day.
  on(1);
  keys({kKeyDown, kKeyDown, kKeyDown, kKeyEnter, kKeyRight, kKeyEnter});
  EXPECT_EQ(run(kMove), 0);
  std::vector<int> order;
  for (size_t i = 1; i < im().columns.size(); ++i) order.push_back(im().columns[i].field);
  EXPECT_EQ(order, (std::vector<int>{1, 4, 2, 3}));
  for (size_t i = 1; i < im().columns.size(); ++i) EXPECT_EQ(im().columns[i].first, im().columns[i - 1].last + 5);
  const std::string h = header();
  SCOPED_TRACE(h);
  EXPECT_LT(h.find("Name"), h.find("Price"));
  EXPECT_LT(h.find("Price"), h.find("Qty"));
  EXPECT_LT(h.find("Qty"), h.find("Day"));
  // Esc at the position step asks for the field again; Esc there is handed back.
  keys({kKeyEnter, kKeyEsc, kKeyEsc});
  EXPECT_EQ(run(kMove), kKeyEsc);
}

TEST_F(ImageMenu, FormListHoldsTheFormsWhoseFilesExist) {
  // Forms 2 and 7, no standard form: its entry stands first.
  const auto write_form = [&](const std::string& ext, const std::string& description) {
    std::string bytes(2, '\0');
    bytes += description;
    bytes.resize(2 + 40, '\0');
    bytes += std::string(20, 'x');
    std::ofstream(db("parts." + ext), std::ios::binary) << bytes;
  };
  write_form("f2", "Second form");
  write_form("F7", "A description longer than forty characters, cut");
  const std::vector<std::string> forms = modes::form_list(im().table_slot);
  EXPECT_EQ(forms, (std::vector<std::string>{"F - Standard form", "2 - Second form",
                                             "7 - A description longer than forty characte"}));
  write_form("f", "The standard");
  EXPECT_EQ(modes::form_list(im().table_slot).front(), "F - The standard");
}

TEST_F(ImageMenu, PickFormShowsTheImageThroughTheChosenForm) {
  on(1, 4);
  keys({kKeyEnter});  // "F - Standard form", the only entry
  EXPECT_EQ(run(kPickForm), 0);
  EXPECT_EQ(views::views_state().form_view_flag, 1);
  EXPECT_EQ(im().form_number, 0);
  EXPECT_GE(im().form_window, 0);
  // The form shows the image's record.
  EXPECT_TRUE(h_.find_text("Part04").found());
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(ImageMenu, ZoomRecordZoomValueAndFormatWorkOnTheFormShown) {
  on(1, 1);
  keys({kKeyEnter});
  ASSERT_EQ(run(kPickForm), 0);
  ASSERT_EQ(views::views_state().form_view_flag, 1);
  type("23");
  keys({kKeyEnter});
  EXPECT_EQ(run(kZoomRecord), 0);
  ASSERT_NE(views::form_view_state().active_form, nullptr);
  EXPECT_EQ(views::form_view_state().active_form->current_record, 23);
  EXPECT_EQ(im().current_record, 23);
  EXPECT_TRUE(h_.find_text("Part23").found());
  // Zoom Value in the form: the field the form stands on, searched from the first record.
  keys({kKeyEnter});
  type("Part30");
  keys({kKeyEnter});
  EXPECT_EQ(run(kZoomValue), 0);
  EXPECT_EQ(views::form_view_state().active_form->current_record, 30);
  EXPECT_TRUE(h_.find_text("Part30").found());
  // Format in the form asks for the field with the form's text.
  const std::string asked = "Move to the field you want to reformat";
  EXPECT_EQ(top_row_while_asking(kFormat).substr(0, asked.size()), asked);
  keys({kKeyEsc});
  EXPECT_EQ(run(kFormat), kKeyEsc);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(ImageMenu, PickFormIsRefusedWhileAMultiTableFormHoldsAChangedMasterRecord) {
  views::FormInstance master;
  master.table = im().table_slot;
  master.image = 0;
  master.current_record = 1;
  master.detail_count = 1;
  master.details.emplace_back();
  views::views_state().form_view_flag = 1;
  views::form_view_state().active_form = &master;
  im().record_held = 1;
  im().record_changed = 1;
  EXPECT_EQ(run(kPickForm), 0);
  ASSERT_FALSE(h_.messages().empty());
  EXPECT_EQ(h_.messages().back().number, modes::kMsgMasterHeld);
  EXPECT_EQ(views::form_view_state().active_form, &master);
  views::views_state().form_view_flag = 0;
  views::form_view_state().active_form = nullptr;
}

TEST_F(ImageMenu, PickFormIsRefusedOnAnEmptyTable) {
  const int16_t t = views_test::make_table(db("EMPTY.DB"), kParts, 0, [](int, uint8_t*) {});
  (void)storage::release_table(t);
  ASSERT_EQ(views::add_table_image(db("EMPTY.DB")), views::kAddDone);
  EXPECT_EQ(run(kPickForm), 0);
  EXPECT_TRUE(shown(modes::kTextNoFormToggle));
}

TEST_F(ImageMenu, KeepSetNeedsTheSettingsRightAndWritesASettingsFileTheViewsReadBack) {
  const fs::path set = fs::path(db("PARTS.set"));
  storage::OpenTableEntry* e = storage::open_table_entry(im().table_slot);
  e->table_rights = uint8_t(e->table_rights & ~modes::kSettingsRight);
  EXPECT_EQ(run(kKeepSet), 0);
  EXPECT_TRUE(shown("Access rights not sufficient \xC4\xC4 see \"auxiliary passwords\" in help index"));
  EXPECT_FALSE(fs::exists(set));
  e->table_rights = uint8_t(e->table_rights | modes::kSettingsRight);
  // A changed layout is kept: Qty narrowed, then the settings kept.
  on(1);
  keys({kKeyRight, kKeyEnter, kKeyHome, kKeyEnter});
  ASSERT_EQ(run(kColumnSize), 0);
  const std::vector<views::ImageColumn> kept = im().columns;
  EXPECT_EQ(run(kKeepSet), 0);
  EXPECT_TRUE(shown(modes::kTextSettingsRecorded));
  ASSERT_TRUE(fs::exists(set));
  // A new image of the table takes the kept layout.
  ASSERT_EQ(views::add_table_image(db("PARTS.DB")), views::kAddDone);
  const views::ImageRecord& second = views::views_state().images[1];
  ASSERT_EQ(second.columns.size(), kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(second.columns[i].value_width, kept[i].value_width);
    EXPECT_EQ(second.columns[i].first, kept[i].first);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(ImageMenu, CommandsWithoutAnImageSayThereIsNone) {
  views::views_state().current_image_index = -1;
  for (int code : {kTableSize, kColumnSize, kFormat, kZoomField, kZoomRecord, kMove, kKeepSet, kPickForm}) {
    SCOPED_TRACE(code);
    const size_t texts = h_.shown_texts().size();
    EXPECT_EQ(run(code), 0);
    ASSERT_EQ(h_.shown_texts().size(), texts + 1);
    EXPECT_EQ(h_.shown_texts().back(), modes::kTextNoImages);
  }
}

TEST_F(ImageMenu, TheStructureTableIsFilledFromTheTableAndRestructureRunsOnIt) {
  const storage::NewTable structure{{{1, 25, "Field Name"}, {1, 4, "Field Type"}}, 0};
  const storage::NewTable memo{{{1, 8, "Code"}, {1, 12, "Title"}, {12, 30, "Notes"}, {5, 8, "Cost"}}, 2};
  const int16_t source = views_test::make_table(db("BOOKS.DB"), memo, 0, [](int, uint8_t*) {});
  const int16_t s = views_test::make_table(db("STRUCT.DB"), structure, 0, [](int, uint8_t*) {});
  ASSERT_EQ(modes::fill_structure_table(s, source), 0);
  std::vector<std::pair<std::string, std::string>> rows;
  for (int32_t n = 1; n <= int32_t(storage::table_record_count(s)); ++n) {
    ASSERT_EQ(storage::goto_record_number(s, n), 0);
    const char* r = reinterpret_cast<const char*>(storage::refresh_record_pointer(s));
    rows.emplace_back(std::string(r, strnlen(r, 25)), std::string(r + 25, strnlen(r + 25, 4)));
  }
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                      {"Code", "A8*"}, {"Title", "A12*"}, {"Notes", "M20"}, {"Cost", "$"}}));
  EXPECT_EQ(modes::restructure_names().names.size(), 4u);
  (void)storage::release_table(s);
  (void)storage::release_table(source);
  // Restructure entered on the structure table's image: its key loop runs
  // (a field moved to), and the mode goes back to Main when its input ends.
  ASSERT_EQ(views::add_table_image(db("STRUCT.DB")), views::kAddDone);
  sys::set_interface_mode(modes::kRestructureMode);
  keys({kKeyRight});
  ui::dispatch_mode(modes::kRestructureMode);
  EXPECT_EQ(sys::system_state().startup.interface_mode, modes::kMainMode);
  EXPECT_EQ(modes::restructure_state().active, 0);
  EXPECT_TRUE(modes::restructure_names().names.empty());
}

}  // namespace
