// tests/modes/coedit_states_test.cpp: the record states of CoEdit on the
// headless desktop (the program's wiring, the built resource file, tables
// written by the storage engine), one user: each starting state and event
// leads to its state, held flag, table rows and message; Del of the only
// record offers a blank one and Undo writes the record back; the key view.
#include "modes/coedit_states.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modes/coedit_mode.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_create.h"
#include "storage/share/coedit.h"
#include "storage/stored_value.h"
#include "storage/table_check.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/modes/coedit_form_support.h"
#include "tests/modes/working_dir_guard.h"
#include "tests/views/table_view_support.h"
#include "views/form_instances.h"
#include "views/views_state.h"

namespace {


// Id (the key in a keyed table), then Qty (a four-byte date field holding a
// count): 14-byte records.
const storage::NewTable kKeyed{{{1, 10, "Id"}, {2, 4, "Qty"}}, 1};
const storage::NewTable kUnkeyed{{{1, 10, "Id"}, {2, 4, "Qty"}}, 0};
const storage::NewTable kWithMemo{{{1, 10, "Id"}, {12, 20, "Note"}}, 1};

constexpr int32_t kBlankQty = INT32_MIN;  // an empty four-byte field

std::vector<uint8_t> row(const std::string& id, int32_t qty) {
  std::vector<uint8_t> r(14, 0);
  std::memcpy(r.data(), id.data(), id.size());
  storage::store_long(qty, r.data() + 10);
  return r;
}

// A table's rows as "Id:Qty", in record order.
std::vector<std::string> rows_of(int16_t t) {
  std::vector<std::string> out;
  for (int32_t n = 1; n <= int32_t(storage::table_record_count(t)); ++n) {
    EXPECT_EQ(storage::goto_record_number(t, n), 0);
    const uint8_t* r = storage::refresh_record_pointer(t);
    out.push_back(std::string(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 10)) + ":" +
                  std::to_string(storage::stored_long_value(r + 10)));
  }
  return out;
}

enum class Ev { Touch, Ins, NewAfter, Del, Undo, Post };

// One case: the table and record the image starts on, the events, and
// what they leave: the record state, held flag, the table's rows and the
// last message of the desktop (0 none; the sharing engine's own messages,
// 559 posted and 561 locked, go to the status line past the desktop's).
struct StateCase {
  const char* name;
  bool keyed;
  int records;
  int32_t at;
  std::vector<Ev> events;
  uint8_t state;
  bool held;
  std::vector<std::string> rows;
  int message;
};

class CoeditStates : public views_test::TableViewDesk {
 protected:
  modes_test::WorkingDirGuard cwd_;  // taken before the desk starts up in its own directory
  void SetUp() override {
    TableViewDesk::SetUp();
    sys::system_state().startup.interface_mode = 130;
  }
  // A table of `records` rows K1:10, K2:20, ... with its image current.
  int16_t open(const storage::NewTable& spec, int records, const std::string& name = "T.DB") {
    std::vector<std::vector<uint8_t>> rows;
    for (int i = 0; i < records; ++i) rows.push_back(row("K" + std::to_string(i + 1), 10 * (i + 1)));
    return open_rows(spec, rows, name);
  }
  // A table of these rows with its image current, CoEdit set up.
  int16_t open_rows(const storage::NewTable& spec, const std::vector<std::vector<uint8_t>>& rows,
                    const std::string& name) {
    EXPECT_TRUE(storage::table_create(db(name), spec).ok());
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default(db(name), &t), storage::kOpenOk);
    for (const std::vector<uint8_t>& v : rows)
      EXPECT_EQ(spec.key_fields ? storage::keyed_write_record(t, v.data()) : storage::append_record(t, v.data()), 0);
    (void)storage::release_table(t);
    EXPECT_EQ(views::add_table_image(db(name)), views::kAddDone);
    EXPECT_EQ(modes::coedit_prepare_images(), 0);
    return im().table_slot;
  }
  static views::ImageRecord& im() {
    return views::views_state().images[size_t(views::views_state().current_image_index)];
  }
  int last_message() const { return h_.messages().empty() ? 0 : h_.messages().back().number; }
  // One event as the CoEdit keys make it.
  void event(Ev e) {
    switch (e) {
      case Ev::Touch:  // the first key on the record, then its Qty changed by 1 as the field's commit does
        ASSERT_EQ(modes::coedit_touch_record('1'), 1);
        if (const int32_t q = storage::stored_long_value(im().edit_buffer.data() + 10); q == kBlankQty)
          storage::store_long(1, im().edit_buffer.data() + 10);
        else
          storage::store_long(q + 1, im().edit_buffer.data() + 10);
        im().record_changed = 1;
        break;
      case Ev::Ins: ASSERT_EQ(modes::coedit_open_insert(), 0); break;
      case Ev::NewAfter: ASSERT_EQ(modes::coedit_insert_blank_record(), 0); break;
      case Ev::Del:  // as the Del command makes it: an emptied table offers a blank record
        ASSERT_EQ(modes::coedit_delete_current(), 0);
        if (storage::table_record_count(im().table_slot) == 0) {
          ASSERT_EQ(modes::coedit_offer_blank_record(), 0);
        }
        break;
      case Ev::Undo: (void)modes::coedit_undo(); break;
      case Ev::Post:  // the cursor leaves the record: it is posted
        ASSERT_EQ(modes::coedit_post_current(-1, 0), 0);
        break;
    }
  }
};

const std::vector<std::string> k123{"K1:10", "K2:20", "K3:30"};
const StateCase kStateCases[] = {
      {"first key takes the record", true, 3, 2, {Ev::Touch}, modes::kRecExisting, true, k123, 0},
      {"a posted change", true, 3, 2, {Ev::Touch, Ev::Post}, modes::kRecExisting, false, {"K1:10", "K2:21", "K3:30"},
       0},
      {"undo of a posted change", true, 3, 2, {Ev::Touch, Ev::Post, Ev::Undo}, modes::kRecNone, false, k123, 571},
      {"unkeyed: undo of a posted change", false, 3, 2, {Ev::Touch, Ev::Post, Ev::Undo}, modes::kRecNone, false, k123,
       571},
      {"del after a posted change", false, 3, 2, {Ev::Touch, Ev::Post, Ev::Del}, modes::kRecDeleted, false,
       {"K1:10", "K3:30"}, 0},
      {"ins left blank is dropped", true, 3, 2, {Ev::Ins, Ev::Post}, modes::kRecInsertDropped, false, k123, 144},
      {"and undo brings the blank back", true, 3, 2, {Ev::Ins, Ev::Post, Ev::Undo}, modes::kRecInserted, true, k123,
       568},
      {"a new record left blank is dropped", false, 3, 3, {Ev::NewAfter, Ev::Post}, modes::kRecNewDropped, false, k123,
       144},
      {"and undo brings it back", false, 3, 3, {Ev::NewAfter, Ev::Post, Ev::Undo}, modes::kRecNew, true, k123, 569},
      {"a posted insertion", false, 3, 2, {Ev::Ins, Ev::Touch, Ev::Post}, modes::kRecInserted, false,
       {"K1:10", ":1", "K2:20", "K3:30"}, 0},
      {"undo deletes a posted insertion", false, 3, 2, {Ev::Ins, Ev::Touch, Ev::Post, Ev::Undo}, modes::kRecNone,
       false, k123, 570},
      {"keyed: a posted new record", true, 3, 3, {Ev::NewAfter, Ev::Touch, Ev::Post}, modes::kRecNew, false,
       {":1", "K1:10", "K2:20", "K3:30"}, 0},
      {"keyed: undo deletes it", true, 3, 3, {Ev::NewAfter, Ev::Touch, Ev::Post, Ev::Undo}, modes::kRecNone, false,
       k123, 570},
      {"undo drops the changes", true, 3, 2, {Ev::Touch, Ev::Undo}, modes::kRecNone, false, k123, 571},
      {"del of a record", true, 3, 2, {Ev::Del}, modes::kRecDeleted, false, {"K1:10", "K3:30"}, 0},
      {"del then undo writes it back", true, 3, 2, {Ev::Del, Ev::Undo}, modes::kRecNone, false, k123, 568},
      {"del of a changed record keeps the prior copy", false, 3, 2, {Ev::Touch, Ev::Del, Ev::Undo}, modes::kRecNone,
       false, k123, 568},
      {"ins", true, 3, 2, {Ev::Ins}, modes::kRecInserted, true, k123, 0},
      {"ins then undo goes back", true, 3, 2, {Ev::Ins, Ev::Undo}, modes::kRecNone, false, k123, 570},
      {"ins then del discards", false, 3, 2, {Ev::Ins, Ev::Del}, modes::kRecInsertDiscarded, false, k123, 0},
      {"ins, del, undo holds it again", false, 3, 2, {Ev::Ins, Ev::Del, Ev::Undo}, modes::kRecInserted, true, k123,
       569},
      {"new record after the last", true, 3, 3, {Ev::NewAfter}, modes::kRecNew, true, k123, 0},
      {"new record then del discards", true, 3, 3, {Ev::NewAfter, Ev::Del}, modes::kRecNewDiscarded, false, k123, 0},
      {"new, del, undo holds it again", true, 3, 3, {Ev::NewAfter, Ev::Del, Ev::Undo}, modes::kRecNew, true, k123,
       569},
      {"ins after a del: undo runs the del's undo", false, 3, 2, {Ev::Del, Ev::Ins, Ev::Undo}, modes::kRecNone, false,
       k123, 568},
      {"del of the only record offers a blank one", true, 1, 1, {Ev::Del}, modes::kRecEmptiedDeleted, true, {}, 0},
      {"unkeyed: the same", false, 1, 1, {Ev::Del}, modes::kRecEmptiedDeleted, true, {}, 0},
      {"and undo writes it back at record 1", true, 1, 1, {Ev::Del, Ev::Undo}, modes::kRecNone, false, {"K1:10"}, 568},
      {"del on the blank offered keeps the deleted copy", false, 1, 1, {Ev::Del, Ev::Del, Ev::Undo}, modes::kRecNone,
       false, {"K1:10"}, 568},
      {"first key on the blank offered: a new record", true, 1, 1, {Ev::Del, Ev::Touch}, modes::kRecNew, true, {}, 0},
};

class CoeditStateTable : public CoeditStates, public ::testing::WithParamInterface<StateCase> {};

TEST_P(CoeditStateTable, EachEventLeadsToItsState) {
  const StateCase& c = GetParam();
  const int16_t t = open(c.keyed ? kKeyed : kUnkeyed, c.records);
  im().current_record = c.at;
  for (Ev e : c.events) event(e);
  EXPECT_EQ(im().record_state, c.state);
  EXPECT_EQ(im().record_held != 0, c.held);
  EXPECT_EQ(rows_of(t), c.rows);
  EXPECT_EQ(last_message(), c.message);
  storage::TableCheckReport report;
  EXPECT_TRUE(storage::table_check(t, &report).ok());
}

INSTANTIATE_TEST_SUITE_P(Events, CoeditStateTable, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(CoeditStates, UndoOfADeletedOnlyRecordShowsItAtRecordOne) {
  const int16_t t = open(kKeyed, 1);
  ASSERT_EQ(modes::coedit_delete_current(), 0);  // the emptied table offers its blank record itself
  EXPECT_EQ(im().record_state, modes::kRecEmptiedDeleted);
  EXPECT_EQ(im().record_held, 1);
  EXPECT_EQ(im().current_record, 1);
  EXPECT_EQ(im().edit_buffer, std::vector<uint8_t>(14, 0));
  EXPECT_EQ(im().prior_buffer, row("K1", 10));
  event(Ev::Undo);
  EXPECT_EQ(rows_of(t), std::vector<std::string>{"K1:10"});
  EXPECT_EQ(im().current_record, 1);
  EXPECT_EQ(im().record_held, 0);
}

TEST_F(CoeditStates, NothingInHandUndoesOnlyTheLock) {
  open(kKeyed, 2);
  event(Ev::Undo);
  EXPECT_EQ(last_message(), modes::kMsgNothingToUndo);
  EXPECT_EQ(modes::coedit_record_lock_toggle(), 0);  // Alt-L locks the record not held
  EXPECT_EQ(im().record_lock_state, 1);
  EXPECT_EQ(storage::storage_state().last_message, 561);  // the sharing engine's "Record locked"
  event(Ev::Undo);
  EXPECT_EQ(im().record_lock_state, 0);
  EXPECT_EQ(last_message(), modes::kMsgRecordUnlocked);
}

TEST_F(CoeditStates, AKeyViolationIsViewedConfirmedAndUndoneWithBothRecords) {
  const int16_t t = open(kKeyed, 3);
  im().current_record = 1;
  ASSERT_EQ(modes::coedit_touch_record('x'), 1);
  im().edit_buffer = row("K2", 11);  // K1 takes K2's key
  im().record_changed = 1;
  storage::storage_state().last_message = 0;
  EXPECT_EQ(modes::coedit_post_current(-1, 0), modes::kCoeditRefused);
  EXPECT_EQ(storage::storage_state().last_message, 143);
  EXPECT_EQ(im().key_state, modes::kKeyViolation);
  EXPECT_EQ(im().key_view_buffer, row("K2", 20));
  EXPECT_EQ(rows_of(t), k123);
  // Alt-K shows the existing record, Alt-K again the user's.
  EXPECT_EQ(modes::coedit_key_view_toggle(), 0);
  EXPECT_EQ(im().edit_buffer, row("K2", 20));
  EXPECT_EQ(modes::coedit_key_view_toggle(), 0);
  EXPECT_EQ(im().edit_buffer, row("K2", 11));
  // Alt-L confirms: the existing record is replaced.
  EXPECT_EQ(modes::coedit_record_lock_toggle(), 0);
  EXPECT_EQ(rows_of(t), (std::vector<std::string>{"K2:11", "K3:30"}));
  EXPECT_EQ(im().record_held, 0);
  EXPECT_EQ(im().key_state, modes::kKeyReplaced);
  // Ctrl-U brings both records back as they were.
  EXPECT_EQ(modes::coedit_undo(), 0);
  EXPECT_EQ(rows_of(t), k123);
  EXPECT_EQ(im().record_state, modes::kRecNone);
  storage::TableCheckReport report;
  EXPECT_TRUE(storage::table_check(t, &report).ok());
}

TEST_F(CoeditStates, UndoOfAHeldNewRecordWithChangesClearsItThenLetsItGo) {
  const int16_t t = open(kUnkeyed, 2);
  im().current_record = 2;
  event(Ev::NewAfter);
  event(Ev::Touch);
  event(Ev::Undo);  // the changes go, the blank record stays in hand
  EXPECT_EQ(last_message(), modes::kMsgUndoDone);
  EXPECT_EQ(im().record_state, modes::kRecNew);
  EXPECT_EQ(im().record_held, 1);
  EXPECT_EQ(im().edit_buffer, std::vector<uint8_t>(14, 0));
  event(Ev::Undo);  // then the untouched blank record goes back to the record before
  EXPECT_EQ(im().record_held, 0);
  EXPECT_EQ(im().record_state, modes::kRecNone);
  EXPECT_EQ(im().current_record, 2);
  EXPECT_EQ(rows_of(t), (std::vector<std::string>{"K1:10", "K2:20"}));
}

TEST_F(CoeditStates, UndoOfAMastersKeyChangeCarriesThePriorKeyBackToItsDetails) {
  // The master's K1 was posted as K9 and its one-to-many details carried along.
  (void)open_rows(kKeyed, {row("K9", 1)}, "M.DB");
  const storage::NewTable detail_spec{{{1, 10, "Id"}, {2, 4, "Qty"}}, 2};
  const int16_t detail = open_rows(detail_spec, {row("K9", 1), row("K9", 2), row("K5", 3)}, "D.DB");
  views::ViewsState& vs = views::views_state();
  views::FormInstance form;
  ASSERT_EQ(modes_test::link_one_to_many(form).table, detail);
  vs.current_image_index = 0;
  EXPECT_EQ(modes::coedit_undo_master_key(row("K1", 1).data(), row("K9", 1).data()), 0);
  EXPECT_EQ(rows_of(detail), (std::vector<std::string>{"K1:1", "K1:2", "K5:3"}));
  storage::TableCheckReport report;
  EXPECT_TRUE(storage::table_check(detail, &report).ok());
  // Outside form view nothing is carried.
  vs.form_view_flag = 0;
  EXPECT_EQ(modes::coedit_undo_master_key(row("K5", 1).data(), row("K1", 1).data()), 0);
  EXPECT_EQ(rows_of(detail), (std::vector<std::string>{"K1:1", "K1:2", "K5:3"}));
  vs.images[0].form = nullptr;
}

TEST_F(CoeditStates, AQueryImageBeepsAtEachRecordStateKey) {
  const int16_t t = open(kKeyed, 2);
  im().form_number = 101;  // a query form
  im().current_record = 1;
  for (int (*key)() : {modes::coedit_undo, modes::coedit_record_lock_toggle, modes::coedit_key_view_toggle,
                       modes::coedit_delete_current}) {
    const int beeps = h_.beeps();
    EXPECT_EQ(key(), 0);
    EXPECT_EQ(h_.beeps(), beeps + 1);
    EXPECT_EQ(im().record_state, modes::kRecNone);
    EXPECT_EQ(im().record_lock_state, 0);
    EXPECT_EQ(rows_of(t), (std::vector<std::string>{"K1:10", "K2:20"}));
  }
}

TEST_F(CoeditStates, BackspaceOnABlankFieldOfARecordNotInHandIsRefused) {
  std::vector<uint8_t> blank_qty(14, 0);
  std::memcpy(blank_qty.data(), "K1", 2);
  open_rows(kUnkeyed, {blank_qty}, "T.DB");
  im().current_record = 1;
  im().current_column = 2;  // Qty, blank
  const int beeps = h_.beeps();
  EXPECT_EQ(modes::coedit_touch_record(8), 0);
  EXPECT_EQ(h_.beeps(), beeps + 1);
  EXPECT_EQ(im().record_held, 0);
  EXPECT_EQ(im().record_lock_state, 0);
  im().current_column = 1;  // Id, not blank: Backspace takes the record
  EXPECT_EQ(modes::coedit_touch_record(8), 1);
  EXPECT_EQ(im().record_held, 1);
  EXPECT_EQ(im().record_state, modes::kRecExisting);
  EXPECT_EQ(im().record_lock_state, 1);
}

TEST_F(CoeditStates, UndoOfAMasterHoldingItsDetailsLetsTheDetailsGoToo) {
  (void)open_rows(kKeyed, {row("K1", 1)}, "M.DB");
  (void)open_rows(kKeyed, {row("K1", 5)}, "D.DB");
  views::ViewsState& vs = views::views_state();
  storage::share::coedit_image(vs.images[1].lock_entry)->master = vs.images[0].lock_entry;
  vs.images[1].record_lock_state = 1;
  vs.current_image_index = 0;
  im().current_record = 1;
  ASSERT_EQ(modes::coedit_touch_record('x'), 1);
  im().record_lock_state = storage::share::kLockWithDetails;  // the master locked with its details' records
  event(Ev::Undo);
  EXPECT_EQ(im().record_lock_state, 0);
  EXPECT_EQ(vs.images[1].record_lock_state, 0);
  EXPECT_EQ(im().record_state, modes::kRecNone);
}

TEST_F(CoeditStates, KeyViewOnATableWithAMemoFieldIsRefused) {
  std::vector<uint8_t> record(30, 0);  // Id and an empty memo
  std::memcpy(record.data(), "K1", 2);
  open_rows(kWithMemo, {record}, "T.DB");
  ASSERT_EQ(modes::coedit_touch_record('x'), 1);
  const std::vector<uint8_t> edit = im().edit_buffer;
  const uint8_t key_state = im().key_state;
  EXPECT_EQ(modes::coedit_key_view_toggle(), 0);
  EXPECT_EQ(last_message(), modes::kMsgMemoTable);
  EXPECT_EQ(im().key_state, key_state);
  EXPECT_EQ(im().edit_buffer, edit);
}

TEST_F(CoeditStates, KeyViewShowsTheRecordWithTheKeyAndSwapsBack) {
  open(kKeyed, 3);
  im().current_record = 1;
  ASSERT_EQ(modes::coedit_touch_record('x'), 1);
  // Off the key fields the first key found the record's own key (3).
  EXPECT_EQ(im().key_state, modes::kKeyOwn);
  EXPECT_EQ(im().key_view_buffer, row("K1", 10));
  im().key_state = 0;
  const std::vector<uint8_t> mine = im().edit_buffer;
  // Its own key: the record itself (key state 1); buffers exchanged back and forth.
  EXPECT_EQ(modes::coedit_key_view_toggle(), 0);
  EXPECT_EQ(im().key_state, modes::kKeyViewedOwn);
  EXPECT_EQ(modes::coedit_key_view_toggle(), 0);
  EXPECT_EQ(im().edit_buffer, mine);
  // Another record's key: key state 2, that record shown.
  im().key_state = 0;
  std::memcpy(im().edit_buffer.data(), "K3", 2);
  const std::vector<uint8_t> typed = im().edit_buffer;
  EXPECT_EQ(modes::coedit_key_view_toggle(), 0);
  EXPECT_EQ(im().key_state, modes::kKeyViolation);
  EXPECT_EQ(im().edit_buffer, row("K3", 30));
  EXPECT_EQ(im().key_view_buffer, typed);
  // A key no record has: message 564, nothing moves.
  im().key_state = 0;
  im().edit_buffer = row("K9", 1);
  EXPECT_EQ(modes::coedit_key_view_toggle(), 0);
  EXPECT_EQ(last_message(), modes::kMsgKeyNotFound);
  EXPECT_EQ(im().key_state, 0);
  // Key states 3<->4 and 6<->7 swap; 5 is an internal error.
  for (auto [from, to] : {std::pair<int, int>{3, 4}, {4, 3}, {6, 7}, {7, 6}}) {
    im().key_state = uint8_t(from);
    EXPECT_EQ(modes::coedit_key_view_toggle(), 0);
    EXPECT_EQ(im().key_state, to);
  }
  im().key_state = 5;
  EXPECT_EQ(modes::coedit_key_view_toggle(), modes::kStateRefused);
  EXPECT_EQ(h_.internal_errors().back(), 10091);
}

}  // namespace
