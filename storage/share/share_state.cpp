// storage/share/share_state.cpp: the sharing state, its clock and the
// helpers of share_internal.h.
#include "storage/share/share_state.h"

#include <time.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/locks.h"
#include "platform/paths.h"
#include "storage/share/share_internal.h"
#include "storage/storage_state.h"
#include "system/messages.h"

namespace storage::share {

namespace {

uint64_t monotonic_ms() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Nanoseconds are cut to whole milliseconds: 12 s and 345678901 ns give 12345.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// nanosleep writes the time still to wait back into ts, so a pause broken by a signal goes on with
// the rest. 1500 ms splits into 1 s and 500000000 ns.
void sleep_ms(int ms) {
  struct timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

}  // namespace

// The static is built at the first call, so a ShareState constructed early can still take its
// default clock from here.
const ShareClock& system_share_clock() {
  static const ShareClock clock{monotonic_ms, sleep_ms};
  return clock;
}

ShareState& share_state() { return storage_state().share; }

void share_reset_for_tests() {
  ShareState& s = share_state();
  // Handles of a previous case would keep their locks: close each once.
  std::vector<int16_t> handles{s.netfile_handle, s.working_dir_lock, s.private_dir_lock};
  for (const TableLockSlot& t : s.slots) handles.push_back(t.lock_file);
  for (size_t i = 0; i < handles.size(); ++i) {
    bool seen = false;
    // A handle number met earlier in the list is already closed; -1 marks none and is skipped
    // below.
    for (size_t j = 0; j < i; ++j) seen = seen || handles[j] == handles[i];
    if (!seen && handles[i] >= 0) (void)platform::dos_close(handles[i]);
  }
  // The swap points go back too, to the real clock and no find_open_table, so a test sets its
  // fakes after this call.
  s = ShareState{};
}

// Every slot is replaced without closing its lock_file, so this belongs before the first slot is
// taken. A count of zero or less gives kDefaultLockSlots.
void share_configure(int net_type, std::string_view system_dir, std::string_view user_name, int slots) {
  ShareState& s = share_state();
  s.net_type = net_type;
  s.system_dir = std::string(system_dir);
  // Either separator counts as present; an empty setting stays empty and does not become the root
  // "/".
  if (!s.system_dir.empty() && s.system_dir.back() != '/' && s.system_dir.back() != '\\') s.system_dir += '/';
  s.configured_user = std::string(user_name);
  s.slots.assign(static_cast<size_t>(slots > 0 ? slots : kDefaultLockSlots), TableLockSlot{});
}

// A short read is a failure too, and buf may then be partly filled.
bool read_at(int handle, uint32_t offset, void* buf, uint32_t n) {
  if (platform::dos_seek(handle, static_cast<int32_t>(offset), 0) != static_cast<int32_t>(offset)) return false;
  return platform::dos_read(handle, buf, n) == static_cast<int32_t>(n);
}

bool write_at(int handle, uint32_t offset, const void* buf, uint32_t n) {
  if (platform::dos_seek(handle, static_cast<int32_t>(offset), 0) != static_cast<int32_t>(offset)) return false;
  return platform::dos_write(handle, buf, n) == static_cast<int32_t>(n);
}

void pause_retry() { share_state().clock.sleep_ms(kRetrySleepMs); }

// Only a lock violation is worth another try; other errors end the loop at once. There is no pause
// after the last try, and both ways out report 7120.
bool lock_byte_retry(int handle, uint32_t offset) {
  for (int i = 0; i < kLockTries; ++i) {
    int r = platform::lock_range(handle, offset, 1);
    if (r == 0) return true;
    if (r != -platform::kDosLockViolation) break;
    if (i + 1 < kLockTries) pause_retry();
  }
  share_internal_error(7120);
  return false;
}

bool unlock_byte(int handle, uint32_t offset) { return platform::unlock_range(handle, offset, 1) == 0; }

void share_message1(int n, std::string_view a) {
  storage_state().last_message = n;
  share_state().last_message_text = sys::message_format(n, {a});
  sys::show_msg1(n, a);
}

std::string platform_name_of_slot(int slot) {
  const ShareState& s = share_state();
  if (slot < 0 || slot >= static_cast<int>(s.slots.size())) return {};
  return std::string(platform::path_file_part(s.slots[static_cast<size_t>(slot)].path));
}

void share_message2(int n, std::string_view a, std::string_view b) {
  storage_state().last_message = n;
  share_state().last_message_text = sys::message_format(n, {a, b});
  sys::show_msg2(n, a, b);
}

void share_internal_error(int n) {
  storage_state().last_internal_error = n;
  sys::report_internal_error(n);
}

// The separator stays on: "data/orders.db" gives "data/", a bare file name gives "".
std::string dir_of(std::string_view path) {
  return std::string(path.substr(0, path.size() - platform::path_file_part(path).size()));
}

// The extension comes without its dot, hence the extra 1: "orders.db" is cut by 2 + 1 to "orders".
// A lone final dot has no extension and is dropped separately.
std::string without_extension(std::string_view path) {
  if (path.empty()) return {};
  std::string_view ext = platform::path_extension(path);
  if (ext.empty()) return std::string(path.back() == '.' ? path.substr(0, path.size() - 1) : path);
  return std::string(path.substr(0, path.size() - ext.size() - 1));
}

bool same_text_nocase(std::string_view a, std::string_view b) {
  return platform::upper_case(a) == platform::upper_case(b);
}

}  // namespace storage::share
