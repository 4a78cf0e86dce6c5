// system/video_directory.h: the shape check of the screen-driver directory
// (entry 5 of the resource file). The drivers' code is never loaded or run:
// the directory is only checked so that a damaged file is refused clearly.
// Layout table in system/video_directory.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/status.h"

namespace sys {

constexpr size_t kDriverCodeBase = 788;   // drivers' code starts here in the entry
constexpr size_t kDriverRecordBase = 16;  // 6-byte driver records start here
constexpr int kDriverRecordCount = int((kDriverCodeBase - kDriverRecordBase) / 6);

// The DOS block size the adapter's drivers need, from the directory's five sizes.
unsigned driver_block_size(const uint8_t* entry, int adapter);
// Checks the directory and the record of driver n for an adapter: the
// record and the code lie inside the entry, the code fits the adapter's
// block and holds the information block.
platform::Status video_check_driver_directory(const uint8_t* entry, size_t size, int adapter, int driver);

}  // namespace sys
