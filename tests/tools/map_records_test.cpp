// tests/tools/map_records_test.cpp: carrying an entry record into a target
// table through a map table: each field converted to its target's type, the
// target's key looked up, the target table names a map may give.
#include "tools/map_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "storage/directories.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/stored_value.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "tests/tools/record_texts.h"
#include "tests/views/table_view_support.h"
#include "views/field_editor.h"
#include "vm/convert.h"

namespace {

using storage::NewField;
using Row = std::vector<std::string>;

// Field type codes as the descriptors hold them. text_of tells kA, kS and kD apart and reads any
// other type as a double, which is why kCash and kN have no branch there.
constexpr uint8_t kA = 1, kD = 2, kS = 3, kCash = 5, kN = 6;

// The tests share one course: build source, target and map tables, turn the map into positions for
// one target, then convert an in-memory source record with those positions.
class MapRecords : public views_test::TableViewDesk {
 protected:
  // The table made and open, its rows stored (non-alphanumeric values as text).
  int16_t table(const std::string& name, const std::vector<NewField>& fields, int keys, const std::vector<Row>& rows) {
    // These checks are EXPECT because ASSERT needs a function returning void. A failed create or
    // open is therefore reported, but the helper runs on and still returns t.
    EXPECT_TRUE(storage::table_create(db(name), storage::NewTable{fields, keys}).ok());
    int16_t t = -1;
    EXPECT_EQ(storage::open_table_default(db(name), &t), 0);
    for (const Row& row : rows) {
      // Rows are written one by one in the order given. The first test depends on this for its map
      // table, where the earlier of two rows for one target field must win.
      const std::vector<uint8_t> r = record_of(t, row);
      EXPECT_EQ(storage::keyed_write_record(t, r.data()), 0);
    }
    return t;
  }
  static std::vector<uint8_t> record_of(int16_t t, const Row& row) { return tools_test::record_from_texts(t, row); }
  // A field of a built record as text: numbers in their shortest form.
  static std::string text_of(int16_t t, const std::vector<uint8_t>& r, int f) {
    // The offset and width come from table t's own descriptors, so r must be a record in t's
    // layout, not in that of the table it was converted from.
    const storage::FieldDescriptor& d = storage::open_table_entry(t)->fields[size_t(f)];
    const uint8_t* p = r.data() + d.offset;
    // Blank is tested before decoding, so a blank number gives "" and not a figure. The cases use
    // this to tell 40000 refused by a short from a stored value.
    if (storage::stored_is_blank(p, d.width)) return "";
    std::ostringstream o;
    const char* text = reinterpret_cast<const char*>(p);
    // A text that fills its field has no terminating zero, as "abc" in the 3-byte WORD field, so
    // the width must bound the search.
    if (d.type == kA) return std::string(text, strnlen(text, d.width));
    if (d.type == kS) {
      // stored_to_short converts in place, so it gets a copy and the record under test stays as it
      // was.
      uint8_t b[2] = {p[0], p[1]};
      storage::stored_to_short(b);
      int16_t v;
      std::memcpy(&v, b, 2);
      o << v;
    } else if (d.type == kD) {
      // A date comes out as its plain whole number, not as day and month, so it can't be compared
      // with the text it was built from.
      o << storage::stored_long_value(p);
    } else {
      o << storage::stored_double_value(p);
    }
    return o.str();
  }
};

// The map's spellings differ on purpose: "num" for Num, "tgt.db" and "./TGT" for TGT. They must
// still find their fields and table.
TEST_F(MapRecords, EachFedFieldIsConvertedToItsTargetsType) {
  const int16_t src = table("SRC.DB",
                            {{kA, 10, "Txt"}, {kN, 8, "Num"}, {kS, 2, "Sh"}, {kA, 8, "Word"}, {kCash, 8, "Cash"},
                             {kD, 4, "Day"}, {kA, 5, "Spare"}},
                            0, {});
  const int16_t tgt = table("TGT.DB",
                            {{kN, 8, "FromTxt"}, {kS, 2, "FromNum"}, {kN, 8, "FromSh"}, {kA, 3, "WORD"},
                             {kN, 8, "Cash"}, {kD, 4, "Day"}, {kA, 4, "Unfed"}},
                            0, {});
  // OTHER has a field named Unfed as well, so a lookup that ignored the map's table column would
  // wrongly feed TGT's Unfed from Spare.
  table("OTHER.DB", {{kA, 4, "Unfed"}}, 0, {});
  const int16_t map = table("MAP.DB", {{kA, 25, "Source Field"}, {kA, 25, "Target Field"}, {kA, 79, "Target Table"}},
                            0,
                            {{"Txt", "FromTxt", "TGT"}, {"num", "fromnum", "tgt.db"}, {"Sh", "FromSh", "./TGT"},
                             {"Word", "Word", "TGT"}, {"Cash", "Cash", "TGT"}, {"Day", "Day", "TGT"},
                             {"Spare", "Unfed", "OTHER"}, {"Spare", "Nowhere", "TGT"}, {"Word", "FromTxt", "TGT"}});
  tools::FieldPositions positions;
  tools::map_field_positions(src, map, tgt, &positions);
  // Entry i holds the source field feeding target field i, and 255 means none. FromTxt keeps 0
  // (Txt) although the last map row offers it Word. Entry 6 is Unfed; entry 7 lies past the
  // target's seven fields.
  EXPECT_EQ(std::vector<int>(positions.begin(), positions.begin() + 8), (std::vector<int>{0, 1, 2, 3, 4, 5, 255, 255}))
      << "the first record of a target field counts; other tables and missing fields are passed over";
  struct Case {
    const char* what;
    Row source;
    Row target;
  };
  const Case cases[] = {
      {"every pair",
       {"12.5", "3.6", "7", "abcdef", "2.25", "1/2/2020", "zz"},
       {"12.5", "3", "7", "abc", "2.25", "", ""}},  // a number into a short is truncated toward zero
      {"a text that is no number, a number too big for a short",
       {"twelve", "40000", "-7", "ab", "", "", ""},
       {"", "", "-7", "ab", "", "", ""}},
      {"blank texts and numbers stay blank", {"", "", "", "", "", "", ""}, {"", "", "", "", "", "", ""}},
      {"a text with blanks around a number, truncated to a short", {" 42 ", "-2.4", "", "", "", "", ""},
       {"42", "-2", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> in = record_of(src, c.source);
    std::vector<uint8_t> out;
    tools::map_entry_record(src, tgt, positions, in.data(), &out);
    // out goes in empty and gets its size from the call. This must be an ASSERT, since the reads
    // below use offsets up to the full record size.
    ASSERT_EQ(out.size(), storage::table_record_size(tgt));
    Row got;
    for (int f = 0; f < 7; ++f) got.push_back(text_of(tgt, out, f));
    // The date goes over as it is: compare it with the source's bytes.
    const storage::FieldDescriptor& sd = storage::open_table_entry(src)->fields[5];
    // Day is field 5 in both tables, but the widths before it add up to 36 in the source and 29 in
    // the target, so each side needs its own offset.
    const storage::FieldDescriptor& td = storage::open_table_entry(tgt)->fields[5];
    EXPECT_EQ(std::memcmp(out.data() + td.offset, in.data() + sd.offset, 4), 0);
    // The date was already compared by bytes. Its slot is cleared to match the "" in the expected
    // rows, since text_of would give a number for 1/2/2020.
    got[5] = "";
    EXPECT_EQ(got, c.target);
  }
}

// Expected answers: 2 when the key is there with equal mapped fields, 1 when the key is there with
// other contents, 0 when the key is free or the target has no key.
TEST_F(MapRecords, AKeyedTargetTellsATakenKeyFromAnEqualRecord) {
  const int16_t src = table("SRC.DB", {{kA, 5, "Id"}, {kA, 10, "Name"}, {kA, 10, "Note"}}, 0, {});
  // No map row feeds Kept. The stored record has "x" there and the converted one a blank, yet
  // K1/Same must still answer 2, so an unfed field may not count as a difference.
  const int16_t keyed =
      table("KEYED.DB", {{kA, 5, "Id"}, {kA, 10, "Name"}, {kA, 10, "Kept"}}, 1, {{"K1", "Same", "x"}});
  const int16_t plain = table("PLAIN.DB", {{kA, 5, "Id"}, {kA, 10, "Name"}}, 0, {{"K1", "Same"}});
  const int16_t map = table("MAP.DB", {{kA, 25, "Source Field"}, {kA, 25, "Target Field"}, {kA, 79, "Target Table"}},
                            0, {{"Id", "Id", "KEYED"}, {"Name", "Name", "KEYED"}, {"Id", "Id", "PLAIN"},
                                {"Name", "Name", "PLAIN"}});
  struct Case {
    Row entry;
    int keyed, plain;
  };
  const Case cases[] = {{{"K1", "Same", "n"}, 2, 0}, {{"K1", "Other", "n"}, 1, 0}, {{"K2", "Same", "n"}, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry[0] + " " + c.entry[1]);
    const std::vector<uint8_t> in = record_of(src, c.entry);
    // PLAIN already holds K1/Same, but without a key it has nothing to collide with, so 0 is
    // wanted for all three entries.
    for (const auto& [target, want] : {std::pair{keyed, c.keyed}, std::pair{plain, c.plain}}) {
      tools::FieldPositions positions;
      tools::map_field_positions(src, map, target, &positions);
      std::vector<uint8_t> out;
      tools::map_entry_record(src, target, positions, in.data(), &out);
      EXPECT_EQ(tools::target_key_exists(src, target, positions, out.data()), want);
    }
  }
}

// A memo value kept in the entry table's memo file gets a copy of its own in
// the target's: both read back whole, and the entry's copy stays.
TEST_F(MapRecords, AMemoValueIsCopiedIntoTheTargetsMemoFile) {
  constexpr uint8_t kM = 12;
  const int16_t src = table("SRC.DB", {{kA, 5, "Id"}, {kM, 30, "Note"}}, 0, {{"A1"}});
  const int16_t wide = table("WIDE.DB", {{kA, 5, "Id"}, {kM, 30, "Note"}}, 0, {});
  // The Note widths differ from the source's 30 down to 12, and this table is keyed, so the memo
  // must survive a field that keeps fewer of its bytes in the record.
  const int16_t narrow = table("NARROW.DB", {{kA, 5, "Id"}, {kM, 12, "Note"}}, 1, {});
  const int16_t map = table("MAP.DB", {{kA, 25, "Source Field"}, {kA, 25, "Target Field"}, {kA, 79, "Target Table"}},
                            0, {{"Id", "Id", "WIDE"}, {"Note", "Note", "WIDE"}, {"Id", "Id", "NARROW"},
                                {"Note", "Note", "NARROW"}});
  std::string text;
  // Ten lines of 20 characters and twenty of 21 make 620, far more than the field's 30 bytes and
  // well within the 4096-byte read buffers.
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + " of the note. ";
  ASSERT_GT(views::store_memo_field_text(src, 1, 1, text), 0);
  // The record is fetched again after the memo was stored, so that its bytes include the memo
  // field. They are copied into a vector so that both targets start from the same input.
  ASSERT_EQ(storage::goto_record_number(src, 1), 0);
  const uint8_t* p = storage::refresh_record_pointer(src);
  const std::vector<uint8_t> in(p, p + storage::table_record_size(src));
  for (int16_t target : {wide, narrow}) {
    SCOPED_TRACE(storage::open_table_entry(target)->name);
    tools::FieldPositions positions;
    tools::map_field_positions(src, map, target, &positions);
    std::vector<uint8_t> out;
    tools::map_entry_record(src, target, positions, in.data(), &out);
    // The order matters: the record is converted first, then its memos are copied, which may
    // change out, and only then is it written to the target.
    ASSERT_EQ(tools::copy_mapped_memos(src, target, positions, in.data(), out.data()), 0);
    ASSERT_EQ(tools::write_target_record(target, out.data()), 0);
    std::vector<char> got(4096, 0);
    ASSERT_EQ(views::memo_field_text(target, 1, 1, got.data(), got.size(), false), 0);
    EXPECT_EQ(std::string(got.data()), text);
  }
  std::vector<char> kept(4096, 0);
  ASSERT_EQ(views::memo_field_text(src, 1, 1, kept.data(), kept.size(), false), 0);
  EXPECT_EQ(std::string(kept.data()), text);
}

TEST_F(MapRecords, ATargetNameMustStayInsideTheWorkingDirectory) {
  struct Case {
    std::string text;
    std::string path;  // "" refused
  };
  // What counts is where the path ends up: "sub/../T" comes back to the directory and is accepted
  // as spelled, while "sub/../../T" climbs out. Backslashes count as separators too, and ".db" is
  // added only where it is absent.
  const Case cases[] = {
      {"T", storage::private_path("T.db")},
      {"t.db", storage::private_path("t.db")},
      {"sub/../T", storage::private_path("sub/../T.db")},
      {"./sub/T", storage::private_path("./sub/T.db")},
      {"../T", ""},
      {"sub/../../T", ""},
      {"sub\\..\\..\\T", ""},
      {"/etc/T", ""},
      {"\\T", ""},
      {"C:T", ""},
      {"", ""},
      {std::string(300, 'x'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    std::string out;
    EXPECT_EQ(tools::map_target_table_path(c.text, &out), c.path.empty() ? -1 : 0);
    // On refusal the path must stay empty as well, since the refused cases carry "" as their
    // expected path.
    EXPECT_EQ(out, c.path);
  }
}

}  // namespace
