// tests/app/script_requests_road_test.cpp: a compiled program driving the
// desktop through its action requests, through the program's own wiring and
// the built resource file: the script is compiled by the built rkc, loaded
// and started as the program starts a program, and its statements are the
// desktop's input. It enters Edit, moves through CUSTOMER with SCAN, assigns
// a field where a condition holds and ends with DO-IT!; the table holds the
// change afterwards and passes the storage engine's consistency check.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/demo_tables.h"
#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "modes/script_requests.h"
#include "storage/directories.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/table_check.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "tests/app/run_support.h"
#include "tests/app/shared_road_support.h"
#include "tests/support/form_writer.h"
#include "tools/data_entry.h"
#include "tools/table_creation.h"
#include "tests/app/shared_desk_support.h"
#include "storage/share/net_file.h"
#include "storage/share/share_state.h"
#include "system/keyboard.h"
#include "tests/modes/main_mode_support.h"
#include "views/form_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"
#include "vm/expr_opcodes.h"
#include "vm/input_loop.h"
#include "vm/program_loader.h"
#include "vm/vm_state.h"

namespace {

namespace fs = std::filesystem;
using modes_test::MainModeDesk;
using namespace modes::main_keys;

constexpr unsigned kBuildStampOffset = 212;

int mode() { return sys::system_state().startup.interface_mode; }

std::string alpha(int16_t t, int32_t record, int field) {
  EXPECT_EQ(storage::goto_record_number(t, record), 0);
  const storage::FieldDescriptor& f = storage::open_table_entry(t)->fields[size_t(field - 1)];
  const char* p = reinterpret_cast<const char*>(storage::refresh_record_pointer(t) + f.offset);
  return std::string(p, strnlen(p, f.width));
}

class ScriptRequestRoad : public MainModeDesk {
 protected:
  // CUSTOMER viewed through a form file with an ORDERS detail below its
  // fields (linked on the customer, or not), F7 and F4 into the detail:
  // *detail is the active form, the detail's.
  void enter_orders_detail(bool linked, views::FormInstance** detail) {
    view("CUSTOMER");
    desk_turns();
    const int16_t customers = table_named("CUSTOMER.DB");
    ASSERT_GE(customers, 0);
    test_support::FormSpec spec = test_support::master_detail_form(
        storage::hdr_u32(storage::open_table_entry(customers)->header.data(), 96), test_support::place(2, 2, 25, 1),
        "ORDERS", 8);
    if (!linked) spec.details[0].links.clear();
    spec.pages[0].data.insert(spec.pages[0].data.begin(), test_support::place(1, 2, 6, 0));
    ASSERT_TRUE(
        test_support::write_bytes((dir_.path() / "CUSTOMER.F").string(), test_support::write_form(spec).bytes));
    keys({kKeyF7, kKeyF4});
    desk_turns();
    *detail = views::form_view_state().active_form;
    ASSERT_NE(*detail, nullptr);
    ASSERT_EQ((*detail)->detail_number, 1);
  }
  // NAME.SC compiled by the built rkc in the fixture's directory, then
  // loaded and started: its statements are the desktop's next input.
  void start_program(const std::string& name, const std::string& source) {
    std::ofstream(dir_.path() / (name + ".sc")) << source;
    const test_support::RunResult r = app_test::run_rkc(dir_, {"-co", name + ".sc"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string dlm = (dir_.path() / (name + ".DLM")).string();
    ASSERT_TRUE(fs::exists(dlm));
    ASSERT_TRUE(vm::program_load(dlm, false, sys::param_word(kBuildStampOffset), false).ok());
    ASSERT_EQ(vm::program_start(), 0);
    vm::set_run_mode(vm::kRunStatementsMode);
  }
  // CUSTOMER viewed and the key pressed that leads to the mode: its table.
  int16_t customers_in(int key, int edit_mode) {
    view("CUSTOMER");
    keys({key});
    desk_turns();
    EXPECT_EQ(mode(), edit_mode);
    return table_named("CUSTOMER.DB");
  }
  // Turns of the desktop until the program has handed over all it asks.
  void run_program() {
    for (int guard = 0; guard < 8 && vm::vm_state().interp.run_mode == vm::kRunStatementsMode; ++guard) desk_turns();
  }
};

// The current event made a script's action request, its arguments in the
// request record, and the desktop's dispatcher performing it.
int action_request(int code, int32_t record = -1, int16_t field = -1) {
  sys::EventRecord& e = sys::keyboard_state().current;
  e = sys::EventRecord{};
  e.kind = sys::kEventAction;
  e.word[0] = uint16_t(code);
  vm::vm_state().request = vm::ScriptRequest{4, int16_t(code), -1, record, field};
  return modes::main_command_dispatch();
}

std::vector<std::string> names_of(int16_t t) {
  std::vector<std::string> out;
  for (uint32_t n = 1; n <= storage::table_record_count(t); ++n) out.push_back(alpha(t, int32_t(n), 2));
  return out;
}

// In Edit the assignment writes the table at once; in CoEdit it takes the
// record in hand (locked) and the scan's move to the next record posts it.
// Either way DO-IT! ends the mode with every change in the table.
class ScriptRoad : public ScriptRequestRoad, public ::testing::WithParamInterface<const char*> {};

TEST_P(ScriptRoad, AProgramMovesThroughATableEditsAFieldAndPostsIt) {
  {
    const std::string mode_key = GetParam();
    view("CUSTOMER");
    desk_turns();
    ASSERT_EQ(mode(), modes::kMainMode);
    const int16_t t = table_named("CUSTOMER.DB");
    ASSERT_GE(t, 0);
    const std::vector<std::string> before = names_of(t);
    start_program("branches",
                  mode_key +
                      "\n"
                      "SCAN\n"
                      "  IF [City] = \"Leeds\" OR [City] = \"York\" THEN\n"
                      "    [Name] = [Name] + \" (North)\"\n"
                      "  ENDIF\n"
                      "ENDSCAN\n"
                      "DOIT\n");
    run_program();
    EXPECT_EQ(mode(), modes::kMainMode) << "DO-IT! ended the edit";
    std::vector<std::string> expected;
    for (size_t i = 0; i < before.size(); ++i) {
      const std::string city = app::demo_customers()[i].city;
      std::string name = before[i];
      if (city == "Leeds" || city == "York") name += " (North)";
      expected.push_back(name.substr(0, storage::open_table_entry(t)->fields[1].width));
    }
    EXPECT_EQ(names_of(t), expected);
    EXPECT_EQ(views::views_state().images[0].current_record, 6) << "the scan ended on the last record";
    storage::TableCheckReport report;
    const platform::Status s = storage::table_check(t, &report);
    EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
    EXPECT_EQ(report.records, 6u);
    EXPECT_TRUE(h_.internal_errors().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(EditAndCoedit, ScriptRoad, ::testing::Values("EDITKEY", "COEDITKEY"));

// The same as the product runs it: the built program started on the
// compiled file, its desktop in Main mode, the script viewing the table
// through the main menu's keys before it edits.
TEST_F(ScriptRequestRoad, TheBuiltProgramRunsTheScriptOnItsDesktop) {
  std::ofstream(dir_.path() / "north.sc") << "MENU \"V\" \"customer\" ENTER\n"
                                             "EDITKEY\n"
                                             "SCAN\n"
                                             "  IF [City] = \"Leeds\" THEN\n"
                                             "    [Name] = \"Leeds Branch\"\n"
                                             "  ENDIF\n"
                                             "ENDSCAN\n"
                                             "DOIT\n";
  const test_support::RunResult c = app_test::run_rkc(dir_, {"-co", "north.sc"});
  ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
  app_test::write_cnf_with_mode(dir_.path(), 2);
  const test_support::RunResult r = app_test::run_headless(dir_, {"north"});
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("no current image"), std::string::npos) << r.out;
  int16_t t = -1;
  ASSERT_EQ(storage::open_table_default((dir_.path() / "CUSTOMER.DB").string(), &t), storage::kOpenOk);
  std::vector<std::string> expected;
  for (const app::DemoCustomer& d : app::demo_customers())
    expected.push_back(std::string(d.city) == "Leeds" ? "Leeds Branch" : d.name);
  EXPECT_EQ(names_of(t), expected);
  storage::TableCheckReport report;
  const platform::Status s = storage::table_check(t, &report);
  EXPECT_TRUE(s.ok()) << s.what << ": " << report.detail;
}

// The desktop sharing its directory with another user's process.
class SharedScriptRoad : public ScriptRequestRoad {
 protected:
  void SetUp() override {
    ScriptRequestRoad::SetUp();
    app_test::join_shared_desk(dir_.path(), "scripter", &other_);
  }
  void TearDown() override {
    (void)storage::share::net_release_all();
    ScriptRequestRoad::TearDown();
  }
  share_test::Member other_;
};

// A value list copied onto a CoEdit record not in hand on a shared table:
// the record is found again by its key first; changed meanwhile (-2) or
// gone (-3) it is refused and nothing is written.
TEST_F(SharedScriptRoad, AValueListIsRefusedWhenTheShownRecordChangedOrWentMeanwhile) {
  const int16_t t = customers_in(kKeyAltF9, modes::kCoEditMode);
  ASSERT_GE(t, 0);
  modes::ScriptRequestHooks& k = modes::script_request_state().hooks;
  const modes::ScriptRequestHooks wired = k;
  k.value_list_next = [](int field, modes::RequestValue* out) {
    static const char* const kList[] = {"C101", "Copied", "Hull"};
    if (field > 3) return -1;
    out->text = kList[field - 1];
    return 0;
  };
  const auto request = [] {
    sys::EventRecord& e = sys::keyboard_state().current;
    e = sys::EventRecord{};
    e.kind = sys::kEventAction;
    e.word[0] = uint16_t(modes::kActCopyValues);
    return modes::main_command_dispatch();
  };
  // Another writer's change to the record the image shows (as the engine
  // sees a post of another user): the name differs now.
  ASSERT_EQ(storage::goto_record_number(t, 1), 0);
  std::vector<uint8_t> rec(storage::refresh_record_pointer(t),
                           storage::refresh_record_pointer(t) + storage::table_record_size(t));
  const storage::FieldDescriptor& name = storage::open_table_entry(t)->fields[1];
  std::memcpy(rec.data() + name.offset, "Harbour Ltd\0", 12);
  ASSERT_GE(storage::keyed_write_record(t, rec.data()), 0);
  EXPECT_EQ(request(), -2);
  EXPECT_EQ(alpha(t, 1, 2), "Harbour Ltd");
  ASSERT_EQ(storage::delete_matching_record(t, rec.data()), 0);
  EXPECT_EQ(request(), -3);
  EXPECT_EQ(storage::table_record_count(t), 5u);
  k = wired;
}

// A script's Edit or CoEdit of a table another user is viewing is refused
// with the lock messages naming that user, and nothing of the attempt stays
// behind: no open table, no lock (the other user can take a write lock).
TEST_F(SharedScriptRoad, EditingATableAnotherUserViewsIsRefusedAndLeavesNothingBehind) {
  const std::string orders = (dir_.path() / "ORDERS.DB").string();
  // Edit wants the table whole; CoEdit is refused while the other user
  // holds it whole.
  struct Case {
    const char* what;
    int code;
    const char* other_letter;
  };
  for (const Case& c : {Case{"Edit under a view", modes::kActEditTable, "w"},
                        Case{"CoEdit under a full lock", modes::kActCoeditTable, "0"}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(other_.send("lock " + orders + " " + c.other_letter), 0);
    const int other = other_.send("session");
    sys::set_interface_mode(modes::kMainMode);
    vm::vm_state().events.event_text = orders;
    sys::EventRecord& e = sys::keyboard_state().current;
    e = sys::EventRecord{};
    e.kind = sys::kEventAction;
    e.word[0] = uint16_t(c.code);
    EXPECT_EQ(modes::main_command_dispatch(), -1);
    EXPECT_EQ(mode(), modes::kMainMode);
    ASSERT_FALSE(h_.messages().empty());
    EXPECT_EQ(h_.messages().back().number, 348);
    EXPECT_EQ(storage::share::share_state().lock_owner, other);
    EXPECT_EQ(storage::share::share_state().last_message_text, "The table is locked by other");
    EXPECT_EQ(table_named("ORDERS.DB"), -1) << "the table was released";
    EXPECT_EQ(views::views_state().image_count, 0);
    EXPECT_EQ(other_.send("unlock " + orders + " " + c.other_letter), 0);
    EXPECT_EQ(other_.send("lock " + orders + " g"), 0) << "no lock of this user stands in the way";
    EXPECT_EQ(other_.send("unlock " + orders + " g"), 0);
  }
}


// A script's cancel request in DataEntry gives up the entry as DataEntry's
// own Cancel does: the entry image and its table go, nothing reaches the
// table the entry stood for, and the desktop is in Main mode again; in Edit
// the changes made so far are undone.
TEST_F(ScriptRequestRoad, ACancelRequestGivesUpTheEntryOrTheEditOfTheMode) {
  const auto cancel_request = [] { return action_request(modes::kActCancelMode); };
  view("CUSTOMER");
  desk_turns();
  const int16_t t = table_named("CUSTOMER.DB");
  ASSERT_GE(t, 0);
  const std::vector<std::string> before = names_of(t);
  const int16_t entry = tools::create_temp_like_table(t, 0);
  ASSERT_GE(entry, 0);
  const std::string entry_path = storage::open_table_entry(entry)->name;
  ASSERT_EQ(tools::add_entry_table_image(entry, "CUSTOMER"), 0);
  ASSERT_EQ(views::views_state().image_count, 2);
  sys::set_interface_mode(modes::kDataEntryMode);
  EXPECT_EQ(cancel_request(), 0);
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(views::views_state().image_count, 1);
  EXPECT_EQ(views::views_state().images[0].table_slot, t);
  EXPECT_EQ(storage::find_open_table(entry_path), -1);
  EXPECT_FALSE(fs::exists(entry_path)) << entry_path;
  EXPECT_EQ(names_of(t), before);

  // Edit: a name changed through the keys, then the script cancels.
  keys({kKeyF9});
  desk_turns();
  ASSERT_EQ(mode(), modes::kEditMode);
  keys({kKeyRight, kKeyRight});
  type("X");
  keys({kKeyDown});
  desk_turns();
  ASSERT_NE(names_of(t), before);
  EXPECT_EQ(cancel_request(), 0);
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(names_of(t), before);
  EXPECT_TRUE(h_.internal_errors().empty());
}


// A move to a field of the current image, with no image named, first
// brings the image in line with its shared table: after another user
// deleted a record the image stands on the table's last record as it is
// now, not on a record that no longer exists.
class ScriptMoveRoad : public app_test::SharedRoad {
 protected:
  void TearDown() override {
    views::wait_state().statement_scope = scopes_[0];
    views::wait_state().level_scope = scopes_[1];
    SharedRoad::TearDown();
  }
  int16_t scopes_[2] = {views::wait_state().statement_scope, views::wait_state().level_scope};
};

TEST_F(ScriptMoveRoad, AFieldMoveSeesTheSharedTableAsItIsNow) {
  auto b = other_user(false, 3);
  view_and_go_to(3);
  remove(b.get(), 1);
  views::wait_state().statement_scope = 5;
  views::wait_state().level_scope = 5;
  EXPECT_EQ(action_request(modes::kActMoveTo, -1, 2), 0);
  EXPECT_EQ(storage::table_record_count(image().table_slot), 2u);
  EXPECT_EQ(image().current_record, 2);
  EXPECT_EQ(image().current_column, 2);
  EXPECT_TRUE(h_.internal_errors().empty());
}


// A move in the detail region of a form read from its file, as the form
// view sets it up: the detail's image is a hidden slot above the desktop's
// images, and the move lands on the master's second order.
TEST_F(ScriptRequestRoad, AMoveInTheDetailOfAFormFileReachesItsHiddenImage) {
  views::FormInstance* detail = nullptr;
  ASSERT_NO_FATAL_FAILURE(enter_orders_detail(true, &detail));
  ASSERT_GE(detail->image, views::views_state().image_count) << "a hidden slot";
  ASSERT_EQ(detail->group_count, 2) << "C101's two orders";
  const int32_t first = detail->group_first;
  EXPECT_EQ(action_request(modes::kActMoveInDetail, 2, 1), 0);
  EXPECT_EQ(detail->current_record, first + 1);
  EXPECT_EQ(detail->first_shown, first + 1);
  EXPECT_EQ(views::views_state().images[size_t(detail->image)].current_record, first + 1);
  EXPECT_EQ(alpha(detail->table, detail->current_record, 3), "Deck brush");
  // The record requests move the detail within the group; the master stays
  // on C101.
  struct Case {
    const char* what;
    int code;
    int32_t record_arg;
    int32_t detail_after;
    uint8_t end_after;
  };
  const Case cases[] = {
      {"first", modes::kActFirstRecord, -1, first, modes::kInsideTable},
      {"next", modes::kActNextRecord, -1, first + 1, modes::kInsideTable},
      {"next at the group's last", modes::kActNextRecord, -1, first + 1, modes::kInsideTable},
      {"first again", modes::kActFirstRecord, -1, first, modes::kInsideTable},
      {"skip one on", modes::kActSkip, 1, first + 1, modes::kInsideTable},
      {"skip past the group", modes::kActSkip, 5, first + 1, modes::kPastLast},
      {"skip before it", modes::kActSkip, -5, first, modes::kBeforeFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)action_request(c.code, c.record_arg);
    EXPECT_EQ(detail->current_record, c.detail_after);
    EXPECT_EQ(views::views_state().images[size_t(detail->image)].current_record, c.detail_after);
    EXPECT_EQ(modes::end_of_table_byte(0), c.end_after);
    EXPECT_EQ(views::views_state().images[0].current_record, 1) << "the master stays on C101";
    EXPECT_EQ(views::form_view_state().active_form, detail);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

// An unlinked detail shows every record of its table: the record requests
// count the detail's records, not the master's.
TEST_F(ScriptRequestRoad, TheRecordRequestsOfAnUnlinkedDetailCountItsOwnRecords) {
  views::FormInstance* detail = nullptr;
  ASSERT_NO_FATAL_FAILURE(enter_orders_detail(false, &detail));
  const int16_t customers = table_named("CUSTOMER.DB");
  ASSERT_EQ(detail->link_count, 0);
  const int32_t masters = int32_t(storage::table_record_count(customers));
  const int32_t orders = int32_t(storage::table_record_count(detail->table));
  ASSERT_GT(orders, masters + 1) << "the fixture needs more orders than customers";
  (void)action_request(modes::kActSkip, masters - detail->current_record);
  ASSERT_EQ(detail->current_record, masters);
  EXPECT_EQ(modes::request_next_record(), modes::kQueueOk);
  EXPECT_EQ(action_request(modes::kActNextRecord, -1), 0);
  EXPECT_EQ(detail->current_record, masters + 1);
  (void)action_request(modes::kActSkip, orders);
  EXPECT_EQ(detail->current_record, orders);
  EXPECT_EQ(modes::request_next_record(), modes::kQueueAtLast);
  EXPECT_EQ(views::views_state().images[0].current_record, 1) << "the master stays on its record";
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
