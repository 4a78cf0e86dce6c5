// tests/views/validity_test.cpp: validity checks on the headless desktop:
// each kind defined through the Define dialog's choices (the menus and
// prompts answered by the test), refused and cleared; the session's .VAL
// written against a hand-written file and read back; obsolete and damaged
// files; the lookup test and the fill of corresponding fields.
#include "views/validity.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/validity_wiring.h"
#include "storage/table_header.h"
#include "storage/table_memo.h"
#include "system/window.h"
#include "ui/desktop_loop.h"
#include "ui/frames.h"
#include "system/menu_resource.h"
#include "system/system_state.h"
#include "tests/views/check_tables.h"
#include "tests/views/val_fixture.h"
#include "views/field_editor.h"
#include "views/images.h"
#include "views/val_file.h"
#include "views/views_state.h"

namespace {

namespace fs = std::filesystem;
using check_tables::kA;
using check_tables::kD;
using check_tables::kN;
using check_tables::kS;

// An alphanumeric field's stored value: the text NUL-padded to the width.
std::vector<uint8_t> alpha(const char* s, size_t width = 5) {
  // Text longer than the width is cut, and text as long as the width has no NUL after it. With
  // width 5, "CD2" gives C, D, 2, 0, 0. With width 4, "AB1" gives the four bytes that record_undo
  // keeps of a record whose Code is AB1.
  std::vector<uint8_t> v(width, 0);
  std::memcpy(v.data(), s, std::min(std::strlen(s), width));
  return v;
}

// Field numbers count from 1, as current_field does. The vector of checks counts from 0, so
// check() subtracts one. In an image built by image_of the same numbers are also column numbers,
// because column 0 is taken by the record number.
constexpr int kCode = 1, kQty = 2, kWhen = 3, kPhone = 4, kPrice = 5;

// The dialog's answers, given by each test; an answer list used up is Esc.
struct Script {
  std::deque<std::string> texts;
  std::deque<int> menus;
  std::vector<std::string> hints;      // the hint of each prompt shown
  // Together with the hint this is noted before the answer list is looked at, so a prompt left by
  // Esc is counted here too.
  std::vector<std::string> offered;    // the answer each prompt started with
  std::vector<std::pair<int, int>> menus_shown;  // menu and default choice
  std::vector<std::pair<char, std::vector<uint8_t>>> undo;
  const char* pick = nullptr;  // the lookup record the help session takes; null: Esc
  int16_t lookup = -1;
  // Sampled inside the scripted session, because lookup_help has put the flag back to 0 by the
  // time it returns.
  bool help_flag_seen = false;
  bool modifiable = true;
  // What the check_field_validity hook returns: 0 lets the picked value through, anything else
  // refuses it.
  int refuse_value = 0;
};
// Shared by the hook functions, which are plain functions and cannot carry a test's state. SetUp
// starts it afresh, and a test that runs several cases assigns a new Script for each so that
// answers and notes do not run over into the next.
Script g;

int scripted_menu(int menu, int default_choice) {
  g.menus_shown.emplace_back(menu, default_choice);
  // 0 stands for Esc. The menu was noted above, so a test can tell a menu that was left from one
  // that was never shown.
  if (g.menus.empty()) return 0;
  const int c = g.menus.front();
  g.menus.pop_front();
  return c;
}
int scripted_text(const char*, const char* hint, std::string* answer) {
  g.hints.emplace_back(hint);
  g.offered.push_back(*answer);
  // On Esc the answer is left as it came in, and the return value 0 alone tells the caller that
  // nothing was typed.
  if (g.texts.empty()) return 0;
  *answer = g.texts.front();
  g.texts.pop_front();
  return 1;
}
void record_undo(int16_t, char action, const uint8_t* record) {
  // Four bytes are enough to tell the old Code from the new one. The record passed in must be at
  // least that long.
  g.undo.emplace_back(action, std::vector<uint8_t>(record, record + 4));
}

int scripted_session(int16_t lookup) {
  // Read while the session runs, which is the time the flag has to be 1. A session that is not
  // started leaves help_flag_seen false.
  g.help_flag_seen = views::in_lookup_help() == 1;
  if (!g.pick) return 0;
  // The value must be padded to Code's full width of 5, since the search compares the whole field.
  // The search also leaves the lookup table standing on the record it found, and that position is
  // how the choice reaches lookup_help. A pick may have at most 5 characters.
  std::vector<uint8_t> v(5, 0);
  std::memcpy(v.data(), g.pick, std::strlen(g.pick));
  EXPECT_EQ(views::find_record_by_first_field(lookup, v.data(), check_tables::kA, 5), 0);
  return 1;
}

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// Base of the tests below: ORDERS is the table that gets the checks, the others are lookup tables
// that fit it or fail in one way each. SetUp replaces the product's hooks by the scripted ones, so
// menus, prompts, the undo log and the help session are answered from g. A test that wants the
// real menus calls app::wire_validity() afterwards.
class Checks : public check_tables::TablesOnDisk {
 protected:
  void SetUp() override {
    TablesOnDisk::SetUp();
    create("ORDERS.DB", {{{kA, 5, "Code"}, {kS, 2, "Qty"}, {kD, 4, "When"}, {kA, 8, "Phone"}, {kN, 8, "Price"}}, 0});
    // The fields are in another order than in ORDERS, so a fill that went by position instead of
    // by name would put Phone into Qty. When and Price have no counterpart here and must stay as
    // they are.
    create("LOOKUP.DB", {{{kA, 5, "Code"}, {kA, 8, "Phone"}, {kS, 2, "Qty"}}, 0});
    create("TWOKEY.DB", {{{kA, 5, "Code"}, {kA, 5, "Part"}}, 2});
    // Qty is alphanumeric here and a short number in ORDERS. The first field still fits Code, so
    // the table is refused when all corresponding fields are asked for, not before.
    create("BADQTY.DB", {{{kA, 5, "Code"}, {kA, 5, "Qty"}}, 0});
    create("NUMFIRST.DB", {{{kS, 2, "Num"}}, 0});
    t = open("ORDERS.DB");
    const int16_t l = open("LOOKUP.DB");
    for (const auto& row : {std::vector<std::vector<uint8_t>>{text("AB1"), text("555-1234"), short_value(7)},
                            std::vector<std::vector<uint8_t>>{text("CD2"), text("555-9876"), short_value(9)}})
      ASSERT_GE(storage::append_record(l, record(l, row).data()), 0);
    ASSERT_EQ(storage::release_table(l), 0);
    g = Script{};
    views::ValidityHooks& hk = views::validity_hooks();
    hk.ask_menu = scripted_menu;
    hk.ask_text = scripted_text;
    // The table prompt draws on the same answer list as the value prompts, so one list of texts
    // serves both, in the order they are asked.
    hk.ask_table = [](std::string* answer) { return scripted_text("Table:", "", answer); };
    hk.log_undo = record_undo;
    hk.run_lookup_session = scripted_session;
    hk.field_modifiable = [](int) { return g.modifiable ? 1 : 0; };
    hk.check_field_validity = [](int16_t, int, const uint8_t*) { return g.refuse_value; };
  }
  // Frees what is recorded for ORDERS. A test that records checks on another table has to free
  // those itself before it releases the table.
  void TearDown() override { views::free_field_checks(t); }
  // One image of the table, current: the record-number column first, then
  // a column per field; the cursor in the given column (0 the record number).
  void image_of(int16_t table, int column) {
    views::ViewsState& vs = views::views_state();
    vs.images.assign(1, views::ImageRecord{});
    views::ImageRecord& im = vs.images[0];
    im.table_slot = table;
    const int fields = int(storage::open_table_entry(table)->fields.size());
    // Column 0 gets the number one past the last field: for the five fields of ORDERS it is 6, and
    // columns 1 to 5 get fields 1 to 5. A column number can therefore be given as the field
    // constant, such as kQty.
    for (int f = 0; f <= fields; ++f) im.columns.push_back(views::ImageColumn{.field = uint16_t(f ? f : fields + 1)});
    im.current_column = int16_t(column);
    vs.image_count = 1;
    vs.current_image_index = 0;
  }
  // Records an answer for a field as the dialog does.
  int define(int field, std::string_view answer, int kind) {
    // record_field_check takes no field number and works on the table's current field. The cursor
    // stays there afterwards, and the lookup tests rely on that: after define(kCode, ...) the
    // lookup calls work on Code.
    storage::open_table_entry(t)->current_field = uint8_t(field);
    return views::record_field_check(t, answer, kind);
  }
  std::string shown(int field, int kind) {
    std::string out;
    // A check that is not set is told by the return value, and "(none)" makes that case comparable
    // with a text.
    return views::field_check_value_text(t, field, &out, kind) ? out : "(none)";
  }
  // There must be checks in memory: write_val_file frees them and field_checks is then null, so
  // read or record again first. The reference does not outlive the vector it points into.
  const views::FieldCheck& check(int field) { return (*views::field_checks(t))[size_t(field) - 1]; }
  fs::path val() const { return dir.path() / "ORDERS.VAL"; }
  // Every check of the hand-written file, recorded field by field.
  void record_fixture_checks() {
    ASSERT_EQ(define(kCode, "", views::kCheckRequired), 0);
    // A lookup answer is one byte for the kind followed by the table name. Kind 3 and the two auto
    // flags of Code share one byte in the file: 3 in the low two bits and the flags, 6, above
    // them, which is the 3 + 4 * 6 of the fixture.
    ASSERT_EQ(define(kCode, std::string("\x03") + "LOOKUP", views::kCheckLookup), 0);
    ASSERT_EQ(define(kCode, "\x01", views::kCheckAutoFill), 0);
    ASSERT_EQ(define(kCode, "\x01", views::kCheckAutoLookup), 0);
    ASSERT_EQ(define(kQty, "5", views::kCheckLow), 0);
    ASSERT_EQ(define(kQty, "100", views::kCheckHigh), 0);
    ASSERT_EQ(define(kWhen, "Today", views::kCheckDefault), 0);
    ASSERT_EQ(define(kPhone, "###-####", views::kCheckPicture), 0);
    ASSERT_EQ(define(kPhone, "\x01", views::kCheckAutoPicture), 0);
  }
  int16_t t = -1;
};

// The fixture's table has the first four fields of ORDERS.
std::vector<uint8_t> orders_fixture() { return val_fixture::fixture(); }

// Goes the full circle: checks recorded through the dialog's entry point, written, compared byte
// by byte with the fixture, read back and written again. The comparison with bytes made by hand
// matters because a writer and a reader with the same mistake would still agree with each other.
TEST_F(Checks, SessionChecksAreWrittenAsTheHandWrittenFileAndReadBack) {
  record_fixture_checks();
  ASSERT_EQ(views::write_val_file(t), 0);
  EXPECT_EQ(read_file(val()), orders_fixture());
  EXPECT_EQ(views::field_checks(t), nullptr) << "written checks are freed";
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".TMP") << "no work file is left";

  views::read_val_file(t);
  ASSERT_NE(views::field_checks(t), nullptr);
  EXPECT_EQ(shown(kQty, views::kCheckLow), "5");
  EXPECT_EQ(shown(kQty, views::kCheckHigh), "100");
  // The answer was typed as "Today" and comes back in capitals, because it is not the text that is
  // kept: the stored default is four zero bytes, which stand for today.
  EXPECT_EQ(shown(kWhen, views::kCheckDefault), "TODAY");
  EXPECT_EQ(check(kWhen).default_value, std::vector<uint8_t>(4, 0));
  EXPECT_EQ(shown(kPhone, views::kCheckPicture), "###-####");
  EXPECT_EQ(shown(kCode, views::kCheckLookup), std::string("\x03") + "LOOKUP");
  EXPECT_EQ(check(kCode).required, 1);
  EXPECT_EQ(check(kCode).auto_flags, views::kAutoFill | views::kAutoLookup);
  EXPECT_EQ(check(kPhone).auto_flags, views::kAutoPicture);
  // Price has no record in the file. The vector still has an entry for it, so a reader of the
  // checks can index by any field of the table.
  EXPECT_TRUE(views::field_check_is_empty(check(kPrice)));

  // Written again unchanged: the same bytes.
  ASSERT_EQ(views::write_val_file(t), 0);
  EXPECT_EQ(read_file(val()), orders_fixture());
}

// An empty set of checks must delete the old file. If writing merely skipped it, the next read
// would bring back the checks the user had removed.
TEST_F(Checks, RemovingTheLastCheckDeletesTheFileSoItsChecksStayGone) {
  write_file(val(), orders_fixture());
  views::read_val_file(t);
  for (int f : {kCode, kQty, kWhen, kPhone}) EXPECT_EQ(views::valcheck_clear_field_of(t, f), 1);
  ASSERT_EQ(views::write_val_file(t), 0);
  EXPECT_FALSE(fs::exists(val()));
  // Reading with no file present still leaves a vector of empty checks, which check() below needs.
  views::read_val_file(t);
  for (int f : {kCode, kQty, kWhen, kPhone}) EXPECT_TRUE(views::field_check_is_empty(check(f)));
  // A table that never had checks gets no file either.
  ASSERT_EQ(views::write_val_file(t), 0);
  EXPECT_FALSE(fs::exists(val()));
}

// Unlike clearing field by field, this deletes the file at once, without a call of write_val_file.
// The vector stays in memory with its entries emptied.
TEST_F(Checks, ClearAllRemovesEveryCheckAndTheFile) {
  write_file(val(), orders_fixture());
  views::read_val_file(t);
  views::valcheck_clear_all(t);
  EXPECT_TRUE(has_text("All validity checks removed; deleting .VAL file ..."));
  EXPECT_FALSE(fs::exists(val()));
  for (int f : {kCode, kQty, kWhen, kPhone}) EXPECT_TRUE(views::field_check_is_empty(check(f)));
}

// Each case damages a copy of the fixture in one place, reads it and then writes at once, as a
// session without changes would. A refused file must come out of that byte for byte as it went in,
// since writing the empty checks would otherwise delete it.
TEST_F(Checks, ObsoleteOrDamagedFilesLeaveTheTableWithoutChecks) {
  struct Case {
    const char* name;
    void (*change)(std::vector<uint8_t>*);
    const char* text;  // shown; "" none
    int internal;      // internal error; 0 none
    bool checks;       // the fixture's checks were read
  };
  // The offsets follow the layout: a head of 53 bytes, then Code's 28 bytes and its 80-byte name
  // (108), then Qty's 28 bytes and two values of 2 (32). Offset 193 is the field byte of When; 11
  // there, counted from 0, is field 12 of a table with five. A length of 191 ends after Qty's low
  // value and loses its high one. Both stamp cases have the same first byte and differ in the
  // second, 0 or 9, which decides between refusing and taking over.
  const Case cases[] = {
      {"another stamp", [](std::vector<uint8_t>* f) { (*f)[0] = 0x11; }, "Validity check file is obsolete", 0, false},
      {"another stamp to take over", [](std::vector<uint8_t>* f) { (*f)[0] = 0x11, (*f)[1] = 9; },
       "Updating validity check file ...", 0, true},
      {"a record for field 12", [](std::vector<uint8_t>* f) { (*f)[53 + 108 + 32] = 11; },
       "Validity check file is obsolete", 0, false},
      {"cut inside a value", [](std::vector<uint8_t>* f) { f->resize(53 + 108 + 30); },
       "Validity check file is obsolete", 0, false},
      {"short head", [](std::vector<uint8_t>* f) { f->resize(20); }, "", views::kInternalValReadHead, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> f = orders_fixture();
    c.change(&f);
    write_file(val(), f);
    // The harness keeps texts and errors from all the cases so far, so each case is judged by what
    // was added after these counts.
    const size_t texts = h.shown_texts().size(), errors = h.internal_errors().size();
    views::read_val_file(t);
    ASSERT_NE(views::field_checks(t), nullptr);
    EXPECT_EQ(h.shown_texts().size() - texts, *c.text ? 1u : 0u);
    if (*c.text) {
      EXPECT_EQ(h.shown_texts().back(), c.text);
    }
    EXPECT_EQ(h.internal_errors().size() - errors, c.internal ? 1u : 0u);
    if (c.internal) {
      EXPECT_EQ(h.internal_errors().back(), c.internal);
    }
    // Qty's high value stands for the whole file here. It is gone in the cut file although the low
    // value before it is intact: a file is not taken in part.
    EXPECT_EQ(shown(kQty, views::kCheckHigh), c.checks ? "100" : "(none)");
    // A session that ends leaves a file it did not take as it was; one taken
    // over is written again with the table's stamp.
    ASSERT_EQ(views::write_val_file(t), 0);
    EXPECT_EQ(read_file(val()), c.checks ? orders_fixture() : f);
  }
}

TEST_F(Checks, APictureThatNoLongerCompilesIsAnInternalErrorAndTheOtherChecksStay) {
  std::vector<uint8_t> f = orders_fixture();
  // The picture and its closing NUL are the last nine bytes of the fixture, so this replaces the
  // first "#". The brace is never closed, and the picture cannot be compiled.
  f[f.size() - 9] = '{';  // "{##-####"
  write_file(val(), f);
  views::read_val_file(t);
  ASSERT_EQ(h.internal_errors().size(), 1u);
  EXPECT_EQ(h.internal_errors()[0], views::kInternalValBadPicture);
  // Only the picture is dropped. This is milder than a damaged record, which makes the whole file
  // count as obsolete.
  EXPECT_TRUE(check(kPhone).picture.empty());
  EXPECT_EQ(shown(kQty, views::kCheckLow), "5");
}

TEST_F(Checks, DataEntryKeepsTheChecksOfTheTableItStandsFor) {
  const int16_t l = open("LOOKUP.DB");
  // With a linked table set, the name of the .VAL file comes from that table and not from the one
  // passed in; -1 means no link. The link is taken back before the linked table is released, so
  // that it does not point to a slot no longer in use.
  storage::open_table_entry(t)->linked_table = l;
  EXPECT_EQ(fs::path(views::val_file_name(t)).filename(), "LOOKUP.VAL");
  storage::open_table_entry(t)->linked_table = -1;
  EXPECT_EQ(fs::path(views::val_file_name(t)).filename(), "ORDERS.VAL");
  (void)storage::release_table(l);
}

// Runs each value prompt with a list of answers of which only the last one fits. The texts shown
// must be the refusals in their order, followed by the text for the recorded value. Checks are not
// cleared between the cases, and the last part of the test uses that.
TEST_F(Checks, ValuePromptsAskAgainUntilTheAnswerFitsTheField) {
  struct Case {
    const char* name;
    int field;
    int choice;
    std::vector<std::string> answers;
    std::vector<std::string> refusals;  // texts shown before the answer was taken
    int kind;
    const char* recorded;
  };
  const std::string wrong = "Please provide a value of the correct type", range = "Number is out of range";
  // For a short number, digits that do not fit and a fraction both get the range text, while a
  // word gets the type text. 70000 is past the top value 32767, which itself is taken. An
  // alphanumeric answer is not refused but cut to the field: "zz top" becomes "zz to" in the 5
  // bytes of Code.
  const std::vector<Case> cases = {
      {"a word for a short low", kQty, 14803, {"abc", "5"}, {wrong}, views::kCheckLow, "5"},
      {"past the short range", kQty, 14804, {"70000", "-32769", "1234567", "32767"}, {range, range, range},
       views::kCheckHigh, "32767"},
      {"a fraction for a short", kQty, 14804, {"1.5", "2"}, {range}, views::kCheckHigh, "2"},
      {"a word for a number", kPrice, 14803, {"ten", "10.5"}, {wrong}, views::kCheckLow, "10.5"},
      {"today in any case", kWhen, 14805, {"tOdAy"}, {}, views::kCheckDefault, "TODAY"},
      {"not a date", kWhen, 14803, {"the 40th", "today"}, {wrong}, views::kCheckLow, "TODAY"},
      {"anything for an alphanumeric field", kCode, 14804, {"zz top"}, {}, views::kCheckHigh, "zz to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g = Script{};
    g.texts.assign(c.answers.begin(), c.answers.end());
    const size_t texts = h.shown_texts().size();
    EXPECT_EQ(views::valcheck_run_choice(t, c.field, c.choice), 0);
    const std::vector<std::string> got(h.shown_texts().begin() + long(texts), h.shown_texts().end());
    std::vector<std::string> want = c.refusals;
    // Low and high values are confirmed by a text. The default case expects no text at all, so
    // nothing is added for it.
    if (c.kind == views::kCheckLow) want.push_back("Low value recorded");
    if (c.kind == views::kCheckHigh) want.push_back("High value recorded");
    EXPECT_EQ(got, want);
    EXPECT_EQ(shown(c.field, c.kind), c.recorded);
    // One prompt for each answer: every refusal asks again, and the accepted answer asks no more.
    EXPECT_EQ(g.hints.size(), c.answers.size());
  }
  // The prompt starts with the current value; its hints are the choice's.
  g = Script{};
  g.texts = {"7"};
  EXPECT_EQ(views::valcheck_run_choice(t, kQty, 14803), 0);
  // The 5 is left from the first case of the loop, which recorded it as Qty's low value.
  EXPECT_EQ(g.offered[0], "5");
  EXPECT_EQ(g.hints[0], "Enter the lowest acceptable value for this field.");
}

TEST_F(Checks, EmptyOrEscapedValueAnswersRecordNothing) {
  g.texts = {"", "  "};
  // Blanks count as empty. Both answers bring the message and another prompt, and the third prompt
  // finds no answer left, so the choice ends with 1 for nothing recorded.
  EXPECT_EQ(views::valcheck_run_choice(t, kQty, 14803), 1);  // the answers run out: Esc
  int required = 0;
  for (const auto& m : h.messages()) required += m.number == views::kMsgCheckValueRequired ? 1 : 0;
  EXPECT_EQ(required, 2);
  EXPECT_EQ(shown(kQty, views::kCheckLow), "(none)");
  EXPECT_TRUE(g.menus_shown.empty());
}

TEST_F(Checks, PicturesAreCompiledOrRefused) {
  // The answers meet the three outcomes in turn: an empty one asks for a picture, one with an open
  // brace does not compile and gives message 206, and the third is recorded.
  g.texts = {"", "{##", "###-####"};
  EXPECT_EQ(views::valcheck_run_choice(t, kPhone, 14807), 0);
  EXPECT_TRUE(has_message(views::kMsgEnterPicture));
  EXPECT_TRUE(has_message(206));
  EXPECT_TRUE(has_text("Picture specification recorded"));
  EXPECT_EQ(shown(kPhone, views::kCheckPicture), "###-####");
  EXPECT_EQ(g.hints[0], "Enter a ZIR picture format (e.g., ###-##-####).");
}

// Each choice is run twice, answered Yes and then No. The first menu must offer No, since nothing
// is set yet, and the second must offer Yes, which shows that the offer follows the stored flag
// and is not fixed.
TEST_F(Checks, YesAndNoMenusSetTheirFlagsWithTheCurrentSettingOffered) {
  struct Case {
    int choice, menu, yes, no, kind;
    uint8_t flag;  // auto flag; 0 the required byte
    const char* text;
  };
  // A menu's choices are numbered from 400 times the menu's number, with No first and Yes one
  // above: menu 38 gives 15200 and 15201, menu 41 gives 16400 and 16401. The ValCheck menu is 37,
  // so its own choices start at 14800.
  const Case cases[] = {
      {14808, 38, 15201, 15200, views::kCheckRequired, 0, "Required status recorded"},
      {14800, 39, 15601, 15600, views::kCheckAutoFill, views::kAutoFill, "Auto fill recorded"},
      {14801, 40, 16001, 16000, views::kCheckAutoPicture, views::kAutoPicture, "Auto picture recorded"},
      {14802, 41, 16401, 16400, views::kCheckAutoLookup, views::kAutoLookup, "Auto lookup recorded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    // Required has a byte of its own, while the three auto settings are bits of one byte and must
    // be tested with a mask.
    auto is_set = [&] { return c.flag ? (check(kCode).auto_flags & c.flag) != 0 : check(kCode).required == 1; };
    g = Script{};
    g.menus = {c.yes, c.no};
    EXPECT_EQ(views::valcheck_run_choice(t, kCode, c.choice), 0);
    EXPECT_TRUE(is_set());
    EXPECT_TRUE(has_text(c.text));
    EXPECT_EQ(views::valcheck_run_choice(t, kCode, c.choice), 0);
    EXPECT_FALSE(is_set());
    ASSERT_EQ(g.menus_shown.size(), 2u);
    EXPECT_EQ(g.menus_shown[0], std::make_pair(c.menu, c.no));
    EXPECT_EQ(g.menus_shown[1], std::make_pair(c.menu, c.yes));
  }
  // The other flags stayed as they were set one by one.
  EXPECT_EQ(check(kCode).auto_flags, 0);
  g = Script{};
  g.menus = {15201};
  EXPECT_EQ(views::valcheck_run_choice(t, kCode, 32400), 0);  // the memo field's Required
  EXPECT_EQ(check(kCode).required, 1);
}

TEST_F(Checks, UnknownChoicesAreRefused) {
  // 14809 and 32401 are each one past the last choice of their menu. 0 is what a menu returns for
  // Esc, and it is refused here as well, so a caller has to stop at 0 before running a choice.
  for (int choice : {14809, 0, 32401}) {
    SCOPED_TRACE(choice);
    EXPECT_EQ(views::valcheck_run_choice(t, kCode, choice), 1);
  }
  int n = 0;
  for (const auto& m : h.messages()) n += m.number == views::kMsgCannotBeDoneHere ? 1 : 0;
  EXPECT_EQ(n, 3);
}

// Each name must give exactly one message and no menu. The name's form is refused first, then a
// table that does not exist, then the table itself in either case of letters, and last a first
// field of the wrong type. The type text goes along with messages 213 and 214. LOOKUP serves Code
// but not Qty, because its first field is alphanumeric.
TEST_F(Checks, LookupTableNamesAreCheckedBeforeTheKindIsAsked) {
  struct Case {
    const char* name;
    int field;
    int message;
    bool type_text;
  };
  const Case cases[] = {
      {"LONGNAMEX", kCode, 87, false},      {"LOOKUP.ABCD", kCode, 402, false}, {"LOOKUP.DB", kCode, 296, false},
      {"NOSUCH", kCode, 297, false},        {"ORDERS", kCode, 214, true},       {"orders", kCode, 214, true},
      {"NUMFIRST", kCode, 213, true},       {"LOOKUP", kQty, 213, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g = Script{};
    g.texts = {c.name};
    const size_t msgs = h.messages().size(), texts = h.shown_texts().size();
    EXPECT_EQ(views::valcheck_run_choice(t, c.field, 14806), 1);
    ASSERT_EQ(h.messages().size(), msgs + 1);
    EXPECT_EQ(h.messages().back().number, c.message);
    EXPECT_EQ(h.shown_texts().size() - texts, c.type_text ? 1u : 0u);
    if (c.type_text) {
      EXPECT_EQ(h.shown_texts().back(), "First field of the lookup table is out of the appropriate type");
    }
    EXPECT_TRUE(g.menus_shown.empty());
    EXPECT_EQ(shown(c.field, views::kCheckLookup), "(none)");
  }
}

// The first menu asks which fields and the second whether help is offered. 17601 adds 1 for all
// corresponding fields, and the second choice of the next menu adds 2 for help: 17601 with 18401
// gives 3, 17600 with 18001 gives 2. The second menu is 45 or 46, depending on the first answer.
TEST_F(Checks, LookupKindsComeFromTheLookupMenus) {
  struct Case {
    const char* table;
    std::vector<int> menus;
    int message;  // refusal; 0 recorded
    int kind;
  };
  const Case cases[] = {
      {"LOOKUP", {17600, 18000}, 0, 0},
      {"LOOKUP", {17600, 18001}, 0, 2},
      {"LOOKUP", {17601, 18400}, 0, 1},
      {"LOOKUP", {17601, 18401}, 0, 3},
      {"TWOKEY", {17601}, 215, -1},
      {"BADQTY", {17601}, 216, -1},
      {"TWOKEY", {17600, 18000}, 0, 0},  // one field's lookup takes any key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.menus.back()));
    // A lookup left from the case before would make a refusal look like a recorded check.
    views::free_field_checks(t);
    g = Script{};
    g.texts = {c.table};
    g.menus.assign(c.menus.begin(), c.menus.end());
    const size_t msgs = h.messages().size();
    EXPECT_EQ(views::valcheck_run_choice(t, kCode, 14806), c.message ? 1 : 0);
    if (c.message) {
      ASSERT_EQ(h.messages().size(), msgs + 1);
      EXPECT_EQ(h.messages().back().number, c.message);
      EXPECT_EQ(shown(kCode, views::kCheckLookup), "(none)");
    } else {
      // The dialog records the name with its directory. The lookups that define() records directly
      // keep the bare name they were given.
      EXPECT_EQ(shown(kCode, views::kCheckLookup), std::string(1, char(c.kind)) + (dir.path() / c.table).string());
      EXPECT_TRUE(has_text("Table lookup recorded"));
      EXPECT_GE(check(kCode).lookup_table, 0) << "kept open while the check exists";
    }
  }
}

TEST_F(Checks, TheLookupTestFindsValuesAndRefusesWhenTheTableIsGone) {
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  // The length has to be given: built from the literal alone, the string would end at the NUL and
  // the kind byte would be missing. The kind is 0, the current field without help.
  ASSERT_EQ(define(kCode, std::string("\x00", 1) + "LOOKUP", views::kCheckLookup), 0);
  e->current_field = kCode;
  // The test is made for the table's current field, and the value must have the full stored width.
  // This is why "CD" padded with NULs differs from "CD2", although the search would meet it on the
  // way.
  EXPECT_EQ(views::check_lookup_value(t, alpha("CD2").data()), 1);
  EXPECT_EQ(views::check_lookup_value(t, alpha("ZZ9").data()), 0);
  EXPECT_EQ(views::check_lookup_value(t, alpha("CD").data()), 0) << "a prefix is another value";
  e->current_field = kQty;
  // 1 means the value may pass, so a field without a lookup table accepts anything.
  EXPECT_EQ(views::check_lookup_value(t, short_value(1).data()), 1) << "no lookup table for the field";
  EXPECT_FALSE(has_message(views::kMsgCannotOpenLookup));

  // The lookup table closed and deleted while the checks stay: nothing passes.
  e->current_field = kCode;
  (void)storage::force_close_table(check(kCode).lookup_table);
  // Closing alone would not be enough, because the table could be opened again by its name. With
  // the files gone that fails, and the value is refused even though it was in the table before.
  for (const char* f : {"LOOKUP.DB", "LOOKUP.PX"}) fs::remove(dir.path() / f);
  EXPECT_EQ(views::check_lookup_value(t, alpha("CD2").data()), 0);
  ASSERT_TRUE(has_message(views::kMsgCannotOpenLookup));
  EXPECT_EQ(h.messages().back().inserts, std::vector<std::string>{"LOOKUP"});
}

TEST_F(Checks, LookupFillCopiesTheFieldsOfTheSameNameWithUndoEntries) {
  // When is given empty and Price is left out. The record's offsets follow the widths: Code at 0,
  // Qty at 5, When at 7, Phone at 11.
  ASSERT_GE(storage::append_record(t, record(t, {text("AB1"), short_value(1), {}, text("old")}).data()), 0);
  ASSERT_EQ(storage::first_record(t), storage::kMoveDone);
  ASSERT_EQ(define(kCode, std::string("\x01") + "LOOKUP", views::kCheckLookup), 0);
  views::ViewsState& vs = views::views_state();
  vs.images.assign(1, views::ImageRecord{});
  vs.images[0].table_slot = t;
  const int16_t lookup = check(kCode).lookup_table;
  // The fill copies from the record the lookup table stands on, so this search chooses the source.
  // The value in the edited record plays no part in it: that still holds AB1.
  ASSERT_EQ(views::find_record_by_first_field(lookup, alpha("CD2").data(), kA, 5), 0);
  EXPECT_EQ(views::lookup_fill_fields(0), 0);
  const uint8_t* r = storage::refresh_record_pointer(t);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 3), "CD2");
  EXPECT_EQ(std::vector<uint8_t>(r + 5, r + 7), short_value(9));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 11), 8), std::string("555-9876"));
  EXPECT_EQ(storage::open_table_entry(t)->current_field, kPhone) << "the cursor follows the last field filled";
  // Three fields are filled but there is one pair of entries: 'c' with the record before the first
  // change, and 'C' with the record as filled. The two Codes tell them apart.
  ASSERT_EQ(g.undo.size(), 2u);
  EXPECT_EQ(g.undo[0].first, 'c');
  EXPECT_EQ(g.undo[0].second, alpha("AB1", 4));
  EXPECT_EQ(g.undo[1].first, 'C');
  EXPECT_EQ(g.undo[1].second, alpha("CD2", 4));

  // A field without a lookup table has nothing to fill from.
  storage::open_table_entry(t)->current_field = kQty;
  EXPECT_EQ(views::lookup_fill_fields(0), -1);
  EXPECT_TRUE(has_text("... lookup table not found"));
}

// Follows lookup_help through each way out. The cases build on one record: the first five must
// leave it alone, the sixth changes Code to CD2 and leaves Phone, and the seventh picks AB1 and
// fills Phone too. Changing their order changes the expected values.
TEST_F(Checks, LookupHelpTakesTheChosenRecordIntoTheEditedField) {
  ASSERT_GE(storage::append_record(t, record(t, {text("AB1"), short_value(1), {}, text("old")}).data()), 0);
  ASSERT_EQ(storage::first_record(t), storage::kMoveDone);
  views::ViewsState& vs = views::views_state();
  vs.images.assign(1, views::ImageRecord{});
  vs.images[0].table_slot = t;
  vs.current_image_index = 0;
  struct Case {
    const char* name;
    char kind;
    const char* pick;
    bool modifiable;
    int refuse;
    int want;
    const char* code;   // the record's Code afterwards
    const char* phone;  // and Phone
  };
  const Case cases[] = {
      {"no help offered", 0, "CD2", true, 0, 0, "AB1", "old"},
      {"all fields, no help", 1, "CD2", true, 0, 0, "AB1", "old"},
      {"Esc in the session", 2, nullptr, true, 0, 0, "AB1", "old"},
      {"a field that cannot be changed", 2, "CD2", false, 0, 0, "AB1", "old"},
      {"a value field entry refuses", 2, "CD2", true, 1, 0, "AB1", "old"},
      {"the current field only", 2, "CD2", true, 0, 1, "CD2", "old"},
      {"all corresponding fields", 3, "AB1", true, 0, 1, "AB1", "555-1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recording again replaces the kind of the same check and puts the cursor back on Code, the
    // field lookup_help works on.
    ASSERT_EQ(define(kCode, std::string(1, c.kind) + "LOOKUP", views::kCheckLookup), 0);
    g = Script{};
    g.pick = c.pick;
    g.modifiable = c.modifiable;
    g.refuse_value = c.refuse;
    vs.images[0].record_changed = 0;
    EXPECT_EQ(views::lookup_help(t), c.want);
    // Kinds 2 and 3 offer help. The session runs even for a field that cannot be changed, so that
    // the user can look; the refusal comes when the choice would be stored.
    EXPECT_EQ(g.help_flag_seen, c.kind >= 2);
    // The flag must be back at 0 on the refused and escaped ways out as well, or later work would
    // be taken for part of a help session.
    EXPECT_EQ(views::in_lookup_help(), 0);
    EXPECT_EQ(vs.images[0].record_changed, c.want) << "the edited image is marked changed";
    EXPECT_EQ(g.undo.size(), c.want ? 2u : 0u);
    const uint8_t* r = storage::refresh_record_pointer(t);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r)), c.code);
    // "555-1234" fills all 8 bytes of Phone and has no NUL after it, so the length is bounded by
    // the width. Code holds 3 characters in 5 bytes and ends at its own padding.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 11), strnlen(reinterpret_cast<const char*>(r + 11), 8)),
              c.phone);
  }
}

// Dates, alphanumeric fields and types 12 and 13 match their own kind. The number types form one
// group in which different codes match, in either order.
TEST_F(Checks, LookupTypesMatchByTheirGroups) {
  struct Case { uint8_t a, b; int want; };
  const Case cases[] = {
      {kA, kA, 1}, {kA, kD, 0}, {kD, kD, 1}, {kD, kS, 0}, {12, 12, 1}, {12, kA, 0}, {13, 13, 1},
      {kS, kN, 1}, {kS, 5, 1},  {kN, kA, 0}, {5, kD, 0},  {4, kS, 1},  {kS, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b));
    EXPECT_EQ(views::lookup_types_compatible(c.a, c.b), c.want);
  }
  // A mismatch between known types is an ordinary answer and shows nothing. A type that is not
  // known brings the message, and it does not even match itself.
  EXPECT_FALSE(has_message(views::kMsgCannotBeDoneHere));
  EXPECT_EQ(views::lookup_types_compatible(99, 99), 0);
  EXPECT_TRUE(has_message(views::kMsgCannotBeDoneHere));
}

TEST_F(Checks, ClearingAFieldTellsWhetherItHadChecks) {
  EXPECT_EQ(views::valcheck_clear_field_of(t, kQty), 0);
  EXPECT_TRUE(has_text("No validity checks have been defined for this field"));
  ASSERT_EQ(define(kQty, "5", views::kCheckLow), 0);
  EXPECT_EQ(views::valcheck_clear_field_of(t, kQty), 1);
  EXPECT_TRUE(has_text("Validity checks removed from field"));
  EXPECT_EQ(shown(kQty, views::kCheckLow), "(none)");
}

// The field is picked as the user picks it: Enter on the image's field.
TEST_F(Checks, DefineAndClearRunOnTheFieldPickedWithEnter) {
  constexpr int kEnter = 13, kEsc = 27;
  views::ViewsState& vs = views::views_state();
  image_of(t, kQty);
  g.menus = {14803};
  g.texts = {"3"};
  // Keys are queued before the call, because the command reads them in its own loop and does not
  // return in between.
  h.key_code(kEnter);
  views::valcheck_define();
  ASSERT_FALSE(g.menus_shown.empty());
  EXPECT_EQ(g.menus_shown[0].first, 37);
  EXPECT_EQ(shown(kQty, views::kCheckLow), "3");
  // Esc at the pick leaves before any menu (F10 goes on to the mode's menu:
  // the Edit road test follows it).
  g = Script{};
  // A high value is lined up although the pick is left: if the command went on by mistake, the
  // menu would be noted and the check recorded.
  g.menus = {14804};
  h.key_code(kEsc);
  views::valcheck_define();
  EXPECT_TRUE(g.menus_shown.empty());
  EXPECT_EQ(shown(kQty, views::kCheckHigh), "(none)");
  // Enter in the record-number column: message 110, and the pick is asked
  // again; Enter on Price then defines Price's check.
  image_of(t, 0);
  g = Script{};
  g.menus = {14804};
  g.texts = {"90"};
  // The single Enter is used up by the refusal. The pick is then asked again, finds no key and
  // ends as Esc does, so no menu is reached.
  h.key_code(kEnter);
  views::valcheck_define();
  EXPECT_TRUE(has_message(views::kMsgNoCurrentField));
  EXPECT_TRUE(g.menus_shown.empty());
  g = Script{};
  g.menus = {14804};
  g.texts = {"90"};
  h.key_code(kEnter);
  vs.images[0].current_column = kPrice;
  views::valcheck_define();
  EXPECT_EQ(shown(kPrice, views::kCheckHigh), "90");
  EXPECT_EQ(shown(kQty, views::kCheckHigh), "(none)");
  // Clearing runs in an edit session only: outside one the field is not asked for.
  vs.images[0].current_column = kQty;
  views::valcheck_clear_field();
  EXPECT_EQ(shown(kQty, views::kCheckLow), "3");
  EXPECT_FALSE(has_text("Validity checks removed from field"));
  // Clearing a field without checks asks again; Esc then ends it.
  vs.edit_session = true;
  vs.images[0].current_column = kWhen;
  // The Enter finds When without checks and brings the text; the Esc answers the second pick. The
  // text must therefore appear once, and the checks of Qty must be untouched.
  h.key_code(kEnter);
  h.key_code(kEsc);
  views::valcheck_clear_field();
  EXPECT_EQ(count_text("No validity checks have been defined for this field"), 1);
  EXPECT_EQ(shown(kQty, views::kCheckLow), "3");
  vs.images[0].current_column = kQty;
  views::valcheck_clear_field();
  EXPECT_EQ(shown(kQty, views::kCheckLow), "3") << "no key left: the pick ends as Esc does";
  h.key_code(kEnter);
  views::valcheck_clear_field();
  EXPECT_TRUE(has_text("Validity checks removed from field"));
  EXPECT_TRUE(views::field_check_is_empty(check(kQty)));
  EXPECT_EQ(shown(kPrice, views::kCheckHigh), "90");
  // The views state is shared and not part of the test object, so the session flag is put back.
  vs.edit_session = false;
}

TEST_F(Checks, AMemoFieldIsOfferedItsOwnValCheckMenu) {
  storage::table_memo_install_hooks();
  create("NOTES.DB", {{{kA, 5, "Code"}, {check_tables::kM, 11, "Notes"}}, 0});
  const int16_t n = open("NOTES.DB");
  image_of(n, 2);
  h.key_code(13);  // Enter on Notes
  // 32400 is the first choice of menu 81 (81 * 400), the memo field's Required, and 15201 is Yes
  // in menu 38. Both kinds of field end in the same yes-and-no menu.
  g.menus = {32400, 15201};
  views::valcheck_define();
  ASSERT_EQ(g.menus_shown.size(), 2u);
  EXPECT_EQ(g.menus_shown[0].first, 81);
  EXPECT_EQ(g.menus_shown[1].first, 38);
  EXPECT_EQ((*views::field_checks(n))[1].required, 1);
  // TearDown frees the checks of ORDERS and knows nothing of this table.
  views::free_field_checks(n);
  (void)storage::release_table(n);
}

// A memo field holds either the text itself or a leading part and a reference to the rest in the
// table's memo file. A reference copied as bytes would point into the wrong file, so the fill must
// read the text and store it anew. Each case is checked three ways: the new value, the lookup
// table's own value, and the old value read through a copy of the old record.
TEST_F(Checks, LookupFillGivesAMemoValueItsOwnCopyWhateverTheWidths) {
  storage::table_memo_install_hooks();
  const std::string long_note = "a note far longer than the leading bytes of either field";
  struct Case {
    const char* name;
    uint8_t edited_width, lookup_width;
    std::string note;
  };
  // The widths decide where the text lives. The last but one note fits in the 40 bytes of the
  // lookup field but not in the 11 of the edited field, so it has to move out to the memo file;
  // the last one stays inline on both sides.
  const Case cases[] = {
      {"same widths, value in the file", 11, 11, long_note},
      {"wider edited field, value in the file", 30, 11, long_note},
      {"narrower edited field, value in the file", 11, 40, long_note},
      {"inline in the lookup, too long for the edited field", 11, 40, "twenty-two characters"},
      {"inline in the lookup, inline in the wider edited field", 30, 11, "a"},
  };
  int n_case = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a pair of tables of its own, because the files of the cases before are still
    // in the directory.
    const std::string edited = "NOTES" + std::to_string(n_case), looked = "LOOK" + std::to_string(n_case++);
    create((edited + ".DB").c_str(), {{{kA, 5, "Code"}, {check_tables::kM, c.edited_width, "Notes"}}, 0});
    create((looked + ".DB").c_str(), {{{kA, 5, "Code"}, {check_tables::kM, c.lookup_width, "Notes"}}, 0});
    const int16_t n = open((edited + ".DB").c_str()), l = open((looked + ".DB").c_str());
    for (int16_t table : {n, l}) ASSERT_GE(storage::append_record(table, record(table, {text("AB1")}).data()), 0);
    ASSERT_EQ(storage::first_record(n), storage::kMoveDone);
    // The call returns the length of the stored text, which is 58 characters here.
    ASSERT_EQ(views::store_memo_field_text(n, 1, 1, "the old note, kept for the undo entry of the record before"), 58);
    ASSERT_EQ(views::store_memo_field_text(l, 1, 1, c.note), int(c.note.size()));
    // A copy of the raw bytes, taken before the fill, as an undo entry would hold them. The
    // pointer itself would show the record after the change.
    const std::vector<uint8_t> before(storage::refresh_record_pointer(n),
                                      storage::refresh_record_pointer(n) + storage::table_record_size(n));
    storage::open_table_entry(n)->current_field = 1;
    ASSERT_EQ(views::record_field_check(n, std::string("\x01") + looked, views::kCheckLookup), 0);
    views::ViewsState& vs = views::views_state();
    vs.images.assign(1, views::ImageRecord{});
    vs.images[0].table_slot = n;
    const int16_t lookup = (*views::field_checks(n))[0].lookup_table;
    // The check uses the slot the table already has open. The search below therefore moves the
    // same table that the note was stored in.
    ASSERT_EQ(lookup, l);
    ASSERT_EQ(views::find_record_by_first_field(lookup, alpha("AB1").data(), kA, 5), 0);
    EXPECT_EQ(views::lookup_fill_fields(0), 0);
    std::vector<char> buf(200, 0);
    ASSERT_EQ(views::memo_field_text(n, 1, 1, buf.data(), buf.size(), false), 0);
    EXPECT_EQ(std::string(buf.data()), c.note);
    std::fill(buf.begin(), buf.end(), 0);
    ASSERT_EQ(views::memo_field_text(l, 1, 1, buf.data(), buf.size(), false), 0);
    EXPECT_EQ(std::string(buf.data()), c.note) << "the lookup table keeps its own value";
    // The record before, as the undo entry keeps it, still reads its own note.
    const storage::FieldDescriptor& notes = storage::open_table_entry(n)->fields[1];
    std::fill(buf.begin(), buf.end(), 0);
    // The old bytes refer to the old text in the memo file. Reading it through them shows that the
    // fill neither gave up nor wrote over that text, without which undo could not restore the
    // note.
    ASSERT_EQ(views::memo_value_text(n, before.data() + notes.offset, notes.width, buf.data(), buf.size(), false), 0);
    EXPECT_EQ(std::string(buf.data()), "the old note, kept for the undo entry of the record before");
    views::free_field_checks(n);
    (void)storage::release_table(l);
    (void)storage::release_table(n);
  }
}

// The product's menus: the keys choose in the resource file's pull-downs,
// which offer the current setting first.
TEST_F(Checks, TheMenusAreTheResourceFilesRunByTheEngine) {
  app::wire_validity();
  // The wiring replaces every scripted hook it provides, so the typed answers are put back after
  // it. Menus now take their keys from the queue, and values still come from g.
  views::validity_hooks().ask_text = scripted_text;
  sys::window_startup_windows();
  ui::show_mode_menu(129);
  constexpr int kDown = -80, kEnter = 13, kEsc = 27;
  image_of(t, kQty);
  // Enter picks Qty; HighValue is the second item of the ValCheck menu.
  g.texts = {"100"};
  // The first Enter picks the field, Down moves from LowValue to HighValue, and the last Enter
  // chooses it.
  for (int k : {kEnter, kDown, kEnter}) h.key_code(k);
  views::valcheck_define();
  EXPECT_EQ(shown(kQty, views::kCheckHigh), "100");
  // Required: No is offered first while the field is not required.
  for (int k : {kDown, kEnter}) h.key_code(k);
  EXPECT_EQ(views::valcheck_run_choice(t, kQty, 14808), 0);
  EXPECT_EQ(check(kQty).required, 1);
  // One Enter without Down gives Yes this time. Were No still offered first, the same key would
  // take the requirement off.
  h.key_code(kEnter);  // now Yes is offered first
  EXPECT_EQ(views::valcheck_run_choice(t, kQty, 14808), 0);
  EXPECT_EQ(check(kQty).required, 1);
  h.key_code(kEsc);  // Esc in the yes-and-no menu records nothing
  EXPECT_EQ(views::valcheck_run_choice(t, kQty, 14808), 1);
  EXPECT_EQ(check(kQty).required, 1);
  // The mode menu shown at the start is the one frame that remains.
  EXPECT_EQ(ui::ui_frame_depth(), 1) << "the menus are closed once they answered";
  // Esc at the ValCheck menu leaves the command.
  h.key_code(kEnter);
  h.key_code(kEsc);
  g = Script{};
  views::valcheck_define();
  // No prompt was shown, so the Esc ended the command at the menu. The new Script above makes sure
  // that an earlier hint is not counted.
  EXPECT_TRUE(g.hints.empty());
  EXPECT_TRUE(h.internal_errors().empty());
}

// The product's prompts: the value and table prompts are the desktop's
// type-in prompts, typed into, picked from and cancelled by keys.
TEST_F(Checks, ThePromptsAreTheDesktopsTypeInPromptsAnsweredByKeys) {
  // The scripted text prompts are not put back here, so both menus and prompts read the queued
  // keys.
  app::wire_validity();
  sys::window_startup_windows();
  ui::show_mode_menu(129);
  constexpr int kDown = -80, kTab = 9, kEnter = 13, kEsc = 27, kBackspace = 8;
  const std::string lookup = (dir.path() / "LOOKUP").string();
  struct Case {
    const char* what;
    int field, choice;
    std::vector<int> keys;
    int kind;
    std::string recorded;  // "(none)" when nothing is
    std::vector<std::string> refusals;
    int message = 0;  // a numbered refusal shown on the way
  };
  // Turns a text into one key for each character, followed by the special keys of the case.
  auto typed = [](std::string_view text, std::vector<int> then) {
    std::vector<int> k(text.begin(), text.end());
    k.insert(k.end(), then.begin(), then.end());
    return k;
  };
  // The refused text stays in the prompt, so it takes three Backspaces to remove "abc" before 5 is
  // typed.
  std::vector<int> retyped = typed("abc", {kEnter, kBackspace, kBackspace, kBackspace, '5', kEnter});
  // After a table name the next keys answer the two lookup menus. Enter, then Down and Enter means
  // current field with help, kind 2; Enter twice takes the first choice of both, kind 0. In the
  // list case Tab goes to the list of tables, and the Down and Enter after it take LOOKUP.
  const Case cases[] = {
      {"a value typed, refused and typed again", kQty, 14803, retyped, views::kCheckLow, "5",
       {"Please provide a value of the correct type", "Low value recorded"}},
      {"a value prompt left by Esc", kQty, 14804, typed("9", {kEsc}), views::kCheckHigh, "(none)", {}},
      {"a table typed in, then the lookup menus", kCode, 14806, typed("LOOKUP", {kEnter, kEnter, kDown, kEnter}),
       views::kCheckLookup, std::string(1, '\x02') + lookup, {"Table lookup recorded"}},
      {"a table picked from the list", kCode, 14806, {kTab, kDown, kEnter, kEnter, kEnter}, views::kCheckLookup,
       std::string(1, '\x00') + lookup, {"Table lookup recorded"}},
      {"a table prompt left by Esc", kCode, 14806, {kEsc}, views::kCheckLookup, "(none)", {}},
      {"a typed name with an extension is refused and asked again", kCode, 14806, typed("LOOKUP.DB", {kEnter, kEsc}),
       views::kCheckLookup, "(none)", {}, 296},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    views::free_field_checks(t);
    // A case must queue as many keys as it needs, down to the Esc that leaves a prompt asked
    // again.
    for (int k : c.keys) h.key_code(k);
    const size_t texts = h.shown_texts().size(), messages = h.messages().size();
    EXPECT_EQ(views::valcheck_run_choice(t, c.field, c.choice), c.recorded == "(none)" ? 1 : 0);
    EXPECT_EQ(shown(c.field, c.kind), c.recorded);
    if (c.message) {
      ASSERT_GT(h.messages().size(), messages);
      // The first message after the count is the refusal, whatever else may follow it.
      EXPECT_EQ(h.messages()[messages].number, c.message);
    }
    const std::vector<std::string> got(h.shown_texts().begin() + long(texts), h.shown_texts().end());
    EXPECT_EQ(got, c.refusals);
    EXPECT_EQ(ui::ui_frame_depth(), 1) << "the prompt is closed once it answered";
  }
  // The value prompt starts on the current value: Enter keeps it.
  ASSERT_EQ(define(kQty, "42", views::kCheckHigh), 0);
  h.key_code(kEnter);
  EXPECT_EQ(views::valcheck_run_choice(t, kQty, 14804), 0);
  EXPECT_EQ(shown(kQty, views::kCheckHigh), "42");
  EXPECT_TRUE(h.internal_errors().empty());
}

// The menus of the built resource file: every choice they offer is one the
// dialog takes, and the texts say what each records.
std::vector<sys::MenuItem> menu_items(int menu) {
  const std::vector<uint8_t>& res = sys::system_state().cnf.menu_resources[menu];
  std::vector<sys::MenuItem> items;
  // The items of the pull-down itself are read from the last table of the resource.
  const int top = sys::menu_resource_table_count(res) - 1;
  for (int i = 0; i < sys::menu_resource_item_count(res, top); ++i) {
    sys::MenuItem it;
    // The separator flag means something only once the item has been read, so the order of the two
    // tests matters. Separators cannot be chosen and would add a code that the dialog does not
    // know.
    if (sys::menu_resource_item(res, top, i, &it) && !it.separator) items.push_back(it);
  }
  return items;
}

// Ties the resource file to the code: a choice added to a menu without a branch in the dialog, or
// numbered differently, fails here and not in front of the user.
TEST_F(Checks, TheResourceFilesValCheckMenusOfferWhatTheDialogRecords) {
  std::vector<int> codes;
  for (int menu : {37, 81})
    for (const sys::MenuItem& it : menu_items(menu)) codes.push_back(it.code);
  // The codes are compared in the order the menus show them, with the three auto settings after
  // Required and menu 81's single choice at the end.
  EXPECT_EQ(codes, (std::vector<int>{14803, 14804, 14805, 14806, 14807, 14808, 14800, 14801, 14802, 32400}));
  for (int code : codes) {
    SCOPED_TRACE(code);
    g = Script{};
    g.texts = {"LOOKUP", "1"};
    // The menus answer 0, which is Esc, so the choices need not record anything. What counts is
    // that none is refused as unknown, which is why the return value is not looked at.
    g.menus = {0};
    const size_t msgs = h.messages().size();
    (void)views::valcheck_run_choice(t, kCode, code);
    for (size_t i = msgs; i < h.messages().size(); ++i) EXPECT_NE(h.messages()[i].number, views::kMsgCannotBeDoneHere);
  }
  struct Auto { int code; const char* word; int yes_no_menu; };
  for (const Auto& a : {Auto{14800, "Fill", 39}, Auto{14801, "Picture", 40}, Auto{14802, "Lookup", 41}}) {
    SCOPED_TRACE(a.code);
    for (const sys::MenuItem& it : menu_items(37))
      if (it.code == a.code) {
        EXPECT_NE(it.text.find(a.word), std::string::npos) << it.text;
      }
    const std::vector<sys::MenuItem> yes_no = menu_items(a.yes_no_menu);
    ASSERT_EQ(yes_no.size(), 2u);
    // The same numbering the dialog relies on: No is 400 times the menu's number and Yes is one
    // more. For menu 39 that is 15600 and 15601.
    EXPECT_EQ(yes_no[0].code, a.yes_no_menu * 400);
    EXPECT_EQ(yes_no[1].code, a.yes_no_menu * 400 + 1);
    const std::string fill = "fills the fields", picture = "picture";
    // Each Yes must have a help text with the word that fits its own setting, so two help texts
    // that changed places would be noticed.
    EXPECT_NE(yes_no[1].help.find(a.yes_no_menu == 39 ? fill : a.yes_no_menu == 40 ? picture : "at once"),
              std::string::npos)
        << yes_no[1].help;
  }
  // Menu 38 is Required, 44 asks which fields a lookup covers, and 45 and 46 ask about help. Each
  // must offer exactly two choices, because the lookup kind is put together from them.
  for (int menu : {38, 44, 45, 46}) {
    SCOPED_TRACE(menu);
    std::vector<int> got;
    for (const sys::MenuItem& it : menu_items(menu)) got.push_back(it.code);
    EXPECT_EQ(got, (std::vector<int>{menu * 400, menu * 400 + 1}));
  }
}

}  // namespace
