// tests/views/image_rights_test.cpp: the rights check of changes through an
// image, on a table the storage engine wrote with its owner password and
// auxiliary passwords, with and without a procedure WAIT, through the
// product's wiring (the field editor asks the same check).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/password_aux.h"
#include "storage/password_check.h"
#include "storage/password_protect.h"
#include "storage/password_rights.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_open.h"
#include "storage/table_state.h"
#include "system/window.h"
#include "tests/views/table_view_support.h"
#include "views/field_editor.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace {

using views_test::make_table;

class ImageRightsDesk : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    views::WaitState& w = views::wait_state();
    const views::WaitHooks hooks = w.hooks;
    w = views::WaitState{};
    w.hooks = hooks;
    storage::table_cipher_install();
    // Key field "Id", then "Name" and "Qty"; owner "owner", one auxiliary
    // password per table rights code named after it.
    const int16_t t = make_table(db("P.DB"), {{{1, 6, "Id"}, {1, 8, "Name"}, {3, 2, "Qty"}}, 1}, 0,
                                 [](int, uint8_t*) {});
    ASSERT_GE(t, 0);
    ASSERT_EQ(storage::flush_open_table(t), 0);
    storage::release_table(t);
    std::vector<std::vector<uint8_t>> aux;
    for (const char* pw : {"all", "update", "readonly"}) {
      uint8_t code = 0;
      ASSERT_TRUE(storage::parse_table_rights(pw, &code));
      std::vector<uint8_t> r;
      ASSERT_TRUE(storage::aux_record_build(pw, code, storage::kFamilyAll, {3, 3, 3}, &r).ok());
      aux.push_back(r);
    }
    uint8_t key[4];
    storage::password_key("owner", key);
    ASSERT_TRUE(storage::rewrite_table_cipher(db("P.DB"), key, aux).ok());
  }
  // Opens the table with the password as the one known and shows it as the
  // current image.
  int16_t open_with(const char* password) {
    storage::storage_state().tables.known_passwords.clear();
    uint8_t k[4];
    storage::password_key(password, k);
    storage::add_known_password(k);
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default(db("P.DB"), &t), storage::kOpenOk);
    EXPECT_EQ(storage::check_table_password(t, storage::kAskNever, storage::kRightsReadOnly, 0),
              storage::kPasswordFine);
    EXPECT_EQ(views::add_image(t), views::kAddDone);
    return t;
  }
  // The image and its window go; the table is closed, so that the next
  // opening asks for its password again.
  static void close_image(int16_t t) {
    views::ViewsState& v = views::views_state();
    sys::close_window(v.images[size_t(v.current_image_index)].window);
    views::clear_image_slots();
    v.image_count = 0;
    v.current_image_index = -1;
    storage::release_table(t);
  }
  static void wait_on(bool on) {
    views::WaitState& w = views::wait_state();
    if (on && w.depth < 0) {
      ASSERT_EQ(views::push_wait_level(), 0);
      views::current_wait_level()->scope = 3;
    }
    w.level_scope = on ? 3 : views::kScopeNone;
  }
  static std::string taken_codes() {
    std::string out;
    for (int code; (code = views::image_pop_action()) != 0;) {
      const char* n = views::trigger_name(code);
      out += (out.empty() ? "" : " ") + (*n ? std::string(n) : std::to_string(code));
    }
    return out;
  }
};

struct RightsCase {
  const char* name;
  const char* password;
  int image_rights;
  int kind;
  int field;       // 1 the key field, 2 a non-key field, 0 the record-number column
  bool waiting;    // under a procedure WAIT
  int want;        // the result
  int message;     // the numbered message shown, 0 none
  const char* text;  // the text shown, "" none
  const char* codes; // the codes left under the WAIT
};

const char* const kModify = views::kTextImageRightsModify;
const char* const kInsert = views::kTextImageRightsInsert;
const char* const kDelete = views::kTextImageRightsDelete;

const RightsCase kRightsCases[] = {
    {"the owner changes anything", "owner", 0, 1, 1, false, 0, 0, "", ""},
    {"the owner inserts", "owner", 0, 2, 2, false, 0, 0, "", ""},
    {"an All password deletes", "all", 0, 3, 2, false, 0, 0, "", ""},
    {"the record-number column holds nothing to change", "owner", 0, 1, 0, false, 418, 418, "", ""},
    {"read-only rights refuse a field", "readonly", 0, 1, 2, false, 284, 284, "", ""},
    {"read-only rights refuse an insert", "readonly", 0, 2, 2, false, 283, 283, "", ""},
    {"read-only rights refuse a delete", "readonly", 0, 3, 2, false, 283, 283, "", ""},
    {"read-only rights refuse a change in a form", "readonly", 0, 4, 2, false, 283, 283, "", ""},
    {"read-only rights under a WAIT", "readonly", 0, 1, 2, true, 1, 0, "", "PASSRIGHTS 348"},
    {"read-only rights asked quietly", "readonly", 0, 11, 2, false, 284, 0, "", ""},
    {"update rights change a non-key field", "update", 0, 1, 2, false, 0, 0, "", ""},
    {"update rights refuse the key field", "update", 0, 1, 1, false, 284, 284, "", ""},
    {"update rights refuse an insert", "update", 0, 2, 2, false, 283, 283, "", ""},
    {"update rights refuse a delete under a WAIT", "update", 0, 3, 2, true, 1, 0, "", "PASSRIGHTS 348"},
    {"no image rights: a field", "owner", 2, 1, 2, false, 1, 0, kModify, ""},
    {"no image rights: an insert", "owner", 2, 2, 2, false, 1, 0, kInsert, ""},
    {"no image rights: a delete", "owner", 2, 3, 2, false, 1, 0, kDelete, ""},
    {"no image rights under a WAIT", "owner", 2, 1, 2, true, 1, 0, "", "IMAGERIGHTS 368"},
    {"no image rights in a form under a WAIT", "owner", 2, 4, 2, true, 1, 0, "", "IMAGERIGHTS 388"},
    {"non-key image rights: a non-key field", "owner", 1, 1, 2, false, 0, 0, "", ""},
    {"non-key image rights: the key field", "owner", 1, 1, 1, false, 1, 677, "", ""},
    {"non-key image rights: an insert", "owner", 1, 2, 2, false, 2, 0, kInsert, ""},
    {"non-key image rights: a delete", "owner", 1, 3, 2, false, 2, 0, kDelete, ""},
    {"non-key image rights: a non-key field under a WAIT", "owner", 1, 1, 2, true, 0, 0, "", ""},
    {"non-key image rights: the key field under a WAIT", "owner", 1, 1, 1, true, 2, 0, "", "IMAGERIGHTS 368"},
    {"non-key image rights: an insert under a WAIT", "owner", 1, 2, 2, true, 2, 0, "", "IMAGERIGHTS 368"},
    // Asked quietly, a refusal stays a refusal: only the messages are left out.
    {"non-key image rights: the key field asked quietly", "owner", 1, 11, 1, false, 1, 0, "", ""},
    {"non-key image rights: a delete asked quietly", "owner", 1, 13, 2, false, 2, 0, "", ""},
    {"non-key image rights: a quiet insert under a WAIT", "owner", 1, 12, 2, true, 2, 0, "", ""},
};

TEST_F(ImageRightsDesk, EachKindOfChangeMeetsTheTableAndImageRights) {
  for (const RightsCase& c : kRightsCases) {
    SCOPED_TRACE(c.name);
    const int16_t t = open_with(c.password);
    views::ImageRecord& im = views::views_state().images[size_t(views::views_state().current_image_index)];
    im.image_rights = uint8_t(c.image_rights);
    im.current_column = int16_t(c.field);
    storage::open_table_entry(t)->current_field = uint8_t(c.field == 0 ? 4 : c.field);
    wait_on(c.waiting);
    const size_t messages = h_.messages().size(), texts = h_.shown_texts().size();
    EXPECT_EQ(views::check_image_change(-1, c.kind), c.want);
    if (c.message) {
      ASSERT_EQ(h_.messages().size(), messages + 1);
      EXPECT_EQ(h_.messages().back().number, c.message);
    } else {
      EXPECT_EQ(h_.messages().size(), messages);
    }
    if (*c.text) {
      ASSERT_EQ(h_.shown_texts().size(), texts + 1);
      EXPECT_EQ(h_.shown_texts().back(), c.text);
    } else {
      EXPECT_EQ(h_.shown_texts().size(), texts);
    }
    EXPECT_EQ(taken_codes(), c.codes);
    wait_on(false);
    close_image(t);
  }
}

// A field an editor request names meets the same rights as a change of
// that field through the image, without the record-number column's step;
// a request naming a table its image does not show changes nothing.
TEST_F(ImageRightsDesk, AFieldAnEditorRequestNamesMeetsTheSameRights) {
  for (const RightsCase& c : kRightsCases) {
    if (c.kind != views::kChangeModify) continue;
    SCOPED_TRACE(c.name);
    const int16_t t = open_with(c.password);
    const int image = views::views_state().current_image_index;
    views::views_state().images[size_t(image)].image_rights = uint8_t(c.image_rights);
    // The table's cursor and the image stand elsewhere: the request names its own field.
    views::views_state().images[size_t(image)].current_column = 2;
    storage::open_table_entry(t)->current_field = 2;
    wait_on(c.waiting);
    const size_t messages = h_.messages().size(), texts = h_.shown_texts().size();
    const bool number_column = c.field == 0;
    EXPECT_EQ(views::request_field_change_allowed(t, image, number_column ? 4 : c.field), number_column ? 0 : c.want);
    EXPECT_EQ(h_.messages().size(), messages + (c.message && !number_column ? 1 : 0));
    if (c.message && !number_column && h_.messages().size() > messages) {
      EXPECT_EQ(h_.messages().back().number, c.message);
    }
    EXPECT_EQ(h_.shown_texts().size(), texts + (*c.text ? 1 : 0));
    EXPECT_EQ(taken_codes(), c.codes);
    EXPECT_EQ(views::request_field_change_allowed(int16_t(t + 1), image, 2), 1);
    wait_on(false);
    close_image(t);
  }
}

TEST_F(ImageRightsDesk, AWriteProtectedTableIsReadOnlyEvenToTheOwner) {
  const int16_t t = open_with("owner");
  storage::open_table_entry(t)->header[storage::kHdrWriteProtect] = 1;
  views::views_state().images[size_t(views::views_state().current_image_index)].current_column = 2;
  storage::open_table_entry(t)->current_field = 2;
  EXPECT_EQ(views::check_image_change(-1, views::kChangeModify), views::kMsgReadOnlyTable);
  ASSERT_FALSE(h_.messages().empty());
  EXPECT_EQ(h_.messages().back().number, views::kMsgReadOnlyTable);
  const size_t messages = h_.messages().size();
  wait_on(true);
  EXPECT_EQ(views::check_image_change(-1, views::kChangeInsert), views::kMsgReadOnlyTable);
  EXPECT_EQ(taken_codes(), "READONLY 361");
  EXPECT_EQ(h_.messages().size(), messages);
}

// The field editor asks the same check before the first change of an image
// field: a refusal keeps the field as it was.
TEST_F(ImageRightsDesk, TheFieldEditorsRightsHookRefusesWhatTheImageMayNotChange) {
  const int16_t t = open_with("update");
  views::views_state().images[size_t(views::views_state().current_image_index)].current_column = 1;
  storage::open_table_entry(t)->current_field = 1;
  views::FieldEditorHooks& h = views::field_editor_hooks();
  ASSERT_NE(h.check_image_change, nullptr);
  EXPECT_EQ(h.check_image_change(views::kChangeModify), 0);
  EXPECT_EQ(h_.messages().back().number, views::kMsgNoRightsToModify);
  storage::open_table_entry(t)->current_field = 2;
  views::views_state().images[size_t(views::views_state().current_image_index)].current_column = 2;
  EXPECT_EQ(h.check_image_change(views::kChangeModify), 1);
}

// Tables used beside an image: one opened for the view is closed when the
// view lets it go; one an image shows stays open.
TEST_F(ImageRightsDesk, ViewTablesAreHeldAndLetGoByTheirState) {
  make_table(db("L.DB"), {{{1, 4, "Code"}}, 0}, 2, [](int i, uint8_t* r) { r[0] = uint8_t('a' + i); });
  storage::release_table(storage::find_open_table(db("L.DB")));
  int16_t lookup = -1;
  ASSERT_EQ(views::open_view_table(db("L.DB"), &lookup), 0);
  ASSERT_GE(lookup, 0);
  EXPECT_EQ(storage::open_table_entry(lookup)->view_lock_state, 1);
  views::release_view_table(0, db("L.DB"));
  EXPECT_EQ(storage::find_open_table(db("L.DB")), -1);

  const int16_t shown = open_with("owner");
  int16_t again = -1;
  ASSERT_EQ(views::open_view_table(db("P.DB"), &again), 0);
  EXPECT_EQ(again, shown);
  EXPECT_EQ(storage::open_table_entry(shown)->view_lock_state, 2);
  views::release_view_locks();
  EXPECT_EQ(storage::open_table_entry(shown)->view_lock_state, 0);
  EXPECT_EQ(storage::find_open_table(db("P.DB")), shown);

  const size_t messages = h_.messages().size();
  int16_t missing = 5;
  EXPECT_EQ(views::open_view_table(db("NONE.DB"), &missing), -1);
  EXPECT_EQ(missing, -1);
  ASSERT_GT(h_.messages().size(), messages);
  EXPECT_EQ(h_.messages().back().number, views::kMsgCannotOpen);
}

TEST_F(ImageRightsDesk, TheViewIndexIsSetOnlyWithACurrentImage) {
  EXPECT_EQ(views::view_order_allowed(), 0);
  ASSERT_FALSE(h_.shown_texts().empty());
  EXPECT_EQ(h_.shown_texts().back(), views::kTextNoSecondaryOrder);
  open_with("owner");
  EXPECT_EQ(views::view_order_allowed(), 1);
  EXPECT_EQ(views::set_view_index(-1), -1);
  EXPECT_EQ(views::set_view_index(7), 0);
  EXPECT_EQ(views::views_state().images[size_t(views::views_state().current_image_index)].view_index, 7);
}

}  // namespace
