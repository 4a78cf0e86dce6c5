// modes/image_refresh.h: bringing the desktop's images up to date after other
// users changed their shared tables: the sweep over every data image (the
// event fetch's network interval and Alt-R in Main and CoEdit), the refresh
// of one image under its table's slot lock, the lighter resync the table and
// form views use, the redraw of the refreshed current image, and the refresh
// mark the refresh leaves on an image until it is redrawn (kept in the kind
// byte: read it only through views::image_base_kind and its companions).
#pragma once
#include <cstdint>

namespace views {
struct FormInstance;
}

namespace modes {

// Messages.
constexpr int kMsgRefreshPending = 148;      // an earlier refresh is not yet redrawn
constexpr int kMsgOwnRecordChanged = 666;    // another user changed the current record
constexpr int kMsgOwnRecordDeleted = 667;    // another user deleted it

// Internal errors.
constexpr int kErrRefreshSlotLock = 10046;   // the table's slot lock was refused
constexpr int kErrRefreshKeySearch = 10048;  // the record's key could not be searched for
constexpr int kErrRefreshHeaderRead = 10102; // a header could not be read from the file
constexpr int kErrRefreshLockWindow = 912;   // the image's lock window could not follow

// refresh_image_after_change results.
constexpr int kImageNotRefreshed = 0;
constexpr int kImageRefreshed = 2;

// Every data image after other users' changes, in Main and CoEdit only: 1
// when nothing needed doing or nothing was redrawn (any other mode: 1 and
// nothing done), 0 when anything was redrawn.
int refresh_changed_images();

// One image (index into the image list): headers read again from the files,
// the record found again (by key, or through the lock window), the refresh
// mark set. kImageRefreshed or kImageNotRefreshed. REQUIRES: the caller
// holds the table's slot lock (storage::share::table_lock_nested).
int refresh_image_after_change(int image);

// The lighter refresh: headers read again, the record lowered to the count;
// no messages, no mark, the lock window left. 1 refreshed, else 0.
int resync_image_with_table(int image);

// A shared table whose stamps are not the ones given, or whose file moved
// on: its headers read again from the file and its cached blocks dropped,
// under the table's slot lock (taken here, nested). Always 0.
int refresh_table_if_changed(int16_t table, uint32_t stamp, uint32_t stamp2);

// Redraws the refreshed current image (and in form view the marked detail
// images of its form): 0 when anything was redrawn, else 1.
int finish_image_refresh();

// 1 when the current image, or in form view a detail image of its form, has
// its refresh mark set; else 0.
int any_image_refresh_pending();

// 1 when form is one of the detail forms of the current image's form.
int image_is_current_form_detail(const views::FormInstance* form);

// Set while refresh_changed_images runs.
bool refresh_in_progress();

}  // namespace modes
