// tests/modes/zoom_test.cpp: Zoom and Zoom next on a table view of the
// headless desktop (the program's wiring, the built resource file, tables
// written by the storage engine): values and patterns typed at the "Value:"
// prompt, searched through an index and record by record, the refusals with
// their messages, and the search value kept for Zoom next.
#include "modes/zoom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modes/locate_column.h"
#include "modes/main_mode.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/stored_value.h"
#include "system/system_state.h"
#include "tests/views/table_view_support.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"
#include "vm/convert.h"
#include "vm/vm_state.h"

namespace {

using namespace modes::main_keys;

// Parts: Name (indexed), Qty (a short number), Day (a date), Note (no index).
// Record i holds "Part<i>", quantity 1000 + i, day 40000 + i and "Note<i>";
// every tenth note is "Tenth".
const storage::NewTable kParts{{{1, 10, "Name"}, {3, 2, "Qty"}, {2, 4, "Day"}, {1, 12, "Note"}}, 0};
constexpr int kRecords = 60;

class Zoom : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    sys::system_state().startup.interface_mode = uint8_t(modes::kMainMode);
    vm::vm_state().interp.run_mode = 0;
    const int16_t t = views_test::make_table(db("PARTS.DB"), kParts, kRecords, [](int i, uint8_t* r) {
      const std::string n = "Part" + std::to_string(i + 1);
      const std::string note = (i + 1) % 10 == 0 ? "Tenth" : "Note" + std::to_string(i + 1);
      std::memcpy(r, n.data(), n.size());
      storage::store_short(int16_t(1000 + i + 1), r + 10);
      storage::store_long(40000 + i + 1, r + 12);
      std::memcpy(r + 16, note.data(), note.size());
    });
    storage::NewIndex ix;
    ix.fields = {1};
    int16_t x = -1, y = -1;
    ASSERT_EQ(storage::build_secondary_index(t, ix, false, &x, &y), storage::kBuildDone);
    (void)storage::release_table(t);
    ASSERT_EQ(views::add_table_image(db("PARTS.DB")), views::kAddDone);
  }
  void TearDown() override {
    views::WaitState& w = views::wait_state();
    w.level_scope = w.statement_scope = views::kScopeNone;
  }
  static views::ImageRecord& im() { return views::views_state().images[0]; }
  static void on_column(int column, int32_t record = 1) {
    im().current_column = int16_t(column);
    im().current_record = record;
    views::update_image_view(0);
  }
  // The value typed at the prompt and accepted with Enter, then Zoom run.
  int zoom(const std::string& typed) {
    for (char c : typed) h_.key_code(uint8_t(c));
    h_.key_code(kKeyEnter);
    return modes::zoom_command();
  }
  bool shown(const std::string& text) const {
    for (const std::string& s : h_.shown_texts())
      if (s == text) return true;
    return false;
  }
  size_t messages_of(int n) const {
    size_t count = 0;
    for (const auto& m : h_.messages()) count += m.number == n ? 1 : 0;
    return count;
  }
};

TEST_F(Zoom, ValuesAndPatternsFindTheirRecordThroughTheIndexOrRecordByRecord) {
  struct Case {
    const char* what;
    int column;
    const char* typed;
    int32_t record;  // where the image stands afterwards
    bool not_found;
  };
  const int32_t day = 40012;
  const std::string day_text = vm::field_value_text(vm::kFieldDate, &day);
  const Case cases[] = {
      {"the indexed field, through its index", 1, "Part37", 37, false},
      {"the indexed field, a pattern record by record", 1, "Part5..", 5, false},
      {"a short number, no index", 2, "1044", 44, false},
      {"a short-number pattern", 2, "10@9", 9, false},
      {"a date, as the user writes it", 3, day_text.c_str(), 12, false},
      {"the unindexed field", 4, "Tenth", 10, false},
      {"a pattern in letters of either case (Note20 reads Tenth)", 4, "note2@", 21, false},
      {"a value no record holds", 4, "Nothing", 3, true},
      {"a number no record holds", 2, "5", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    on_column(c.column, 3);
    const size_t texts = h_.shown_texts().size();
    EXPECT_EQ(zoom(c.typed), 0);
    EXPECT_EQ(im().current_record, c.record);
    EXPECT_EQ(h_.shown_texts().size() > texts && h_.shown_texts().back() == modes::kTextMatchNotFound, c.not_found);
    // The value is kept for the field it was typed on.
    EXPECT_EQ(im().work_block[0], im().columns[size_t(c.column)].field);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(im().work_block.data() + 1)), c.typed);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

TEST_F(Zoom, AValueFoundBelowTheWindowBecomesItsTopRow) {
  on_column(1, 1);
  EXPECT_EQ(zoom("Part37"), 0);
  EXPECT_EQ(im().current_record, 37);
  EXPECT_EQ(im().first_shown, 37);
  EXPECT_EQ(views_test::inner_row(im().window, 1).substr(0, 17), "    37 \xB3  Part37 ");
  EXPECT_TRUE(h_.find_text("37 of 60").found());
  // One already in sight leaves the rows where they are.
  EXPECT_EQ(zoom("Part40"), 0);
  EXPECT_EQ(im().current_record, 40);
  EXPECT_EQ(im().first_shown, 37);
}

TEST_F(Zoom, TextsThatAreNoValueOfTheFieldAreRefusedAndThePromptAsksAgain) {
  struct Case {
    const char* what;
    int column;
    const char* typed;
    int message;       // the numbered message, 0 none
    const char* text;  // the one-line text, "" none
  };
  const Case cases[] = {
      {"a short number above 32,767", 2, "40000", modes::kMsgZoomShortRange, ""},
      {"letters in a date field", 3, "abc", 0, modes::kTextZoomWrongType},
      {"'*' is no pattern character: no number either", 2, "4*", 0, modes::kTextZoomWrongType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    on_column(c.column, 3);
    const size_t texts = h_.shown_texts().size(), messages = h_.messages().size();
    EXPECT_EQ(zoom(c.typed), 0);
    EXPECT_EQ(im().current_record, 3);
    if (c.message) {
      ASSERT_EQ(h_.messages().size(), messages + 1);
      EXPECT_EQ(h_.messages().back().number, c.message);
    } else {
      ASSERT_EQ(h_.shown_texts().size(), texts + 1);
      EXPECT_EQ(h_.shown_texts().back(), c.text);
    }
    // Refused: nothing kept as the search value, and the prompt came again
    // with the text typed (the end of the input then left it).
    EXPECT_EQ(im().work_block[0], 0);
  }
  // A pattern in a short-number field is matched as text, whatever its size.
  on_column(2, 3);
  EXPECT_EQ(zoom("1..40000"), 0);
  EXPECT_EQ(h_.shown_texts().back(), modes::kTextMatchNotFound);
  EXPECT_EQ(zoom("104.."), 0);
  EXPECT_EQ(im().current_record, 40);
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(Zoom, RefusalsBeforeThePrompt) {
  // The record-number column.
  on_column(0, 3);
  EXPECT_EQ(zoom("Part9"), 0);
  EXPECT_EQ(h_.shown_texts().back(), modes::kTextZoomRecordColumn);
  EXPECT_EQ(im().current_record, 3);
  h_.run_desktop();  // the typed keys go to the desktop instead
  // A field the password's rights keep the user from.
  storage::open_table_entry(im().table_slot)->fields[0].rights = 1;
  on_column(1, 3);
  EXPECT_EQ(modes::zoom_command(), 0);
  EXPECT_EQ(messages_of(modes::kMsgNoFieldRights), 1u);
  storage::open_table_entry(im().table_slot)->fields[0].rights = 3;
  // A WAIT that keeps the record.
  views::wait_state().level_scope = 2;
  const int beeps = h_.beeps();
  EXPECT_EQ(modes::zoom_command(), 0);
  EXPECT_EQ(modes::zoom_next_command(), 1);
  EXPECT_EQ(h_.beeps(), beeps + 2);
  EXPECT_EQ(im().current_record, 3);
}

TEST_F(Zoom, AKeyThePromptDoesNotTakeEndsZoomAndGoesBackToTheLoop) {
  on_column(1, 3);
  h_.key_code(kKeyF2);
  EXPECT_EQ(modes::zoom_command(), kKeyF2);
  EXPECT_EQ(im().current_record, 3);
  EXPECT_EQ(im().work_block[0], 0);
}

TEST_F(Zoom, ZoomNextGoesOnFromTheRecordAfterTheCurrentOneWithTheValueOfItsField) {
  on_column(4, 1);
  EXPECT_EQ(modes::zoom_next_command(), 1);
  EXPECT_EQ(h_.shown_texts().back(), modes::kTextNoSearchValue);
  EXPECT_EQ(zoom("Tenth"), 0);
  EXPECT_EQ(im().current_record, 10);
  for (int32_t want : {20, 30, 40, 50, 60}) {
    EXPECT_EQ(modes::zoom_next_command(), 0);
    EXPECT_EQ(im().current_record, want);
  }
  EXPECT_EQ(modes::zoom_next_command(), 1);
  EXPECT_EQ(h_.shown_texts().back(), modes::kTextMatchNotFound);
  EXPECT_EQ(im().current_record, 60);
  // Through the index of the Name field, and only for the field it was typed on.
  on_column(1, 1);
  EXPECT_EQ(modes::zoom_next_command(), 1);
  EXPECT_EQ(h_.shown_texts().back(), modes::kTextNoSearchValue);
  EXPECT_EQ(zoom("Part1.."), 0);
  EXPECT_EQ(im().current_record, 1);
  for (int32_t want : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
    EXPECT_EQ(modes::zoom_next_command(), 0);
    EXPECT_EQ(im().current_record, want);
  }
  EXPECT_EQ(zoom("Part44"), 0);
  EXPECT_EQ(modes::zoom_next_command(), 1);
  EXPECT_EQ(im().current_record, 44);
  on_column(0, 5);
  EXPECT_EQ(modes::zoom_next_command(), 1);
  EXPECT_EQ(h_.shown_texts().back(), modes::kTextZoomNextRecordColumn);
  EXPECT_TRUE(h_.internal_errors().empty());
}
