// tests/views/form_instances_test.cpp: form instances on the desktop as the
// program starts it: a master form with a linked detail opened with its
// tables, damaged and missing forms refused with their messages, the stamp
// of 4.0 tables, the link kinds and the form's extents.
#include <gtest/gtest.h>

#include "storage/directories.h"
#include "storage/table_header.h"
#include "storage/table_state.h"
#include "system/system_state.h"
#include "tests/support/form_writer.h"
#include "tests/views/table_view_support.h"
#include "views/form_instances.h"
#include "views/image_desktop.h"

namespace {

using test_support::FormDetailSpec;
using test_support::FormPageSpec;
using test_support::FormSpec;
using test_support::place;
using test_support::write_bytes;
using test_support::write_form;

// Values for startup.interface_mode. The mode decides whether a form whose stamp differs from its
// table's is refused: 131 lets such a form be read, 128 does not.
constexpr int kModeMain = 128, kModeDataEntry = 131;

// Puts two tables on disk and opens them before each test. CUST is keyed on its first field and
// holds two records; ORDERS is keyed on its first two fields and is empty. Tests then write form
// files beside them and read those back through a FormInstance. The filler callbacks write
// nothing, since the tests look at forms and keys and not at record contents.
class FormInstances : public views_test::TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    sys::system_state().startup.interface_mode = kModeMain;
    cust_ = views_test::make_table(db("CUST.DB"), {{{1, 8, "Id"}, {1, 20, "Name"}, {1, 20, "City"}}, 1}, 2,
                                   [](int, uint8_t*) {});
    orders_ = views_test::make_table(db("ORDERS.DB"), {{{1, 8, "Cust"}, {3, 2, "No"}, {5, 8, "Total"}}, 2}, 0,
                                     [](int, uint8_t*) {});
  }
  // Takes the 32-bit value at byte 96 of the table's header, which a form file must repeat to
  // count as made for that table. The table must be open, because its entry is dereferenced
  // without a check.
  uint32_t stamp_of(int16_t t) const { return storage::hdr_u32(storage::open_table_entry(t)->header.data(), 96); }

  // CUST.F: two pages, a three-slot region, ORDERS.F2 linked by Id on page 1.
  FormSpec master_form() const {
    FormSpec s;
    s.stamp = stamp_of(cust_);
    s.area_rows = 20;
    s.area_columns = 70;
    s.region_slots = 3;
    // Only bit 1 is set. Once opened, the master has display_only 0 and the detail numbered 1 has
    // display_only 1.
    s.display_only_mask = 0x0002;
    FormPageSpec p1, p2;
    // The arguments are row, first column, last column and 0-based field. Columns 2 to 9 give the
    // 8 characters of Id, and 12 to 31 the 20 of Name. The third field goes on page 2, so reading
    // has to carry field positions across pages.
    p1.data = {place(2, 2, 9, 0), place(2, 12, 31, 1)};
    p2.data = {place(3, 2, 21, 2)};
    s.pages = {p1, p2};
    FormDetailSpec d;
    d.table = "ORDERS";
    d.form_text = "2";
    d.row = 10;
    d.column = 4;
    // One link from the master's field 0, which is Id. The opened detail holds it 1-based as the
    // map entry 1, 0, 0.
    d.links = {{0, 0}};
    s.details = {d};
    return s;
  }
  FormSpec detail_form() const {
    FormSpec s;
    s.stamp = stamp_of(orders_);
    s.area_rows = 12;
    s.area_columns = 72;
    FormPageSpec p;
    p.data = {place(0, 0, 7, 0), place(0, 10, 14, 1), place(0, 20, 30, 2)};
    s.pages = {p};
    return s;
  }
  // Fills in only the table and the path, which is all the reader needs. The rest stays at its
  // defaults until a read succeeds.
  views::FormInstance instance(int16_t table, const std::string& file) const {
    views::FormInstance f;
    f.table = table;
    f.file_name = db(file);
    return f;
  }

  // The value -1 stands for no table until SetUp has opened both.
  int16_t cust_ = -1, orders_ = -1;
};

TEST_F(FormInstances, MasterWithLinkedDetailOpensBothTablesAndClassifiesTheLink) {
  ASSERT_TRUE(write_bytes(db("CUST.F"), write_form(master_form()).bytes));
  ASSERT_TRUE(write_bytes(db("ORDERS.F2"), write_form(detail_form()).bytes));
  views::FormInstance f = instance(cust_, "CUST.F");
  // If opening fails, the number of the first captured message is printed, or 0 when there was
  // none, so the cause shows in the test log.
  ASSERT_EQ(views::open_form_tables(f), 0) << (h_.messages().empty() ? 0 : h_.messages()[0].number);
  EXPECT_TRUE(h_.messages().empty());
  EXPECT_EQ(f.page_count, 2);
  ASSERT_EQ(f.entries.size(), 4u);  // three fields and the record number
  EXPECT_EQ(f.entries[1].field, 2);
  EXPECT_EQ(f.entries[1].position, 2);
  EXPECT_EQ(f.entries[2].field, 3);
  EXPECT_EQ(f.entries[3].field, 0);  // the slots past the placed fields stay clear
  EXPECT_EQ(f.display_only, 0);
  EXPECT_EQ(f.link_kind, views::kLinkMaster);
  ASSERT_EQ(f.detail_count, 1);
  const views::FormInstance& d = f.details[0];
  EXPECT_EQ(d.detail_number, 1);
  EXPECT_EQ(d.detail_page, 1);
  // The expected name has a small f while the file was written as ORDERS.F2, so both spellings
  // have to reach the same file.
  EXPECT_EQ(d.file_name, storage::private_path("ORDERS.f2"));
  ASSERT_GE(d.table, 0);
  EXPECT_NE(storage::open_table_entry(d.table)->name.find("ORDERS.DB"), std::string::npos);
  EXPECT_EQ(d.display_only, 1);
  EXPECT_EQ(d.link_kind, views::kLinkOneToMany);  // covers the master's key, one field of the detail's two
  EXPECT_EQ(d.link_map, (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(d.current_record, 1);

  views::form_extents(f);
  // The detail starts at column 4 and is 72 wide, so it reaches 76, past the master's own 70
  // columns. In the same way row 10 plus 12 rows gives 22, past the master's 20.
  EXPECT_EQ(f.column_origin, 4 + 72);
  EXPECT_EQ(f.row_origin, 10 + 12);

  // The table number and its reference count are copied first, because d refers into f.details,
  // which freeing the form empties.
  const int16_t detail_table = d.table;
  const int16_t refs = storage::open_table_entry(detail_table)->references;
  views::free_form_instance(f);
  EXPECT_TRUE(f.details.empty());
  EXPECT_TRUE(f.layout.empty());
  // A null entry means the table was closed with its last user. If something else still holds it,
  // the count must at least have dropped.
  const storage::OpenTableEntry* after = storage::open_table_entry(detail_table);
  EXPECT_TRUE(after == nullptr || after->references < refs);
}

TEST_F(FormInstances, DamagedFormGivesItsMessageAndNoForm) {
  std::vector<uint8_t> bytes = write_form(master_form()).bytes;
  // A single byte of an otherwise good file is changed, so that it claims 16 pages where two were
  // written. The refusal must leave the instance as empty as before the read.
  bytes[views::kFormPageCount] = 16;
  ASSERT_TRUE(write_bytes(db("CUST.F1"), bytes));
  views::FormInstance f = instance(cust_, "CUST.F1");
  EXPECT_EQ(views::read_form_file(f), -1);
  EXPECT_TRUE(f.layout.empty());
  EXPECT_TRUE(f.entries.empty());
  EXPECT_EQ(f.page_count, 0);
  ASSERT_EQ(h_.messages().size(), 1u);
  EXPECT_EQ(h_.messages()[0].number, views::kMsgFormDamaged);
  ASSERT_EQ(h_.messages()[0].inserts.size(), 1u);
  EXPECT_NE(h_.messages()[0].inserts[0].find("CUST.F1"), std::string::npos) << h_.messages()[0].inserts[0];
}

TEST_F(FormInstances, DetailFormThatCannotBeReadFreesTheMaster) {
  ASSERT_TRUE(write_bytes(db("CUST.F"), write_form(master_form()).bytes));
  std::vector<uint8_t> bad = write_form(detail_form()).bytes;
  // Cutting the last byte is enough to make the detail's file unreadable. The master has been read
  // by then, so its layout must be released too and not left half open.
  bad.resize(bad.size() - 1);
  ASSERT_TRUE(write_bytes(db("ORDERS.F2"), bad));
  views::FormInstance f = instance(cust_, "CUST.F");
  EXPECT_EQ(views::open_form_tables(f), 1);
  EXPECT_TRUE(f.details.empty());
  EXPECT_TRUE(f.layout.empty());
  ASSERT_FALSE(h_.messages().empty());
  EXPECT_EQ(h_.messages().back().number, views::kMsgFormDamaged);
}

TEST_F(FormInstances, LinkOfMoreFieldsThanTheDetailHasIsDamaged) {
  FormSpec s = master_form();
  // Each entry names a master field that exists, so only the number of links, four against three
  // detail fields, can cause the refusal.
  s.details[0].links = {{0, 0}, {1, 0}, {2, 0}, {0, 0}};  // ORDERS has three fields
  ASSERT_TRUE(write_bytes(db("CUST.F"), write_form(s).bytes));
  ASSERT_TRUE(write_bytes(db("ORDERS.F2"), write_form(detail_form()).bytes));
  views::FormInstance f = instance(cust_, "CUST.F");
  EXPECT_EQ(views::open_form_tables(f), 1);
  EXPECT_TRUE(f.details.empty());
  ASSERT_EQ(h_.messages().size(), 1u);
  EXPECT_EQ(h_.messages()[0], (test_support::CapturedMessage{views::kMsgFormDamaged, {"CUST.F"}}));
}

TEST_F(FormInstances, MissingNumberedFormNamesItsExtension) {
  // No such file is written. For a numbered form the message carries just the extension F3, and no
  // substitute form is made, unlike for the standard form.
  views::FormInstance f = instance(cust_, "CUST.F3");
  EXPECT_EQ(views::read_form_file(f), -1);
  ASSERT_EQ(h_.messages().size(), 1u);
  EXPECT_EQ(h_.messages()[0], (test_support::CapturedMessage{views::kMsgFormNotFound, {"F3"}}));
}

TEST_F(FormInstances, StampOfA40TableMustMatchOutsideDataEntry) {
  FormSpec s = master_form();
  s.details.clear();
  // Flips one bit in each of the four stamp bytes, so the result differs from the table's stamp
  // whatever that is. The details are dropped because read_form_file is called alone here.
  s.stamp ^= 0x01010101u;
  ASSERT_TRUE(write_bytes(db("CUST.F4"), write_form(s).bytes));
  ASSERT_EQ(storage::open_table_entry(cust_)->header[storage::kHdrVersion], 9);
  views::FormInstance f = instance(cust_, "CUST.F4");
  EXPECT_EQ(views::read_form_file(f), views::kFormReadStale);
  EXPECT_TRUE(h_.messages().empty());  // refused without a word
  EXPECT_TRUE(f.layout.empty());
  // The same instance and file are read again. The earlier refusal left nothing behind in the
  // instance, and only the mode has changed.
  sys::system_state().startup.interface_mode = kModeDataEntry;
  EXPECT_EQ(views::read_form_file(f), 0);
  EXPECT_EQ(f.page_count, 2);
}

TEST_F(FormInstances, TableFormExistsOnlyForNumberedForms) {
  ASSERT_TRUE(write_bytes(db("CUST.F"), write_form(master_form()).bytes));
  ASSERT_TRUE(write_bytes(db("CUST.F2"), write_form(master_form()).bytes));
  ASSERT_TRUE(write_bytes(db("CUST.F15"), write_form(master_form()).bytes));
  // table_form_exists takes a number and no table, so CUST is first put on the desktop. Number 0
  // then gives 0 although CUST.F exists, and 2 and 15 give 1 for their files.
  ASSERT_EQ(views::add_table_image(db("CUST.DB")), views::kAddDone);
  const struct { int n, want; } rows[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {15, 1}, {16, 0}, {-1, 0}};
  for (const auto& r : rows) EXPECT_EQ(views::table_form_exists(r.n), r.want) << r.n;
}

TEST_F(FormInstances, TableWithoutStandardFormGetsThePlainPagesForm) {
  views::FormInstance f = instance(cust_, "CUST.F");
  // CUST.F was not written, so the reader makes a standard form by itself and reports success
  // without a message. It puts one field on each row from row 2, with each place as wide as its
  // field: 8 to 15 for Id, 8 to 27 for the 20-character fields.
  ASSERT_EQ(views::read_form_file(f), 0);
  EXPECT_TRUE(h_.messages().empty());
  EXPECT_EQ(f.page_count, 1);
  const struct { int field, row, first, last; } want[] = {{1, 2, 8, 15}, {2, 3, 8, 27}, {3, 4, 8, 27}};
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.entries[i].field, want[i].field);
    EXPECT_EQ(f.entries[i].row, want[i].row);
    EXPECT_EQ(f.entries[i].position, 1);
    EXPECT_EQ(f.entries[i].first_column, want[i].first);
    EXPECT_EQ(f.entries[i].last_column, want[i].last);
  }
  EXPECT_EQ(f.layout[views::kFormAreaRows], 5);
  // The record number's display place at the top right of the page.
  const size_t number = f.page_offsets[0] + views::kFormPageHeaderSize + 3 * views::kFormPlaceSize;
  // The offset skips the page header and the three field places, so it lands on the fourth place.
  // Its field index 3 is one past the last real field, 0 to 2.
  EXPECT_EQ(f.layout[number + views::kPlaceRow], 1);
  EXPECT_EQ(f.layout[number + views::kPlaceFirstColumn], 71);
  EXPECT_EQ(f.layout[number + views::kPlaceField], 3);
  // The page's second line: "#" in column 70, before the record number.
  const std::vector<uint8_t> page(f.layout.begin() + f.text_offsets[0], f.layout.end());
  const size_t first_line = views::screen_line_length(page, 0);
  EXPECT_EQ(page[first_line], 0x7F);  // no display name: one run of 70 spaces
  EXPECT_EQ(page[first_line + 2], 70);
  EXPECT_EQ(page[first_line + 6], '#');
  ASSERT_EQ(views::add_table_image(db("CUST.DB")), views::kAddDone);
  EXPECT_EQ(views::table_form_exists(0), 0);
}

TEST_F(FormInstances, PlainPagesFormOf38FieldsHasTwoPagesOf19) {
  storage::NewTable spec;
  // Fields take rows 2 to 20, so 19 fit on a page. Entry 18 ends page 1 on row 20, entry 19 starts
  // page 2 on row 2, and entry 37 is again on row 20.
  for (int i = 0; i < 38; ++i) spec.fields.push_back({1, 5, "F" + std::to_string(i + 1)});
  const int16_t t = views_test::make_table(db("WIDE.DB"), spec, 0, [](int, uint8_t*) {});
  views::FormInstance f = instance(t, "WIDE.F");
  ASSERT_EQ(views::read_form_file(f), 0);
  ASSERT_EQ(f.page_count, 2);
  EXPECT_EQ(f.entries[18].row, 20);
  EXPECT_EQ(f.entries[19].field, 20);
  EXPECT_EQ(f.entries[19].row, 2);
  EXPECT_EQ(f.entries[37].row, 20);
  EXPECT_EQ(f.layout[f.page_offsets[1] + views::kFormPageDataPlaces], 19);
}

struct LinkCase {
  const char* name;
  int master_keys, detail_keys;
  std::vector<uint8_t> masters;  // master field of each link entry
  uint8_t want;
};

// Key fields are the leading ones, so with two master keys the list 1, 3 misses field 2 and can
// only be a group. Its two links equal a detail key of two fields, but fall short of one of three,
// which makes the group partial. The function works from numbers alone and needs no open tables.
TEST(FormLinkKinds, ClassifiedByKeysCovered) {
  const LinkCase cases[] = {
      {"not linked", 1, 1, {}, views::kLinkNone},
      {"both keys covered", 2, 2, {1, 2}, views::kLinkOneToOne},
      {"covered in another order", 2, 2, {2, 1}, views::kLinkOneToOne},
      {"detail has one more key field", 2, 3, {1, 2}, views::kLinkOneToMany},
      {"misses a master key field, equal to the detail key", 2, 2, {1, 3}, views::kLinkGroup},
      {"misses a master key field, short of the detail key", 2, 3, {1, 3}, views::kLinkGroupPartial},
      {"unkeyed master", 0, 1, {1}, views::kLinkGroup},
      {"more fields than the detail key", 2, 1, {1, 2}, views::kLinkOneToMany},
      {"more fields than the detail key, master key missed", 2, 1, {3, 4}, views::kLinkUnclassified},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> map;
    // A map entry takes three bytes and begins with the 1-based master field. The other two stay 0
    // here.
    for (uint8_t m : c.masters) map.insert(map.end(), {m, 0, 0});
    EXPECT_EQ(views::link_kind_of(c.master_keys, c.detail_keys, map, int(c.masters.size())), c.want);
  }
}

}  // namespace
