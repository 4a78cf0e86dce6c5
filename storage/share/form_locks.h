// storage/share/form_locks.h: the object locks that go with the forms images
// show on shared tables (a form's lock code is its object index, table_locks.h),
// the locks a multi-table form's detail tables take while the form is shown,
// and the image routines around leaving a record and clearing the desktop.
// States of an image: coedit.h.
#pragma once
#include <cstdint>

namespace storage::share {

// A "w" entry on an object of the table, unless an image of the table holds
// that form lock already; its removal, unless an image holds it. 0, -1 on a
// failure (or no entry to remove), or the holder's session on a conflict.
int lock_table_object(int16_t table, int object);
int unlock_table_object(int16_t table, int object);

// The image takes the lock of a form (nothing when it holds one; when
// another image of the table holds the same form lock only the image notes
// it). 0, -1 when the table's slot has no entry, or the holder's session.
int image_form_lock(int image, int object, uint8_t letter);
// The image gives its form lock back; the entry stays while another image
// of the table holds the same one. 0 or -1.
int image_release_form_lock(int image);

// A multi-table form shown on a shared master: each detail image (master
// naming master_image) takes its form's object lock, its window entry (a
// table without a key) and a table lock on its table, a full lock in Edit
// mode and "w" otherwise; the release gives them back. 0, or -1 after an
// internal error.
int lock_form_details_for_view(int master_image, bool edit_mode);
int release_form_detail_locks(int master_image, bool edit_mode);

// Before the user leaves a record of a multi-table form: unless the record
// stays the same, the image's record is posted and its locks released (from
// the master image the locks are kept). 0, or 100 when the post was refused.
int coedit_leave_record(int image, bool from_master, bool record_changes);

// An edit of a memo field begins: the current record is locked (a shared
// table) and copied into the edit buffer. 0, or 1 when the lock was refused.
int begin_memo_record_edit(int image);

// The desktop is cleared: every image gives back its record lock, its edit
// is dropped and a shared table is written back; the form view ends.
void release_image_tables_on_clear();

}  // namespace storage::share
