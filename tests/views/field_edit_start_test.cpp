// tests/views/field_edit_start_test.cpp: the start of a field edit from a
// key in a table view and a form, through the product's wiring: each
// refusal with its message, the editor set up on the field, the first key
// of an untouched record deferred behind its triggers under a WAIT, the
// blank-master rule of linked details, the field-view permission and the
// current field's flash.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "storage/primary_index.h"
#include "storage/stored_value.h"
#include "storage/table_header.h"
#include "storage/table_state.h"
#include "system/system_state.h"
#include "system/window.h"
#include "tests/support/form_writer.h"
#include "tests/views/table_view_support.h"
#include "ui/window_commands.h"
#include "views/field_edit_start.h"
#include "views/field_editor.h"
#include "views/form_instances.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/table_view.h"
#include "views/view_startup.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace {

using views_test::make_table;

// Values the tests write to startup.interface_mode. SetUp puts kModeEdit there, and the tests that
// need CoEdit overwrite it before sending their key.
constexpr int kModeEdit = 129, kModeCoEdit = 130;
constexpr int kEnter = 13;

class FieldEditStart : public views_test::TableViewDesk {
 protected:
  // Builds the state a key needs to start an edit: an edit session, an empty wait state, a
  // two-record table shown as an image, and a cleared editor. The views and system states are
  // reached through global accessors, so the fields the tests look at are set here rather than
  // taken as found.
  void SetUp() override {
    TableViewDesk::SetUp();
    views::init_compiler_and_pictures();  // the start-up's step that builds the standard pictures
    sys::system_state().startup.interface_mode = kModeEdit;
    views::views_state().edit_session = true;
    views::WaitState& w = views::wait_state();
    // Assigning a fresh WaitState resets the levels and scope but would also replace the hooks by
    // default ones, so they are copied out first and put back.
    const views::WaitHooks hooks = w.hooks;
    w = views::WaitState{};
    w.hooks = hooks;
    // Name, a memo, a BLOB and a count; the first record's name is short,
    // the second's fills its field.
    const int16_t t = make_table(db("NOTES.DB"), {{{1, 12, "Name"}, {12, 14, "Note"}, {13, 14, "Pic"}, {3, 2, "Qty"}}, 0},
                                 2, [](int i, uint8_t* r) {
                                   // "Alpha" takes 5 of the 12 bytes and leaves the rest as they
                                   // were. The second copy takes 12 of the literal's 13
                                   // characters, "A name fille", so that value runs to the end of
                                   // its field with no terminator behind it.
                                   std::memcpy(r, i == 0 ? "Alpha" : "A name filled", i == 0 ? 5 : 12);
                                   // Qty starts at byte 40, after the widths 12 + 14 + 14. The
                                   // first record gets 7, the text
                                   // ANumberFieldIsEditedThroughItsTypesPictureAndWidth expects to
                                   // find.
                                   storage::store_short(int16_t(7 + i), r + 40);
                                 });
    (void)storage::release_table(t);
    // The image is made from the file name. The slot make_table returned has been released by now,
    // so table_ is read from the new image and not from t.
    ASSERT_EQ(views::add_table_image(db("NOTES.DB")), views::kAddDone);
    image_ = views::views_state().current_image_index;
    table_ = im().table_slot;
    // Several tests prove that no edit began by finding length 0 and the flag false, which only
    // means something if both start that way.
    views::field_editor_clear();
    views::field_editor().editor_holds_field = false;
  }
  // active_form may point into a form instance owned by the derived fixture, so it is set to null
  // here, before that instance is freed.
  void TearDown() override {
    views::views_state().edit_session = false;
    views::views_state().form_view_flag = 0;
    views::form_view_state().active_form = nullptr;
  }
  // Looks the image up by index on each call, so no reference is kept across a later add_image
  // that may move the records.
  views::ImageRecord& im() { return views::views_state().images[size_t(image_)]; }
  storage::OpenTableEntry& table() { return *storage::open_table_entry(table_); }
  // The current field becomes field n (from 1) of the current record.
  void on_field(int n) {
    // The current field is held twice, in the table entry and as the image's column. Both are set
    // to the same number before the view is redrawn. The assertion below leaves only this helper
    // on failure, not the calling test.
    table().current_field = uint8_t(n);
    ASSERT_EQ(views::set_current_column(image_, n), 0);
    views::update_image_view(image_);
  }

  int image_ = -1;
  int16_t table_ = -1;
};

// Each refusal leaves the editor unstarted and says why.
TEST_F(FieldEditStart, RefusalsGiveTheirMessageAndStartNoEdit) {
  // One refusal: where the cursor stands, the key sent, what arrange spoils beforehand, and
  // exactly which outputs may appear. The loop undoes what arrange did, so the rows do not depend
  // on their order.
  struct Case {
    const char* what;
    int field;  // 0: the record-number column
    int key;
    void (*arrange)(views::ImageRecord&, storage::OpenTableEntry&);
    const char* text;  // one-line message; null none
    int message;       // numbered message; 0 none
    int beeps;
  };
  // The key matters as well as the state. On a value cut by its column, 'x' gives a text and a
  // beep while Backspace only beeps, and on the memo both keys give the same text without a beep.
  // The BLOB row expects no output at all.
  const Case cases[] = {
      {"record-number column", 0, 'x', nullptr, views::kTextCantEditField, 0, 1},
      {"no rights to change", 1, 'x', [](views::ImageRecord&, storage::OpenTableEntry& e) { e.table_rights = 1; },
       nullptr, views::kMsgNoRightsToModify, 1},
      {"image rights none", 1, 'x', [](views::ImageRecord& i, storage::OpenTableEntry&) { i.image_rights = 2; },
       views::kTextImageRightsModify, 0, 1},
      {"memo typed into", 2, 'x', nullptr, views::kTextMemoNeedsFieldView, 0, 0},
      {"memo by Backspace", 2, 8, nullptr, views::kTextMemoNeedsFieldView, 0, 0},
      {"BLOB", 3, 'x', nullptr, nullptr, 0, 0},
      {"value cut by its column", 1, 'x',
       [](views::ImageRecord&, storage::OpenTableEntry&) { views::views_state().record_marker.state = views::kShowCut; },
       views::kTextValueBeyondDisplay, 0, 1},
      {"Backspace on a cut value", 1, 8,
       [](views::ImageRecord&, storage::OpenTableEntry&) { views::views_state().record_marker.state = views::kShowCut; },
       nullptr, 0, 1},
      {"edited as a detail", 1, 'x', [](views::ImageRecord& i, storage::OpenTableEntry&) { i.edit_state = 2; },
       views::kTextEditedThroughLink, 0, 0},
      {"edited as a master, in table view", 1, 'x',
       [](views::ImageRecord& i, storage::OpenTableEntry&) { i.edit_state = 3; }, views::kTextEditedThroughLink, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept because the "no rights" row overwrites the table's rights with 1, and they have to be
    // back before the next row.
    const uint8_t rights = table().table_rights;
    // For the record-number column the cursor is first put on field 1, then only the image's
    // column is moved to 0. The table entry therefore still names a real field.
    on_field(c.field == 0 ? 1 : c.field);
    if (c.field == 0) im().current_column = 0;
    if (c.arrange) c.arrange(im(), table());
    // The desktop collects texts, messages and beeps over the whole test, so each row compares
    // with the counts taken just before its key.
    const size_t texts = h_.shown_texts().size(), messages = h_.messages().size();
    const int beeps = h_.beeps();
    views::edit_field_key(c.key);
    EXPECT_FALSE(views::field_editor().editor_holds_field);
    EXPECT_EQ(views::field_editor().length, 0);
    if (c.text) {
      ASSERT_EQ(h_.shown_texts().size(), texts + 1);
      EXPECT_EQ(h_.shown_texts().back(), c.text);
    } else {
      EXPECT_EQ(h_.shown_texts().size(), texts);
    }
    if (c.message) {
      ASSERT_EQ(h_.messages().size(), messages + 1);
      EXPECT_EQ(h_.messages().back().number, c.message);
    } else {
      EXPECT_EQ(h_.messages().size(), messages);
    }
    EXPECT_EQ(h_.beeps() - beeps, c.beeps);
    table().table_rights = rights;
    // Puts back the image fields and the marker state that the rows change. Without this, one
    // row's refusal would hide the reason of the next.
    im().image_rights = 0;
    im().edit_state = 0;
    views::views_state().record_marker.state = views::kShowFits;
  }
}

TEST_F(FieldEditStart, ATypedKeyStartsTheEditorOnTheFieldAndMarksTheImageEdited) {
  on_field(1);
  // The field's place is read before the key is sent, to be compared with the area the editor
  // took. Inside the lambda EXPECT is used because ASSERT needs a function returning void.
  const views::CurrentFieldText before = [] {
    views::CurrentFieldText t;
    EXPECT_TRUE(views::current_field_full_text(&t));
    return t;
  }();
  // Queued before the call, because edit_field_key runs the edit to its end and takes its further
  // keys from the queue.
  h_.key_code(kEnter);
  views::edit_field_key('Z');
  const views::FieldEditorState& e = views::field_editor();
  // 'Z' lands behind the 5 characters already in the field, so the edit begins with the cursor at
  // the end of the old value and does not replace it.
  EXPECT_EQ(std::string(e.text, size_t(e.length)), "AlphaZ");
  EXPECT_EQ(e.context, views::kEditTableField);
  EXPECT_EQ(e.max_length, 12);  // the alpha field's width
  EXPECT_EQ(e.area_col, before.col);
  EXPECT_EQ(e.area_row, before.row);
  EXPECT_FALSE(e.editor_holds_field);  // Enter ended the edit
  EXPECT_EQ(im().edit_state, views::kEditStateDirect);
  EXPECT_TRUE(h_.internal_errors().empty());
  EXPECT_TRUE(h_.shown_texts().empty());
}

namespace touched {
// Kept at namespace level so that the hook, a lambda without captures, can note the key it was
// given and return the answer the test has chosen.
int key = 0, answer = 1;
}

// In CoEdit a key first touches the record (the lock's say); a refused
// touch starts nothing, an allowed one marks the record changed.
TEST_F(FieldEditStart, InCoEditTheRecordIsTouchedBeforeTheEditStarts) {
  views::FormLinkHooks& h = views::form_link_hooks();
  // The hooks are shared by the whole program, so the full set is copied and put back at the end
  // of the test.
  const views::FormLinkHooks saved = h;
  h.coedit_touch_record = [](int key) {
    touched::key = key;
    return touched::answer;
  };
  sys::system_state().startup.interface_mode = kModeCoEdit;
  on_field(1);
  // The refusal runs first and must leave "Alpha" as it was. The allowed run then adds its 'Q' to
  // an unchanged value, which the check after the loop relies on.
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    touched::key = 0;
    touched::answer = answer;
    im().record_changed = 0;
    views::field_editor_clear();
    // Enter is queued only when an edit will start to read it. After a refused touch it would
    // remain in the queue.
    if (answer) h_.key_code(kEnter);
    views::edit_field_key('Q');
    EXPECT_EQ(touched::key, 'Q');
    EXPECT_EQ(im().record_changed, answer);
    // field_editor_clear ran just before, so kEditOther here means the editor was never set up for
    // the field.
    EXPECT_EQ(views::field_editor().context, answer ? views::kEditTableField : views::kEditOther);
  }
  EXPECT_EQ(std::string(views::field_editor().text), "AlphaQ");
  h = saved;
}

TEST_F(FieldEditStart, ANumberFieldIsEditedThroughItsTypesPictureAndWidth) {
  on_field(4);
  h_.key_code(kEnter);
  views::edit_field_key('q');  // not a digit: the short's picture refuses it
  const views::FieldEditorState& e = views::field_editor();
  // The same 6 that field_entry_width gives for type 3 in FieldEntryWidthsByType. It is not the 2
  // bytes the value takes in the record.
  EXPECT_EQ(e.max_length, 6);
  EXPECT_EQ(e.has_picture, 1);
  EXPECT_EQ(std::string(e.text, size_t(e.length)), "7");
  EXPECT_GE(h_.beeps(), 1);
}

TEST_F(FieldEditStart, FieldEntryWidthsByType) {
  on_field(1);
  // The argument names only a type. The row for type 1 expects 12 because the cursor stands on
  // Name, which is 12 wide, so on_field(1) has to come first.
  const struct { int type, want; } rows[] = {{2, 11}, {3, 6}, {5, 23}, {6, 23}, {1, 12}};
  for (const auto& r : rows) EXPECT_EQ(views::field_entry_width(r.type), r.want) << r.type;
  im().form_number = 101;  // a query form takes any text
  EXPECT_EQ(views::field_entry_width(2), 255);
}

// In both highlights 255 means none. The field's highlight wins over the record's, and the
// record's over the given attribute: (0x2E, 0x4F) gives 0x4F, (0x2E, 255) gives 0x2E, and (255,
// 255) leaves the given 0x17.
TEST_F(FieldEditStart, TheEditorTakesTheImagesHighlightBeforeTheGivenAttribute) {
  struct Case {
    uint8_t record, field, want;
  };
  for (const Case& c : {Case{255, 255, 0x17}, Case{0x2E, 255, 0x2E}, Case{0x2E, 0x4F, 0x4F}, Case{255, 0x4F, 0x4F}}) {
    im().record_highlight = c.record;
    im().field_highlight = c.field;
    views::set_field_editor_attribute(image_, 0x17);
    EXPECT_EQ(views::field_editor().attribute, c.want) << int(c.record) << " " << int(c.field);
  }
}

namespace recorded {
int stores = 0, dittos = 0, refreshed_field = 0, stored_record = 0;
}

// Key 127 reaches the store hook with the current record and then has field 2 refreshed. Key 4
// reaches the ditto hook. Neither shows the memo text that 'x' and Backspace get on the same
// field, and neither opens the editor.
TEST_F(FieldEditStart, DelAndDittoOnAMemoFieldGoToTheirCommands) {
  views::FormLinkHooks& h = views::form_link_hooks();
  const views::FormLinkHooks saved = h;
  recorded::stores = recorded::dittos = recorded::refreshed_field = 0;
  h.store_field_with_undo = [](int16_t, int32_t record, int) {
    ++recorded::stores;
    recorded::stored_record = record;
  };
  h.ditto_command = [] { ++recorded::dittos; };
  h.refresh_memo_sessions = [](int16_t, int field) { recorded::refreshed_field = field; };
  on_field(2);
  views::edit_field_key(127);
  EXPECT_EQ(recorded::stores, 1);
  EXPECT_EQ(recorded::stored_record, im().current_record);
  EXPECT_EQ(recorded::refreshed_field, 2);
  views::edit_field_key(4);
  EXPECT_EQ(recorded::dittos, 1);
  EXPECT_FALSE(views::field_editor().editor_holds_field);
  EXPECT_TRUE(h_.shown_texts().empty());
  h = saved;
}

// Under a WAIT the first key of an untouched record is deferred: the codes
// pushed (in the order they are taken) and the pending key.
TEST_F(FieldEditStart, UnderAWaitTheFirstKeyWaitsBehindTheRecordsTriggers) {
  // The marker is the action code lying on top when the key arrives, and taken lists the codes
  // found afterwards, the first one to be popped standing first.
  struct Case {
    const char* what;
    int mode;
    int marker;
    int key;
    std::vector<int> taken;
    bool changed_after;
  };
  // A deferred key passes here twice. The first three rows replace kActKeyMarker and leave 382
  // underneath kActDeliverKey, and 382 is the marker the fourth row starts from. Only that second
  // pass marks the record changed and queues kTrigTouchField. CoEdit and Ctrl-F each put a trigger
  // of their own in front.
  const Case cases[] = {
      {"typed, Edit", kModeEdit, views::kActKeyMarker, 'a', {views::kActDeliverKey, 382}, false},
      {"typed, CoEdit", kModeCoEdit, views::kActKeyMarker, 'a', {views::kTrigTouchRecord, views::kActDeliverKey, 382},
       false},
      {"Ctrl-F", kModeEdit, views::kActKeyMarker, 6, {views::kTrigFieldView, views::kActDeliverKey, 382}, false},
      {"typed after the record's triggers", kModeEdit, 382, 'a',
       {views::kTrigTouchField, views::kActDeliverKey, views::kActFieldViewKey}, true},
  };
  on_field(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sys::system_state().startup.interface_mode = c.mode;
    im().record_changed = 0;
    // A level has to exist first, since the deferred key is kept in the level's pending_key, which
    // is read back below.
    ASSERT_EQ(views::push_wait_level(), 0);
    views::wait_state().level_scope = views::kScopeRecord;
    // The marker must be the topmost code when the key comes. The next test shows what another
    // code there leads to.
    ASSERT_EQ(views::image_push_action(c.marker), 0);
    views::edit_field_key(c.key);
    std::vector<int> taken;
    while (views::actions_pending()) taken.push_back(views::image_pop_action());
    EXPECT_EQ(taken, c.taken);
    // The key is remembered as it was sent, so that it can be delivered once the codes before it
    // have been worked off.
    EXPECT_EQ(views::current_wait_level()->pending_key, c.key);
    EXPECT_EQ(im().record_changed, c.changed_after ? 1 : 0);
    EXPECT_FALSE(views::field_editor().editor_holds_field);
    EXPECT_EQ(views::field_editor().length, 0);
    // Drops the level by hand, so that the next row's push starts again with no level and no
    // scope.
    views::wait_state().depth = -1;
    views::wait_state().level_scope = views::kScopeNone;
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

// With kActLeft where a marker belongs, the key cannot be deferred. Exactly one internal error is
// reported and the editor is not set up.
TEST_F(FieldEditStart, AnyOtherCodeAboveTheKeyIsAnInternalError) {
  on_field(1);
  ASSERT_EQ(views::push_wait_level(), 0);
  views::wait_state().level_scope = views::kScopeRecord;
  ASSERT_EQ(views::image_push_action(views::kActLeft), 0);
  views::edit_field_key('a');
  EXPECT_EQ(h_.internal_errors(), std::vector<int>{views::kInternalEditActionCode});
  EXPECT_EQ(views::field_editor().length, 0);
}

TEST_F(FieldEditStart, TheFlashLastsItsPauseAndTheMarkExchangesTheColours) {
  on_field(1);
  views::CurrentFieldText cur;
  ASSERT_TRUE(views::current_field_display_text(&cur));
  const sys::WindowSlot* s = sys::window_slot(im().window);
  const int stride = s->descriptor->stride;
  // The window's cells include its frame, so an interior place is one row down and one column
  // right: (row + 1) * stride + col + 1. The lambda reads the cell at the time it is called, so it
  // shows the latest drawing.
  auto attr_at = [&](int col) { return s->attrs[size_t((cur.row + 1) * stride + cur.col + col + 1)]; };
  const uint8_t normal = attr_at(0);
  const int32_t before = platform::clock_hundredths();
  views::flash_current_field("");
  // The pause is 30 hundredths, or 0.3 seconds. The comparison is exact, so nothing else in the
  // call may move the clock.
  EXPECT_EQ(platform::clock_elapsed(before, platform::clock_hundredths()), 30);
  EXPECT_EQ(views_test::inner_row(im().window, cur.row).substr(size_t(cur.col), 5), "Alpha");
  EXPECT_EQ(attr_at(0), normal);  // drawn as before once the pause is over
  views::show_current_field_marked("Given");
  EXPECT_EQ(views_test::inner_row(im().window, cur.row).substr(size_t(cur.col), 5), "Given");
  // The two colour nibbles change places, but bits 3 and 7 stay where they were. For a normal
  // attribute of 0x1E the swap gives 0xE1; masked with 0x77 that is 0x61, and the kept 0x08 makes
  // it 0x69.
  const uint8_t swapped = uint8_t(((normal & 0x0F) << 4) | (normal >> 4));
  EXPECT_EQ(attr_at(4), uint8_t((swapped & 0x77) | (normal & 0x88)));
  EXPECT_NE(attr_at(4), normal);
}

// Multi-table forms: a linked detail's master with a blank key takes no
// typing; a changed detail record keeps the field view from another window.
class DetailFieldEdit : public FieldEditStart {
 protected:
  // Builds a master with one key field, a detail with two, and the form that links them, then an
  // image for each table. At the end the master's image is the current one while the active form
  // is the detail, which is the state in which a key is meant for the detail.
  void SetUp() override {
    FieldEditStart::SetUp();
    // The blank key sorts before "ZED", so record 1 is the blank master and record 2 is ZED. The
    // single order belongs to "AB", which is neither of them.
    cust_ = keyed(db("CUST.DB"), {{{1, 8, "Id"}, {1, 20, "Name"}}, 1}, {"", "ZED"});
    orders_ = keyed(db("ORDERS.DB"), {{{1, 8, "Cust"}, {3, 2, "No"}}, 2}, {"AB"});
    const test_support::FormSpec s = test_support::master_detail_form(
        storage::hdr_u32(storage::open_table_entry(cust_)->header.data(), 96), test_support::place(2, 2, 9, 0), "ORDERS",
        10);
    ASSERT_TRUE(test_support::write_bytes(db("CUST.F"), test_support::write_form(s).bytes));
    master_ = std::make_unique<views::FormInstance>();
    master_->table = cust_;
    master_->file_name = db("CUST.F");
    // Has to come before the first use of details[0], as nothing in this fixture fills the details
    // itself.
    ASSERT_EQ(views::open_form_tables(*master_), 0);
    ASSERT_EQ(views::add_image(cust_), views::kAddDone);
    // Each add makes its new image the current one, so the index is read before the next add
    // changes it.
    master_image_ = views::views_state().current_image_index;
    ASSERT_EQ(views::add_image(orders_), views::kAddDone);
    detail_image_ = views::views_state().current_image_index;
    // This reference is taken only after both images have been added, because growing the list
    // could move the records.
    views::ImageRecord& m = views::views_state().images[size_t(master_image_)];
    m.form = master_.get();
    master_->image = int16_t(master_image_);
    master_->details[0].image = int16_t(detail_image_);
    // Adding the detail's image made that one current, so the master's has to be chosen again.
    views::views_state().current_image_index = int16_t(master_image_);
    views::views_state().form_view_flag = 1;
    views::form_view_state().active_form = &master_->details[0];
  }
  // The pointers to the form go first: the base clears active_form, the loop clears every image's
  // form, and only then is the instance freed.
  void TearDown() override {
    FieldEditStart::TearDown();
    for (views::ImageRecord& i : views::views_state().images) i.form = nullptr;
    views::free_form_instance(*master_);
  }
  // Makes an empty table and inserts one record per key, with the key at byte 0 and the other
  // bytes zero. Each key must fit the first field, which is 8 wide in both tables.
  static int16_t keyed(const std::string& name, const storage::NewTable& spec, const std::vector<const char*>& keys) {
    int16_t t = make_table(name, spec, 0, [](int, uint8_t*) {});
    std::vector<uint8_t> r(storage::table_record_size(t));
    for (const char* k : keys) {
      // The buffer is used for all the keys, so it is zeroed each time. Otherwise a short key
      // would keep the tail of a longer one before it.
      std::fill(r.begin(), r.end(), 0);
      std::memcpy(r.data(), k, std::strlen(k));
      EXPECT_EQ(storage::keyed_insert_record_indexed(t, r.data()), 0);
    }
    return t;
  }
  // The master's record is set before linking, since the link picks the detail records by the
  // master's key. Afterwards the detail is put on field 1 in both the table entry and the image.
  void master_on(int32_t n) {
    views::views_state().images[size_t(master_image_)].current_record = n;
    (void)views::link_detail_form(*master_, master_->details[0]);
    views::ImageRecord& d = views::views_state().images[size_t(detail_image_)];
    storage::open_table_entry(orders_)->current_field = 1;
    d.current_column = 1;
  }
  int16_t cust_ = -1, orders_ = -1;
  int master_image_ = -1, detail_image_ = -1;
  std::unique_ptr<views::FormInstance> master_;
};

// What counts is the master's key, not whether details exist. Neither master has an order, yet
// typing is refused on blank record 1 and starts an edit on record 2, ZED.
TEST_F(DetailFieldEdit, TypingIntoADetailNeedsAMasterWithAKey) {
  struct Case {
    const char* what;
    int32_t master_record;
    bool blank_text;
  };
  for (const Case& c : {Case{"blank master key", 1, true}, Case{"master ZED without details", 2, false}}) {
    SCOPED_TRACE(c.what);
    master_on(c.master_record);
    EXPECT_EQ(master_->details[0].current_record, 0);  // neither has an order
    const size_t texts = h_.shown_texts().size();
    // Returns the context to kEditOther, so that a context left by the previous row cannot be
    // taken for a new edit.
    views::field_editor_clear();
    h_.key_code(27);
    views::edit_field_key('x');
    // Refused, the editor is never set up; else it edits the form's field.
    EXPECT_EQ(views::field_editor().context, c.blank_text ? views::kEditOther : views::kEditFormField);
    bool shown = false;
    // Searches only the texts added by this row, because an edit that does start may show texts of
    // its own.
    for (size_t i = texts; i < h_.shown_texts().size(); ++i) shown |= h_.shown_texts()[i] == views::kTextBlankMaster;
    EXPECT_EQ(shown, c.blank_text);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(DetailFieldEdit, AChangedDetailRecordKeepsTheFieldViewUntilPosted) {
  views::ImageRecord& d = views::views_state().images[size_t(detail_image_)];
  EXPECT_EQ(views::field_view_allowed(0), 1);
  // A changed detail record is what turns the answer from 1 to 0. The argument 1 overrides the
  // refusal, and with form_view_flag at 0 the change no longer counts, though the record is still
  // marked.
  d.record_changed = 1;
  d.record_lock_state = 1;
  EXPECT_EQ(views::field_view_allowed(0), 0);
  ASSERT_EQ(h_.messages().size(), 1u);
  EXPECT_EQ(h_.messages()[0].number, views::kMsgPostDetailFirst);
  EXPECT_EQ(views::field_view_allowed(1), 1);  // forced
  // The window commands ask the same when a data window is left.
  EXPECT_EQ(ui::window_command_services().field_view_allowed(0), 0);
  views::views_state().form_view_flag = 0;
  EXPECT_EQ(views::field_view_allowed(0), 1);
}

}  // namespace
