// tools/operation_locks.cpp: the tables and locks a multi-step operation
// holds, their bookkeeping by step and the release at its end
// (tools/operation.h). Locks go through storage/share/table_locks.h; a table
// in a directory nobody shares needs none.
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "storage/logical_file.h"
#include "storage/password_check.h"
#include "storage/share/directory_locks.h"
#include "storage/share/share_state.h"
#include "storage/share/table_locks.h"
#include "storage/table_open.h"
#include "ui/ui_levels.h"
#include "views/image_desktop.h"
#include "vm/keystroke_playback.h"
#include "tools/operation.h"
#include "tools/operation_internal.h"

namespace tools {

namespace {

constexpr int kHdrWriteProtect = 56;
constexpr int kFirstFormMember = 2, kFirstReportMember = 17, kLastMemberNumber = 14;

std::string with_db(std::string_view name) { return std::string(name) + ".db"; }

bool locking_on() { return storage::share::share_state().net_session >= 0; }

// The lock slot of an open table, or -1 when its directory needs no locking.
int shared_slot_of(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || e->lock_slot < 0) return -1;
  const auto& slots = storage::share::share_state().slots;
  if (size_t(e->lock_slot) >= slots.size() || slots[size_t(e->lock_slot)].lock_file < 0) return -1;
  return e->lock_slot;
}

// A limit a user can reach (a 21st table, a sixth named lock) ends the
// operation with the limit's number as a message; the program goes on.
void limit_reached(int n) {
  op().limit_reached = true;
  op_abort(0);
  views::view_internal_error(n);
}

int release_one_lock(OpLockRecord& r) {
  const OperationState& s = op();
  if (r.member != kMemberTable) {
    const int slot = r.by_name ? -1 : shared_slot_of(r.table);
    return slot < 0 ? 0 : storage::share::remove_table_lock_entry(slot, r.member);
  }
  if (r.by_name) {
    const OpLockNameSlot& n = s.lock_name_slots[size_t(r.table)];
    return storage::share::release_table_lock_by_name(n.path, r.kind);
  }
  const int slot = shared_slot_of(r.table);
  if (slot < 0) return 0;
  if (r.kind == kLockSlotKind1) return storage::share::release_table_slot_locks(slot);
  return storage::share::release_table_lock(slot, r.kind);
}

// A lock routine's answer applied to the step: a failure aborts the
// operation, a refusal (another user holds the table; the lock routine has
// named the holder) fails the step and goes back one.
int lock_answer(int r) {
  if (r < 0) {
    op_abort(0);
    return -1;
  }
  if (r > 0) {
    (void)op_fail_quiet(0);
    --op().op_step;
    return -1;
  }
  return 0;
}

}  // namespace

int op_note_file(int16_t table) {
  OperationState& s = op();
  for (OpFileRecord& f : s.op_file_records)
    if (f.table == table) {
      ++f.count;
      return 0;
    }
  for (OpFileRecord& f : s.op_file_records)
    if (f.table == kRecordFree) {
      f.table = table;
      f.count = 1;
      return 0;
    }
  limit_reached(kInternalFileRecordsFull);
  return -1;
}

int op_open_table(std::string_view name, int16_t* out, int report) {
  *out = -1;
  int16_t t = -1;
  const int r = storage::open_table_default(name, &t);
  if (r == storage::kOpenOk && t >= 0) {
    if (op_note_file(t) != 0) {
      (void)storage::release_table(t);
      return -1;
    }
    *out = t;
    return 0;
  }
  // Only a table that opened counts: any other result fails the step.
  if (report == kReportTold) {
    const std::string file(name);
    switch (r) {
      case -1: op_error_name(kMsgNoSuchTable, file); break;
      case storage::kOpenMissingOrInvalid: op_error_name(kMsgTableCannotOpen, file); break;
      case storage::kOpenLockRefused: (void)op_fail_quiet(0); break;
      case storage::kOpenIndexStale:
      case storage::kOpenIndexShort: op_error_name(kMsgTableDamaged, file); break;
      case storage::kOpenMemoFailed: {
        std::string mb = file;
        const std::string_view ext = platform::path_extension(mb);
        if (!ext.empty()) mb.resize(mb.size() - ext.size() - 1);
        op_error_name(kMsgMemoCannotOpen, mb + ".MB");
        break;
      }
      default: op_error_name(kMsgTableCannotOpen, file); break;
    }
  }
  return -1;
}

namespace {

// The password's answer applied to the step (op_open_table_with_password
// and op_open_table_with_rights).
int apply_password_answer(int answer, bool rights_check) {
  OperationState& s = op();
  switch (answer) {
    case storage::kPasswordFine: return 0;
    case storage::kPasswordTyped:
      // The prompt's level stays: going back to this step takes it down.
      if (s.password_top + 1 < kOpPasswordLevels) s.op_password_levels[size_t(++s.password_top)] = int16_t(s.op_step - 1);
      return 0;
    case storage::kPasswordRightsShort:
      // Short rights leave the operation only while keystrokes play: a
      // user is asked again, as after Esc.
      if (rights_check && vm::keystrokes_playing()) {
        s.op_step = kStepLeave;
        s.op_result = 0;
        return -1;
      }
      s.op_failed = 1;
      --s.op_step;
      return -1;
    case 27:
      s.op_failed = 1;
      --s.op_step;
      return -1;
    default:  // -1, -68: the prompt was left
      s.op_step = kStepLeave;
      s.op_result = 0;
      return -1;
  }
}

// The table of a step opened with its name told on failure; a failure
// goes back a step, taking the step's prompt down unless the step had
// failed already (its prompt is then resumed).
int open_for_step(std::string_view name, int16_t* out) {
  OperationState& s = op();
  const bool failed_before = s.op_failed != 0;
  if (op_open_table(with_db(name), out, kReportTold) == 0) return 0;
  --s.op_step;
  if (!failed_before) ui::pop_ui_level_close();
  s.op_failed = 1;
  return -1;
}

}  // namespace

int op_open_table_with_password(std::string_view name, int16_t* out) {
  if (open_for_step(name, out) != 0) return -1;
  return apply_password_answer(storage::ask_table_password(*out, storage::kAskPrompt), false);
}

int op_open_table_with_rights(std::string_view name, int rights_mode, uint8_t rights, int16_t* out) {
  if (open_for_step(name, out) != 0) return -1;
  return apply_password_answer(storage::check_table_password(*out, rights_mode, rights, 0), true);
}

namespace {

int refuse_read_only(std::string_view name) {
  --op().op_step;
  op_error_name(kMsgTableReadOnly, name);
  return op_pop_if_ok(-1);
}

}  // namespace

int op_check_writable(std::string_view name) {
  const std::string db = with_db(name);
  const int16_t t = storage::find_open_table(db);
  if (t < 0) return t;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (e && storage::file_is_read_only(e->logical_file) == 1) return refuse_read_only(name);
  return 0;
}

int op_check_writable_open(std::string_view name) {
  int16_t t = -1;
  if (open_for_step(name, &t) != 0) return -1;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (e && e->header.size() > size_t(kHdrWriteProtect) && e->header[kHdrWriteProtect] != 0) {
    op_error_name(kMsgTableReadOnly, name);
    --op().op_step;
    return op_pop_if_ok(-1);
  }
  return op_check_writable(name);
}

int op_release_table(int16_t table) {
  return op().op_keep_lock_slots ? storage::release_table_no_lock(table) : storage::release_table(table);
}

int op_note_lock(int16_t table, uint8_t member, uint8_t kind, uint8_t method, bool by_name) {
  OperationState& s = op();
  for (OpLockRecord& r : s.op_lock_records)
    if (r.table == kRecordFree) {
      r = OpLockRecord{table, member, kind, method, by_name, kRecordFree, s.op_entry_step};
      return 0;
    }
  // The lock records have no number of their own: they run out with the
  // file records, as many tables as locks.
  limit_reached(kInternalFileRecordsFull);
  return -1;
}

int op_name_slot(std::string_view path) {
  OperationState& s = op();
  const std::string resolved = platform::full_path(path);
  for (size_t i = 0; i < s.lock_name_slots.size(); ++i)
    if (s.lock_name_slots[i].used && s.lock_name_slots[i].path == resolved) return int(i);
  for (size_t i = 0; i < s.lock_name_slots.size(); ++i)
    if (!s.lock_name_slots[i].used) {
      s.lock_name_slots[i] = OpLockNameSlot{true, resolved, s.op_entry_step};
      s.op_keep_lock_slots = 1;
      return int(i);
    }
  limit_reached(kInternalLockNameSlotsFull);
  return -1;
}

namespace {

// A lock by name placed on `path`: 0 noted against its lock-name slot, -1.
int lock_by_name(std::string_view path, uint8_t kind, uint8_t method, int abort_message) {
  const int r = storage::share::place_table_lock_by_name(path, kind);
  if (r < 0) {
    op_abort(abort_message);
    return -1;
  }
  if (r > 0) {
    if (method == 2) return 0;
    (void)op_fail_quiet(0);
    --op().op_step;
    return -1;
  }
  const int slot = op_name_slot(path);
  if (slot < 0) {
    (void)storage::share::release_table_lock_by_name(path, kind);
    return -1;
  }
  return op_note_lock(int16_t(slot), kMemberTable, kind, method, true);
}

}  // namespace

int op_lock_table(std::string_view name, uint8_t kind, int method) {
  if (!locking_on()) return 0;
  const std::string db = with_db(name);
  if (method == 2) return lock_by_name(db, kind, 2, kMsgLockByNameFailed);
  int16_t t = -1;
  if (op_open_table(db, &t, kReportQuiet) != 0) {
    if (!op().limit_reached) op_abort(kMsgLockOpenFailed);
    return -1;
  }
  if (shared_slot_of(t) < 0) return 0;
  if (method == 1) return lock_by_name(storage::open_table_entry(t)->name, kind, 1, 0);
  if (method == 3) return lock_by_name(db, kind, 3, 0);
  const int slot = shared_slot_of(t);
  const int r = kind == kLockSlotKind1 ? storage::share::place_table_lock_kind1(slot, kind)
                                       : storage::share::place_table_lock(slot, kind);
  if (lock_answer(r) != 0) return -1;
  return op_note_lock(t, kMemberTable, kind, 4);
}

void member_kind_code(std::string_view name, int* code) {
  std::string_view ext = platform::path_extension(name);
  if (ext.empty()) return;
  const bool report = std::toupper(static_cast<unsigned char>(ext[0])) == 'R';
  std::string_view digits = ext.substr(1);
  int n = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return;
    n = n * 10 + (c - '0');
    if (n > kLastMemberNumber) return;
  }
  *code = (report ? kFirstReportMember : kFirstFormMember) + n;
}

int op_lock_member(std::string_view name, uint8_t kind) {
  if (!locking_on()) return 0;
  int member = kMemberTable;
  member_kind_code(name, &member);
  std::string base(name);
  const std::string_view ext = platform::path_extension(base);
  if (!ext.empty()) base.resize(base.size() - ext.size() - 1);
  const int16_t t = storage::find_open_table(with_db(base));
  if (t < 0) {
    views::view_internal_error(kInternalMemberNotOpen);
    op_abort(0);
    return -1;
  }
  const int slot = shared_slot_of(t);
  if (slot < 0) return 0;
  if (lock_answer(storage::share::table_lock_by_index(slot, member, kind)) != 0) return -1;
  return op_note_lock(t, uint8_t(member), kind, 0);
}

int op_release_step_locks(int step) {
  OperationState& s = op();
  for (int i = kOpLockRecords - 1; i >= 0; --i) {
    OpLockRecord& r = s.op_lock_records[size_t(i)];
    if (r.table == kRecordFree || r.table == kReleasedByName || r.step != step) continue;
    if (r.member != kMemberTable && release_one_lock(r) != 0) {
      op_abort(kMsgLockRemoveFailed);
      return -1;
    }
    if (r.member == kMemberTable) (void)release_one_lock(r);
    r = OpLockRecord{};
  }
  return 0;
}

int op_release_all() {
  OperationState& s = op();
  s.op_keep_lock_slots = 0;
  op_free_name_buffers();
  for (int i = kOpLockRecords - 1; i >= 0; --i) {
    OpLockRecord& r = s.op_lock_records[size_t(i)];
    if (r.table == kRecordFree || r.table == kReleasedByName) continue;
    (void)release_one_lock(r);
    if (r.by_name && r.member == kMemberTable) {
      r.slot = r.table;
      r.table = kReleasedByName;
    } else {
      r = OpLockRecord{};
    }
  }
  // Every table is given back even after one fails, so nothing stays held.
  int result = 0;
  for (int i = kOpFileRecords - 1; i >= 0; --i) {
    OpFileRecord& f = s.op_file_records[size_t(i)];
    if (f.table == kRecordFree) continue;
    for (int n = 0; n < f.count; ++n)
      if (storage::release_table(f.table) != 0) result = -1;
    f = OpFileRecord{};
  }
  for (int i = kOpLockRecords - 1; i >= 0; --i) {
    OpLockRecord& r = s.op_lock_records[size_t(i)];
    if (r.table == kReleasedByName && r.slot >= 0 && r.slot < kOpLockNameSlots)
      (void)storage::share::release_table_lock_slot_by_name(s.lock_name_slots[size_t(r.slot)].path);
    r = OpLockRecord{};
  }
  if (result != 0) (void)views::view_msg(kMsgReleaseFailed);
  return result;
}

}  // namespace tools
