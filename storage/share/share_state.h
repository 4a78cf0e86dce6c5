// storage/share/share_state.h: the sharing engine's state: this run's
// membership of the network control file, its table lock slots, the one lock
// buffer and the hold, and the clock swap point. Formats: net_file.h (the
// control file) and lock_file.h (the directory lock files).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/share/coedit.h"
#include "storage/share/share_journal.h"

namespace storage::share {

// One table (by path) of which this session uses or locks something.
struct TableLockSlot {
  bool used = false;        // false: the slot is free
  std::string path;         // the table's path without its extension
  int16_t table = -1;       // open table using the slot, -1 none
  int16_t lock_file = -1;   // handle of the directory's ZOVODODE.LCK, -1 when it needs no locking
  int16_t area_block = 0;   // block of the table's lock area, as last seen
  int16_t area_size = 0;    // size of the area in blocks, as last seen
  int16_t entry = -1;       // index of the table's entry in the table list, -1 none
  int16_t lock_count = 0;   // table locks held through the slot (table_locks.cpp)
  int16_t nest_depth = 0;   // depth of the nested area lock (lock_area.cpp)
  uint8_t held_fl = 0;      // session locks taken by name: full,
  uint8_t held_pfl = 0;     //   prevent-full,
  uint8_t held_wl = 0;      //   write,
  uint8_t held_pwl = 0;     //   prevent-write
};

// Time and waiting, so tests can run the retry periods on a fake clock.
struct ShareClock {
  uint64_t (*now_ms)();     // a monotonic clock in milliseconds
  void (*sleep_ms)(int ms); // a pause; never a busy wait
};
const ShareClock& system_share_clock();

struct ShareState {
  // Membership of ZOVODODE.NET (net_file.cpp).
  int16_t net_session = -1;        // session number; -1: single-user run, nothing is locked
  int16_t netfile_handle = -1;     // open ZOVODODE.NET, -1 when not joined
  int16_t user_slot = 0;           // our slot in ZOVODODE.NET, stored in every entry we make
  int16_t lock_owner = 0;          // session of the user whose lock stopped the last operation
  std::string user_name;           // the name written into our slot
  int net_type = 0;                // the NETTYPE setting; 0: no network
  std::string system_dir;          // the SYSTEM directory setting (with its trailing "/")
  std::string configured_user;     // the USERNAME setting; empty: the login name
  uint16_t lock_retry_period = 0;  // seconds a table-lock conflict is retried (lock_retry_period_store)
  // Directory lock files (directory_locks.cpp).
  std::vector<TableLockSlot> slots;  // table_lock_slots, max_open_tables entries, made at start-up
  int16_t working_dir_lock = -1;     // ZOVODODE.LCK of the working directory, -1 none
  int16_t private_dir_lock = -1;     // ZOVODODE.LCK of the private directory, -1 none
  std::string working_dir;           // the directory working_dir_lock belongs to ("" none)
  std::string private_dir;           // the directory claimed as private ("" none)
  // The lock buffer and the hold (lock_area.cpp).
  std::vector<uint8_t> lock_buffer;     // the area read last (its capacity is lock_buffer_blocks)
  int16_t lock_buffer_slot = -1;        // slot whose area the buffer holds, -1 none
  uint16_t lock_generation = 0;         // raised at every area-lock transition
  uint16_t lock_buffer_generation = 0;  // lock_generation when the buffer was filled
  bool lock_buffer_valid = false;       // the buffer holds an area at all
  bool lock_hold_active = false;        // a CoEdit hold keeps one area in the buffer
  int16_t lock_hold_slot = -1;          // slot of the held area
  int16_t lock_hold_table = -1;         // open table of the held area
  int16_t lock_hold_blocks = 0;         // size in blocks of the held area, grown in memory
  int16_t lock_hold_start_blocks = 0;   // its size when the hold began: a larger one moves at the end
  CoeditState coedit;                   // images editing shared tables, the index hook (coedit_*.cpp)
  ShareJournal journal;                 // the undo journal of the write-back under way (share_journal.cpp)
  std::string last_message_text;        // the last message raised here, its texts put in (tests read it)
  // Swap points.
  ShareClock clock = system_share_clock();            // retry periods and pauses
  int16_t (*find_open_table)(std::string_view path) = nullptr;  // open table of a path; null: none
};

constexpr int kDefaultLockSlots = 24;  // max_open_tables when start-up sets no other

ShareState& share_state();
// Closes what a previous case left open and starts afresh (tests only).
void share_reset_for_tests();
// Start-up: the settings and the slot array.
void share_configure(int net_type, std::string_view system_dir, std::string_view user_name, int slots);

}  // namespace storage::share
