// tests/system/cnf_tables_test.cpp: the tables loaded after the screen
// driver: their checks, the menus, the collation set and the star names.
#include <gtest/gtest.h>

#include <initializer_list>

#include "system/cnf.h"
#include "system/menu_resource.h"
#include "system/cnf_format.h"
#include "system/system_state.h"
#include "tests/support/cnf_fixture.h"

namespace {

using test_support::CnfBytes;

// Loads the tables of in-memory resource images and checks what is accepted, what is refused and
// what ends up in the shared system state. Small builders write one entry byte by byte, with
// arguments that let a count, offset or length go wrong; the entry replaces the one in the built
// file, and the image is opened and then loaded. The load works on the open file, so the open must
// come first, and parameter words changed between the two steer the load. The test class resets
// the state before a test and closes the file after it.
class CnfTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { sys::system_reset_for_tests(); }
  void TearDown() override { sys::cnf_close(); }
};

// Opens image and loads its tables; "" when both succeed, else the what.
std::string load_what(const CnfBytes& image, int sort_code = 0) {
  platform::Status s = sys::cnf_open_memory(image, "DUVUVAV.CNF");
  // The load runs only after a successful open, so the text can come from either step. What was
  // loaded stays in the system state for the caller to look at.
  if (s.ok()) s = sys::cnf_load_tables(sort_code);
  return s.ok() ? "" : s.what;
}

// Takes ints so that characters, numbers and computed values can share one list; a value keeps its
// low 8 bits.
CnfBytes bytes(std::initializer_list<int> list) {
  CnfBytes b;
  for (int v : list) b.push_back(uint8_t(v));
  return b;
}

// The image with entry n replaced and the header's largest-size word for
// it (entries 26, 28, 30) raised to fit.
CnfBytes with_entry(int n, const CnfBytes& e) {
  CnfBytes b = test_support::cnf_with_entry(test_support::built_cnf(), n, e);
  // 0 stands for an entry without such a word in the header, and the write below is then skipped.
  size_t largest = n == 26 ? sys::kCnfLargest26Offset : n == 28 ? sys::kCnfLargest28Offset
                 : n == 30 ? sys::kCnfLargest30Offset : 0;
  // Otherwise a longer replacement could be refused as larger than its buffer, and the row would
  // miss the check it names. A size equal to the word passes.
  if (largest) test_support::cnf_set16(&b, largest, uint16_t(e.size()));
  return b;
}

struct EntryCase { const char* name; int entry; CnfBytes bytes; const char* want; };

// Built-in functions: count, records, pool, three bytes, counted blob,
// first-letter range and index.
CnfBytes functions(int name_offset, int letter_index, int lo, int hi, int extra = 0) {
  // The name offset points into a pool of 4 bytes, "SUM" and a zero, so 3 is the last offset
  // inside and 4 the first outside. With one record, letter index 0 is good, 1 is past the records
  // and 255 means no record.
  CnfBytes e = bytes({1, name_offset, 0, 0, 7, 4, 0, 'S', 'U', 'M', 0, 1, 2, 3, 2, 9, 9, lo, hi});
  // One index byte per letter, so S to T adds two. A reversed range adds none.
  for (int c = lo; c <= hi; ++c) e.push_back(uint8_t(letter_index));
  // The parts must use up the entry exactly. extra adds or cuts bytes at the end without touching
  // the lengths written above; the sum is made in int because extra may be -1.
  e.resize(size_t(int(e.size()) + extra), 0);
  return e;
}

// Keywords: no records, a pool, a first-letter range, reserved words with
// one offset, their pool and the argument descriptors.
CnfBytes keywords(int reserved_offset, int lo, int hi, int extra = 0) {
  CnfBytes e = bytes({0, 0, 2, 0, 'I', 'F', lo, 0, hi, 0});
  // Two bytes per letter here, where the function table has one: A to C adds six, for 10 + 6 + 11
  // = 27 bytes in the whole entry.
  for (int c = lo; c <= hi; ++c) e.insert(e.end(), {0xFF, 0xFF});
  // The reserved word's pool has 3 bytes, "AN" and a zero, so offset 2 is the last one accepted
  // and 3 is past it.
  e.insert(e.end(), {1, uint8_t(reserved_offset), 0, 3, 0, 'A', 'N', 0, 1, 0, 5});
  e.resize(size_t(int(e.size()) + extra), 0);
  return e;
}

// Choice texts: count, offsets, pool.
CnfBytes choices(std::initializer_list<int> offsets, CnfBytes pool, int claimed = -1) {
  CnfBytes e;
  // A claimed count of 0 or more replaces the true one, so the entry can promise more offsets than
  // it holds.
  sys::cnf_put_u16(&e, uint16_t(claimed >= 0 ? claimed : int(offsets.size())));
  for (int o : offsets) sys::cnf_put_u16(&e, uint16_t(o));
  sys::cnf_put_u16(&e, uint16_t(pool.size()));
  e.insert(e.end(), pool.begin(), pool.end());
  return e;
}

// The text list of entry 28: index offset, count, index, texts.
CnfBytes text_list(int count, int index_at, int text_at) {
  // Both positions count from the start of the entry. The header takes 4 bytes and the index 2 per
  // text, so a sound list of 20 has its index at 4 and its texts at 4 + 40 = 44.
  CnfBytes e;
  sys::cnf_put_u16(&e, uint16_t(index_at));
  sys::cnf_put_u16(&e, uint16_t(count));
  for (int i = 0; i < count; ++i) sys::cnf_put_u16(&e, uint16_t(text_at));
  e.insert(e.end(), {'O', 'K', 0});
  return e;
}

// A message table of count entries, all empty, but number 295 "Lost".
CnfBytes messages(int count, bool with_pool = true) {
  // The count is followed by a 16-bit word per message, a class byte per message and a 3-byte
  // index record per message, the latter holding offset and length. For 296 messages that is 2 +
  // 592 + 296 + 888 = 1778 bytes, and the pool adds 4.
  CnfBytes e;
  sys::cnf_put_u16(&e, uint16_t(count));
  for (int i = 0; i < count; ++i) sys::cnf_put_u16(&e, uint16_t(i == 295 ? 7 : 0));
  for (int i = 0; i < count; ++i) e.push_back(i == 295 ? 3 : 2);
  // Texts of length 0 fit even a missing pool. Message 295 claims 4 bytes at offset 0, so without
  // the pool it is the one that runs past.
  for (int i = 0; i < count; ++i) e.insert(e.end(), {0, 0, uint8_t(i == 295 ? 4 : 0)});
  // Pool bytes are stored XORed with 0x5A one by one, so the stored text is as long as the plain
  // one.
  if (with_pool) e.insert(e.end(), {'L' ^ 0x5A, 'o' ^ 0x5A, 's' ^ 0x5A, 't' ^ 0x5A});
  return e;
}

// b is a copy, so the caller's bytes keep their length.
CnfBytes cut(CnfBytes b, size_t size) {
  b.resize(size);
  return b;
}

TEST_F(CnfTablesTest, TablesAreCheckedAsTheyLoad) {
  // Some rows by their numbers: the messages cut at 1500 end inside the index, which runs from 890
  // to 1778. text_list(2, 9, 8) is 11 bytes long, and two index words at 9 would need 13.
  // text_list(1, 4, 9) is 9 bytes long, so its text would start right at the end. The text pool
  // row asks for 2 bytes at offset 1 of a pool of 1.
  const EntryCase cases[] = {
    {"functions intact",                    2, functions(0, 0, 'S', 'T'),        ""},
    {"functions one byte over",             2, functions(0, 0, 'S', 'T', 1),     "function table parts do not add up"},
    {"functions one byte short",            2, functions(0, 0, 'S', 'T', -1),    "function table parts do not add up"},
    {"functions range reversed",            2, functions(0, 0, 'T', 'S'),        "function first-letter range reversed"},
    {"function name at pool end",           2, functions(4, 0, 'S', 'S'),        "function name past its pool"},
    {"function name at last pool byte",     2, functions(3, 0, 'S', 'S'),        ""},
    {"letter index past the records",       2, functions(0, 1, 'S', 'S'),        "function letter index past its records"},
    {"letter index none",                   2, functions(0, 255, 'S', 'S'),      ""},
    {"functions empty",                     2, CnfBytes{},                       "function table parts do not add up"},
    {"keywords intact",                     3, keywords(0, 'A', 'C'),            ""},
    {"keywords one byte over",              3, keywords(0, 'A', 'C', 1),         "keyword table parts do not add up"},
    {"keywords one byte short",             3, keywords(0, 'A', 'C', -1),        "keyword table parts do not add up"},
    {"keywords range reversed",             3, keywords(0, 'C', 'A'),            "keyword first-letter range reversed"},
    {"reserved word past its pool",         3, keywords(3, 'A', 'A'),            "reserved word past its pool"},
    {"reserved word at last pool byte",     3, keywords(2, 'A', 'A'),            ""},
    {"collation one byte short",            4, CnfBytes(6143, 0),                "collation sets of the wrong size"},
    {"collation one byte over",             4, CnfBytes(6145, 0),                "collation sets of the wrong size"},
    {"choices intact",                      26, choices({0, 4}, bytes({'Y', 'e', 's', 0, 'N', 'o', 0})), ""},
    {"choice text past its pool",           26, choices({0, 7}, bytes({'Y', 'e', 's', 0, 'N', 'o', 0})),
                                            "choice text past its pool"},
    {"choices count past the offsets",      26, choices({0}, CnfBytes{}, 40),    "choice texts do not add up"},
    {"text list of 20",                     28, text_list(20, 4, 44),            ""},
    {"text list of 21",                     28, text_list(21, 4, 46),            "too many texts in the text list"},
    {"text list index past its entry",      28, text_list(2, 9, 8),              "text list index past its entry"},
    {"text list text past its entry",       28, text_list(1, 4, 9),              "text list text past its entry"},
    {"text list without header",            28, bytes({4}),                      "text list index past its entry"},
    {"296 messages",                        29, messages(296),                   ""},
    {"295 messages: no 295",                29, messages(295),                   "message table without message 295"},
    {"no messages at all",                  29, messages(0),                     "message table without message 295"},
    {"message text past its pool",          29, messages(296, false),            "message text past its pool"},
    {"message classes cut off",             29, bytes({0x28, 1, 0, 0}),          "message table truncated"},
    {"message index cut off",               29, cut(messages(296), 1500),
                                            "message index truncated"},
    {"text pool index cut off",             30, bytes({3, 0, 0, 0, 0}),          "text pool index truncated"},
    {"text pool text past its pool",        30, bytes({1, 0, 1, 0, 2, 0x5A}),    "text pool text past its pool"},
    {"numbered text past its pool",         31, bytes({1, 0, 0, 0, 1}),          "numbered text past its pool"},
    {"numbered texts without count",        31, CnfBytes{},                      "numbered text index truncated"},
    {"entry 23 of 2048 bytes",              23, CnfBytes(2048, 0),               ""},
    {"entry 23 one byte short",             23, CnfBytes(2047, 0),               "entry 23 of the wrong size"},
    {"entry 23 one byte over",              23, CnfBytes(2049, 0),               "entry 23 of the wrong size"},
    {"entry 23 empty",                      23, CnfBytes{},                      "entry 23 of the wrong size"},
    {"entry 24 of 4096 bytes",              24, CnfBytes(4096, 0),               ""},
    {"entry 24 one byte short",             24, CnfBytes(4095, 0),               "entry 24 of the wrong size"},
    {"entry 24 one byte over",              24, CnfBytes(4097, 0),               "entry 24 of the wrong size"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load_what(with_entry(c.entry, c.bytes)), c.want);
  }
}

TEST_F(CnfTablesTest, BankedBuffersRefuseEntriesPastTheirLargestSize) {
  struct { int entry; size_t largest; const char* want; } rows[] = {
    {26, sys::kCnfLargest26Offset, "choice texts larger than their buffer"},
    {28, sys::kCnfLargest28Offset, "text list larger than its buffer"},
    {30, sys::kCnfLargest30Offset, "text pool larger than its buffer"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.entry);
    CnfBytes b = test_support::built_cnf();
    uint16_t size = test_support::cnf_u16_at(b, r.largest);
    // One below the entry's size must fail, and the size itself, put back below, must pass. The
    // word lies outside the checksummed bytes, so the image still opens without a repair.
    test_support::cnf_set16(&b, r.largest, uint16_t(size - 1));
    EXPECT_EQ(load_what(b), r.want);
    test_support::cnf_set16(&b, r.largest, size);
    EXPECT_EQ(load_what(b), "");
  }
}

TEST_F(CnfTablesTest, TablesLoadInTheirOrder) {
  // With two damaged entries the one loaded first is the one reported.
  CnfBytes b = test_support::cnf_with_entry(test_support::built_cnf(), 3, CnfBytes{});
  b = test_support::cnf_with_entry(b, 29, messages(10));
  EXPECT_EQ(load_what(b), "keyword table parts do not add up");
  // Here the entry loaded later is damaged first, the reverse of the pair above, so the order of
  // damaging has no part in the result.
  b = test_support::cnf_with_entry(test_support::built_cnf(), 31, CnfBytes{});
  b = test_support::cnf_with_entry(b, 4, CnfBytes{});
  EXPECT_EQ(load_what(b), "collation sets of the wrong size");
}

// The built file's menus go to their numbers, each a checked resource.
TEST_F(CnfTablesTest, MenusGoToTheirNumbers) {
  ASSERT_EQ(load_what(test_support::built_cnf()), "");
  const sys::CnfTables& t = sys::system_state().cnf;
  EXPECT_EQ(t.menu_bar_number, 1);
  // menu_resources is indexed by menu number, and a resource begins with that number as a 16-bit
  // word, low byte first. These numbers are below 256, so byte 1 is 0.
  for (int n : {0, 1, 2, 5, 7, 8, 9, 21, 34, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 49, 57, 58, 78, 81, 83, 87, 88}) {
    SCOPED_TRACE(n);
    ASSERT_FALSE(t.menu_resources[n].empty());
    EXPECT_EQ(t.menu_resources[n][0], n);
    EXPECT_EQ(t.menu_resources[n][1], 0);
  }
  // 99 is the highest number accepted. The built file has no such menu, so its place exists but is
  // empty.
  EXPECT_TRUE(t.menu_resources[99].empty());
}

// A menu resource of one table holding one item.
CnfBytes one_item_menu(int number, const char* text) {
  sys::MenuTree tree;
  // The number is not held to 0-99 here, which lets a row build menu 100 and leave the refusal to
  // the load.
  tree.number = uint16_t(number);
  sys::MenuItem it;
  it.text = text;
  it.width = uint16_t(it.text.size());
  tree.tables.push_back(sys::MenuTable{0, {it}});
  return sys::menu_resource_encode(tree);
}

// Writes the count, one size word per menu and then the menus back to back. As in choices, claimed
// can override the count.
CnfBytes menus_entry(std::initializer_list<CnfBytes> menus, int claimed = -1) {
  CnfBytes e;
  sys::cnf_put_u16(&e, uint16_t(claimed >= 0 ? claimed : int(menus.size())));
  for (const CnfBytes& m : menus) sys::cnf_put_u16(&e, uint16_t(m.size()));
  for (const CnfBytes& m : menus) e.insert(e.end(), m.begin(), m.end());
  return e;
}

// Menu buffers as the header lists them: sizes, then a 0.
CnfBytes with_menus(const CnfBytes& entry, std::initializer_list<int> buffers) {
  CnfBytes b = test_support::cnf_with_entry(test_support::built_cnf(), 27, entry);
  // Clears the built file's sizes first. Otherwise a short list would run on into them, and the
  // rows with too few buffers would not be refused for that.
  for (int i = 0; i < sys::kCnfMenuSizeSlots; ++i) test_support::cnf_set16(&b, sys::kCnfMenuSizesOffset + 2 * i, 0);
  size_t i = 0;
  for (int size : buffers) test_support::cnf_set16(&b, sys::kCnfMenuSizesOffset + 2 * i++, uint16_t(size));
  return b;
}

TEST_F(CnfTablesTest, MenusAreCheckedAgainstTheirBuffers) {
  CnfBytes seven = one_item_menu(7, "A");
  CnfBytes nine = one_item_menu(9, "BB");
  struct Row { const char* name; CnfBytes image; const char* want; };
  // A menu's place in the entry picks its buffer, not its number: 7 takes the first size and 9 the
  // second. In the row that claims 2 menus but gives one of n bytes, the entry has 4 + n bytes,
  // while the count, two sizes and that menu alone need 6 + n.
  const Row rows[] = {
    {"two menus, two buffers",         with_menus(menus_entry({seven, nine}), {int(seven.size()), int(nine.size())}), ""},
    {"buffers larger than the menus",  with_menus(menus_entry({seven, nine}), {100, 100}),   ""},
    {"more menus than listed buffers", with_menus(menus_entry({seven, nine}), {100}),        "more menus than listed buffers"},
    {"no buffers at all",              with_menus(menus_entry({seven}), {}),                 "more menus than listed buffers"},
    {"menu larger than its buffer",    with_menus(menus_entry({seven, nine}), {int(seven.size()) - 1, 100}), "menu larger than its buffer"},
    {"menu number 99",                 with_menus(menus_entry({one_item_menu(99, "Z")}), {100}), ""},
    {"menu number 100",                with_menus(menus_entry({one_item_menu(100, "Z")}), {100}), "menu number out of range"},
    {"menu number 65535",              with_menus(menus_entry({bytes({255, 255})}), {4}),    "menu number out of range"},
    {"menu of one byte",               with_menus(menus_entry({bytes({1})}), {4}),           "menu shorter than its number"},
    {"menu without its tables",        with_menus(menus_entry({bytes({7, 0, 0, 0})}), {4}),  "menu resource shorter than its head"},
    {"menu whose table lies past it",  with_menus(menus_entry({cut(seven, 12)}), {100}),     "menu item table past its resource"},
    {"sizes past the entry",           with_menus(menus_entry({seven}, 2), {100, 100}),      "menus past the end of their entry"},
    {"menus without a count",          with_menus(CnfBytes{}, {7}),                          "menus past the end of their entry"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(load_what(r.image), r.want);
  }
  // The last row was refused, so a good image is loaded again before the state is looked at. The
  // stored resources must equal the menus byte for byte, number included.
  ASSERT_EQ(load_what(with_menus(menus_entry({seven, nine}), {100, 100})), "");
  const sys::CnfTables& t = sys::system_state().cnf;
  EXPECT_EQ(t.menu_resources[7], seven);
  EXPECT_EQ(t.menu_resources[9], nine);
  EXPECT_TRUE(t.menu_resources[0].empty()) << "menus of the built file are gone";
}

// The ASCII flag wins over the code and gives set 0. Without it, codes up to 2 give set 1, -1
// included, 3 gives set 2, 4 gives set 3, and higher ones such as 5 or 200 fall back to 0.
TEST(CnfCollation, SortOrdersPickTheirSet) {
  struct { bool ascii; int code; int set; } rows[] = {
    {true, 0, 0}, {true, 3, 0}, {true, 4, 0},
    {false, -1, 1}, {false, 0, 1}, {false, 1, 1}, {false, 2, 1},
    {false, 3, 2}, {false, 4, 3}, {false, 5, 0}, {false, 200, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.ascii) + " " + std::to_string(r.code));
    EXPECT_EQ(sys::cnf_collation_set_index(r.ascii, r.code), r.set);
  }
}

TEST_F(CnfTablesTest, LoadTakesTheCollationSetOfTheSortOrder) {
  CnfBytes sets;
  // Set s is filled with 0x10 + s, so a byte tells which set it came from: 0x12 is set 2.
  for (int s = 0; s < 4; ++s) sets.insert(sets.end(), sys::kCnfCollationSetSize, uint8_t(0x10 + s));
  CnfBytes image = test_support::cnf_with_entry(test_support::built_cnf(), 4, sets);
  struct { uint32_t ascii_word; int code; uint8_t first; } rows[] = {
    {1, 3, 0x10}, {0, 1, 0x11}, {0, 3, 0x12}, {0, 4, 0x13}, {0, 9, 0x10},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    ASSERT_TRUE(sys::cnf_open_memory(image, "X").ok());
    // Word 192 carries the ASCII flag. It has to be set after the open, which reads the parameter
    // block afresh, and before the load, which uses it: code 3 gives set 0 with the flag and set 2
    // without.
    sys::set_param_word(192, r.ascii_word);
    ASSERT_TRUE(sys::cnf_load_tables(r.code).ok());
    const auto& set = sys::system_state().cnf.collation_set;
    ASSERT_EQ(set.size(), sys::kCnfCollationSetSize);
    EXPECT_EQ(set.front(), r.first);
    EXPECT_EQ(set.back(), r.first);
  }
}

TEST_F(CnfTablesTest, StarMessagesNameTheFixedTemporaryTablesInOrder) {
  ASSERT_EQ(load_what(test_support::built_cnf()), "");
  const std::vector<std::string> want = {"Entry", "Keyviol", "Answer", "Changed", "Crosstab", "Deleted",
                                         "Family", "Inserted", "Scratch", "Problems", "Struct", "List"};
  EXPECT_EQ(sys::system_state().cnf.temp_table_names, want);
  // Only as many as the configured slots are taken.
  sys::set_param_word(164, 3);
  ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  EXPECT_EQ(sys::system_state().cnf.temp_table_names, (std::vector<std::string>{"Entry", "Keyviol", "Answer"}));
}

TEST_F(CnfTablesTest, StarNamesAreTheNextEightCharacters) {
  // Start-up messages: "*ABCDEFGHIJ" (cut to 8), "*" (empty name), "plain".
  std::vector<std::string> texts = {"*ABCDEFGHIJ", "plain", "*", "*X"};
  CnfBytes e;
  ASSERT_TRUE(sys::cnf_encode_text_table(texts, true, &e));
  ASSERT_EQ(load_what(test_support::cnf_with_entry(test_support::built_cnf(), 8, e)), "");
  EXPECT_EQ(sys::system_state().cnf.temp_table_names, (std::vector<std::string>{"ABCDEFGH", "", "X"}));
}

TEST_F(CnfTablesTest, GraphEntriesAreLocatedNotRead) {
  ASSERT_EQ(load_what(test_support::built_cnf()), "");
  const sys::CnfTables& t = sys::system_state().cnf;
  EXPECT_EQ(t.entry23_size, sys::kCnfGraph1Size);
  EXPECT_EQ(t.entry24_size, sys::kCnfGraph2Size);
  EXPECT_EQ(t.entry24_offset, t.entry23_offset + t.entry23_size) << "the builder lays entries out in order";
}

TEST_F(CnfTablesTest, LoadBeforeOpenIsRefused) {
  // The reset in SetUp leaves no file open. The code is Invalid, for a call out of order, and not
  // the Corrupt that damaged files get.
  EXPECT_EQ(sys::cnf_load_tables(0).code, platform::Code::Invalid);
}

}  // namespace
