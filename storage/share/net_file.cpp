// storage/share/net_file.cpp: joining, leaving and reading the network
// control file ZOVODODE.NET (its constants: net_file.h).
//
// Header, 14 bytes at offset 0 (little-endian):
//   offset size meaning
//   0      1    version, 4; any other value is a version error
//   1      1    0
//   2      2    last session number given out (signed)
//   4      2    user slots in use: slots 0 .. count-1 are searched
//   6      2    join count, raised at every join
//   8      4    copied into every new directory lock-file header
//   12     2    0
// User slot n, 34 bytes at 14 + 34 n:
//   0      15   user name, NUL-terminated
//   15     1    product-version code (6 here)
//   16     2    session number; 0 marks a free slot
//   18     2    user bit
//   20     14   0
// Byte locks (length 1): 0 guards the header and the slots; 0x8000 + session
// is held by that member from its join to its leave.
#include "storage/share/net_file.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/locks.h"
#include "platform/platform_state.h"
#include "platform/process.h"
#include "platform/share_files.h"
#include "storage/share/directory_locks.h"
#include "storage/share/lock_area.h"
#include "storage/share/open_table_locks.h"
#include "storage/logical_file.h"
#include "storage/share/share_internal.h"

namespace storage::share {

namespace {

constexpr std::string_view kVersionNames[] = {
    "Version error in ZOVODODE.NET", "DUVUVAV 2.0", "DUVUVAV 386", "DUVUVAV OS/2", "DUVUVAV 3.0",
    "DUVUVAV 3.5", "DUVUVAV 4.0", "DUVUVAV 4.5", "a newer file format"};

uint32_t slot_offset(int n) { return kNetHeaderSize + kNetSlotSize * static_cast<uint32_t>(n); }

std::string net_file_name() { return share_state().system_dir + "ZOVODODE.NET"; }

// Opens the control file, creating it whole when it is missing: a handle or -1.
int open_net_file() {
  std::string name = net_file_name();
  for (int tries = 0; tries < kOpenTries;) {
    int h = platform::dos_open(name, platform::kOpenReadWrite, platform::kShareDenyNone, 0);
    if (h >= 0) return h;
    if (h == -platform::kDosAccessDenied) {
      ++tries;
      pause_retry();
    } else if (h == -platform::kDosFileNotFound) {
      std::vector<uint8_t> fresh(kNetFileSize, 0);
      fresh[0] = kNetVersion;
      int c = platform::dos_create_new_with(name, fresh.data(), kNetFileSize);
      if (c == -platform::kDosFileExists) ++tries;  // another member created it meanwhile
      else if (c != 0) return -1;
    } else {
      (void)report_link_refused(name);
      return -1;
    }
  }
  return -1;
}

void encode_header(const NetHeader& h, uint8_t* p) {
  std::memset(p, 0, kNetHeaderSize);
  p[0] = h.version;
  put16(p + 2, static_cast<uint16_t>(h.last_session));
  put16(p + 4, h.slot_count);
  put16(p + 6, h.join_count);
  std::memcpy(p + 8, h.lockfile_stamp, 4);
}

void encode_slot(const NetSlot& s, uint8_t* p) {
  std::memset(p, 0, kNetSlotSize);
  std::memcpy(p, s.name, kUserNameSize);
  p[kUserNameSize - 1] = 0;
  p[15] = s.version_code;
  put16(p + 16, static_cast<uint16_t>(s.session));
  put16(p + 18, s.user_bit);
}

// Byte 0 of the joined file taken and the header read: the common start of
// every locked operation. False (byte 0 released) on a failure or a version
// error, which has been reported.
bool begin_locked(NetHeader* h) {
  int fd = share_state().netfile_handle;
  if (fd < 0 || !lock_byte_retry(fd, 0)) return false;
  uint8_t raw[kNetHeaderSize];
  if (!read_at(fd, 0, raw, kNetHeaderSize) || !net_header_decode(raw, kNetHeaderSize, h)) {
    (void)unlock_byte(fd, 0);
    return false;
  }
  if (h->version != kNetVersion) {
    (void)unlock_byte(fd, 0);
    netfile_version_error(0);
    return false;
  }
  return true;
}

bool read_slot(int fd, int n, NetSlot* out) {
  uint8_t raw[kNetSlotSize];
  if (!read_at(fd, slot_offset(n), raw, kNetSlotSize)) return false;
  net_slot_decode(raw, out);
  return true;
}

int searched_slots(const NetHeader& h) { return h.slot_count < kNetMaxSlots ? h.slot_count : kNetMaxSlots; }

// Calls visit for each occupied slot whose member is present, under byte 0.
// False on a failure; visit may stop the walk by answering false.
template <class Visit>
bool for_each_present(Visit visit) {
  NetHeader h;
  if (!begin_locked(&h)) return false;
  int fd = share_state().netfile_handle;
  bool ok = true;
  for (int n = 0; n < searched_slots(h) && ok; ++n) {
    NetSlot s;
    if (!read_slot(fd, n, &s)) {
      ok = false;
      break;
    }
    if (s.session == 0 || net_member_present(s.session) != 1) continue;
    if (!visit(n, s)) break;
  }
  return unlock_byte(fd, 0) && ok;
}

}  // namespace

std::string_view product_version_name(int n) {
  if (n < 0 || n >= static_cast<int>(std::size(kVersionNames))) return {};
  return kVersionNames[n];
}

bool net_header_decode(const uint8_t* p, uint32_t n, NetHeader* out) {
  if (n < kNetHeaderSize) return false;
  out->version = p[0];
  out->last_session = gets16(p + 2);
  out->slot_count = get16(p + 4);
  out->join_count = get16(p + 6);
  std::memcpy(out->lockfile_stamp, p + 8, 4);
  return true;
}

void net_slot_decode(const uint8_t* p, NetSlot* out) {
  std::memcpy(out->name, p, kUserNameSize);
  out->name[kUserNameSize - 1] = 0;
  out->version_code = p[15];
  out->session = gets16(p + 16);
  out->user_bit = get16(p + 18);
}

int16_t net_next_session(int16_t last) {
  if (last <= 0 || last >= kMaxSession) return 1;
  return static_cast<int16_t>(last + 1);
}

int net_file_validate(const uint8_t* p, uint32_t n) {
  NetHeader h;
  if (!net_header_decode(p, n, &h)) return -1;
  if (h.version != kNetVersion) return -2;
  if (h.slot_count > kNetMaxSlots || slot_offset(h.slot_count) > n) return -3;
  for (int i = 0; i < searched_slots(h); ++i) {
    NetSlot s;
    net_slot_decode(p + slot_offset(i), &s);
    if (s.session != 0 && product_version_name(s.version_code + 1).empty()) return -2;
  }
  return 0;
}

int net_member_present(int16_t session) {
  int fd = share_state().netfile_handle;
  if (fd < 0) return 1;
  uint32_t at = kPresenceBase + static_cast<uint16_t>(session);
  // Our own presence byte is refused too (a handle cannot lock twice), so a
  // member never takes itself for gone and never frees its own byte here.
  int r = platform::lock_range(fd, at, 1);
  if (r != 0) return 1;
  (void)platform::unlock_range(fd, at, 1);
  return 0;
}

std::string net_user_name() {
  ShareState& s = share_state();
  std::string name = s.configured_user;
  if (name.empty()) {
    // The login name stands for the network's own user name.
    if (const char* u = std::getenv("USER"); u && *u) name = u;
    else if (const struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) name = pw->pw_name;
  }
  if (name.empty()) name = kDefaultUserName;
  // The slot holds 14 characters: a longer name keeps its first 14.
  if (name.size() > kUserNameSize - 1) name.resize(kUserNameSize - 1);
  return name;
}

int netfile_join() {
  ShareState& s = share_state();
  if (s.net_type == 0 || s.system_dir.empty()) return -1;
  int fd = open_net_file();
  if (fd < 0) return -1;
  s.netfile_handle = static_cast<int16_t>(fd);
  auto fail = [&] {
    (void)platform::dos_close(fd);
    s.netfile_handle = -1;
    return -1;
  };
  NetHeader h;
  if (!begin_locked(&h)) return fail();
  auto fail_locked = [&] {
    (void)unlock_byte(fd, 0);
    return fail();
  };
  int16_t session = net_next_session(h.last_session);
  // A wrapped number may still belong to a live member: skip those, or both
  // would take each other's locks for their own.
  for (int guard = 0; guard < kMaxSession && net_member_present(session) == 1; ++guard)
    session = net_next_session(session);
  h.last_session = session;
  ++h.join_count;
  int n = 0;
  std::vector<NetSlot> before;
  for (; n < searched_slots(h); ++n) {
    NetSlot old;
    if (!read_slot(fd, n, &old)) return fail_locked();
    if (old.session == 0) break;
    before.push_back(old);
  }
  if (n == searched_slots(h) && n < kNetMaxSlots) h.slot_count = static_cast<uint16_t>(n + 1);
  if (n >= kNetMaxSlots) {
    // Every slot is taken: members that died without leaving keep theirs
    // for good, so a slot whose member is gone is taken back, or no one
    // could ever join again.
    n = 0;
    while (n < kNetMaxSlots && net_member_present(before[static_cast<size_t>(n)].session) == 1) ++n;
    if (n == kNetMaxSlots) return fail_locked();  // every member is present: refuse clearly
  }
  uint16_t largest_bit = 0;
  for (int i = 0; i < n; ++i) largest_bit = std::max(largest_bit, before[static_cast<size_t>(i)].user_bit);
  NetSlot mine;
  std::string name = net_user_name();
  std::memcpy(mine.name, name.c_str(), name.size() + 1);
  mine.version_code = kProductVersionCode;
  mine.session = session;
  mine.user_bit = largest_bit == 0 ? 1 : static_cast<uint16_t>(largest_bit * 2);
  uint8_t raw_h[kNetHeaderSize], raw_s[kNetSlotSize];
  encode_header(h, raw_h);
  encode_slot(mine, raw_s);
  if (!write_at(fd, 0, raw_h, kNetHeaderSize) || !write_at(fd, slot_offset(n), raw_s, kNetSlotSize))
    return fail_locked();
  if (platform::lock_range(fd, kPresenceBase + static_cast<uint16_t>(session), 1) != 0)
    share_internal_error(7121);
  if (!unlock_byte(fd, 0)) return fail();
  s.net_session = session;
  s.user_slot = static_cast<int16_t>(n);
  s.user_name = name;
  install_open_table_locks();
  return session;
}

int netfile_leave() {
  ShareState& s = share_state();
  if (s.netfile_handle < 0) return -1;
  if (s.working_dir_lock >= 0 && drive_is_remote(s.working_dir) == 1) {
    if (release_working_dir_locks() != 0) return -1;
    int16_t h = s.working_dir_lock;
    if (leave_directory(&h, s.working_dir) != 0) return -1;
    s.working_dir_lock = -1;
    s.working_dir.clear();
  }
  if (s.private_dir_lock >= 0) {
    if (release_private_dir_lock() != 0) return -1;
    (void)platform::dos_close(s.private_dir_lock);
    s.private_dir_lock = -1;
    (void)delete_directory_lock_files(s.private_dir);
    s.private_dir.clear();
  }
  int fd = s.netfile_handle;
  NetHeader h;
  if (!begin_locked(&h)) return -1;
  bool found = false;
  for (int n = 0; n < searched_slots(h) && !found; ++n) {
    NetSlot slot;
    if (!read_slot(fd, n, &slot)) break;
    if (slot.session != s.net_session) continue;
    uint8_t zero[kNetSlotSize] = {};
    found = write_at(fd, slot_offset(n), zero, kNetSlotSize);
  }
  if (found) (void)unlock_byte(fd, kPresenceBase + static_cast<uint16_t>(s.net_session));
  if (!unlock_byte(fd, 0) || !found) return -1;
  (void)platform::dos_close(fd);
  s.netfile_handle = -1;
  s.net_session = -1;
  install_open_table_locks();
  return 0;
}

int netfile_read_user_slot(int n, std::string* out) {
  out->clear();
  int fd = share_state().netfile_handle;
  if (fd < 0 || n < 0 || n >= kNetMaxSlots) return -1;
  uint8_t v = 0;
  if (!read_at(fd, 0, &v, 1)) return -1;
  if (v != kNetVersion) {
    netfile_version_error(0);
    return -1;
  }
  NetSlot s;
  if (!read_slot(fd, n, &s)) return -1;
  *out = s.name;
  return 0;
}

int netfile_write_user_slot(std::string_view name) {
  ShareState& s = share_state();
  if (s.net_session < 0) return 0;
  NetHeader h;
  if (!begin_locked(&h)) return -1;
  int fd = s.netfile_handle;
  int result = -1;
  // A member that lost its presence byte no longer owns its slot.
  bool still_present = platform::lock_range(fd, kPresenceBase + static_cast<uint16_t>(s.net_session), 1) ==
                       -platform::kDosLockViolation;
  for (int n = 0; n < searched_slots(h) && still_present; ++n) {
    NetSlot slot;
    if (!read_slot(fd, n, &slot)) break;
    if (slot.session != s.net_session) continue;
    std::memset(slot.name, 0, kUserNameSize);
    std::memcpy(slot.name, name.data(), name.size() < kUserNameSize - 1 ? name.size() : kUserNameSize - 1);
    uint8_t raw[kNetSlotSize];
    encode_slot(slot, raw);
    if (write_at(fd, slot_offset(n), raw, kNetSlotSize)) {
      result = 0;
      s.user_name = slot.name;
    }
    break;
  }
  if (!unlock_byte(fd, 0)) return -1;
  return result;
}

int netfile_count_users() {
  int count = 0;
  if (!for_each_present([&](int, const NetSlot&) { return ++count, true; })) return -1;
  return count;
}

int netfile_list_users(char* buffer, uint32_t size) {
  uint32_t used = 0;
  bool overflow = false;
  bool ok = for_each_present([&](int, const NetSlot& slot) {
    std::string_view parts[2] = {slot.name, product_version_name(slot.version_code + 1)};
    for (std::string_view part : parts) {
      if (used + part.size() + 1 > size) {
        overflow = true;
        return false;
      }
      std::memcpy(buffer + used, part.data(), part.size());
      used += static_cast<uint32_t>(part.size());
      buffer[used++] = 0;
    }
    return true;
  });
  if (!ok) return -1;
  return overflow ? -2 : static_cast<int>(used);
}

int lock_owner_name(std::string* out) {
  out->clear();
  ShareState& s = share_state();
  if (s.net_session < 0) return 0;
  NetHeader h;
  if (!begin_locked(&h)) return -1;
  int fd = s.netfile_handle;
  int result = 1;
  for (int n = 0; n < searched_slots(h); ++n) {
    NetSlot slot;
    if (!read_slot(fd, n, &slot)) {
      result = -1;
      break;
    }
    if (slot.session != s.lock_owner || slot.session == 0) continue;
    if (net_member_present(slot.session) == 1) {
      *out = slot.name;
      result = 0;
    } else {
      result = -1;
    }
    break;
  }
  if (!unlock_byte(fd, 0)) {
    out->clear();
    return -1;
  }
  return result;
}

int drive_is_remote(std::string_view path) {
  // Every directory here is local to the machine. On a joined session every
  // directory counts as shared, so other processes (and other machines on a
  // file system that carries these locks) see our locks; the private
  // directory is exempted by dir_needs_locking.
  (void)path;
  return share_state().net_session >= 0 ? 1 : 0;
}

void netfile_version_error(int n) {
  platform::console_line(product_version_name(n));
  platform::console_line("Press any key ...");
  // There is no key to wait for without a terminal; a run with one shows
  // the text and goes on at the key through the screen layer's own prompt.
}

int net_release_all() {
  ShareState& s = share_state();
  if (s.net_session < 0) return 0;
  release_all_slots_at_shutdown();
  int r = netfile_leave();
  s.lock_buffer.clear();
  s.lock_buffer.shrink_to_fit();
  s.lock_buffer_valid = false;
  if (r != 0) return r;
  return 0;
}

uint16_t lock_retry_period() { return share_state().lock_retry_period; }

uint16_t lock_retry_period_store(uint16_t seconds) {
  share_state().lock_retry_period = seconds;
  return seconds;
}

}  // namespace storage::share
