// modes/housekeeping.cpp: closing the tables at shutdown.
#include "modes/housekeeping.h"

#include "modes/edit_do_it.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/table_delete.h"
#include "platform/process.h"
#include "system/startup.h"
#include "system/system_state.h"
#include "views/views_state.h"

namespace modes {

namespace {

constexpr const char* kCloseFailed = "fileclose error in kaHouseKeeping 923 kamain";

// Query images stand first; each one's temporary query table goes with
// its memo file (and every image of it). The count of images bounds the
// walk should a removal leave its image in place.
void delete_query_tables() {
  views::ViewsState& s = views::views_state();
  int at = 0;
  for (int guard = s.image_count; guard > 0 && at < s.image_count; --guard) {
    const views::ImageRecord& im = s.images[size_t(at)];
    if (!image_is_query(at)) break;
    if (image_shows_query_table(at)) (void)delete_open_table(im.table_slot);
    else ++at;
  }
}

// A run that ends in Edit before DO-IT! (an end signal; the menus give no
// way out of Edit but DO-IT! and Cancel) ends as Cancel would leave it: the
// tables as they were before the edit, no undo table left behind. Kept
// half-way, the changes would pass for confirmed ones and the undo tables
// would stay in the private directory.
void cancel_unkept_edit() {
  if (!views::views_state().edit_session) return;
  if (sys::system_state().startup.interface_mode != kEditMode) return;
  cancel_edit_session();
}

}  // namespace

int kaHouseKeeping() {
  cancel_unkept_edit();
  delete_query_tables();
  // Every slot is closed, not only those up to the first free one: a table
  // in a later slot would otherwise lose what it has not written yet. The
  // close takes each table once, so a failing one cannot keep it going.
  const TableCloseOps& ops = modes_state().close_ops;
  const int failed = ops.close_all_tables ? ops.close_all_tables() : 0;
  if (failed != 0) {
    platform::console_line(kCloseFailed);
    sys::shutdown(false, false, sys::kExitFailure);
  }
  return 0;
}

}  // namespace modes
