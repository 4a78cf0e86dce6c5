// views/image_windows.h: the windows of images: making the image a window
// shows current, closing an image's window, removing every image, coming
// back from the memo editor, the next image's window, scrolling rows and
// columns from the window's scroll bars, and a few small predicates the key
// loops use. What these need of the form view, the modes and the record
// posting above them goes through ImageWindowHooks, filled by app/; the
// form view is views/form_view.h, the detail forms views/form_links.h.
#pragma once
#include <cstdint>

#include "system/hooks.h"

namespace views {

// activate_image_window results (the kernel and the modes test them).
constexpr int kActivatedTable = 1;      // the current image's window or a desktop image's table window
constexpr int kActivatedForm = 2;       // a form window
constexpr int kActivatedLast = 3;       // the last image's window
constexpr int kActivatedLastForm = 4;   // the last image's form window
constexpr int kActivateRefused = -1;    // refused, or no image shows the window

// Messages and internal errors.
constexpr int kMsgMultiTableEdit = 602;        // a record of the multi-table form is being edited
constexpr int kInternalActivateLock = 5567;    // the shared table's slot lock failed
constexpr int kInternalReturnTable = 5561;     // after the memo editor: not the image's table window
constexpr int kInternalReturnForm = 5562;      // after the memo editor: not the image's form window
constexpr int kPasswordMode = 138;
constexpr int kPasswordConfirmMenu = 57;
constexpr int kPasswordCloseChoice = 22801;    // menu 57, item 1

// What the image windows ask of the form view, the modes and the record
// posting; filled by app/ (those still to come are seams there).
struct ImageWindowHooks {
  // CoEdit: posts the current image's record before a move to another
  // record: 0, or 100 refused (nothing moves).
  int (*coedit_post_current)() = nullptr;
  // CoEdit: leaves the current record of the image (a form's target): 0, or 100.
  int (*coedit_leave_record)(int image) = nullptr;
  // An edit session on a master without a current record: inserts a blank
  // record in the image: 0, or non-zero when it failed.
  int (*coedit_insert_blank_record)(int image) = nullptr;
  // Ends an Edit session without keeping its changes.
  void (*cancel_edit_session)() = nullptr;
  // CoEdit: releases the records held by the images of shared tables.
  void (*release_shared_records)() = nullptr;
  // Rotate: the current column moves to the end of the table view.
  void (*rotate_current_column)() = nullptr;
  // Removes one image from the desktop (window, form, table, settings).
  void (*remove_image)(int image) = nullptr;
  // Deletes an open table with its family, and its images (asked only for
  // the temporary table of a query image).
  void (*delete_open_table)(int16_t table) = nullptr;
  // Menu 57 of PassWord mode: the choice code (kPasswordCloseChoice: close the form).
  int (*password_confirm_menu)() = nullptr;
  // Main mode with its menu, after the PassWord mode's form was closed.
  void (*return_to_main_mode)() = nullptr;
  // Create mode: the structure image (index given) redraws the field-types
  // help beside it after its window grew.
  void (*redraw_field_types_help)(int image) = nullptr;
};
ImageWindowHooks& image_window_hooks();
sys::HookList image_window_hook_list();

// Makes the image shown in window current; with redraw the view is drawn
// again. kActivated* above, or kActivateRefused.
int activate_image_window(int window, int redraw);
// Closes an image's window: 0 closed (a form window), 1 kept, -1 no image.
int close_image_window(int window);
// Every image leaves the desktop (an edit session ends first).
void remove_all_images();
// After the memo editor: the image (its table view or form, whichever window
// is shown) becomes current again in table mode (editing: +1).
void return_to_image_window(int image, int16_t table, int editing);
// The window of the image after the one shown in window; -1 none.
int next_image_window(int window);
// From a scroll bar: position + 1 becomes the first shown record (column),
// or the form's vertical (horizontal) scroll becomes position.
void scroll_image_rows(int window, int32_t position);
void scroll_image_columns(int window, int32_t position);
// Every image of the table drawn again (forms: values, forced); nothing
// for a negative table.
void redraw_images_of_table(int16_t table);

// Predicates.
int desktop_is_empty();                               // no desktop window and no current image
int eight_bytes_zero(const uint8_t* bytes);
int record_is_blank(const uint8_t* record, int16_t table);  // all zero over the record size
// For the window kernel: 1 when a WAIT lets input into the window (name:
// the field a memo window shows).
int window_accepts_wait_input(int window, const char* name);
// The kernel's table window of a form window the user raises: the answer of
// table_window_of_form, after the multi-table edit check of the image whose
// form window it is and, when that passes on an empty table, "Form toggle
// can't be used here".
int table_window_of_raised_form(int slot);

}  // namespace views
