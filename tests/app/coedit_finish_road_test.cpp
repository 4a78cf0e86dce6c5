// tests/app/coedit_finish_road_test.cpp: CoEdit on one desktop through the
// program's wiring and the built DUVUVAV.CNF: the key state a field's edit
// steps as it starts, the coming back from an editor mode, the lock window
// of a shared unkeyed table, the ending of CoEdit in form view, a form with
// no record and the posting of a linked detail record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/main_mode.h"
#include "storage/memo_fields.h"
#include "storage/memo_file.h"
#include "storage/record.h"
#include "storage/table_create.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "system/window_order.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "tests/app/coedit_support.h"
#include "views/views_state.h"

namespace {

using coedit_test::CoeditDesk;
using namespace modes::main_keys;

TEST_F(CoeditDesk, StartingAnEditOnTheKeyFieldClearsAShownKeyViolation) {
  view_table(0);  // CUSTOMER, keyed on Cust No
  keys({kKeyAltF9, kKeyDown, kKeyRight, kKeyBackspace});
  type("1");  // C102 becomes C101: record 1's key
  keys({kKeyDown});
  h_.run_desktop();
  ASSERT_EQ(image(0).key_violation_shown, 1);
  ASSERT_EQ(image(0).key_state, modes::kKeyViolation);
  // Back on the key: the user changes it, what was known about it goes.
  keys({kKeyBackspace});
  h_.run_desktop();
  EXPECT_EQ(image(0).key_state, modes::kKeyUnknown);
  EXPECT_EQ(image(0).key_violation_shown, 0);
  // (The editor's session ends with the keys the desk was given: the
  // field is typed again in one go.)
  keys({kKeyBackspace});
  type("7");  // C107: a free key, posted after C106
  keys({kKeyDown});
  h_.run_desktop();
  EXPECT_FALSE(image(0).record_held);
  EXPECT_EQ(read_back("CUSTOMER.DB", 6, 0), "C107");
  EXPECT_EQ(read_back("CUSTOMER.DB", 6, 1), "Miller & Daughters");
  EXPECT_EQ(read_back("CUSTOMER.DB", 1, 1), "Harbour Supplies");
}

TEST_F(CoeditDesk, StartingAnEditOffTheKeyFieldsFindsTheRecordsOwnKey) {
  view_table(0);
  keys({kKeyAltF9, kKeyDown, kKeyRight, kKeyRight});  // record 2, Name
  type("x");
  keys({kKeyRight});  // City: a new field's edit starts with the next key
  type("y");
  h_.run_desktop();
  ASSERT_TRUE(image(0).record_held);
  EXPECT_EQ(image(0).key_state, modes::kKeyOwn);
  EXPECT_EQ(field_text(0, image(0).key_view_buffer, 0), "C102");
  EXPECT_EQ(field_text(0, image(0).key_view_buffer, 1), "Miller & Daughters");
  EXPECT_EQ(field_text(0, image(0).edit_buffer, 1), "Miller & Daughtersx");
}

}  // namespace

namespace {

// Back in CoEdit from an editor mode, with CUSTOMER viewed this many times
// and the top image in form view.
class CoeditBack : public CoeditDesk {
 protected:
  void come_back(int views, int images_after, int form_view_after) {
    for (int i = 0; i < views; ++i) view_table(0);
    keys({kKeyF7});  // the top image's form
    h_.run_desktop();
    ASSERT_EQ(views::views_state().form_view_flag, 1);
    ASSERT_EQ(views::views_state().image_count, views);
    // The words as an editor mode leaves them: no CoEdit set-up done for
    // these images, the editor's flags up.
    sys::set_interface_mode(modes::kCoEditMode);
    modes::coedit_mode_state().coedit_prepared = 0;
    modes::main_mode().editor_holds_field = 1;
    modes::main_mode().field_view_active = 1;
    modes::enter_coedit_from_editor();
    EXPECT_EQ(views::views_state().image_count, images_after);
    EXPECT_EQ(views::views_state().form_view_flag, form_view_after);
    EXPECT_EQ(modes::coedit_mode_state().coedit_prepared, 1);
    EXPECT_EQ(modes::main_mode().editor_holds_field, 0);
    EXPECT_EQ(modes::main_mode().field_view_active, 0);
    for (int i = 0; i < views::views_state().image_count; ++i) {
      EXPECT_EQ(image(i).record_state, modes::kRecNone);
      EXPECT_EQ(image(i).edit_buffer.size(), storage::table_record_size(image(i).table_slot));
    }
    // The mode goes on: a record typed into is posted by DO-IT!.
    if (form_view_after == 0) keys({kKeyRight, kKeyRight});
    else keys({kKeyDown});
    type("~");
    keys({kKeyF2});
    h_.run_desktop();
    EXPECT_EQ(mode(), modes::kMainMode);
    EXPECT_EQ(read_back("CUSTOMER.DB", 1, 1), "Harbour Supplies~");
  }
};

TEST_F(CoeditBack, ASecondImageOfTheTableGoesAndTheFormLeavesItsFormMode) { come_back(2, 1, 0); }
TEST_F(CoeditBack, WithNothingChangedTheFormStays) { come_back(1, 1, 1); }

}  // namespace

namespace {

TEST_F(CoeditDesk, DoItInAFormEndsWithTheMasterActiveOnItsRecord) {
  view_table(0);
  h_.run_desktop();
  coedit_test::write_customer_form(dir_.path(), image(0).table_slot);
  keys({kKeyAltF9, kKeyF7, kKeyPgDn, kKeyF4, kKeyRight, kKeyRight});  // C102's order, Item
  type("#");
  keys({kKeyEnter});
  h_.run_desktop();
  views::FormInstance* active = views::form_view_state().active_form;
  ASSERT_NE(active, nullptr);
  ASSERT_EQ(active->detail_number, 1);
  auto* master = static_cast<views::FormInstance*>(image(0).form);
  ASSERT_NE(master, nullptr);
  ASSERT_NE(master->active_detail, 0);
  keys({kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(read_back("ORDERS.DB", 3, 2), "Ledger paper#");
  EXPECT_EQ(views::views_state().form_view_flag, 1);
  EXPECT_EQ(views::form_view_state().active_form, master);
  EXPECT_EQ(master->active_detail, 0);
  EXPECT_EQ(master->current_record, 2);
  EXPECT_EQ(image(0).current_record, 2);
}

TEST_F(CoeditDesk, DoItInTheFormOfATableLeftEmptyLeavesTheFormView) {
  ASSERT_TRUE(storage::table_create((dir_.path() / "ONE.DB").string(), {{{1, 8, "Code"}}, 0}).ok());
  keys({kKeyF10, kKeyEnter});
  type("ONE");
  keys({kKeyEnter, kKeyAltF9});
  type("only");
  keys({kKeyF2});  // its one record posted
  h_.run_desktop();
  ASSERT_EQ(record_count(0), 1);
  keys({kKeyAltF9, kKeyF7});
  h_.run_desktop();
  ASSERT_EQ(views::views_state().form_view_flag, 1);
  // The form's Del in CoEdit deletes through CoEdit's own routine.
  ASSERT_EQ(modes::coedit_delete_current(), modes::kStateDone);
  ASSERT_EQ(record_count(0), 0);
  keys({kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(record_count(0), 0);
  EXPECT_EQ(views::views_state().form_view_flag, 0);
  EXPECT_EQ(sys::top_desktop_window(), image(0).window);
}

}  // namespace

namespace {

// A new record of a linked detail, posted or dropped: the detail is linked
// to its master again and its record stays within the master's group.
class CoeditDetailPost : public CoeditDesk {
 protected:
  struct Case {
    const char* item;        // put into the new record, "" none
    int16_t group_count;     // C101's orders afterwards
    int32_t record_after;    // the detail's record afterwards
    const char* row3_cust;   // ORDERS row 3 read back
  };
  void post_new_detail_record(const Case& c) {
    view_table(0);
    h_.run_desktop();
    coedit_test::write_customer_form(dir_.path(), image(0).table_slot);
    keys({kKeyAltF9, kKeyF7, kKeyF4});  // C101's orders, rows 1 and 2
    h_.run_desktop();
    views::FormInstance* detail = views::form_view_state().active_form;
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(detail->detail_number, 1);
    ASSERT_EQ(detail->group_count, 2);
    const int d = detail->image;
    views::ImageRecord& di = views::views_state().images[size_t(d)];
    di.current_record = detail->current_record = 2;
    // A new record after the group's last, its link field the master's.
    ASSERT_EQ(modes::coedit_insert_blank_record(), modes::kCoeditDone);
    ASSERT_EQ(di.record_state, modes::kRecNew);
    ASSERT_EQ(field_text(d, di.edit_buffer, 0), "C101");
    if (*c.item) {
      const storage::FieldDescriptor& f = storage::open_table_entry(di.table_slot)->fields[2];
      std::memcpy(di.edit_buffer.data() + f.offset, c.item, std::strlen(c.item));
      di.record_changed = 1;
    }
    const int posted = modes::coedit_post_current(d, 0);
    ASSERT_EQ(posted, modes::kCoeditDone);
    EXPECT_EQ(detail->group_first, 1);
    EXPECT_EQ(detail->group_count, c.group_count);
    EXPECT_EQ(di.current_record, c.record_after);
    EXPECT_EQ(detail->current_record, c.record_after);
    EXPECT_GE(detail->first_shown, 1);
    EXPECT_LE(detail->first_shown, c.record_after);
    EXPECT_EQ(read_back("ORDERS.DB", 3, 0), c.row3_cust);
    keys({kKeyF2});
    h_.run_desktop();
    EXPECT_EQ(mode(), modes::kMainMode);
  }
};

TEST_F(CoeditDetailPost, ABlankNewRecordIsDroppedAndTheDetailStaysOnItsGroupsLast) {
  post_new_detail_record({"", 2, 2, "C102"});
}
TEST_F(CoeditDetailPost, ANewRecordPostedIntoTheGroupGrowsIt) { post_new_detail_record({"Anchor", 3, 3, "C101"}); }

}  // namespace

namespace {

TEST_F(CoeditDesk, AFormOnADetailWithoutRecordsStartsCoEditWithABlankRecordInHand) {
  view_table(0);
  keys({kKeyAltF9, kKeyEnd, kKeyDown});  // CUSTOMER's new last record: C107, no orders
  type("C107");
  keys({kKeyF2});
  h_.run_desktop();
  ASSERT_EQ(record_count(0), 7);
  coedit_test::write_customer_form(dir_.path(), image(0).table_slot);
  keys({kKeyF7, kKeyF4});  // Main: the form on C107, its orders below
  h_.run_desktop();
  views::FormInstance* detail = views::form_view_state().active_form;
  ASSERT_NE(detail, nullptr);
  ASSERT_EQ(detail->detail_number, 1);
  ASSERT_EQ(detail->current_record, 0);
  keys({kKeyAltF9});
  h_.run_desktop();
  ASSERT_EQ(mode(), modes::kCoEditMode);
  ASSERT_EQ(views::form_view_state().active_form, detail);
  const views::ImageRecord& di = views::views_state().images[size_t(detail->image)];
  EXPECT_TRUE(di.record_held);
  EXPECT_EQ(di.record_state, modes::kRecNew);
  EXPECT_EQ(field_text(detail->image, di.edit_buffer, 0), "C107");
  EXPECT_EQ(di.current_record, 1);
  EXPECT_EQ(detail->current_record, 1);
  EXPECT_EQ(detail->first_shown, 1);
  EXPECT_EQ(detail->group_first, 1);
  EXPECT_EQ(detail->group_count, 1);
  keys({kKeyRight, kKeyRight});  // Item
  type("Compass");
  keys({kKeyEnter, kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(mode(), modes::kMainMode);
  EXPECT_EQ(read_back("ORDERS.DB", 9, 0), "C107");
  EXPECT_EQ(read_back("ORDERS.DB", 9, 2), "Compass");
}

}  // namespace

namespace {

// Alt-L on a held record of a keyed table posts it; when its key put it
// before the image's record, the image steps on by one to the record it
// showed (the records between moved on by one), within the record count.
TEST_F(CoeditDesk, AltLOnAKeyedTableStepsTheImageOnWhenThePostedRecordMovedBeforeIt) {
  constexpr int kKeyAltL = -38;
  struct Case {
    const char* what;
    int32_t record;        // the record edited
    int column;            // 1 Cust No, 2 Name
    int backspaces;
    const char* typed;
    int32_t record_after;  // the image's record afterwards
    std::vector<const char*> keys_after;  // CUSTOMER's keys in order afterwards
  };
  const Case cases[] = {
      {"the key unchanged", 3, 2, 0, "!", 3, {"C101", "C102", "C103", "C104", "C105", "C106"}},
      {"moved after the image's record", 2, 1, 1, "9", 2, {"C101", "C103", "C104", "C105", "C106", "C109"}},
      {"moved before it", 5, 1, 1, "0", 6, {"C100", "C101", "C103", "C104", "C105", "C109"}},
      {"moved before it from the last record", 6, 1, 3, "099", 6, {"C099", "C100", "C101", "C103", "C104", "C105"}},
  };
  view_table(0);
  keys({kKeyAltF9});
  h_.run_desktop();
  ASSERT_EQ(mode(), modes::kCoEditMode);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    views::ImageRecord& im = views::views_state().images[0];
    im.current_record = c.record;
    im.current_column = uint8_t(c.column);
    for (int i = 0; i < c.backspaces; ++i) keys({kKeyBackspace});
    type(c.typed);
    keys({kKeyAltL});
    h_.run_desktop();
    EXPECT_FALSE(image(0).record_held);
    EXPECT_EQ(image(0).record_lock_state, 0);
    EXPECT_EQ(image(0).current_record, c.record_after);
    for (size_t n = 0; n < c.keys_after.size(); ++n)
      EXPECT_EQ(read_back("CUSTOMER.DB", int32_t(n + 1), 0), c.keys_after[n]) << "row " << n + 1;
  }
  EXPECT_EQ(read_back("CUSTOMER.DB", 4, 1), "North Star Bakery!");
}

}  // namespace


namespace {

// An Undo whose write-back fails on a table that is not shared: its blocks
// are dropped unwritten and the table read again from its file.
TEST_F(CoeditDesk, AFailedUndoWriteBackLeavesTheFileTheTableAndTheRecordStateAsTheyWere) {
  check_failed_undo_write_back([this](int32_t row, int field) { return read_back("CUSTOMER.DB", row, field); });
}

}  // namespace

namespace {

// NOTES' third record keeps a long Text in the .MB file. A deletion keeps
// the value for Undo; the value goes once the next record taken lets the
// deleted one go, and stays for good once Undo wrote the record back.
class CoeditMemoRelease : public CoeditDesk {
 protected:
  int16_t t() const { return image(0).table_slot; }
  // Free space of the .MB in 16-byte units.
  uint64_t free_units() const {
    storage::MemoSpace sp;
    EXPECT_TRUE(storage::memo_space(storage::table_memo_file(t()), &sp).ok());
    return uint64_t(sp.free_run_blocks) * 256 + sp.shared_free_units;
  }
  // The whole Text of record n, read from the .MB ("<unreadable>" when its
  // space is gone).
  std::string text_of(int32_t n) const {
    if (storage::goto_record_number(t(), n) != 0) return "<no record>";
    const uint8_t* rec = storage::refresh_record_pointer(t());
    storage::BlobRef ref;
    storage::blob_ref_decode(storage::blob_field_ref(t(), rec, 1), &ref);
    std::vector<uint8_t> v;
    if (!storage::memo_read(storage::table_memo_file(t()), ref, &v).ok()) return "<unreadable>";
    return std::string(v.begin(), v.end());
  }
  void delete_the_third_record() {
    view_table(1);
    keys({kKeyAltF9, kKeyDown, kKeyDown});
    h_.run_desktop();
    text_ = text_of(3);
    ASSERT_GT(text_.size(), 3000u);
    free_ = free_units();
    keys({kKeyDel});
    h_.run_desktop();
    ASSERT_EQ(record_count(0), 2);
    ASSERT_EQ(image(0).record_state, modes::kRecDeleted);
    EXPECT_EQ(free_units(), free_) << "the deleted record's value is kept for Undo";
  }
  // The first record taken and changed: Subject gets an x, posted by Down.
  void change_the_first_record() {
    keys({kKeyUp, kKeyUp, kKeyRight});
    type("x");
    keys({kKeyDown});
    h_.run_desktop();
    ASSERT_EQ(image(0).record_state, modes::kRecExisting);
    ASSERT_EQ(read_back("NOTES.DB", 1, 0), "Opening hoursx");
  }
  std::string text_;
  uint64_t free_ = 0;
};

TEST_F(CoeditMemoRelease, TheNextRecordTakenFreesTheDeletedRecordsValue) {
  delete_the_third_record();
  const std::string second = text_of(2);
  change_the_first_record();
  EXPECT_GT(free_units(), free_);
  EXPECT_EQ(text_of(2), second);
  keys({kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(text_of(2), second);
}

TEST_F(CoeditMemoRelease, AfterUndoWroteTheRecordBackItsValueStays) {
  delete_the_third_record();
  keys({21});  // Ctrl-U
  h_.run_desktop();
  ASSERT_EQ(record_count(0), 3);
  EXPECT_EQ(text_of(3), text_);
  change_the_first_record();
  keys({kKeyF2});
  h_.run_desktop();
  EXPECT_EQ(free_units(), free_);
  EXPECT_EQ(text_of(3), text_);
}

}  // namespace
