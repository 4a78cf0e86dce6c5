// vm/program_image.h: the linked program image (.TLN, .DLM, or appended
// to an executable) as records, with byte-exact encoding and bounded decoding.
// The byte layout is the table atop compiler/program_image.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace vm {

constexpr size_t kProgramHeaderSize = 32;      // what the writer puts down
constexpr size_t kProgramHeaderReadSize = 24;  // what a reader needs: bytes 24-31 are never read
constexpr size_t kProcInfoBytesPerProc = 18;   // the six columns: 4 + 2 + 2 + 2 + 4 + 4
constexpr size_t kEmbeddedObjectSize = 88;
constexpr size_t kEmbeddedNameField = 80;      // objName, NUL included
constexpr size_t kEmbeddedNameLimit = kEmbeddedNameField - 1;
constexpr size_t kExecutableTrailerSize = 4;   // u32 image offset, the executable's last bytes

struct ProgramHeader {
  int16_t main = 0;              // procedure number of the main procedure
  uint16_t numProc = 0;          // procedure count n
  uint32_t NameIndxOffset = 0;   // offset of the name index from the image start
  uint32_t IrCodeOffset = 0;     // start of the code area; every pos is counted from here
  uint16_t name_pool_size = 0;   // bytes of the name pool P
  uint16_t object_count = 0;     // embedded objects m
  uint32_t object_offset = 0;    // offset of the EmbeddedObject records
  uint32_t build_stamp = 0;      // the writing system's build stamp; the loader compares it
};

// One procedure; on disk it is one entry of each of six columns.
struct ProcInfo {
  uint32_t pos = 0;       // code position relative to IrCodeOffset
  uint16_t size = 0;      // code size
  uint16_t reallen = 0;   // real length (written equal to size)
  uint16_t fileno = 0;    // object-file number
  uint32_t lineno = 0;    // line of the definition
  uint32_t filepos = 0;   // source position of the definition
};

struct EmbeddedObject {
  std::string objName;    // at most kEmbeddedNameLimit characters
  uint32_t offset = 0;    // counted from the end of the records
  uint32_t len = 0;
};

// A whole image, code kept plain (the image stores it scrambled).
struct ProgramImage {
  ProgramHeader header;                          // offsets are recomputed by the encoder
  std::vector<ProcInfo> procs;                   // pos and size are recomputed by the encoder
  std::vector<std::string> names;                // upper case, sorted in byte order
  std::vector<std::vector<uint8_t>> code;        // one per procedure, plain
  std::vector<EmbeddedObject> objects;           // offset and len are recomputed by the encoder
  std::vector<std::vector<uint8_t>> object_data; // one per object
};

void program_header_encode(const ProgramHeader& h, uint8_t out[kProgramHeaderSize]);
platform::Status program_header_decode(std::span<const uint8_t> bytes, ProgramHeader* out);

// The six columns of n procedures, column by column.
void proc_info_encode(std::span<const ProcInfo> procs, std::vector<uint8_t>* out);
platform::Status proc_info_decode(std::span<const uint8_t> bytes, uint16_t n, std::vector<ProcInfo>* out);

platform::Status embedded_object_encode(const EmbeddedObject& o, uint8_t out[kEmbeddedObjectSize]);
platform::Status embedded_object_decode(std::span<const uint8_t> bytes, EmbeddedObject* out);

// The name index: n u16 offsets counted from the end of the offset table,
// then the pool of NUL-terminated upper-case names in byte order.
platform::Status name_index_encode(std::span<const std::string> names, std::vector<uint8_t>* out);
platform::Status name_index_decode(std::span<const uint8_t> bytes, uint16_t n, std::vector<std::string>* out);

// The code key: obfuscation of stored code only. The key is fixed and ships
// with every copy of the program, so it protects nothing.
void code_scramble(std::span<uint8_t> buffer);
void code_descramble(std::span<uint8_t> buffer);

platform::Status program_image_encode(const ProgramImage& image, std::vector<uint8_t>* out);
// Checks every offset, count and length against the bytes before use.
platform::Status program_image_decode(std::span<const uint8_t> bytes, ProgramImage* out);

// An executable carrying an image: the image, then its u32 offset.
void executable_trailer_encode(uint32_t image_offset, uint8_t out[kExecutableTrailerSize]);
// The image inside a whole executable's bytes.
platform::Status executable_image(std::span<const uint8_t> file, std::span<const uint8_t>* image);

}  // namespace vm
