// storage/share/change_notice.cpp: change stamps and the window notices of
// shared tables (interfaces in change_notice.h). A window entry (kind 1,
// 232 bytes, among the record-lock entries of a lock area):
//   offset size  meaning
//   0      2     size (232)
//   2      1     kind 1
//   3      2     session of the image's user
//   5      2     user slot
//   7      2     image number, unique within the area
//   9      4     F: first record of the window
//   13     1     0
//   14     4     change mark: 1 after other users' changes, else a record number
//   18     2     the table header's 16-bit value at offset 14 when last touched
//   20     2     0
//   22     4x48  S[k]: records other users inserted (+) or deleted (-) before
//                position k since the window was set; S[47] also holds after it
//   214    6     changed mask (bit i of byte i / 8, least significant first)
//   220    6     deleted mask
//   226    4     R: the record the image holds (0 none)
//   230    1     1 when another user changed R
//   231    1     1 when another user deleted R
// Position k stands for record F + k + S[k] in today's numbering.
#include "storage/share/change_notice.h"

#include <cstring>

#include "storage/share/lock_area.h"
#include "storage/share/share_internal.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "storage/table_open.h"

namespace storage::share {

namespace {

constexpr uint32_t kWinImage = 7;
constexpr uint32_t kWinFirst = 9;
constexpr uint32_t kWinMark = 14;
constexpr uint32_t kWinHeader = 18;
constexpr uint32_t kWinZero = 20;
constexpr uint32_t kWinShifts = 22;
constexpr uint32_t kWinChangedMask = 214;
constexpr uint32_t kWinDeletedMask = 220;
constexpr uint32_t kWinHeld = 226;
constexpr uint32_t kWinHeldChanged = 230;
constexpr uint32_t kWinHeldDeleted = 231;
constexpr int kWindowPositions = 48;

int64_t first_of(const uint8_t* e) { return get32(e + kWinFirst); }
int64_t shift_at(const uint8_t* e, int k) { return static_cast<int32_t>(get32(e + kWinShifts + 4u * k)); }
void set_shift(uint8_t* e, int k, int64_t v) { put32(e + kWinShifts + 4u * k, static_cast<uint32_t>(v)); }
void set_bit(uint8_t* mask, int k) { mask[k / 8] = static_cast<uint8_t>(mask[k / 8] | (1u << (k % 8))); }
bool bit(const uint8_t* mask, int k) { return (mask[k / 8] >> (k % 8)) & 1u; }

// Today's number of window position k.
int64_t position_record(const uint8_t* e, int k) { return first_of(e) + k + shift_at(e, k); }

// Where record b lies in today's numbering: its position, kBefore or kAfter.
constexpr int kBefore = -1;
constexpr int kAfter = -2;
int position_of(const uint8_t* e, int64_t b) {
  if (b < first_of(e) + shift_at(e, 0)) return kBefore;
  if (b >= first_of(e) + shift_at(e, kWindowPositions - 1) + kWindowPositions) return kAfter;
  for (int k = 0; k < kWindowPositions; ++k) {
    if (position_record(e, k) > b) continue;
    if (k == kWindowPositions - 1 || b < first_of(e) + k + 1 + shift_at(e, k + 1)) return k;
  }
  return kAfter;
}

bool is_window(const uint8_t* e) { return e[2] == kKindWindow && get16(e) >= kWindowEntrySize; }
bool is_own(const uint8_t* e, const NoticeFrom& f) {
  return gets16(e + 3) == f.session && get16(e + kWinImage) == f.image_number;
}

void touch(uint8_t* e, const NoticeFrom& f) {
  put32(e + kWinMark, 1);
  put16(e + kWinHeader, f.header14);
  put16(e + kWinZero, 0);
}

// The caller's own entry after its own change: flags cleared, R and the
// change mark set to the record.
void own_holds(uint8_t* e, uint32_t record) {
  e[kWinHeldChanged] = 0;
  e[kWinHeldDeleted] = 0;
  put32(e + kWinHeld, record);
  put32(e + kWinMark, record);
}

// Visits every window entry; other(e) for another image's, own(e) for the
// caller's when it takes part. Other entries are touched afterwards.
template <class Other, class Own>
void for_windows(std::vector<uint8_t>& a, const NoticeFrom& f, Other other, Own own) {
  for (uint32_t at : area_record_offsets(a)) {
    uint8_t* e = &a[at];
    if (!is_window(e)) continue;
    if (!is_own(e, f)) {
      other(e);
      touch(e, f);
    } else if (f.with_own) {
      own(e);
    }
  }
}

void shift_area_record_locks(std::vector<uint8_t>& a, uint32_t from, int32_t n) {
  for (uint32_t at : area_record_offsets(a)) {
    uint8_t* e = &a[at];
    if (e[2] == kKindRecord && get32(e + 7) >= from) put32(e + 7, static_cast<uint32_t>(static_cast<int64_t>(get32(e + 7)) + n));
  }
}

OpenTableEntry* table_of_image(int image) {
  const CoeditImage* im = coedit_image(image);
  return im ? open_table_entry(im->table) : nullptr;
}

// Runs body on the image's area in the lock buffer, writing it back after.
template <class Body>
int on_image_area(int image, bool write, Body body) {
  const CoeditImage* im = coedit_image(image);
  if (!im) return -1;
  int slot = shared_table_slot(im->table);
  if (slot < 0) return 0;
  if (table_lock_nested(slot) != 0) return -1;
  int r = read_lock_control_pages(slot);
  if (r == 0) r = body(share_state().lock_buffer);
  if (r >= 0 && write && write_lock_control_page(slot) != 0) r = -1;
  if (table_unlock_nested(slot) != 0 && r >= 0) r = -1;
  return r;
}

// What ask answers on this session's window entry of the image number; -1
// when there is none or the area cannot be read.
template <class Ask>
int on_own_entry(int image, uint16_t image_number, Ask ask) {
  int state = -1;
  int r = on_image_area(image, false, [&](std::vector<uint8_t>& a) {
    uint32_t at = area_window_entry(a, share_state().net_session, image_number);
    if (at) state = ask(&a[at]);
    return 0;
  });
  return r < 0 ? -1 : state;
}

NoticeFrom notice_from(int image, bool with_own) {
  const CoeditImage* im = coedit_image(image);
  const OpenTableEntry* e = table_of_image(image);
  return NoticeFrom{share_state().net_session, im ? im->image_number : uint16_t{0},
                    e ? hdr_u16(e->header.data(), kHdrFirstBlock) : uint16_t{0}, with_own};
}

using AreaNotice = void (*)(std::vector<uint8_t>&, const NoticeFrom&, uint32_t);
int notice(int image, uint32_t record, bool with_own, AreaNotice apply) {
  NoticeFrom from = notice_from(image, with_own);
  return on_image_area(image, true, [&](std::vector<uint8_t>& a) {
    apply(a, from, record);
    return 0;
  });
}

}  // namespace

uint32_t header_change_stamp_a(const uint8_t* h) {
  return h[kHdrVersion] == 9 ? hdr_u32(h, kHdrStamp1) : hdr_u32(h, kHdrStampV4);
}
uint32_t header_change_stamp_b(const uint8_t* h) {
  return h[kHdrVersion] == 9 ? hdr_u32(h, kHdrStamp2) : hdr_u32(h, kHdrStampV4);
}
uint32_t table_change_stamp(int16_t table) {
  const OpenTableEntry* e = open_table_entry(table);
  return e ? header_change_stamp_a(e->header.data()) : 0;
}
uint32_t table_change_stamp2(int16_t table) {
  const OpenTableEntry* e = open_table_entry(table);
  return e ? header_change_stamp_b(e->header.data()) : 0;
}

uint32_t bump_change_stamp(int16_t table) {
  OpenTableEntry* e = open_table_entry(table);
  if (!e) return 0;
  int at = e->header[kHdrVersion] == 9 ? kHdrStamp1 : kHdrStampV4;
  uint32_t v = hdr_u32(e->header.data(), at) + 2u;
  hdr_put_u32(e->header.data(), at, v);
  e->header_changed = 1;
  return v;
}

uint32_t bump_second_stamp(int16_t table) {
  OpenTableEntry* e = open_table_entry(table);
  if (!e) return 0;
  bool v9 = e->header[kHdrVersion] == 9;
  int at = v9 ? kHdrStamp2 : kHdrStampV4;
  uint32_t before = hdr_u32(e->header.data(), at);
  hdr_put_u32(e->header.data(), at, before + (v9 ? 2u : 1u));
  e->header_changed = 1;
  return v9 ? before + 2u : before;
}

uint32_t area_window_entry(const std::vector<uint8_t>& a, int16_t session, uint16_t image_number) {
  for (uint32_t at : area_record_offsets(a)) {
    const uint8_t* e = &a[at];
    if (is_window(e) && gets16(e + 3) == session && get16(e + kWinImage) == image_number) return at;
  }
  return 0;
}

void area_notice_changed(std::vector<uint8_t>& a, const NoticeFrom& f, uint32_t b) {
  for_windows(
      a, f,
      [&](uint8_t* e) {
        int k = position_of(e, b);
        if (k >= 0 && position_record(e, k) == b) set_bit(e + kWinChangedMask, k);
        if (get32(e + kWinHeld) == b) e[kWinHeldChanged] = 1;
      },
      [&](uint8_t* e) {
        e[kWinHeldChanged] = 0;
        e[kWinHeldDeleted] = 0;
        put32(e + kWinMark, 1);
        put32(e + kWinHeld, b);
        touch(e, f);
      });
}

void area_notice_inserted(std::vector<uint8_t>& a, const NoticeFrom& f, uint32_t b) {
  for_windows(
      a, f,
      [&](uint8_t* e) {
        if (position_of(e, b) != kAfter)
          for (int k = 0; k < kWindowPositions; ++k)
            if (position_record(e, k) >= b) set_shift(e, k, shift_at(e, k) + 1);
        uint32_t held = get32(e + kWinHeld);
        if (held != 0 && held >= b) put32(e + kWinHeld, held + 1);
      },
      [&](uint8_t* e) { own_holds(e, b); });
  shift_area_record_locks(a, b, 1);
}

void area_notice_deleted(std::vector<uint8_t>& a, const NoticeFrom& f, uint32_t b) {
  for_windows(
      a, f,
      [&](uint8_t* e) {
        int k = position_of(e, b);
        if (k >= 0) {
          // A record inserted after the window was set lies between two
          // positions: its loss marks no record the image shows.
          if (position_record(e, k) == b) set_bit(e + kWinDeletedMask, k);
          for (int j = k + 1; j < kWindowPositions; ++j) set_shift(e, j, shift_at(e, j) - 1);
        } else if (k == kBefore) {
          for (int j = 0; j < kWindowPositions; ++j) set_shift(e, j, shift_at(e, j) - 1);
        }
        uint32_t held = get32(e + kWinHeld);
        if (b < held) put32(e + kWinHeld, held - 1);
        else if (b == held) e[kWinHeldDeleted] = 1;
      },
      [&](uint8_t* e) { own_holds(e, b); });
  shift_area_record_locks(a, b + 1, -1);
}

int window_record_state(const uint8_t* e, uint32_t a) {
  int64_t k = static_cast<int64_t>(a) - first_of(e);
  // Position 48 would be a bit past the masks: it lies outside the window.
  if (k < 0 || k >= kWindowPositions) return -1;
  if (bit(e + kWinDeletedMask, static_cast<int>(k))) return -3;
  if (bit(e + kWinChangedMask, static_cast<int>(k))) return -2;
  return 0;
}

int window_held_state(const uint8_t* e, int32_t fallback) {
  uint32_t held = get32(e + kWinHeld);
  if (held == 0) return fallback;
  if (e[kWinHeldDeleted]) return -3;
  if (e[kWinHeldChanged]) return -2;
  return static_cast<int>(held);
}

uint32_t window_map_record(const uint8_t* e, uint32_t record) {
  int64_t f = first_of(e);
  if (record < f) return record;
  int64_t k = record - f;
  int64_t s = k < kWindowPositions ? shift_at(e, static_cast<int>(k)) : shift_at(e, kWindowPositions - 1);
  int64_t mapped = record + s;
  return mapped < 1 ? 1u : static_cast<uint32_t>(mapped);
}

void window_restart(uint8_t* e, uint32_t first, uint16_t header14) {
  put32(e + kWinFirst, first);
  put32(e + kWinMark, 1);
  put16(e + kWinHeader, header14);
  put16(e + kWinZero, 0);
  std::memset(e + kWinShifts, 0, 4u * kWindowPositions);
  std::memset(e + kWinChangedMask, 0, 12);
  e[kWinHeldChanged] = 0;
  e[kWinHeldDeleted] = 0;
}

int notice_record_changed(int image, uint32_t r) { return notice(image, r, true, area_notice_changed); }
int notice_record_inserted(int image, uint32_t r) { return notice(image, r, true, area_notice_inserted); }
int notice_record_deleted(int image, uint32_t r) { return notice(image, r, true, area_notice_deleted); }
int notice_record_changed_others(int image, uint32_t r) { return notice(image, r, false, area_notice_changed); }
int notice_record_inserted_others(int image, uint32_t r) { return notice(image, r, false, area_notice_inserted); }
int notice_record_deleted_others(int image, uint32_t r) { return notice(image, r, false, area_notice_deleted); }

int image_record_lock_state(int image, uint16_t image_number, uint32_t record) {
  return on_own_entry(image, image_number, [&](const uint8_t* e) { return window_record_state(e, record); });
}

int own_window_record_state(int image, uint16_t image_number, int32_t fallback) {
  return on_own_entry(image, image_number, [&](const uint8_t* e) { return window_held_state(e, fallback); });
}

int set_own_window_record(int image, uint32_t record) {
  const CoeditImage* im = coedit_image(image);
  if (!im) return -1;
  return on_image_area(image, true, [&](std::vector<uint8_t>& a) {
    uint32_t at = area_window_entry(a, share_state().net_session, im->image_number);
    if (!at) return -1;
    put32(&a[at] + kWinHeld, record);
    put32(&a[at] + kWinMark, record);
    return 0;
  });
}

uint32_t map_record_through_lock_window(int image, uint16_t image_number, uint32_t record) {
  uint32_t out = record;
  (void)on_image_area(image, false, [&](std::vector<uint8_t>& a) {
    uint32_t at = area_window_entry(a, share_state().net_session, image_number);
    if (at) out = window_map_record(&a[at], record);
    return 0;
  });
  return out;
}

int image_move_lock_window(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im || share_state().net_session < 0) return im ? 0 : -1;
  uint16_t header14 = notice_from(image, true).header14;
  return on_image_area(image, true, [&](std::vector<uint8_t>& a) {
    uint32_t at = area_window_entry(a, share_state().net_session, im->image_number);
    if (!at) return -1;
    uint8_t* e = &a[at];
    if (im->lock_record > 0) im->lock_record = static_cast<int32_t>(window_map_record(e, static_cast<uint32_t>(im->lock_record)));
    window_restart(e, static_cast<uint32_t>(im->first_shown), header14);
    return 0;
  });
}

}  // namespace storage::share
