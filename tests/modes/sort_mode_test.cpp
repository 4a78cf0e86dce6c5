// tests/modes/sort_mode_test.cpp: Sort and Index through the program's own
// wiring and the built resource file, headless: the Sort questions checked
// into keys (and joined only where the bytes compare alike), the new
// table's name refused for every reason it can be, Sort and Index run
// through their fill-in forms on the demo tables, and Cancel leaving
// nothing behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modes/index_mode.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/sort_mode.h"
#include "platform/files.h"
#include "storage/password_protect.h"
#include "storage/record.h"
#include "storage/secondary_index_registry.h"
#include "storage/share/table_locks.h"
#include "storage/table_check.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "system/messages.h"
#include "platform/screen.h"
#include "system/system_state.h"
#include "system/window_canvas.h"
#include "system/window_groups.h"
#include "system/window_readers.h"
#include "views/field_editor.h"
#include "views/fill_in_table.h"
#include "views/std_pictures.h"
#include "views/views_state.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"
#include "tests/modes/main_mode_support.h"
#include "tests/modes/sort_statement_support.h"

namespace {

namespace fs = std::filesystem;
using modes_test::MainModeDesk;
using namespace modes::main_keys;

// Read at each call, so asking after desk_turns() gives the mode the session ended up in, not the
// one it started in.
int mode() { return sys::system_state().startup.interface_mode; }

// Stops at the first zero byte or at the field's width, whichever comes first. A value that fills
// its field has no terminator, so building the string from the bare pointer would run on into the
// next field.
std::string alpha(const uint8_t* r, const storage::FieldDescriptor& f) {
  const char* p = reinterpret_cast<const char*>(r + f.offset);
  return std::string(p, strnlen(p, f.width));
}

// Every record of the table as its alphanumeric fields joined by "|".
std::vector<std::string> rows_of(int16_t t) {
  // Fields of other types are skipped. The bar is added only once the row holds text, so an empty
  // first field leaves no mark: "" and "Rome" give "Rome", not "|Rome".
  std::vector<std::string> out;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  // Record numbers start at 1, and the record pointer is asked for again after every move instead
  // of being kept from the last one.
  for (uint32_t n = 1; n <= storage::table_record_count(t); ++n) {
    EXPECT_EQ(storage::goto_record_number(t, int32_t(n)), 0);
    const uint8_t* r = storage::refresh_record_pointer(t);
    std::string row;
    for (const storage::FieldDescriptor& f : e->fields)
      if (f.type == uint8_t(storage::FieldTypeCode::Alpha)) row += (row.empty() ? "" : "|") + alpha(r, f);
    out.push_back(row);
  }
  return out;
}

// The buffer starts zeroed and the result is cut at the first zero byte, so the comparison with
// the demo text is one of plain C strings.
std::string memo_of(int16_t t, int32_t record) {
  std::vector<char> text(8192, 0);
  EXPECT_EQ(views::memo_field_text(t, record, 1, text.data(), text.size(), false), 0);
  return std::string(text.data());
}

// Tests queue a whole session with sort_menu(), type() and keys(); desk_turns() then plays it, and
// the checks come after that. Input that runs out ends the session wherever it stands, which some
// tests use on purpose.
class SortMode : public MainModeDesk {
 protected:
  // The questions are typed through the standard pictures start-up compiles.
  void SetUp() override {
    // The base desk has to stand before the pictures are built. A fatal failure here makes
    // googletest skip the test body, so no test types into a form without them.
    MainModeDesk::SetUp();
    ASSERT_TRUE(views::build_std_pictures());
  }
  std::string db(const std::string& name) const { return (dir_.path() / name).string(); }
  bool in_private(const std::string& name) const { return fs::exists(dir_.path() / "private" / name); }
  // A failed open is recorded but does not end the test, since EXPECT carries on; the number
  // starts at -1 for that case.
  int16_t open(const std::string& name) {
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default(db(name), &t), storage::kOpenOk);
    return t;
  }
  // Modify > Sort from the main menu, the table named at the prompt.
  void sort_menu(const std::string& table) {
    // What comes next depends on the table. A keyed one such as CUSTOMER goes straight to the
    // prompt for the new table's name, while an unkeyed one such as NOTES first shows the menu
    // where S sorts in place and N makes a new table.
    keys({kKeyF10});
    type("MS");
    type(table);
    keys({kKeyEnter});
  }
  // Goes beyond comparing rows: the storage layer's own check must pass the file's structure, and
  // its count of records must agree with the caller's.
  void expect_checked(int16_t t, uint32_t records) {
    storage::TableCheckReport report;
    const platform::Status s = storage::table_check(t, &report);
    EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
    EXPECT_EQ(report.records, records);
  }
};

// A table of numbers and a text, for the key checks: S2 at 0, D4 at 2,
// A8 at 6, S2 at 14.
int16_t key_table(const std::string& path) {
  // Fields are given as type, width and name, and the offsets are running sums of the widths: 0,
  // then 0+2=2, 2+4=6 and 6+8=14. The closing 0 makes the table unkeyed.
  const storage::NewTable spec{{{3, 2, "Qty"}, {2, 4, "Day"}, {1, 8, "Name"}, {3, 2, "Bin"}}, 0};
  EXPECT_TRUE(storage::table_create(path, spec).ok());
  int16_t t = -1;
  EXPECT_EQ(storage::open_table_default(path, &t), storage::kOpenOk);
  return t;
}

// A copy of the four parts of storage::SortKey that can be compared and printed. The expected keys
// are written as brace lists, so the order of the members here must stay type, width, offset,
// descending.
struct Key {
  int type, width, offset, descending;
  bool operator==(const Key&) const = default;
};
// googletest picks this up to show keys that differ: {2, 4, 2, 1} prints as "{2,4@2 D}".
std::ostream& operator<<(std::ostream& o, const Key& k) {
  return o << "{" << k.type << "," << k.width << "@" << k.offset << (k.descending ? " D" : "") << "}";
}

// The entries stand in field order and the digit in one is that field's place in the sort. With
// "2", "1D", "", "" Day comes first, descending, Qty second, and the blank Name and Bin follow in
// table order.
TEST_F(SortMode, TheQuestionsBecomeKeysJoinedOnlyWhereTheirBytesCompareAlike) {
  const int16_t t = key_table(db("KEYS.DB"));
  const storage::OpenTableEntry& e = *storage::open_table_entry(t);
  // Message 0 means the entries were accepted. Otherwise insert is the text that fills the
  // message: the offending entry, or the number of the missing position.
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    int message;
    std::string insert;
    std::vector<Key> keys;
  };
  // Joining needs neighbours in sort order that also touch in the record, run the same way and
  // hold no text. Qty takes bytes 0-1 and Day bytes 2-5, so "1" and "2" give one key of width
  // 2+4=6 at offset 0, with the type of its first field. Qty and Bin are both numbers, but bytes
  // 2-13 lie between them, so they stay two keys.
  const Case cases[] = {
      {"second descending, first, then the rest in field order", {"2", "1D", "", ""}, 0, "",
       {{2, 4, 2, 1}, {3, 2, 0, 0}, {1, 8, 6, 0}, {3, 2, 14, 0}}},
      {"a lower-case d is descending too", {"1d", "", "", ""}, 0, "", {{3, 2, 0, 1}, {2, 4, 2, 0}, {1, 8, 6, 0}, {3, 2, 14, 0}}},
      {"neighbouring numbers and dates alike join", {"1", "2", "", ""}, 0, "", {{3, 6, 0, 0}, {1, 8, 6, 0}, {3, 2, 14, 0}}},
      {"not across directions", {"1", "2D", "", ""}, 0, "", {{3, 2, 0, 0}, {2, 4, 2, 1}, {1, 8, 6, 0}, {3, 2, 14, 0}}},
      {"never with text: it compares by the sort order", {"", "", "1", "2"}, 0, "",
       {{1, 8, 6, 0}, {3, 2, 14, 0}, {3, 6, 0, 0}}},
      {"not when apart in the record", {"1", "", "", "2"}, 0, "", {{3, 2, 0, 0}, {3, 2, 14, 0}, {2, 4, 2, 0}, {1, 8, 6, 0}}},
      {"a position past the field count", {"5", "", "", ""}, modes::kMsgSortBadEntry, "5", {}},
      {"letters other than D", {"", "1X", "", ""}, modes::kMsgSortBadEntry, "1X", {}},
      {"D alone", {"D", "", "", ""}, modes::kMsgSortBadEntry, "D", {}},
      {"a position twice", {"1", "1", "", ""}, modes::kMsgSortPositionTwice, "", {}},
      {"a gap", {"1", "", "3", ""}, modes::kMsgSortPositionMissing, "2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<storage::SortKey> keys;
    std::string insert;
    EXPECT_EQ(modes::sort_keys_from_entries(e, c.entries, &keys, &insert), c.message);
    EXPECT_EQ(insert, c.insert);
    // After a refusal only the message and its insert count; what the key list then holds is not
    // checked.
    if (c.message != 0) continue;
    std::vector<Key> got;
    for (const storage::SortKey& k : keys) got.push_back({k.type, k.width, k.offset, k.descending});
    EXPECT_EQ(got, c.keys);
  }
}

TEST_F(SortMode, TheNewTablesNameIsRefusedForEveryReason) {
  const int16_t source = open("CUSTOMER.DB");
  // A second name for the source's own file. Comparing the spelled paths would let it through, and
  // the sort would then write over the table it reads.
  fs::create_symlink(dir_.path() / "CUSTOMER.DB", dir_.path() / "ALIAS.DB");
  struct Case {
    const char* answer;
    int message;
  };
  // The limits are met from just above: nine letters before the dot, four after it. A short
  // extension is still refused when it is not the table's own, while ".db" is accepted in either
  // case. "customer.db" therefore passes the extension rules and fails only because it names the
  // source.
  const Case cases[] = {
      {"", modes::kMsgSortNoName},           {"   ", modes::kMsgSortNoName},
      {"ABCDEFGHI", modes::kMsgSortBaseLong}, {".ABCD", modes::kMsgSortExtensionLong},
      {"NEW.ABCD", modes::kMsgSortExtensionLong}, {".TXT", modes::kMsgSortExtensionGiven},
      {"NEW.TXT", modes::kMsgSortExtensionGiven}, {"A*B", modes::kMsgSortBadName},
      {"A?", modes::kMsgSortBadName},        {"NOSUCHDIR/NEW", modes::kMsgSortBadName},
      {"CUSTOMER", modes::kMsgSortOntoItself}, {"customer.db", modes::kMsgSortOntoItself},
      {"./Customer", modes::kMsgSortOntoItself}, {"ALIAS", modes::kMsgSortOntoItself},
      {"NEWT", 0},                           {"newt.db", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::string path;
    EXPECT_EQ(modes::check_sort_target_name(c.answer, source, &path), c.message);
    // Both accepted spellings, "NEWT" and "newt.db", must lead to the same upper-case file name in
    // the tables' directory. For a refused answer the path is not looked at.
    if (c.message == 0) {
      EXPECT_EQ(fs::path(path).filename().string(), "NEWT.DB");
      EXPECT_EQ(fs::path(path).parent_path(), dir_.path());
    }
  }
}

TEST_F(SortMode, SortingIntoANewTableThroughTheFormOrdersItByTheAnswers) {
  // City descending; the rest ascending in field order.
  sort_menu("CUSTOMER");
  type("BYCITY");
  // The first Enter accepts the name; the other two step from Number over Name to City, where "1D"
  // is typed.
  keys({kKeyEnter, kKeyEnter, kKeyEnter});
  type("1D");
  keys({kKeyF2});
  desk_turns();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_FALSE(in_private(modes::kSortQuestionsTable));
  EXPECT_FALSE(in_private("SORTQUES.F"));
  std::vector<app::DemoCustomer> want = app::demo_customers();
  // The expected order uses plain byte comparison, so it holds only for demo texts that the
  // table's sort order ranks the same way.
  std::stable_sort(want.begin(), want.end(), [](const app::DemoCustomer& a, const app::DemoCustomer& b) {
    const int city = std::strcmp(a.city, b.city);
    // Number is the first field left blank in the form, so it decides between customers of the
    // same city before Name could.
    return city != 0 ? city > 0 : std::strcmp(a.number, b.number) < 0;
  });
  std::vector<std::string> rows;
  for (const app::DemoCustomer& c : want) rows.push_back(std::string(c.number) + "|" + c.name + "|" + c.city);
  // Closing first makes the checks below work on BYCITY.DB as a fresh open finds it, not on a
  // table entry left over from the sort.
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  const int16_t sorted = open("BYCITY.DB");
  EXPECT_EQ(rows_of(sorted), rows);
  expect_checked(sorted, uint32_t(rows.size()));
  // The source is as it was, and nobody holds a lock on either table.
  EXPECT_TRUE(modes_test::files_of(dir_.path()).at("CUSTOMER.DB") == before_.at("CUSTOMER.DB"));
  EXPECT_EQ(modes::sort_mode_state().source, -1);
  EXPECT_FALSE(modes::sort_mode_state().target_locked);
}

TEST_F(SortMode, SortingATableWithMemosInPlaceKeepsEveryMemo) {
  // NOTES is unkeyed: menu 21's Same sorts it onto itself, Subject descending.
  sort_menu("NOTES");
  type("S");
  // No Enter is needed before the answer, because the form opens on its first field, Subject.
  type("1D");
  keys({kKeyF2});
  desk_turns();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_TRUE(h_.internal_errors().empty());
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  std::vector<app::DemoNote> want = app::demo_notes();
  std::stable_sort(want.begin(), want.end(),
                   [](const app::DemoNote& a, const app::DemoNote& b) { return std::strcmp(a.subject, b.subject) > 0; });
  const int16_t t = open("NOTES.DB");
  ASSERT_EQ(storage::table_record_count(t), want.size());
  // Subject and memo are checked together for each record. A sort that moved the records but mixed
  // up their memos would still have the right count and the right subjects.
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(storage::goto_record_number(t, int32_t(i + 1)), 0);
    const uint8_t* r = storage::refresh_record_pointer(t);
    EXPECT_EQ(alpha(r, storage::open_table_entry(t)->fields[0]), want[i].subject);
    EXPECT_EQ(memo_of(t, int32_t(i + 1)), want[i].text);
  }
  expect_checked(t, uint32_t(want.size()));
  EXPECT_FALSE(in_private(modes::kSortQuestionsTable));
}

// Positions 1 and 3 without 2: the form stays, naming the number it lacks,
// until the input ends in it.
TEST_F(SortMode, APositionMissingFromTheFormIsNamedOnTheScreen) {
  sort_menu("CUSTOMER");
  type("BYGAP");
  keys({kKeyEnter});
  type("1");
  // Two Enters pass over the second field and leave it blank, so F2 checks the entries "1", "" and
  // "3" and finds position 2 missing.
  keys({kKeyEnter, kKeyEnter});
  type("3");
  keys({kKeyF2});
  desk_turns();
  // Compared with its insert as well as its number, so the same message naming another position
  // would not count.
  const test_support::CapturedMessage told{modes::kMsgSortPositionMissing, {"2"}};
  EXPECT_NE(std::find(h_.messages().begin(), h_.messages().end(), told), h_.messages().end());
  EXPECT_EQ(sys::message_format(told.number, {told.inserts[0]}), "Sort position 2 is missing");
  EXPECT_FALSE(fs::exists(dir_.path() / "BYGAP.DB"));
}

TEST_F(SortMode, CancelOfTheFormLeavesNoQuestionsNoTargetAndNoLock) {
  // Two ways out of a half-filled form must clean up alike. The second pass also shows that the
  // first left nothing that would stop a new sort of the same table to the same name.
  for (const bool by_menu : {false, true}) {
    SCOPED_TRACE(by_menu ? "Cancel from the form's menu" : "the input ends in the form");
    sort_menu("CUSTOMER");
    type("UNDONE");
    keys({kKeyEnter});
    type("1");
    if (by_menu) {
      keys({kKeyF10});
      type("C");
    }
    desk_turns();
    EXPECT_EQ(mode(), modes::kMainMode);
    EXPECT_TRUE(h_.internal_errors().empty());
    EXPECT_FALSE(in_private(modes::kSortQuestionsTable));
    EXPECT_FALSE(fs::exists(dir_.path() / "UNDONE.DB"));
    // A result of -1 means the table is not open. The sort had opened CUSTOMER as its source, so
    // leaving the form has to close it again.
    EXPECT_EQ(storage::find_open_table(db("CUSTOMER.DB")), -1);
    EXPECT_FALSE(modes::sort_mode_state().target_locked);
    EXPECT_EQ(modes::sort_mode_state().source, -1);
  }
  modes_test::expect_files_as_before(dir_.path(), before_, true);
}

}  // namespace

namespace {

TEST_F(SortMode, TheScriptsSortRefusesAndGivesEverythingBack) {
  modes_test::VmMessageRecorder recorder;
  // A case gives the source, the sort fields with their descending flags, the target and the
  // expected message. An empty target asks for a sort in place, which a keyed table refuses.
  const modes_test::SortCall cases[] = {
      {"onto itself in another case", "NOTES", {}, "notes", modes::kMsgSortOntoItself},
      {"onto itself with its extension", "notes", {}, "NOTES.DB", modes::kMsgSortOntoItself},
      {"onto itself through ./", "NOTES", {}, "./Notes.db", modes::kMsgSortOntoItself},
      {"a keyed table in place", "CUSTOMER", {{"City", false}}, "", modes::kMsgSortKeyedInPlace},
      {"a field the table lacks", "CUSTOMER", {{"City", false}, {"Colour", true}}, "BYCOLOUR", modes::kMsgSortNoField},
      {"a table that is not there", "NOSUCH", {}, "OUT", modes::kMsgSortNoTable},
  };
  for (const modes_test::SortCall& c : cases) {
    SCOPED_TRACE(c.what);
    // The call's operands travel on the value stack. A refusal must leave the stack at the depth
    // it had before, or a script that goes on after the error would find stray values there.
    const uint16_t depth = vm::value_depth();
    recorder.numbers().clear();
    EXPECT_EQ(modes_test::run_sort(c), c.message);
    // Exactly one message, with the same number that the call returns; a second message for the
    // same refusal would fail here.
    EXPECT_EQ(recorder.numbers(), std::vector<int>{c.message});
    EXPECT_EQ(vm::value_depth(), depth);
    // No table stays open, no target was made.
    EXPECT_EQ(storage::find_open_table(db(c.source.empty() ? "X" : c.source + ".DB")), -1);
    // These are the targets of the two cases that fail after naming a new table, so neither may
    // have been created on the way to the refusal.
    for (const char* made : {"BYCOLOUR.DB", "OUT.DB"}) EXPECT_FALSE(fs::exists(dir_.path() / made));
  }
  modes_test::expect_files_as_before(dir_.path(), before_);
}

}  // namespace

namespace {

TEST_F(SortMode, TheFormsKeysActAsTheSpecialTableLoopSays) {
  // Ins and Ctrl-U are refused in Sort mode. In the questions' form Down
  // goes to the field below (City: had it stayed on Name, "2D9" and then
  // "2D" would be refused). F2 with an entry the check refuses stays in
  // the form (430); the entry mended, F2 sorts by name, then city.
  sort_menu("CUSTOMER");
  type("BYNAME");
  // The first Enter accepts the name and the second moves from Number to Name. The two refused
  // keys are pressed there, and Down then goes on to City.
  keys({kKeyEnter, kKeyEnter, kKeyIns, 21 /* Ctrl-U */, kKeyDown});
  type("2D");
  keys({kKeyUp});
  // Name now holds "9", which is past the table's three fields. F2 is refused, Backspace removes
  // the digit, and "1" makes the entries valid for the second F2.
  type("9");
  keys({kKeyF2, kKeyBackspace});
  type("1");
  keys({kKeyF2});
  // Taken before desk_turns(), while the keys are still waiting, so the comparison further down
  // counts beeps from this session.
  const int beeps = h_.beeps();
  desk_turns();
  EXPECT_EQ(mode(), modes::kMainMode);
  std::vector<int> numbers;
  for (const test_support::CapturedMessage& m : h_.messages()) numbers.push_back(m.number);
  const std::vector<int> told = {views::kMsgFillInNoInsert, views::kMsgFillInNoUndo, modes::kMsgSortBadEntry};
  // Each search starts where the last one ended, so the three messages must come in this order,
  // though others may stand between them.
  auto at = numbers.begin();
  for (int n : told) {
    SCOPED_TRACE(n);
    at = std::find(at, numbers.end(), n);
    ASSERT_NE(at, numbers.end());
  }
  EXPECT_GE(h_.beeps(), beeps + 1);  // Ctrl-U's
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  const int16_t sorted = open("BYNAME.DB");
  // The tie-break on City is left out of the expected order, so this comparison relies on the demo
  // customers having names that differ.
  std::vector<app::DemoCustomer> want = app::demo_customers();
  std::stable_sort(want.begin(), want.end(),
                   [](const app::DemoCustomer& a, const app::DemoCustomer& b) { return std::strcmp(a.name, b.name) < 0; });
  const std::vector<std::string> rows = rows_of(sorted);
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].substr(0, 4), want[i].number);
  EXPECT_FALSE(in_private(modes::kSortQuestionsTable));
}

// Feeds menu codes straight to the function that turns a choice into the form loop's answer,
// without opening a menu. Different menus share answers: 4001, 6005 and 6401 all give 1.
TEST_F(SortMode, TheMenuChoicesAnswerTheLoop) {
  struct Case {
    int code;
    int answer;
  };
  const Case cases[] = {{4001, 1}, {6005, 1}, {6401, 1}, {4002, -3}, {6003, -3}, {6402, -3},
                        {6001, -2}, {6000, 0}, {6002, 0},  {4000, 2},  {412, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The event is put in place as the current one and reset for every case, so nothing from the
    // case before can affect the answer.
    sys::EventRecord& e = sys::keyboard_state().current;
    e = sys::EventRecord{};
    e.kind = sys::kEventMessage;
    e.word[0] = 3;
    // The code travels as two bytes of event text, low byte first: 4001 is 0x0FA1 and becomes
    // 0xA1, 0x0F. The length is given outright because a code with a zero byte would otherwise be
    // cut short.
    const char tag[2] = {char(c.code & 0xFF), char((c.code >> 8) & 0xFF)};
    e.text = sys::event_text_add(std::string_view(tag, 2));
    EXPECT_EQ(views::fill_in_menu_choice(), c.answer);
  }
}

}  // namespace

namespace {

// Writes a table with alphanumeric records (key fields first).
void make_alpha_table(const std::string& path, const std::vector<storage::NewField>& fields, int keys,
                      const std::vector<std::vector<std::string>>& rows) {
  // The ASSERTs in this helper leave only the helper, not the test that called it; the failure is
  // still recorded.
  ASSERT_TRUE(storage::table_create(path, storage::NewTable{fields, keys}).ok());
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default(path, &t), storage::kOpenOk);
  for (const std::vector<std::string>& row : rows) {
    // Starting from zeros pads short texts to the width of their fields.
    std::vector<uint8_t> r(storage::table_record_size(t), 0);
    const storage::OpenTableEntry* e = storage::open_table_entry(t);
    // The texts go in at the offsets of the opened table, in field order. A text must fit its
    // field, because the copy does not clip it.
    for (size_t i = 0; i < row.size(); ++i) std::memcpy(r.data() + e->fields[i].offset, row[i].data(), row[i].size());
    ASSERT_EQ(storage::append_record(t, r.data()), 0);
  }
  // Flushed and released, so the session that follows finds the records in the file and no table
  // already open.
  ASSERT_EQ(storage::flush_open_table(t), 0);
  ASSERT_EQ(storage::release_table(t), 0);
}

TEST_F(SortMode, MultiTableEntryFromTheMenuAsksForTheSourceAndTheMapThenPostsThroughIt) {
  // SOURCE has the same two fields as T1, and the two rows of MAP send Id to Id and Name to Name
  // in T1. The one record typed into the entry form must therefore arrive in T1 unchanged.
  make_alpha_table(db("SOURCE.DB"), {{1, 5, "Id"}, {1, 20, "Name"}}, 0, {});
  make_alpha_table(db("T1.DB"), {{1, 5, "Id"}, {1, 20, "Name"}}, 1, {});
  make_alpha_table(db("MAP.DB"), {{1, 25, "Source Field"}, {1, 25, "Target Field"}, {1, 79, "Target Table"}}, 0,
                   {{"Id", "Id", "T1"}, {"Name", "Name", "T1"}});
  keys({kKeyF10});
  type("MME");
  // A missing source is told and asked for again; Esc at the map goes back to the source.
  type("NOSUCH");
  keys({kKeyEnter});
  type("SOURCE");
  // Esc is pressed at the map prompt and leads back to the source prompt, which is why SOURCE has
  // to be typed once more.
  keys({kKeyEnter, kKeyEsc});
  type("SOURCE");
  keys({kKeyEnter});
  type("MAP");
  // Enter accepts the map and opens the entry table; Right then moves into the Id column before
  // the first value is typed.
  keys({kKeyEnter, kKeyRight});
  type("A1");
  keys({kKeyEnter});
  type("Alpha");
  keys({kKeyEnter, kKeyF2});
  desk_turns();
  EXPECT_TRUE(h_.internal_errors().empty());
  ASSERT_FALSE(h_.messages().empty());
  // The first message of the session must be the one about NOSUCH; later ones are of no interest
  // here.
  EXPECT_EQ(h_.messages().front().number, modes::kMsgSortNoTable);
  EXPECT_EQ(mode(), modes::kMainMode);
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  const int16_t t = open("T1.DB");
  EXPECT_EQ(rows_of(t), (std::vector<std::string>{"A1|Alpha"}));
  expect_checked(t, 1);
}

}  // namespace

namespace {

// Reads the whole file without translating line ends. A file that cannot be opened gives an empty
// string, so callers that look for missing text must first check that they got something.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SortMode, ASortedCopyOfAProtectedTableIsKeptUnderItsPassword) {
  uint8_t key[4];
  storage::password_key("harbour7", key);
  ASSERT_TRUE(storage::rewrite_table_cipher(db("CUSTOMER.DB"), key, {}).ok());
  // With the key already known, the sort can open the enciphered table without stopping to ask,
  // and the typed keys need no answer for a password prompt.
  storage::add_known_password(key);  // given earlier in the session
  sort_menu("CUSTOMER");
  type("COPY");
  keys({kKeyEnter, kKeyEnter});
  type("1");
  keys({kKeyF2});
  desk_turns();
  EXPECT_TRUE(h_.internal_errors().empty());
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  // Not a name of the table's in the clear on disk.
  const std::string bytes = file_bytes(dir_.path() / "COPY.DB");
  // Without this check a missing or empty COPY.DB would pass the search below, since no name can
  // be found in an empty string.
  ASSERT_FALSE(bytes.empty());
  for (const app::DemoCustomer& c : app::demo_customers()) EXPECT_EQ(bytes.find(c.name), std::string::npos) << c.name;
  const int16_t t = open("COPY.DB");
  EXPECT_EQ(storage::table_is_enciphered(t), 1);
  std::vector<app::DemoCustomer> want = app::demo_customers();
  std::stable_sort(want.begin(), want.end(),
                   [](const app::DemoCustomer& a, const app::DemoCustomer& b) { return std::strcmp(a.name, b.name) < 0; });
  const std::vector<std::string> rows = rows_of(t);
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].substr(0, 4), want[i].number);
  expect_checked(t, uint32_t(want.size()));
  // The known keys are held by the storage layer, not by the table, so the key is taken out again
  // and later tests do not start with it.
  storage::remove_known_password(key);
}

}  // namespace

namespace {

TEST_F(SortMode, AnExistingTargetIsReplacedOnlyWhenTheUserSaysSo) {
  // NOTES sorted into OLD.DB first; then CUSTOMER aimed at the same name.
  sort_menu("NOTES");
  type("N");
  type("OLD");
  // F2 on an untouched form is a valid answer: with no positions given, the fields sort ascending
  // in table order.
  keys({kKeyEnter, kKeyF2});
  desk_turns();
  ASSERT_TRUE(fs::exists(dir_.path() / "OLD.DB"));
  const std::string notes_copy = file_bytes(dir_.path() / "OLD.DB");
  // Cancel has to come first, because it is checked against the copy of NOTES that the second pass
  // replaces.
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "Replace" : "Cancel, then Esc at the prompt");
    sort_menu("CUSTOMER");
    type("OLD");
    keys({kKeyEnter});
    if (replace) {
      type("R");
      keys({kKeyF2});
    } else {
      type("C");
      // Cancel does not end the command but returns to a prompt, so Esc is needed to get back to
      // the main mode.
      keys({kKeyEsc, kKeyEsc});
    }
    desk_turns();
    EXPECT_EQ(mode(), modes::kMainMode);
    ASSERT_FALSE(h_.messages().empty());
    bool told = false;
    for (const test_support::CapturedMessage& m : h_.messages()) told = told || m.number == modes::kMsgSortTargetExists;
    EXPECT_TRUE(told);
    ASSERT_EQ(storage::close_all_open_tables(), 0);
    const int16_t t = open("OLD.DB");
    // The number of fields tells whose data the file holds: two for NOTES, three for CUSTOMER.
    EXPECT_EQ(storage::open_table_entry(t)->fields.size(), replace ? 3u : 2u);
    EXPECT_EQ(storage::table_record_count(t), replace ? app::demo_customers().size() : app::demo_notes().size());
    if (!replace) {
      ASSERT_EQ(storage::close_all_open_tables(), 0);
      EXPECT_TRUE(file_bytes(dir_.path() / "OLD.DB") == notes_copy);
    }
    ASSERT_EQ(storage::close_all_open_tables(), 0);
  }
}

}  // namespace

namespace {

// One call of the build hook with its arguments, comparable so that a whole list of calls can be
// checked at once.
struct Built {
  int kind;
  int16_t table;
  int row, column, value;
  bool operator==(const Built&) const = default;
};
// The hooks are lambdas that capture nothing, so they exchange data with the tests through these
// globals.
std::vector<Built> g_built;
std::vector<int> g_picks;     // answers of the pick steps, in turn
std::vector<int> g_steps;     // the steps asked
// What the build hook returns: 0 for success, and -1 when a test wants the build to fail.
int g_build_answer = 0;

class Crosstab : public SortMode {
 protected:
  void SetUp() override {
    SortMode::SetUp();
    // The globals outlive a test, so they are emptied before each one.
    g_built.clear();
    g_picks.clear();
    g_steps.clear();
    g_build_answer = 0;
    modes::CrosstabHooks& x = modes::sort_mode_state().crosstab;
    saved_ = x;
    // The field handed back is 10 plus the step, so steps 0, 1 and 2 yield 10, 11 and 12, and a
    // mixed-up order would show in the build call. When the scripted answers run out the hook
    // returns 27, the code for Esc, so a command that asks too often backs out instead of looping.
    x.pick_field = [](int step, int* field) {
      g_steps.push_back(step);
      const int r = g_picks.empty() ? 27 : g_picks.front();
      if (!g_picks.empty()) g_picks.erase(g_picks.begin());
      *field = 10 + step;
      return r;
    };
    x.build = [](int kind, int16_t table, int row, int column, int value) {
      g_built.push_back({kind, table, row, column, value});
      return g_build_answer;
    };
  }
  void TearDown() override {
    // The hooks live in state shared by the whole program, so the saved ones go back before the
    // base fixture takes the desk down.
    modes::sort_mode_state().crosstab = saved_;
    SortMode::TearDown();
  }
  modes::CrosstabHooks saved_;
};

TEST_F(Crosstab, WithoutAnImageEachCommandSays321) {
  for (int code : {423, 426}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(modes_test::dispatch_choice(code), 0);
    EXPECT_EQ(h_.messages().back().number, modes::kMsgCrosstabNoImage);
  }
  EXPECT_EQ(modes::quick_crosstab(), 0);
  EXPECT_EQ(h_.messages().back().number, modes::kMsgCrosstabNoImage);
  // The hooks are installed here as well, so empty lists prove that the commands stopped before
  // the first pick.
  EXPECT_TRUE(g_steps.empty());
  EXPECT_TRUE(g_built.empty());
}

TEST_F(Crosstab, ThePicksGoForwardAndBackAndTheKindFollowsTheChoice) {
  view("CUSTOMER");
  desk_turns();
  const int16_t t = table_named("CUSTOMER.DB");
  ASSERT_GE(t, 0);
  struct Case {
    const char* what;
    int code;
    std::vector<int> picks;
    std::vector<int> steps;
    int answer;
    std::vector<Built> built;
  };
  // The kind follows the menu code: 424 builds kind 2 and 426 kind 4. In the second case 27 at
  // step 1 returns to step 0, so both steps are asked again and the steps read 0, 1, 0, 1, 2; the
  // build still gets one field for each role.
  const Case cases[] = {
      {"three picks", 424, {0, 0, 0}, {0, 1, 2}, 0, {{2, t, 10, 11, 12}}},
      {"Esc at the second pick goes back to the first", 426, {0, 27, 0, 0, 0}, {0, 1, 0, 1, 2}, 0,
       {{4, t, 10, 11, 12}}},
      {"Esc at the first pick ends the command", 423, {27}, {0}, 0, {}},
      {"F10 at a pick ends it and is handed back", 425, {0, -68}, {0, 1}, -68, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_picks = c.picks;
    g_steps.clear();
    g_built.clear();
    EXPECT_EQ(modes::crosstab_command(c.code), c.answer);
    EXPECT_EQ(g_steps, c.steps);
    EXPECT_EQ(g_built, c.built);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
  // Alt-X: the current column's field, the second to last and the last.
  g_built.clear();
  // No picks are scripted, since the fields come from the view. CUSTOMER has three, counted from
  // 1, so the second to last is 2 and the last is 3.
  EXPECT_EQ(modes::quick_crosstab(), 0);
  ASSERT_EQ(g_built.size(), 1u);
  EXPECT_EQ(g_built[0].kind, 1);
  EXPECT_EQ(g_built[0].column, 2);
  EXPECT_EQ(g_built[0].value, 3);
  // A build that fails is an internal error of its own for each road.
  g_build_answer = -1;
  // Three answers for the menu command; the quick one asks for none. The error list was empty
  // before this point, so it must end up holding exactly these two, in this order.
  g_picks = {0, 0, 0};
  (void)modes::crosstab_command(423);
  (void)modes::quick_crosstab();
  EXPECT_EQ(h_.internal_errors(), (std::vector<int>{modes::kInternalCrosstabBuild, modes::kInternalQuickCrosstab}));
}

}  // namespace

namespace {

TEST_F(SortMode, AMapTableFromTheQueryFormNeedsAQueryFormFirst) {
  for (const bool with_table : {false, true}) {
    SCOPED_TRACE(with_table ? "a table view in front" : "an empty desktop");
    if (with_table) {
      view("CUSTOMER");
      desk_turns();
      // Makes sure the view really is on the desktop; otherwise the second pass would only repeat
      // the first.
      ASSERT_EQ(views::views_state().image_count, 1);
    }
    // Counted before the command, so each pass must add exactly one message of its own.
    const size_t shown = h_.messages().size();
    EXPECT_EQ(modes_test::dispatch_choice(411), 0);
    ASSERT_EQ(h_.messages().size(), shown + 1);
    EXPECT_EQ(h_.messages().back().number, modes::kMsgMapNeedsQuery);
    EXPECT_FALSE(fs::exists(dir_.path() / "MAP.DB"));
  }
}

}  // namespace

namespace {

TEST_F(SortMode, AFileIsCopiedWholeInPiecesAndAPairIsOpenedOrNeither) {
  // The sizes cover an empty file, a single byte, exactly 4096 bytes, one byte more, and a length
  // that takes several pieces with a short last one.
  for (size_t size : {size_t(0), size_t(1), size_t(4096), size_t(4097), size_t(10000)}) {
    SCOPED_TRACE(size);
    std::string data(size, '\0');
    // The bytes run 3, 10, 17 and so on, so neighbours differ and bytes that were dropped or
    // shifted by a few places show up in the comparison.
    for (size_t i = 0; i < size; ++i) data[i] = char(i * 7 + 3);
    { std::ofstream(dir_.path() / "FROM.BIN", std::ios::binary) << data; }
    { std::ofstream(dir_.path() / "TO.BIN", std::ios::binary) << std::string(20000, 'x'); }  // cut to the copy
    EXPECT_EQ(modes::copy_file_data(db("FROM.BIN"), db("TO.BIN")), 0);
    EXPECT_TRUE(file_bytes(dir_.path() / "TO.BIN") == data);
  }
  // The source has to be opened before the target is created, or a failed copy would leave an
  // empty file behind. The same holds for the pair below.
  EXPECT_EQ(modes::copy_file_data(db("NONE.BIN"), db("TO2.BIN")), -1);
  EXPECT_FALSE(fs::exists(dir_.path() / "TO2.BIN"));
  int in = -1, out = -1;
  EXPECT_EQ(modes::file_pair_open(db("NONE.BIN"), db("NEW.BIN"), &in, &out), -1);
  EXPECT_FALSE(fs::exists(dir_.path() / "NEW.BIN"));
  ASSERT_EQ(modes::file_pair_open(db("FROM.BIN"), db("NEW.BIN"), &in, &out), 0);
  EXPECT_GE(in, 0);
  EXPECT_GE(out, 0);
  // Once the pair is open both handles belong to the caller, who must close each of them.
  EXPECT_EQ(platform::dos_close(in), 0);
  EXPECT_EQ(platform::dos_close(out), 0);
  EXPECT_TRUE(fs::exists(dir_.path() / "NEW.BIN"));
  for (const char* f : {"FROM.BIN", "TO.BIN", "NEW.BIN"}) fs::remove(dir_.path() / f);
}

}  // namespace

namespace {

TEST_F(SortMode, AWriteProtectedTableIsNotSortedInPlace) {
  int16_t t = open("NOTES.DB");
  ASSERT_EQ(storage::write_protect_command(t, true), 0);
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  // Taken after the protection is set and the table closed, so the later comparison is with the
  // protected file and not with the original demo table.
  const std::string protected_notes = file_bytes(dir_.path() / "NOTES.DB");
  sort_menu("NOTES");
  type("S");  // Same: refused, the table prompt again
  // The refusal leads back to the table prompt, and Esc leaves the command from there.
  keys({kKeyEsc});
  desk_turns();
  EXPECT_EQ(mode(), modes::kMainMode);
  bool told = false;
  for (const test_support::CapturedMessage& m : h_.messages()) told = told || m.number == modes::kMsgSortWriteProtected;
  EXPECT_TRUE(told);
  EXPECT_EQ(storage::find_open_table(db("NOTES.DB")), -1);
  EXPECT_TRUE(file_bytes(dir_.path() / "NOTES.DB") == protected_notes);
  EXPECT_FALSE(in_private(modes::kSortQuestionsTable));
}

}  // namespace

namespace {

TEST_F(Crosstab, AltXInMainModeBuildsOnTheCurrentColumn) {
  view("CUSTOMER");
  keys({kKeyRight, kKeyRight, kKeyAltX});  // to the Name column
  desk_turns();
  const int16_t t = table_named("CUSTOMER.DB");
  ASSERT_GE(t, 0);
  // Kind 1 on the current column: Name is field 2 and becomes the row. In a table of three fields
  // the second to last is Name as well, so row and column are both 2, and the value is field 3.
  EXPECT_EQ(g_built, (std::vector<Built>{{1, t, 2, 2, 3}}));
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

TEST_F(SortMode, ATargetNameTooLongIsToldOnceAndAskedAgain) {
  // Told by the check of the name, and (with a directory) by the prompt's reader.
  const char* const names[][2] = {{"ABCDEFGHIJ", "SHORT1"}, {"./ABCDEFGHIJ", "SHORT2"}};
  for (const auto& [too_long, next] : names) {
    SCOPED_TRACE(too_long);
    // Messages pile up over both rounds, so counting starts from here to see only those of this
    // round.
    const size_t before = h_.messages().size();
    sort_menu("CUSTOMER");
    type(too_long);
    keys({kKeyEnter});
    type(next);
    // The same prompt takes the shorter name, and F2 then accepts the form unanswered; the new
    // file proves that the sort went through.
    keys({kKeyEnter, kKeyF2});
    desk_turns();
    int told = 0;
    for (size_t i = before; i < h_.messages().size(); ++i) told += h_.messages()[i].number == modes::kMsgSortBaseLong;
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(fs::exists(dir_.path() / (std::string(next) + ".DB")));
  }
}

}  // namespace

namespace {

// The one-line readers the built-ins will call answer from the desktop as it
// stands, not from copies taken at start-up.
TEST_F(SortMode, TheDesktopReadersFollowTheDesktop) {
  EXPECT_EQ(views::screen_column_count(), int(platform::screen().info.cols));
  // Two different values are stored one after the other: a reader that answered from an old copy
  // could match one of them but not both.
  sys::store_last_table_mode(130);
  EXPECT_EQ(views::mode_under_editor(), 130);
  sys::store_last_table_mode(128);
  EXPECT_EQ(views::mode_under_editor(), 128);
  sys::set_canvas_state(0);
  EXPECT_EQ(views::current_canvas_state(), 0);
  sys::set_canvas_state(1);
  EXPECT_EQ(views::current_canvas_state(), 1);
  EXPECT_EQ(views::is_desktop_window(1), 1);
  EXPECT_EQ(views::is_desktop_window(2), 0);
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(views::window_not_real(slot), sys::window_not_real(slot)) << slot;
  EXPECT_EQ(views::low_bit(3), 1);
  // In two's complement -2 ends in a 0 bit, so a negative number must be judged by its last bit
  // and not by its sign.
  EXPECT_EQ(views::low_bit(-2), 0);
}

}  // namespace

namespace {

// A file-size limit the sorted copy outgrows: its writes fail part way
// (EFBIG), as on a full disk, whoever runs the test.
struct FileSizeLimit {
  rlimit before{};
  void (*old_handler)(int) = nullptr;
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process. With the signal ignored, the write that crosses the
    // limit returns an error the sort can handle.
    old_handler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit r = before;
    // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
    // limit again without special rights.
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    // The limit is lifted before the old handler returns, so no write in between can meet the
    // limit with the signal active.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
  }
};

TEST_F(SortMode, ASortWhoseWritesFailLeavesNoQuestionsNoTargetAndNoLock) {
  const storage::NewTable spec{{{1, 200, "Text"}}, 0};
  ASSERT_TRUE(storage::table_create(db("BIGSRC.DB"), spec).ok());
  int16_t src = open("BIGSRC.DB");
  std::vector<uint8_t> r(storage::table_record_size(src));
  for (int i = 0; i < 2000; ++i) {
    std::fill(r.begin(), r.end(), 0);
    // The rows go in backwards, from "row 01999" down to "row 00000", so the sort has real work to
    // do.
    std::snprintf(reinterpret_cast<char*>(r.data()), r.size(), "row %05d", 1999 - i);
    ASSERT_EQ(storage::append_record(src, r.data()), 0);
  }
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  const auto source_bytes = modes_test::files_of(dir_.path()).at("BIGSRC.DB");
  // 2000 records of 200 bytes make 400,000 bytes, well over the 131,072 allowed below, so a full
  // copy cannot fit and the writes must fail part way.
  ASSERT_GT(source_bytes.size(), 256u * 1024);
  {
    // Set only after the source is written and closed, and gone at the end of this block, so the
    // checks that follow run under normal limits.
    FileSizeLimit limit(128 * 1024);
    sort_menu("BIGSRC");
    type("N");  // an unkeyed table: a new table, not itself
    type("BIGSORT");
    keys({kKeyEnter});
    type("1");
    keys({kKeyF2});
    desk_turns();
  }
  // The sort itself ran and failed: the form was accepted.
  const auto& shown = h_.messages();
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const auto& m) { return m.number == modes::kMsgSortRunning; }));
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_FALSE(in_private(modes::kSortQuestionsTable));
  EXPECT_FALSE(fs::exists(dir_.path() / "BIGSORT.DB"));
  EXPECT_EQ(storage::find_open_table(db("BIGSRC.DB")), -1);
  EXPECT_EQ(storage::find_open_table(db("BIGSORT.DB")), -1);
  EXPECT_FALSE(modes::sort_mode_state().target_locked);
  EXPECT_EQ(modes::sort_mode_state().source, -1);
  // The failed sort was only reading from the source, so its bytes must match those saved before
  // the limit was set.
  EXPECT_TRUE(modes_test::files_of(dir_.path()).at("BIGSRC.DB") == source_bytes);
}

}  // namespace
