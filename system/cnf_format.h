// system/cnf_format.h: the byte layout of the system resource file and the
// encode/decode helpers that its reader (system/cnf_*.cpp) and its builder
// (resources/cnf_*.cpp) share, so the two can never drift apart.
//
// All numbers are little-endian.
//
// Header (kCnfHeaderSize = 1,270 bytes at offset 0):
//   offset size meaning
//   0      2    magic, 1A1Ah
//   2      2    version, 5
//   4      4    total_size: 1,270 + the sizes of every counted directory slot
//   8      16   label bytes; they enter the checksum and nothing else
//   24     2    checksum (see cnf_header_checksum)
//   26     2    common_count: common slots, at most 40
//   28     2    bank_size: slots per bank, at most 100
//   30     2    bank_count: banks, at most 40
//   32     2    not used
//   34     2    largest size of entry 26 over all banks
//   36     2    not used
//   38     2    largest size of entry 28 over all banks
//   40     2    not used
//   42     2    largest size of entry 30 over all banks
//   44     2    not used
//   46     200  100 u16 sizes of the menu buffers of entry 27, ended by a 0
//   246    1024 directory: 128 slots of (u32 file offset, u32 size)
// The counted slots are 0 .. common_count + bank_size * bank_count - 1.
// Entries 0-24 are common and live in slot n; entry n above 24 lives in slot
// n + 31 * bank, and the program always reads bank 0.
//
// Text table (entries 8, 30, 31; entry 29 without its own count):
//   u16 count N; N index records of 3 bytes (u16 offset counted from the end
//   of the index, u8 length); the pool. Texts carry no terminator and are
//   scrambled byte by byte with kCnfScrambleKey.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

constexpr uint16_t kCnfMagic = 0x1A1A;
constexpr uint16_t kCnfVersion = 5;
constexpr uint32_t kCnfHeaderSize = 1270;
constexpr size_t kCnfLabelOffset = 8;
constexpr size_t kCnfLabelSize = 16;
constexpr size_t kCnfChecksumOffset = 24;
constexpr size_t kCnfCommonCountOffset = 26;
constexpr size_t kCnfBankSizeOffset = 28;
constexpr size_t kCnfBankCountOffset = 30;
constexpr size_t kCnfLargest26Offset = 34;
constexpr size_t kCnfLargest28Offset = 38;
constexpr size_t kCnfLargest30Offset = 42;
constexpr size_t kCnfMenuSizesOffset = 46;
constexpr int kCnfMenuSizeSlots = 100;
constexpr size_t kCnfDirectoryOffset = 246;
constexpr int kCnfDirectorySlots = 128;
constexpr int kCnfMaxCommonCount = 40;
constexpr int kCnfMaxBankSize = 100;
constexpr int kCnfMaxBankCount = 40;
constexpr int kCnfLastCommonEntry = 24;
constexpr int kCnfBankStride = 31;
constexpr int kCnfLastEntry = 31;   // the highest entry number the program reads
constexpr size_t kCnfTextIndexRecord = 3;
constexpr size_t kCnfMaxTextLength = 255;

// The label our builder writes into bytes 8-23.
constexpr char kCnfLabel[kCnfLabelSize + 1] = "DUVUVAV RESOURCE";

// The key byte every text of entries 8, 29, 30 and 31 is XORed with. This is
// obfuscation only, to keep texts from showing in a plain dump of the file;
// it protects nothing, and nothing may rely on it as a secret.
constexpr uint8_t kCnfScrambleKey = 0x5A;

// Entry numbers, never renumber: they are positions in the file.
enum CnfEntry : int {
  kCnfEntryParameters = 1,
  kCnfEntryFunctions = 2,
  kCnfEntryKeywords = 3,
  kCnfEntryCollation = 4,
  kCnfEntryDrivers = 5,
  kCnfEntryStartupMessages = 8,
  kCnfEntryGraph1 = 23,
  kCnfEntryGraph2 = 24,
  kCnfEntryConfig = 25,
  kCnfEntryChoices = 26,
  kCnfEntryMenus = 27,
  kCnfEntryTextList = 28,
  kCnfEntryMessages = 29,
  kCnfEntryTextPool = 30,
  kCnfEntryNumberedTexts = 31,
};

// Fixed sizes and framing of the entries.
constexpr size_t kCnfParameterBytes = 240;        // entry 1: sixty u32 words at least
constexpr size_t kCnfSettingsItemSize = 18;       // min u32, max u32, name[10]
constexpr size_t kCnfItemNameSize = 10;
constexpr size_t kCnfFunctionFixedBytes = 9;      // entry 2: bytes outside its counted parts
constexpr size_t kCnfKeywordFixedBytes = 13;      // entry 3: the same
constexpr size_t kCnfKeywordRecordSize = 6;
constexpr size_t kCnfCollationSetSize = 1536;
constexpr int kCnfCollationSets = 4;
constexpr size_t kCnfGraph1Size = 2048;
constexpr size_t kCnfGraph2Size = 4096;
constexpr int kCnfMaxListTexts = 20;              // entry 28
constexpr size_t kCnfDriverCodeOffset = 788;      // entry 5: driver code starts here
constexpr int kCnfDriverRecords = 65;             // entry 5: driver numbers 0..64
constexpr int kCnfMinMessageCount = 820;          // the builder's floor for entry 29

// The slot of entry n in bank 0, or -1 when n is no entry number.
int cnf_entry_slot(int n, int bank = 0);

// The 16-bit sum that must equal the checksum at offset 24. Our reading of
// "version, magic, total_size and the sixteen bytes at 8 to 23": magic and
// version as u16 values, total_size as its low and its high u16 half, and
// each of the sixteen bytes as one byte value; the sum wraps at 16 bits.
uint16_t cnf_header_checksum(const uint8_t* header);

// Little-endian access. The putters append to a growing image.
uint16_t cnf_get_u16(const uint8_t* p);
uint32_t cnf_get_u32(const uint8_t* p);
void cnf_put_u8(std::vector<uint8_t>* out, uint8_t v);
void cnf_put_u16(std::vector<uint8_t>* out, uint16_t v);
void cnf_put_u32(std::vector<uint8_t>* out, uint32_t v);
void cnf_set_u16(std::vector<uint8_t>* out, size_t at, uint16_t v);
void cnf_set_u32(std::vector<uint8_t>* out, size_t at, uint32_t v);

// A bounded reader over one entry's bytes: a read past the end yields 0 and
// clears ok, so a parser checks ok once after a run of reads.
struct CnfCursor {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool ok = true;
};
CnfCursor cnf_cursor(const std::vector<uint8_t>& bytes);
uint8_t cnf_take_u8(CnfCursor* c);
uint16_t cnf_take_u16(CnfCursor* c);
uint32_t cnf_take_u32(CnfCursor* c);
// Skips n bytes; answers where they began (clears ok when they don't fit).
size_t cnf_take_bytes(CnfCursor* c, size_t n);
size_t cnf_left(const CnfCursor& c);

// XOR with the key, in place (its own inverse).
void cnf_scramble(uint8_t* p, size_t n);

// Text tables. The encoder answers false when a text is longer than 255
// bytes or the pool outgrows its u16 offsets; identical texts share bytes.
bool cnf_encode_text_table(const std::vector<std::string>& texts, bool with_count, std::vector<uint8_t>* out);

enum class CnfTextFault : uint8_t { None, IndexTruncated, TextPastPool };
// Decodes count records starting at the cursor (the count already taken),
// with the pool running to the end of the cursor's bytes.
CnfTextFault cnf_decode_text_table(CnfCursor* c, size_t count, std::vector<std::string>* out);

}  // namespace sys
