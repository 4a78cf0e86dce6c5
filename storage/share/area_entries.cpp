// storage/share/area_entries.cpp: the entries of one lock area in memory:
// finding, appending and removing them while the counts stay consistent.
// The area layout is written atop lock_file.cpp.
#include <utility>

#include "storage/share/lock_file.h"
#include "storage/share/net_file.h"
#include "storage/share/share_internal.h"

namespace storage::share {

// Keeps one area's entries as record entries packed after the head, then a gap, then fixed-size
// table locks. The head holds the byte counts, the entry count and the start of the table locks,
// stored 6 below the real offset, and these must change together with the entries. The append
// functions check no space, so area_make_record_room or area_table_lock_needs_growth has to be
// consulted first.
uint32_t area_table_start(const AreaBuf& a) { return get16(&a[kAreaTableStartAt]) + 6u; }
uint32_t area_table_count(const AreaBuf& a) { return get16(&a[kAreaTableBytesAt]) / kTableLockSize; }
uint32_t area_record_bytes(const AreaBuf& a) { return get16(&a[kAreaRecordBytesAt]); }
uint32_t area_blocks(const AreaBuf& a) { return static_cast<uint32_t>(a.size() / kLockBlockSize); }

// Walks by each entry's own size; 7 bytes is the least that holds size, kind, session and user
// slot. The offsets count from the start of the area and go stale once entries are removed.
std::vector<uint32_t> area_record_offsets(const AreaBuf& a) {
  std::vector<uint32_t> out;
  uint32_t end = kAreaHeadSize + area_record_bytes(a);
  for (uint32_t at = kAreaHeadSize; at + 7 <= end;) {
    uint32_t len = get16(&a[at]);
    if (len < 7) break;  // areas are checked when read; never loop on a bad size
    out.push_back(at);
    at += len;
  }
  return out;
}

// Both lists hold offsets into the old area, records with their lengths, so the result is built
// apart and swapped in last. The area keeps its size, with zeros after the last table lock.
void area_rebuild(AreaBuf& a, const std::vector<std::pair<uint32_t, uint32_t>>& keep_records,
                  const std::vector<uint32_t>& keep_tables) {
  AreaBuf out(a.begin(), a.begin() + kAreaHeadSize);
  for (const auto& [at, len] : keep_records) out.insert(out.end(), a.begin() + at, a.begin() + at + len);
  uint32_t record_bytes = static_cast<uint32_t>(out.size()) - kAreaHeadSize;
  // The gap before the table locks is kept as it was: other users' copies
  // agree on where the table locks start.
  uint32_t start = area_table_start(a);
  out.resize(start, 0);
  for (uint32_t at : keep_tables) out.insert(out.end(), a.begin() + at, a.begin() + at + kTableLockSize);
  out.resize(a.size(), 0);
  put16(&out[kAreaRecordBytesAt], record_bytes);
  put16(&out[kAreaTableBytesAt], static_cast<uint32_t>(keep_tables.size()) * kTableLockSize);
  put16(&out[kAreaCountAt], static_cast<uint32_t>(keep_records.size() + keep_tables.size()));
  a.swap(out);
}

bool area_remove_session(AreaBuf& a, int16_t session) {
  return area_remove_if(a, [&](const uint8_t* e, bool) { return gets16(e + 3) == session; });
}

bool area_purge_departed(AreaBuf& a) {
  const int16_t mine = share_state().net_session;
  std::vector<int16_t> seen, gone;
  // Asks about each session once and remembers the answer in seen or gone. The own session is
  // never judged departed, and any answer but 1 counts as departed.
  auto judge = [&](const uint8_t* e, bool) {
    int16_t s = gets16(e + 3);
    if (s == mine) return false;
    for (int16_t g : gone) if (g == s) return true;
    for (int16_t p : seen) if (p == s) return false;
    bool present = net_member_present(s) == 1;
    (present ? seen : gone).push_back(s);
    return !present;
  };
  return area_remove_if(a, judge);
}

bool area_table_lock_needs_growth(const AreaBuf& a) {
  return get16(&a[kAreaTableBytesAt]) + get16(&a[kAreaTableStartAt]) + 6u + kTableLockSize > a.size();
}

void area_append_table_lock(AreaBuf& a, uint8_t letter, std::string_view object) {
  const ShareState& s = share_state();
  uint32_t at = area_table_start(a) + area_table_count(a) * kTableLockSize;
  uint8_t* e = &a[at];
  // Clearing first leaves an object name shorter than 4 bytes padded with zeros.
  std::memset(e, 0, kTableLockSize);
  put16(e, kTableLockSize);
  e[2] = kTableLockKind;
  put16(e + 3, static_cast<uint16_t>(s.net_session));
  put16(e + 5, static_cast<uint16_t>(s.user_slot));
  e[7] = letter;
  std::memcpy(e + 8, object.data(), object.size() < 4 ? object.size() : 4);
  put16(&a[kAreaTableBytesAt], get16(&a[kAreaTableBytesAt]) + kTableLockSize);
  put16(&a[kAreaCountAt], get16(&a[kAreaCountAt]) + 1);
}

bool area_make_record_room(AreaBuf& a, uint32_t n) {
  uint32_t records = area_record_bytes(a);
  uint32_t tables = get16(&a[kAreaTableBytesAt]);
  // Checked against the whole area before anything moves, so the shift below cannot push table
  // locks past the end.
  if (kAreaHeadSize + records + tables + n > a.size()) return false;
  uint32_t start = area_table_start(a);
  uint32_t gap = start - kAreaHeadSize - records;
  // Table locks move only by what the gap lacks: for 232 bytes and a gap of 200 they shift up by
  // 32. The ranges may overlap, hence memmove.
  if (n > gap) {
    uint32_t shift = n - gap;
    std::memmove(&a[start + shift], &a[start], tables);
    std::memset(&a[start], 0, shift);
    put16(&a[kAreaTableStartAt], get16(&a[kAreaTableStartAt]) + shift);
  }
  return true;
}

// The entry's own size field must equal n, or area_record_offsets loses its place in the entries
// that follow.
void area_append_record(AreaBuf& a, const uint8_t* entry, uint32_t n) {
  uint32_t at = kAreaHeadSize + area_record_bytes(a);
  std::memcpy(&a[at], entry, n);
  put16(&a[kAreaRecordBytesAt], area_record_bytes(a) + n);
  put16(&a[kAreaCountAt], get16(&a[kAreaCountAt]) + 1);
}

}  // namespace storage::share

namespace storage::share {

bool area_edit_grow(AreaEdit& e, uint32_t blocks) {
  uint32_t size = area_blocks(e.a) + blocks;
  // Tested on the 32-bit sum, before the cast to 16 bits could cut it; blocks is the increase, not
  // the new total.
  if (size > 0x7FFF) return false;
  return area_move(e.handle, e.index, &e.block, static_cast<uint16_t>(size), &e.a) == 0;
}

}  // namespace storage::share
