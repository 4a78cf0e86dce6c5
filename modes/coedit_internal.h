// modes/coedit_internal.h: what the CoEdit sources share: the table's slot
// lock as a scoped guard, so that every path out of a posting, a refusal
// too, gives it back.
#pragma once

#include <cstdint>

#include "storage/share/lock_area.h"

namespace storage {
struct FieldDescriptor;
}

namespace modes {

// An image of the desktop, or a form's detail in its hidden slot above them.
bool coedit_image_slot(int image);
// The image whose field is edited: the active form's in form view, else the
// current image (-1 none).
int coedit_edited_image();
// The field (from 1) the edited image is on, with its descriptor; 0 and null
// on the record-number column or without one.
int coedit_current_field(int image, const storage::FieldDescriptor** out);

// The slot lock of a shared table (slot < 0: the table is not shared and
// nothing is locked). held() is false when the lock could not be taken.
class SlotLock {
 public:
  explicit SlotLock(int slot) : slot_(slot) {
    if (slot_ >= 0 && storage::share::table_lock_nested(slot_) != 0) failed_ = true;
  }
  ~SlotLock() {
    if (slot_ >= 0 && !failed_) (void)storage::share::table_unlock_nested(slot_);
  }
  SlotLock(const SlotLock&) = delete;
  SlotLock& operator=(const SlotLock&) = delete;
  bool held() const { return !failed_; }

 private:
  int slot_;
  bool failed_ = false;
};

}  // namespace modes
