// modes/coedit_states_internal.h: what the record-state sources share (the
// current image, the table's slot lock as a scoped guard, reading and
// finding records, the writes that Del and Undo make). Only the
// coedit_states*.cpp files include it. States: modes/coedit_states.h.
#pragma once
#include <cstdint>
#include <vector>

#include "views/form_instances.h"
#include "views/images.h"

namespace modes::coedit_states_detail {

// The current image (its index in *index), or null when there is none.
views::ImageRecord* current_image(int* index);
// The same with its CoEdit buffers sized; none, or a query image, beeps.
views::ImageRecord* image_or_beep(int* index);
bool table_keyed(int16_t t);
bool table_has_memo(int16_t t);
// The lock slot of a shared table, -1 when the table is not shared.
int shared_slot(int16_t t);
// The edit, prior and (keyed) key-view buffers sized to the record.
void ensure_buffers(views::ImageRecord& im);
bool record_blank(const std::vector<uint8_t>& r);

// The table's slot lock for the life of the guard; a table that is not
// shared needs none (ok, nothing held). A lock that cannot be taken is
// internal error `error` and leaves ok() false. Every path out of a
// routine that took it gives it back.
class SlotLock {
 public:
  SlotLock(int16_t table, int error);
  ~SlotLock();
  SlotLock(const SlotLock&) = delete;
  SlotLock& operator=(const SlotLock&) = delete;
  bool ok() const { return ok_; }
  bool shared() const { return slot_ >= 0; }
  int slot() const { return slot_; }

 private:
  int slot_ = -1;
  bool ok_ = true;
  bool held_ = false;
};

// The record n of the table into *out: true, or false when there is none.
bool read_record(int16_t t, int32_t n, std::vector<uint8_t>* out);
// The record with the key at the start of rec: 1 found (its number in *n,
// the table's cursor on it), 0 none, -1 a damaged index.
int find_by_key(int16_t t, const uint8_t* rec, int32_t* n);
// Another user's record lock on record n (or on the key of rec): 0 none,
// 1 held (the lock service showed its message), -1 the area unreadable.
int locked_by_other(int slot, int16_t t, int32_t n, const uint8_t* rec);

// The writes of Del and Undo. Each keeps the maintained secondary indexes
// in step, tells the other users' lock windows and moves their record locks
// (shared tables), and answers 0 or -1.
int write_over(views::ImageRecord& im, int32_t n, const uint8_t* rec);  // record n replaced
int delete_at(views::ImageRecord& im, int32_t n);                       // record n deleted
int insert_keyed(views::ImageRecord& im, const uint8_t* rec, int32_t* at);  // by its key
int insert_at(views::ImageRecord& im, const uint8_t* rec, int32_t n);     // unkeyed: before record n
// After a change: the table's stamps raised and adopted by the image, the
// table written back at once; 0 or -1.
int finish_change(views::ImageRecord& im);

// This image's own record lock removed (shared tables; 0 when none).
int remove_own_lock(int image);
// The lock on a key-view record (key states 2, 5, 6, 7 of a held record):
// 0 given back or none held, -1 the index failed.
int release_key_view_lock(const views::ImageRecord& im);
// Form view with a detail form active: the master form whose detail it is
// (its image in *master_image), else null.
views::FormInstance* active_detail_master(int* master_image);
// A detail's new record belongs to its master's record: that record is
// locked for this user when the master's image does not lock it yet.
// 0, or 100 refused (another user holds it: message 676 naming him).
int lock_master_for_detail(int lock_error, int add_error);
// The same test without taking the lock (Del): 0, or 100 refused.
int master_held_by_other();
// Form view, the active form showing the image: the form follows the
// image's record; a linked detail's group of records grows or shrinks by
// delta, or becomes the one record at first (delta 0). Nothing otherwise.
void form_follows_image(int image);
void detail_group_change(int image, int delta, int32_t first);
void internal_error(int n);
// The field editor's words of the edit modes.
void release_editor_field();
bool editor_holds_field();
bool field_view_active();
void show_status(views::ImageRecord& im, int message);
void redraw(int image);

}  // namespace modes::coedit_states_detail
