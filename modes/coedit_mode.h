// modes/coedit_mode.h: CoEdit (interface mode 130), the editing mode for
// tables that other users may change at the same time, and the posting of
// the record in hand.
//
// Nothing is written to a table while the user types: the record the user
// starts to change is locked for this user, copied into the image's buffers
// and changed there, then posted in one step when the user leaves it,
// changes mode or presses DO-IT!. Posting runs under the table's slot lock
// (released on every path, refusals too), checks the key against the table
// as it is now, writes through the primary and secondary indexes, moves the
// other users' record locks when records shift, bumps the change stamp and
// writes the table back at once.
//
// The per-image CoEdit words are the image's own (views::ImageRecord in
// views/images.h): record_state (0 to 10), key_state (0 to 8), record_held,
// record_lock_state, key_violation_shown, record_changed, saved_record_state,
// lock_window_moved, record_in_hand, move_target, edit_buffer, prior_buffer,
// key_view_buffer and seen_stamps. The sharing engine's entry of the image
// (storage::share::CoeditImage, reached through ImageRecord::lock_entry)
// carries the changed-field bitmap; coedit_sync_to_share and
// coedit_sync_from_share keep the two in step around the engine's calls.
#pragma once
#include <cstdint>
#include <vector>

namespace modes {

// Results (callers test them: never renumber).
constexpr int kCoeditDone = 0;
constexpr int kCoeditRefused = 100;   // not posted: the record stays in hand
constexpr int kCoeditRefusedKey = 'd';  // coedit_leave: a record could not be posted

// coedit_post_record flags.
constexpr int kPostForceNew = 1;      // post a new record even when it was not changed
constexpr int kPostKeepLock = 2;      // keep this user's record lock after posting
constexpr int kPostFindMaster = 8;    // form view: find the master record again by its key
constexpr int kPostNoBlankKey = 16;   // do not look up the key of an unchanged new record

// Record states (the image's record_state byte).
constexpr uint8_t kRecNone = 0, kRecExisting = 1, kRecInserted = 2, kRecDeleted = 3, kRecNew = 4,
                  kRecInsertDropped = 5, kRecNewDropped = 6, kRecInsertDiscarded = 7, kRecNewDiscarded = 8,
                  kRecEmptiedDeleted = 9, kRecEmptiedNew = 10;

// Messages of the mode.
constexpr int kMsgRecordUnlocked = 142, kMsgKeyViolation = 143, kMsgBlankDropped = 144;
constexpr int kMsgPostedMultiDetail = 558, kMsgPosted = 559, kMsgRecordLocked = 561;
constexpr int kMsgMemoKeyOnly = 495;
constexpr const char* kTextEditNotRelevant = "Edit/Coedit not relevant in current context";
constexpr const char* kTextLockedByOther = "Record has been locked by another user";

// The cascade work buffers: a master record larger than this cannot carry
// its key to its details.
constexpr int kCascadeBufferBytes = 1350;
constexpr int kMsgCascadeTooLarge = 740;

// What CoEdit asks of the modes still to come; app/ fills it (seams until
// they land).
struct CoeditHooks {
  // Entering CoEdit without a network: Edit's own preparation of the
  // images (1 when it changed them).
  int (*prepare_images_for_edit)() = nullptr;
};

struct CoeditModeState {
  uint8_t coedit_prepared = 0;           // the set-up has been done for the images on the desktop
  std::vector<uint8_t> scratch_record;   // the edit buffer a new record pushed aside (Undo restores it)
  CoeditHooks hooks{};
  // Writes a table back after Del or Undo changed it (0, or -1): null is
  // the table engine's own; tests put a failing one in.
  int (*write_back)(int16_t table) = nullptr;
};
CoeditModeState& coedit_mode_state();

// The mode handler of 130: returns when the mode byte is no longer 130.
void coedit_mode_loop();
// The set-up of every data image; sets coedit_prepared. 0, or -1 out of memory.
int coedit_prepare_images();
// Back to CoEdit from an editor mode.
void enter_coedit_from_editor();

// Takes the image's current record into its buffers (nothing outside CoEdit); 0.
int coedit_begin_record_edit(int image);

// Posting. image -1 is the current image. 0 posted (or nothing to post),
// 100 not posted (the record stays in hand).
int coedit_post_record(int image, int flags);
int coedit_post_current(int image, int flags);
int coedit_post_and_clamp(int image, int flags);
// A master's changed key carried to its linked detail records: 0, or 1
// when another user holds one of them (nothing changed).
int coedit_cascade_master_key(const uint8_t* prior, const uint8_t* edited);
// DO-IT!: every image's record posted in image order, then Main mode. 0, or
// 'd' when a record could not be posted (the mode stays CoEdit, on that image).
int coedit_leave();

// The field editor's commit in CoEdit: the value goes into the edit buffer.
int coedit_commit_field();
int coedit_commit_callback();

// The lock window of a shared unkeyed table follows the shown records.
void coedit_lock_window_check(int image);
int coedit_adjust_lock_window(int image, int32_t record, int kind);
int coedit_flush_if_shared(int16_t table);
void coedit_clamp_record(int image);
// Down on the last record of a table view: a new record in hand after it
// (state 4, the edit buffer cleared) and the image redrawn; 0.
int coedit_next_record_at_end(int image);

// Predicates.
bool image_record_locked(int image);
bool image_record_state1_edit(int image);
bool image_record_state2_edit(int image);
bool image_record_inserting(int image);
bool image_record_in_edit(int image);
bool coedit_record_is_current(int image);
bool coedit_record_is_blank(int image);
int coedit_record_changed();
bool coedit_key_unchanged(int image);
bool form_has_linked_details();
int find_image_of_table(int16_t table);
void coedit_redraw_current();
void coedit_reset_record(int image);
// After a post in form view: the details of the current form linked 1-1 or
// 1-M hold no record state, key state or record in hand any more.
void coedit_reset_detail_states();

// The .MB values the record in hand leaves behind (storage/share/coedit.h),
// freed through the image's sharing entry: the image's buffers are handed
// over and take back the cleared references.
void coedit_release_replaced_blobs(int image);
void coedit_free_changed_memos(int image);
// The prior copy is in the table again (Undo wrote it back): none of its
// values may be freed later.
void coedit_keep_prior_blobs(int image);

// The image's words handed to the sharing engine's entry and back.
void coedit_sync_to_share(int image);
void coedit_sync_from_share(int image);
// This user's record lock of the image given back (its words handed to the
// engine first); the lock state becomes 0.
void coedit_drop_own_lock(int image);

}  // namespace modes
