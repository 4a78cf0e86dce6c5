// storage/share/change_notice.h: how users of one shared table learn of each
// other's changes: the change stamps in the table header, the notices every
// writer leaves in the other images' window entries, the lookups through a
// window, and the refresh of an image whose table changed. Stamp offsets:
// storage/table_header.h; window entry layout: change_notice.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace storage::share {

// Change stamps of an open table (version 9: 112 and 116; older: both 73).
uint32_t table_change_stamp(int16_t table);
uint32_t table_change_stamp2(int16_t table);
uint32_t header_change_stamp_a(const uint8_t* header);
uint32_t header_change_stamp_b(const uint8_t* header);
// +2 on the first stamp: the new value. The second: version 9 +2 and the
// new value; older +1 and the value before. Stamps are 32-bit and wrap.
uint32_t bump_change_stamp(int16_t table);
uint32_t bump_second_stamp(int16_t table);

// The notices on an area held in a buffer (the lock buffer's layout), from
// the point of view of one image (session, image number). with_own false
// leaves the caller's own entry alone (the *_others forms). header14 is the
// table header's 16-bit value at offset 14, copied into each visited entry.
struct NoticeFrom {
  int16_t session;
  uint16_t image_number;
  uint16_t header14;
  bool with_own;
};
void area_notice_changed(std::vector<uint8_t>& area, const NoticeFrom& from, uint32_t record);
void area_notice_inserted(std::vector<uint8_t>& area, const NoticeFrom& from, uint32_t record);
void area_notice_deleted(std::vector<uint8_t>& area, const NoticeFrom& from, uint32_t record);
// Offset of the window entry of (session, image number) in the area, or 0.
uint32_t area_window_entry(const std::vector<uint8_t>& area, int16_t session, uint16_t image_number);
// Window lookups on one entry (at its offset in the area).
int window_record_state(const uint8_t* entry, uint32_t record);        // -3, -2, 0, or -1 outside
int window_held_state(const uint8_t* entry, int32_t fallback);         // -3, -2, R, or fallback when R is 0
uint32_t window_map_record(const uint8_t* entry, uint32_t record);     // today's number of an old one
// Resets the entry to start at first: shifts, masks and flags cleared.
void window_restart(uint8_t* entry, uint32_t first, uint16_t header14);

// The same on an image's table, under the table's area lock (taken here
// when the caller does not hold it): 0, or -1 when the area cannot be read
// or written. Nothing is done (0) for a table that is not shared.
int notice_record_changed(int image, uint32_t record);
int notice_record_inserted(int image, uint32_t record);
int notice_record_deleted(int image, uint32_t record);
int notice_record_changed_others(int image, uint32_t record);
int notice_record_inserted_others(int image, uint32_t record);
int notice_record_deleted_others(int image, uint32_t record);
int image_record_lock_state(int image, uint16_t image_number, uint32_t record);
int own_window_record_state(int image, uint16_t image_number, int32_t fallback);
int set_own_window_record(int image, uint32_t record);
uint32_t map_record_through_lock_window(int image, uint16_t image_number, uint32_t record);
int image_move_lock_window(int image);

// The lock slot of an open table that is shared, else -1.
int shared_table_slot(int16_t table);

// Refreshing an image whose shared table changed; the flags are for the
// caller's script traps. 1 refreshed, 0 nothing changed (nothing re-read).
struct RefreshFlags {
  bool refreshed = false;
  bool changed = false;   // the image's record was changed by another user
  bool deleted = false;   // it was deleted
};
int refresh_current_shared_image(int image, RefreshFlags* flags);
// The table's (and its primary index's) header re-read and cached blocks
// dropped when its stamps on disk are not the ones in memory, or when a
// dead writer's journal was put back first (shared tables): 1 re-read, 0
// current, -1 a read or the put-back failed. REQUIRES: the caller holds
// the area lock.
int table_resync(int16_t table);
// The same re-read whatever the stamps say (after a post was rolled back,
// the headers in memory hold its changes): 1, or -1.
int table_reload(int16_t table);
// The same after a change that failed part way without a journal to put
// it back: the blocks it changed in memory are dropped unwritten first, so
// the table is again what its files hold.
int table_reload_discarding(int16_t table);
// Write back and drop the cached blocks of the table and its primary index.
int flush_table_family(int16_t table);
void reset_table_cursor(int16_t table);
int image_count_of_table(int16_t table);

// Whether the form file of the table (form 0: "<table>.F", else ".F<n>")
// holds a marked region: 1 or 0. The bytes of a form, for the probe alone.
constexpr uint32_t kFormProbeLimit = 1u << 20;  // larger files are refused, not read
int form_has_marked_region(std::string_view table_path, int form);
int form_bytes_have_marked_region(const uint8_t* bytes, size_t n);
char* lower_ascii_in_place(char* text);

}  // namespace storage::share
