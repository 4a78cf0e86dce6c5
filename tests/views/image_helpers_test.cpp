// tests/views/image_helpers_test.cpp: leaving the current field of a table
// view (its picture, its required and default checks, the value field entry
// checks), the forms of a table and the memo fields they show, the removal
// of a table's images, the query forms' check marks and the marker of a
// locked record, on the headless desktop with the product's wiring.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/view_hooks.h"
#include "system/window.h"
#include "tests/views/table_view_support.h"
#include "views/field_editor.h"
#include "views/form_instances.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/picture.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/views_state.h"
#include "vm/convert.h"

namespace {

using views_test::inner_row;
using views_test::make_table;

struct Entry {  // what field entry's check was asked
  int field = 0;
  std::vector<uint8_t> value;
};
std::vector<Entry>& entries() {
  static std::vector<Entry> e;
  return e;
}
int entry_answer = 0;
int record_entry(int16_t t, int field, const uint8_t* value) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  entries().push_back({field, std::vector<uint8_t>(value, value + e->fields[size_t(field - 1)].width)});
  return entry_answer;
}

// Name (A8), Amount (N), Born (D); record 1 "Ann", 12.5; record 2 all blank.
class LeavingAField : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    t_ = make_table(db("L.DB"), {{{1, 8, "Name"}, {6, 8, "Amount"}, {2, 4, "Born"}}, 0}, 2, [](int i, uint8_t* r) {
      if (i == 0) {
        std::memcpy(r, "Ann", 3);
        storage::store_double(12.5, r + 8);
      }
    });
    ASSERT_EQ(views::add_image(t_), views::kAddDone);
    entries().clear();
    entry_answer = 0;
    views::validity_hooks().check_field_validity = record_entry;
    checks_ = views::alloc_field_checks(t_);
    ASSERT_NE(checks_, nullptr);
    views::views_state().edit_session = true;
  }
  void TearDown() override {
    views::views_state().edit_session = false;
    views::views_state().editor = views::FieldEditorState{};
  }
  views::ImageRecord& im() { return views::views_state().images[0]; }
  // The current record and field (from 1; 0 the record-number column).
  void at(int32_t record, int field) {
    im().current_record = record;
    if (field == 0) im().current_column = 0;
    else ASSERT_EQ(views::set_current_column(0, field), 0);
    views::update_current_view();
  }
  void editor_holds(const char* text) {
    views::field_editor_clear();
    views::field_editor_set_text(text);
    views::views_state().editor.editor_holds_field = true;
  }
  std::string record_text(int32_t record, int offset, int width) {
    EXPECT_EQ(storage::goto_record_number(t_, record), 0);
    const uint8_t* r = storage::refresh_record_pointer(t_);
    return std::string(reinterpret_cast<const char*>(r + offset), strnlen(reinterpret_cast<const char*>(r + offset), size_t(width)));
  }
  int16_t t_ = -1;
  std::vector<views::FieldCheck>* checks_ = nullptr;
};

TEST_F(LeavingAField, TheValueLeftIsCheckedByTypeRequiredAndFieldEntry) {
  std::vector<uint8_t> twelve_and_a_half(8);
  storage::store_double(12.5, twelve_and_a_half.data());
  std::vector<uint8_t> forty(8);
  storage::store_double(40, forty.data());
  std::vector<uint8_t> ann(8, 0);
  std::memcpy(ann.data(), "Ann", 3);
  struct Case {
    const char* name;
    int32_t record;
    int field;
    bool required;
    const char* editor;  // the editor's text; null: the editor does not hold the field
    int answer;          // field entry's answer
    bool edit_session;
    int want;
    int message;         // numbered message shown; 0 none
    const char* text;    // text shown; "" none
    std::vector<uint8_t> asked;  // the value field entry was asked about; empty: not asked
  };
  const Case cases[] = {
      {"a blank required field", 2, 1, true, nullptr, 0, true, 1, views::kMsgRequiredField, "", {}},
      {"a filled required field goes to field entry", 1, 1, true, nullptr, 0, true, 0, 0, "", ann},
      {"field entry refuses", 1, 2, false, nullptr, 100, true, 1, 0, "", twelve_and_a_half},
      {"the editor's text converted", 1, 2, false, "40", 0, true, 0, 0, "", forty},
      {"the editor's text that is no number", 1, 2, false, "4x0", 0, true, 1, 0,
       "Please provide a value of the correct type", {}},
      {"the editor's blank text of a required field", 1, 1, true, "", 0, true, 1, views::kMsgRequiredField, "", {}},
      {"outside an edit session nothing is checked", 2, 1, true, nullptr, 0, false, 0, 0, "", {}},
      {"the record-number column", 2, 0, true, nullptr, 0, true, 0, 0, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    at(c.record, c.field);
    if (c.field) (*checks_)[size_t(c.field - 1)].required = c.required ? 1 : 0;
    if (c.editor) editor_holds(c.editor);
    views::views_state().edit_session = c.edit_session;
    entry_answer = c.answer;
    entries().clear();
    const size_t messages = h_.messages().size(), texts = h_.shown_texts().size();
    EXPECT_EQ(views::validate_current_field_entry(), c.want);
    EXPECT_EQ(h_.messages().size(), messages + (c.message ? 1 : 0));
    if (c.message && h_.messages().size() > messages) {
      EXPECT_EQ(h_.messages().back().number, c.message);
    }
    EXPECT_EQ(h_.shown_texts().size(), texts + (*c.text ? 1 : 0));
    if (*c.text && h_.shown_texts().size() > texts) {
      EXPECT_EQ(h_.shown_texts().back(), c.text);
    }
    if (c.asked.empty()) {
      EXPECT_TRUE(entries().empty());
    } else {
      ASSERT_EQ(entries().size(), 1u);
      EXPECT_EQ(entries()[0].field, c.field);
      EXPECT_EQ(entries()[0].value, c.asked);
    }
    if (c.field) (*checks_)[size_t(c.field - 1)].required = 0;
    views::views_state().editor = views::FieldEditorState{};
  }
}

// A memo field's value is its text: nothing is converted, and a blank text
// of a required memo is refused like any other.
TEST_F(LeavingAField, AMemoFieldIsLeftWithItsText) {
  const int16_t m = make_table(db("M.DB"), {{{1, 4, "Code"}, {12, 14, "Note"}}, 0}, 1, [](int, uint8_t* r) { r[0] = 'c'; });
  ASSERT_EQ(views::add_image(m), views::kAddDone);
  std::vector<views::FieldCheck>* checks = views::alloc_field_checks(m);
  ASSERT_NE(checks, nullptr);
  (*checks)[1].required = 1;
  views::ImageRecord& memo_image = views::views_state().images[1];
  memo_image.current_record = 1;
  ASSERT_EQ(views::set_current_column(1, 2), 0);
  views::update_current_view();
  editor_holds("Hello");
  const size_t messages = h_.messages().size();
  EXPECT_EQ(views::validate_current_field_entry(), 0);
  ASSERT_EQ(entries().size(), 1u);
  std::vector<uint8_t> want(14, 0);
  std::memcpy(want.data(), "Hello", 5);
  EXPECT_EQ(entries()[0].value, want);
  EXPECT_EQ(h_.messages().size(), messages);  // no message of a type without conversion
  editor_holds("");
  EXPECT_EQ(views::validate_current_field_entry(), 1);
  ASSERT_EQ(h_.messages().size(), messages + 1);
  EXPECT_EQ(h_.messages().back().number, views::kMsgRequiredField);
}

// An empty field whose check has a default takes it: into the record the
// image edits (the table's, or its copy of a record under edit), shown at
// once, and into the editor's text when the editor holds the field.
TEST_F(LeavingAField, AnEmptyFieldTakesItsDefault) {
  std::vector<uint8_t> zed(8, 0);
  std::memcpy(zed.data(), "Zed", 3);
  (*checks_)[0].default_value = zed;
  (*checks_)[0].required = 1;
  at(2, 1);
  EXPECT_EQ(views::validate_current_field_entry(), 1);  // only apply_field_default takes the default
  EXPECT_EQ(views::apply_field_default(), 0);
  EXPECT_EQ(record_text(2, 0, 8), "Zed");
  EXPECT_NE(inner_row(im().window, 2).find("Zed"), std::string::npos);
  EXPECT_TRUE(entries().empty());
  // A field that is not empty keeps its value and goes to field entry.
  at(1, 1);
  EXPECT_EQ(views::apply_field_default(), 0);
  EXPECT_EQ(record_text(1, 0, 8), "Ann");
  EXPECT_EQ(entries().size(), 1u);

  // A date default stored blank stands for today.
  (*checks_)[2].default_value.assign(4, 0);
  at(2, 3);
  EXPECT_EQ(views::apply_field_default(), 0);
  ASSERT_EQ(storage::goto_record_number(t_, 2), 0);
  EXPECT_EQ(storage::stored_long_value(storage::refresh_record_pointer(t_) + 16), vm::today_day_number());

  // The image's copy of a record under edit takes it; the table keeps its record.
  std::vector<uint8_t> seven(8);
  storage::store_double(7, seven.data());
  (*checks_)[1].default_value = seven;
  at(2, 2);
  im().record_held = 1;
  im().edit_buffer.assign(storage::table_record_size(t_), 0);
  editor_holds("");
  EXPECT_EQ(views::apply_field_default(), 0);
  EXPECT_EQ(storage::stored_double_value(im().edit_buffer.data() + 8), 7.0);
  uint8_t bytes[8];
  EXPECT_EQ(views::field_bytes(0, 8, 8, bytes), 1);
  EXPECT_EQ(std::memcmp(bytes, seven.data(), 8), 0);
  ASSERT_EQ(storage::goto_record_number(t_, 2), 0);
  EXPECT_TRUE(storage::stored_is_blank(storage::refresh_record_pointer(t_) + 8, 8));
  EXPECT_EQ(views::edit_text(), "7");
  EXPECT_TRUE(views::views_state().editor.changed);
}

TEST_F(LeavingAField, FieldBytesComeFromTheRecordOrTheImagesCopy) {
  at(1, 1);
  uint8_t b[8];
  EXPECT_EQ(views::field_bytes(0, 0, 3, b), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 3), "Ann");
  // A range outside the record gives zeros, never bytes past it.
  std::memset(b, 0xAA, sizeof b);
  EXPECT_EQ(views::field_bytes(0, int(storage::table_record_size(t_)) - 2, 8, b), 0);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(views::field_bytes(7, 0, 3, b), 0);  // no such image
  im().record_held = 1;
  im().edit_buffer.assign(storage::table_record_size(t_), 0);
  std::memcpy(im().edit_buffer.data(), "Bob", 3);
  EXPECT_EQ(views::field_bytes(0, 0, 3, b), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 3), "Bob");
}

// The editor's text against its picture: the end of input, then the whole
// text, which a complete match fills in.
TEST_F(LeavingAField, TheEditorsTextMustMatchItsPicture) {
  uint8_t compiled[views::kPictureWorkArea];
  size_t length = 0;
  ASSERT_EQ(views::picture_compile("{Yes,No}", compiled, sizeof compiled, &length), 0);
  struct Case { const char* text; int want; const char* completed; int message; };
  const Case cases[] = {{"Yes", 0, "Yes", 0}, {"Y", 0, "Yes", 0}, {"", 0, "", 0},
                        {"Maybe", 1, "", views::kPicWholeFailed}};  // the matcher's own message
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    views::picture_begin_match(compiled, 1, true);
    editor_holds(c.text);
    views::views_state().editor.has_picture = 1;
    const size_t messages = h_.messages().size();
    std::string text;
    EXPECT_EQ(views::edit_text_checked(&text), c.want);
    if (c.want == 0) {
      EXPECT_EQ(text, c.completed);
      EXPECT_EQ(h_.messages().size(), messages);
    } else {
      ASSERT_EQ(h_.messages().size(), messages + 1);
      EXPECT_EQ(h_.messages().back().number, c.message);
    }
    views::picture_begin_match(nullptr, 0, false);
  }
  // Leaving the field refuses what the picture refuses.
  at(1, 1);
  views::picture_begin_match(compiled, 1, true);
  editor_holds("Maybe");
  views::views_state().editor.has_picture = 1;
  EXPECT_EQ(views::validate_current_field_entry(), 1);
  EXPECT_TRUE(entries().empty());
  views::picture_begin_match(nullptr, 0, false);
}

// Edit's DO-IT! tells the table engine through the commit flag that its
// updates keep the primary indexes in step again.
TEST_F(LeavingAField, TheEditCommitFlagReachesTheTableEngine) {
  views::set_edit_commit_flag(true);
  EXPECT_EQ(storage::storage_state().tables.edit_commit_flag, 1);
  views::set_edit_commit_flag(false);
  EXPECT_EQ(storage::storage_state().tables.edit_commit_flag, 0);
}

// --- Forms, memo fields and images of a table ------------------------------------

TEST_F(LeavingAField, FormsOfATableAndTheMemoFieldsTheyShow) {
  const int16_t detail = make_table(db("D.DB"), {{{1, 4, "Code"}, {12, 20, "Notes"}}, 0}, 0, [](int, uint8_t*) {});
  views::FormInstance master;
  master.table = t_;
  master.entries = {{2, 1, 1, 1, 0, 10}, {0, 0, 0, 0, 0, 0}};  // Amount placed; an unplaced slot
  views::FormInstance d;
  d.table = detail;
  d.entries = {{2, 3, 1, 1, 0, 20}};  // Notes
  master.details.push_back(d);
  EXPECT_EQ(views::form_for_table(t_), nullptr);  // the image shows no form yet
  // The kernel's question for a table view: a field of its table.
  for (const auto& [title, want] : {std::pair<const char*, int>{"L->Name", 1}, {"L->Notes", 0}, {"L", 0}}) {
    SCOPED_TRACE(title);
    const int16_t w = sys::create_memo_window(title, im().window);
    EXPECT_EQ(sys::view_memo_field_in_image(w, im().window, -1), want);
    sys::close_window(w);
  }
  im().form = &master;
  EXPECT_EQ(views::form_for_table(t_), &master);
  EXPECT_EQ(views::form_for_table(detail), &master.details[0]);
  EXPECT_EQ(views::form_for_table(int16_t(detail + 5)), nullptr);

  struct Case { const char* title; const char* field; int in_form; int in_family; };
  const Case cases[] = {
      {"L->Amount", "Amount", 1, 1},
      {"D->Notes", "Notes", 0, 1},
      {"L->amount", "amount", 1, 1},  // field names are compared without case
      {"L->Name", "Name", 0, 0},      // a field of the table the form does not place
      {"Untitled", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const int16_t w = sys::create_memo_window(c.title, im().window);
    ASSERT_GE(w, 0);
    EXPECT_EQ(views::memo_session_field_name(w), c.field);
    EXPECT_EQ(views::form_has_field(w, 0), c.in_form);
    EXPECT_EQ(views::form_family_has_field(w, im().window, nullptr), c.in_family);
    EXPECT_EQ(views::form_family_has_field(w, -1, &master), c.in_family);
    EXPECT_EQ(sys::view_memo_field_in_image(w, im().window, -1), c.in_family);
    sys::close_window(w);
  }
  im().form = nullptr;
}

std::vector<int>& removed() {
  static std::vector<int> r;
  return r;
}

// Every desktop image of the table goes, from the last, so that the ones
// before keep their places; the product's wiring removes them for real.
TEST_F(LeavingAField, TheImagesOfATableAreRemovedFromTheLast) {
  const int16_t other = make_table(db("O.DB"), {{{1, 4, "Code"}}, 0}, 1, [](int, uint8_t* r) { r[0] = 'o'; });
  ASSERT_EQ(views::add_image(other), views::kAddDone);
  ASSERT_EQ(views::add_image(t_), views::kAddDone);
  views::ImageServiceHooks& h = views::image_service_hooks();
  const views::ImageServiceHooks wired = h;
  removed().clear();
  h.remove_image = [](int i) {
    removed().push_back(i);
    return 0;
  };
  EXPECT_EQ(views::remove_images_of_table(t_), 1);
  EXPECT_EQ(removed(), (std::vector<int>{2, 0}));
  removed().clear();
  EXPECT_EQ(views::remove_images_of_table(int16_t(other + t_ + 7)), 0);
  EXPECT_TRUE(removed().empty());
  h.remove_image = wired.remove_image;
  EXPECT_EQ(views::remove_images_of_table(t_), 1);
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_EQ(views::views_state().images[0].table_slot, other);
  // The editor's session name comes from the editor; none has one yet.
  EXPECT_EQ(views::editor_session_file_name(), "");
  h.editor_session_file_name = [] { return std::string("NOTES.TXT"); };
  EXPECT_EQ(views::editor_session_file_name(), "NOTES.TXT");
  h = wired;
}

// --- Query forms and the record marker -------------------------------------------

TEST(QueryCheckMarks, EachCheckKindShowsItsTwoCharacters) {
  struct Case { int kind; bool ok; uint8_t first, second; };
  const Case cases[] = {
      {0, true, ' ', ' '}, {1, true, 251, ' '}, {2, true, 251, '+'}, {3, true, 251, 31}, {4, true, 'G', ' '},
      {10, true, ' ', ' '}, {11, true, 251, ' '}, {12, true, 251, '+'}, {13, true, 251, 31}, {14, true, 'G', ' '},
      {5, false, 0, 0}, {9, false, 0, 0}, {15, false, 0, 0}, {-1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    uint8_t m[2] = {0, 0};
    EXPECT_EQ(views::query_check_marks(c.kind, m), c.ok);
    if (c.ok) {
      EXPECT_EQ(m[0], c.first);
      EXPECT_EQ(m[1], c.second);
    }
  }
}

int check_kind_of_field(int, int field) { return field == 1 ? 12 : field == 2 ? 4 : 0; }

TEST_F(LeavingAField, AQueryFormShowsEachFieldsCheckMark) {
  im().form_number = 101;
  views::ImageServiceHooks& h = views::image_service_hooks();
  const views::ImageServiceHooks wired = h;
  h.query_check_kind = check_kind_of_field;
  views::redraw_image(0);
  const sys::WindowSlot* s = sys::window_slot(im().window);
  const sys::WindowDescriptor& d = *s->descriptor;
  auto cell = [&](int col, int row) {
    const size_t i = size_t((row + 1) * d.stride + col + 1);
    return std::pair<uint8_t, uint8_t>(s->chars[i], s->attrs[i]);
  };
  const int p1 = views::column_place(0, 1), p2 = views::column_place(0, 2);
  EXPECT_EQ(cell(p1 - 2, 1), std::make_pair(uint8_t(251), uint8_t(0x70)));
  EXPECT_EQ(cell(p1 - 1, 1), std::make_pair(uint8_t('+'), uint8_t(0x70)));
  EXPECT_EQ(cell(p2 - 2, 2), std::make_pair(uint8_t('G'), uint8_t(0x70)));
  EXPECT_TRUE(h_.internal_errors().empty());
  // A kind no mark has is a consistency failure, in the rows and in the current field.
  h.query_check_kind = [](int, int) { return 7; };
  views::redraw_image(0);
  EXPECT_EQ(h_.internal_errors(), std::vector<int>{5104});
  at(1, 1);
  views::redraw_current_field();
  EXPECT_EQ(h_.internal_errors().back(), 5108);
  h = wired;
  im().form_number = 0;
}

// In CoEdit the marker of a record the image holds locked takes the lock
// colour; unlocked, the marker's own.
TEST_F(LeavingAField, TheMarkerOfALockedCoEditRecordTakesTheLockColour) {
  const views::TableViewLook look = views::table_view_look(0);
  EXPECT_NE(look.locked, look.marker);
  struct Case { const char* name; int mode; uint8_t lock_state; uint8_t want; };
  const Case cases[] = {
      {"CoEdit, locked", 130, 1, look.locked},
      {"CoEdit, not locked", 130, 0, look.marker},
      {"Edit holds the table, not the record", 129, 1, look.marker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys::system_state().startup.interface_mode = uint8_t(c.mode);
    im().record_lock_state = c.lock_state;
    at(1, 1);
    const views::RecordMarker& m = views::views_state().record_marker;
    ASSERT_EQ(m.hidden, 0);
    const sys::WindowSlot* s = sys::window_slot(im().window);
    const size_t i = size_t((m.row + 1) * s->descriptor->stride + m.col + 1);
    EXPECT_EQ(s->chars[i], views::kMarkerChar);
    EXPECT_EQ(s->attrs[i], c.want);
    views::hide_record_marker();
  }
  sys::system_state().startup.interface_mode = 0;
}

}  // namespace
