// storage/share/coedit.h: the images that edit shared tables in CoEdit: the
// fields of an image the record locks and posting read and set, the lock
// and post operations, and the hook that keeps secondary indexes in step
// with a posted change. States and transitions: coedit_lock.cpp and
// coedit_post.cpp; the change notices they send: change_notice.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace storage::share {

// post_current_record results (callers test them: never renumber).
constexpr int kPostDone = 0;
constexpr int kPostRefused = 100;   // key clash or another user's lock: the record stays in edit

// Record-lock states of an image.
constexpr uint8_t kLockNone = 0;
constexpr uint8_t kLockRecord = 1;
constexpr uint8_t kLockWithDetails = 2;  // with the key ranges of its linked detail records
constexpr uint8_t kLockMasterHeld = 3;   // a master record held for the edit of a detail record

// Edit states of a held record (the editing layer's; only these are read here).
constexpr uint8_t kEditExisting = 1;
constexpr uint8_t kEditNew = 2;
constexpr uint8_t kEditUnwritten = 5;
constexpr uint8_t kEditUnwrittenBack = 6;

// One image of a table as the locking and posting see it. Kept by the
// caller in the image table of CoeditState; images name each other by index.
struct CoeditImage {
  bool used = false;              // the entry is an image
  int16_t table = -1;             // open-table index of the image's table
  int16_t master = -1;            // a detail image's master image, -1 none
  int32_t current_record = 0;     // record number of the image's current record (0 none)
  int32_t first_shown = 1;        // first record shown: the start of the window entry
  uint16_t image_number = 0;      // number of the image's window entry (tables without a key), 0 none
  bool record_held = false;       // the user edits the current record
  uint8_t lock_state = kLockNone; // kLock* above
  uint8_t key_state = 0;          // 0..8: how the edited key relates to the table
  bool key_clash = false;         // the edited key is another record's, which this user has locked
  uint8_t edit_state = 0;         // kEdit* above
  bool edit_flag = false;         // the user changed a field of the held record
  int32_t saved_record = 0;       // record number saved when an edit began or was left unwritten
  int32_t lock_record = 0;        // tables without a key: the record its record lock is on
  std::vector<uint8_t> lock_key;  // keyed tables: the key of the record its record lock is on
                                  //   (found again by it: other users' posts renumber records)
  std::vector<uint8_t> record;    // the image's copy of the table's current record
  std::vector<uint8_t> edit;      // the edit buffer
  std::vector<uint8_t> saved;     // the record as it was read when the edit began
  bool replace_forbidden = false; // a master whose linked details forbid replacing its record (message 591)
  uint16_t link_bytes = 0;        // a linked detail: combined width of its link fields, 0 not linked
  int32_t group_first = 0;        // a linked detail: first record of the group shown for the master
  int32_t group_count = 0;        //   and the group's number of records
  uint32_t stamp1 = 0;            // the table's change stamps as this image saw them last
  uint32_t stamp2 = 0;
  uint8_t rows_shown = 0;         // rows of records the image shows (image_position.cpp reads ahead by them)
  uint8_t top_moved = 0;          // 1 from image_goto_record moving first_shown until the lock window followed
  uint8_t form_object = 2;        // object index of the form the image shows (2 the standard form, n + 2 form n)
  uint8_t form_lock = 0;          // object index of the form lock the image holds (form_locks.cpp), 0 none
  uint8_t changed_fields[32] = {}; // CoEdit: one bit a field changed in the edit buffer, from the most
                                  //   significant bit of the first byte (a deleted record marks its memos)
  std::vector<uint8_t> saved_key; // keyed tables: the key of the current record, set wherever the image
                                  //   takes a record; reposition_image_record finds the record by it
  std::vector<uint8_t> key_view;  // keyed tables: the record with the edited key that image_update_key_state
                                  //   found (the other side of a violation); exchanged with edit in states 4, 7
  bool on_key_field = false;      // the caller of image_update_key_state: the cursor is on a key field
  int32_t posted_record = 0;      // the record the image's last post wrote (its number then), 0 none
};

// "Update the secondary indexes of this record change": old is null for an
// insert, record null for a delete; 0 or -1. Null: the table has none kept.
using SecondaryIndexUpdate = int (*)(int16_t table, const uint8_t* old_record, const uint8_t* record);

struct CoeditState {
  std::vector<CoeditImage> images;                  // by image index; made by coedit_add_image
  SecondaryIndexUpdate update_secondary = nullptr;  // replaces the index layer's own upkeep; null: the index layer
  SecondaryIndexUpdate observe_secondary = nullptr;  // told of every change besides (tests watch the posts)
  bool form_view = false;                           // the desktop shows a form: no redraw notices
  void (*post_pause)() = nullptr;                   // tests: runs between a post's change and its write-back
  std::string notice;                               // the last unnumbered notice for the user ("" none)
};

// A new image on an open table, on its first record: its index, or -1.
// On a shared table without a key it gets its window entry.
int coedit_add_image(int16_t table);
void coedit_remove_image(int image);
CoeditImage* coedit_image(int image);  // nullptr when the index is no image

// Puts the image on record n of its table (the table's cursor too) and
// copies the record into the image's record buffer: 0, or -1 when none.
int coedit_show_record(int image, int32_t n);
// Puts a keyed table's cursor on the record with the key at the start of
// record: 1 found (its number in *n), 0 none (*n where it would go), -1 a
// damaged index.
int coedit_find_key(int16_t table, const uint8_t* record, int32_t* n);
// Begins a new record on the image: the edit buffer is the record given.
void coedit_begin_new_record(int image, const uint8_t* record);

// Locking (0 locked, 1 refused; the quiet form shows no messages).
int coedit_lock_record(int image);
int coedit_lock_record_quiet(int image);
int image_lock_record(int image);
// The workspace actions of scripts: a held record is posted (keeping its
// lock on locking); otherwise the record is locked or unlocked. Refusals by
// another user are script errors (code 9, naming him); 0 or 1.
int lock_record_action(int image);
int unlock_record_action(int image);
// Drops the lock of an image that holds no edit: 0, or 1 when it held none.
int coedit_unlock_record(int image);

// Master records of multi-table forms: the key ranges of the linked detail
// images (link_bytes set, master naming the image) locked with the master
// record: 0, or 1 when another user holds a record of a detail group (the
// notice says so). Releasing a record on leaving it: the post's result, or 0.
int lock_linked_detail_records(int image);
int coedit_release_record(int image, int flags);
constexpr int kReleaseKeepLocks = 2;  // coedit_release_record: post only
int coedit_release_current_record_lock(int image);
int coedit_record_in_use(int image);

// After a move in a keyed table: how the edited key now stands to the
// table's records (key states 0 to 8). On a key field (on_key_field) the
// key is being changed: a shown violation's lock is given back and the
// state cleared (exchanged buffers put back first). Off the key fields the
// record with the edited key goes to key_view, never over the prior copy
// in saved. Always 0.
int image_update_key_state(int image);
// A held record whose key clashed: the lock on the record with its key goes.
int release_key_record_lock(int image);

// Posting the held record (modes 0 no replace, 1 replace a clashing record,
// 2 lock a clashing record; keep 1 keeps the lock): kPostDone or kPostRefused.
int post_current_record(int image, int mode, int keep, int force);

// The memo and BLOB values of an image's record in hand (field values kept
// in the table's .MB file). Both leave alone every value a stored record may
// still name; always 0.
//
// image_release_replaced_blobs: the record in hand is let go for good (its
// Undo is no longer possible). For each memo or BLOB field marked in the
// changed-field bitmap whose reference in the saved copy differs from the
// edit buffer's, the saved copy's value is freed (the post or the deletion
// took it out of the table); in key state 8 every memo and BLOB value of the
// replaced record (key_view) goes too. The freed references are cleared and
// the bitmap with them, so a second call frees nothing.
int image_release_replaced_blobs(int image);
// free_changed_memo_values: the edit is taken back: each memo or BLOB value
// of the edit buffer whose reference differs from the saved copy's is freed
// (no stored record names it) and its reference cleared.
int free_changed_memo_values(int image);

// The state query of the current image's record (kinds 0 to 5).
int current_record_state_query(int image, int kind);

}  // namespace storage::share
