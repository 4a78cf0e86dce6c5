// tests/views/image_settings_test.cpp: a table's image settings file as the
// table view writes and reads it on the headless desktop: written byte for
// byte against a hand-made file, read back into the layout, damaged files
// refused with their message, and the rewrite after a restructure read by
// the same reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "storage/secondary_index.h"
#include "storage/set_file_layout.h"
#include "storage/stored_value.h"
#include "storage/table_convert.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "tests/views/table_view_support.h"
#include "views/image_desktop.h"
#include "views/image_settings.h"
#include "views/views_state.h"

namespace {

using views_test::make_table;
using views_test::TableViewDesk;

views::ImageRecord& image(int i) { return views::views_state().images[size_t(i)]; }

// Read in binary, so that no byte is translated. A file that cannot be opened gives an empty
// vector, and a comparison with expected bytes then fails.
std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Replaces the whole file, since a shorter case must not keep the tail of a longer one. The stream
// closes on return, so a load called next finds all the bytes.
void spit(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void u16_at(std::vector<uint8_t>* b, size_t at, uint16_t v) {
  (*b)[at] = uint8_t(v);
  (*b)[at + 1] = uint8_t(v >> 8);
}

// One column record as the file holds it.
void column_at(std::vector<uint8_t>* b, int i, int first, int last, int field_minus_1, int align, int width,
               int value, int format, int decimals) {
  // Records of 18 bytes follow a 56-byte header: column 1 starts at 74, column 2 at 92, and three
  // columns end at 110. Bytes not written here, such as the high byte of the field number at + 7,
  // keep what the vector held.
  const size_t at = 56 + 18 * size_t(i);
  // A negative position is stored in two's complement: -40 becomes 0xFFD8, bytes D8 FF.
  u16_at(b, at + 2, uint16_t(first));
  u16_at(b, at + 4, uint16_t(last));
  (*b)[at + 6] = uint8_t(field_minus_1);
  (*b)[at + 12] = uint8_t(align);
  (*b)[at + 13] = uint8_t(width);
  (*b)[at + 14] = uint8_t(value);
  (*b)[at + 15] = uint8_t(format);
  (*b)[at + 16] = uint8_t(decimals);
}

bool same_columns(const std::vector<views::ImageColumn>& a, const std::vector<views::ImageColumn>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].first != b[i].first || a[i].last != b[i].last || a[i].field != b[i].field ||
        a[i].alignment != b[i].alignment || a[i].column_width != b[i].column_width ||
        a[i].value_width != b[i].value_width || a[i].format_code != b[i].format_code ||
        a[i].decimals != b[i].decimals)
      return false;
  return true;
}

// Tests change copies of one good file for image 0, so a case differs from it only in the bytes it
// names.
class SettingsDesk : public TableViewDesk {
 protected:
  void SetUp() override {
    TableViewDesk::SetUp();
    (void)storage::release_table(make_table(db("KEEP.DB"), {{{1, 8, "Code"}, {5, 8, "Price"}}, 0}, 3, [](int i, uint8_t* r) {
      r[0] = uint8_t('a' + i);
      storage::store_double(1.5 * i, r + 8);
    }));
    ASSERT_EQ(views::add_table_image(db("KEEP.DB")), views::kAddDone);
    // Taken before a test writes KEEP.set, so these are the columns the view lays out by itself,
    // the ones a refused file has to fall back to.
    defaults_ = image(0).columns;
    set_ = db("KEEP.set");
  }
  // Read from the open table's header, so image 0 must be on the desktop. A settings file carries
  // this value in byte 0; another value is refused with 484 unless byte 1 holds 7.
  uint8_t stamp() const { return storage::open_table_entry(image(0).table_slot)->header[storage::kHdrNewTableMark]; }

  // The file the table view keeps for KEEP.DB in its default layout, made by hand.
  std::vector<uint8_t> hand_made() const {
    // 56 + 54 + 80 = 190 bytes, the last 80 being room for an index name. Bytes 16 and 17, the
    // offset of that name, stay 0, which stands for no index.
    std::vector<uint8_t> b(56 + 18 * 3 + 80, 0);
    b[0] = stamp();
    b[2] = 'F', b[3] = '1', b[4] = '2';
    std::memcpy(&b[6], "KEEP", 4);
    b[20] = 0x1E;
    column_at(&b, 0, 0, 5, 2, 1, 11, 6, 0, 0);     // the record-number column: field n + 1, stored n
    // A column spans last - first + 1 places, its value width: 17 - 10 + 1 = 8 here, 36 - 22 + 1 =
    // 15 for Price. The next column starts 5 after the last place of the one before: 5 to 10, 17
    // to 22.
    column_at(&b, 1, 10, 17, 0, 0, 8, 8, 0, 0);    // Code
    column_at(&b, 2, 22, 36, 1, 1, 23, 15, 2, 2);  // Price
    return b;
  }

  std::vector<views::ImageColumn> defaults_;
  std::string set_;
};

TEST_F(SettingsDesk, KeptSettingsAreTheHandMadeFileByteForByte) {
  views::ImageRecord& im = image(0);
  im.form_number = 12;
  views::set_image_highlights(0, 0x1E, 0);
  ASSERT_EQ(views::settings_file_name(im.table_slot), set_);
  ASSERT_EQ(views::keep_image_settings(0), views::kKeepDone);
  EXPECT_EQ(slurp(set_), hand_made());
  // Nothing is left beside it: the new content went in under a fresh name.
  int others = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    others += e.path().extension() == ".TMP" ? 1 : 0;
  EXPECT_EQ(others, 0);
}

TEST_F(SettingsDesk, ASettingsFileIsReadBackIntoTheLayout) {
  // Price before Code, widths changed, form 12, a record highlight, no index.
  std::vector<uint8_t> b = hand_made();
  column_at(&b, 1, 10, 29, 1, 1, 23, 20, 1, 3);
  column_at(&b, 2, 34, 43, 0, 0, 10, 10, 0, 0);
  spit(set_, b);
  views::ImageRecord& im = image(0);
  im.form_number = 0;
  // A refused file returns 0 as well, so the empty message list is what shows that this one was
  // taken.
  ASSERT_EQ(views::load_image_settings(0), 0);
  EXPECT_TRUE(h_.messages().empty());
  EXPECT_EQ(im.form_number, 12);
  EXPECT_EQ(im.record_highlight, 0x1E);
  EXPECT_EQ(im.field_highlight, 255);  // 0 is none
  EXPECT_EQ(im.view_index, -1);
  ASSERT_EQ(im.columns.size(), 3u);
  // Stored numbers are one lower than field numbers: a stored 2 is field 3, which in a table of
  // two fields means the record number.
  EXPECT_EQ(im.columns[0].field, 3);
  EXPECT_EQ(im.columns[1].field, 2);
  EXPECT_EQ(im.columns[1].value_width, 20);
  EXPECT_EQ(im.columns[1].format_code, 1);
  EXPECT_EQ(im.columns[1].decimals, 3);
  EXPECT_EQ(im.columns[1].last, 29);
  EXPECT_EQ(im.columns[2].field, 1);
  EXPECT_EQ(im.columns[2].first, 34);
  // And a file kept from that layout is the same file again.
  ASSERT_EQ(views::keep_image_settings(0), views::kKeepDone);
  EXPECT_EQ(slurp(set_), b);
}

TEST_F(SettingsDesk, AColumnWidthIsNeverBelowItsFieldName) {
  std::vector<uint8_t> b = hand_made();
  column_at(&b, 2, 22, 36, 1, 1, 2, 15, 2, 2);  // Price in a width of 2
  column_at(&b, 0, 0, 5, 2, 1, 1, 6, 0, 0);     // the record-number column keeps what is stored
  spit(set_, b);
  ASSERT_EQ(views::load_image_settings(0), 0);
  // The stored 2 is raised to 5, the length of Price. The record-number column has no field name
  // to make room for and stays at 1.
  EXPECT_EQ(image(0).columns[2].column_width, 5);
  EXPECT_EQ(image(0).columns[0].column_width, 1);
}

// Message 687 answers a file shorter than its header, 688 one whose columns or index name do not
// fit, 485 a field number the table lacks, and 484 the stamp of another table.
TEST_F(SettingsDesk, DamagedFilesAreRefusedWithTheirMessageAndTheDefaultLayoutIsUsed) {
  struct Case { const char* name; std::function<void(std::vector<uint8_t>*)> damage; int message; };
  // With two fields the highest number stored is 2, so 3 is refused; setting the high byte turns
  // the stored 1 of Price into 257. At 0xFFFF, adding one in 16 bits would wrap to 0. An index
  // name at 110 needs 80 bytes, so a file of 189 is one short, and offset 60 lies inside the
  // column records, 56 to 109.
  const Case cases[] = {
      {"shorter than the header", [](auto* b) { b->resize(55); }, 687},
      {"empty", [](auto* b) { b->clear(); }, 687},
      {"column records cut short", [](auto* b) { b->resize(56 + 18 * 3 - 1); }, 688},
      {"a field above n + 1", [](auto* b) { (*b)[56 + 18 + 6] = 3; }, 485},
      {"a field far above", [](auto* b) { (*b)[56 + 18 * 2 + 7] = 1; }, 485},
      {"the largest field number", [](auto* b) { u16_at(b, 56 + 18 + 6, 0xFFFF); }, 485},
      {"index name offset inside the columns", [](auto* b) { u16_at(b, 16, 60); }, 688},
      {"index name offset past the end", [](auto* b) { u16_at(b, 16, 0xFFFF); }, 688},
      {"index name area cut short", [](auto* b) { u16_at(b, 16, 56 + 54); b->resize(56 + 54 + 79); }, 688},
      {"index name without its end", [](auto* b) { u16_at(b, 16, 56 + 54); std::fill(b->begin() + 110, b->end(), 'A'); }, 688},
      {"made for another table", [](auto* b) { (*b)[0] ^= 0xFF; }, 484},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = hand_made();
    c.damage(&b);
    spit(set_, b);
    const size_t before = h_.messages().size();
    image(0).columns[1].value_width = 99;  // anything the reader leaves would show
    ASSERT_EQ(views::load_image_settings(0), 0);
    ASSERT_EQ(h_.messages().size(), before + 1);
    EXPECT_EQ(h_.messages().back().number, c.message);
    if (c.message != 484) {
      EXPECT_EQ(h_.messages().back().inserts, std::vector<std::string>{set_});
    }
    EXPECT_TRUE(same_columns(image(0).columns, defaults_));
    // Copies that are long enough still carry F12, so 0 shows that the form number of a refused
    // file is not taken over.
    EXPECT_EQ(image(0).form_number, 0);
    EXPECT_EQ(slurp(set_), b);  // the file is left as it was
  }
}

TEST_F(SettingsDesk, AcceptedEdgesOfTheFile) {
  struct Case { const char* name; std::function<void(std::vector<uint8_t>*)> change; };
  // A 7 in byte 1 waives the stamp in byte 0. A stored field number of 2 names the record number
  // and is allowed behind the first column too. The last case has 191 bytes, one more than the
  // layout needs.
  const Case cases[] = {
      {"the rewrite's mark accepts another stamp", [](auto* b) { (*b)[0] ^= 0xFF, (*b)[1] = 7; }},
      {"a field column naming n + 1", [](auto* b) { (*b)[56 + 18 + 6] = 2; }},
      {"bytes after the index name", [](auto* b) { b->push_back(0x55); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = hand_made();
    c.change(&b);
    spit(set_, b);
    const size_t before = h_.messages().size();
    ASSERT_EQ(views::load_image_settings(0), 0);
    EXPECT_EQ(h_.messages().size(), before);
    EXPECT_EQ(image(0).form_number, 12);
  }
}

TEST_F(SettingsDesk, ALongerNameWhenKeptMovesTheColumnsLeftOnReading) {
  // Kept when the table was shown by a longer name: the record-number
  // column ended at 9 and everything after it lay 4 further right.
  std::vector<uint8_t> b = hand_made();
  column_at(&b, 0, 0, 9, 2, 1, 11, 6, 0, 0);
  column_at(&b, 1, 14, 21, 0, 0, 8, 8, 0, 0);
  column_at(&b, 2, 26, 40, 1, 1, 23, 15, 2, 2);
  spit(set_, b);
  ASSERT_EQ(views::load_image_settings(0), 0);
  // The stored record-number column ends at 9 and the present one at 5, so 4 is taken off what
  // follows: 14 to 21 becomes 10 to 17, and 26 to 40 becomes 22 to 36.
  EXPECT_TRUE(same_columns(image(0).columns, defaults_));
}

TEST_F(SettingsDesk, TheRewriteAfterARestructureIsReadByTheSameReader) {
  image(0).form_number = 3;
  ASSERT_EQ(views::keep_image_settings(0), views::kKeepDone);
  const int16_t old_table = image(0).table_slot;
  const int16_t new_table = make_table(db("NEW.DB"), {{{1, 8, "Code"}, {2, 4, "Born"}, {3, 2, "Qty"}}, 0}, 0, nullptr);
  ASSERT_TRUE(storage::rewrite_settings_file(old_table, new_table).ok());
  // The rewrite puts its result in the old table's file, so KEEP.set is read and not a file named
  // after NEW.DB.
  const std::vector<uint8_t> b = slurp(set_);
  views::SetFileContents s;
  ASSERT_TRUE(views::set_file_decode(b, 3, &s).ok());
  EXPECT_EQ(s.writer, 7);
  EXPECT_EQ(s.form_number, 3);
  ASSERT_EQ(s.columns.size(), 4u);
  EXPECT_EQ(s.columns[0].field, 4);  // the record-number column
  for (uint16_t i = 1; i <= 3; ++i) EXPECT_EQ(s.columns[i].field, i);
  EXPECT_EQ(s.columns[1].value_width, 8);  // the old Code column's display bytes went with it
  EXPECT_FALSE(s.has_index);
}

// Runs the codec at 256 fields, where field 257, the record number, is stored as 256 and needs
// both bytes of the number.
TEST(SetFileCodec, AWholeTableOf256FieldsRoundTrips) {
  views::SetFileContents s;
  s.stamp = 0xB5;
  s.form_number = 14;
  s.has_index = true;
  s.index_name = "ByName";
  s.columns.resize(257);
  for (size_t i = 0; i < s.columns.size(); ++i) {
    views::ImageColumn& c = s.columns[i];
    // The fields run backwards, 256 at column 1 down to 1 at column 256, so a codec that took the
    // position for the field would be caught.
    c.field = uint16_t(i == 0 ? 257 : 257 - i);
    c.first = int16_t(10 * i), c.last = int16_t(10 * i + 5);
    c.alignment = uint8_t(i & 1), c.column_width = uint8_t(i), c.value_width = uint8_t(i / 2);
    c.format_code = uint8_t(i % 4), c.decimals = uint8_t(i % 15);
  }
  const std::vector<uint8_t> b = views::set_file_encode(s, "A name longer than ten", 256);
  ASSERT_EQ(b.size(), storage::set_file_size(256));
  // The name is cut to its ten bytes without a terminator, because byte 16 already belongs to the
  // index name offset.
  EXPECT_EQ(std::string(b.begin() + 6, b.begin() + 16), "A name lon");
  views::SetFileContents back;
  ASSERT_TRUE(views::set_file_decode(b, 256, &back).ok());
  EXPECT_TRUE(same_columns(back.columns, s.columns));
  EXPECT_EQ(back.form_number, 14);
  EXPECT_EQ(back.index_name, "ByName");
  EXPECT_EQ(back.stamp, 0xB5);
  // The same bytes for a table of fewer fields name fields it lacks.
  EXPECT_EQ(views::set_file_decode(b, 255, &back).message, 485);
}

}  // namespace

namespace {

TEST_F(SettingsDesk, TheViewIndexIsKeptByNameAndOrdersTheViewWhenRead) {
  views::ImageRecord& im = image(0);
  storage::NewIndex def;
  def.fields = {2};
  def.label = "ByPrice";
  def.case_insensitive = true;  // a labelled index (a single case-sensitive field is known by its name)
  int16_t x = -1, y = -1;
  ASSERT_EQ(storage::build_secondary_index(im.table_slot, def, false, &x, &y), storage::kBuildDone);
  im.view_index = x;
  ASSERT_EQ(views::keep_image_settings(0), views::kKeepDone);
  const std::vector<uint8_t> b = slurp(set_);
  // The name starts right behind the three column records, 56 + 54 = 110; ByPrice fills 110 to 116
  // and the zero byte at 117 ends it.
  EXPECT_EQ(b[16] | b[17] << 8, 56 + 18 * 3);
  EXPECT_EQ(std::string(b.begin() + 110, b.begin() + 117), "ByPrice");
  EXPECT_EQ(b[117], 0);
  // Cleared so that the load has to find the index again from its name.
  im.view_index = -1;
  ASSERT_EQ(views::load_image_settings(0), 0);
  EXPECT_GE(im.view_index, 0);
  EXPECT_EQ(storage::open_table_entry(im.table_slot)->active_index, im.view_index);
  // A name the table has no index for leaves the view in table order.
  std::vector<uint8_t> other = b;
  other[110] = 'X';
  spit(set_, other);
  ASSERT_EQ(views::load_image_settings(0), 0);
  EXPECT_EQ(im.view_index, -1);
}

TEST_F(SettingsDesk, ARestructuredTableKeepsItsViewIndexName) {
  views::ImageRecord& im = image(0);
  storage::NewIndex def;
  def.fields = {2};
  def.label = "ByPrice";
  def.case_insensitive = true;
  int16_t x = -1, y = -1;
  ASSERT_EQ(storage::build_secondary_index(im.table_slot, def, false, &x, &y), storage::kBuildDone);
  im.view_index = x;
  ASSERT_EQ(views::keep_image_settings(0), views::kKeepDone);
  const int16_t new_table = make_table(db("NEW.DB"), {{{1, 8, "Code"}, {2, 4, "Born"}, {3, 2, "Qty"}}, 0}, 0, nullptr);
  ASSERT_TRUE(storage::rewrite_settings_file(im.table_slot, new_table).ok());
  std::vector<uint8_t> b = slurp(set_);
  views::SetFileContents s;
  ASSERT_TRUE(views::set_file_decode(b, 3, &s).ok());
  EXPECT_TRUE(s.has_index);
  EXPECT_EQ(s.index_name, "ByPrice");
  // A carried name that fills the whole trailer has no NUL; a trailer cut
  // short is refused.
  const size_t at = size_t(b[16] | b[17] << 8);
  ASSERT_EQ(at + 25, b.size());
  // The rewrite leaves 25 bytes for the name, and 25 letters without an end are valid there, while
  // the 80-byte area of a kept file is refused when it has no zero byte. The area itself may not
  // shrink: 24 bytes are refused.
  std::fill(b.begin() + long(at), b.end(), 'N');
  ASSERT_TRUE(views::set_file_decode(b, 3, &s).ok());
  EXPECT_EQ(s.index_name, std::string(25, 'N'));
  b.pop_back();
  EXPECT_EQ(views::set_file_decode(b, 3, &s).message, 688);
}

TEST_F(SettingsDesk, HighlightsOfATableOfTheOlderVersionAreIgnored) {
  spit(set_, hand_made());
  // Changed in the open table's header before loading. The file still holds 0x1E, but with version
  // 4 the highlight comes back as 255, none, while the form number is taken.
  storage::open_table_entry(image(0).table_slot)->header[storage::kHdrVersion] = 4;
  ASSERT_EQ(views::load_image_settings(0), 0);
  EXPECT_EQ(image(0).record_highlight, 255);
  EXPECT_EQ(image(0).form_number, 12);
}

}  // namespace

namespace {

TEST_F(SettingsDesk, InDataEntryTheSettingsOfTheTableTheEntryWasMadeFromApply) {
  std::vector<uint8_t> b = hand_made();
  column_at(&b, 1, 10, 29, 1, 1, 23, 20, 1, 3);  // Price first
  column_at(&b, 2, 34, 43, 0, 0, 10, 10, 0, 0);
  spit(set_, b);
  const int16_t source = image(0).table_slot;
  const int16_t entry = make_table(db("ENTRY.DB"), {{{1, 8, "Code"}, {5, 8, "Price"}}, 0}, 1, [](int, uint8_t* r) { r[0] = 'e'; });
  storage::open_table_entry(entry)->linked_table = source;
  struct Case { int mode; uint16_t first_field; };
  // Mode 131 takes the columns of the source's file, so Price, field 2, comes first; mode 128
  // leaves the entry table's default with Code in front.
  for (const Case& c : {Case{131, 2}, Case{128, 1}}) {
    SCOPED_TRACE(c.mode);
    sys::system_state().startup.interface_mode = uint8_t(c.mode);
    ASSERT_EQ(views::add_image(entry), views::kAddDone);
    const views::ImageRecord& im = image(views::views_state().current_image_index);
    EXPECT_EQ(im.table_slot, entry);
    EXPECT_EQ(im.columns[1].field, c.first_field);
  }
  // A source of another structure cannot lay the entry table out.
  const int16_t other = make_table(db("OTHER.DB"), {{{1, 8, "Code"}}, 0}, 0, nullptr);
  // The file describes two fields while OTHER.DB has one. The entry table falls back to Code
  // first, and no message is shown.
  spit(db("OTHER.set"), b);
  storage::open_table_entry(entry)->linked_table = other;
  sys::system_state().startup.interface_mode = 131;
  ASSERT_EQ(views::add_image(entry), views::kAddDone);
  EXPECT_EQ(image(views::views_state().current_image_index).columns[1].field, 1);
  EXPECT_TRUE(h_.messages().empty());
}

}  // namespace

namespace {

TEST_F(SettingsDesk, AFieldColumnNamingTheRecordNumberShowsTheNumber) {
  std::vector<uint8_t> b = hand_made();
  b[56 + 18 + 6] = 2;  // column 1 names field n + 1
  spit(set_, b);
  ASSERT_EQ(views::load_image_settings(0), 0);
  views::ImageRecord& im = image(0);
  im.current_record = 2;
  views::redraw_image_if_open(0);
  views::update_image_view(0);
  const std::string head = views_test::inner_row(im.window, 0);
  EXPECT_NE(head.find('#'), std::string::npos);
  const std::string row = views_test::inner_row(im.window, 2);
  const int p = views::column_place(0, 1);
  // The number stands at the right of the column's 8 places, 10 to 17, instead of a Code value.
  EXPECT_EQ(row.substr(size_t(p), 8), "       2");
  EXPECT_TRUE(h_.internal_errors().empty());
}

}  // namespace

namespace {

TEST_F(SettingsDesk, ColumnsOfAnyPlaceAreDrawnWithoutHarm) {
  struct Case { const char* name; int first, last; };
  const Case cases[] = {
      {"ends before it starts", 30, 10},
      {"far right", 32000, 32010},
      {"left of the row", -40, -30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = hand_made();
    column_at(&b, 1, c.first, c.last, 0, 0, 8, 8, 0, 0);
    spit(set_, b);
    ASSERT_EQ(views::load_image_settings(0), 0);
    views::ImageRecord& im = image(0);
    // The odd column is made current, so the update has to deal with it when it settles what is in
    // sight.
    im.current_column = 1;
    im.first_column = 0;
    views::redraw_image_if_open(0);
    views::update_image_view(0);
    // After drawing, the table must stand on the image's current record again. The first column
    // may not pass column 1, or the current column would lie left of the view.
    EXPECT_EQ(storage::open_table_entry(im.table_slot)->record_number, im.current_record);
    EXPECT_LE(im.first_column, 1);
    EXPECT_TRUE(h_.internal_errors().empty());
  }
}

}  // namespace
