// tests/app/map_entry_road_test.cpp: multi-table entry as the desktop runs
// it through the program's wiring and the built resource file, headless: a
// map table checked against its source, records typed into the entry table
// and DO-IT! spreading them over two keyed targets, a record whose key one
// target holds already going only to the key-violation table; every target
// reopened from disk and passing the storage engine's consistency check. A
// target protected by a password this session lacks, or named outside the
// working directory, is refused with nothing written; with another user's
// process on the shared directory, the targets are free again afterwards,
// also after the program was killed in the middle of a posting started
// from the main menu.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "modes/edit_mode.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/map_entry.h"
#include "modes/modes_state.h"
#include "modes/view_table.h"
#include "storage/directories.h"
#include "storage/password_check.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/directory_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/open_table_locks.h"
#include "storage/share/share_state.h"
#include "storage/storage_state.h"
#include "storage/table_check.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/app/shared_desk_support.h"
#include "tests/modes/main_mode_support.h"
#include "tests/storage/share_member.h"
#include "tests/tools/record_texts.h"
#include "tools/table_creation.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/views_state.h"
#include "vm/convert.h"

namespace {

namespace fs = std::filesystem;
using namespace modes::main_keys;
using storage::NewField;

constexpr uint8_t kA = 1, kD = 2, kN = 6;

int mode() { return sys::system_state().startup.interface_mode; }

using Row = std::vector<std::string>;

// A field's value as text: alphanumeric as stored, others through conversion.
std::string field_text(const uint8_t* r, const storage::FieldDescriptor& f) {
  const char* p = reinterpret_cast<const char*>(r + f.offset);
  if (f.type == kA) return std::string(p, strnlen(p, f.width));
  char buf[64] = {};
  std::memcpy(buf, r + f.offset, f.width);
  if (vm::value_is_blank_by_type(buf, f.type) == 1 || vm::value_to_text(buf, sizeof buf, f.type, 1) != 0) {
    bool blank = true;
    for (int i = 0; i < f.width; ++i) blank = blank && r[f.offset + i] == 0;
    if (blank) return "";
  }
  return buf;
}

class MapEntryRoad : public modes_test::MainModeDesk {
 protected:
  std::string db(const std::string& name) const { return (dir_.path() / name).string(); }

  // A table made on disk with its records (key fields first).
  void make_table(const std::string& name, const std::vector<NewField>& fields, int keys,
                  const std::vector<Row>& rows) {
    ASSERT_TRUE(storage::table_create(db(name), storage::NewTable{fields, keys}).ok());
    int16_t t = -1;
    ASSERT_EQ(storage::open_table_default(db(name), &t), 0);
    for (const Row& row : rows) {
      const std::vector<uint8_t> r = tools_test::record_from_texts(t, row);
      ASSERT_EQ(storage::keyed_write_record(t, r.data()), 0);
    }
    ASSERT_EQ(storage::flush_open_table(t), 0);
    ASSERT_EQ(storage::release_table(t), 0);
  }

  // The source of the entry, two keyed targets and the map between them.
  void make_tables(const std::string& second_target = "T2") {
    make_table("SOURCE.DB", {{kA, 5, "Id"}, {kA, 20, "Name"}, {kN, 8, "Amount"}, {kD, 4, "When"}}, 0, {});
    make_table("T1.DB", {{kA, 5, "Id"}, {kA, 20, "Name"}}, 1, {});
    make_table("T2.DB", {{kA, 5, "Code"}, {kN, 8, "Total"}}, 1, {{"B2", "99"}});
    make_map({{"Id", "Id", "T1"}, {"Name", "Name", "t1"}, {"Id", "Code", second_target},
              {"Amount", "Total", second_target}});
  }
  void make_map(const std::vector<Row>& rows) {
    make_table("MAP.DB", {{kA, 25, "Source Field"}, {kA, 25, "Target Field"}, {kA, 79, "Target Table"}}, 0, rows);
  }

  // The table's records read back from disk, every one passing the check.
  std::vector<Row> rows_on_disk(const std::string& path) {
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default(path, &t), 0) << path;
    if (t < 0) return {};
    storage::TableCheckReport report;
    const platform::Status s = storage::table_check(t, &report);
    EXPECT_TRUE(s.ok()) << path << ": " << s.what << " " << report.detail;
    const storage::OpenTableEntry* e = storage::open_table_entry(t);
    std::vector<Row> out;
    for (uint32_t n = 1; n <= storage::table_record_count(t); ++n) {
      EXPECT_EQ(storage::goto_record_number(t, int32_t(n)), 0);
      const uint8_t* r = storage::refresh_record_pointer(t);
      Row row;
      for (const storage::FieldDescriptor& f : e->fields) row.push_back(field_text(r, f));
      out.push_back(row);
    }
    EXPECT_EQ(report.records, out.size()) << path;
    EXPECT_EQ(storage::release_table(t), 0);
    return out;
  }

  // One entry record typed from the record-number column: each value, then
  // Enter to the next field.
  void type_record(const Row& values, bool last) {
    keys({kKeyRight});
    for (const std::string& v : values) {
      type(v);
      keys({kKeyEnter});
    }
    if (!last) keys({kKeyDown, kKeyCtrlHome});
  }
  void type_entries(bool from_menu = false) {
    type_record({"A1", "Alpha", "10"}, false);
    type_record({"B2", "Beta", "20"}, false);
    type_record({"C3", "Gamma", "30"}, true);
    if (from_menu) keys({kKeyF10, 'D'});
    else keys({kKeyF2});
  }
  void post_and_check(bool from_menu);

  // Modify > MultiEntry > Entry from the main menu on SOURCE and MAP, two
  // records typed (no key of them taken) and DO-IT!, all queued.
  void menu_entry() {
    keys({kKeyF10});
    type("MME");
    type("SOURCE");
    keys({kKeyEnter});
    type("MAP");
    keys({kKeyEnter});
    type_record({"A1", "Alpha", "10"}, false);
    type_record({"C3", "Gamma", "30"}, true);
    keys({kKeyF2});
  }

  std::string last_text() const { return h_.shown_texts().empty() ? "" : h_.shown_texts().back(); }
};

// The check of the map table: each refusal with its text, an accepted
// alphanumeric-to-number pair.
TEST_F(MapEntryRoad, TheMapTableCheckRefusesEachFaultWithItsText) {
  make_table("SOURCE.DB", {{kA, 5, "Id"}, {kN, 8, "Amount"}, {kD, 4, "When"}}, 0, {});
  make_table("T1.DB", {{kA, 5, "Id"}, {kN, 8, "Total"}, {kD, 4, "Day"}}, 1, {});
  const std::vector<NewField> map3 = {{kA, 25, "Source Field"}, {kA, 25, "Target Field"}, {kA, 79, "Target Table"}};
  struct Case {
    const char* what;
    std::vector<NewField> fields;
    std::vector<Row> rows;
    int result;
    std::string text;  // the text shown ("" none)
  };
  std::vector<NewField> map4 = map3;
  map4.push_back({kA, 5, "Extra"});
  std::vector<NewField> map_n = map3;
  map_n[1] = {kN, 8, "Target Field"};
  const Case cases[] = {
      {"a fourth field", map4, {{"Id", "Id", "T1", "x"}}, modes::kMapRefused, "Invalid map table structure"},
      {"a field that is not alphanumeric", map_n, {{"Id", "", "T1"}}, modes::kMapRefused,
       "Invalid map table structure"},
      {"no records", map3, {}, modes::kMapRefused, "Invalid map table structure"},
      {"a missing target table", map3, {{"Id", "Id", "T1"}, {"Id", "Id", "NOPE"}}, modes::kMapRefused,
       storage::private_path("NOPE.db") + " target table not found"},
      {"a missing target field", map3, {{"Id", "Bogus", "T1"}}, modes::kMapRefused,
       "Bogus not a field of its target table"},
      {"a missing source field", map3, {{"Name", "Id", "T1"}}, modes::kMapRefused, "Name not a source table field"},
      {"a date into alphanumeric", map3, {{"When", "Id", "T1"}}, modes::kMapRefused,
       "Source field and target field are incompatible"},
      {"alphanumeric into a date", map3, {{"Id", "Day", "T1"}}, modes::kMapRefused,
       "Source field and target field are incompatible"},
      {"a number into a date", map3, {{"Amount", "Day", "T1"}}, modes::kMapRefused,
       "Source field and target field are incompatible"},
      {"alphanumeric into a number, date into date, any case", map3,
       {{"id", "TOTAL", "t1"}, {"When", "Day", "T1.db"}, {"Id", "Id", "./T1"}}, modes::kMapAccepted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(db("MAP.DB"));
    make_table("MAP.DB", c.fields, 0, c.rows);
    int16_t map = -1, source = -1;
    ASSERT_EQ(storage::open_table_default(db("MAP.DB"), &map), 0);
    ASSERT_EQ(storage::open_table_default(db("SOURCE.DB"), &source), 0);
    const size_t shown = h_.shown_texts().size();
    EXPECT_EQ(modes::check_map_table(map, source), c.result);
    if (c.text.empty()) EXPECT_EQ(h_.shown_texts().size(), shown);
    else EXPECT_EQ(last_text(), c.text);
    EXPECT_EQ(storage::release_table(map), 0);
    EXPECT_EQ(storage::release_table(source), 0);
    EXPECT_EQ(storage::find_open_table(db("T1.DB")), -1) << "the check gives back the targets it opened";
  }
}

// A target table named outside the working directory is refused, whether
// by an absolute path or by climbing out with "..".
TEST_F(MapEntryRoad, ATargetOutsideTheWorkingDirectoryIsRefused) {
  make_table("SOURCE.DB", {{kA, 5, "Id"}}, 0, {});
  fs::create_directories(dir_.path() / "sub");
  make_table("sub/T1.DB", {{kA, 5, "Id"}}, 1, {});
  const std::string outside = (dir_.path().parent_path() / "T1").string();
  struct Case {
    std::string target;
    int result;
  };
  const Case cases[] = {{"../x", modes::kMapRefused},        {outside, modes::kMapRefused},
                        {"sub/../../T1", modes::kMapRefused}, {"sub/T1", modes::kMapAccepted},
                        {"sub/../sub/T1", modes::kMapAccepted}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    fs::remove(db("MAP.DB"));
    make_map({{"Id", "Id", c.target}});
    int16_t map = -1, source = -1;
    ASSERT_EQ(storage::open_table_default(db("MAP.DB"), &map), 0);
    ASSERT_EQ(storage::open_table_default(db("SOURCE.DB"), &source), 0);
    const size_t messages = h_.messages().size();
    EXPECT_EQ(modes::check_map_table(map, source), c.result);
    if (c.result == modes::kMapRefused) {
      ASSERT_EQ(h_.messages().size(), messages + 1);
      EXPECT_EQ(h_.messages().back().number, modes::kMsgMapTargetOutside);
    }
    EXPECT_EQ(storage::release_table(map), 0);
    EXPECT_EQ(storage::release_table(source), 0);
  }
}

// The whole road: entry, DO-IT! (by its key, or from the mode's menu),
// record 2 only in the key-violation table.
TEST_F(MapEntryRoad, DoItPostsEveryRecordIntoBothTargetsAndAKeyTakenRecordOnlyToTheViolations) {
  for (bool from_menu : {false, true}) {
    SCOPED_TRACE(from_menu ? "DO-IT! from the menu" : "F2");
    if (from_menu) {
      for (const char* f : {"T1.DB", "T1.PX", "T2.DB", "T2.PX", "SOURCE.DB", "MAP.DB"}) fs::remove(db(f));
      for (const fs::directory_entry& f : fs::directory_iterator(dir_.path() / "private")) fs::remove(f.path());
    }
    post_and_check(from_menu);
  }
}

void MapEntryRoad::post_and_check(bool from_menu) {
  make_tables();
  type_entries(from_menu);
  EXPECT_EQ(modes::multitable_entry_start("SOURCE", "MAP"), 0);
  EXPECT_EQ(mode(), modes::kMainMode);
  for (int e : h_.internal_errors()) ADD_FAILURE() << "internal error " << e;
  const std::string keyviol = storage::answer_table_path(1);
  const int16_t kv = storage::find_open_table(keyviol);
  EXPECT_GE(kv, 0) << "the key-violation table is shown";
  // Nothing of the entry is held any more but the images' tables.
  EXPECT_EQ(storage::find_open_table(db("SOURCE.DB")), -1);
  EXPECT_EQ(storage::find_open_table(db("MAP.DB")), -1);
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  EXPECT_EQ(rows_on_disk(db("T1.DB")), (std::vector<Row>{{"A1", "Alpha"}, {"C3", "Gamma"}}));
  EXPECT_EQ(rows_on_disk(db("T2.DB")), (std::vector<Row>{{"A1", "10"}, {"B2", "99"}, {"C3", "30"}}));
  EXPECT_EQ(rows_on_disk(keyviol), (std::vector<Row>{{"B2", "Beta", "20", ""}}));
  // The entry table and the violations stay for the user; the entry's undo
  // log is gone with the posting.
  std::set<std::string> left;
  for (const fs::directory_entry& f : fs::directory_iterator(dir_.path() / "private"))
    left.insert(f.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{fs::path(storage::answer_table_path(0)).filename().string(),
                                         fs::path(keyviol).filename().string()}));
}

// Cancel from the mode's menu: nothing reaches a target, the entry table
// and its undo log are gone, the source and map tables are given back.
TEST_F(MapEntryRoad, CancelPostsNothingAndLeavesNoEntryTable) {
  make_tables();
  type_record({"A1", "Alpha", "10"}, true);
  keys({kKeyF10, 'C'});
  EXPECT_EQ(modes::multitable_entry_start("SOURCE", "MAP"), 0);
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(views::views_state().image_count, 0);
  for (const char* t : {"SOURCE.DB", "MAP.DB", "T1.DB", "T2.DB"}) EXPECT_EQ(storage::find_open_table(db(t)), -1) << t;
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  EXPECT_TRUE(rows_on_disk(db("T1.DB")).empty());
  EXPECT_EQ(rows_on_disk(db("T2.DB")), (std::vector<Row>{{"B2", "99"}}));
  for (const fs::directory_entry& f : fs::directory_iterator(dir_.path() / "private")) ADD_FAILURE() << f.path();
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Two map records naming one target in different spellings: the target is
// written once per entry record.
TEST_F(MapEntryRoad, ATargetNamedByManyRecordsIsWrittenOncePerRecord) {
  make_table("SOURCE.DB", {{kA, 5, "Id"}, {kA, 20, "Name"}}, 0, {});
  make_table("T1.DB", {{kA, 5, "Id"}, {kA, 20, "Name"}}, 0, {});
  make_map({{"Id", "Id", "T1"}, {"Name", "Name", "t1.db"}, {"Name", "Name", "./T1"}});
  type_record({"A1", "Alpha"}, false);
  type_record({"B2", "Beta"}, true);
  keys({kKeyF2});
  EXPECT_EQ(modes::multitable_entry_start("SOURCE", "MAP"), 0);
  EXPECT_EQ(mode(), modes::kMainMode);
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  EXPECT_EQ(rows_on_disk(db("T1.DB")), (std::vector<Row>{{"A1", "Alpha"}, {"B2", "Beta"}}));
  EXPECT_FALSE(fs::exists(storage::answer_table_path(1))) << "no violation, no key-violation table";
}

// A target shown on the desktop comes forward, in front of the images laid
// over it, showing its new records.
TEST_F(MapEntryRoad, ATargetOnTheDesktopComesForwardWithItsNewRecords) {
  make_tables();
  ASSERT_EQ(views::add_table_image(db("T1.DB")), views::kAddDone);
  ASSERT_EQ(views::add_table_image(db("CUSTOMER.DB")), views::kAddDone);
  type_record({"A1", "Alpha", "10"}, false);
  type_record({"C3", "Gamma", "30"}, true);
  keys({kKeyF2});
  EXPECT_EQ(modes::multitable_entry_start("SOURCE", "MAP"), 0);
  EXPECT_EQ(mode(), modes::kMainMode);
  const views::ViewsState& vs = views::views_state();
  ASSERT_EQ(vs.image_count, 2);
  EXPECT_EQ(vs.images[0].table_slot, storage::find_open_table(db("T1.DB")));
  EXPECT_EQ(vs.current_image_index, 0);
  EXPECT_EQ(views::image_record_count(0), 2);
  const test_support::CellPos gamma = h_.find_text("Gamma");
  ASSERT_TRUE(gamma.found()) << h_.snapshot();
  EXPECT_EQ(h_.owner_at(gamma.col, gamma.row), uint16_t(vs.images[0].window));
  EXPECT_TRUE(h_.internal_errors().empty());
}

// A refused map table is put before the user and nothing starts.
TEST_F(MapEntryRoad, ARefusedMapTableIsShownAndNoEntryStarts) {
  make_tables();
  fs::remove(db("T2.DB"));
  EXPECT_EQ(modes::multitable_entry_start("SOURCE", "MAP"), 0);
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(last_text(), storage::private_path("T2.db") + " target table not found");
  ASSERT_EQ(views::views_state().image_count, 1);
  EXPECT_EQ(views::views_state().images[0].table_slot, storage::find_open_table(db("MAP.DB")));
  EXPECT_EQ(storage::find_open_table(db("SOURCE.DB")), -1);
}

// The source or the map table missing, or its password not given at the
// prompt: no entry starts, Main is set, nothing is held; a table that
// could not be opened answers 0, a refused password -1.
TEST_F(MapEntryRoad, ATableThatCannotBeOpenedAndARefusedPasswordAnswerApart) {
  struct Case {
    const char* what;
    const char* removed;     // deleted after the tables are made
    const char* enciphered;  // given a password the session lacks
    int result;
  };
  const Case cases[] = {
      {"source missing", "SOURCE.DB", nullptr, 0},
      {"map missing", "MAP.DB", nullptr, 0},
      {"source password refused", nullptr, "SOURCE.DB", -1},
      {"map password refused", nullptr, "MAP.DB", -1},
  };
  uint8_t key[4];
  storage::password_key("Qz7kite", key);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : {"T1.DB", "T1.PX", "T2.DB", "T2.PX", "SOURCE.DB", "MAP.DB"}) fs::remove(db(f));
    make_tables();
    if (c.removed) fs::remove(db(c.removed));
    if (c.enciphered) {
      ASSERT_TRUE(storage::rewrite_table_cipher(db(c.enciphered), key, {}).ok());
      keys({kKeyEsc});  // leaves the password prompt
    }
    sys::set_interface_mode(modes::kEditMode);
    EXPECT_EQ(modes::multitable_entry_start("SOURCE", "MAP"), c.result);
    EXPECT_EQ(mode(), modes::kMainMode);
    EXPECT_EQ(views::views_state().image_count, 0);
    for (const char* t : {"SOURCE.DB", "MAP.DB"}) EXPECT_EQ(storage::find_open_table(db(t)), -1) << t;
    EXPECT_FALSE(fs::exists(storage::answer_table_path(0))) << "no entry table was made";
    EXPECT_TRUE(h_.internal_errors().empty());
  }
}

// Without query forms in front of the desktop no map table can be built;
// the query engine's check of the forms is not there yet.
TEST_F(MapEntryRoad, NoMapTableIsBuiltWithoutQueryForms) {
  make_tables();
  EXPECT_EQ(modes::check_query_forms_for_map(), 0);
  EXPECT_EQ(last_text(), "No query forms on work space");
  EXPECT_EQ(views::add_table_image(db("T1.DB")), views::kAddDone);
  EXPECT_EQ(modes::build_map_table_from_query("NEWSRC", "NEWMAP"), -1);
  EXPECT_EQ(last_text(), "No query forms on work space");
  EXPECT_FALSE(fs::exists(db("NEWMAP.DB")));
  EXPECT_FALSE(fs::exists(db("NEWSRC.DB")));
}

// Query forms in front (images marked as query forms here, the query layer
// not being there to place them): each must hold one row; then the query
// engine is asked, which refuses everything until it comes.
TEST_F(MapEntryRoad, EachQueryFormMustHoldOneRowBeforeTheQueryEngineIsAsked) {
  make_table("ONE.DB", {{kA, 5, "Id"}}, 0, {{"a"}});
  make_table("TWO.DB", {{kA, 5, "Id"}}, 0, {{"a"}, {"b"}});
  struct Case {
    std::vector<std::string> forms;
    std::string text;
  };
  const Case cases[] = {{{"ONE.DB", "TWO.DB"}, "Only one row in query form may be used"},
                        {{"TWO.DB"}, "Only one row in query form may be used"},
                        {{"ONE.DB", "ONE.DB"}, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forms.size());
    ASSERT_EQ(modes::clear_all_images(), 0);
    for (const std::string& f : c.forms) {
      ASSERT_EQ(views::add_table_image(db(f)), views::kAddDone);
      views::views_state().images[size_t(views::views_state().image_count - 1)].form_number = 101;
    }
    const size_t shown = h_.shown_texts().size();
    EXPECT_EQ(modes::check_query_forms_for_map(), 0);
    if (c.text.empty()) EXPECT_EQ(h_.shown_texts().size(), shown);
    else EXPECT_EQ(last_text(), c.text);
  }
}

// A target protected by a password the session does not know: the posting
// is refused and no target gets a record; DataEntry goes on.
TEST_F(MapEntryRoad, ATargetWhosePasswordTheSessionLacksIsRefusedWithNothingWritten) {
  make_tables();
  uint8_t key[4];
  storage::password_key("Qz7kite", key);
  ASSERT_TRUE(storage::rewrite_table_cipher(db("T2.DB"), key, {}).ok());
  type_entries();
  EXPECT_EQ(modes::multitable_entry_start("SOURCE", "MAP"), 0);
  EXPECT_EQ(mode(), modes::kDataEntryMode);
  bool refused = false;
  for (const test_support::CapturedMessage& m : h_.messages())
    refused = refused || m.number == modes::kMsgTargetPassword;
  EXPECT_TRUE(refused);
  EXPECT_EQ(storage::find_open_table(db("T1.DB")), -1);
  EXPECT_EQ(storage::find_open_table(db("T2.DB")), -1);
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  EXPECT_TRUE(rows_on_disk(db("T1.DB")).empty());
  // The password known, the enciphered target reads back unchanged.
  storage::storage_state().tables.known_passwords.assign(key, key + 4);
  EXPECT_EQ(rows_on_disk(db("T2.DB")), (std::vector<Row>{{"B2", "99"}}));
}

// From the main menu, Modify > MultiEntry > Entry with the source and map
// tables named at its prompts: two records typed, DO-IT!, and both keyed
// targets hold them, checked clean from disk.
TEST_F(MapEntryRoad, TheMainMenusMultiEntryPostsTheTypedRecordsIntoBothTargets) {
  make_tables();
  menu_entry();
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kMainMode);
  for (int e : h_.internal_errors()) ADD_FAILURE() << "internal error " << e;
  EXPECT_FALSE(fs::exists(storage::answer_table_path(1))) << "no key was taken";
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  EXPECT_EQ(rows_on_disk(db("T1.DB")), (std::vector<Row>{{"A1", "Alpha"}, {"C3", "Gamma"}}));
  EXPECT_EQ(rows_on_disk(db("T2.DB")), (std::vector<Row>{{"A1", "10"}, {"B2", "99"}, {"C3", "30"}}));
}

// The program killed with SIGKILL in the middle of a posting started from
// the main menu, on the shared directory, after the first entry record reached both targets and
// before the second reached any: another user's process then takes a full
// lock on every table of the entry, and every target passes the storage
// engine's check holding its old records and the first entry's.
int g_writes_left = 0;
int (*g_real_write)(int16_t, const uint8_t*) = nullptr;
int write_then_die(int16_t target, const uint8_t* record) {
  if (g_writes_left-- == 0) ::kill(::getpid(), SIGKILL);
  return g_real_write(target, record);
}

TEST_F(MapEntryRoad, AKillInTheMiddleOfThePostingLeavesEveryTargetLockableAndClean) {
  make_tables();
  const std::string sys_dir = (dir_.path() / "sys").string() + "/";
  fs::create_directories(sys_dir);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    namespace share = storage::share;
    share::share_configure(1, sys_dir, "entry", storage::open_table_capacity());
    if (share::netfile_join() < 0) ::_exit(2);
    share::install_open_table_locks();
    if (share::lock_private_directory((dir_.path() / "private").string() + "/") != 0 ||
        share::claim_working_directory(dir_.path().string() + "/") != 0)
      ::_exit(2);
    modes::MapEntryHooks& hooks = modes::modes_state().map_entry.hooks;
    g_real_write = hooks.write_target_record;
    hooks.write_target_record = write_then_die;
    g_writes_left = 2;
    menu_entry();
    h_.run_desktop();
    ::_exit(3);  // the posting ended without the kill
  }
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 3000 && done == 0; ++i) {  // 30 s at most
    done = ::waitpid(child, &status, WNOHANG);
    if (done == 0) ::usleep(10000);
  }
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the entry did not reach its posting";
  }
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit " << WEXITSTATUS(status);
  share_test::Member other;
  const std::string other_private = (dir_.path() / "other").string() + "/";
  fs::create_directories(other_private);
  ASSERT_GT(other.send("setup " + sys_dir + " " + other_private + " other"), 0);
  ASSERT_EQ(other.send("work " + dir_.path().string() + "/"), 0);
  for (const char* t : {"T1.DB", "T2.DB", "SOURCE.DB", "MAP.DB"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(other.send("lock " + db(t) + " 0"), 0);
    EXPECT_EQ(other.send("unlock " + db(t) + " 0"), 0);
  }
  const std::vector<Row> t1 = rows_on_disk(db("T1.DB")), t2 = rows_on_disk(db("T2.DB"));
  EXPECT_EQ(t1, (std::vector<Row>{{"A1", "Alpha"}}));
  EXPECT_EQ(t2, (std::vector<Row>{{"A1", "10"}, {"B2", "99"}}));
}

// With another user on the shared directory: the targets are free for a
// full lock once the posting is done.
class SharedMapEntryRoad : public MapEntryRoad {
 protected:
  void SetUp() override {
    MapEntryRoad::SetUp();
    app_test::join_shared_desk(dir_.path(), "entry", &other_);
  }
  void TearDown() override {
    (void)storage::share::net_release_all();
    MapEntryRoad::TearDown();
  }
  int other_full_lock(const std::string& table) {
    const int r = other_.send("lock " + db(table) + " 0");
    if (r == 0) {
      EXPECT_EQ(other_.send("unlock " + db(table) + " 0"), 0);
    }
    return r;
  }
  share_test::Member other_;
};

TEST_F(SharedMapEntryRoad, TheTargetsAreFreeForAnotherUsersFullLockAfterThePosting) {
  make_tables();
  type_entries();
  EXPECT_EQ(modes::multitable_entry_start("SOURCE", "MAP"), 0);
  EXPECT_EQ(mode(), modes::kMainMode);
  for (const char* t : {"T1.DB", "T2.DB", "SOURCE.DB", "MAP.DB"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(other_full_lock(t), 0);
  }
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  EXPECT_EQ(rows_on_disk(db("T1.DB")), (std::vector<Row>{{"A1", "Alpha"}, {"C3", "Gamma"}}));
}

// Another user writing to a target: the posting cannot hold it, says who
// does, and writes nothing anywhere; DataEntry goes on.
TEST_F(SharedMapEntryRoad, ATargetAnotherUserWritesToRefusesThePostingWithNothingWritten) {
  make_tables();
  ASSERT_EQ(other_.send("lock " + db("T2.DB") + " g"), 0);
  type_entries();
  EXPECT_EQ(modes::multitable_entry_start("SOURCE", "MAP"), 0);
  EXPECT_EQ(mode(), modes::kDataEntryMode);
  bool told = false;
  for (const test_support::CapturedMessage& m : h_.messages()) told = told || m.number == modes::kMsgTableLockedBy;
  EXPECT_TRUE(told);
  EXPECT_EQ(other_.send("unlock " + db("T2.DB") + " g"), 0);
  EXPECT_EQ(other_full_lock("T1.DB"), 0) << "the target opened before the refusal was given back";
  ASSERT_EQ(storage::close_all_open_tables(), 0);
  EXPECT_TRUE(rows_on_disk(db("T1.DB")).empty());
  EXPECT_EQ(rows_on_disk(db("T2.DB")), (std::vector<Row>{{"B2", "99"}}));
}

// A table viewed beside the entry (a lookup's 'w' lock) keeps another
// user from a full lock until DO-IT! or Cancel gives the view locks back;
// the entry's own source and map tables are released with the entry.
TEST_F(SharedMapEntryRoad, DoItAndCancelGiveTheViewLocksBack) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "Cancel" : "DO-IT!");
    for (const char* f : {"T1.DB", "T1.PX", "T2.DB", "T2.PX", "SOURCE.DB", "MAP.DB", "LOOKUP.DB"}) fs::remove(db(f));
    make_tables();
    make_table("LOOKUP.DB", {{kA, 5, "Id"}}, 0, {{"A1"}});
    int16_t lookup = -1;
    ASSERT_EQ(views::open_view_table(db("LOOKUP.DB"), &lookup), 0);
    EXPECT_NE(other_full_lock("LOOKUP.DB"), 0) << "the view lock is held";
    type_record({"A1", "Alpha", "10"}, true);
    if (cancel) keys({kKeyF10, 'C'});
    else keys({kKeyF2});
    EXPECT_EQ(modes::multitable_entry_start("SOURCE", "MAP"), 0);
    EXPECT_EQ(mode(), modes::kMainMode);
    EXPECT_EQ(storage::find_open_table(db("LOOKUP.DB")), -1);
    for (const char* t : {"LOOKUP.DB", "SOURCE.DB", "MAP.DB", "T1.DB"}) EXPECT_EQ(other_full_lock(t), 0) << t;
    EXPECT_TRUE(h_.internal_errors().empty());
    ASSERT_EQ(storage::close_all_open_tables(), 0);
    EXPECT_EQ(views::views_state().image_count, 0);
    EXPECT_EQ(rows_on_disk(db("T1.DB")), cancel ? std::vector<Row>{} : (std::vector<Row>{{"A1", "Alpha"}}));
  }
}

// A table on the shared directory when every lock slot is taken: internal
// error 10201, status 2, and the older table of the name is left whole.
TEST_F(SharedMapEntryRoad, ATableCreatedOnASharedDirectoryWithoutALockSlotIsRefusedUntouched) {
  make_table("OLD.DB", {{kA, 5, "Id"}}, 0, {{"A1"}, {"B2"}});
  std::vector<size_t> filled;
  for (size_t i = 0; i < storage::share::share_state().slots.size(); ++i) {
    storage::share::TableLockSlot& slot = storage::share::share_state().slots[i];
    if (slot.used) continue;
    slot.used = true;
    slot.path = "/nowhere/taken" + std::to_string(i);
    filled.push_back(i);
  }
  int16_t t = -1;
  EXPECT_EQ(tools::create_table_file(db("OLD.DB"), {{kA, 9, "Name"}}, 0, &t), tools::kCreateNoLockSlot);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(h_.internal_errors(), (std::vector<int>{tools::kInternalNoLockSlot}));
  for (size_t i : filled) storage::share::share_state().slots[i] = storage::share::TableLockSlot{};
  EXPECT_EQ(rows_on_disk(db("OLD.DB")), (std::vector<Row>{{"A1"}, {"B2"}}));
  // With a slot free the table is made, held under its slot.
  ASSERT_EQ(tools::create_table_file(db("OLD.DB"), {{kA, 9, "Name"}}, 0, &t), tools::kCreateDone);
  EXPECT_GE(storage::open_table_entry(t)->lock_slot, 0);
  EXPECT_EQ(storage::release_table(t), 0);
  EXPECT_EQ(other_full_lock("OLD.DB"), 0);
  EXPECT_TRUE(rows_on_disk(db("OLD.DB")).empty());
}

}  // namespace
