// tests/views/form_file_test.cpp: the form file parse: a hand-written form
// read back field by field, damaged forms refused with their reasons, and
// the limits of what an instance can hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/form_writer.h"
#include "views/form_file.h"

namespace {

using test_support::FormDetailSpec;
using test_support::FormPageSpec;
using test_support::FormPlaceSpec;
using test_support::FormSpec;
using test_support::calc_place;
using test_support::place;
using test_support::write_form;

// Field indexes in the specs count from 0, so 0 to 3 name the table's fields. The index equal to
// kFields, here 4, stands for the record number, and 5 is the first index that a field place may
// not use.
constexpr int kFields = 4;  // Id, Name, City, Notes

// Two pages; page 1 holds a three-slot region of Id and Name (two fields on
// one row, one on the next), a calculated field and a detail; page 2 a
// wrapped memo and the record number.
FormSpec two_page_form() {
  // Several damage cases and the truncation test build on this form. They rely on page 2 having
  // one data place ahead of its display place and on the single detail being followed by screen
  // text, so a change here can alter which reason a damaged copy gives.
  FormSpec s;
  s.title = "Customers";
  s.area_rows = 20;
  s.area_columns = 70;
  s.region_slots = 3;
  s.region[0] = 4, s.region[1] = 2, s.region[2] = 6, s.region[3] = 40;
  s.display_only_mask = 0x0004;
  FormPageSpec p1;
  p1.data = {place(4, 2, 9, 0), place(4, 12, 30, 1), place(5, 12, 30, 2, 0)};
  p1.calc = {calc_place(1, 50, 60, "[Id]*2")};
  p1.text = {"", " Customers                 #"};
  FormPageSpec p2;
  p2.data = {place(2, 2, 70, 3, 3)};
  // The record number goes in with the calculated places, so it yields no field entry. That is why
  // the parse of this form gives four entries and not five.
  p2.calc = {place(0, 71, 76, kFields)};
  p2.text = {"Notes page"};
  s.pages = {p1, p2};
  FormDetailSpec d;
  d.table = "ORDERS";
  d.form_text = "2";
  d.detail_byte = 7;
  // The spec counts pages from 0 while the parsed record counts from 1, so this 0 reads back as
  // page 1.
  d.page = 0;
  d.row = 10;
  d.column = 4;
  d.links = {{0, 0x0201}, {2, 0x0403}};
  s.details = {d};
  return s;
}

// The parse returns an empty string on success and the reason for refusal otherwise, which is why
// success is tested with ASSERT_STREQ against "". The ASSERT checks on counts come before any
// indexing, so a short result ends the test instead of reading past a vector.
TEST(FormFileParse, HandWrittenFormReadsBackFieldByField) {
  const test_support::WrittenForm w = write_form(two_page_form());
  views::FormFileContents c;
  ASSERT_STREQ(views::form_file_parse(w.bytes, kFields, &c), "");
  ASSERT_EQ(c.page_count, 2);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(c.page_offsets[p], w.page_offsets[size_t(p)]) << p;
    EXPECT_EQ(c.text_offsets[p], w.text_offsets[size_t(p)]) << p;
  }
  struct Want { int field, row, position, lines, first, last; };
  // Fields come back counted from 1, in page order. Id and Name share row 4 and get positions 1
  // and 2, while the place on row 5 starts again at 1. The lines value passes through as written,
  // including 0, and a place given no lines value reads back as 1.
  const Want want[] = {{1, 4, 1, 1, 2, 9}, {2, 4, 2, 1, 12, 30}, {3, 5, 1, 0, 12, 30}, {4, 2, 1, 3, 2, 70}};
  ASSERT_EQ(c.entries.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const views::FormFieldEntry& e = c.entries[i];
    EXPECT_EQ(e.field, want[i].field);
    EXPECT_EQ(e.row, want[i].row);
    EXPECT_EQ(e.position, want[i].position);
    EXPECT_EQ(e.lines, want[i].lines);
    EXPECT_EQ(e.first_column, want[i].first);
    EXPECT_EQ(e.last_column, want[i].last);
  }
  ASSERT_EQ(c.details.size(), 1u);
  const views::FormDetailRecord& d = c.details[0];
  EXPECT_EQ(d.table_name, "ORDERS");
  EXPECT_EQ(d.form_text, "2");
  EXPECT_EQ(d.detail_byte, 7);
  EXPECT_EQ(d.page, 1);
  EXPECT_EQ(d.row_origin, 10);
  EXPECT_EQ(d.column_origin, 4);
  EXPECT_EQ(d.link_count, 2);
  // Each link takes three bytes: the master field counted from 1, then the 16-bit word with its
  // low byte first. Link {0, 0x0201} becomes 1, 0x01, 0x02, and {2, 0x0403} becomes 3, 0x03, 0x04.
  EXPECT_EQ(d.link_map, (std::vector<uint8_t>{1, 0x01, 0x02, 3, 0x03, 0x04}));
}

// Both pages use row 3 on purpose. If the count were kept by row number alone, the first place of
// page 2 would get position 2 instead of 1.
TEST(FormFileParse, PositionOnRowRestartsOnEachPage) {
  FormSpec s;
  FormPageSpec p1, p2;
  p1.data = {place(3, 1, 5, 0)};
  p2.data = {place(3, 1, 5, 1), place(3, 7, 9, 2)};
  s.pages = {p1, p2};
  views::FormFileContents c;
  ASSERT_STREQ(views::form_file_parse(write_form(s).bytes, kFields, &c), "");
  ASSERT_EQ(c.entries.size(), 3u);
  EXPECT_EQ(c.entries[1].position, 1);  // same row number, but a new page
  EXPECT_EQ(c.entries[2].position, 2);
}

TEST(FormFileParse, DetailCountFromByte52WhenByte45IsZero) {
  FormSpec s = two_page_form();
  s.detail_count_at_52 = true;
  // This detail also covers the sparse case: an empty form text and no links are both accepted,
  // and page index 1 reads back as page 2.
  s.details.push_back(FormDetailSpec{"ITEMS", "", 0, 1, 2, 3, {}});
  views::FormFileContents c;
  ASSERT_STREQ(views::form_file_parse(write_form(s).bytes, kFields, &c), "");
  ASSERT_EQ(c.details.size(), 2u);
  EXPECT_EQ(c.details[1].table_name, "ITEMS");
  EXPECT_EQ(c.details[1].page, 2);
  EXPECT_EQ(c.details[1].link_count, 0);
  // The screen text offsets come after the detail records, so this matches only if the parse
  // stepped over both of them. Reading one detail too few would leave the offset short.
  EXPECT_EQ(c.text_offsets[0], write_form(s).text_offsets[0]);
}

// A screen cell of character 1 and attribute 0x17 looks like a page mark;
// the walk steps over the page's lines rather than searching for it.
TEST(FormFileParse, PageMarkInsideScreenTextIsNotTakenForAPage) {
  FormSpec s;
  FormPageSpec p1, p2;
  p1.data = {place(3, 1, 5, 0)};
  p2.data = {place(8, 1, 5, 1)};
  s.pages = {p1, p2};
  test_support::WrittenForm w = write_form(s);
  // This sum holds only because page 1 has a single data place and no calculated ones. Adding a
  // place to p1 would move the text, and the two writes below would then damage something else.
  const size_t text = w.page_offsets[0] + views::kFormPageHeaderSize + views::kFormPlaceSize;
  // The first line is one 6-byte run of 80 spaces: make its cell 1, 0x17.
  w.bytes[text + 4] = 0x01;
  w.bytes[text + 5] = 0x17;
  views::FormFileContents c;
  ASSERT_STREQ(views::form_file_parse(w.bytes, kFields, &c), "");
  EXPECT_EQ(c.page_offsets[1], w.page_offsets[1]);
  EXPECT_EQ(c.entries[1].row, 8);
}

// A form past 64 KB: every offset stays true.
TEST(FormFileParse, FormOver64KbKeepsItsOffsets) {
  FormSpec s;
  FormPageSpec p1, p2;
  p1.data = {place(3, 1, 5, 0)};
  // The expressions alone come to 255 * 255 = 65025 characters, and the place records around them
  // carry the form past 65535. It also shows that calculated places don't count towards the limit
  // on field places, since 255 of them pass with a table of four fields.
  for (int i = 0; i < 255; ++i) p1.calc.push_back(calc_place(1, 1, 9, std::string(255, 'x')));
  p2.data = {place(4, 1, 5, 1)};
  s.pages = {p1, p2};
  const test_support::WrittenForm w = write_form(s);
  // Guards the test itself: were the written form to shrink below this size, the offset checks
  // would still pass but prove nothing about large forms.
  ASSERT_GT(w.bytes.size(), 65535u);
  views::FormFileContents c;
  ASSERT_STREQ(views::form_file_parse(w.bytes, kFields, &c), "");
  EXPECT_EQ(c.page_offsets[1], w.page_offsets[1]);
  EXPECT_GT(c.text_offsets[1], 65535u);
  EXPECT_EQ(c.text_offsets[1], w.text_offsets[1]);
}

struct LimitCase {
  const char* name;
  int pages;
  int places_per_page;  // cycling through the fields and the record number
  int fields;
  const char* want;
};
// With 4 fields, five places use indexes 0 to 4 and are accepted, and a sixth is refused. The 15
// and 16 page rows have 20 fields, so the page limit is the only one they can meet.
const LimitCase kLimits[] = {
    {"one page", 1, 1, 4, ""},
    {"fifteen pages", 15, 1, 20, ""},
    {"sixteen pages", 16, 1, 20, "form has more than 15 pages"},
    {"no page", 0, 0, 4, "form has no pages"},
    {"every field and the record number", 1, 5, 4, ""},
    {"one place more than fields and record number", 1, 6, 4, "more field places than the table has fields"},
    {"255 fields", 1, 255, 255, ""},
};

TEST(FormFileParse, PageAndPlaceLimits) {
  for (const LimitCase& lc : kLimits) {
    SCOPED_TRACE(lc.name);
    FormSpec s;
    // Runs on across pages, so each page of the multi-page rows places a different field.
    int next = 0;
    for (int p = 0; p < lc.pages; ++p) {
      FormPageSpec page;
      for (int i = 0; i < lc.places_per_page; ++i, ++next)
        page.data.push_back(place(uint8_t(1 + i % 20), 1, 5, uint8_t(next % (lc.fields + 1))));
      s.pages.push_back(page);
    }
    views::FormFileContents c;
    EXPECT_STREQ(views::form_file_parse(write_form(s).bytes, lc.fields, &c), lc.want);
  }
}

// Every prefix of a good form is refused, and the parse reads nothing past
// it (each prefix is a buffer of its own size, so the sanitizer sees it).
TEST(FormFileParse, EveryTruncationIsRefused) {
  const std::vector<uint8_t> whole = write_form(two_page_form()).bytes;
  for (size_t n = 0; n < whole.size(); ++n) {
    // Copying into a vector of exactly n bytes matters: a view into the whole form would let an
    // overrun land on valid memory and go unnoticed.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    views::FormFileContents c;
    const std::string why = views::form_file_parse(cut, kFields, &c);
    ASSERT_TRUE(why.find("past the end") != std::string::npos || why == "form file shorter than its header")
        << n << ": " << why;
  }
}

struct DamageCase {
  const char* name;
  // The damage edits the copy in place and must not resize it before using an offset from w,
  // because those offsets describe the undamaged form.
  void (*damage)(std::vector<uint8_t>& b, const test_support::WrittenForm& w);
  const char* want;
};
const DamageCase kDamaged[] = {
    {"page mark of page 2", [](std::vector<uint8_t>& b, const test_support::WrittenForm& w) { b[w.page_offsets[1] + 1] = 0x18; },
     "page header mark missing"},
    {"place names field 6 of 4", [](std::vector<uint8_t>& b, const test_support::WrittenForm& w) {
       // Index 5 is the sixth field. Index 4 would not do here, as it is the record number and is
       // accepted.
       b[w.page_offsets[0] + views::kFormPageHeaderSize + views::kPlaceField] = 5; },
     "field place names a field the table lacks"},
    {"display place names a missing field", [](std::vector<uint8_t>& b, const test_support::WrittenForm& w) {
       // Skips the page header and the one data place of page 2 to reach its display place.
       b[w.page_offsets[1] + views::kFormPageHeaderSize + views::kFormPlaceSize + views::kPlaceField] = 9; },
     "display place names a field the table lacks"},
    {"header field total differs", [](std::vector<uint8_t>& b, const test_support::WrittenForm&) { b[views::kFormDataPlaces] = 3; },
     "header field count differs from the pages"},
    {"detail mark", [](std::vector<uint8_t>& b, const test_support::WrittenForm& w) { b[w.details_at + 2] = 0x61; },
     "detail record mark missing"},
    {"detail name without its end", [](std::vector<uint8_t>& b, const test_support::WrittenForm& w) {
       // Fills the name up to the start of the next item, leaving no zero byte to end it.
       for (size_t i = views::kDetailName; i < views::kDetailFormText; ++i) b[w.details_at + i] = 'A'; },
     "detail table name without its end"},
    {"detail without a name", [](std::vector<uint8_t>& b, const test_support::WrittenForm& w) { b[w.details_at + views::kDetailName] = 0; },
     "detail record names no table"},
    {"detail form number with a slash", [](std::vector<uint8_t>& b, const test_support::WrittenForm& w) {
       // The slash is the character just below '0', so it tests the lower edge of the digit check.
       b[w.details_at + views::kDetailFormText] = '/'; },
     "detail form number is not a number"},
    {"detail on page 3 of 2", [](std::vector<uint8_t>& b, const test_support::WrittenForm& w) { b[w.details_at + views::kDetailPage] = 2; },
     "detail lies on a page the form lacks"},
    {"detail row 256", [](std::vector<uint8_t>& b, const test_support::WrittenForm& w) { b[w.details_at + views::kDetailRow + 1] = 1; },
     "detail origin out of range"},
    {"link count 300", [](std::vector<uint8_t>& b, const test_support::WrittenForm& w) {
       // Low byte first, 0x2C and 1 make 44 + 256 = 300. A parse that read only the low byte would
       // see 44 links and miss the range error.
       b[w.details_at + views::kDetailLinkCount] = 0x2C; b[w.details_at + views::kDetailLinkCount + 1] = 1; },
     "detail link count out of range"},
    {"link map past the end", [](std::vector<uint8_t>& b, const test_support::WrittenForm& w) { b[w.details_at + views::kDetailLinkCount] = 250; },
     "detail link map past the end of the file"},
    {"link names master field 5 of 4", [](std::vector<uint8_t>& b, const test_support::WrittenForm& w) {
       // Index 4 is refused here although a field place may use it: a link needs a real master
       // field, not the record number.
       b[w.details_at + views::kDetailLinkMap] = 4; },
     "detail link names a field the master lacks"},
    {"two details declared, one written", [](std::vector<uint8_t>& b, const test_support::WrittenForm&) { b[views::kFormDetailCount] = 2; },
     "detail record mark missing"},
    {"colour text line without its end", [](std::vector<uint8_t>& b, const test_support::WrittenForm&) { b[b.size() - 1] = 'X'; },
     "colour screen text past the end of the file"},
    {"run escape at the very end", [](std::vector<uint8_t>& b, const test_support::WrittenForm&) { b[b.size() - 1] = 'L'; },
     "colour screen text past the end of the file"},
};

TEST(FormFileParse, DamagedFormsAreRefusedWithTheirReason) {
  const test_support::WrittenForm w = write_form(two_page_form());
  for (const DamageCase& dc : kDamaged) {
    SCOPED_TRACE(dc.name);
    // A fresh copy for each case keeps one damage from hiding or causing the next one's reason.
    std::vector<uint8_t> b = w.bytes;
    dc.damage(b, w);
    views::FormFileContents c;
    EXPECT_STREQ(views::form_file_parse(b, kFields, &c), dc.want);
  }
}

TEST(FormFileParse, ScreenLineLength) {
  // The 9 characters are filled out to 80 cells, which leaves the 71 spaces. A plain cell takes 2
  // bytes and a run 6, so three spaces cost the same either way while four equal cells are shorter
  // as a run.
  const std::vector<uint8_t> line = test_support::screen_line("ab   cccc", 7);
  // a, b, three plain spaces, a run of four c, a run of 71 spaces, the end.
  EXPECT_EQ(line.size(), 2u * 5 + 6 + 6 + 2);
  EXPECT_EQ(views::screen_line_length(line, 0), line.size());
  // Without the two end bytes the length is 0. That value can't be confused with a real line,
  // since even an empty one would hold its end mark.
  const std::vector<uint8_t> open(line.begin(), line.end() - 2);
  EXPECT_EQ(views::screen_line_length(open, 0), 0u);
  // A run cut off after its count, before the character and attribute it repeats.
  const std::vector<uint8_t> half_run = {0x7F, 'L', 4, 0};
  EXPECT_EQ(views::screen_line_length(half_run, 0), 0u);
  EXPECT_EQ(views::screen_line_length(line, line.size()), 0u);
}

}  // namespace
