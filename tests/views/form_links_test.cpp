// tests/views/form_links_test.cpp: detail forms following their master's
// record on tables the storage engine keeps in key order: one-to-one and
// unmatched groups, values of different types linked through text, the new
// record's link fields, and the rule that keeps a table from being edited
// both through a multi-table form and directly.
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
#include "system/window_switch.h"
#include "tests/support/form_writer.h"
#include "tests/views/table_view_support.h"
#include "views/form_instances.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace {

using test_support::FormDetailSpec;
using test_support::FormPageSpec;
using test_support::FormSpec;
using test_support::place;
using test_support::write_bytes;
using test_support::write_form;

// The tests put these into startup.interface_mode. Edit and CoEdit differ in which message refuses
// a table and in whether a detail's table gets its stale-counts mark.
constexpr int kModeMain = 128, kModeEdit = 129, kModeCoEdit = 130;
// Type codes as the field descriptors hold them. Number and currency fields are both stored as
// doubles, so make_keyed needs no separate case for them.
constexpr uint8_t kAlpha = 1, kShort = 3, kNumber = 6, kCurrency = 5;

// One field value of a record being built: alpha text or a number.
struct Value {
  // Must be set for an alpha field, since its length is taken without a null check. Numeric fields
  // leave it null and use the number.
  const char* text = nullptr;
  double number = 0;
};

// Creates a keyed table and inserts the records through its primary index,
// so that record numbers are positions in key order.
int16_t make_keyed(const std::string& name, const storage::NewTable& spec,
                   const std::vector<std::vector<Value>>& records) {
  EXPECT_TRUE(storage::table_create(name, spec).ok()) << name;
  int16_t t = -1;
  EXPECT_EQ(storage::open_table_default(name, &t), storage::kOpenOk) << name;
  // The EXPECT above records a failure but does not stop the function, so this keeps a negative
  // table number from being used to look up an entry.
  if (t < 0) return t;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  std::vector<uint8_t> r(storage::table_record_size(t));
  for (const std::vector<Value>& rec : records) {
    // One buffer serves all records. Clearing it pads short texts with zeros and keeps a longer
    // text of the record before from showing through.
    std::fill(r.begin(), r.end(), 0);
    for (size_t i = 0; i < rec.size(); ++i) {
      const storage::FieldDescriptor& f = e->fields[i];
      uint8_t* p = r.data() + f.offset;
      // Copies the characters without a terminator or a length check, so the caller's text must
      // fit its field. A text may fill it exactly, as 1234 does in a 4-byte key.
      if (f.type == kAlpha) std::memcpy(p, rec[i].text, std::strlen(rec[i].text));
      else if (f.type == kShort) storage::store_short(int16_t(rec[i].number), p);
      else storage::store_double(rec[i].number, p);
    }
    // Inserting through the index puts each record at its place in key order, so the order of the
    // list given does not matter. The tests rely on this when they name records by number.
    EXPECT_EQ(storage::keyed_insert_record_indexed(t, r.data()), 0);
  }
  return t;
}

// Base for the link tests. It owns the master forms that open_master creates, while desktop images
// and the active-form pointer only refer to them.
class FormLinks : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    sys::system_state().startup.interface_mode = kModeMain;
    views::form_view_state().active_form = nullptr;
  }
  void TearDown() override {
    // The active form and the images hold plain pointers to forms, so these are cleared before the
    // forms are freed. Nothing can then follow a pointer into a freed form.
    views::form_view_state().active_form = nullptr;
    for (views::ImageRecord& im : views::views_state().images) im.form = nullptr;
    for (auto& m : masters_) views::free_form_instance(*m);
  }
  // A form written with this value passes as made for the table; the table must already be open.
  uint32_t stamp_of(int16_t t) const { return storage::hdr_u32(storage::open_table_entry(t)->header.data(), 96); }

  // A master form of the table with one detail over `detail` linked by the
  // master's fields (0-based) given; the detail's standard form is written
  // by the reader.
  views::FormInstance* open_master(int16_t master, const std::string& file, const std::string& detail,
                                   const std::vector<uint8_t>& link_fields) {
    FormSpec s;
    s.stamp = stamp_of(master);
    FormPageSpec p;
    p.data = {place(2, 2, 9, 0)};
    s.pages = {p};
    FormDetailSpec d;
    d.table = detail;
    d.row = 10;
    // The fields come 0-based, as the form file wants them. After opening, link_map holds them
    // 1-based.
    for (uint8_t f : link_fields) d.links.push_back({f, 0});
    s.details = {d};
    EXPECT_TRUE(write_bytes(db(file), write_form(s).bytes));
    // Each form is allocated separately, so its address stays valid when masters_ grows. Tests and
    // images keep that address.
    masters_.push_back(std::make_unique<views::FormInstance>());
    views::FormInstance* f = masters_.back().get();
    f->table = master;
    f->file_name = db(file);
    EXPECT_EQ(views::open_form_tables(*f), 0) << (h_.messages().empty() ? 0 : h_.messages()[0].number);
    return f;
  }
  // The master's image on record n, the image owning the form.
  int show_master(views::FormInstance* f, int32_t n) {
    EXPECT_EQ(views::add_image(f->table), views::kAddDone);
    // add_image makes the new image the current one, which is how its index is found.
    const int image = views::views_state().current_image_index;
    views::ImageRecord& im = views::views_state().images[size_t(image)];
    // Form and image have to point at each other and agree on the record. Once a form has an
    // image, linking takes the master's record from the image.
    im.form = f;
    im.current_record = n;
    f->image = int16_t(image);
    f->current_record = n;
    return image;
  }

  // Sole owner of the forms made through open_master. The instances themselves live until the
  // fixture is destroyed, after TearDown has emptied them.
  std::vector<std::unique_ptr<views::FormInstance>> masters_;
};

// Branch accounts keyed by customer and branch; customers keyed the same way.
class TwoFieldLink : public FormLinks {
 protected:
  void SetUp() override {
    FormLinks::SetUp();
    // Record numbers follow the keys: A/1, A/2 and C/9 are customers 1 to 3, and A/1, A/2 and B/1
    // are accounts 1 to 3. Customer C has no account and account B has no customer, which gives
    // the tests a master record without a match.
    cust_ = make_keyed(db("CUST.DB"), {{{kAlpha, 8, "Id"}, {kShort, 2, "Branch"}, {kAlpha, 20, "Name"}}, 2},
                       {{{"A"}, {nullptr, 1}, {"Ann"}}, {{"A"}, {nullptr, 2}, {"Ann two"}}, {{"C"}, {nullptr, 9}, {"Cy"}}});
    acct_ = make_keyed(db("ACCT.DB"), {{{kAlpha, 8, "Id"}, {kShort, 2, "Branch"}, {kCurrency, 8, "Balance"}}, 2},
                       {{{"A"}, {nullptr, 1}, {nullptr, 10}}, {{"A"}, {nullptr, 2}, {nullptr, 20}},
                        {{"B"}, {nullptr, 1}, {nullptr, 30}}});
  }
  int16_t cust_ = -1, acct_ = -1;
};

TEST_F(TwoFieldLink, ALinkOverTheWholeDetailKeyIsOneToOneWithOneRecordInItsGroup) {
  // Both key fields are linked, so a master record can match one account at most.
  views::FormInstance* m = open_master(cust_, "CUST.F", "ACCT", {0, 1});
  ASSERT_EQ(m->details.size(), 1u);
  views::FormInstance& d = m->details[0];
  EXPECT_EQ(d.link_kind, views::kLinkOneToOne);
  EXPECT_EQ(views::link_is_1_1(d), 1);
  show_master(m, 2);  // A / 2
  // For customer A/2 the group is just account 2. First record, current record and first one shown
  // must therefore all be 2.
  EXPECT_EQ(views::link_detail_form(*m, d), 1);
  EXPECT_EQ(d.group_first, 2);
  EXPECT_EQ(d.group_count, 1);
  EXPECT_EQ(d.current_record, 2);
  EXPECT_EQ(d.first_shown, 2);
  EXPECT_EQ(views::detail_has_records(&d), 1);
  EXPECT_EQ(views::detail_at_group_end(&d), 0);  // not a one-to-many link
  // The detail's table is left on the record it shows.
  EXPECT_EQ(storage::open_table_entry(acct_)->record_number, 2);
  EXPECT_TRUE(h_.internal_errors().empty());
}

// Through the form view: of the detail's three slots only the first shows a
// record, the master's one account.
TEST_F(TwoFieldLink, AOneToOneDetailFillsOneSlotOfItsRegion) {
  FormSpec master;
  master.stamp = stamp_of(cust_);
  master.area_rows = 12;
  master.area_columns = 40;
  FormPageSpec mp;
  mp.data = {place(1, 2, 9, 0), place(1, 12, 17, 1)};
  master.pages = {mp};
  FormDetailSpec d;
  d.table = "ACCT";
  d.form_text = "1";
  d.row = 4;
  d.column = 2;
  d.links = {{0, 0}, {1, 0}};
  master.details = {d};
  FormSpec detail;
  detail.stamp = stamp_of(acct_);
  detail.area_rows = 3;
  detail.area_columns = 30;
  // Three slots of one row each fill the detail's three rows, so an unused slot can be seen as an
  // empty bracket.
  detail.region_slots = 3;
  detail.region[3] = 29;
  FormPageSpec dp;
  dp.text = {"[          ]"};
  // The place covers columns 1 to 10, between the brackets at columns 0 and 11.
  dp.data = {place(0, 1, 10, 2)};
  detail.pages = {dp};
  ASSERT_TRUE(write_bytes(db("CUST.F"), write_form(master).bytes));
  ASSERT_TRUE(write_bytes(db("ACCT.F1"), write_form(detail).bytes));
  ASSERT_EQ(views::add_image(cust_), views::kAddDone);
  const int ci = views::views_state().current_image_index;
  views::views_state().images[size_t(ci)].current_record = 2;  // A / 2
  // Entering the form view reads the form, opens its tables and links the detail from the image's
  // current record, so that record has to be set before.
  ASSERT_EQ(views::enter_form_view(ci), views::kFormEntered);
  const views::FormInstance* f = static_cast<views::FormInstance*>(views::views_state().images[size_t(ci)].form);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->details.size(), 1u);
  EXPECT_EQ(f->details[0].link_kind, views::kLinkOneToOne);
  // The detail sits at row 4, column 2 of the master, so slot k is on row 4 + k, and its 12
  // characters start at column 2.
  const auto slot = [&](int k) { return views_test::inner_row(f->window, 4 + k).substr(2, 12); };
  EXPECT_EQ(views_test::inner_row(f->window, 1).substr(2, 16), "A              2");
  EXPECT_EQ(slot(0), "[   20.00  ]");
  EXPECT_EQ(slot(1), "[          ]");
  EXPECT_EQ(slot(2), "[          ]");
  // The current field (the master's Id) flashes through the form's window
  // and is drawn as before after the pause; marked, its colours exchange.
  const sys::WindowSlot* w = sys::window_slot(f->window);
  // Attributes are kept for the whole window with its frame, stride cells to a row, so inner
  // positions are moved by one row and one column.
  const auto attr = [&](int col, int row) { return w->attrs[size_t((row + 1) * w->descriptor->stride + col + 1)]; };
  const uint8_t normal = attr(2, 1);
  const int32_t before = platform::clock_hundredths();
  views::flash_current_field("");
  // The flash lasts 30 hundredths of a second on the platform clock. The colour check after it
  // shows that the cell was put back.
  EXPECT_EQ(platform::clock_elapsed(before, platform::clock_hundredths()), 30);
  EXPECT_EQ(attr(2, 1), normal);
  views::show_current_field_marked("");
  // The two halves of the attribute change places, but bits 3 and 7 stay where they were. With 1F
  // the exchange gives F1, the mask 77 leaves 71, and bit 3 of the old value makes it 79.
  const uint8_t swapped = uint8_t(((normal & 0x0F) << 4) | (normal >> 4));
  EXPECT_EQ(attr(2, 1), uint8_t((swapped & 0x77) | (normal & 0x88)));
  EXPECT_NE(attr(2, 1), normal);
  // Marking changes colours only, so the character in the cell is still the first of the Id.
  EXPECT_EQ(views_test::inner_row(f->window, 1).substr(2, 1), "A");
  EXPECT_TRUE(h_.internal_errors().empty());
  // enter_form_view made this form and the image holds it, so it is not in masters_. It has to be
  // freed here, because TearDown just clears the image's pointer.
  views::free_image_form(ci);
}

TEST_F(TwoFieldLink, AMasterRecordThatMatchesNoDetailShowsRecordZero) {
  views::FormInstance* m = open_master(cust_, "CUST.F", "ACCT", {0, 1});
  views::FormInstance& d = m->details[0];
  show_master(m, 3);  // C / 9: no account
  // The result is 1 although no account matches: it says that the link was followed, not that a
  // record was found. The empty group shows in the zeros below.
  EXPECT_EQ(views::link_detail_form(*m, d), 1);
  EXPECT_EQ(d.current_record, 0);
  EXPECT_EQ(d.first_shown, 0);
  EXPECT_EQ(d.group_count, 0);
  EXPECT_EQ(views::detail_has_records(&d), 0);
  // The master moves back to a matched record: the detail follows.
  views::views_state().images[size_t(m->image)].current_record = 1;
  // Only the image's record was moved; the form's own current_record is still 3. The detail
  // follows the image.
  EXPECT_EQ(views::link_detail_form(*m, d), 1);
  EXPECT_EQ(d.current_record, 1);
  EXPECT_EQ(d.group_count, 1);
}

TEST_F(TwoFieldLink, ALinkOverPartOfBothKeysShowsAGroupOfSeveralRecords) {
  // Id alone covers one of the two key fields on both sides, so the link is a partial group.
  // Customer A/1 gets both A accounts, records 1 and 2.
  views::FormInstance* m = open_master(cust_, "CUST.F", "ACCT", {0});
  views::FormInstance& d = m->details[0];
  EXPECT_EQ(d.link_kind, views::kLinkGroupPartial);
  show_master(m, 1);
  EXPECT_EQ(views::link_detail_form(*m, d), 1);
  EXPECT_EQ(d.group_first, 1);
  EXPECT_EQ(d.group_count, 2);
  EXPECT_EQ(d.current_record, 1);
  // The group runs from record 1 for two records, so its end is record 2 and not the current
  // record 1.
  EXPECT_EQ(views::detail_at_group_end(&d), 0);
  // A current record inside the group stays; one outside goes to its first.
  d.current_record = 2;
  EXPECT_EQ(views::link_detail_form(*m, d), 1);
  EXPECT_EQ(d.current_record, 2);
  EXPECT_EQ(views::detail_at_group_end(&d), 1);
  // Record 3 is account B/1, just past the group. Relinking must not leave the form there, so it
  // returns to record 1.
  d.current_record = 3;
  EXPECT_EQ(views::link_detail_form(*m, d), 1);
  EXPECT_EQ(d.current_record, 1);
  // A record added to the group is counted in it.
  views::form_view_state().active_form = &d;
  // Only the count is raised, from 2 to 3, without a new search of the table. The detail is made
  // the active form before the call.
  views::detail_count_record(d);
  EXPECT_EQ(d.group_count, 3);
}

TEST_F(TwoFieldLink, ANewDetailRecordTakesItsLinkFieldsFromTheMaster) {
  views::FormInstance* m = open_master(cust_, "CUST.F", "ACCT", {0, 1});
  views::FormInstance& d = m->details[0];
  show_master(m, 2);
  // The filler EE is there to show up any byte that fill_link_fields fails to write.
  std::vector<uint8_t> record(storage::table_record_size(acct_), 0xEE);
  ASSERT_EQ(views::fill_link_fields(*m, d, record.data()), 1);
  // Reading up to the first zero gives just A, so the byte after the letter was cleared as well.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "A");
  // The branch is compared in its stored form, which need not be the processor's own byte order.
  // It follows the 8 bytes of Id, at offsets 8 and 9, and the balance begins at 10.
  uint8_t two[2];
  storage::store_short(2, two);
  EXPECT_EQ(record[8], two[0]);
  EXPECT_EQ(record[9], two[1]);
  EXPECT_TRUE(std::all_of(record.begin() + 10, record.end(), [](uint8_t b) { return b == 0; }));
  // No master record, or the master as its own detail: a cleared record and 0.
  std::fill(record.begin(), record.end(), 0xEE);
  views::views_state().images[size_t(m->image)].current_record = 0;
  EXPECT_EQ(views::fill_link_fields(*m, d, record.data()), 0);
  EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0; }));
  // The same form is passed as master and as detail, so there is no master to take values from.
  // The buffer has the customer record's size because the form's table is CUST.
  std::vector<uint8_t> own(storage::table_record_size(cust_), 0xEE);
  EXPECT_EQ(views::fill_link_fields(*m, *m, own.data()), 0);
}

// Links between fields of different types go through text. A value the
// detail field cannot hold whole matches no group (never a cut value's).
TEST_F(FormLinks, LinkValuesOfDifferentTypesAreConvertedThroughText) {
  // Alpha keys sort as text, so 12 is record 1, 1234 is record 2 and 3.5 is record 3, although
  // 1234 is inserted last. The entry 1234 is what 12345 would wrongly find if it were cut to four
  // characters.
  const int16_t codes = make_keyed(db("CODES.DB"), {{{kAlpha, 4, "Code"}, {kAlpha, 10, "Text"}}, 1},
                                   {{{"12"}, {"twelve"}}, {{"3.5"}, {"three"}}, {{"1234"}, {"long"}}});
  const int16_t shorts = make_keyed(db("SHORTS.DB"), {{{kShort, 2, "No"}, {kAlpha, 10, "Text"}}, 1},
                                    {{{nullptr, 12}, {"twelve"}}, {{nullptr, 77}, {"other"}}});
  // Records a, b and c are numbers 1 to 3, and the columns S, N and A are fields 2 to 4. The cases
  // below pick one value by record and field.
  const int16_t src = make_keyed(db("SRC.DB"),
                                 {{{kAlpha, 2, "Id"}, {kShort, 2, "S"}, {kNumber, 8, "N"}, {kAlpha, 8, "A"}}, 1},
                                 {{{"a"}, {nullptr, 12}, {nullptr, 12}, {"12"}},
                                  {{"b"}, {nullptr, 0}, {nullptr, 3.5}, {"123456"}},
                                  {{"c"}, {nullptr, 12345}, {nullptr, 70000}, {"77"}}});
  struct Case {
    // Goes into the trace, so a failure names the conversion that broke.
    const char* what;
    int32_t master_record;
    int16_t detail;
    uint8_t master_field;  // 1-based
    int32_t want_first;    // 0: no group
  };
  const Case cases[] = {
      {"short 12 into an alpha key", 1, codes, 2, 1},
      {"number 3.5 into an alpha key", 2, codes, 3, 3},
      {"alpha 12 into a short key", 1, shorts, 4, 1},
      {"alpha 77 into a short key", 3, shorts, 4, 2},
      {"short 12345 is longer than the alpha key", 3, codes, 2, 0},
      {"alpha 123456 does not fit a short", 2, shorts, 4, 0},
      {"number 70000 is beyond a short", 3, shorts, 3, 0},
      {"number 3.5 is no short", 2, shorts, 3, 0},
      {"number 12 into a short key", 1, shorts, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The forms are built by hand and have no images, so linking takes the master's record from
    // current_record.
    views::FormInstance master;
    master.table = src;
    master.current_record = c.master_record;
    views::FormInstance detail;
    detail.table = c.detail;
    // The number has to be set by hand, since no form file was read to give the detail its place
    // under the master.
    detail.detail_number = 1;
    detail.link_count = 1;
    detail.link_map = {c.master_field, 0, 0};
    // Following the link returns 1 in every case, also when the value cannot be converted. 70000
    // is past the largest short, 32767, and 3.5 is not whole, so neither may be rounded or wrapped
    // into some other key.
    EXPECT_EQ(views::link_detail_form(master, detail), 1);
    EXPECT_EQ(detail.current_record, c.want_first);
    EXPECT_EQ(detail.group_count, c.want_first ? 1 : 0);
  }
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(FormLinks, AnUnlinkedDetailStartsOnItsFirstRecordAndAnEmptyMasterLinksNothing) {
  const int16_t a = make_keyed(db("A.DB"), {{{kAlpha, 4, "K"}}, 1}, {{{"x"}}});
  const int16_t b = make_keyed(db("B.DB"), {{{kAlpha, 4, "K"}}, 1}, {{{"p"}}, {{"q"}}});
  const int16_t empty = make_keyed(db("E.DB"), {{{kAlpha, 4, "K"}}, 1}, {});
  views::FormInstance master;
  master.table = a;
  master.current_record = 1;
  views::FormInstance detail;
  detail.table = b;
  detail.detail_number = 1;
  // Without a link the result is 0 and the detail is simply placed on record 1, field 1, whatever
  // record the master shows.
  EXPECT_EQ(views::link_detail_form(master, detail), 0);
  EXPECT_EQ(detail.current_record, 1);
  EXPECT_EQ(detail.first_shown, 1);
  EXPECT_EQ(detail.current_field, 1);

  views::FormInstance none;
  none.table = empty;
  views::FormInstance linked;
  linked.table = b;
  linked.detail_number = 1;
  linked.link_count = 1;
  linked.link_map = {1, 0, 0};
  // A leftover count from an earlier group. An empty master table has no value to link by, so the
  // old group must be dropped and not kept.
  linked.group_count = 5;
  EXPECT_EQ(views::link_detail_form(none, linked), 0);
  EXPECT_EQ(linked.group_count, 0);
  EXPECT_EQ(linked.group_first, 0);
}

// A two-page master form over customers with the accounts (linked by both
// key fields) and the notes (unlinked) on its first page.
class DetailImages : public TwoFieldLink {
 protected:
  void SetUp() override {
    TwoFieldLink::SetUp();
    // The notes share no field with the customers, so they serve as the detail that must not move
    // when the master does.
    notes_ = make_keyed(db("NOTES.DB"), {{{kAlpha, 6, "Tag"}, {kAlpha, 20, "Text"}}, 1},
                        {{{"n1"}, {"first"}}, {{"n2"}, {"second"}}});
    FormSpec s;
    s.stamp = stamp_of(cust_);
    FormPageSpec p1, p2;
    p1.data = {place(2, 2, 9, 0)};
    p2.data = {place(2, 2, 21, 2)};
    s.pages = {p1, p2};
    FormDetailSpec acct, notes;
    acct.table = "ACCT";
    acct.row = 6;
    // Both key fields are linked, which makes the accounts one-to-one. The notes get no links, so
    // that detail keeps its whole table.
    acct.links = {{0, 0}, {1, 0}};
    notes.table = "NOTES";
    notes.row = 14;
    s.details = {acct, notes};
    ASSERT_TRUE(write_bytes(db("CUST.F"), write_form(s).bytes));
    // The form is kept in masters_ so that TearDown frees it; m_ is just a shorter way to reach
    // it.
    masters_.push_back(std::make_unique<views::FormInstance>());
    m_ = masters_.back().get();
    m_->table = cust_;
    m_->file_name = db("CUST.F");
    ASSERT_EQ(views::open_form_tables(*m_), 0);
    // The tests index both details without asking again, so SetUp stops here if one is missing.
    ASSERT_EQ(m_->details.size(), 2u);
  }
  views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }
  int16_t notes_ = -1;
  views::FormInstance* m_ = nullptr;
};

TEST_F(DetailImages, DetailsOfTablesNotOnTheDesktopGetHiddenSlotsAboveTheDesktopImages) {
  sys::system_state().startup.interface_mode = kModeEdit;
  const int master = show_master(m_, 2);  // A / 2
  // The image count is taken after the master is on the desktop. The two details then get the
  // slots at count and count + 1, just beyond the last desktop image.
  const int count = views::views_state().image_count;
  views::set_up_detail_images();
  EXPECT_EQ(views::form_view_state().active_form, m_);
  EXPECT_EQ(views::views_state().current_image_index, master);
  const views::FormInstance& acct = m_->details[0];
  const views::FormInstance& notes = m_->details[1];
  ASSERT_EQ(acct.image, count);
  ASSERT_EQ(notes.image, count + 1);
  EXPECT_EQ(views::views_state().image_count, count);  // hidden slots are not desktop images
  const views::ImageRecord& a = image(acct.image);
  EXPECT_EQ(a.table_slot, acct_);
  EXPECT_EQ(a.kind, views::kImageHiddenDetail);
  // The hidden image points back at its own detail form, in the way the master's image points at
  // the master.
  EXPECT_EQ(a.form, &acct);
  EXPECT_EQ(a.work_block.size(), 257u);
  EXPECT_EQ(a.record_buffer.size(), storage::table_record_size(acct_));
  EXPECT_EQ(a.current_record, 2);  // the group of A / 2
  EXPECT_EQ(acct.current_record, 2);
  EXPECT_EQ(acct.group_count, 1);
  // The image notes the header value at byte 112 when it is set up, so a later difference can show
  // that the table has changed.
  EXPECT_EQ(a.seen_stamps[0], int32_t(storage::hdr_u32(storage::open_table_entry(acct_)->header.data(), 112)));
  EXPECT_EQ(storage::open_table_entry(acct_)->header[storage::kHdrCountsStale], 1);  // Edit mode
  const views::ImageRecord& n = image(notes.image);
  EXPECT_EQ(n.table_slot, notes_);
  EXPECT_EQ(n.current_record, notes.current_record);
  EXPECT_EQ(notes.group_count, 0);  // not linked: the whole table
  EXPECT_TRUE(h_.internal_errors().empty());
}

TEST_F(DetailImages, ADetailWhoseTableIsShownUsesThatImageAndHidesItsWindow) {
  ASSERT_EQ(views::add_image(acct_), views::kAddDone);
  const int shown = views::views_state().current_image_index;
  // Any index other than -1 will do: it lets the test see that linking puts the image back into
  // key order.
  image(shown).view_index = 3;
  // Kept so that the window can still be checked after the image has become a hidden detail.
  const int window = image(shown).window;
  const int master = show_master(m_, 1);  // A / 1
  views::set_up_detail_images();
  const views::FormInstance& acct = m_->details[0];
  ASSERT_EQ(acct.image, shown);
  EXPECT_EQ(image(shown).kind, views::kImageHiddenDetail);
  EXPECT_EQ(image(shown).view_index, -1);  // a linked detail shows its group in key order
  EXPECT_EQ(acct.view_index, -1);
  EXPECT_EQ(image(shown).current_record, 1);
  // The window still exists and is only hidden; the image has not been removed and made anew.
  EXPECT_EQ(sys::window_descriptor(window)->hidden, 1);
  EXPECT_EQ(views::views_state().current_image_index, master);
}

TEST_F(DetailImages, TheActiveDetailOfAPageByItsNumber) {
  show_master(m_, 1);
  views::set_up_detail_images();
  struct Case {
    // The active number counts a page's details from 1, and 0 stands for the master itself. The
    // call may also correct the number, so each case gives the value expected afterwards.
    uint8_t page, active;
    const views::FormInstance* want;
    uint8_t active_after;
    int beeps;
  };
  const Case cases[] = {
      {1, 0, m_, 0, 0},
      {1, 1, &m_->details[0], 1, 0},
      {1, 2, &m_->details[1], 2, 0},
      {1, 255, &m_->details[1], 2, 0},  // the last of the page, which keeps its number
      {1, 3, m_, 0, 0},                 // beyond the page's details: the master
      {2, 1, nullptr, 0, 1},            // the page has none: a beep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.active));
    m_->current_page = c.page;
    m_->active_detail = c.active;
    // The beep counter runs on through all cases, so only the difference belongs to this one.
    const int beeps = h_.beeps();
    EXPECT_EQ(views::current_detail_form(), c.want);
    EXPECT_EQ(m_->active_detail, c.active_after);
    EXPECT_EQ(h_.beeps() - beeps, c.beeps);
  }
  m_->current_page = 1;
  int count = 0, last = -1;
  views::count_details_on_page(&count, &last);
  EXPECT_EQ(count, 2);
  // The last detail comes back as a 0-based index into details, while active_detail would call the
  // same one 2.
  EXPECT_EQ(last, 1);
}

TEST_F(DetailImages, ResyncRelinksTheDetailsOnlyWhenTheMasterIsEdited) {
  const int master = show_master(m_, 1);
  views::set_up_detail_images();
  views::views_state().form_view_flag = 1;
  // Each refusal shows the text once and a resync that is carried out shows none, so the running
  // number of texts tells which calls went through.
  views::resync_linked_forms();  // not editing
  ASSERT_EQ(h_.shown_texts().size(), 1u);
  EXPECT_EQ(h_.shown_texts()[0], views::kTextResyncOnlyMaster);
  views::views_state().edit_session = true;
  views::form_view_state().active_form = &m_->details[0];
  views::resync_linked_forms();  // a detail is active
  EXPECT_EQ(h_.shown_texts().size(), 2u);
  views::form_view_state().active_form = m_;
  // Image and form are moved together, as they would be if the user had gone to another customer.
  // The detail must stay behind until the resync.
  image(master).current_record = m_->current_record = 3;  // C / 9: no account
  views::resync_linked_forms();
  EXPECT_EQ(h_.shown_texts().size(), 2u);
  EXPECT_EQ(m_->details[0].current_record, 0);
  image(master).current_record = m_->current_record = 2;
  views::resync_linked_forms();
  EXPECT_EQ(m_->details[0].current_record, 2);
  EXPECT_EQ(m_->details[0].group_count, 1);
  EXPECT_TRUE(h_.internal_errors().empty());
  // The session and view flags are global state and not part of the fixture, so they are put back.
  views::views_state().edit_session = false;
  views::views_state().form_view_flag = 0;
}

TEST_F(DetailImages, RelinkingFollowsTheMasterOnlyInTheFormView) {
  const int master = show_master(m_, 2);
  views::set_up_detail_images();
  ASSERT_EQ(m_->details[0].current_record, 2);
  // The accounts should now be without a match, but the detail stays on record 2 for as long as
  // form_view_flag is 0.
  image(master).current_record = 3;  // C / 9: no account
  views::relink_detail_forms();      // the table view: nothing
  EXPECT_EQ(m_->details[0].current_record, 2);
  views::views_state().form_view_flag = 1;
  views::relink_detail_forms();
  EXPECT_EQ(m_->details[0].current_record, 0);
  EXPECT_EQ(m_->details[1].current_record, 1);  // the unlinked notes stay
  views::views_state().form_view_flag = 0;
}

TEST_F(DetailImages, TheFormOfTheCurrentTableBecomesTheActiveForm) {
  const int master = show_master(m_, 1);
  views::set_up_detail_images();
  // Only the current image changes here. The call has to find the form from it and then set the
  // active form and the master's active_detail to match.
  views::views_state().current_image_index = m_->details[1].image;
  views::activate_form_of_current_table();
  EXPECT_EQ(views::form_view_state().active_form, &m_->details[1]);
  EXPECT_EQ(m_->active_detail, 2);
  views::views_state().current_image_index = int16_t(master);
  views::activate_form_of_current_table();
  EXPECT_EQ(views::form_view_state().active_form, m_);
  EXPECT_EQ(m_->active_detail, 0);
  views::views_state().edit_session = true;
  // The master can be edited during an edit session. The notes, being unlinked, cannot be edited
  // through this form in the same session.
  EXPECT_EQ(views::form_record_editable(), 1);
  views::form_view_state().active_form = &m_->details[1];  // the unlinked notes
  EXPECT_EQ(views::form_record_editable(), 0);
  views::views_state().edit_session = false;
}

TEST_F(DetailImages, InCoEditAHiddenSlotStartsWithClearRecordCopies) {
  sys::system_state().startup.interface_mode = kModeCoEdit;
  show_master(m_, 1);
  views::set_up_detail_images();
  const views::ImageRecord& a = image(m_->details[0].image);
  const size_t size = storage::table_record_size(acct_);
  EXPECT_EQ(a.record_held, 0);
  EXPECT_EQ(a.record_state, 0);
  // The copies must have the table's record size and hold zeros, so that nothing from an earlier
  // record can pass for the user's edit.
  EXPECT_EQ(a.edit_buffer, std::vector<uint8_t>(size, 0));
  EXPECT_EQ(a.prior_buffer, std::vector<uint8_t>(size, 0));
  EXPECT_EQ(a.key_view_buffer.size(), size);  // keyed: the third copy
  EXPECT_EQ(a.saved_key, std::vector<uint8_t>(32, 0));
  EXPECT_EQ(storage::open_table_entry(acct_)->header[storage::kHdrCountsStale], 0);  // only Edit marks the counts
  // Back to the mode that SetUp started with, before TearDown runs.
  sys::system_state().startup.interface_mode = kModeMain;
}

// The multi-table edit rule: a master edited through its form marks its
// linked details' images; such a table then refuses a direct edit (603),
// and a table edited directly refuses to become a detail (600, 601 in
// CoEdit).
class MultiTableEdit : public TwoFieldLink {
 protected:
  // Shows the master's image and the account's own image side by side. The detail is tied to the
  // second by hand, because set_up_detail_images is not called here.
  void SetUp() override {
    TwoFieldLink::SetUp();
    m_ = open_master(cust_, "CUST.F", "ACCT", {0, 1});
    master_image_ = show_master(m_, 1);
    ASSERT_EQ(views::add_image(acct_), views::kAddDone);
    detail_image_ = views::views_state().current_image_index;
    m_->details[0].image = int16_t(detail_image_);
    // Adding the accounts' image made it current, so the master is made current again.
    views::views_state().current_image_index = int16_t(master_image_);
    views::views_state().edit_session = true;
    sys::system_state().startup.interface_mode = kModeEdit;
  }
  // The session is ended before the base class lets go of the images and forms.
  void TearDown() override {
    views::views_state().edit_session = false;
    TwoFieldLink::TearDown();
  }
  views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }
  views::FormInstance* m_ = nullptr;
  int master_image_ = -1, detail_image_ = -1;
};

TEST_F(MultiTableEdit, EditingTheMasterMarksItsDetailsAndADirectEditThenGives603) {
  // The result 0 allows the edit and 1 refuses it. Allowing the master also marks both images, and
  // the later calls decide by those marks.
  EXPECT_EQ(views::multi_table_edit_check(master_image_), 0);
  EXPECT_EQ(image(master_image_).edit_state, views::kEditStateMaster);
  EXPECT_EQ(image(detail_image_).edit_state, views::kEditStateDetail);
  EXPECT_TRUE(h_.messages().empty());
  EXPECT_EQ(views::multi_table_edit_check(master_image_), 0);  // the master again: still fine
  EXPECT_EQ(views::multi_table_edit_check(detail_image_), 1);
  ASSERT_EQ(h_.messages().size(), 1u);
  // The table is named in the message as Acct, not as it is written in the file name.
  EXPECT_EQ(h_.messages()[0], (test_support::CapturedMessage{views::kMsgEditedAsDetail, {"Acct"}}));
}

TEST_F(MultiTableEdit, ATableEditedDirectlyCannotBecomeADetail) {
  struct Case {
    const char* what;
    int mode;
    int want_message;
  };
  for (const Case& c : {Case{"Edit", kModeEdit, views::kMsgDetailRecordHeld},
                        Case{"CoEdit", kModeCoEdit, views::kMsgDetailRecordHeldCo}}) {
    SCOPED_TRACE(c.what);
    // Messages pile up over both rounds, so each round counts from where it started.
    const size_t before = h_.messages().size();
    sys::system_state().startup.interface_mode = c.mode;
    // The marks of the first round would decide the second, so both images are put back to
    // unmarked.
    image(master_image_).edit_state = 0;
    image(detail_image_).form = nullptr;
    image(detail_image_).edit_state = 0;
    // The accounts' own image, without a form, is edited directly first.
    EXPECT_EQ(views::multi_table_edit_check(detail_image_), 0);
    EXPECT_EQ(image(detail_image_).edit_state, views::kEditStateDirect);
    EXPECT_EQ(views::multi_table_edit_check(master_image_), 1);
    // A refused master must not keep a mark of its own, or the next check would take it as being
    // edited.
    EXPECT_EQ(image(master_image_).edit_state, 0);
    ASSERT_EQ(h_.messages().size(), before + 1);
    EXPECT_EQ(h_.messages().back(), (test_support::CapturedMessage{c.want_message, {"Acct"}}));
  }
}

TEST_F(MultiTableEdit, InCoEditADetailRecordChangedButNotPostedHoldsTheForm) {
  // Both places that hold the mode are set to CoEdit for this test, the current one and the last
  // table mode.
  sys::system_state().window_switch.last_table_mode = kModeCoEdit;
  sys::system_state().startup.interface_mode = kModeCoEdit;
  EXPECT_EQ(views::multi_table_edit_check(master_image_), 0);
  // The first check passed, so the master and its detail are already marked. It is the held and
  // changed record that now makes the same call fail, without any direct edit.
  image(detail_image_).record_held = 1;
  image(detail_image_).record_changed = 1;
  EXPECT_EQ(views::multi_table_edit_check(master_image_), 1);
  ASSERT_EQ(h_.messages().size(), 1u);
  EXPECT_EQ(h_.messages()[0], (test_support::CapturedMessage{views::kMsgDetailRecordHeldCo, {"Acct"}}));
  sys::system_state().window_switch.last_table_mode = kModeMain;
}

TEST_F(MultiTableEdit, OutsideAnEditSessionNothingIsRefusedOrMarked) {
  views::views_state().edit_session = false;
  // During a session this mark would refuse the master. With the session off it is not looked at,
  // and the master gets no mark either.
  image(detail_image_).edit_state = views::kEditStateDirect;
  EXPECT_EQ(views::multi_table_edit_check(master_image_), 0);
  EXPECT_EQ(image(master_image_).edit_state, 0);
  EXPECT_TRUE(h_.messages().empty());
}

}  // namespace
