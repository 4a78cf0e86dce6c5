// compiler/program_header_check.h: the IDE's look at a linked program's
// header before its Run command loads it: the header is taken over only when
// the loader can hold what it announces.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "vm/program_image.h"

namespace compiler {

using vm::ProgramHeader;

constexpr int kMsgProgramHeaderShort = 506;
constexpr int kMsgTooManyProcedures = 507;
constexpr int kMsgNameAreaTooLarge = 508;
constexpr int kMsgTooManyObjects = 509;
constexpr int kMsgBuildStampDiffers = 643;
constexpr int kProgramHeaderRefused = -12;

struct LoaderCapacities {
  uint32_t procedures = 0;  // procedures the loader's tables hold
  uint32_t name_area = 0;   // bytes for the name index and pool (2n + P)
  uint32_t objects = 0;     // embedded-object records
};

// bytes: the start of the file as read. 0 with the header in *out when the
// program may run; -12 after message 506, 507, 508 or 509. A build stamp
// other than build_stamp is message 643 with the file name, and the check
// goes on.
int program_read_header(std::span<const uint8_t> bytes, std::string_view file_name, uint32_t build_stamp,
                        const LoaderCapacities& capacities, ProgramHeader* out);

}  // namespace compiler
