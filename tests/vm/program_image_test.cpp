// tests/vm/program_image_test.cpp: the linked program image, byte for
// byte, and the decoder's refusal of damaged images.
#include "vm/program_image.h"

#include <gtest/gtest.h>

#include "tests/support/random_seed.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using vm::ProgramImage;
using platform::Code;

// Two procedures "A" and "MAIN.SC" (main = 1), three code bytes, one embedded
// object "X.DB" holding "hi".
ProgramImage small_image() {
  // Positions, sizes, object offsets and object lengths are left at 0, because the encoder works
  // them out from code and object_data. The names are in ascending order, as the name index
  // demands, and main is an index into them, so 1 means "MAIN.SC".
  ProgramImage im;
  im.header.main = 1;
  im.header.build_stamp = 0x01020304;
  im.names = {"A", "MAIN.SC"};
  im.procs = {vm::ProcInfo{0, 0, 2, 0, 7, 100}, vm::ProcInfo{0, 0, 1, 1, 9, 200}};
  im.code = {{0x1C, 0x21}, {0x1C}};
  im.objects = {vm::EmbeddedObject{"X.DB", 0, 0}};
  im.object_data = {{'h', 'i'}};
  return im;
}

// A failed encode is reported but does not stop the caller, which then gets whatever bytes were
// written.
std::vector<uint8_t> encode(const ProgramImage& im) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(vm::program_image_encode(im, &out).ok());
  return out;
}

// Puts the value together byte by byte, lowest first, so the checks depend neither on the byte
// order of the host nor on the code under test. There is no bounds check: at + 3 must lie inside
// b.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t u16_at(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
// Overwrites four bytes in place, lowest first. The damage rows use it to change one field without
// moving anything after it.
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void put_u16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

TEST(ProgramImage, HeaderFieldsSitAtTheirOffsets) {
  vm::ProgramHeader h;
  // In two's complement -2 is stored as FE FF, which shows that main is kept as a signed 16-bit
  // value. The other fields are built from bytes counting up from 3, so a swapped field or byte
  // order shows at once.
  h.main = -2;
  h.numProc = 0x0304;
  h.NameIndxOffset = 0x08070605;
  h.IrCodeOffset = 0x0C0B0A09;
  h.name_pool_size = 0x0E0D;
  h.object_count = 0x100F;
  h.object_offset = 0x14131211;
  h.build_stamp = 0x18171615;
  uint8_t out[vm::kProgramHeaderSize];
  // Filling with 0xEE first proves that the encoder writes the zero bytes 24 to 31 itself and does
  // not rely on a cleared buffer.
  std::memset(out, 0xEE, sizeof out);
  vm::program_header_encode(h, out);
  const uint8_t want[32] = {0xFE, 0xFF, 0x04, 0x03, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                            0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
                            0x17, 0x18, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(out, want, 32));
  vm::ProgramHeader back;
  // The fields end at byte 24, and decoding works from kProgramHeaderReadSize bytes without
  // needing the zero tail.
  ASSERT_TRUE(vm::program_header_decode({out, vm::kProgramHeaderReadSize}, &back).ok());
  EXPECT_EQ(back.main, -2);
  EXPECT_EQ(back.numProc, 0x0304);
  EXPECT_EQ(back.NameIndxOffset, 0x08070605u);
  EXPECT_EQ(back.IrCodeOffset, 0x0C0B0A09u);
  EXPECT_EQ(back.name_pool_size, 0x0E0D);
  EXPECT_EQ(back.object_count, 0x100F);
  EXPECT_EQ(back.object_offset, 0x14131211u);
  EXPECT_EQ(back.build_stamp, 0x18171615u);
}

TEST(ProgramImage, HeaderShorterThanWhatIsReadIsRefused) {
  uint8_t bytes[vm::kProgramHeaderReadSize] = {};
  vm::ProgramHeader h;
  EXPECT_EQ(vm::program_header_decode({bytes, sizeof bytes - 1}, &h).code, Code::Corrupt);
  // Zeros everywhere are accepted, since decoding the header checks only its length. Whether main
  // and the offsets make sense is judged by program_image_decode.
  EXPECT_TRUE(vm::program_header_decode({bytes, sizeof bytes}, &h).ok());
}

// For n procedures the columns start at 0, 4n, 6n, 8n, 10n and 14n, and the table ends at 18n.
// With n = 2 that gives 36 bytes.
TEST(ProgramImage, ProcInfoIsStoredColumnByColumn) {
  const vm::ProcInfo procs[] = {{0x11111111, 0x2222, 0x3333, 0x4444, 0x55555555, 0x66666666},
                                      {0xAAAAAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0xEEEEEEEE, 0x99999999}};
  std::vector<uint8_t> out;
  vm::proc_info_encode(procs, &out);
  ASSERT_EQ(out.size(), 2 * vm::kProcInfoBytesPerProc);
  // n = 2: pos at 0, size at 8, reallen at 12, fileno at 16, lineno at 20, filepos at 28.
  EXPECT_EQ(u32_at(out, 0), 0x11111111u);
  EXPECT_EQ(u32_at(out, 4), 0xAAAAAAAAu);
  EXPECT_EQ(u16_at(out, 8), 0x2222);
  EXPECT_EQ(u16_at(out, 10), 0xBBBB);
  EXPECT_EQ(u16_at(out, 12), 0x3333);
  EXPECT_EQ(u16_at(out, 14), 0xCCCC);
  EXPECT_EQ(u16_at(out, 16), 0x4444);
  EXPECT_EQ(u16_at(out, 18), 0xDDDD);
  EXPECT_EQ(u32_at(out, 20), 0x55555555u);
  EXPECT_EQ(u32_at(out, 24), 0xEEEEEEEEu);
  EXPECT_EQ(u32_at(out, 28), 0x66666666u);
  EXPECT_EQ(u32_at(out, 32), 0x99999999u);
  std::vector<vm::ProcInfo> back;
  ASSERT_TRUE(vm::proc_info_decode(out, 2, &back).ok());
  // The last column of the last procedure sits at the very end of the table, so a wrong stride or
  // column start would show here.
  EXPECT_EQ(back[1].filepos, 0x99999999u);
  EXPECT_EQ(back[0].reallen, 0x3333);
  // One byte less than n full entries is refused.
  EXPECT_EQ(vm::proc_info_decode({out.data(), out.size() - 1}, 2, &back).code, Code::Corrupt);
}

TEST(ProgramImage, EmbeddedObjectNameIsBoundedBothWays) {
  struct Case { const char* name; size_t length; bool ok; };
  // The name field is 80 bytes with its NUL included, so 79 characters are the most it can hold.
  const Case cases[] = {{"empty name", 0, true}, {"79 characters", 79, true}, {"80 characters", 80, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm::EmbeddedObject o{std::string(c.length, 'N'), 0x01020304, 0x0A0B0C0D};
    uint8_t rec[vm::kEmbeddedObjectSize];
    const platform::Status s = vm::embedded_object_encode(o, rec);
    ASSERT_EQ(s.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(s.code, Code::TooLong);
      continue;
    }
    // The NUL has to follow the name directly, because the decoder ends the name at the first one.
    EXPECT_EQ(rec[c.length], 0);
    vm::EmbeddedObject back;
    ASSERT_TRUE(vm::embedded_object_decode(rec, &back).ok());
    EXPECT_EQ(back.objName, o.objName);
    EXPECT_EQ(back.offset, 0x01020304u);
    EXPECT_EQ(back.len, 0x0A0B0C0Du);
  }
}

TEST(ProgramImage, EmbeddedObjectFromFileNeedsItsNulInsideTheField) {
  std::vector<uint8_t> rec(vm::kEmbeddedObjectSize, 'Q');
  vm::EmbeddedObject o;
  // With 'Q' in each byte the name field has no NUL, and the decoder must stop at the end of the
  // field instead of running on into the offset and length.
  EXPECT_EQ(vm::embedded_object_decode(rec, &o).code, Code::Corrupt);
  // A NUL in the last byte of the field is enough to make it valid; the one at index 3 then cuts
  // the name to three characters.
  rec[79] = 0;
  rec[3] = 0;  // bytes after the first NUL are not read
  ASSERT_TRUE(vm::embedded_object_decode(rec, &o).ok());
  EXPECT_EQ(o.objName, "QQQ");
  EXPECT_EQ(vm::embedded_object_decode({rec.data(), rec.size() - 1}, &o).code, Code::Corrupt);
}

TEST(ProgramImage, NameIndexOffsetsCountFromTheEndOfTheOffsetTable) {
  const std::string names[] = {"A", "BC", "MAIN.SC"};
  std::vector<uint8_t> out;
  ASSERT_TRUE(vm::name_index_encode(names, &out).ok());
  // The pool begins after the three 16-bit offsets. "A" and its NUL take 2 bytes, so "BC" starts
  // at 2, and its 3 bytes put "MAIN.SC" at 5.
  const std::vector<uint8_t> want = {0, 0, 2, 0, 5, 0, 'A', 0, 'B', 'C', 0, 'M', 'A', 'I', 'N', '.', 'S', 'C', 0};
  EXPECT_EQ(out, want);
  std::vector<std::string> back;
  ASSERT_TRUE(vm::name_index_decode(out, 3, &back).ok());
  EXPECT_EQ(back, std::vector<std::string>(std::begin(names), std::end(names)));
}

// Names must be upper case, not empty and strictly ascending, which also rules out duplicates. The
// encoder answers Invalid for a caller's bad input, while the decoder answers Corrupt for the same
// faults in stored bytes.
TEST(ProgramImage, NameIndexEncoderRefusesNamesTheLoaderCouldNotSearch) {
  struct Case { const char* name; std::vector<std::string> names; };
  const Case cases[] = {
      {"lower case", {"A", "b"}},
      {"out of order", {"B", "A"}},
      {"duplicate", {"A", "A"}},
      {"empty", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    EXPECT_EQ(vm::name_index_encode(c.names, &out).code, Code::Invalid);
  }
}

TEST(ProgramImage, NameIndexDecoderRefusesDamagedIndexes) {
  using B = std::vector<uint8_t>;
  struct Case { const char* name; B bytes; uint16_t n; };
  // Besides the encoder's rules the decoder checks bounds. In "offset past the pool" the pool has
  // 2 bytes, so offset 2 is the first one outside. In "same name twice" both offsets point at one
  // string, which fails the strict order.
  const Case cases[] = {
      {"offset table short", {0}, 1},
      {"offset past the pool", {2, 0, 'A', 0}, 1},
      {"name without NUL", {0, 0, 'A', 'B'}, 1},
      {"lower-case name", {0, 0, 'a', 0}, 1},
      {"names out of order", {0, 0, 2, 0, 'B', 0, 'A', 0}, 2},
      {"same name twice", {0, 0, 0, 0, 'A', 0}, 2},
      {"empty name", {0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    EXPECT_EQ(vm::name_index_decode(c.bytes, c.n, &names).code, Code::Corrupt);
  }
}

TEST(ProgramImage, CodeKeyRepeatsEveryTwentyBytesAndUndoesItself) {
  // The lengths lie around the 20-byte period: empty, one byte, one short of it, exact, one over,
  // and 45 for more than two full rounds.
  for (size_t len : {size_t(0), size_t(1), size_t(19), size_t(20), size_t(21), size_t(45)}) {
    SCOPED_TRACE(len);
    std::vector<uint8_t> plain(len, 0), coded(len, 0);
    vm::code_scramble(coded);
    // Input of equal bytes makes the repetition visible: byte 20 must come out like byte 0. The
    // loop does nothing for lengths up to 20.
    for (size_t i = 20; i < len; ++i) EXPECT_EQ(coded[i], coded[i - 20]);
    std::vector<uint8_t> text(len);
    for (size_t i = 0; i < len; ++i) text[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t> round = text;
    vm::code_scramble(round);
    // Empty input has nothing to change, so only longer input must differ after scrambling.
    if (len > 0) {
      EXPECT_NE(round, text);
    }
    vm::code_descramble(round);
    EXPECT_EQ(round, text);
  }
  std::vector<uint8_t> key(20, 0);
  vm::code_scramble(key);
  EXPECT_NE(key, std::vector<uint8_t>(20, 0));  // an all-zero key would store code in clear
}

// The header takes 32 bytes and two procedures take 36, so names start at 68. Two offsets and a
// pool of 10 bring the code to 82, and 3 code bytes bring the objects to 85. One 88-byte record
// and 2 data bytes make 175.
TEST(ProgramImage, EncoderLaysOutTheSmallImageByteForByte) {
  const std::vector<uint8_t> b = encode(small_image());
  // n = 2, P = 2 + 8, C = 3, m = 1: names at 68, code at 82, objects at 85.
  ASSERT_EQ(b.size(), 85u + 88 + 2);
  EXPECT_EQ(u16_at(b, 0), 1);
  EXPECT_EQ(u16_at(b, 2), 2);
  EXPECT_EQ(u32_at(b, 4), 68u);
  EXPECT_EQ(u32_at(b, 8), 82u);
  // The pool size leaves out the offset table: 2 bytes for "A" and 8 for "MAIN.SC", NULs included.
  EXPECT_EQ(u16_at(b, 12), 10);
  EXPECT_EQ(u16_at(b, 14), 1);
  EXPECT_EQ(u32_at(b, 16), 85u);
  EXPECT_EQ(u32_at(b, 20), 0x01020304u);
  for (size_t i = 24; i < 32; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(u32_at(b, 32), 0u);  // pos of A
  // small_image gave 0 here; the encoder put in 2, the length of the code of A.
  EXPECT_EQ(u32_at(b, 36), 2u);  // pos of MAIN.SC
  EXPECT_EQ(u16_at(b, 40), 2);   // sizes
  EXPECT_EQ(u16_at(b, 42), 1);
  EXPECT_EQ(u32_at(b, 52), 7u);  // lineno column at 32 + 10n
  EXPECT_EQ(u32_at(b, 64), 200u);  // filepos of the second procedure
  EXPECT_EQ(u16_at(b, 68), 0);
  EXPECT_EQ(u16_at(b, 70), 2);
  // The explicit length 10 is needed, because a string built from the bare literal would end at
  // the first NUL.
  EXPECT_EQ(std::string(b.begin() + 72, b.begin() + 82), std::string("A\0MAIN.SC\0", 10));
  // Each procedure starts at key position 0: both begin with the same plain byte.
  EXPECT_EQ(b[82], b[84]);
  // 0x1C is the plain byte, so the stored code must be scrambled.
  EXPECT_NE(b[82], 0x1C);
  EXPECT_EQ(std::string(b.begin() + 85, b.begin() + 90), std::string("X.DB\0", 5));
  // An object's offset counts from the end of the records, at 85 + 88 = 173, and not from the
  // start of the image.
  EXPECT_EQ(u32_at(b, 85 + 80), 0u);
  EXPECT_EQ(u32_at(b, 85 + 84), 2u);
  EXPECT_EQ(b[173], 'h');
  EXPECT_EQ(b[174], 'i');
}

TEST(ProgramImage, RoundTripKeepsEveryField) {
  ProgramImage im = small_image();
  // Position and length are again left at 0. The first object holds 2 bytes, so this one must come
  // back with offset 2.
  im.objects.push_back(vm::EmbeddedObject{"C:\\APP\\Y.DB", 0, 0});
  im.object_data.push_back({1, 2, 3});
  ProgramImage back;
  ASSERT_TRUE(vm::program_image_decode(encode(im), &back).ok());
  EXPECT_EQ(back.header.main, 1);
  EXPECT_EQ(back.header.build_stamp, 0x01020304u);
  EXPECT_EQ(back.names, im.names);
  EXPECT_EQ(back.code, im.code);
  ASSERT_EQ(back.objects.size(), 2u);
  EXPECT_EQ(back.objects[1].objName, "C:\\APP\\Y.DB");
  EXPECT_EQ(back.objects[1].offset, 2u);
  EXPECT_EQ(back.object_data, im.object_data);
  EXPECT_EQ(back.procs[1].lineno, 9u);
  EXPECT_EQ(back.procs[1].fileno, 1);
}

TEST(ProgramImage, AnImageWithoutObjectsEndsWithItsCode) {
  ProgramImage im = small_image();
  im.objects.clear();
  im.object_data.clear();
  const std::vector<uint8_t> b = encode(im);
  // With no records to point at, the object offset equals the size of the image, and the decoder
  // must accept an offset that lies exactly at the end.
  EXPECT_EQ(u32_at(b, 16), b.size());
  ProgramImage back;
  EXPECT_TRUE(vm::program_image_decode(b, &back).ok());
}

TEST(ProgramImage, EncoderRefusesWhatItCannotWrite) {
  // The lambdas capture nothing, which lets them convert to a plain function pointer.
  struct Case { const char* name; void (*damage)(ProgramImage&); Code want; };
  // Sizes are stored in 16 bits, so 65535 code bytes are the limit and 65536 is one too many. An
  // 80-character object name leaves no room for its NUL.
  const Case cases[] = {
      {"main past the procedures", [](ProgramImage& im) { im.header.main = 2; }, Code::Invalid},
      {"negative main", [](ProgramImage& im) { im.header.main = -1; }, Code::Invalid},
      {"code list short", [](ProgramImage& im) { im.code.pop_back(); }, Code::Invalid},
      {"object data missing", [](ProgramImage& im) { im.object_data.clear(); }, Code::Invalid},
      {"code over 16 bits", [](ProgramImage& im) { im.code[0].resize(65536); }, Code::TooLong},
      {"object name too long", [](ProgramImage& im) { im.objects[0].objName.assign(80, 'X'); }, Code::TooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh image for each row keeps one row's damage out of the next.
    ProgramImage im = small_image();
    c.damage(im);
    std::vector<uint8_t> out;
    EXPECT_EQ(vm::program_image_encode(im, &out).code, c.want);
  }
}

TEST(ProgramImage, DecoderRefusesDamagedImages) {
  // Offsets in the small image: columns at 32, names at 68, code at 82, objects at 85.
  struct Case { const char* name; void (*damage)(std::vector<uint8_t>&); const char* what; };
  // Several rows sit right on a limit: name offset 10 in a pool of 10, object length 3 with 2
  // bytes left. Two records would need 176 bytes from 85 on, more than the image has. A code
  // position of 0xFFFFFFFF would wrap in 32-bit arithmetic once the size is added and could then
  // seem to lie inside the image.
  const Case cases[] = {
      {"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(23); }, "program header is short"},
      {"procedure count past the end", [](std::vector<uint8_t>& b) { put_u16(b, 2, 60000); },
       "procedure table runs past the end"},
      {"main past the procedures", [](std::vector<uint8_t>& b) { put_u16(b, 0, 2); }, "main procedure out of range"},
      {"negative main", [](std::vector<uint8_t>& b) { put_u16(b, 0, 0xFFFF); }, "main procedure out of range"},
      {"name index past the end", [](std::vector<uint8_t>& b) { put_u32(b, 4, uint32_t(b.size()) - 3); },
       "name index runs past the end"},
      {"name pool size past the end", [](std::vector<uint8_t>& b) { put_u16(b, 12, 0xFFFF); },
       "name index runs past the end"},
      {"name offset past the pool", [](std::vector<uint8_t>& b) { put_u16(b, 70, 10); }, "name offset past the pool"},
      {"code offset past the end", [](std::vector<uint8_t>& b) { put_u32(b, 8, 0xFFFFFFF0u); },
       "procedure code runs past the end"},
      {"code size past the end", [](std::vector<uint8_t>& b) { put_u16(b, 42, 0xFFFF); },
       "procedure code runs past the end"},
      {"code position wraps", [](std::vector<uint8_t>& b) { put_u32(b, 36, 0xFFFFFFFFu); },
       "procedure code runs past the end"},
      {"object records past the end", [](std::vector<uint8_t>& b) { put_u16(b, 14, 2); },
       "object records run past the end"},
      {"object length past the end", [](std::vector<uint8_t>& b) { put_u32(b, 85 + 84, 3); },
       "embedded object runs past the end"},
      {"object offset past the end", [](std::vector<uint8_t>& b) { put_u32(b, 85 + 80, 0xFFFFFFFFu); },
       "embedded object runs past the end"},
      {"object name without NUL", [](std::vector<uint8_t>& b) { std::memset(b.data() + 85, 'Z', 80); },
       "embedded object name has no end"},
      {"cut before the object bytes", [](std::vector<uint8_t>& b) { b.pop_back(); },
       "embedded object runs past the end"},
  };
  const std::vector<uint8_t> good = encode(small_image());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = good;
    c.damage(b);
    ProgramImage im;
    const platform::Status s = vm::program_image_decode(b, &im);
    EXPECT_EQ(s.code, Code::Corrupt);
    // The code is Corrupt in every row, so only the text shows that the intended check refused the
    // image. Changing the order of checks or a wording in the decoder can therefore break rows
    // here.
    EXPECT_STREQ(s.what, c.what);
  }
}

TEST(ProgramImage, DecoderRefusesProceduresThatTogetherOutgrowTheImage) {
  // Every procedure claims the same bytes: each fits, all together cannot.
  ProgramImage im;
  // Eight procedures of 40 bytes give 320 bytes of code, starting at 208 in an image of 528: 32
  // for the header, 144 for the columns and 32 for the names.
  im.header.main = 0;
  for (char c = 'A'; c <= 'H'; ++c) {
    im.names.push_back(std::string(1, c));
    im.procs.push_back({});
    im.code.push_back(std::vector<uint8_t>(40, 0x1C));
  }
  std::vector<uint8_t> b = encode(im);
  // Each size becomes 320, reaching from the start of the code to the end of the image. The size
  // column begins after eight 4-byte positions.
  for (size_t i = 0; i < 8; ++i) put_u16(b, 32 + 4 * 8 + 2 * i, uint16_t(b.size() - u32_at(b, 8)));
  // With position 0 each procedure fits by itself, so only the sum, 8 * 320 = 2560 against 528,
  // can be refused. Without that check, copying out each procedure's code could take many times
  // the size of the file.
  for (size_t i = 0; i < 8; ++i) put_u32(b, 32 + 4 * i, 0);
  ProgramImage back;
  const platform::Status s = vm::program_image_decode(b, &back);
  EXPECT_EQ(s.code, Code::Corrupt);
  EXPECT_STREQ(s.what, "procedure code larger than the image");
}

TEST(ProgramImage, ExecutableFindsItsImageThroughTheLastFourBytes) {
  const std::vector<uint8_t> image = encode(small_image());
  // The layout is 300 filler bytes, the image and the trailer, whose value is the distance from
  // the start of the file to the image.
  std::vector<uint8_t> exe(300 + image.size() + vm::kExecutableTrailerSize, 0x90);
  std::memcpy(exe.data() + 300, image.data(), image.size());
  vm::executable_trailer_encode(300, exe.data() + 300 + image.size());
  EXPECT_EQ(u32_at(exe, exe.size() - 4), 300u);
  std::span<const uint8_t> inner;
  ASSERT_TRUE(vm::executable_image(exe, &inner).ok());
  // The trailer is not part of the image, so the span must end before it.
  ASSERT_EQ(inner.size(), image.size());
  ProgramImage back;
  ASSERT_TRUE(vm::program_image_decode(inner, &back).ok());  // offsets count from the image start
  EXPECT_EQ(back.object_data[0], (std::vector<uint8_t>{'h', 'i'}));
}

TEST(ProgramImage, ExecutableWithABadTrailerIsRefused) {
  struct Case { const char* name; size_t body; uint32_t offset; bool ok; };
  // With a body of 100 bytes, offset 76 leaves 24 for the header and is the last one accepted. The
  // body is all zeros, which shows that executable_image checks only for room and leaves the
  // content to program_image_decode.
  const Case cases[] = {
      {"offset leaves a full header", 100, 76, true},
      {"offset leaves 23 bytes", 100, 77, false},
      {"offset past the body", 100, 101, false},
      {"offset far past", 100, 0xFFFFFFFFu, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> exe(c.body + 4, 0);
    put_u32(exe, c.body, c.offset);
    std::span<const uint8_t> inner;
    EXPECT_EQ(vm::executable_image(exe, &inner).ok(), c.ok);
  }
  std::span<const uint8_t> inner;
  // Three bytes cannot even hold the trailer, so the size must be checked before the last four
  // bytes are read.
  const uint8_t three[3] = {};
  EXPECT_EQ(vm::executable_image(three, &inner).code, Code::Corrupt);
}

}  // namespace

namespace {

std::vector<uint8_t> read_seed(const char* name) {
  // Binary mode keeps the bytes free of newline translation. A seed that cannot be opened yields
  // an empty vector, which the decoder refuses, so a missing file fails the test.
  std::ifstream in(std::string(DUV_SOURCE_DIR) + "/tests/corpus/program_image/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The seeds were laid out by a separate writer from the layout table alone,
// so the decoder is checked against more than its own encoder.
TEST(ProgramImage, DecodesImagesLaidOutByAnotherWriter) {
  vm::ProgramImage im;
  ASSERT_TRUE(vm::program_image_decode(read_seed("two_procs_one_object.bin"), &im).ok());
  EXPECT_EQ(im.names, (std::vector<std::string>{"A", "MAIN.SC"}));
  EXPECT_EQ(im.header.build_stamp, 7u);
  EXPECT_EQ(im.procs[1].lineno, 2u);
  ASSERT_EQ(im.objects.size(), 1u);
  EXPECT_EQ(im.objects[0].objName, "X.DB");
  EXPECT_EQ(im.object_data[0], (std::vector<uint8_t>{'h', 'i'}));
  // The bytes need a named variable because inner is only a view into them; a temporary would be
  // gone before the decode below.
  const std::vector<uint8_t> exe = read_seed("executable.bin");
  std::span<const uint8_t> inner;
  ASSERT_TRUE(vm::executable_image(exe, &inner).ok());
  ASSERT_TRUE(vm::program_image_decode(inner, &im).ok());
  // im still held the first image. A count of 2 and not 4 shows that decoding replaces the old
  // names instead of adding to them.
  EXPECT_EQ(im.names.size(), 2u);
}

}  // namespace

namespace {

// Random images encode and decode back to themselves; the seed is printed
// and can be given through DUV_SEED.
TEST(ProgramImage, RandomImagesRoundTrip) {
  const unsigned seed = test_support::test_seed("ProgramImage");
  // Shown only when a check fails, so that the failing run can be repeated with the same seed.
  SCOPED_TRACE(seed);
  std::mt19937 rng(seed);
  for (int round = 0; round < 200; ++round) {
    vm::ProgramImage im;
    const size_t n = 1 + rng() % 12;
    // The set keeps the names unique and in ascending order, as the encoder requires. Letters A to
    // Z and lengths from 1 to 9 satisfy its other rules, and a repeated name just makes the loop
    // draw again.
    std::set<std::string> names;
    while (names.size() < n) {
      std::string s(1 + rng() % 9, 'A');
      for (char& c : s) c = char('A' + rng() % 26);
      names.insert(s);
    }
    im.names.assign(names.begin(), names.end());
    im.header.main = int16_t(rng() % n);
    im.header.build_stamp = uint32_t(rng());
    for (size_t i = 0; i < n; ++i) {
      im.procs.push_back({0, 0, 0, uint16_t(rng()), uint32_t(rng()), uint32_t(rng())});
      // Up to 69 bytes, so procedures without code and ones longer than the 20-byte key both
      // occur.
      std::vector<uint8_t> code(rng() % 70);
      for (auto& b : code) b = uint8_t(rng());
      im.code.push_back(code);
    }
    for (size_t i = 0, m = rng() % 4; i < m; ++i) {
      im.objects.push_back({"OBJ" + std::to_string(i) + ".DB", 0, 0});
      // From none to 49 bytes, so objects without data are covered too.
      im.object_data.push_back(std::vector<uint8_t>(rng() % 50, uint8_t(i)));
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(vm::program_image_encode(im, &bytes).ok()) << "round " << round;
    vm::ProgramImage back;
    ASSERT_TRUE(vm::program_image_decode(bytes, &back).ok()) << "round " << round;
    EXPECT_EQ(back.names, im.names);
    EXPECT_EQ(back.code, im.code);
    EXPECT_EQ(back.object_data, im.object_data);
    EXPECT_EQ(back.header.main, im.header.main);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(back.procs[i].lineno, im.procs[i].lineno);
      EXPECT_EQ(back.procs[i].filepos, im.procs[i].filepos);
      EXPECT_EQ(back.procs[i].fileno, im.procs[i].fileno);
      // The input left both fields at 0, so there is nothing to compare them with; the rule is
      // that the encoder stores the code length in each.
      EXPECT_EQ(back.procs[i].reallen, back.procs[i].size);
    }
    // Cutting the image anywhere is refused, never read past.
    const size_t cut = rng() % bytes.size();
    // cut is smaller than the full size, so at least the last byte is missing. That must be
    // refused even when the image ends in an empty object or an empty procedure.
    EXPECT_FALSE(vm::program_image_decode({bytes.data(), cut}, &back).ok()) << "cut at " << cut;
  }
}

}  // namespace
