// compiler/object_file.h: the object file (.OB) of one compiled script: its
// procedures, the names it calls and their code. Byte layout: the table atop
// compiler/object_file.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"

namespace compiler {

constexpr size_t kObjectHeaderSize = 12;
constexpr size_t kObjectStampBytes = 10;  // what the freshness check reads
constexpr size_t kObjectEntryTail = 16;   // bytes of an entry after its name

// One procedure of a compiled script; the script's own code is one of them,
// named after the file with its extension ("MAIN.SC").
struct ObjectProc {
  std::string name;            // upper case
  uint16_t markers = 0;        // statement markers (1Dh, 64h) in the code
  uint32_t line = 0;           // line of its definition (the last line for the script)
  uint32_t source_pos = 0;     // source offset of that line plus the token's column
  std::vector<uint8_t> code;   // plain, markers at full length
};

struct ObjectImport {
  std::string name;            // as written in the call, upper case
  uint32_t line = 0;           // line of the first call
};

// A compiled unit as the statement compiler hands it over, and an object file
// as read back (procedures then in name order, code_offset filled).
struct ObjectFile {
  uint32_t build_stamp = 0;
  std::vector<ObjectProc> procs;
  std::vector<ObjectImport> imports;  // order of first call: a call's reference is its index here
  std::vector<uint32_t> code_offset;  // decode only: each procedure's offset in the code area
};

// The file's bytes: procedures sorted by name in byte order, code scrambled.
// Refused (Code::TooLong) when a count or a procedure's code passes 16 bits,
// or a name holds a NUL.
platform::Status object_encode(const ObjectFile& unit, std::vector<uint8_t>* out);
// Every offset, count and length is checked before use; the code comes back
// plain. Each failure has its own text.
platform::Status object_decode(std::span<const uint8_t> bytes, ObjectFile* out);
// The first bytes of a file hold this program's stamp.
bool object_stamp_matches(std::span<const uint8_t> first, uint32_t build_stamp);

}  // namespace compiler
