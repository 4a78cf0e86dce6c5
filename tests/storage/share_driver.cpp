// tests/storage/share_driver.cpp: one sharing member in a process of its
// own, stepped by the multi-process tests through commands on its standard
// input; each command answers one line "= <result>" on standard output.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform_state.h"
#include "storage/share/directory_locks.h"
#include "storage/share/lock_area.h"
#include "storage/share/net_file.h"
#include "storage/share/share_state.h"
#include "storage/share/table_locks.h"
#include "storage/storage_state.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "tests/storage/coedit_driver.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/table_open.h"
#include "tools/shared_write.h"

namespace share = storage::share;

namespace {

// The word "0" gives the value zero, not the character '0'; other words give the code of their
// first character, so "w" gives 'w'. An empty word reads its terminator and so also gives zero.
uint8_t letter_of(const std::string& word) { return word == "0" ? 0 : static_cast<uint8_t>(word[0]); }

// Takes and gives back locks at random for a while. Every grant is checked
// against marker files created exclusively: a marker that already exists
// means two processes held the same exclusive lock at once.
int stress(const std::string& table, const std::string& markers, int millis, unsigned seed) {
  // The same seed repeats the same draws, though how the processes interleave still differs from
  // run to run.
  std::mt19937 rng(seed);
  int slot = share::lockdir_attach(table);
  // The count of violations is never negative, so -1000 cannot be mistaken for a result of the
  // run.
  if (slot < 0) return -1000;
  int violations = 0;
  const uint64_t end = share::share_state().clock.now_ms() + static_cast<uint64_t>(millis);
  while (share::share_state().clock.now_ms() < end) {
    // Each round tries either the full lock or one of only three records, so that several
    // processes often want the same lock. The marker is named after the lock ("full", "rec1" to
    // "rec3"), and two holders clash only over the same name.
    bool full = rng() % 2 == 0;
    uint32_t record = 1 + rng() % 3;
    std::string marker = markers + (full ? "full" : "rec" + std::to_string(record));
    bool granted = false;
    if (full) {
      granted = share::place_lock_entry(slot, share::kObjectTable, share::kLetterFull) == 0;
    } else if (share::table_lock_nested(slot) == 0) {
      // The test and the grant under one area lock, as the engine's callers do.
      granted = share::check_lock_conflict(slot, record, "") == 0 &&
                share::add_record_lock(slot, share::kKindRecord, record) == 0;
      (void)share::table_unlock_nested(slot);
    }
    // A refused lock is not waited for; the next round draws a new one.
    if (!granted) continue;
    int h = platform::dos_create_new(marker);
    // A create that fails for whatever reason counts as a violation, so the marker directory must
    // exist before the run.
    if (h < 0) ++violations;
    else (void)platform::dos_close(h);
    ::usleep(rng() % 2000);
    // The marker goes before the lock is given back; in the other order the next holder could meet
    // a leftover marker and count a false violation. A process that failed to create the marker
    // leaves it to the one that did.
    if (h >= 0) (void)platform::dos_delete(marker);
    if (full) {
      (void)share::remove_own_lock_entry(slot, share::kObjectTable);
    } else if (share::table_lock_nested(slot) == 0) {
      (void)share::remove_record_lock(slot, share::kKindRecord, record);
      (void)share::table_unlock_nested(slot);
    }
  }
  return violations;
}

// Runs one command line and returns the number to answer. The first word picks the command and the
// branch reads its own arguments; a number missing from the line is read as 0.
int run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (cmd == "setup") {  // setup SYSTEM PRIVATE USER
    std::string sys, priv, user;
    in >> sys >> priv >> user;
    share::share_configure(1, sys, user, 100);
    storage::storage_state().dirs.private_dir = priv;
    coedit_driver_setup();
    int session = share::netfile_join();
    coedit_driver_joined();
    if (session < 0) return -1;
    int r = share::lock_private_directory(priv);
    // Success answers the session number. A refusal r is moved below -100000, so a directory held
    // by session 1 answers -100001, which stays apart from the -1 of a failed join.
    return r == 0 ? session : -100000 - r;
  }
  int a = 0, b = 0;
  std::string w1, w2;
  if (cmd == "session") return share::share_state().net_session;
  if (cmd == "slotno") return share::share_state().user_slot;
  // In these one-line branches the comma operator finishes reading the arguments before the call
  // on its right uses them.
  if (cmd == "work") return in >> w1, share::claim_working_directory(w1);
  if (cmd == "private") return in >> w1, share::lock_private_directory(w1);
  if (cmd == "attach") return in >> w1, share::lockdir_attach(w1);
  if (cmd == "lockedby") return in >> w1, share::directory_locked_by_other(w1);
  if (cmd == "count") return share::netfile_count_users();
  if (cmd == "owner") return share::share_state().lock_owner;
  if (cmd == "period") return in >> a, share::lock_retry_period_store(static_cast<uint16_t>(a));
  if (cmd == "place") return in >> a >> b >> w1, share::place_lock_entry(a, b, letter_of(w1));
  if (cmd == "remove") return in >> a >> b, share::remove_own_lock_entry(a, b);
  // "lock" and "unlock" name the table by path, while "place" and "remove" take a slot answered by
  // an earlier "attach" and an object number.
  if (cmd == "lock") return in >> w1 >> w2, share::lock_place(w1, letter_of(w2));
  if (cmd == "unlock") return in >> w1 >> w2, share::lock_remove(w1, letter_of(w2));
  // The area lock stays held between commands until "unnest", so a test can group several commands
  // under it.
  if (cmd == "nest") return in >> a, share::table_lock_nested(a);
  if (cmd == "unnest") return in >> a, share::table_unlock_nested(a);
  if (cmd == "reclock") return in >> a >> b, share::add_record_lock(a, share::kKindRecord, static_cast<uint32_t>(b));
  if (cmd == "recunlock")
    return in >> a >> b, share::remove_record_lock(a, share::kKindRecord, static_cast<uint32_t>(b));
  if (cmd == "master") return in >> a >> b, share::add_record_lock(a, share::kKindMaster, static_cast<uint32_t>(b));
  if (cmd == "upgrade") return in >> a, share::upgrade_master_lock(a);
  if (cmd == "range") {
    int last = 0;
    in >> a >> b >> last;
    return share::records_locked_by_other(a, static_cast<uint32_t>(b), static_cast<uint32_t>(last), "");
  }
  if (cmd == "keylock") return in >> a >> w1, share::add_key_lock(a, w1);
  if (cmd == "conflict") {
    in >> a >> b;
    // The key is optional: "conflict 0 5" fails this read and asks about record 5 with an empty
    // key.
    if (!(in >> w1)) w1.clear();
    return share::check_lock_conflict(a, static_cast<uint32_t>(b), w1);
  }
  if (cmd == "hold") return in >> a, share::begin_table_lock_hold(a, 0);
  if (cmd == "endhold") return share::end_table_lock_hold();
  if (cmd == "grow") return in >> a >> b, share::grow_lock_area(a, static_cast<uint32_t>(b));
  // Reads only what this process remembers of the slot, not the lock file. The number indexes the
  // array directly, so it must come from an earlier "attach".
  if (cmd == "blocks") return in >> a, share::share_state().slots[static_cast<size_t>(a)].area_size;
  if (cmd == "entry") return in >> a, share::share_state().slots[static_cast<size_t>(a)].entry;
  if (cmd == "tlcount") return in >> a, share::table_lock_count(a);
  if (cmd == "leave") return share::net_release_all();
  if (cmd == "messages") {  // the built resource file's messages, shown to no screen
    sys::system_state().messages.messages_muted = true;
    return sys::cnf_open(DUV_CNF_PATH).ok() && sys::cnf_load_tables(0).ok() ? 0 : -1;
  }
  if (cmd == "msgtext") {  // 1 when the last message's text is the rest of the line
    // Skipping the blank after the command word first lets the rest of the line, inner spaces
    // included, be compared as one text.
    std::getline(in >> std::ws, w1);
    return share::share_state().last_message_text == w1 ? 1 : 0;
  }
  if (cmd == "enginetext") {  // 1 when the engine's last unnumbered text is the rest of the line; cleared
    std::getline(in >> std::ws, w1);
    const bool same = storage::storage_state().last_notice == w1;
    storage::storage_state().last_notice.clear();
    return same ? 1 : 0;
  }
  // Takes the commands kept in the coedit driver, among them "create", "open", "index" and "msg";
  // the answer comes back through r.
  if (int r = 0; coedit_command(cmd, in, &r)) return r;
  if (cmd == "bracketappend") {  // bracketappend TABLE N TAG: N records "TAG<i>", each through the bracket
    in >> a >> b >> w1;
    const int16_t t = static_cast<int16_t>(a);
    for (int i = 0; i < b; ++i) {
      // The stamps are read anew for each record, because the previous round has just bumped them.
      // Records added before a refusal stay in the table.
      if (tools::begin_shared_write(t, share::table_change_stamp(t), share::table_change_stamp2(t)) != 0) return -1;
      // The record starts as zeros and the id is copied to its front, so TAG "K" with N 2 writes
      // "K0" and "K1". The id must fit within the record size.
      std::vector<uint8_t> rec(storage::table_record_size(t), 0);
      const std::string id = w1 + std::to_string(i);
      std::copy(id.begin(), id.end(), rec.begin());
      // The result is only kept here, so that the bracket is still closed when the append fails;
      // either failure then answers -2.
      const int r = storage::append_record(t, rec.data());
      uint32_t s1 = 0, s2 = 0;
      tools::bump_stamps(t, &s1, &s2);
      if (tools::end_shared_write(t) != 0 || r != 0) return -2;
    }
    return 0;
  }
  if (cmd == "refreshcount") {  // the record count after the refresh of a named table
    in >> a;
    const int16_t t = static_cast<int16_t>(a);
    tools::refresh_named_table(storage::open_table_entry(t)->name);
    return static_cast<int>(storage::table_record_count(t));
  }
  if (cmd == "stress") {
    unsigned seed = 0;
    in >> w1 >> w2 >> a >> seed;
    return stress(w1, w2, a, seed);
  }
  // A command word that no branch knows.
  return -99999;
}

}  // namespace

int main() {
  // Set before the first command, since standard output carries the answers and the test expects
  // each line there to begin with "= ".
  platform::platform_state().console_quiet = true;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "quit") return 0;
    // std::endl flushes; without that the answer would sit in the pipe's buffer while the test
    // waits for it.
    std::cout << "= " << run(line) << std::endl;
  }
  return 0;
}
