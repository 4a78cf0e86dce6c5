// tests/app/form_toggle_road_test.cpp: F7 in Main mode through the program's
// own wiring, headless: a demo table viewed from the menus is shown through
// its standard form on the record the user stood on, and F7 again brings the
// table view back on the form's record and field; the refusals of the
// command (a busy desktop, field view, a query image, an empty table, a form
// that cannot be opened) each leave the view as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "modes/main_mode.h"
#include "modes/record_commands.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "tests/modes/main_mode_support.h"
#include "tests/support/form_writer.h"
#include "views/form_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace {

namespace fs = std::filesystem;
using modes_test::MainModeDesk;
using namespace modes::main_keys;

views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }
bool form_view_on() { return views::views_state().form_view_flag != 0; }

// CUSTOMER.F in the working directory, whole, one place, with a stamp one
// past its table's.
void write_stale_form() {
  test_support::FormSpec s;
  s.stamp = storage::hdr_u32(storage::open_table_entry(image(0).table_slot)->header.data(), 96) + 1;
  s.pages.push_back({{test_support::place(2, 2, 5, 0)}, {}, {"Customer"}});
  ASSERT_TRUE(test_support::write_bytes("CUSTOMER.F", test_support::write_form(s).bytes));
}

class FormToggleRoad : public MainModeDesk {
 protected:
  // View from the main menu with the table's name typed at "Table:".
  void view_named(const std::string& name) {
    keys({kKeyF10, kKeyEnter});
    type(name);
    keys({kKeyEnter});
    h_.run_desktop();
    ASSERT_EQ(views::views_state().image_count, 1);
  }
  void press(std::initializer_list<int> codes) {
    keys(codes);
    modes::main_mode_loop();
  }
};

TEST_F(FormToggleRoad, F7ShowsTheStandardFormOnTheRecordAndF7AgainReturnsToTheTable) {
  view_named("CUSTOMER");
  press({kKeyDown, kKeyDown});
  ASSERT_EQ(image(0).current_record, 3);
  ASSERT_TRUE(h_.find_text("Harbour Supplies").found());

  press({kKeyF7});
  ASSERT_TRUE(form_view_on());
  const views::FormInstance* f = views::current_form();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->current_record, 3);
  // The form's window shows the third customer's fields with their labels,
  // and covers the table view's rows.
  const test_support::CellPos name = h_.find_text("North Star Bakery");
  ASSERT_TRUE(name.found()) << h_.snapshot();
  EXPECT_EQ(h_.owner_at(name.col, name.row), uint16_t(f->window));
  EXPECT_TRUE(h_.find_text("Aberdeen").found());
  EXPECT_TRUE(h_.find_text("Cust No").found());
  test_support::expect_snapshot(h_.snapshot(), "app/fixtures/form_toggle_customer_form.txt");
  EXPECT_FALSE(h_.find_text("Harbour Supplies").found()) << h_.snapshot();
  EXPECT_EQ(h_.beeps(), 0);

  // In the form the user steps on to the next record and to the third field.
  press({kKeyPgDn});
  EXPECT_EQ(views::current_form()->current_record, 4);
  EXPECT_TRUE(h_.find_text("Quayside Books").found()) << h_.snapshot();
  press({kKeyDown, kKeyDown});
  ASSERT_EQ(views::current_form()->current_field, 3);

  press({kKeyF7});
  EXPECT_FALSE(form_view_on());
  EXPECT_EQ(image(0).current_record, 4);
  EXPECT_EQ(image(0).columns[size_t(image(0).current_column)].field, 3);
  const test_support::CellPos row = h_.find_text("Quayside Books");
  ASSERT_TRUE(row.found()) << h_.snapshot();
  EXPECT_EQ(h_.owner_at(row.col, row.row), uint16_t(image(0).window));
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  EXPECT_TRUE(h_.find_text("4 of 6").found()) << h_.snapshot();
  test_support::expect_snapshot(h_.snapshot(), "app/fixtures/form_toggle_back_to_table.txt");
  // The table follows the image again, through its own index.
  const storage::OpenTableEntry* e = storage::open_table_entry(image(0).table_slot);
  EXPECT_EQ(e->record_number, 4);
  EXPECT_EQ(e->active_index, image(0).view_index);

  // And once more: the form comes back on the table view's record.
  press({kKeyUp, kKeyF7});
  ASSERT_TRUE(form_view_on());
  EXPECT_EQ(views::current_form()->current_record, 3);
  EXPECT_TRUE(h_.find_text("North Star Bakery").found());
  EXPECT_TRUE(h_.messages().empty());
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(FormToggleRoad, F7OnAnEmptyTableIsRefusedWithItsMessage) {
  ASSERT_TRUE(storage::table_create((dir_.path() / "EMPTY.DB").string(), {{{1, 8, "Code"}}, 0}).ok());
  view_named("EMPTY");
  press({kKeyF7});
  EXPECT_FALSE(form_view_on());
  EXPECT_EQ(image(0).form, nullptr);
  ASSERT_FALSE(h_.shown_texts().empty());
  EXPECT_EQ(h_.shown_texts().back(), modes::kTextFormToggleNotHere);
  EXPECT_TRUE(h_.messages().empty());
  EXPECT_EQ(h_.beeps(), 0);
}

// A customer form with its orders below: leaving it for the table while a
// record is held for editing is refused until that record is posted.
TEST_F(FormToggleRoad, AMultiTableFormHoldingARecordStaysUntilItIsPosted) {
  view_named("CUSTOMER");
  const test_support::FormSpec s = test_support::master_detail_form(
      storage::hdr_u32(storage::open_table_entry(image(0).table_slot)->header.data(), 96),
      test_support::place(2, 2, 25, 1), "ORDERS", 8);
  ASSERT_TRUE(test_support::write_bytes((dir_.path() / "CUSTOMER.F").string(), test_support::write_form(s).bytes));
  press({kKeyF7});
  ASSERT_TRUE(form_view_on());
  views::FormInstance* master = static_cast<views::FormInstance*>(image(0).form);
  ASSERT_EQ(master->details.size(), 1u);
  EXPECT_TRUE(h_.find_text("Rope, 20 m").found()) << h_.snapshot();
  const int detail = master->details[0].image;
  ASSERT_GE(detail, 0);

  struct Case {
    const char* what;
    int image;
    uint8_t held, changed;
  };
  for (const Case& c : {Case{"the master's changed record", 0, 1, 1}, Case{"a detail's held record", detail, 1, 0}}) {
    SCOPED_TRACE(c.what);
    const size_t before = h_.messages().size();
    views::ImageRecord& held = views::views_state().images[size_t(c.image)];
    held.record_held = c.held;
    held.record_changed = c.changed;
    press({kKeyF7});
    EXPECT_TRUE(form_view_on());
    ASSERT_EQ(h_.messages().size(), before + 1);
    EXPECT_EQ(h_.messages().back().number, modes::kMsgPostMultiTableFirst);
    held.record_held = held.record_changed = 0;
  }
  // A held master record that was not changed keeps nothing back.
  const size_t before = h_.messages().size();
  image(0).record_held = 1;
  press({kKeyF7});
  image(0).record_held = 0;
  EXPECT_FALSE(form_view_on());
  EXPECT_EQ(h_.messages().size(), before);
  EXPECT_TRUE(h_.find_text("Harbour Supplies").found());
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Each refusal, with the desktop arranged as the case needs it, through the
// hook Main mode calls on F7.
TEST_F(FormToggleRoad, TheRefusalsLeaveTheTableViewAsItWas) {
  view_named("CUSTOMER");
  struct Case {
    const char* what;
    void (*arrange)();
    void (*undo)();
    int beeps;
    const char* text;  // the one-line message, nullptr none
  };
  const std::string field_view_text =
      std::string("Press ") + char(0x11) + char(0xD9) + " or click the field to end field view";
  const Case cases[] = {
      {"a WAIT holds the desktop", [] { views::wait_state().statement_scope = 3; },
       [] { views::wait_state().statement_scope = views::kScopeNone; }, 1, nullptr},
      {"field view", [] { modes::main_mode().field_view_active = 1; },
       [] { modes::main_mode().field_view_active = 0; }, 0, field_view_text.c_str()},
      {"a query image", [] { image(0).form_number = 101; }, [] { image(0).form_number = 0; }, 0,
       modes::kTextFormToggleNotHere},
      // The reader's message names a missing numbered form; no text covers it.
      {"a numbered form that is missing", [] { image(0).form_number = 3; }, [] { image(0).form_number = 0; }, 0,
       nullptr},
      // A whole form of another version of the table is refused quietly.
      {"a form whose stamp is the table's no more", write_stale_form, [] { fs::remove("CUSTOMER.F"); }, 0,
       modes::kTextFormToggleCantUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int beeps = h_.beeps();
    const size_t texts = h_.shown_texts().size();
    c.arrange();
    (void)modes::form_toggle_command();
    c.undo();
    EXPECT_FALSE(form_view_on());
    EXPECT_EQ(image(0).form, nullptr);
    EXPECT_EQ(h_.beeps() - beeps, c.beeps);
    if (c.text) {
      ASSERT_EQ(h_.shown_texts().size(), texts + 1);
      EXPECT_EQ(h_.shown_texts().back(), c.text);
    } else {
      EXPECT_EQ(h_.shown_texts().size(), texts);
    }
  }
  EXPECT_EQ(std::count_if(h_.messages().begin(), h_.messages().end(),
                          [](const test_support::CapturedMessage& m) { return m.number == views::kMsgFormNotFound; }),
            1);
  // The desktop free again, the same command shows the form.
  EXPECT_EQ(modes::form_toggle_command(), 0);
  EXPECT_TRUE(form_view_on());
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

// A damaged CUSTOMER.F: F7 names the form (690), or for a file too short to
// be one gives internal error 5575, and adds nothing that covers it; the
// table view stays and takes the next keys.
TEST_F(FormToggleRoad, ADamagedFormIsToldByNameAndTheProgramGoesOn) {
  view_named("CUSTOMER");
  const uint32_t stamp = storage::hdr_u32(storage::open_table_entry(image(0).table_slot)->header.data(), 96);
  test_support::FormSpec whole;
  whole.stamp = stamp;
  whole.pages.push_back({{test_support::place(2, 2, 5, 0), test_support::place(4, 2, 26, 1)}, {}, {"Customer"}});
  const std::vector<uint8_t> good = test_support::write_form(whole).bytes;
  std::vector<uint8_t> noise(700);
  uint32_t seed = 55;
  for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int message;   // the numbered message told
    int internal;  // or the internal error
  };
  const Case cases[] = {
      {"cut after its header", std::vector<uint8_t>(good.begin(), good.begin() + 120), views::kMsgFormDamaged, 0},
      {"cut inside its header, the stamp kept", std::vector<uint8_t>(good.begin(), good.begin() + 60),
       views::kMsgFormDamaged, 0},
      {"random bytes", noise, views::kMsgFormDamaged, 0},
      {"one byte", {0x01}, 0, views::kInternalFormSize},
      {"empty", {}, 0, views::kInternalFormSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test_support::write_bytes((dir_.path() / "CUSTOMER.F").string(), c.bytes));
    const size_t messages = h_.messages().size(), texts = h_.shown_texts().size();
    const size_t internals = h_.internal_errors().size();
    press({kKeyF7});
    EXPECT_FALSE(form_view_on());
    EXPECT_EQ(image(0).form, nullptr);
    EXPECT_EQ(h_.shown_texts().size(), texts) << "a text over the message: " << h_.shown_texts().back();
    if (c.message) {
      ASSERT_EQ(h_.messages().size(), messages + 1);
      EXPECT_EQ(h_.messages().back(), (test_support::CapturedMessage{c.message, {"CUSTOMER.F"}}));
      EXPECT_TRUE(h_.find_text("The form CUSTOMER.F is damaged").found()) << h_.snapshot();
      EXPECT_EQ(h_.internal_errors().size(), internals);
    } else {
      ASSERT_EQ(h_.internal_errors().size(), internals + 1);
      EXPECT_EQ(h_.internal_errors().back(), c.internal);
      EXPECT_TRUE(h_.find_text("5575").found()) << h_.snapshot();
    }
    EXPECT_TRUE(h_.fatal_errors().empty());
    // The table view takes the next key.
    const int32_t before = image(0).current_record;
    press({before == 1 ? kKeyDown : kKeyUp});
    EXPECT_NE(image(0).current_record, before);
  }
  // A whole form again: F7 shows it.
  ASSERT_TRUE(test_support::write_bytes((dir_.path() / "CUSTOMER.F").string(), good));
  press({kKeyF7});
  EXPECT_TRUE(form_view_on());
}

}  // namespace
