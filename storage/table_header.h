// storage/table_header.h: the header at offset 0 of every .DB, .PX, .Xnn and
// .Ynn file: offsets of its fixed part, the field table after it, and the
// deep check a header must pass before anything trusts it. Layout table:
// storage/table_header.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace storage {

// Offsets of the fixed part (little-endian).
constexpr int kHdrRecordSize = 0;       // u16
constexpr int kHdrHeaderSize = 2;       // u16, a multiple of 2048: file offset of block 1
constexpr int kHdrFileType = 4;         // byte, TableFileType
constexpr int kHdrBlockKb = 5;          // byte, 1..4
constexpr int kHdrRecords = 6;          // u32
constexpr int kHdrBlocksUsed = 10;      // u16
constexpr int kHdrBlocksInFile = 12;    // u16
constexpr int kHdrFirstBlock = 14;      // u16
constexpr int kHdrLastBlock = 16;       // u16
constexpr int kHdrIndexField = 21;      // byte (.X)
constexpr int kHdrRootBlock = 30;       // u16 (index files)
constexpr int kHdrLevels = 32;          // byte (index files)
constexpr int kHdrFieldCount = 33;      // u16
constexpr int kHdrKeyFields = 35;       // u16
constexpr int kHdrCipherV4 = 37;        // u32; version 9: 0, 255, 0, 255
constexpr int kHdrSortOrder = 41;       // byte
constexpr int kHdrIndexStamp = 44;      // byte
constexpr int kHdrChangeCounter = 45;   // byte
constexpr int kHdrNewTableMark = 46;    // byte, 181
constexpr int kHdrXCounter = 47;        // byte (.X)
constexpr int kHdrTypesAddressEnd = 48; // u32, new tables: B + 2n (readers ignore it)
constexpr int kHdrTypesAddress = 52;    // u32, new tables: B, 88 in a .PX (readers ignore it)
constexpr int kHdrVersion = 57;         // byte, 4 or 9
constexpr int kHdrOlderTableRights = 59;  // 2 bytes, older layout: table and family rights 31, 15
constexpr uint8_t kOlderFamilyRights = 15;
constexpr int kHdrBlocksCopy = 58;      // u16, mirror of 12
constexpr int kHdrDataZero = 60;        // byte, 0 in every data table
constexpr int kHdrAuxPasswords = 61;    // byte
constexpr int kHdrTableRights = 62;     // byte
constexpr int kHdrFamilyRights = 63;    // byte
constexpr int kHdrStampV4 = 73;         // u32
constexpr int kHdrFreeList = 77;        // u16
constexpr int kHdrCountsStale = 79;     // byte
constexpr int kHdrContentsLength = 81;  // u16, 0 means 2048
constexpr int kHdrCaseFlag = 85;        // byte (.X)
constexpr int kHdrV9Marks = 86;         // 6 bytes: 32, 0, 9, 1, 9, 1
constexpr int kHdrCipherV9 = 92;        // u32
constexpr int kHdrFieldsPlusOne = 100;  // byte
constexpr int kHdrNamesEnd = 102;       // u16, new .DB: offset past the field names - 88 (.X: its low byte)
constexpr int kHdrLabelAt = 104;        // u16 (.X, .Y): offset of the label - 88
constexpr int kHdrV9Marks2 = 106;       // 4 bytes: 181, 1, 1, 1
constexpr int kHdrSortNameAt = 110;     // u16, new .DB: offset of the sort order name - 88 (.X: a byte)
constexpr int kHdrStamp1 = 112;         // u32
constexpr int kHdrStamp2 = 116;         // u32

constexpr int kHeaderFixedShort = 88;   // version 4 files; version 9 .PX and .Y
constexpr int kHeaderFixedLong = 120;   // version 9 data and .X files
constexpr int kHeaderUnit = 2048;       // header sizes are multiples of this
constexpr int kHeaderMaxContents = 60000;
constexpr int kTableNameBytes = 79;     // the NUL-padded table name in the header
constexpr int kFieldNameMax = 25;       // characters, without the NUL
constexpr int kMaxFields = 255;

// Header byte 4 (never renumber: stored in files).
enum class TableFileType : uint8_t {
  KeyedData = 0, PrimaryIndex = 1, UnkeyedData = 2, SecondarySingle = 3, SecondaryIndex = 4,
  SecondarySingleMaintained = 5, SecondaryComposite = 6, SecondaryIndexOld = 7, SecondaryCompositeMaintained = 8,
};

// The field type byte (never renumber).
enum class FieldTypeCode : uint8_t {
  Alpha = 1, Date = 2, Short = 3, Long = 4, Currency = 5, Number = 6, Memo = 12, Blob = 13, Unsupported = 14,
};

struct FieldDescriptor {
  uint8_t type;                    // FieldTypeCode
  uint8_t width;                   // stored bytes
  uint16_t offset;                 // in the record: the sum of the widths before it
  char name[kFieldNameMax + 1];    // NUL-terminated; empty in .PX and .Y files
  uint8_t index_info;              // version 9 .X files
  uint8_t rights;                  // 3 all, lowered by passwords
};

// What the deep check found: the layout of the header it accepted.
struct HeaderLayout {
  bool data = false;            // file type 0 or 2
  bool secondary = false;       // .X types 3, 5, 6, 8
  bool y_index = false;         // types 4 and 7
  int version = 0;
  int fixed = 0;                // 88 or 120
  int field_count = 0;
  int contents = 0;             // header contents length (byte 81, 0 read as 2048)
  int name_offset = 0;          // of the 79-byte table name
  int names_end = 0;            // just past the field names (data and .X), else past the table name
  uint32_t block_bytes = 0;
};

// True when a field of this type may have this width.
bool field_width_valid(uint8_t type, uint8_t width);

// Little-endian access to header bytes.
uint16_t hdr_u16(const uint8_t* h, int off);
uint32_t hdr_u32(const uint8_t* h, int off);
void hdr_put_u16(uint8_t* h, int off, uint16_t v);
void hdr_put_u32(uint8_t* h, int off, uint32_t v);

// The fixed part's length for a header starting with these bytes (at least 58).
int header_fixed_length(const uint8_t* h);

// Checks the first `size` header bytes of a file of `file_size` bytes and
// builds the field descriptors. Every count, length and offset is checked
// before it is used; a distinct `what` per failure. `fields` may be null.
platform::Status table_header_parse(const uint8_t* h, size_t size, uint64_t file_size, HeaderLayout* out,
                                    std::vector<FieldDescriptor>* fields);

// Offsets of a version 9 data header: just past the field names, and the
// whole contents length of an unenciphered one with that sort order name.
int header_fields_end(int n, const std::vector<std::string>& names);
int header_contents_length(int n, const std::vector<std::string>& names, std::string_view sort_order);

// The header size holding `contents` bytes: raised to a multiple of 2048.
int header_size_for(int contents);

}  // namespace storage
