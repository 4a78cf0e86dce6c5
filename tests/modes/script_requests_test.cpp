// tests/modes/script_requests_test.cpp: a script's action requests as the
// desktop performs them through main_command_dispatch and the program's own
// wiring: the request codes with their effects, statuses and RETVAL, the
// skip arithmetic at the table's ends, the WAIT scopes that bound a move,
// and the gates an assignment passes in Edit (field rights, validity).
#include "modes/modes_state.h"
#include "modes/script_requests.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "modes/main_mode.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "tests/modes/coedit_form_support.h"
#include "tests/modes/main_mode_support.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/locate.h"
#include "views/validity.h"
#include "views/views_state.h"
#include "views/wait_levels.h"
#include "vm/input_loop.h"
#include "vm/value_cell.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace {

using modes_test::MainModeDesk;
using namespace modes::main_keys;

int mode() { return sys::system_state().startup.interface_mode; }
views::ViewsState& vs() { return views::views_state(); }
views::ImageRecord& image(int i) { return vs().images[size_t(i)]; }

// The current event made the action request, its arguments in the request record.
void request(int code, int img = -1, int32_t record = -1, int16_t field = -1) {
  sys::EventRecord& e = sys::keyboard_state().current;
  e = sys::EventRecord{};
  e.kind = sys::kEventAction;
  e.word[0] = uint16_t(code);
  vm::ScriptRequest& r = vm::vm_state().request;
  r = vm::ScriptRequest{4, int16_t(code), int16_t(img), record, field};
}

struct Retval {
  bool set = false;
  uint16_t type = 0;
  int16_t value = 0;
};
Retval retval() {
  Retval r;
  bool blank = true;
  r.set = vm::variable_read("RETVAL", 0, &r.value, &blank, &r.type) == 0 && !blank;
  return r;
}
void clear_retval() {
  const int16_t none = -99;
  (void)vm::retval_set(vm::kTypeShort, &none, false);
}

std::string field_text(int16_t t, int32_t record, int field) {
  EXPECT_EQ(storage::goto_record_number(t, record), 0);
  const storage::FieldDescriptor& f = storage::open_table_entry(t)->fields[size_t(field - 1)];
  const char* p = reinterpret_cast<const char*>(storage::refresh_record_pointer(t) + f.offset);
  return std::string(p, strnlen(p, f.width));
}

// The items of an append request stand for the arrays the statement hands
// over (its statement is still to come): each item a row of values by field.
std::vector<std::vector<std::string>> g_items;
size_t g_item = 0;

class ScriptRequests : public MainModeDesk {
 protected:
  void SetUp() override {
    MainModeDesk::SetUp();
    set_scopes(5, 5);
  }
  void TearDown() override {
    set_scopes(5, 5);
    MainModeDesk::TearDown();
  }
  std::string db(const std::string& name) const { return (dir_.path() / name).string(); }
  void show(const std::string& name) { ASSERT_EQ(views::add_table_image(db(name)), views::kAddDone); }
  void set_scopes(int statement, int level) {
    views::wait_state().statement_scope = int16_t(statement);
    views::wait_state().level_scope = int16_t(level);
  }
  int dispatch(int code, int img = -1, int32_t record = -1, int16_t field = -1) {
    request(code, img, record, field);
    return modes::main_command_dispatch();
  }
  // CUSTOMER viewed and F9 pressed: Edit mode on its image (or another
  // key and the mode it leads to).
  void edit_customers(int key = kKeyF9, int edit_mode = modes::kEditMode) {
    view("CUSTOMER");
    keys({key});
    desk_turns();
    ASSERT_EQ(mode(), edit_mode);
    t_ = table_named("CUSTOMER.DB");
    ASSERT_GE(t_, 0);
  }
  // The same, with a validity check on City: it must not sort before "M".
  void edit_customers_with_city_check(int key = kKeyF9, int edit_mode = modes::kEditMode) {
    edit_customers(key, edit_mode);
    std::vector<views::FieldCheck>* checks = views::alloc_field_checks(t_);
    ASSERT_NE(checks, nullptr);
    const storage::FieldDescriptor& city = storage::open_table_entry(t_)->fields[2];
    (*checks)[2].low.assign(city.width, 0);
    (*checks)[2].low[0] = 'M';
  }
  // The two appending items of the append tests: an empty request, then
  // three items of which the second fails City's check.
  void append_three_items(int key, int edit_mode) {
    edit_customers_with_city_check(key, edit_mode);
    modes::ScriptRequestHooks& k = modes::script_request_state().hooks;
    const modes::ScriptRequestHooks wired = k;
    k.next_item = [] { return g_item < g_items.size() ? (++g_item, 0) : 1; };
    k.item_field_value = [](int field, modes::RequestValue* out) {
      const std::vector<std::string>& row = g_items[g_item - 1];
      if (size_t(field) > row.size()) return 1;
      out->text = row[size_t(field - 1)];
      out->blank = out->text.empty();
      return 0;
    };
    struct Case {
      const char* what;
      std::vector<std::vector<std::string>> items;
      int16_t retval;
      uint32_t records_after;
    };
    const Case cases[] = {
        {"an empty request", {}, 0, 6},
        {"the second of three refused",
         {{"C201", "Oban Traders", "Oban"}, {"C202", "Ayr Goods", "Ayr"}, {"C203", "Perth Mills", "Perth"}}, 1, 7},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      g_items = c.items;
      g_item = 0;
      clear_retval();
      EXPECT_EQ(dispatch(modes::kActAppendRecords), c.retval);
      EXPECT_EQ(retval().value, c.retval);
      EXPECT_EQ(retval().type, vm::kTypeShort);
      EXPECT_EQ(storage::table_record_count(t_), c.records_after);
      EXPECT_EQ(g_item, g_items.size()) << "every item was consumed";
    }
    EXPECT_EQ(field_text(t_, 7, 2), "Oban Traders");
    k = wired;
    EXPECT_TRUE(h_.internal_errors().empty());
  }
  int16_t t_ = -1;
};

// Each code reaches its handler: what it did to the desktop, what it left
// in table_status and in RETVAL.
TEST_F(ScriptRequests, EachRequestCodeReachesItsHandlerWithItsStatusAndRetval) {
  struct Case {
    const char* what;
    int code;
    int32_t start_record;  // the image's current record before the request
    int32_t record_arg;    // the request's record word
    int answer;            // main_command_dispatch's answer (table_status)
    int32_t record_after;
    int16_t retval;        // -99: not set by the request
  };
  const Case cases[] = {
      {"first record", modes::kActFirstRecord, 4, -1, 55, 1, -99},
      {"next record", modes::kActNextRecord, 2, -1, 55, 3, -99},
      {"next at the last record does not move", modes::kActNextRecord, 6, -1, 55, 6, -99},
      {"skip forward", modes::kActSkip, 2, 3, 0, 5, -99},
      {"skip back", modes::kActSkip, 5, -2, 0, 3, -99},
      {"assign outside the edit modes", modes::kActAssignField, 2, -1, modes::kMsgNoEditModeForAssign, 2, -99},
      {"post with no record in hand", modes::kActRecordPost, 3, 0, 0, 3, 1},
      {"append from an empty request", modes::kActAppendRecords, 3, -1, 0, 3, 0},
      {"locate without the statement's arguments", modes::kActLocate, 3, -1, -1, 3, -99},
      {"move to record 6", modes::kActMoveTo, 2, 6, 0, 6, -99},
  };
  show("CUSTOMER.DB");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image(0).current_record = c.start_record;
    modes::main_mode().table_status = 55;
    clear_retval();
    (void)vm::push_string("Hull");  // the value an assignment would take
    EXPECT_EQ(dispatch(c.code, -1, c.record_arg, -1), c.answer);
    EXPECT_EQ(image(0).current_record, c.record_after);
    const Retval r = retval();
    EXPECT_EQ(r.value, c.retval);
    while (vm::value_depth() > 0) vm::value_drop();
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

// A skip adds the script's 32-bit number in 64 bits and clamps to the
// table, the end-of-table byte telling which end was met.
TEST_F(ScriptRequests, SkippingPastEitherEndStopsThereAndSaysWhich) {
  struct Case {
    const char* what;
    int32_t from, n, to;
    uint8_t end_byte;
  };
  const Case cases[] = {
      {"inside", 2, 3, 5, modes::kInsideTable},
      {"to the last exactly", 2, 4, 6, modes::kInsideTable},
      {"past the end", 4, 10, 6, modes::kPastLast},
      {"before the start", 3, -10, 1, modes::kBeforeFirst},
      {"the largest number", 5, INT32_MAX, 6, modes::kPastLast},
      {"the smallest number", 5, INT32_MIN, 1, modes::kBeforeFirst},
      {"zero stays", 3, 0, 3, modes::kInsideTable},
  };
  show("CUSTOMER.DB");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image(0).current_record = c.from;
    EXPECT_EQ(dispatch(modes::kActSkip, -1, c.n, 0), 0);
    EXPECT_EQ(image(0).current_record, c.to);
    EXPECT_EQ(modes::end_of_table_byte(0), c.end_byte);
  }
}

// A move goes only as far as the WAIT scopes let it: beyond them nothing
// moves and the request reports success all the same.
TEST_F(ScriptRequests, AMoveBeyondTheWaitScopeDoesNothingAndReportsSuccess) {
  struct Case {
    const char* what;
    int statement_scope;
    int img;
    int32_t record;
    int16_t field;
    int current_after;
    int32_t record_after;
    int16_t column_after;
  };
  const Case cases[] = {
      {"another image under a table scope", 3, 0, -1, -1, 1, 2, 1},
      {"another image under a workspace scope", 4, 0, -1, -1, 0, 1, 0},
      {"another record under a record scope", 2, -1, 5, -1, 1, 2, 1},
      {"another record under a table scope", 3, -1, 5, -1, 1, 5, 1},
      {"another field under a field scope", 1, -1, -1, 2, 1, 2, 1},
      {"another field under a record scope", 2, -1, -1, 2, 1, 2, 2},
  };
  show("ORDERS.DB");
  show("CUSTOMER.DB");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_scopes(5, 5);
    vs().current_image_index = 1;
    image(0).current_record = 1;
    image(0).current_column = 0;
    image(1).current_record = 2;
    image(1).current_column = 1;
    set_scopes(c.statement_scope, 5);
    modes::main_mode().table_status = 55;
    EXPECT_EQ(dispatch(modes::kActMoveTo, c.img, c.record, c.field), 0);
    EXPECT_EQ(modes::main_mode().table_status, 0);
    EXPECT_EQ(vs().current_image_index, c.current_after);
    const views::ImageRecord& im = image(vs().current_image_index);
    EXPECT_EQ(im.current_record, c.record_after);
    EXPECT_EQ(im.current_column, c.column_after);
  }
  set_scopes(5, 5);
  // An image number past the desktop's images is refused: it must lie
  // between 1 and their count.
  EXPECT_EQ(dispatch(modes::kActMoveTo, 7, -1, -1), modes::kMsgImageNumberOutOfRange);
  ASSERT_FALSE(h_.messages().empty());
  EXPECT_EQ(h_.messages().back().number, modes::kMsgImageNumberOutOfRange);
  EXPECT_EQ(h_.messages().back().inserts, (std::vector<std::string>{"8", "1", "2"}));
}

// In Edit an assignment writes the table's record under the field rights
// and the validity checks; each refusal leaves the record as it was.
TEST_F(ScriptRequests, AssignmentsInEditPassTheFieldRightsAndTheValidityChecks) {
  edit_customers_with_city_check();
  struct Case {
    const char* what;
    int field;
    const char* value;
    uint8_t rights;
    int answer;
    const char* stored;  // the field afterwards
  };
  const Case cases[] = {
      {"a name with full rights", 2, "Quay Stores", 3, 0, "Quay Stores"},
      {"a name without full rights", 2, "Other Name", 2, modes::kMsgFieldRightsRefused, "Quay Stores"},
      {"a city inside its range", 3, "Oban", 3, 0, "Oban"},
      {"a city below its low value", 3, "Aberdeen", 3, 100, "Oban"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::open_table_entry(t_)->fields[size_t(c.field - 1)].rights = c.rights;
    (void)vm::push_string(c.value);
    EXPECT_EQ(dispatch(modes::kActAssignField, 0, 3, int16_t(c.field)), c.answer);
    EXPECT_EQ(field_text(t_, 3, c.field), c.stored);
    storage::open_table_entry(t_)->fields[size_t(c.field - 1)].rights = 3;
  }
  EXPECT_EQ(field_text(t_, 2, 2), "Miller & Daughters") << "only the record asked for changed";
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Appending stops at the first item a field's validity refuses; what came
// before it stays appended and RETVAL counts it. An empty request appends
// nothing and says 0.
TEST_F(ScriptRequests, AppendingStopsAtTheFirstRefusedItemAndCountsWhatItAppended) {
  append_three_items(kKeyF9, modes::kEditMode);
}

TEST_F(ScriptRequests, AppendingInCoeditPostsEachRecordAndStopsAtTheFirstRefused) {
  append_three_items(kKeyAltF9, modes::kCoEditMode);
}

// The named values of an assign-fields request and the list of a
// copy-values request, standing for what their statements hand over.
std::vector<std::pair<std::string, std::string>> g_named;
std::vector<std::string> g_list;

// Record-wide assignments check every field before writing any: full
// rights (283) and validity (100); a refusal leaves the record whole.
TEST_F(ScriptRequests, RecordWideAssignmentsWriteAllFieldsOrNone) {
  edit_customers_with_city_check();
  modes::ScriptRequestHooks& k = modes::script_request_state().hooks;
  const modes::ScriptRequestHooks wired = k;
  k.pop_field_value = [](std::string* name, modes::RequestValue* out) {
    if (g_named.empty()) return 1;
    *name = g_named.front().first;
    out->text = g_named.front().second;
    out->blank = false;
    g_named.erase(g_named.begin());
    return 0;
  };
  k.value_list_next = [](int field, modes::RequestValue* out) {
    if (size_t(field) > g_list.size()) return -1;
    out->text = g_list[size_t(field - 1)];
    out->blank = out->text.empty();
    return 0;
  };
  struct Case {
    const char* what;
    int code;
    std::vector<std::pair<std::string, std::string>> named;
    std::vector<std::string> list;
    int rights_field;  // a field given fewer rights for the case; 0 none
    int answer;
    const char* name_after;
    const char* city_after;
  };
  const Case cases[] = {
      {"named fields", modes::kActAssignFields, {{"Name", "Star Bakery"}, {"city", "Oban"}}, {}, 0, 0,
       "Star Bakery", "Oban"},
      {"a named city below its low value", modes::kActAssignFields, {{"Name", "Other"}, {"City", "Ayr"}}, {}, 0, 100,
       "Star Bakery", "Oban"},
      {"a named field without full rights", modes::kActAssignFields, {{"Name", "Other"}}, {}, 2,
       modes::kMsgRecordRightsRefused, "Star Bakery", "Oban"},
      {"a value list", modes::kActCopyValues, {}, {"C103", "Copied Name", "Perth"}, 0, 0, "Copied Name", "Perth"},
      {"a value list with a city below its low value", modes::kActCopyValues, {}, {"C103", "Other", "Ayr"}, 0, 100,
       "Copied Name", "Perth"},
      {"a value list over a field without full rights", modes::kActCopyValuesAgain, {}, {"C103", "Other", "Rye"}, 3,
       modes::kMsgRecordRightsRefused, "Copied Name", "Perth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_named = c.named;
    g_list = c.list;
    if (c.rights_field) storage::open_table_entry(t_)->fields[size_t(c.rights_field - 1)].rights = 2;
    image(0).current_record = 3;
    image(0).current_column = 1;
    clear_retval();
    EXPECT_EQ(dispatch(c.code), c.answer);
    EXPECT_EQ(field_text(t_, 3, 2), c.name_after);
    EXPECT_EQ(field_text(t_, 3, 3), c.city_after);
    if (c.code == modes::kActAssignFields && c.answer == 0) {
      EXPECT_EQ(retval().value, 1);
    }
    if (c.rights_field) storage::open_table_entry(t_)->fields[size_t(c.rights_field - 1)].rights = 3;
  }
  k = wired;
  EXPECT_TRUE(h_.internal_errors().empty());
}

// In CoEdit an assignment takes the record in hand under its lock; the
// post request writes it to the table (RETVAL True) before any DO-IT!.
TEST_F(ScriptRequests, ACoeditAssignmentIsWrittenByThePostRequest) {
  edit_customers(kKeyAltF9, modes::kCoEditMode);
  const int16_t t = t_;
  image(0).current_record = 4;
  (void)vm::push_string("Quayside Books Ltd");
  EXPECT_EQ(dispatch(modes::kActAssignField, 0, 4, 2), 0);
  EXPECT_EQ(image(0).record_held, 1) << "the record is in hand";
  EXPECT_EQ(field_text(t, 4, 2), "Quayside Books") << "not yet in the table";
  clear_retval();
  EXPECT_EQ(dispatch(modes::kActRecordPost, 0, 0, 0), 0);
  EXPECT_EQ(retval().value, 1);
  EXPECT_EQ(retval().type, vm::kTypeLogical);
  EXPECT_EQ(field_text(t, 4, 2), "Quayside Books Ltd");
  EXPECT_TRUE(h_.internal_errors().empty());
}

// A scan cannot start from a CoEdit record whose new key another record
// has: the check says so (143) and gives the record back as it was.
TEST_F(ScriptRequests, AScanCannotStartFromARecordWhoseKeyIsTaken) {
  edit_customers(kKeyAltF9, modes::kCoEditMode);
  image(0).current_record = 3;
  (void)vm::push_string("C101");
  ASSERT_EQ(dispatch(modes::kActAssignField, 0, 3, 1), 0);
  ASSERT_EQ(image(0).record_held, 1);
  EXPECT_EQ(modes::request_next_record(), modes::kQueueEmpty);
  EXPECT_EQ(h_.messages().back().number, modes::kMsgKeyTakenOther);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image(0).edit_buffer.data()), 4), "C103");
  // With its own key back the scan may go on.
  EXPECT_EQ(modes::request_next_record(), modes::kQueueOk);
}

// In a linked detail of a multi-table form the link fields keep the
// master's values: another value is refused with 264, the same value
// changes nothing; neither touches the record.
TEST_F(ScriptRequests, ADetailsLinkFieldKeepsTheMastersValue) {
  view("CUSTOMER");
  view("ORDERS");
  keys({kKeyF9});
  desk_turns();
  ASSERT_EQ(mode(), modes::kEditMode);
  ASSERT_EQ(vs().image_count, 2);
  const int16_t orders = image(1).table_slot;
  views::FormInstance form;
  views::FormInstance& detail = modes_test::link_one_to_many(form);
  detail.current_record = 1;
  detail.current_field = 1;
  views::form_view_state().active_form = &detail;
  vs().current_image_index = 1;
  struct Case {
    const char* what;
    const char* value;
    int answer;
  };
  for (const Case& c : {Case{"another customer", "C102", modes::kMsgLinkFieldKept}, Case{"the same customer", "C101", 0}}) {
    SCOPED_TRACE(c.what);
    (void)vm::push_string(c.value);
    EXPECT_EQ(dispatch(modes::kActAssignField, 1, 1, 1), c.answer);
    EXPECT_EQ(field_text(orders, 1, 1), "C101");
    while (vm::value_depth() > 0) vm::value_drop();
  }
  views::form_view_state().active_form = nullptr;
  image(0).form = nullptr;
  vs().form_view_flag = 0;
}

// A form request shows the image through the form asked for.
TEST_F(ScriptRequests, APickFormRequestShowsTheImageThroughItsForm) {
  show("CUSTOMER.DB");
  EXPECT_EQ(vs().form_view_flag, 0);
  EXPECT_EQ(dispatch(modes::kActPickForm, 0, 0, 0), views::kFormEntered);
  EXPECT_EQ(vs().form_view_flag, 1);
  EXPECT_NE(image(0).form, nullptr);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// LOCATE's value in the current field: the image moves to the record found
// and RETVAL says True; a value not there leaves the image where it was.
views::LocateArgs g_locate;
TEST_F(ScriptRequests, ALocateRequestMovesTheImageToTheRecordFound) {
  show("CUSTOMER.DB");
  modes::ScriptRequestHooks& k = modes::script_request_state().hooks;
  const modes::ScriptRequestHooks wired = k;
  k.locate_statement_args = [](views::LocateArgs* out) { return *out = g_locate, 0; };
  const int16_t t = image(0).table_slot;
  const storage::FieldDescriptor& city = storage::open_table_entry(t)->fields[2];
  struct Case {
    const char* what;
    const char* value;
    int answer;
    int32_t record_after;
    int16_t retval;
  };
  const Case cases[] = {
      {"a city that is there", "York", 0, 5, 1},
      {"a city that is not", "Zurich", views::kLocateNotFound, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image(0).current_record = 2;
    image(0).current_column = 3;  // City
    g_locate = views::LocateArgs{};
    g_locate.values.assign(city.width, 0);
    std::memcpy(g_locate.values.data(), c.value, std::strlen(c.value));
    EXPECT_EQ(dispatch(modes::kActLocate), c.answer);
    EXPECT_EQ(image(0).current_record, c.record_after);
    EXPECT_EQ(retval().value, c.retval);
  }
  k = wired;
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Edit and CoEdit requests name a table: the image becomes current in the
// mode asked for; a missing table names itself and changes nothing.
TEST_F(ScriptRequests, EditAndCoeditRequestsPutTheNamedTableInTheirMode) {
  struct Case {
    const char* what;
    int code;
    const char* table;
    int answer;
    int mode_after;
    int images_after;
  };
  const Case cases[] = {
      {"Edit of a shown table", modes::kActEditTable, "ORDERS.DB", 0, modes::kEditMode, 2},
      {"CoEdit of a table not shown", modes::kActCoeditTable, "NOTES.DB", 0, modes::kCoEditMode, 3},
      {"a missing table", modes::kActEditTable, "NOSUCH.DB", -1, modes::kMainMode, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show("CUSTOMER.DB");
    show("ORDERS.DB");
    sys::set_interface_mode(modes::kMainMode);
    vs().current_image_index = 0;
    vm::vm_state().events.event_text = db(c.table);
    EXPECT_EQ(dispatch(c.code), c.answer);
    EXPECT_EQ(mode(), c.mode_after);
    EXPECT_EQ(vs().image_count, c.images_after);
    if (c.answer == 0) {
      const storage::OpenTableEntry* e = storage::open_table_entry(image(vs().current_image_index).table_slot);
      ASSERT_NE(e, nullptr);
      EXPECT_NE(e->name.find(c.table), std::string::npos);
    } else {
      EXPECT_EQ(h_.messages().back().number, 13);
    }
    // Clear the desktop for the next case.
    sys::set_interface_mode(modes::kMainMode);
    EXPECT_EQ(dispatch(modes::kActClearAll), 0);
    EXPECT_EQ(vs().image_count, 0);
  }
}

// The image queries of the built-in functions.
TEST_F(ScriptRequests, ImageQueriesAnswerForTheDesktopImages) {
  EXPECT_EQ(modes::request_first_record(), modes::kQueueNoImages);
  show("ORDERS.DB");
  show("CUSTOMER.DB");
  EXPECT_EQ(modes::image_count(), 2);
  EXPECT_EQ(modes::find_image_by_table_name("customer", 1, false, false), 1);
  EXPECT_EQ(modes::find_image_by_table_name("CUSTOMER.DB", 2, false, false), -1);
  EXPECT_EQ(modes::find_image_by_table_name("ORDERS", 1, true, false), -1) << "no query images";
  vs().current_image_index = 1;
  image(1).current_record = 1;
  EXPECT_EQ(modes::request_first_record(), modes::kQueueAtFirst);
  EXPECT_EQ(modes::request_next_record(), modes::kQueueOk);
  image(1).current_record = 6;
  EXPECT_EQ(modes::request_next_record(), modes::kQueueAtLast);
  EXPECT_EQ(modes::current_record_number_for_script(), 6);
  modes::set_image_checks_waived(0);
  EXPECT_EQ(image(1).checks_waived, 1);
  modes::set_image_checks_waived(1);
  EXPECT_EQ(image(1).checks_waived, 0);
  // A multi-table form whose detail has an image beyond the desktop's.
  views::FormInstance form;
  views::FormInstance& detail = modes_test::link_one_to_many(form);
  views::form_view_state().active_form = &form;
  vs().current_image_index = 0;
  EXPECT_EQ(modes::image_count(), 2) << "the detail's image is a desktop image";
  detail.image = 2;
  EXPECT_EQ(modes::image_count(), 3);
  views::form_view_state().active_form = nullptr;
  image(0).form = nullptr;
  vs().form_view_flag = 0;
}


// CoEdit: a move to another image first gives up the record in hand; a
// record whose post is refused (its key is another record's) keeps the
// image where it is, the record still in hand, and the statement is told
// success.
TEST_F(ScriptRequests, ACoeditMoveToAnotherImageStaysWhenTheRecordCannotBeLeft) {
  show("ORDERS.DB");
  edit_customers(kKeyAltF9, modes::kCoEditMode);
  ASSERT_EQ(vs().current_image_index, 1);
  image(1).current_record = 3;
  (void)vm::push_string("C101");
  ASSERT_EQ(dispatch(modes::kActAssignField, 1, 3, 1), 0);
  ASSERT_EQ(image(1).record_held, 1);
  EXPECT_EQ(dispatch(modes::kActMoveTo, 0), 0);
  EXPECT_EQ(vs().current_image_index, 1);
  EXPECT_EQ(image(1).record_held, 1);
  EXPECT_EQ(field_text(t_, 3, 1), "C103") << "nothing was written";
  // With its own key back the record is posted and the move is made.
  (void)vm::push_string("C103");
  ASSERT_EQ(dispatch(modes::kActAssignField, 1, 3, 1), 0);
  EXPECT_EQ(dispatch(modes::kActMoveTo, 0), 0);
  EXPECT_EQ(vs().current_image_index, 0);
  EXPECT_EQ(image(1).record_held, 0);
  EXPECT_EQ(field_text(t_, 3, 1), "C103");
}

// A multi-table form on CUSTOMER (image 0) with its ORDERS detail (image 1)
// linked on the customer: the master on C103, whose orders are records 4
// and 5 of ORDERS. NOTES is image 2, not on the form.
class ScriptRequestForms : public ScriptRequests {
 protected:
  void SetUp() override {
    ScriptRequests::SetUp();
    show("CUSTOMER.DB");
    show("ORDERS.DB");
    show("NOTES.DB");
    detail_ = &modes_test::link_one_to_many(form_);
    detail_->detail_page = 1;
    form_.current_record = 3;
    image(0).current_record = 3;
    ASSERT_EQ(views::link_detail_form(form_, *detail_), 1);
    ASSERT_EQ(detail_->group_first, 4);
    ASSERT_EQ(detail_->group_count, 2);
    views::form_view_state().active_form = &form_;
    vs().current_image_index = 0;
  }
  void TearDown() override {
    views::form_view_state().active_form = nullptr;
    image(0).form = nullptr;
    vs().form_view_flag = 0;
    ScriptRequests::TearDown();
  }
  views::FormInstance form_;
  views::FormInstance* detail_ = nullptr;
};

// A move within the detail region: the record n of the master's group on
// row r; n beyond the group is out of its range (1 to the count), a row
// beyond the count or beyond n is refused; outside form view nothing moves.
TEST_F(ScriptRequestForms, AMoveInTheDetailKeepsWithinTheMastersGroup) {
  struct Case {
    const char* what;
    int32_t n, row;
    int answer;
    int32_t current_after, first_shown_after;
    test_support::CapturedMessage message;
  };
  const Case cases[] = {
      {"the second order on the first row", 2, 1, 0, 5, 5, {}},
      {"the second order on the second row", 2, 2, 0, 5, 4, {}},
      {"the first order", 1, 1, 0, 4, 4, {}},
      {"beyond the group", 3, 1, modes::kMsgImageNumberOutOfRange, 4, 4, {152, {"3", "1", "2"}}},
      {"before the group", 0, 1, modes::kMsgImageNumberOutOfRange, 4, 4, {152, {"0", "1", "2"}}},
      {"a row below the record", 1, 2, modes::kMsgDetailRowOutOfRange, 4, 4, {553, {}}},
      {"a row beyond the count", 2, 3, modes::kMsgDetailRowOutOfRange, 4, 4, {553, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    views::form_view_state().active_form = detail_;
    detail_->current_record = 4;
    detail_->first_shown = 4;
    const size_t shown = h_.messages().size();
    EXPECT_EQ(dispatch(modes::kActMoveInDetail, -1, c.n, int16_t(c.row)), c.answer);
    EXPECT_EQ(detail_->current_record, c.current_after);
    EXPECT_EQ(detail_->first_shown, c.first_shown_after);
    if (c.answer == 0) {
      EXPECT_EQ(image(1).current_record, c.current_after);
      EXPECT_EQ(h_.messages().size(), shown);
    } else {
      ASSERT_GT(h_.messages().size(), shown);
      EXPECT_EQ(h_.messages().back(), c.message);
    }
  }
  // In table view the request has no region to move in.
  vs().form_view_flag = 0;
  detail_->current_record = 4;
  EXPECT_EQ(dispatch(modes::kActMoveInDetail, -1, 2, 1), 0);
  EXPECT_EQ(detail_->current_record, 4);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// In Edit a move to another record of the region first posts the record
// left; a refused post says False and leaves the region where it was.
TEST_F(ScriptRequestForms, AMoveInTheDetailWhosePostIsRefusedSaysFalseAndStays) {
  views::form_view_state().active_form = detail_;
  detail_->current_record = 4;
  detail_->first_shown = 4;
  // A region of three slots on the detail's page.
  if (detail_->layout.size() <= views::kFormRegionSlots) detail_->layout.resize(views::kFormRegionSlots + 1);
  detail_->layout[views::kFormRegionSlots] = 3;
  ASSERT_GT(views::form_slot_count(*detail_), 1);
  auto& post = modes::modes_state().movement.post_current;
  const auto saved = post;
  static int posts = 0;
  posts = 0;
  post = [](int, int, int) { return ++posts, 1; };
  sys::set_interface_mode(modes::kEditMode);
  clear_retval();
  EXPECT_EQ(dispatch(modes::kActMoveInDetail, -1, 2, 1), 0);
  sys::set_interface_mode(modes::kMainMode);
  post = saved;
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(retval().type, vm::kTypeLogical);
  EXPECT_EQ(retval().value, 0);
  EXPECT_EQ(detail_->current_record, 4);
  EXPECT_EQ(detail_->first_shown, 4);
  EXPECT_EQ(image(1).current_record, 4);
}

// A move to another image in form view goes only to the forms shown: a
// detail becomes the active form; a detail on another page of the form, or
// an image not on it, is refused and the master stays active.
TEST_F(ScriptRequestForms, AMoveToAnotherImageInFormViewStaysOnTheFormShown) {
  struct Case {
    const char* what;
    int target;
    uint8_t detail_page;
    int answer;
    int current_after;
    bool detail_active_after;
  };
  const Case cases[] = {
      {"the detail shown", 1, 1, 0, 1, true},
      {"the detail on page 2", 1, 2, modes::kMsgFormCannotBeLeft, 0, false},
      {"an image not on the form", 2, 1, modes::kMsgNotOnForm, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    views::form_view_state().active_form = &form_;
    form_.active_detail = 0;
    vs().current_image_index = 0;
    detail_->detail_page = c.detail_page;
    EXPECT_EQ(dispatch(modes::kActMoveTo, c.target), c.answer);
    EXPECT_EQ(vs().current_image_index, c.current_after);
    EXPECT_EQ(views::form_view_state().active_form == detail_, c.detail_active_after);
    if (c.answer != 0) {
      EXPECT_EQ(h_.messages().back().number, c.answer);
    }
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The first-record request from the detail region lands on the first order
// of the master's customer as the master stands now, even when the master
// moved since the details were linked.
TEST_F(ScriptRequestForms, TheFirstRecordOfADetailIsThatOfTheMastersCurrentGroup) {
  views::form_view_state().active_form = detail_;
  detail_->current_record = 5;
  vs().current_image_index = 1;
  image(1).current_record = 5;
  EXPECT_EQ(dispatch(modes::kActFirstRecord), 0);
  EXPECT_EQ(detail_->current_record, 4) << "the first order of C103";
  EXPECT_EQ(modes::end_of_table_byte(1), modes::kInsideTable);
  // The master moves on to C101 behind the form's back: its orders are
  // records 1 and 2, and the detail follows before it takes the first.
  form_.current_record = 1;
  image(0).current_record = 1;
  detail_->current_record = 5;
  image(1).current_record = 5;
  EXPECT_EQ(dispatch(modes::kActFirstRecord), 0);
  EXPECT_EQ(detail_->group_first, 1);
  EXPECT_EQ(detail_->current_record, 1);
  EXPECT_EQ(field_text(image(1).table_slot, detail_->current_record, 1), "C101");
  EXPECT_TRUE(h_.internal_errors().empty());
}

// The change-log request: 0 and 1 do nothing, 2 replays the current
// table's linked log into it (the replay's answer is the request's), 3
// unlinks the log; any other selector is an internal error that leaves the
// link alone.
int16_t g_replayed_log = -1, g_replayed_into = -1;
int g_replay_answer = 0;
TEST_F(ScriptRequests, TheChangeLogRequestReplaysOrUnlinksTheLinkedLog) {
  show("CUSTOMER.DB");
  show("ORDERS.DB");
  vs().current_image_index = 0;
  const int16_t customers = image(0).table_slot, log = image(1).table_slot;
  modes::ScriptRequestHooks& k = modes::script_request_state().hooks;
  const modes::ScriptRequestHooks wired = k;
  k.replay_change_log = [](int16_t l, int16_t t) { return g_replayed_log = l, g_replayed_into = t, g_replay_answer; };
  struct Case {
    const char* what;
    int selector;
    int replay_answer;
    int answer;
    bool replayed;
    int16_t link_after;
    std::vector<int> internal_errors;
  };
  const Case cases[] = {
      {"selector 0", 0, 0, 0, false, log, {}},
      {"selector 1", 1, 0, 0, false, log, {}},
      {"a replay", 2, 0, 0, true, log, {}},
      {"a replay that failed", 2, modes::kInternalLogWrite, modes::kInternalLogWrite, true, log, {}},
      {"an unknown selector", 7, 0, 0, false, log, {modes::kInternalLogSelector}},
      {"the log unlinked", 3, 0, 0, false, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::open_table_entry(customers)->linked_table = log;
    g_replayed_log = g_replayed_into = -1;
    g_replay_answer = c.replay_answer;
    const size_t errors_before = h_.internal_errors().size();
    // The statement reads no status back: the handler's own answer.
    request(modes::kActFormChangeLog, -1, c.selector);
    EXPECT_EQ(modes::form_change_log_action(), c.answer);
    EXPECT_EQ(g_replayed_log, c.replayed ? log : int16_t(-1));
    EXPECT_EQ(g_replayed_into, c.replayed ? customers : int16_t(-1));
    EXPECT_EQ(storage::open_table_entry(customers)->linked_table, c.link_after);
    EXPECT_EQ(std::vector<int>(h_.internal_errors().begin() + long(errors_before), h_.internal_errors().end()),
              c.internal_errors);
  }
  k = wired;
}

// While statements run no password prompt is shown: an Edit or CoEdit
// request for a protected table whose password was not given is refused
// with the table named, and nothing stays open or changes mode.
TEST_F(ScriptRequests, AnEditRequestForAProtectedTableIsRefusedWhileStatementsRun) {
  storage::storage_state().tables.known_passwords.clear();
  uint8_t key[4] = {};
  storage::password_key("Qz7kite", key);
  ASSERT_TRUE(storage::rewrite_table_cipher(db("CUSTOMER.DB"), key, {}).ok());
  const uint8_t run_mode = vm::vm_state().interp.run_mode;
  vm::vm_state().interp.run_mode = vm::kRunStatementsMode;
  for (int code : {modes::kActEditTable, modes::kActCoeditTable}) {
    SCOPED_TRACE(code);
    vm::vm_state().events.event_text = db("CUSTOMER.DB");
    EXPECT_EQ(dispatch(code), -1);
    EXPECT_EQ(h_.messages().back(), (test_support::CapturedMessage{162, {"CUSTOMER"}}));
    EXPECT_EQ(mode(), modes::kMainMode);
    EXPECT_EQ(vs().image_count, 0);
    EXPECT_EQ(storage::find_open_table(db("CUSTOMER.DB")), -1);
  }
  vm::vm_state().interp.run_mode = run_mode;
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace
