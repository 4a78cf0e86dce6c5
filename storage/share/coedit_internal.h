// storage/share/coedit_internal.h: what the CoEdit sources (coedit_lock.cpp,
// coedit_post.cpp, change_refresh.cpp) share: key lookups, the test that a
// record is still as shown, and the lock steps. States: coedit.h.
#pragma once
#include <cstdint>
#include <string_view>

#include "storage/share/coedit.h"

namespace storage::share {

// The key part of a record of the table (the whole record without a key).
std::string_view coedit_key_of(int16_t table, const uint8_t* record);
bool coedit_keyed(int16_t table);

// Whether the image's current record is as the image shows it, with the
// table re-read when another user changed it and the cursor left on the
// record: 0 yes, -2 changed, -3 deleted (the image then shows the table's
// record), -1 a failure. REQUIRES: the caller holds the area lock.
int coedit_still_as_shown(CoeditImage& im, int image);

// Another user's record lock (kind 0x83) on a record of the slot's area:
// 1 with lock_owner set, 0 none, -1 when the area cannot be read.
int coedit_record_held_by_other(int slot, uint32_t record);

// The image's record lock (or its held master entry) is on record: the
// record is remembered by its key on a keyed table, by its number otherwise.
void coedit_note_image_lock(CoeditImage& im, int32_t record, const uint8_t* row);
// Removes this image's own record lock, found by the record it is on, never
// another image's: 0, or -1 when none matched. REQUIRES: the caller holds
// the area lock and the table is brought up to date with the file.
// The record the lock was on goes to *record when given (0 none).
int coedit_remove_image_lock(CoeditImage& im, int image, int32_t* record = nullptr);

// Begins the edit of the current record: the edit buffer and the saved copy
// take the image's record.
void coedit_begin_record_edit(CoeditImage& im);

// The image's saved key becomes the key of its record buffer (keyed tables;
// emptied otherwise). image_position.cpp.
void image_save_current_key(CoeditImage& im);

// Shows message n naming the user in lock_owner.
void coedit_message_owner(int n);

}  // namespace storage::share
