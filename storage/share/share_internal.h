// storage/share/share_internal.h: what the sharing files share among
// themselves: little-endian field access, positioned transfers, the retry
// constants and the messages. Formats: net_file.h and lock_file.h.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "storage/share/lock_file.h"
#include "storage/share/share_state.h"

namespace storage::share {

constexpr int kOpenTries = 3000;      // counted opens of a busy lock or control file
constexpr int kLockTries = 30 * 100 + 1;  // lock_range_retry(…, 30): about 15 s at 5 ms
constexpr int kRetrySleepMs = 5;

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t gets16(const uint8_t* p) { return static_cast<int16_t>(get16(p)); }
inline uint32_t get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// Whole transfers at an offset: true only when every byte moved.
bool read_at(int handle, uint32_t offset, void* buf, uint32_t n);
bool write_at(int handle, uint32_t offset, const void* buf, uint32_t n);

// A byte lock taken with the counted retries; false after internal error 7120.
bool lock_byte_retry(int handle, uint32_t offset);
bool unlock_byte(int handle, uint32_t offset);
void pause_retry();

// Messages of the sharing engine: noted for tests, shown through the system.
void share_message1(int n, std::string_view a);
void share_message2(int n, std::string_view a, std::string_view b);
// The table name of a slot for messages: its path without directory.
std::string platform_name_of_slot(int slot);
void share_internal_error(int n);
// Drops the cached blocks of the table, its primary and secondary indexes
// without writing them (share_journal.cpp).
void discard_family_blocks(int16_t table);

// The directory part of a path with its trailing "/" ("" when none).
std::string dir_of(std::string_view path);
// The path without the extension of its file-name part.
std::string without_extension(std::string_view path);
// Paths compared without regard to case.
bool same_text_nocase(std::string_view a, std::string_view b);

}  // namespace storage::share

namespace storage::share {

// Lock-area head fields (layout atop lock_file.cpp).
constexpr uint32_t kAreaIndexAt = 0;
constexpr uint32_t kAreaSizeAt = 2;
constexpr uint32_t kAreaPrevAt = 4;
constexpr uint32_t kAreaNextAt = 6;
constexpr uint32_t kAreaCountAt = 10;
constexpr uint32_t kAreaTableStartAt = 12;   // start of the table-lock entries minus 6
constexpr uint32_t kAreaRecordBytesAt = 14;
constexpr uint32_t kAreaTableBytesAt = 16;
constexpr uint32_t kAreaImageAt = 22;

// Where a lock file's bytes come from: the open file, or memory for the
// fuzz target, so both walk the same code.
struct ByteSource {
  bool (*read)(const void* ctx, uint32_t offset, void* buf, uint32_t n);
  const void* ctx;
};
ByteSource file_source(const int16_t* handle);

}  // namespace storage::share

namespace storage::share {

// Entries of an area held in a buffer (area_entries.cpp). A lock area is
// edited in memory and written back whole by the caller.
using AreaBuf = std::vector<uint8_t>;
uint32_t area_table_start(const AreaBuf& a);      // offset of the first table-lock entry
uint32_t area_table_count(const AreaBuf& a);
uint32_t area_record_bytes(const AreaBuf& a);
uint32_t area_blocks(const AreaBuf& a);
// Offsets of the record-lock entries, in order.
std::vector<uint32_t> area_record_offsets(const AreaBuf& a);
// Removes every entry (record or table lock) for which drop answers true;
// true when something went. drop gets the entry and whether it is a table lock.
template <class Drop>
bool area_remove_if(AreaBuf& a, Drop drop);
// Removes every entry of sessions other than ours whose member is gone.
bool area_purge_departed(AreaBuf& a);
bool area_remove_session(AreaBuf& a, int16_t session);
// 1 when a table-lock entry does not fit in the area's blocks.
bool area_table_lock_needs_growth(const AreaBuf& a);
// Appends our table-lock entry. REQUIRES: room (area_table_lock_needs_growth false).
void area_append_table_lock(AreaBuf& a, uint8_t letter, std::string_view object);
// Room for a record-lock entry of n bytes: moves the table locks up when
// the gap is too small. False when the area must grow first.
bool area_make_record_room(AreaBuf& a, uint32_t n);
void area_append_record(AreaBuf& a, const uint8_t* entry, uint32_t n);

// Rebuilds the area from the entries kept: shared by area_remove_if.
void area_rebuild(AreaBuf& a, const std::vector<std::pair<uint32_t, uint32_t>>& keep_records,
                  const std::vector<uint32_t>& keep_tables);

template <class Drop>
bool area_remove_if(AreaBuf& a, Drop drop) {
  std::vector<std::pair<uint32_t, uint32_t>> records;
  std::vector<uint32_t> tables;
  bool any = false;
  for (uint32_t at : area_record_offsets(a)) {
    if (drop(&a[at], false)) any = true;
    else records.emplace_back(at, get16(&a[at]));
  }
  uint32_t start = area_table_start(a);
  for (uint32_t i = 0; i < area_table_count(a); ++i) {
    uint32_t at = start + i * 12;
    if (drop(&a[at], true)) any = true;
    else tables.push_back(at);
  }
  if (any) area_rebuild(a, records, tables);
  return any;
}

// One named area of a lock file, locked and loaded for an edit; written
// back when the edit sets changed.
struct AreaEdit {
  int16_t handle = -1;
  int index = -1;       // its table-list entry
  uint16_t block = 0;   // where it stands now
  AreaBuf a;
  bool changed = false;
};
// Grows the edited area by blocks in place of the file (moving it).
bool area_edit_grow(AreaEdit& e, uint32_t blocks);
// Finds (or adds) the named entry, takes its area lock, loads it, runs
// edit and writes the area back when changed: what edit answers, or -1 on a
// file failure, -2 when the lock could not be taken.
template <class Edit>
int with_named_area(int16_t handle, std::string_view name, Edit edit) {
  AreaEdit e;
  e.handle = handle;
  e.index = lockfile_find_named_entry(handle, name, &e.block);
  if (e.index < 0) return -1;
  uint32_t byte = kAreaLockBase + static_cast<uint32_t>(e.index);
  if (!lock_byte_retry(handle, byte)) return -2;
  int r = area_load(handle, &e.block, &e.a);
  if (r == 0) r = edit(e);
  if (e.changed && area_store(handle, e.block, e.a) != 0) r = -1;
  (void)unlock_byte(handle, byte);
  return r;
}

}  // namespace storage::share
