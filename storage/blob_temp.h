// storage/blob_temp.h: the .XX copy of a table's old memo and BLOB values,
// kept for undo, and the whole-record forms that move a record's values into
// it and back. Layout atop storage/blob_temp.cpp.
#pragma once
#include <cstdint>

#include "platform/status.h"
#include "storage/memo_file.h"

namespace storage {

constexpr uint32_t kBlobTempMaxPosition = 0xFFFFFF;   // a reference holds 24 bits of it
constexpr uint8_t kBlobTempSavedMark = 0x80;          // byte 7 of a saved reference

// Where the copy's bytes live: the table's logical file in the product,
// memory in tests. False on any failure.
struct TempDevice {
  void* ctx;
  bool (*read_at)(void* ctx, uint32_t pos, uint8_t* out, uint32_t n);
  bool (*write_at)(void* ctx, uint32_t pos, const uint8_t* in, uint32_t n);
  bool (*size)(void* ctx, uint32_t* bytes);
};

// Appends the value `ref` names in f to the copy (an empty copy first gets
// its "X"); *saved becomes ref with the record's position in bytes 4..6.
// A position past 24 bits is refused, leaving the copy as it was.
platform::Status blob_temp_append(const TempDevice& d, MemoFile* f, const BlobRef& ref, BlobRef* saved);
// Stores the value a saved reference points at into new space of f, every
// bound checked against the copy; *out names the new space.
platform::Status blob_temp_restore_value(const TempDevice& d, MemoFile* f, const BlobRef& saved, BlobRef* out);

// The same over open table t's .XX file (named like the table, created on
// first use) and its .MB; `ref` is the 10 bytes in a record.
platform::Status blob_temp_save(int16_t t, uint8_t* ref);
platform::Status blob_temp_restore(int16_t t, uint8_t* ref);
// Every memo or BLOB field of the record with a value in the .MB: saved to
// the copy, its space released, its reference marked saved (byte 7 0x80).
platform::Status blob_temp_save_record(int16_t t, uint8_t* record);
// Every saved field of the record gets its value back in new .MB space.
platform::Status blob_temp_restore_record(int16_t t, uint8_t* record);
// For every saved field of `record`: the value of the same field of `other`
// is released and the saved one restored into `record`.
platform::Status blob_temp_swap_record(int16_t t, uint8_t* record, uint8_t* other);
// Closes and deletes the table's copy: 0, or -1 (internal error 141).
int blob_temp_close(int16_t t);

}  // namespace storage
