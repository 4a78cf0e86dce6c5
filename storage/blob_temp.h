// storage/blob_temp.h: the .XX copy of a table's old memo and BLOB values,
// kept for undo. Layout atop storage/blob_temp.cpp.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/status.h"
#include "storage/memo_file.h"

namespace storage {

constexpr uint32_t kBlobTempMaxPosition = 0xFFFFFF;   // a reference holds 24 bits of it
constexpr uint8_t kBlobTempSavedMark = 0x80;          // byte 7 of a saved reference

// Appends a value to the copy's bytes and points the reference at it.
platform::Status blob_temp_append(std::vector<uint8_t>* xx, const uint8_t* value, uint32_t length, BlobRef* ref);
// The value a saved reference points at, every bound checked.
platform::Status blob_temp_read(const std::vector<uint8_t>& xx, const BlobRef& ref, std::vector<uint8_t>* out);

}  // namespace storage
