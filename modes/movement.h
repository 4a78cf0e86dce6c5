// modes/movement.h: the cursor keys of the desktop on the current image:
// moving the current record and column of a table view (or handing the key
// to the form view when the image is shown through its form), stepping
// between images (F3, F4) and rotating a column to the end (Ctrl-R). The same
// routines serve Main, Edit, CoEdit and the special edit loops, and the
// final image commands of a script's WAIT.
//
// Permissions: a move between fields needs both WAIT scopes at least 2, one
// between records at least 3, one between images at least 4; otherwise the
// key beeps. Scroll Lock (honoured only while no script's statements run)
// scrolls the view instead of moving; a scroll that would take the current
// field or record out of sight while the WAIT forbids moving it is undone
// with a beep.
//
// Every move to another record first posts the current one through
// MovementHooks::post_current; 100 there keeps the view as it was.
#pragma once
#include <cstdint>
#include <vector>

namespace modes {

// What the moves ask of the edit modes; filled by app/ (the routines still to
// come are seams there, named in app::kMovementSeams). Each answers 0 outside
// Edit and CoEdit.
struct MovementHooks {
  // Posts the image's current record before the view leaves it (a, b as the
  // posting takes them: -1 and 0): 0 posted or nothing to post, 100 the record
  // may not be left yet.
  int (*post_current)(int image, int a, int b) = nullptr;
  // CoEdit: 1 when the record in hand was changed (an unchanged new record
  // refuses a move that would open another).
  int (*record_changed)(int image) = nullptr;
  // CoEdit: a new blank record at the end of the image; 0 done.
  int (*insert_blank_record)(int image) = nullptr;
  // Edit: a blank record appended to the image's table, logged for undo; 0 done.
  int (*append_record_logged)(int image) = nullptr;
  // CoEdit: the record of the form being left posted and unlocked; 0 done,
  // 100 it may not be left.
  int (*leave_record)(int image) = nullptr;
  // Edit: the pending entries of a form's detail regions posted before the
  // form changes record; 0 done, 100 refused.
  int (*relink_detail_regions)(int image) = nullptr;
  // Edit and DataEntry: a record with the master's link values appended to
  // the detail image's table, logged for undo; 0 done.
  int (*append_detail_record)(int image) = nullptr;
};

// Entry routines of the movement keys: each takes the key and returns 0 once
// handled, or the key unchanged when field view is active (nothing moves).
int image_cmd_left(int key);             // Left, Shift-Tab
int image_cmd_right(int key);            // Right, Tab, Enter
int image_cmd_up(int key);               // Up
int image_cmd_down(int key);             // Down
int image_cmd_page_up(int key);          // PgUp
int image_cmd_page_down(int key);        // PgDn
int image_cmd_ctrl_page_up(int key);     // Ctrl-PgUp
int image_cmd_ctrl_page_down(int key);   // Ctrl-PgDn
int image_cmd_home(int key);             // Home
int image_cmd_end(int key);              // End
int image_cmd_ctrl_home(int key);        // Ctrl-Home
int image_cmd_ctrl_end(int key);         // Ctrl-End
int image_cmd_ctrl_left(int key);        // Ctrl-Left
int image_cmd_ctrl_right(int key);       // Ctrl-Right
// Enter, Tab and Shift-Tab: Right and Left with Scroll Lock taken as off.
int image_cmd_right_no_scroll_lock(int key);
int image_cmd_left_no_scroll_lock(int key);
// F3 and F4: the previous and the next image (or embedded form).
int image_cmd_up_image(int key);
int image_cmd_down_image(int key);
// Ctrl-R: nothing in form view, else table_view_rotate.
int rotate_key(int key);

// A WAIT's final image command (codes 329 to 342, 352 and 353): the move of
// that code; 0 done, the code back when it is not a movement command.
int movement_image_command(int code);

// The table-view moves of the current image (they beep without a current
// image or on an empty table).
void table_view_prev_field();
void table_view_next_field();
void table_view_prev_record();
void table_view_next_record();
void table_view_page_up();
void table_view_page_down();
void table_view_home();
void table_view_end();
void table_view_prev_screen_cols();
void table_view_next_screen_cols();
void table_view_rotate();
// Moves the image's column to the end of its column list (nothing when it
// is the last): the columns after it close up, the moved one follows the
// last with 5 positions between.
void move_column_to_end(int image, int column);
// CoEdit, after posting a changed record of a keyed table (posted: the
// record as it was posted): the record found again by its key, its place
// in *n. 1 found, 0 the table has no key (nothing to follow); internal error
// 5421 (the key is gone) or 5422 (the index is damaged) and -1.
int posted_record_position(int image, const std::vector<uint8_t>& posted, int32_t* n);
// Ins in CoEdit: the image's record becomes the posted record's new place.
void follow_posted_record(int image, const std::vector<uint8_t>& posted);

// The smaller of the image's record count and its first shown record plus
// its record rows less 1.
int32_t image_last_visible_record(int image);

}  // namespace modes
