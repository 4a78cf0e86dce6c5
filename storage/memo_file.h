// storage/memo_file.h: the .MB memo and BLOB file of a table: the 10-byte
// reference a record holds, the free-space index, allocation, values, freeing.
// The block layouts are tabled atop storage/memo_file_layout.cpp.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/status.h"

namespace storage {

constexpr uint32_t kMemoBlock = 4096;
constexpr uint32_t kMemoRunHead = 9;                      // type, count, length, modification
constexpr uint32_t kMemoRunFirstData = kMemoBlock - kMemoRunHead;  // 4087
constexpr uint32_t kMemoSmallMax = 2032;                 // longest value kept in a shared block
constexpr uint32_t kMemoUnit = 16;
constexpr uint32_t kMemoFirstUnit = 21;                  // units 21..255 form the data area
constexpr uint32_t kMemoUnits = 235;
constexpr uint32_t kMemoSlots = 64;
constexpr uint16_t kMemoHeaderCapacity = 673;
constexpr uint16_t kMemoIndexCapacity = 679;
constexpr uint8_t kMemoRunSlot = 0xFF;                    // location low byte of a run
constexpr uint32_t kMemoMaxRunBlocks = 0xFFFF;          // the run head's 16-bit count
constexpr uint32_t kMemoMaxLength = kMemoMaxRunBlocks * kMemoBlock - kMemoRunHead;
constexpr uint32_t kMemoFileLockOffset = 0xFFFFFFFEu;

// The reference at the end of a memo or BLOB field (little-endian on disk).
struct BlobRef {
  uint32_t location = 0;      // bits 8..31 block position >> 8, bits 0..7 slot or 0xFF
  uint32_t length = 0;        // bytes in the value
  uint16_t modification = 0;  // modification number given when stored
};
void blob_ref_decode(const uint8_t* p, BlobRef* out);
void blob_ref_encode(const BlobRef& r, uint8_t* p);
// 0 when the value is blank or lives in the record only.
uint32_t blob_ref_length(const BlobRef& r);
inline uint32_t blob_ref_block(const BlobRef& r) { return r.location & 0xFFFFFF00u; }
inline uint8_t blob_ref_slot(const BlobRef& r) { return static_cast<uint8_t>(r.location); }

// Where the bytes live: the table's logical file in the product, memory or a
// failing file in tests. Each call moves one whole block; false on failure.
struct MemoDevice {
  void* ctx;
  bool (*read_block)(void* ctx, uint32_t pos, uint8_t* block);
  bool (*write_block)(void* ctx, uint32_t pos, const uint8_t* block);
  bool (*size)(void* ctx, uint32_t* bytes);
  bool (*lock)(void* ctx, uint32_t offset);     // one byte; may be null when never shared
  void (*unlock)(void* ctx, uint32_t offset);
};

// An open .MB file: the device and the in-memory copies of the free-space
// lists (block 0 first, then each chained index block).
struct MemoFile {
  MemoDevice dev{};
  int16_t cache_file = -1;                   // key in the two-slot block cache; -1 bypasses it
  bool shared = false;                       // another user may change the file
  std::vector<std::vector<uint8_t>> lists;   // 4096-byte copies of block 0 and index blocks
  std::vector<uint32_t> list_pos;            // file position of each copy
  uint32_t last_block = 0;                   // number of the file's last block
  int internal_error = 0;                    // number of the last failure, 0 none
};

std::vector<uint8_t> memo_fresh_header();          // block 0 of an empty .MB
platform::Status memo_file_create(MemoFile* f);   // writes a fresh block 0
platform::Status memo_file_open(MemoFile* f);     // reads and checks block 0
platform::Status memo_index_load(MemoFile* f);
platform::Status memo_index_save(MemoFile* f);

// Space for a value of `length` bytes (> 0); fills the reference.
platform::Status memo_alloc(MemoFile* f, uint32_t length, BlobRef* ref);
platform::Status memo_free(MemoFile* f, BlobRef* ref);   // clears the reference
// Stores a whole value in new space / reads it back with every bound checked.
platform::Status memo_store(MemoFile* f, const uint8_t* data, uint32_t length, BlobRef* ref);
platform::Status memo_read(MemoFile* f, const BlobRef& ref, std::vector<uint8_t>* out);

// Sequential reading of one value block by block (blob_map_first and
// blob_map_next): each step hands out the next stretch of the value, at most
// one block's worth, copied out of the block so it outlives the cache slot.
struct MemoMap {
  uint32_t next_pos = 0;           // the following block of a run
  uint32_t left = 0;               // bytes of the value not yet handed out
  std::vector<uint8_t> block;      // the block `data` points into
  const uint8_t* data = nullptr;   // the stretch handed out last
  uint32_t size = 0;               // its length; 0 once the value is done
};
// Checks the reference against the file and hands out the first stretch.
platform::Status memo_map_first(MemoFile* f, const BlobRef& ref, MemoMap* m);
platform::Status memo_map_next(MemoFile* f, MemoMap* m);

// Where the bytes of a value being stored come from, n at a time in order;
// false when they cannot be had.
struct MemoSource {
  void* ctx;
  bool (*read)(void* ctx, uint8_t* out, uint32_t n);
};
// Stores `length` bytes from the source in new space; fills the reference.
platform::Status memo_store_from(MemoFile* f, uint32_t length, const MemoSource& src, BlobRef* ref);
// Gives the value `ref` names in `from` its own new space in `to` (which may
// be the same file), under the source value's lock.
platform::Status memo_copy_value(MemoFile* from, const BlobRef& ref, MemoFile* to, BlobRef* out);
// The file position of a value's data (run: block + 9; slot: block + 16 x
// its first unit), after every check memo_read makes.
platform::Status memo_data_position(MemoFile* f, const BlobRef& ref, uint32_t* pos);
// The value's first min(length, n) bytes, under its lock.
platform::Status memo_read_prefix(MemoFile* f, const BlobRef& ref, uint32_t n, std::vector<uint8_t>* out);

// Free space accounting, for checks: blocks in free runs, free units in
// shared-block entries, entries in use, index blocks.
struct MemoSpace {
  uint32_t free_run_blocks = 0;
  uint32_t shared_entries = 0;
  uint32_t shared_free_units = 0;
  uint32_t run_entries = 0;
  uint32_t index_blocks = 0;
};
platform::Status memo_space(MemoFile* f, MemoSpace* out);

// The two XOR sums stored at bytes 3 and 7 of a changed block.
void memo_block_checksum(uint8_t* block);

}  // namespace storage
