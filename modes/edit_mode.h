// modes/edit_mode.h: Edit mode (interface modes 129 and 135), in which one
// user changes the tables on the desktop directly: each table taken into
// Edit holds a full table lock until Edit ends, every change goes into the
// table at once and into its undo log, and Edit ends with DO-IT! (the
// changes kept) or Cancel (the log replayed). The same key loop serves
// DataEntry (131), Create (132) and Restructure (133), which differ only at
// DO-IT!. The small predicates on modes, fields and records that the views
// and the other modes ask are here too.
//
// The services of later subsystems the loop calls are EditModeHooks, filled
// by app/edit_mode_wiring.cpp (the ones still to come are named seams there).
#pragma once
#include <cstdint>
#include <string_view>

#include "system/hooks.h"

namespace modes {

constexpr int kFormEditMode = 135, kDataEntryMode = 131, kCreateMode = 132, kRestructureMode = 133,
              kSortMode = 134, kPasswordMode = 138, kIndexMode = 147;

// Messages of the loop and internal errors of the record predicates.
constexpr int kMsgEditMemoKeyOnly = 495, kMsgEditAltS = 330;
constexpr int kInternalRestructureResult = 5501, kInternalBlankTable = 5505, kInternalBlankRecord = 5110;

// prepare_images_for_edit's answers.
// DO-IT! and Cancel leave every image's edit_state at this mark: the session
// has ended, and it says nothing of a link.
constexpr uint8_t kEditStateEnded = 255;
constexpr int kPrepareLockRefused = -1, kPrepareUnchanged = 0, kPrepareChanged = 1;

// What the loop asks of the subsystems that come later; each answers the
// routine's result.
struct EditModeHooks {
  // The table tools' DO-IT! of DataEntry, Create and Restructure: 0 ends
  // the loop (Restructure: 27 and 100 go on, others are internal errors).
  int (*data_entry_do_it)() = nullptr;
  int (*create_table_do_it)() = nullptr;
  int (*restructure_run)() = nullptr;
};

// Part of ModesState: the word Edit shares with its DO-IT! and the loop's
// hooks. While DO-IT! runs its commit flag is set here and in the table
// engine (edit_commit_flag of storage/table_state.h, which the record updates
// and the undo log read); the replay flag of Cancel is the undo log's
// (UndoLogState::cancel_in_progress).
struct EditModeState {
  uint8_t edit_commit_flag = 0;
  EditModeHooks hooks{};
};

EditModeState& edit_mode();
sys::HookList edit_mode_hook_list();

// The mode handler of 129 and 135 (in DataEntry, 131, it shows the mode's
// menu again): prepares the images, then runs the key loop. Tables already
// in Edit (the mode entered again from the development environment, or a
// headless run given more keys) are not taken a second time.
void edit_mode_enter();
// The key loop on `table` (the current table); returns 0 once the mode has
// changed or the DO-IT! of DataEntry, Create or Restructure has finished.
int edit_mode_loop(int table);
// Takes every data image's table into Edit (in CoEdit only the duplicate
// images go): kPrepareLockRefused when a table lock was refused (every
// table then as it was), kPrepareChanged when images were removed or a
// record was added, else kPrepareUnchanged.
int prepare_images_for_edit();
// The loop's set-up in Edit: the images' change stamps, the validity checks,
// images without a current record put on record 1.
void edit_loop_prepare();

// Predicates (the editor modes 143-145 count as the table mode under them).
int in_edit_session();      // 1 in 129-134, 138 and 147
int edit_loop_continues();  // 1 while the mode is one of those
int in_data_entry_mode();   // 1 in 131
int current_field_is_blob();   // the current table's current field is of type 12, 13 or 16
int current_field_is_blank();  // every byte of the current field is 0 (editor text, CoEdit buffer or record)
int current_field_is_key();    // the current field is one of the table's key fields
int table_record_is_blank(int table, int32_t n);  // record n is all zero (internal errors 5505, 5110)
int is_zero_filled(const uint8_t* buffer, int n);
int is_form_detail_table(int table);   // in form view: a linked detail table of the current form
int first_image_of_table(int table);   // the first image showing the table, -1 none
int has_db_extension(std::string_view name);  // the name ends in ".db", any case
int table_has_db_extension(int table);
int name_is_query_image(std::string_view name);
// Remove every image of the table (and every query image linked to it), or
// of the table of that name (case-insensitive).
void clear_images_of_table(int table);
void clear_images_of_table_name(std::string_view name);

}  // namespace modes
