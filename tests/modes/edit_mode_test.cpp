// tests/modes/edit_mode_test.cpp: Edit mode on the headless desktop with the
// program's own wiring and the built resource file: entering it (one image
// per table, the tables marked in memory only), the key table's own keys,
// an empty table's blank record, and the mode, field and record predicates.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modes/edit_do_it.h"
#include "modes/edit_mode.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/undo_log.h"
#include "storage/record.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "tests/modes/main_mode_support.h"
#include "views/validity.h"
#include "views/val_file.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace {

namespace fs = std::filesystem;
using modes_test::MainModeDesk;
using namespace modes::main_keys;

views::ViewsState& vs() { return views::views_state(); }
const views::ImageRecord& image(int i) { return vs().images[size_t(i)]; }
int mode() { return sys::system_state().startup.interface_mode; }
const storage::OpenTableEntry& entry(int image_index) {
  return *storage::open_table_entry(image(image_index).table_slot);
}
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class EditDesk : public MainModeDesk {
 protected:
  // The queued keys run: through the desktop the first time, then through
  // the loop of the mode the desktop is in.
  void run() {
    if (!started_) {
      started_ = true;
      h_.run_desktop();
      return;
    }
    if (mode() == modes::kMainMode) modes::main_mode_loop();
    else modes::edit_mode_enter();
  }
  bool started_ = false;
};

TEST_F(EditDesk, F9KeepsTheFirstImageOfEachTableAndMarksEachTableInMemoryOnly) {
  view("CUSTOMER");
  view("ORDERS");
  view("CUSTOMER");
  run();
  ASSERT_EQ(vs().image_count, 3);
  ASSERT_EQ(vs().current_image_index, 2);
  const int16_t customers = table_named("CUSTOMER.DB");
  keys({kKeyF9});
  run();
  run();
  EXPECT_EQ(mode(), modes::kEditMode);
  // The later image of CUSTOMER went; the table that was current still is.
  ASSERT_EQ(vs().image_count, 2);
  EXPECT_EQ(image(0).table_slot, customers);
  EXPECT_EQ(image(1).table_slot, table_named("ORDERS.DB"));
  EXPECT_EQ(vs().current_image_index, 0);
  EXPECT_TRUE(vs().edit_session);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entry(i).header[storage::kHdrCountsStale], 1);
    EXPECT_EQ(image(i).view_index, -1);
    EXPECT_EQ(image(i).current_record, 1);
    // The mark never reaches the file, whatever writes the header back.
    storage::open_table_entry(image(i).table_slot)->header_changed = 1;
    ASSERT_EQ(storage::flush_table_header(image(i).table_slot), 0);
    EXPECT_EQ(entry(i).header[storage::kHdrCountsStale], 1);
    const std::string on_disk = file_bytes(entry(i).name);
    ASSERT_GT(on_disk.size(), size_t(storage::kHdrCountsStale));
    EXPECT_EQ(on_disk[storage::kHdrCountsStale], 0);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(EditDesk, FormEditRunsAsEditOnTheSameTables) {
  view("ORDERS");
  run();
  sys::set_interface_mode(modes::kFormEditMode);
  modes::edit_mode_enter();
  EXPECT_EQ(mode(), modes::kEditMode);
  EXPECT_EQ(entry(0).header[storage::kHdrCountsStale], 1);
  // Entered again (the desktop gave it more keys) nothing is taken twice.
  const int16_t undo = modes::undo_table_of(image(0).table_slot);
  modes::edit_mode_enter();
  EXPECT_EQ(mode(), modes::kEditMode);
  EXPECT_EQ(modes::undo_table_of(image(0).table_slot), undo);
  EXPECT_EQ(storage::table_record_count(image(0).table_slot), 8u);
}

// The keys Edit answers itself, each on a fresh Edit of CUSTOMER: what the
// user hears and reads, and that the table and its image stay as they were.
TEST_F(EditDesk, TheKeyTableAnswersItsOwnKeys) {
  struct Case {
    const char* what;
    int key;
    int beeps;
    int message;           // numbered message shown, 0 none
    const char* text;      // one-line text shown, null none
    int16_t wait_scope;    // of a plain WAIT statement; 5 none
    int mode;              // the mode the key leaves
  };
  constexpr int16_t kFree = views::kScopeNone, kWait = views::kScopeWorkspace;
  const Case cases[] = {
      {"F8 only beeps", kKeyF8, 1, 0, nullptr, kFree, modes::kEditMode},
      {"Alt-F8 only beeps", kKeyAltF8, 1, 0, nullptr, kFree, modes::kEditMode},
      {"Ctrl-C does nothing", 3, 0, 0, nullptr, kFree, modes::kEditMode},
      {"F9 is not for Edit", kKeyF9, 0, 0, "Edit/Coedit not relevant in current context", kFree, modes::kEditMode},
      {"F9 under a WAIT beeps", kKeyF9, 1, 0, nullptr, kWait, modes::kEditMode},
      {"Alt-S", kKeyAltS, 0, modes::kMsgEditAltS, nullptr, kFree, modes::kEditMode},
      {"Alt-R without a network", kKeyAltR, 1, 0, nullptr, kFree, modes::kEditMode},
      {"DO-IT! under a WAIT beeps", kKeyF2, 1, 0, nullptr, kWait, modes::kEditMode},
      {"Esc under a WAIT beeps", kKeyEsc, 1, 0, nullptr, kWait, modes::kEditMode},
      {"Alt-F10 under a WAIT beeps", kKeyAltF10, 1, 0, nullptr, kWait, modes::kEditMode},
      {"Alt-F10 leaves for the development environment", kKeyAltF10, 0, 0, nullptr, kFree, modes::kIdeMode},
  };
  view("CUSTOMER");
  keys({kKeyF9});
  run();
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  const int16_t t = image(0).table_slot;
  const std::vector<uint8_t> first(storage::refresh_record_pointer(t),
                                   storage::refresh_record_pointer(t) + storage::table_record_size(t));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int beeps = h_.beeps();
    const size_t messages = h_.messages().size();
    const size_t texts = h_.shown_texts().size();
    views::wait_state().statement_scope = c.wait_scope;
    keys({c.key});
    run();
    views::wait_state().statement_scope = views::kScopeNone;
    EXPECT_EQ(mode(), c.mode);
    sys::set_interface_mode(modes::kEditMode);
    EXPECT_EQ(h_.beeps() - beeps, c.beeps);
    if (c.message) {
      ASSERT_EQ(h_.messages().size(), messages + 1);
      EXPECT_EQ(h_.messages().back().number, c.message);
    } else {
      EXPECT_EQ(h_.messages().size(), messages);
    }
    if (c.text) {
      ASSERT_EQ(h_.shown_texts().size(), texts + 1);
      EXPECT_EQ(h_.shown_texts().back(), c.text);
    } else {
      EXPECT_EQ(h_.shown_texts().size(), texts);
    }
    EXPECT_EQ(vs().image_count, 1);
    EXPECT_EQ(storage::table_record_count(t), 6u);
    ASSERT_EQ(storage::goto_record_number(t, 1), 0);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), storage::refresh_record_pointer(t)));
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

// A memo field that must be filled: a typed key would have to pass through
// it, and a memo takes keys only in its editor.
TEST_F(EditDesk, ATypedKeyOnARequiredBlankMemoFieldSaysMemosTakeNoKeys) {
  view("NOTES");
  run();
  const int16_t notes = table_named("NOTES.DB");
  // A fourth note with no text, and the text made required in the .VAL file.
  std::vector<uint8_t> record(storage::table_record_size(notes), 0);
  std::memcpy(record.data(), "Blank", 5);
  ASSERT_EQ(storage::append_record(notes, record.data()), 0);
  std::vector<views::FieldCheck>* checks = views::alloc_field_checks(notes);
  ASSERT_NE(checks, nullptr);
  (*checks)[1].required = 1;
  ASSERT_EQ(views::write_val_file(notes), 0);
  keys({kKeyF9, kKeyEnd, kKeyRight, kKeyRight});
  run();
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  ASSERT_EQ(image(0).current_record, 4);
  ASSERT_EQ(image(0).current_column, 2);
  const size_t messages = h_.messages().size();
  type("x");
  run();
  ASSERT_EQ(h_.messages().size(), messages + 1);
  EXPECT_EQ(h_.messages().back().number, modes::kMsgEditMemoKeyOnly);
  EXPECT_EQ(modes::undo_table_of(notes), -1) << "nothing was changed";
}

// Alt-F5 and Ctrl-F on a memo field open it in the memo editor; the key
// goes nowhere else, and the field is not changed.
TEST_F(EditDesk, FieldViewKeysOnAMemoFieldOpenTheMemoEditor) {
  view("NOTES");
  keys({kKeyF9, kKeyRight, kKeyRight});
  run();
  run();
  ASSERT_EQ(mode(), modes::kEditMode);
  ASSERT_EQ(image(0).current_column, 2);
  static std::vector<int> opened;
  opened.clear();
  modes::main_mode().hooks.memo_editor_open = [](int image) {
    opened.push_back(image);
    return 0;
  };
  const size_t messages = h_.messages().size();
  keys({kKeyAltF5, kKeyCtrlF});
  run();
  EXPECT_EQ(opened, (std::vector<int>{0, 0}));
  EXPECT_EQ(h_.messages().size(), messages);
  EXPECT_EQ(modes::undo_table_of(image(0).table_slot), -1);
  EXPECT_EQ(modes::main_mode().field_view_active, 0);
}

// An empty table in Edit holds one blank record, logged as an insertion,
// which DO-IT! and Cancel both take away again: the file ends as it began
// but for its change counter, which every append and delete advances.
TEST_F(EditDesk, AnEmptyTableGetsOneLoggedBlankRecordThatDoItAndCancelTakeBack) {
  const fs::path db = dir_.path() / "EMPTY.DB";
  ASSERT_TRUE(storage::table_create(db.string(), storage::NewTable{{{uint8_t(storage::FieldTypeCode::Alpha), 10, "Name"},
                                                                    {uint8_t(storage::FieldTypeCode::Short), 2, "Count"}},
                                                                   0})
                  .ok());
  const std::string before = file_bytes(db);
  view("EMPTY");
  run();
  const int16_t t = table_named("EMPTY.DB");
  ASSERT_GE(t, 0);
  struct Case {
    const char* what;
    bool do_it;
  };
  for (const Case& c : {Case{"DO-IT!", true}, Case{"Cancel", false}}) {
    SCOPED_TRACE(c.what);
    keys({kKeyF9});
    run();
    run();
    ASSERT_EQ(mode(), modes::kEditMode);
    EXPECT_EQ(storage::table_record_count(t), 1u);
    EXPECT_EQ(modes::table_record_is_blank(t, 1), 1);
    int32_t record = 0;
    uint8_t letter = 0;
    ASSERT_EQ(modes::last_undo_entry_info(t, &record, &letter), 1);
    EXPECT_EQ(record, 1);
    EXPECT_EQ(letter, 'I');
    EXPECT_EQ(image(0).current_record, 1);
    if (c.do_it) {
      keys({kKeyF2});
      run();
    } else {
      modes::cancel_edit_session();
    }
    EXPECT_EQ(mode(), modes::kMainMode);
    EXPECT_EQ(storage::table_record_count(t), 0u);
    EXPECT_EQ(modes::undo_table_of(t), -1);
    EXPECT_EQ(entry(0).header[storage::kHdrCountsStale], 0);
  }
  // The image goes, and with it the table.
  modes::clear_images_of_table(t);
  EXPECT_EQ(table_named("EMPTY.DB"), -1);
  const std::string after = file_bytes(db);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (i == size_t(storage::kHdrChangeCounter)) continue;
    EXPECT_EQ(after[i], before[i]) << "byte " << i;
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(EditDesk, TheModePredicatesFollowTheModeByte) {
  struct Case {
    int mode;
    int last_table_mode;
    int in_edit;
    int data_entry;
  };
  const Case cases[] = {
      {128, 128, 0, 0}, {129, 128, 1, 0}, {130, 128, 1, 0}, {131, 128, 1, 1}, {132, 128, 1, 0},
      {133, 128, 1, 0}, {134, 128, 1, 0}, {135, 128, 0, 0}, {136, 128, 0, 0}, {138, 128, 1, 0},
      {142, 129, 0, 0}, {147, 128, 1, 0}, {143, 129, 1, 0}, {145, 130, 1, 0}, {144, 128, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    sys::system_state().window_switch.last_table_mode = c.last_table_mode;
    sys::system_state().startup.interface_mode = uint8_t(c.mode);
    EXPECT_EQ(modes::in_edit_session(), c.in_edit);
    // The loop itself runs only in its own modes, never under an editor.
    const bool editor = c.mode >= 143 && c.mode <= 145;
    EXPECT_EQ(modes::edit_loop_continues(), editor ? 0 : c.in_edit);
    EXPECT_EQ(modes::in_data_entry_mode(), c.data_entry);
  }
}

TEST_F(EditDesk, TheNamePredicatesReadTheEndOfTheName) {
  struct Case {
    const char* name;
    int db;
    int query;
  };
  const Case cases[] = {
      {"CUSTOMER.DB", 1, 0}, {"/w/Orders.db", 1, 0}, {"A.dB", 1, 0}, {"CUSTOMER.PX", 0, 0},
      {"DB", 0, 0},          {".db", 1, 0},          {"NOTES.DBX", 0, 0}, {"ANSWER.@01", 0, 1},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(modes::has_db_extension(c.name), c.db);
    EXPECT_EQ(modes::name_is_query_image(c.name), c.query);
  }
}

TEST_F(EditDesk, TheFieldAndRecordPredicatesReadTheCurrentFieldAndRecord) {
  view("ORDERS");
  view("NOTES");
  run();
  const int16_t orders = table_named("ORDERS.DB"), notes = table_named("NOTES.DB");
  EXPECT_EQ(modes::first_image_of_table(orders), 0);
  EXPECT_EQ(modes::first_image_of_table(notes), 1);
  EXPECT_EQ(modes::first_image_of_table(-1), -1);
  EXPECT_EQ(modes::table_has_db_extension(orders), 1);
  // On ORDERS (keyed on its first two fields) field by field.
  vs().current_image_index = 0;
  struct FieldCase {
    int column;
    int key;
    int blob;
  };
  for (const FieldCase& c : {FieldCase{1, 1, 0}, FieldCase{2, 1, 0}, FieldCase{3, 0, 0}, FieldCase{0, 0, 0}}) {
    SCOPED_TRACE(c.column);
    vs().images[0].current_column = int16_t(c.column);
    modes::position_table_on_image(modes::kCurrentImageToo);
    EXPECT_EQ(modes::current_field_is_key(), c.key);
    EXPECT_EQ(modes::current_field_is_blob(), c.blob);
    EXPECT_EQ(modes::current_field_is_blank(), 0);
  }
  vs().current_image_index = 1;
  vs().images[1].current_column = 2;
  modes::position_table_on_image(modes::kCurrentImageToo);
  EXPECT_EQ(modes::current_field_is_blob(), 1);
  EXPECT_EQ(modes::current_field_is_key(), 0);

  const uint8_t zeros[4] = {0, 0, 0, 0}, mixed[4] = {0, 0, 1, 0};
  EXPECT_EQ(modes::is_zero_filled(zeros, 4), 1);
  EXPECT_EQ(modes::is_zero_filled(mixed, 2), 1);
  EXPECT_EQ(modes::is_zero_filled(mixed, 3), 0);
  EXPECT_EQ(modes::is_zero_filled(mixed, 0), 1);

  EXPECT_EQ(modes::table_record_is_blank(orders, 8), 0);
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_EQ(modes::table_record_is_blank(-1, 1), 0);
  EXPECT_EQ(modes::table_record_is_blank(orders, 9), 0);
  EXPECT_EQ(h_.internal_errors(), (std::vector<int>{modes::kInternalBlankTable, modes::kInternalBlankRecord}));
  // A record of zero bytes only is blank.
  std::vector<uint8_t> blank(storage::table_record_size(notes), 0);
  ASSERT_EQ(storage::append_record(notes, blank.data()), 0);
  EXPECT_EQ(modes::table_record_is_blank(notes, int32_t(storage::table_record_count(notes))), 1);
  EXPECT_EQ(modes::table_record_is_blank(notes, 1), 0);
}

TEST_F(EditDesk, ClearingATablesImagesRemovesEveryImageOfIt) {
  struct Case {
    const char* what;
    bool by_name;
  };
  for (const Case& c : {Case{"by table", false}, Case{"by name, in any case", true}}) {
    SCOPED_TRACE(c.what);
    view("ORDERS");
    view("NOTES");
    view("ORDERS");
    run();
    ASSERT_EQ(vs().image_count, 3);
    const int16_t orders = table_named("ORDERS.DB"), notes = table_named("NOTES.DB");
    if (c.by_name) modes::clear_images_of_table_name((dir_.path() / "orders.db").string());
    else modes::clear_images_of_table(orders);
    ASSERT_EQ(vs().image_count, 1);
    EXPECT_EQ(image(0).table_slot, notes);
    modes::clear_images_of_table(notes);
    EXPECT_EQ(vs().image_count, 0);
  }
}

}  // namespace
