// tests/system/cnf_reader_test.cpp: opening the resource file: the header
// checks, the directory and the entries read at open.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "system/cnf.h"
#include "system/cnf_format.h"
#include "system/system_state.h"
#include "tests/support/cnf_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::Code;
using test_support::CnfBytes;

// Opens resource images from memory or a temporary directory, with chosen bytes damaged, and
// checks how the open ends. A test starts from the fixture's built file, patches the header, a
// directory slot or a whole entry, and compares the status text with the expected one. Damage in
// an entry that opening does not read shows up when the tables are loaded. The reader keeps its
// result in the shared system state, which the test class resets before a test, closing the file
// after it. A patch to checksummed bytes needs the checksum recomputed last.
class CnfReader : public ::testing::Test {
 protected:
  void SetUp() override { sys::system_reset_for_tests(); }
  void TearDown() override { sys::cnf_close(); }
};

// Gives "" for a successful open, otherwise the reader's reason. The status code is dropped, so
// tests that need it open the image themselves.
std::string open_what(const CnfBytes& image) {
  platform::Status s = sys::cnf_open_memory(image, "DUVUVAV.CNF");
  return s.ok() ? "" : s.what;
}

TEST_F(CnfReader, OpensTheBuiltFileWithItsParametersAndItems) {
  ASSERT_EQ(open_what(test_support::built_cnf()), "");
  const sys::CnfTables& t = sys::system_state().cnf;
  EXPECT_EQ(sys::param_word(0), 1u) << "the build selects the development environment";
  // Items and parameter words run in step, and param_word takes a byte offset: item 2 describes
  // the word at offset 8, and item 59 the word at 59 * 4 = 236. Sixty words of 4 bytes make the
  // block of 240.
  ASSERT_EQ(t.items.size(), 60u);
  EXPECT_STREQ(t.items[0].name, "DUVUVAV");
  EXPECT_STREQ(t.items[2].name, "STACK");
  EXPECT_EQ(t.items[2].minimum, 256u);
  EXPECT_EQ(t.items[2].maximum, 32000u);
  EXPECT_EQ(sys::param_word(8), 2000u);
  EXPECT_STREQ(t.items[59].name, "SPARE236");
  EXPECT_EQ(t.parameter_block.size(), 240u);
  EXPECT_EQ(t.config_record[331], 0xDB);
  EXPECT_EQ(t.config_record[332], 0xB1);
  EXPECT_EQ(sys::startup_message_count(), 19);
  EXPECT_EQ(sys::startup_message_text(0), "Not enough memory to start the program.");
  EXPECT_EQ(sys::startup_message_text(19), "") << "past the table";
  EXPECT_EQ(sys::startup_message_text(-1), "");
}

// The same text is asked for before and after the close, so the empty second answer shows that it
// comes from the open file and not from a copy kept in memory.
TEST_F(CnfReader, ReadsStartupMessagesFromTheOpenFileOnDemand) {
  test_support::TempDir dir;
  // The resolver finds the file whatever the case of its name.
  test_support::write_bytes(dir.path() / "duvuvav.cnf", test_support::built_cnf());
  platform::Status s = sys::cnf_open((dir.path() / "DUVUVAV.CNF").string());
  ASSERT_TRUE(s.ok()) << s.what;
  EXPECT_GE(sys::system_state().cnf.fd, 0);
  EXPECT_EQ(sys::startup_message_text(17), "The private directory cannot be used.");
  sys::cnf_close();
  EXPECT_EQ(sys::system_state().cnf.fd, -1);
  EXPECT_EQ(sys::startup_message_text(17), "") << "nothing is read once closed";
}

// A path that does not exist and one that is no regular file get different codes. Neither attempt
// may leave a descriptor behind.
TEST_F(CnfReader, MissingFileIsNotFoundAndADirectoryIsRefused) {
  test_support::TempDir dir;
  platform::Status s = sys::cnf_open((dir.path() / "NONE.CNF").string());
  EXPECT_EQ(s.code, Code::NotFound);
  std::filesystem::create_directory(dir.path() / "DIR.CNF");
  s = sys::cnf_open((dir.path() / "DIR.CNF").string());
  EXPECT_EQ(s.code, Code::Corrupt);
  EXPECT_STREQ(s.what, "resource file is not a regular file");
  EXPECT_EQ(sys::system_state().cnf.fd, -1);
}

// One damage to the header, made on a copy of the built file.
struct HeaderCase {
  const char* name;
  void (*damage)(CnfBytes*);
  bool fix_checksum;  // put the checksum right, so the named check must catch it
  const char* want;   // "" when the file must still be taken
};

// These setters change one 16-bit count and leave the total size and checksum as they were; the
// caller adjusts what its change affects.
void set_common(CnfBytes* b, uint16_t v) { test_support::cnf_set16(b, sys::kCnfCommonCountOffset, v); }
void set_bank_size(CnfBytes* b, uint16_t v) { test_support::cnf_set16(b, sys::kCnfBankSizeOffset, v); }
void set_banks(CnfBytes* b, uint16_t v) { test_support::cnf_set16(b, sys::kCnfBankCountOffset, v); }
// Bytes 4-7 hold the total size. The sum is made in int because d may be negative: 5000 with d =
// -1 is stored as 4999.
void add_total(CnfBytes* b, int d) { test_support::cnf_set32(b, 4, uint32_t(int(test_support::cnf_u32_at(*b, 4)) + d)); }
void add_checksum(CnfBytes* b, int d) {
  test_support::cnf_set16(b, sys::kCnfChecksumOffset, uint16_t(test_support::cnf_u16_at(*b, 24) + d));
}

// Limits come in pairs, the largest value taken and the first refused. Counted slots are the
// common ones plus banks times bank size, at most 128: with one bank 28 + 100 passes and 29 + 100
// fails, while 40 + 40 * 100 = 4,040 fails although each count is within its own limit. Added
// slots of size 0 leave the total right.
const HeaderCase kHeaderCases[] = {
  {"intact",                    [](CnfBytes*) {},                                  false, ""},
  {"magic 1A1B",                [](CnfBytes* b) { (*b)[0] = 0x1B; },               true,  "bad magic"},
  {"magic byte-swapped half",   [](CnfBytes* b) { (*b)[1] = 0x00; },               true,  "bad magic"},
  {"version 4",                 [](CnfBytes* b) { (*b)[2] = 4; },                  true,  "bad version"},
  {"version 6",                 [](CnfBytes* b) { (*b)[2] = 6; },                  true,  "bad version"},
  {"common count 40",           [](CnfBytes* b) { set_common(b, 40); },            true,  ""},
  {"common count 41",           [](CnfBytes* b) { set_common(b, 41); },            true,  "too many common slots"},
  {"bank size 100",             [](CnfBytes* b) { set_bank_size(b, 100); },        true,  ""},
  {"bank size 101",             [](CnfBytes* b) { set_bank_size(b, 101); },        true,  "too many slots in a bank"},
  {"40 banks of 2",             [](CnfBytes* b) { set_bank_size(b, 2); set_banks(b, 40); }, true, ""},
  {"41 banks",                  [](CnfBytes* b) { set_banks(b, 41); },             true,  "too many banks"},
  {"128 counted slots",         [](CnfBytes* b) { set_common(b, 28); set_bank_size(b, 100); }, true, ""},
  {"129 counted slots",         [](CnfBytes* b) { set_common(b, 29); set_bank_size(b, 100); }, true,
                                "counted slots beyond the directory"},
  {"limits but 4,040 slots",    [](CnfBytes* b) { set_common(b, 40); set_bank_size(b, 100); set_banks(b, 40); },
                                true, "counted slots beyond the directory"},
  {"total size one more",       [](CnfBytes* b) { add_total(b, 1); },              true,  "total size does not match the slots"},
  {"total size one less",       [](CnfBytes* b) { add_total(b, -1); },             true,  "total size does not match the slots"},
  {"checksum one more",         [](CnfBytes* b) { add_checksum(b, 1); },           false, "checksum mismatch"},
  {"checksum one less",         [](CnfBytes* b) { add_checksum(b, -1); },          false, "checksum mismatch"},
  {"label byte changed",        [](CnfBytes* b) { (*b)[8] ^= 1; },                 false, "checksum mismatch"},
  {"label byte and checksum",   [](CnfBytes* b) { (*b)[8] ^= 1; },                 true,  ""},
  {"unused word 32 changed",    [](CnfBytes* b) { (*b)[32] = 9; },                 false, ""},
  {"last byte cut off",         [](CnfBytes* b) { b->pop_back(); },                false, "file shorter than its total size"},
  {"header only",               [](CnfBytes* b) { b->resize(1270); },              false, "file shorter than its total size"},
  {"one byte short of header",  [](CnfBytes* b) { b->resize(1269); },              false, "file shorter than its header"},
  {"empty",                     [](CnfBytes* b) { b->clear(); },                   false, "file shorter than its header"},
};

TEST_F(CnfReader, HeaderChecksRefuseEachDamage) {
  const CnfBytes built = test_support::built_cnf();
  for (const HeaderCase& c : kHeaderCases) {
    SCOPED_TRACE(c.name);
    CnfBytes b = built;
    c.damage(&b);
    if (c.fix_checksum) test_support::cnf_fix_checksum(&b);
    EXPECT_EQ(open_what(b), c.want);
    // Opens the image once more because open_what drops the code. The parameter block must be
    // empty even though an accepted row, such as the intact one, filled it earlier and no close
    // came between.
    if (*c.want) {
      platform::Status s = sys::cnf_open_memory(b, "X");
      EXPECT_EQ(s.code, Code::Corrupt);
      EXPECT_TRUE(sys::system_state().cnf.parameter_block.empty()) << "nothing kept from a refused file";
    }
  }
}

// Our reading of the checksum: magic, version, both halves of total_size
// and each label byte, summed into 16 bits.
TEST(CnfChecksum, SumsHalvesOfTotalSizeAndSingleLabelBytes) {
  uint8_t h[sys::kCnfHeaderSize] = {};
  h[0] = 0x1A; h[1] = 0x1A; h[2] = 5;
  h[4] = 0x45; h[5] = 0x23; h[6] = 0x01; h[7] = 0x00;   // total_size 0x00012345
  for (int i = 8; i < 24; ++i) h[i] = 0x01;
  // Nothing wraps here: 0x1A1A + 5 = 0x1A1F, + 0x2345 = 0x3D64, + 1 = 0x3D65, + 16 = 0x3D75.
  EXPECT_EQ(sys::cnf_header_checksum(h), 0x1A1A + 5 + 0x2345 + 0x0001 + 16);
  // Label bytes count one by one, not as u16 words (0xFFFF would be 0x01FF).
  for (int i = 8; i < 24; ++i) h[i] = 0xFF;
  h[4] = 0xFF; h[5] = 0xFF; h[6] = 0xFF; h[7] = 0xFF;   // total_size 0xFFFFFFFF
  // Now the sum passes 16 bits and the carry is lost. Adding 0xFFFF twice takes 2 away, so 0x1A1F
  // becomes 0x1A1D, and 16 * 0xFF = 0x0FF0 brings it to 0x2A0D.
  EXPECT_EQ(sys::cnf_header_checksum(h), uint16_t(0x1A1A + 5 + 0xFFFF + 0xFFFF + 16 * 0xFF));
  // Bytes outside 0-23 don't enter it.
  uint16_t before = sys::cnf_header_checksum(h);
  // The stored checksum sits at byte 24. If it entered the sum, writing it would change the value
  // it has to match.
  h[24] = 0x77; h[26] = 0x55; h[300] = 0x33;
  EXPECT_EQ(sys::cnf_header_checksum(h), before);
}

// One entry moved past the end of the file, found at open or at load.
// offset_from_end 0 puts the entry flush with the end: still inside.
struct PastEndCase { const char* name; int entry; uint32_t offset_from_end; bool at_open; };
// at_open tells when the reader needs the entry: 1, 8 and 25 while opening, 23, 24, 29 and 31 when
// the tables load.
const PastEndCase kPastEnd[] = {
  {"parameters one byte out",    1,  1,          true},
  {"start-up messages far out",  8,  0x10000,    true},
  {"configuration one byte out", 25, 1,          true},
  {"graph data at the very end", 23, 0,          false},
  {"messages one byte out",      29, 1,          false},
  {"numbered texts far out",     31, 0x7FFFFFFF, false},
  {"graph data one byte out",    24, 1,          false},
};

TEST_F(CnfReader, EntryPastTheEndIsRefused) {
  const CnfBytes built = test_support::built_cnf();
  for (const PastEndCase& c : kPastEnd) {
    SCOPED_TRACE(c.name);
    CnfBytes b = built;
    // An entry number gives a slot number, and that gives the byte position of its record: the
    // offset first, the size 4 bytes on.
    size_t slot = test_support::cnf_slot_at(sys::cnf_entry_slot(c.entry));
    uint32_t size = test_support::cnf_u32_at(b, slot + 4);
    // Makes the entry end offset_from_end bytes past the file. In a file of 5000 bytes, an entry
    // of 100 with 1 starts at 4901 and ends at 5001. The size is kept, so the total still matches,
    // and the slot lies outside the checksummed bytes, so no repair is needed.
    test_support::cnf_set32(&b, slot, uint32_t(b.size() - size + c.offset_from_end));
    platform::Status s = sys::cnf_open_memory(b, "X");
    if (c.at_open) {
      EXPECT_STREQ(s.what, "entry past the end of the file");
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.what;
    s = sys::cnf_load_tables(0);
    if (c.offset_from_end == 0) {
      EXPECT_TRUE(s.ok()) << s.what;
      continue;
    }
    EXPECT_EQ(s.code, Code::Corrupt);
    EXPECT_STREQ(s.what, "entry past the end of the file");
  }
}

// Entry 25 is read at open, so that is where its uncounted slot is noticed. The total and then the
// checksum are put right first, or the header checks would refuse the image before the lookup.
TEST_F(CnfReader, EntryWhoseSlotIsNotCountedIsRefused) {
  CnfBytes b = test_support::built_cnf();
  // Slots 25-31 no longer counted: the sizes of 25-31 must leave the total too.
  uint32_t banked = 0;
  for (int s = 25; s < 32; ++s) banked += test_support::cnf_u32_at(b, test_support::cnf_slot_at(s) + 4);
  set_banks(&b, 0);
  add_total(&b, -int(banked));
  test_support::cnf_fix_checksum(&b);
  EXPECT_EQ(open_what(b), "entry outside the counted slots");
}

// Entries 0-24 keep their own number as slot whatever the bank. Entries 25-31 move on by 31 per
// bank: 25 in bank 1 is 25 + 31 = 56, and 31 in bank 2 is 31 + 62 = 93. A negative bank or an
// entry outside 0-31 gives -1.
TEST(CnfSlots, BankedEntriesTakeTheirSlotPlus31PerBank) {
  struct { int entry, bank, slot; } rows[] = {
    {0, 0, 0}, {8, 0, 8}, {24, 0, 24}, {24, 1, 24}, {24, 3, 24},
    {25, 0, 25}, {28, 0, 28}, {31, 0, 31}, {25, 1, 56}, {31, 2, 93},
    {-1, 0, -1}, {32, 0, -1}, {25, -1, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.entry) + " bank " + std::to_string(r.bank));
    EXPECT_EQ(sys::cnf_entry_slot(r.entry, r.bank), r.slot);
  }
}

TEST_F(CnfReader, EntriesAbove24ReadBankZeroAndEntry24IsCommon) {
  CnfBytes b = test_support::built_cnf();
  // Two banks of 31 slots: bank 1 holds 25-31 at slots 56-62, pointing
  // elsewhere with size 0 so the total stays as it is.
  set_bank_size(&b, 31);
  set_banks(&b, 2);
  // The offset 77 is a marker: a lookup that strayed into bank 1 would return it and fail the
  // comparisons below.
  for (int s = 56; s < 63; ++s) test_support::cnf_set32(&b, test_support::cnf_slot_at(s), 77);
  test_support::cnf_fix_checksum(&b);
  ASSERT_EQ(open_what(b), "");
  for (int n = 24; n <= 31; ++n) {
    SCOPED_TRACE(n);
    uint32_t offset = 0, size = 0;
    ASSERT_TRUE(sys::cnf_entry_location(n, &offset, &size));
    EXPECT_EQ(offset, test_support::cnf_u32_at(b, test_support::cnf_slot_at(n)));
    EXPECT_EQ(size, test_support::cnf_u32_at(b, test_support::cnf_slot_at(n) + 4));
  }
  EXPECT_TRUE(sys::cnf_load_tables(0).ok());
  EXPECT_FALSE(sys::cnf_entry_location(32, nullptr, nullptr));
}

TEST_F(CnfReader, EntryOffsetRereadsTheHeaderFromTheFile) {
  CnfBytes b = test_support::built_cnf();
  ASSERT_EQ(open_what(b), "");
  uint32_t offset = 0, size = 0;
  ASSERT_TRUE(sys::cnf_entry_offset(5, &offset, &size));
  EXPECT_EQ(size, sys::kCnfDriverCodeOffset + 28);  // the directory and one shared information block
  // A header damaged behind our back is noticed by the reread.
  sys::system_state().cnf.image[0] = 0;
  EXPECT_FALSE(sys::cnf_entry_offset(5, &offset, &size));
}

// Entries read at open, replaced by damaged forms.
struct OpenEntryCase { const char* name; int entry; CnfBytes bytes; const char* want; };

// Writes a 16-bit block length, a zeroed block, a 16-bit item count and zeroed items. item_bytes
// is separate from items so that the two can disagree: 2 items of 18 bytes need 36, and 35 cuts
// the second short.
CnfBytes parameters_entry(uint16_t length, uint16_t items, size_t item_bytes) {
  CnfBytes e;
  sys::cnf_put_u16(&e, length);
  e.resize(e.size() + length, 0);
  sys::cnf_put_u16(&e, items);
  e.resize(e.size() + item_bytes, 0);
  return e;
}

TEST_F(CnfReader, EntriesReadAtOpenAreChecked) {
  const CnfBytes built = test_support::built_cnf();
  // A 16-bit count, then for each text a 16-bit offset and a length byte, then the pool. Offset 0
  // with length 2 ends at 2, past the pool's single byte.
  CnfBytes startup_past_pool = {1, 0, 0, 0, 2, 'A'};   // one text of 2 bytes, 1 in the pool
  CnfBytes startup_index_short = {2, 0, 0, 0, 0};      // two index records promised, one and a bit given
  CnfBytes startup_empty_text = {1, 0, 0, 0, 0};       // one empty text, empty pool: fine
  // The block must hold 60 words, and 236 bytes are 59. The item count may reach the number of
  // words but not pass it. In the entry F0 00 01 02 the length reads as 240 with 2 bytes
  // following.
  const OpenEntryCase cases[] = {
    {"parameter block of 236 bytes",   1, parameters_entry(236, 0, 0),        "parameter block shorter than its words"},
    {"parameter block of 240, 60 items", 1, parameters_entry(240, 60, 60 * 18), ""},
    {"61 items for 60 words",          1, parameters_entry(240, 61, 61 * 18), "more settings items than parameter words"},
    {"items cut short",                1, parameters_entry(240, 2, 35),       "settings items truncated"},
    {"no length",                      1, CnfBytes{7},                        "parameter block truncated"},
    {"block longer than its entry",    1, CnfBytes{0xF0, 0, 1, 2},            "parameter block truncated"},
    {"configuration of 1,325 bytes",   25, CnfBytes(1325, 0),                 "configuration record of the wrong size"},
    {"configuration of 1,327 bytes",   25, CnfBytes(1327, 0),                 "configuration record of the wrong size"},
    {"configuration of 1,326 bytes",   25, CnfBytes(1326, 0),                 ""},
    {"start-up text past its pool",    8, startup_past_pool,                  "start-up message past its pool"},
    {"start-up index cut short",       8, startup_index_short,                "start-up message index truncated"},
    {"start-up table without count",   8, CnfBytes{},                         "start-up message index truncated"},
    {"start-up empty text",            8, startup_empty_text,                 ""},
  };
  for (const OpenEntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_what(test_support::cnf_with_entry(built, c.entry, c.bytes)), c.want);
  }
}

TEST_F(CnfReader, ParameterWordsAreLittleEndian) {
  ASSERT_EQ(open_what(test_support::built_cnf()), "");
  // A reference to the live block, not a copy: param_word reads the bytes written through it, and
  // set_param_word shows up in it.
  auto& pb = sys::system_state().cnf.parameter_block;
  pb[8] = 0x78; pb[9] = 0x56; pb[10] = 0x34; pb[11] = 0x12;
  EXPECT_EQ(sys::param_word(8), 0x12345678u);
  sys::set_param_word(12, 0xA1B2C3D4u);
  EXPECT_EQ(pb[12], 0xD4);
  EXPECT_EQ(pb[15], 0xA1);
  // The word would need bytes 237-240, but the block ends at 239. This comes before the write at
  // 300, which lengthens the block.
  EXPECT_EQ(sys::param_word(237), 0u) << "a word running past the block";
  sys::set_param_word(300, 5);
  EXPECT_EQ(sys::param_word(300), 5u) << "writing past the end grows the block";
}

}  // namespace
