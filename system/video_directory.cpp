// system/video_directory.cpp: the shape check of the screen-driver directory.
//
// Entry 5 of the resource file:
// | offset | size | meaning |
// | 0      | 2    | u16: offset of the information block inside a driver, divided by 4 |
// | 2      | 2    | unused |
// | 4      | 10   | five u16 sizes: the DOS block for each adapter family (below) |
// | 14     | 2    | unused |
// | 16     | 6 n  | driver records: u32 offset of the code from byte 788, u16 code length |
// | 788    | ...  | the drivers' code |
// Block size by adapter: MDA the fifth size, CGA the third, Hercules the
// fourth, EGA the larger of the second and third, MCGA, VGA and SVGA the
// largest of the first three.
// The information block inside a driver: bytes 0 and 1 the mode's two
// parameters, u16 columns at 2, u16 rows at 4, the block's selector at 26.
#include "system/video_directory.h"

#include <algorithm>

namespace sys {

namespace {

constexpr size_t kInfoBlockSize = 28;  // through the selector word at 26

unsigned u16_at(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
unsigned u32_at(const uint8_t* p) { return u16_at(p) | u16_at(p + 2) << 16; }

}  // namespace

unsigned driver_block_size(const uint8_t* entry, int adapter) {
  auto size = [&](int i) { return u16_at(entry + 4 + 2 * i); };
  switch (adapter) {
    case 1: return size(4);
    case 2: return size(2);
    case 3: return size(3);
    case 5: return std::max(size(1), size(2));
    case 4:
    case 6:
    case 7: return std::max({size(0), size(1), size(2)});
    default: return 0;
  }
}

platform::Status video_check_driver_directory(const uint8_t* entry, size_t size, int adapter, int driver) {
  using platform::Code;
  using platform::fail;
  if (size < kDriverCodeBase) return fail(Code::Corrupt, "screen-driver directory is short");
  if (driver < 0 || driver >= kDriverRecordCount) return fail(Code::Invalid, "screen-driver number past the directory");
  const uint8_t* rec = entry + kDriverRecordBase + 6 * size_t(driver);
  uint64_t offset = u32_at(rec), length = u16_at(rec + 4);
  if (length == 0) return fail(Code::Corrupt, "screen driver is empty");
  if (kDriverCodeBase + offset + length > size) return fail(Code::Corrupt, "screen driver lies past the entry");
  if (length > driver_block_size(entry, adapter)) return fail(Code::Corrupt, "screen driver exceeds its block size");
  if (uint64_t(u16_at(entry)) * 4 + kInfoBlockSize > length)
    return fail(Code::Corrupt, "screen-driver information block lies past the driver");
  return {};
}

}  // namespace sys
