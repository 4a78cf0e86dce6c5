// storage/share/coedit_lock.cpp: locking an image's current record before it
// is changed in CoEdit, and dropping the lock of a record left unedited.
// Lock-state transitions of an image (coedit.h):
//   0 -> 1   coedit_lock_record / image_lock_record: the record is still as
//            shown, no other user holds it; a detail's master gets a kind-3
//            entry on the way
//   3 -> 1   coedit_lock_record: the held master entry is upgraded
//   1 -> 0   coedit_unlock_record, or posting with keep 0 (coedit_post.cpp)
// Each step runs under the table's area lock for its whole course. When that
// lock cannot be had the user is told (the internal error of the step) and
// the step is refused: a slow neighbour never ends this user's work.
#include <string>

#include "storage/share/net_file.h"
#include "system/messages.h"
#include "system/system_state.h"

#include "storage/share/change_notice.h"
#include "storage/share/coedit_internal.h"
#include "storage/share/lock_area.h"
#include "storage/share/share_internal.h"
#include "storage/storage_state.h"

namespace storage::share {

namespace {

// The internal errors of one lock operation, by step.
struct LockErrors {
  int area;         // the area lock could not be taken
  int test;         // the still-as-shown or conflict test failed
  int master_area;  // the master table's area lock
  int master_add;   // the master record's entry
  int add;          // the record lock
  int upgrade;      // upgrading a held master entry
};
constexpr LockErrors kCoeditErrors{7047, 7050, 7051, 7053, 7054, 7105};
constexpr LockErrors kCoeditQuietErrors{7047, 7050, 7051, 7053, 7054, 7106};
constexpr LockErrors kImageErrors{7065, 7068, 7069, 7071, 7072, 7075};
constexpr int16_t kScriptLockErrorCode = 9;

// How a lock operation talks to the user.
struct LockWay {
  bool quiet;             // no messages of this Part's own (the conflict test still has its)
  bool changed_messages;  // 562 and 573 for a record another user deleted or changed
  bool conflict_668;      // 668 naming the holder after the conflict test
  bool master_strict;     // the master is tested like a record (messages 572, 567, 574)
  const LockErrors* errors;
  bool script = false;    // a script's action: conflicts are script errors, the master is held (state 3)
};

// A script's lock refused by another user: error code 9 with his name.
void script_error_naming_owner(const char* lead) {
  std::string owner;
  (void)lock_owner_name(&owner);
  sys::MessageState& m = sys::system_state().messages;
  m.error_code = kScriptLockErrorCode;
  m.error_message = std::string(lead) + owner;
  sys::set_script_error_state(1);
}

int refuse(int slot, int master_slot) {
  if (master_slot >= 0) (void)table_unlock_nested(master_slot);
  if (slot >= 0) (void)table_unlock_nested(slot);
  return 1;
}

// Step 4: a detail record is locked together with its master record.
int lock_master_of(CoeditImage& im, const LockWay& way, int* master_slot) {
  CoeditImage* master = coedit_image(im.master);
  if (!master || master->lock_state != kLockNone) return 0;
  int ms = shared_table_slot(master->table);
  if (ms < 0) {
    master->lock_state = kLockRecord;
    return 0;
  }
  if (table_lock_nested(ms) != 0) {
    share_internal_error(way.errors->master_area);
    return 1;
  }
  *master_slot = ms;
  uint32_t record = static_cast<uint32_t>(master->current_record);
  int held = way.master_strict ? check_lock_conflict(ms, record, coedit_key_of(master->table, master->record.data()))
                               : coedit_record_held_by_other(ms, record);
  if (held < 0) {
    share_internal_error(way.errors->master_area + 1);
    return 1;
  }
  if (held > 0) {
    if (way.script) script_error_naming_owner("Master has been locked by ");
    else if (!way.quiet && !way.master_strict) coedit_message_owner(652);
    return 1;
  }
  if (add_record_lock(ms, kKindMaster, record) != 0) {
    share_internal_error(way.errors->master_add);
    return 1;
  }
  coedit_note_image_lock(*master, master->current_record, master->record.data());
  master->lock_state = way.script ? kLockMasterHeld : kLockRecord;
  return 0;
}

int lock_current(int image, const LockWay& way) {
  CoeditImage* im = coedit_image(image);
  if (!im) return 1;
  int slot = shared_table_slot(im->table);
  if (slot < 0) {
    im->lock_state = kLockRecord;
    return 0;
  }
  if (table_lock_nested(slot) != 0) {
    share_internal_error(way.errors->area);
    return 1;
  }
  int master_slot = -1;
  if (im->lock_state == kLockNone) {
    int shown = coedit_still_as_shown(*im, image);
    if (shown == -1) {
      share_internal_error(way.errors->test);
      return refuse(slot, -1);
    }
    if (shown != 0) {
      if (way.changed_messages) share_message1(shown == -3 ? 562 : 573, "");
      return refuse(slot, -1);
    }
    uint32_t record = static_cast<uint32_t>(im->current_record);
    int c = check_lock_conflict(slot, record, coedit_key_of(im->table, im->record.data()));
    if (c < 0) share_internal_error(way.errors->test);
    if (c != 0) {
      if (c > 0 && way.conflict_668) coedit_message_owner(668);
      if (c > 0 && way.script) script_error_naming_owner("Record has been locked by ");
      return refuse(slot, -1);
    }
    if (lock_master_of(*im, way, &master_slot) != 0) return refuse(slot, master_slot);
    if (add_record_lock(slot, kKindRecord, record) != 0) {
      share_internal_error(way.errors->add);
      return refuse(slot, master_slot);
    }
    coedit_note_image_lock(*im, im->current_record, im->record.data());
    // The held record of the window follows other users' inserts and deletes.
    if (!coedit_keyed(im->table) && set_own_window_record(image, record) != 0) share_internal_error(way.errors->add);
  } else if (im->lock_state == kLockMasterHeld) {
    int u = upgrade_master_lock(slot);
    if (u != 0) {
      if (u > 0 && !way.quiet) coedit_message_owner(652);
      if (u < 0) share_internal_error(way.errors->upgrade);
      return refuse(slot, -1);
    }
  }
  im->lock_state = kLockRecord;
  if (master_slot >= 0) (void)table_unlock_nested(master_slot);
  (void)table_unlock_nested(slot);
  return 0;
}

int coedit_lock(int image, bool quiet) {
  CoeditImage* im = coedit_image(image);
  if (!im) return 1;
  if (!im->record_held) {
    LockWay way{quiet, !quiet, !quiet, false, quiet ? &kCoeditQuietErrors : &kCoeditErrors};
    if (lock_current(image, way) != 0) return 1;
  }
  if (!im->record_held) coedit_begin_record_edit(*im);
  return 0;
}

}  // namespace

int coedit_lock_record(int image) { return coedit_lock(image, false); }
int coedit_lock_record_quiet(int image) { return coedit_lock(image, true); }

int image_lock_record(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im) return 1;
  if (im->lock_state != kLockNone && im->lock_state != kLockMasterHeld) return 0;
  LockWay way{false, true, false, true, &kImageErrors};
  if (lock_current(image, way) != 0) return 1;
  if (!share_state().coedit.form_view) share_message1(561, "");
  return 0;
}

int lock_record_action(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im) return 1;
  if (im->record_held) {
    int mode = im->key_clash && im->key_state != 8 ? 1 : 2;
    return post_current_record(image, mode, 1, 1) == kPostDone ? 0 : 1;
  }
  if (im->lock_state == kLockRecord) {
    share_message1(614, "");
    return 1;
  }
  LockWay way{false, true, false, false, &kImageErrors, true};
  return lock_current(image, way);
}

int unlock_record_action(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im) return 1;
  if (im->record_held) {
    int mode = im->key_state == 1 || im->key_state == 2 || im->key_state == 5 ? 1 : 2;
    return post_current_record(image, mode, 0, 1) == kPostDone ? 0 : 1;
  }
  return coedit_unlock_record(image);
}

int coedit_unlock_record(int image) {
  CoeditImage* im = coedit_image(image);
  if (!im || im->lock_state == kLockNone) return 1;
  int slot = shared_table_slot(im->table);
  if (slot >= 0) {
    if (table_lock_nested(slot) != 0) {
      share_internal_error(7063);
      return 1;
    }
    // Only this image's lock goes: another image of ours keeps its own.
    if (table_resync(im->table) < 0 || coedit_remove_image_lock(*im, image) != 0) share_internal_error(7064);
    (void)table_unlock_nested(slot);
  }
  im->lock_state = kLockNone;
  im->lock_record = 0;
  im->lock_key.clear();
  return 0;
}

}  // namespace storage::share
