// storage/share/lock_file.h: the directory lock files ZOVODODE.LCK and
// DUVUVAV.LCK: their byte layout (written atop lock_file.cpp), opening and
// creating them safely between processes, the table list and the moving of
// lists and lock areas to the end of the file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace storage::share {

constexpr uint32_t kLockBlockSize = 1024;
constexpr uint32_t kHeaderCopySize = 110;      // DUVUVAV.LCK: the header's first bytes
constexpr uint32_t kAreaLockBase = 0x10000001;  // area lock of entry i: base + i
// Held shared by every open handle of a ZOVODODE.LCK, taken exclusively by a
// deleter: far from the bytes the protocol locks.
constexpr uint32_t kInUseByte = 0x40000000;
constexpr uint32_t kListHeadSize = 6;
constexpr uint32_t kListEntrySize = 20;
constexpr uint32_t kAreaHeadSize = 24;
constexpr uint32_t kTableLockSize = 12;
constexpr uint8_t kTableLockKind = 5;
constexpr int16_t kMovedMark = -3;              // size field of a block an area or list has left
constexpr size_t kListNameSize = 14;            // with its NUL: longer table names are refused
constexpr char kDirEntryName[] = "DUVUVAV";

// Header fields the protocol reads (offsets in lock_file.cpp).
struct LockHeader {
  uint8_t signature = 0;   // '#'
  uint16_t list_block = 0; // 0 while there is no table list
  uint16_t block_count = 0;
  uint8_t unshared = 0;
};
bool lock_header_decode(const uint8_t* p, uint32_t n, LockHeader* out);
void lock_header_build(uint8_t out[kLockBlockSize]);

struct ListEntry {
  uint16_t block = 0;      // first block of the entry's lock area
  std::string name;        // upper case, without directory or extension
};

// Opens dir + "ZOVODODE.LCK" (creating it whole, with DUVUVAV.LCK, when it
// is missing) and takes its in-use byte: 0 with the handle, -1 on a file
// error, -2 when it stayed busy through every try.
int lockfile_open(std::string_view dir, int16_t* handle);
void lockfile_close(int16_t handle);
// Block 0 under byte 0 (taken and released here): 0, -1 file, -17 signature.
int lockfile_read_header(int16_t handle, LockHeader* out);
// The DUVUVAV.LCK check of a claim: 0 when it exists (made from the header
// when missing) with 110 bytes starting "#", else -1.
int lockfile_check_copy(std::string_view dir, int16_t handle);
// A fresh header block written over block 0: 0 or minus a DOS error
// with bit 15 set.
int lockfile_write_header(int16_t handle);
// Deletes dir's ZOVODODE.LCK unless someone has it open, then DUVUVAV.LCK:
// 0 or the first failing DOS result (negative).
int delete_directory_lock_files(std::string_view dir);

// REQUIRES: the caller holds byte 0. The header block, the table list
// (moves followed) and its block and size.
struct ListView {
  uint8_t header[kLockBlockSize];
  LockHeader h;
  uint16_t list_block = 0;
  uint16_t list_size = 0;
  std::vector<ListEntry> entries;
};
int lockfile_read_list(int16_t handle, ListView* out);
// Finds the named entry (adding it and its one-block area when missing):
// the index and the area block, or -1. Takes byte 0 itself.
int lockfile_find_named_entry(int16_t handle, std::string_view name, uint16_t* area_block);
// The area block of entry index as the list has it now, under byte 0.
int lockfile_entry_block(int16_t handle, int index, uint16_t* area_block);

// Reads a lock area from its block, following moves: the whole area into
// buf (its size in blocks rounded up from what the head says), the block it
// stands at now in *block. 0, or -1 on a file error or a damaged area.
int area_load(int16_t handle, uint16_t* block, std::vector<uint8_t>* buf);
// Writes the used part (head, record locks, table locks) back in place.
int area_store(int16_t handle, uint16_t block, const std::vector<uint8_t>& buf);
// Moves the area of entry index from *block to the end of the file with
// new_blocks blocks (buf grows to match): the left block forwards to the new
// one, the list and header follow. Takes byte 0 itself. 0 or -1.
int area_move(int16_t handle, int index, uint16_t* block, uint16_t new_blocks, std::vector<uint8_t>* buf);
// A sound area: sizes and counts consistent and within its blocks.
bool area_is_sound(const uint8_t* p, uint32_t n);
// Validation of a whole lock file (the fuzz target's reader): 0 or negative.
int lock_file_validate(const uint8_t* p, uint32_t n);

}  // namespace storage::share
