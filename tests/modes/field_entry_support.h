// tests/modes/field_entry_support.h: a table on the headless desktop (the
// built DUVUVAV.CNF and the app/ wiring) shown as the current image of an
// editing mode, with the field editor's text committed into a field as the
// editor hands it over, a fixed date and the undo entries recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "modes/field_entry.h"
#include "modes/undo_log.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/views/table_view_support.h"
#include "views/field_editor.h"
#include "views/image_desktop.h"
#include "views/std_pictures.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/views_state.h"
#include "vm/convert.h"
#include "vm/dates.h"
#include "vm/vm_state.h"

namespace field_entry_test {

namespace fs = std::filesystem;

constexpr uint8_t kA = 1, kD = 2, kS = 3, kL = 4, kC = 5, kN = 6;

// 15 March 2026, noon UTC: the date every test takes for today.
inline int64_t fixed_clock() { return 1773576000; }

struct UndoEntry {
  char letter;
  std::vector<uint8_t> record;
};
inline std::vector<UndoEntry>& undo_entries() {
  static std::vector<UndoEntry> entries;
  return entries;
}

inline std::vector<uint8_t> alpha(const char* s, size_t width) {
  std::vector<uint8_t> v(width, 0);
  std::memcpy(v.data(), s, std::min(std::strlen(s), width));
  return v;
}
inline std::vector<uint8_t> short_value(int16_t n) {
  std::vector<uint8_t> v(2);
  storage::store_short(n, v.data());
  return v;
}
inline std::vector<uint8_t> long_value(int32_t n) {
  std::vector<uint8_t> v(4);
  storage::store_long(n, v.data());
  return v;
}
inline std::vector<uint8_t> double_value(double d) {
  std::vector<uint8_t> v(8);
  storage::store_double(d, v.data());
  return v;
}
inline std::vector<uint8_t> date_value(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day, tm.tm_hour = 12;
  (void)timegm(&tm);
  return long_value(vm::day_number_of_year_day(tm.tm_year, tm.tm_yday));
}

// A table created at path with blank_records zeroed records.
inline void make_table(const std::string& path, const storage::NewTable& spec, int blank_records) {
  ASSERT_TRUE(storage::table_create(path, spec).ok());
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(path, &t), storage::kOpenOk);
  const std::vector<uint8_t> blank(storage::table_record_size(t), 0);
  for (int i = 0; i < blank_records; ++i) ASSERT_GE(storage::append_record(t, blank.data()), 0);
  ASSERT_EQ(storage::release_table(t), 0);
}

// The lookup table CODES (Code A5, Note of note_width): the codes AB1 and
// CD2, each with the note "from lk " and the code's first letter.
inline void make_codes_table(const std::string& path, uint8_t note_width) {
  ASSERT_TRUE(storage::table_create(path, {{{kA, 5, "Code"}, {kA, note_width, "Note"}}, 0}).ok());
  int16_t l = -1;
  ASSERT_EQ(storage::open_table_default(path, &l), storage::kOpenOk);
  for (const char* code : {"AB1", "CD2"}) {
    const std::string note = std::string("from lk ") + code[0];
    std::vector<uint8_t> rec(5 + note_width, 0);
    std::memcpy(rec.data(), code, 3);
    std::memcpy(rec.data() + 5, note.data(), std::min<size_t>(note.size(), note_width));
    ASSERT_GE(storage::append_record(l, rec.data()), 0);
  }
  ASSERT_EQ(storage::release_table(l), 0);
}

class EditedTable : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "private");
    views_test::start_storage_and_views(dir_.str(), (dir_.path() / "private").string());
    ASSERT_TRUE(views::build_std_pictures());  // as start-up builds them: the fields type through them
    vm::vm_state().format.clock = fixed_clock;
    undo_entries().clear();
  }
  void TearDown() override {
    vm::vm_state().format.clock = nullptr;
    modes::undo_log_reset_for_tests();
    views::views_state().edit_session = false;
    views::field_editor().editor_holds_field = false;
  }

  std::string path(const char* name) const { return (dir_.path() / name).string(); }

  // Creates the table with `records` blank records and shows it as the
  // current image of an edit session in mode.
  void show(const char* name, const storage::NewTable& spec, int records, int mode) {
    make_table(path(name), spec, records);
    ASSERT_EQ(views::add_table_image(path(name)), views::kAddDone);
    image_ = views::views_state().current_image_index;
    table_ = views::views_state().images[size_t(image_)].table_slot;
    views::views_state().images[size_t(image_)].current_record = 1;
    sys::system_state().startup.interface_mode = uint8_t(mode);
    views::views_state().edit_session = true;
    views::validity_hooks().log_undo = [](int16_t t, char letter, const uint8_t* rec) {
      undo_entries().push_back({letter, std::vector<uint8_t>(rec, rec + storage::table_record_size(t))});
    };
  }
  void on_field(int field, int32_t record = 1) {
    views::views_state().images[size_t(image_)].current_record = record;
    ASSERT_EQ(views::set_current_column(image_, field), 0);
    storage::open_table_entry(table_)->current_field = uint8_t(field);
    ASSERT_EQ(storage::goto_record_number(table_, record), storage::kMoveDone);
  }
  // The editor's text handed to the commit as the editor hands it over
  // when the user leaves the field.
  int commit(int field, const std::string& text, int32_t record = 1) {
    on_field(field, record);
    views::field_editor_clear();
    views::FieldEditorState& e = views::field_editor();
    e.max_length = views::kEditTextLimit;
    views::field_editor_set_text(text);
    e.editor_holds_field = true;
    return modes::edit_commit_field();
  }
  // Records a check of a field as the ValCheck dialog does.
  void define(int field, const std::string& answer, int kind) {
    storage::open_table_entry(table_)->current_field = uint8_t(field);
    ASSERT_EQ(views::record_field_check(table_, answer, kind), 0) << answer;
  }
  std::vector<uint8_t> stored(int field, int32_t record = 1) {
    EXPECT_EQ(storage::goto_record_number(table_, record), storage::kMoveDone);
    const storage::OpenTableEntry* e = storage::open_table_entry(table_);
    const storage::FieldDescriptor& f = e->fields[size_t(field) - 1];
    const uint8_t* rec = storage::refresh_record_pointer(table_);
    return std::vector<uint8_t>(rec + f.offset, rec + f.offset + f.width);
  }
  std::vector<uint8_t> record(int32_t n) {
    EXPECT_EQ(storage::goto_record_number(table_, n), storage::kMoveDone);
    const uint8_t* rec = storage::refresh_record_pointer(table_);
    return std::vector<uint8_t>(rec, rec + storage::table_record_size(table_));
  }
  bool has_message(int n, std::vector<std::string> inserts = {}) const {
    for (const test_support::CapturedMessage& m : h_.messages())
      if (m.number == n && (inserts.empty() || m.inserts == inserts)) return true;
    return false;
  }
  bool has_text(const std::string& s) const {
    for (const std::string& t : h_.shown_texts())
      if (t == s) return true;
    return false;
  }

  // A test before may have left the process in a directory since removed;
  // the change back at the end needs one that exists.
  static bool leave_removed_directory() {
    std::error_code ec;
    (void)fs::current_path(ec);
    if (ec) fs::current_path(fs::temp_directory_path());
    return true;
  }

  test_support::DesktopHarness h_{100000};
  test_support::TempDir dir_;
  bool cwd_exists_ = leave_removed_directory();
  test_support::ChangeDir cd_{dir_.path()};
  int image_ = -1;
  int16_t table_ = -1;
};

}  // namespace field_entry_test
