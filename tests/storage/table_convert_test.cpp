// tests/storage/table_convert_test.cpp: 3.5 tables built by hand from the
// version 4 layout are converted to version 9 with their family (in the
// header's spare room, or with a header 2048 bytes larger; enciphered or
// plain) and read back through the table layer.
#include "storage/table_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "storage/secondary_index_registry.h"
#include "storage/storage_state.h"
#include "storage/table_cipher.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_index_create.h"
#include "storage/table_open.h"
#include "storage/block_cache.h"
#include "storage/directories.h"
#include "tests/storage/failing_ops.h"
#include "tests/storage/record_support.h"
#include "tests/storage/sort_fixture.h"

namespace {

using namespace storage;
using storage_test::Record;
using storage_test::read_all;
using storage_test::slurp;
using storage_test::spit;

// Builds old tables byte by byte, hands them to convert_table_family, and checks the result as raw
// bytes and by opening the table. v4_table() makes the .DB image, records_for() its records, and
// the companion files are made by the tests or by val_file(). Known values planted in the old
// header, such as 7, 181 and 0x1234 (raised to 0x1235), are looked for again in the converted
// files. Further fixtures cover rewrite_settings_file and rebuild_secondary_indexes, which work on
// pairs of open tables, and the last one fails reads, writes and seeks one by one during a
// conversion.
struct V4Field { uint8_t type; uint8_t width; std::string name; };

// A version 4 unkeyed .DB: the 88-byte fixed part, the field table, F + 1
// zero words, the table name in 79 bytes, the field names; one 2 KB data
// block holding the records. key enciphers the block as version 4 did.
std::string v4_table(const std::vector<V4Field>& fields, const std::vector<Record>& recs, const uint8_t key[4]) {
  const int n = static_cast<int>(fields.size());
  int size = 0;
  for (const V4Field& f : fields) size += f.width;
  std::vector<uint8_t> h(2048, 0);
  hdr_put_u16(h.data(), kHdrRecordSize, static_cast<uint16_t>(size));
  hdr_put_u16(h.data(), kHdrHeaderSize, 2048);
  h[kHdrFileType] = 2;
  h[kHdrBlockKb] = 2;
  hdr_put_u32(h.data(), kHdrRecords, static_cast<uint32_t>(recs.size()));
  // One block at most, so used, in file, first and last are all the same number: 1 with records, 0
  // without.
  const uint16_t blocks = recs.empty() ? 0 : 1;
  hdr_put_u16(h.data(), kHdrBlocksUsed, blocks);
  hdr_put_u16(h.data(), kHdrBlocksInFile, blocks);
  hdr_put_u16(h.data(), kHdrFirstBlock, blocks);
  hdr_put_u16(h.data(), kHdrLastBlock, blocks);
  hdr_put_u16(h.data(), kHdrFieldCount, static_cast<uint16_t>(n));
  std::memcpy(&h[kHdrCipherV4], key, 4);
  h[kHdrChangeCounter] = 7;
  h[kHdrNewTableMark] = 181;
  hdr_put_u16(h.data(), 48, 0x1234);
  h[kHdrVersion] = 4;
  hdr_put_u16(h.data(), kHdrBlocksCopy, blocks);
  int p = 88;
  for (const V4Field& f : fields) {
    h[static_cast<size_t>(p++)] = f.type;
    h[static_cast<size_t>(p++)] = f.width;
  }
  // Leaves the F + 1 zero words, four bytes each, as the vector made them. For small_fields() the
  // contents come to 88 + 6 + 16 + 79 + 13 = 202 bytes.
  p += 4 * (n + 1);
  std::memcpy(&h[static_cast<size_t>(p)], "OLD.DB", 6);
  p += kTableNameBytes;
  for (const V4Field& f : fields) {
    std::memcpy(&h[static_cast<size_t>(p)], f.name.data(), f.name.size());
    p += static_cast<int>(f.name.size()) + 1;
  }
  hdr_put_u16(h.data(), kHdrContentsLength, static_cast<uint16_t>(p));
  std::string file(h.begin(), h.end());
  if (!recs.empty()) {
    std::vector<uint8_t> b(2048, 0);
    // The block stores the offset of its last record, not a count: 30 records of 14 bytes give 29
    // × 14 = 406.
    hdr_put_u16(b.data(), 4, static_cast<uint16_t>((recs.size() - 1) * static_cast<size_t>(size)));
    // The records have to fit the 2042 bytes after the block header; at 14 bytes each that is 145
    // at most.
    for (size_t i = 0; i < recs.size(); ++i) std::memcpy(&b[6 + i * static_cast<size_t>(size)], recs[i].data(), recs[i].size());
    // The block is two 1024-byte units, numbered from 1, each enciphered by itself with the block
    // size of 2 KB as part of the keying.
    if ((key[0] | key[1] | key[2] | key[3]) != 0)
      for (uint32_t u = 0; u < 2; ++u) encipher_unit(key, b.data() + u * 1024, u + 1, 2);
    file.append(b.begin(), b.end());
  }
  return file;
}

constexpr uint8_t kPlain[4] = {0, 0, 0, 0};

std::vector<V4Field> small_fields() { return {{1, 8, "Name"}, {3, 2, "Qty"}, {2, 4, "Seq"}}; }

// 58 fields whose names fill the header to 2020 of its 2048 bytes.
std::vector<V4Field> crowded_fields() {
  std::vector<V4Field> f;
  for (int i = 0; i < 58; ++i) {
    // 88 + 58 × 2 + 59 × 4 + 79 = 519 bytes come before the names; with their NULs these take 55 ×
    // 26 + 2 × 24 + 23 = 1501, which makes 2020.
    int len = i < 55 ? 25 : (i < 57 ? 23 : 22);
    std::string name = "F" + std::to_string(i) + std::string(static_cast<size_t>(len), 'x');
    name.resize(static_cast<size_t>(len));
    f.push_back({1, static_cast<uint8_t>(i == 0 ? 8 : 1), name});
  }
  return f;
}

std::vector<Record> records_for(const std::vector<V4Field>& fields, int count) {
  int size = 0;
  for (const V4Field& f : fields) size += f.width;
  std::vector<Record> out;
  for (int i = 0; i < count; ++i) {
    Record r(static_cast<size_t>(size), '\0');
    // Letters go into the number fields too, since the tests compare raw bytes and not values.
    // Record 1 starts with 'h'. The pattern has a period of 26 records, so record 26 repeats
    // record 0, which an unkeyed table allows.
    for (int j = 0; j < size; ++j) r[static_cast<size_t>(j)] = static_cast<char>('a' + (i * 7 + j) % 26);
    out.push_back(r);
  }
  return out;
}

class ConvertTest : public storage_test::SortTest {
 protected:
  void SetUp() override {
    SortTest::SetUp();
    table_cipher_install();
  }
};

TEST_F(ConvertTest, ThreeFiveTablesBecomeFourZeroWithTheirRecordsAndNames) {
  uint8_t key[4];
  password_key("old secret", key);
  struct Case {
    const char* name;
    std::vector<V4Field> fields;
    const uint8_t* key;
    bool grown;
    int header_size;
  };
  const Case cases[] = {
    {"spare room: converted in place", small_fields(), kPlain, false, 2048},
    {"2020 of 2048 bytes used: 2048 more", crowded_fields(), kPlain, true, 4096},
    {"enciphered 3.5 table", small_fields(), key, false, 2048},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a file of its own; the earlier tables stay in the directory, which is why the
    // check at the end goes by extension.
    const std::string db = work_ + "C" + std::to_string(i++) + ".DB";
    std::vector<Record> recs = records_for(c.fields, c.fields.size() > 3 ? 20 : 30);
    spit(db, v4_table(c.fields, recs, c.key));
    if (c.fields.size() > 3) {
      // Confirms that the crowded layout leaves just 28 spare bytes, the condition under which the
      // header is expected to grow.
      ASSERT_EQ(hdr_u16(reinterpret_cast<const uint8_t*>(slurp(db).data()), kHdrContentsLength), 2020);
    }
    ConvertReport rep;
    ASSERT_TRUE(convert_table_family(db, &rep).ok());
    EXPECT_TRUE(rep.converted);
    EXPECT_EQ(rep.header_grown, c.grown);
    EXPECT_EQ(rep.failures, 0);
    const std::string h = slurp(db);
    const uint8_t* u = reinterpret_cast<const uint8_t*>(h.data());
    EXPECT_EQ(u[kHdrVersion], 9);
    EXPECT_EQ(hdr_u16(u, kHdrHeaderSize), c.header_size);
    // The length is given because the literal starts with a NUL, where a plain C string would end.
    EXPECT_EQ(h.substr(37, 4), std::string("\x00\xFF\x00\xFF", 4));
    EXPECT_EQ(h.substr(86, 4), std::string(4, '\0'));
    EXPECT_EQ(hdr_u16(u, 96), 0x1235);
    EXPECT_EQ(h.substr(102, 4), std::string("\xB5\x01\x01\x01", 4));
    EXPECT_EQ(u[108], 1);
    // The key moves to its version 9 place unchanged, so the old password still fits.
    EXPECT_EQ(h.substr(kHdrCipherV9, 4), std::string(reinterpret_cast<const char*>(c.key), 4));
    int16_t t = -1;
    ASSERT_EQ(open_table_default(db, &t), kOpenOk);
    EXPECT_EQ(is_current_format(t), 1);
    const OpenTableEntry* e = open_table_entry(t);
    ASSERT_EQ(e->fields.size(), c.fields.size());
    for (size_t f = 0; f < c.fields.size(); ++f) EXPECT_EQ(std::string(e->fields[f].name), c.fields[f].name) << f;
    // Reading through the table layer deciphers the blocks, so one comparison serves the plain and
    // the enciphered cases.
    EXPECT_EQ(read_all(t), recs);
    EXPECT_TRUE(storage_test::table_ok(t));
    release_table(t);
    // Nothing but the table is left beside it.
    for (const auto& f : std::filesystem::directory_iterator(work_))
      EXPECT_EQ(f.path().extension().string(), ".DB") << f.path();
  }
}

TEST_F(ConvertTest, PlainConversionIsReproducible) {
  const std::string a = work_ + "A.DB", b = work_ + "B.DB";
  const std::string src = v4_table(small_fields(), records_for(small_fields(), 5), kPlain);
  spit(a, src);
  spit(b, src);
  ConvertReport rep;
  ASSERT_TRUE(convert_table_family(a, &rep).ok());
  ASSERT_TRUE(convert_table_family(b, &rep).ok());
  // The two files had the same bytes and different names, so neither the path nor a clock or
  // random value may enter the result.
  EXPECT_EQ(slurp(a), slurp(b));
  // A second conversion finds the table current and leaves it alone.
  const std::string once = slurp(a);
  ASSERT_TRUE(convert_table_family(a, &rep).ok());
  // rep still says converted from the call before, so this call has to reset it.
  EXPECT_FALSE(rep.converted);
  EXPECT_EQ(slurp(a), once);
}

TEST_F(ConvertTest, FamilyFilesAreBroughtAlong) {
  const std::string db = work_ + "K.DB";
  spit(db, v4_table(small_fields(), records_for(small_fields(), 3), kPlain));
  // A .PX made as a version 9 one is, but marked version 4; a stray .MB; a .SET.
  std::vector<uint8_t> px;
  ASSERT_TRUE(table_build_primary_header("K.DB", NewTable{{{1, 8, "Name"}, {3, 2, "Qty"}, {2, 4, "Seq"}}, 1}, &px).ok());
  px[kHdrVersion] = 4;
  spit(work_ + "K.PX", std::string(px.begin(), px.end()));
  // None of the three fields is a memo, so this file belongs to nothing and is to be deleted.
  spit(work_ + "K.MB", std::string(4096, 'm'));
  std::string set(40, '\x11');
  spit(work_ + "K.SET", set);
  const std::string form = storage_test::pattern_bytes(80, 3), report = storage_test::pattern_bytes(100, 4);
  spit(work_ + "K.F1", form);
  spit(work_ + "K.R14", report);
  // The one failure counted below: the file is left alone and does not stop the rest of the
  // family.
  spit(work_ + "K.R3", "too short");
  ConvertReport rep;
  ASSERT_TRUE(convert_table_family(db, &rep).ok());
  // These are K.F1 and K.R14; the index, settings and memo file have flags of their own in the
  // report.
  EXPECT_EQ(rep.family_converted, 2);
  EXPECT_EQ(rep.failures, 1);
  EXPECT_EQ(slurp(work_ + "K.R3"), "too short");
  const std::string f1 = slurp(work_ + "K.F1");
  EXPECT_EQ(static_cast<uint8_t>(f1[0]), 181);
  EXPECT_EQ(f1[1], 7);
  EXPECT_EQ(f1.substr(2, 52), form.substr(2, 52));
  // Four bytes of 0x1235, low byte first, follow the word 4: the value v4_table() planted, raised
  // by one.
  EXPECT_EQ(f1.substr(54, 6), std::string("\x04\x00\x35\x12\x00\x00", 6));
  EXPECT_EQ(f1.substr(60, 20), form.substr(60, 20));
  // With three fields, 15 + 85 + 10 = 110 bytes are appended to the 80.
  EXPECT_EQ(f1.size(), 80u + 5 * 3 + 85 + 10);  // the structure block: 5F + 85 + the name lengths
  EXPECT_EQ(f1.substr(80), slurp(work_ + "K.SET").substr(40));  // the same block as the settings file's
  const std::string r = slurp(work_ + "K.R14");
  const uint8_t* ru = reinterpret_cast<const uint8_t*>(r.data());
  EXPECT_EQ(r.substr(2, 54), report.substr(2, 54));
  EXPECT_EQ(hdr_u32(ru, 56), 0x1235u);
  // 100 is the old length of the report, where the appended part starts; the 124 stored there
  // points 24 bytes further on, to the structure block.
  EXPECT_EQ(hdr_u32(ru, 60), 100u);
  EXPECT_EQ(r.substr(64, 36), report.substr(64, 36));
  EXPECT_EQ(hdr_u32(ru + 100, 0), 124u);
  EXPECT_EQ(r.substr(104, 20), std::string(20, '\0'));
  EXPECT_EQ(hdr_u16(ru + 100, 24), 3);
  EXPECT_EQ(r.substr(130, 6), std::string("\x01\x00\x02\x00\x03\x00", 6));
  // After the 30 leading bytes come 6 of field numbers and 6 of type and width pairs, the 79-byte
  // name and 13 of field names: 234 in all.
  EXPECT_EQ(r.size(), 100u + 30 + 12 + 79 + 13);
  EXPECT_TRUE(rep.primary_patched);
  EXPECT_TRUE(rep.memo_deleted);
  EXPECT_TRUE(rep.settings_patched);
  const std::string p = slurp(work_ + "K.PX");
  const uint8_t* pu = reinterpret_cast<const uint8_t*>(p.data());
  EXPECT_EQ(pu[kHdrVersion], 9);
  EXPECT_EQ(hdr_u16(pu, kHdrContentsLength), 2 * hdr_u16(pu, kHdrFieldCount) + 171);
  EXPECT_EQ(p.substr(0, 57), std::string(px.begin(), px.begin() + 57));  // the rest of the header is kept
  EXPECT_FALSE(std::filesystem::exists(work_ + "K.MB"));
  const std::string s = slurp(work_ + "K.SET");
  EXPECT_EQ(static_cast<uint8_t>(s[0]), 181);
  EXPECT_EQ(s[1], 7);
  EXPECT_EQ(s.substr(2, 6), set.substr(2, 6));
  EXPECT_EQ(s.substr(8, 4), std::string("\x35\x12\x00\x00", 4));
  EXPECT_EQ(s.substr(12, 4), set.substr(12, 4));
  // In the settings rewrite further down, this word is the offset of a block at the file's end;
  // the old 0x1111 would point past these 40 bytes, so it is cleared.
  EXPECT_EQ(s.substr(16, 2), std::string(2, '\0'));
  EXPECT_EQ(s.substr(18, 22), set.substr(18, 22));
  // Structure block: bytes 33-36, the names' total, numbers, pairs, the name, the field names.
  const std::string block = s.substr(40);
  EXPECT_EQ(block.substr(0, 4), std::string("\x03\x00\x00\x00", 4));
  EXPECT_EQ(block.substr(4, 2), std::string("\x5C\x00", 2));  // 79 + "Name" "Qty" "Seq" with NULs
  EXPECT_EQ(block.substr(6, 6), std::string("\x01\x00\x02\x00\x03\x00", 6));
  EXPECT_EQ(block.substr(12, 6), std::string("\x01\x08\x03\x02\x02\x04", 6));
  // The name comes from the old header, not from the file, which is called K.DB.
  EXPECT_EQ(block.substr(18, 6), std::string("OLD.DB", 6));
  EXPECT_EQ(block.substr(18 + 79), std::string("Name\0Qty\0Seq\0", 13));
}

// The .VAL of small_fields(): Name (A8) with a lookup table and a picture,
// Qty (S2) required with a low and a high value.
std::vector<uint8_t> val_file() {
  std::vector<uint8_t> v(53, 0);
  v[0] = 0x55;
  // Two records follow. The whole comes to 53 + 28 + 80 + 4 + 28 + 4 = 197 bytes, and a count that
  // does not lead exactly to the end is refused.
  v[2] = 2;
  for (int i = 3; i < 53; ++i) v[static_cast<size_t>(i)] = 0xEE;  // whatever an older writer left there
  std::vector<uint8_t> a(28, 0);
  // Fields count from zero here, so 0 is Name. The 4 is the length of the picture ### with its
  // NUL.
  a[0] = 0; a[1] = 4; a[3] = 1 + 4 * 2;
  a[4] = 9; a[5] = 9; a[8] = 7;   // an old writer's lookup word and the word after it
  a[24] = 1;
  std::string lookup = "LOOKUP.DB";
  std::vector<uint8_t> name(80, 'z');  // bytes after the name's NUL carry junk
  // Copies one byte more than the name has, so the NUL goes along and the junk starts behind it.
  std::memcpy(name.data(), lookup.c_str(), lookup.size() + 1);
  std::vector<uint8_t> b(28, 0);
  b[0] = 1; b[2] = 1; b[15] = 27; b[19] = 27;
  v.insert(v.end(), a.begin(), a.end());
  v.insert(v.end(), name.begin(), name.end());
  v.insert(v.end(), {'#', '#', '#', 0});
  v.insert(v.end(), b.begin(), b.end());
  // A stored S2 is high byte first with the sign bit turned over: 5 becomes 0x8005, 99 becomes
  // 0x8063.
  v.insert(v.end(), {0x80, 0x05, 0x80, 0x63});  // low 5, high 99 in stored form
  return v;
}

TEST_F(ConvertTest, ValidityChecksAreBroughtAlong) {
  const std::string db = work_ + "K.DB";
  spit(db, v4_table(small_fields(), records_for(small_fields(), 3), kPlain));
  const std::vector<uint8_t> val = val_file();
  spit(work_ + "K.VAL", std::string(val.begin(), val.end()));
  spit(work_ + "K.SET", std::string(40, '\x11'));
  ConvertReport rep;
  ASSERT_TRUE(convert_table_family(db, &rep).ok());
  EXPECT_TRUE(rep.validity_patched);
  EXPECT_EQ(rep.failures, 0);
  const std::string got = slurp(work_ + "K.VAL");
  const std::string dbh = slurp(db);
  ASSERT_GE(got.size(), val.size());
  EXPECT_EQ(static_cast<uint8_t>(got[0]), 0x55) << "the stamp byte is kept";
  EXPECT_EQ(got[1], 9);
  EXPECT_EQ(got[2], 2);
  EXPECT_EQ(got.substr(3, 4), dbh.substr(96, 4));
  EXPECT_EQ(got.substr(7, 2), std::string("\x04\x00", 2));
  // 9 + 44 = 53: the rest of the old header, 0xEE before, is cleared up to the first record.
  EXPECT_EQ(got.substr(9, 44), std::string(44, '\0'));
  const std::string a = got.substr(53, 28);
  // These are bytes 4 to 11 of the record: the old values at 4, 5 and 8 are cleared and byte 7 is
  // set to 1.
  EXPECT_EQ(a.substr(4, 8), std::string("\x00\x00\x00\x01\x00\x00\x00\x00", 8));
  EXPECT_EQ(a.substr(0, 4), std::string(reinterpret_cast<const char*>(&val[53]), 4));
  EXPECT_EQ(got.substr(81, 80), std::string("LOOKUP.DB") + std::string(71, '\0'));
  const size_t rest = 53 + 28 + 80;
  EXPECT_EQ(got.substr(rest, val.size() - rest), std::string(val.begin() + rest, val.end())) << "the rest as it was";
  // The structure block, the same as the settings file's.
  EXPECT_EQ(got.substr(val.size()), slurp(work_ + "K.SET").substr(40));
}

TEST_F(ConvertTest, ValidityChecksThatDoNotAddUpAreLeftAsTheyWere) {
  struct Case { const char* name; void (*harm)(std::vector<uint8_t>*); };
  const Case cases[] = {
      {"a record too many", [](std::vector<uint8_t>* v) { (*v)[2] = 3; }},
      {"bytes after the records", [](std::vector<uint8_t>* v) { v->push_back(0); }},
      {"a field the table lacks", [](std::vector<uint8_t>* v) { (*v)[53] = 7; }},
      {"shorter than its header", [](std::vector<uint8_t>* v) { v->resize(20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = work_ + "K.DB";
    spit(db, v4_table(small_fields(), records_for(small_fields(), 3), kPlain));
    std::vector<uint8_t> val = val_file();
    c.harm(&val);
    spit(work_ + "K.VAL", std::string(val.begin(), val.end()));
    ConvertReport rep;
    // The table converts all the same: a bad companion file costs one failure and keeps its bytes.
    ASSERT_TRUE(convert_table_family(db, &rep).ok());
    EXPECT_FALSE(rep.validity_patched);
    EXPECT_EQ(rep.failures, 1);
    EXPECT_EQ(slurp(work_ + "K.VAL"), std::string(val.begin(), val.end()));
  }
}

TEST_F(ConvertTest, DamagedOrForeignFilesAreRefusedAndLeftAsTheyWere) {
  struct Bad { const char* name; int offset; uint8_t value; const char* what; };
  // The last case sets the high byte of the contents length: 202 (0x00CA) becomes 0x09CA = 2506,
  // past the 2048-byte header.
  const Bad cases[] = {
    {"unknown version", kHdrVersion, 5, "unknown header version"},
    {"an index file", kHdrFileType, 1, "field widths do not add up to the record size"},
    {"contents past the header", kHdrContentsLength + 1, 0x09, "header contents past the header size"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    std::string f = v4_table(small_fields(), records_for(small_fields(), 2), kPlain);
    f[static_cast<size_t>(c.offset)] = static_cast<char>(c.value);
    const std::string db = work_ + "X.DB";
    spit(db, f);
    ConvertReport rep;
    EXPECT_STREQ(convert_table_family(db, &rep).what, c.what);
    EXPECT_EQ(slurp(db), f);
  }
  ConvertReport rep;
  EXPECT_EQ(convert_table_family(work_ + "NONE.DB", &rep).code, platform::Code::NotFound);
}

TEST(ConvertConsent, MenuAnswers) {
  struct Case { ConsentEvent event; int choice; int want; };
  // The choice counts for a Choice event alone: Other with kChoiceConvert still gives
  // kConvertOther, so a stale value cannot pass for consent.
  const Case cases[] = {
    {ConsentEvent::Choice, kChoiceConvert, kConvertAccepted}, {ConsentEvent::Choice, kChoiceKeep, kConvertDeclined},
    {ConsentEvent::Choice, 32802, kConvertOther},             {ConsentEvent::Cancel, 0, kConvertEsc},
    {ConsentEvent::MenuKey, 0, kConvertMenuKey},              {ConsentEvent::Other, kChoiceConvert, kConvertOther},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_consent_result(c.event, c.choice), c.want);
}

}  // namespace

namespace {

class SettingsRewrite : public storage_test::SortTest {
 protected:
  // An old .SET of 200 bytes: a pattern, entries for the old fields at 74,
  // and a 25-byte block at 150 named by its u16 at 16.
  std::string old_settings() {
    std::string s = storage_test::pattern_bytes(200, 9);
    // Low byte first: 150 + 0 × 256. The block is bytes 150 to 174, with more of the pattern
    // behind it.
    s[16] = static_cast<char>(150);
    s[17] = 0;
    const char display[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};  // Name, Qty, Seq
    // Entries are 18 bytes each from 74 on, with the display bytes at 12, so these land at 86, 104
    // and 122.
    for (int i = 0; i < 3; ++i) s.replace(74 + 18 * static_cast<size_t>(i) + 12, 3, display[i], 3);
    return s;
  }
};

TEST_F(SettingsRewrite, SameFieldsOnlyStampTheFile) {
  int16_t o = empty_table("O.DB");
  int16_t n = empty_table("N.DB");
  const std::string old = old_settings();
  spit(work_ + "O.SET", old);
  // The file is found by the old table's name, while the stamp comes from the new table's header.
  ASSERT_TRUE(rewrite_settings_file(o, n).ok());
  const std::string now = slurp(work_ + "O.SET");
  ASSERT_EQ(now.size(), old.size());
  const std::vector<uint8_t>& h = open_table_entry(n)->header;
  for (size_t i = 0; i < old.size(); ++i) {
    if (i == 0) {
      EXPECT_EQ(static_cast<uint8_t>(now[i]), h[kHdrNewTableMark]);
    } else if (i == 1) {
      EXPECT_EQ(now[i], 7);
    } else if (i >= 8 && i <= 11) {
      EXPECT_EQ(static_cast<uint8_t>(now[i]), h[96 + i - 8]) << i;
    } else {
      EXPECT_EQ(now[i], old[i]) << i;
    }
  }
}

TEST_F(SettingsRewrite, NewStructureGetsAnEntryPerField) {
  int16_t o = empty_table("O.DB");
  // `name` differs from the old Name in case alone; the other three have no entry to inherit and
  // get the defaults for their type.
  int16_t n = empty_table("N.DB", NewTable{{{1, 8, "name"}, {5, 8, "Price"}, {2, 4, "Born"}, {12, 20, "Notes"}}, 0});
  const std::string old = old_settings();
  spit(work_ + "O.SET", old);
  ASSERT_TRUE(rewrite_settings_file(o, n).ok());
  const std::string s = slurp(work_ + "O.SET");
  const uint8_t* u = reinterpret_cast<const uint8_t*>(s.data());
  EXPECT_EQ(s.substr(2, 4), old.substr(2, 4));
  EXPECT_EQ(hdr_u16(u, 6), 5);
  EXPECT_EQ(s.substr(56, 6), old.substr(56, 6));
  EXPECT_EQ(hdr_u16(u, 62), 4);
  EXPECT_EQ(s.substr(64, 10), old.substr(64, 10));
  struct Entry { int start, end; uint8_t d0, d1, d2; };
  // Positions are inclusive, 10 to 17 being eight columns, and each later start is the end before
  // plus 5: 17 gives 22, 36 gives 41, 51 gives 56.
  const Entry want[] = {
    {10, 17, 7, 8, 9},    // the old Name entry's display bytes (names match without regard to case)
    {22, 36, 1, 23, 15},  // currency
    {41, 51, 0, 11, 11},  // date
    {56, 65, 0, 10, 10},  // memo: width - 11 wide
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* e = u + 74 + 18 * i;
    EXPECT_EQ(hdr_u16(e, 0), 1);
    EXPECT_EQ(hdr_u16(e, 2), want[i].start);
    EXPECT_EQ(hdr_u16(e, 4), want[i].end);
    EXPECT_EQ(hdr_u16(e, 6), i);  // field number - 1, as every column record holds it
    EXPECT_EQ(e[12], want[i].d0);
    EXPECT_EQ(e[13], want[i].d1);
    EXPECT_EQ(e[14], want[i].d2);
  }
  const size_t block = 74 + 18 * 4;
  EXPECT_EQ(hdr_u16(u + block, 0), 4);  // the new header's field count
  EXPECT_EQ(hdr_u16(u + block, 4), 79 + 5 + 6 + 5 + 6);
  EXPECT_EQ(s.substr(block + 6, 8), std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8));
  EXPECT_EQ(s.substr(block + 14, 8), std::string("\x01\x08\x05\x08\x02\x04\x0C\x14", 8));
  EXPECT_EQ(s.substr(block + 22, 4), "O.DB");
  const size_t names = block + 22 + 79;
  EXPECT_EQ(s.substr(names, 22), std::string("name\0Price\0Born\0Notes\0", 22));
  // The moved block starts at 146 + 22 + 79 + 22 = 269 instead of 150, so the word at 16 has to
  // follow it.
  EXPECT_EQ(hdr_u16(u, 16), names + 22);
  EXPECT_EQ(s.substr(names + 22), old.substr(150, 25));
}

TEST_F(SettingsRewrite, NoSettingsFileIsNothingToDo) {
  int16_t o = empty_table("O.DB");
  int16_t n = empty_table("N.DB");
  EXPECT_TRUE(rewrite_settings_file(o, n).ok());
  EXPECT_FALSE(std::filesystem::exists(work_ + "O.SET"));
  spit(work_ + "O.SET", "short");
  EXPECT_STREQ(rewrite_settings_file(o, n).what, "settings file shorter than its header");
  EXPECT_EQ(slurp(work_ + "O.SET"), "short");
}

}  // namespace

namespace {

// Gives create_secondary_index the signature the rebuild expects of a builder. The tables in these
// tests hold no records, so there are no entries to add.
int build_empty_index(int16_t t, const NewIndex& ix, int16_t* x, int16_t* y) {
  return create_secondary_index(t, "ascii", ix, x, y);
}

class IndexRebuild : public storage_test::SortTest {
 protected:
  // Registers an index of the open table t on these fields, as opening it would.
  void index_on(int16_t t, std::vector<uint8_t> fields, const char* label) {
    NewIndex ix;
    ix.fields = fields;
    // An empty label falls back to the first field's name for creating the files, while the
    // descriptor keeps the empty one. Field numbers start at 1, hence the minus 1.
    ix.label = *label ? label : open_table_entry(t)->fields[fields[0] - 1u].name;
    int16_t x = -1, y = -1;
    ASSERT_EQ(create_secondary_index(t, "ascii", ix, &x, &y), 0) << storage_state().last_failure.what << " " << storage_state().tables.last_open_result;
    IndexDescriptor d{};
    // d is zeroed, so the last byte stays NUL even when a long label is cut.
    std::strncpy(d.label, label, sizeof d.label - 1);
    d.x_table = x;
    d.y_table = y;
    d.case_sensitive = 1;
    d.field_count = static_cast<uint8_t>(fields.size());
    std::copy(fields.begin(), fields.end(), d.fields);
    ASSERT_EQ(add_index_descriptor(t, d), 0);
  }
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(work_)) out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(IndexRebuild, IndexesFollowRenamedFieldsAndVanishWithDroppedOnes) {
  int16_t o = empty_table("O.DB", NewTable{{{1, 8, "Name"}, {6, 8, "Amount"}, {3, 2, "Qty"}}, 0});
  index_on(o, {2}, "");            // on Amount: O.X02 / O.Y02
  index_on(o, {3}, "");            // on Qty, which is dropped
  index_on(o, {1, 3}, "NameQty");  // keeps Name
  ASSERT_EQ(index_descriptor_count(o), 3);
  int16_t n = empty_table("N.DB", NewTable{{{1, 8, "Name"}, {6, 8, "Total"}}, 0});
  // The names stand at the old field positions: 1 stays Name, 2 is now Total, and the empty one
  // says field 3 was dropped. The index on {1, 3} thus shrinks to {1}.
  platform::Status s = rebuild_secondary_indexes(o, n, {"Name", "Total", ""}, build_empty_index);
  ASSERT_TRUE(s.ok()) << s.what << " " << storage_state().last_failure.what;
  EXPECT_EQ(index_descriptor_count(o), 0);
  const std::set<std::string> got = files();
  EXPECT_TRUE(got.count("O.X02")) << "the index on Amount, now Total (field 2)";
  EXPECT_TRUE(got.count("O.Y02"));
  EXPECT_FALSE(got.count("O.X03"));  // Qty's index is gone with its field
  EXPECT_FALSE(got.count("O.Y03"));
  // NameQty, now on Name alone, is named by its one field.
  EXPECT_TRUE(got.count("O.X01"));
  EXPECT_TRUE(got.count("O.Y01"));
  // An exact list, so the composite index's old files and any working file have to be gone as
  // well.
  EXPECT_EQ(got, (std::set<std::string>{"O.DB", "N.DB", "O.X01", "O.Y01", "O.X02", "O.Y02"}));
}

TEST_F(IndexRebuild, NoIndexesIsNothingToDo) {
  int16_t o = empty_table("O.DB");
  int16_t n = empty_table("N.DB");
  const std::set<std::string> before = files();
  // A null builder could not be called, so passing shows that the rebuild does not reach it.
  EXPECT_TRUE(rebuild_secondary_indexes(o, n, {"Name", "Qty", "Seq"}, nullptr).ok());
  EXPECT_EQ(files(), before);
}

}  // namespace

namespace {

using storage_test::Fault;
using storage_test::plan;

class ConvertFault : public storage_test::SortTest, public ::testing::WithParamInterface<Fault> {
 protected:
  // A failed round may leave handles and cached blocks behind, so the engine state is set up anew.
  // The reset comes first, as it would undo what the other calls prepare.
  void fresh_engine() {
    storage_reset_for_tests();
    logical_files_init(20);
    open_tables_init(8);
    block_cache_setup(4096);
    ASSERT_EQ(set_up_directories(work_, priv_), 0);
  }
};

TEST_P(ConvertFault, EveryFailureLeavesTheTableAsItWasOrConvertedWhole) {
  const std::vector<Record> recs = records_for(small_fields(), 30);
  uint8_t key[4];
  password_key("old secret", key);
  const std::string db = work_ + "F.DB";
  // Moves the fault one call further each round. A round in which it did not fire has passed the
  // last call: the count returns to 1 and the enciphered table is next; the second such round ends
  // the loop.
  for (int at = 1, enciphered = 0; enciphered < 2; at = plan().fired ? at + 1 : (++enciphered, 1)) {
    SCOPED_TRACE((enciphered ? "enciphered, fault at call " : "fault at call ") + std::to_string(at));
    const std::string source = v4_table(small_fields(), recs, enciphered ? key : kPlain);
    fresh_engine();
    spit(db, source);
    plan() = storage_test::FaultPlan{GetParam(), at, 0, false};
    storage_state().os = &storage_test::failing_file_ops();
    ConvertReport rep;
    const platform::Status s = convert_table_family(db, &rep);
    // The real operations are back before the table is read, so the checks cannot trip the fault.
    storage_state().os = &platform::posix_file_ops();
    // Success is also allowed when the fault fired; either way the table has to be whole,
    // converted or old.
    if (s.ok()) {
      int16_t t = -1;
      ASSERT_EQ(open_table_default(db, &t), kOpenOk);
      EXPECT_EQ(read_all(t), recs);
      release_table(t);
    } else {
      EXPECT_EQ(slurp(db), source);
    }
    for (const auto& f : std::filesystem::directory_iterator(work_))
      EXPECT_EQ(f.path().filename().string(), "F.DB");
    if (s.ok() && enciphered) {
      EXPECT_EQ(slurp(db).substr(kHdrCipherV9, 4), std::string(reinterpret_cast<const char*>(key), 4));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConvertFault, ::testing::Values(Fault::Read, Fault::Write, Fault::Seek));

}  // namespace
