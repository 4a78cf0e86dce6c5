// modes/record_commands.h: the record commands the mode loops share on the
// current image: Zoom and Zoom next (modes/zoom.h), Ditto, insert and delete
// of a record, Undo, the form toggle (F7), lookup help, and the previous
// record's value of the current field for the field editor.
//
// Every command needs the WAIT scopes to allow it (fields 2, records 3) and
// beeps otherwise. In CoEdit and in form view the commands hand over to the
// routines of those modes (modes/coedit_mode.h, modes/form_editing.h);
// Edit's changes go through the table's undo log.
#pragma once
#include <cstdint>
#include <string>

#include "system/hooks.h"

namespace modes {

constexpr const char* kTextFormToggleNotHere = "Form toggle [F7] cannot be used here";
constexpr const char* kTextFormToggleCantUse = "Form toggle can't be used here";
constexpr const char* kTextLinkedFormEdit = "Table being edited using a linked form; make changes using that form";
constexpr const char* kTextDittoClearFirst = "Clear field with [Ctrl][Backspace] before using Ditto [Ctrl][D]";
constexpr const char* kTextAllUndone = "All changes have been undone";
constexpr int kMsgPostMultiTableFirst = 602;
// Internal errors: a record the table cannot read back, an undo that failed.
constexpr int kInternalRecordUnreadable = 5424, kInternalUndoFailed = 5425;
// Messages of Ditto and the form toggle's refusal in a held multi-table form.

// F7: 0, or the status of entering the form view (views::kFormRefused,
// views::kFormNotOpened) when the form could not be shown.
int form_toggle_command();
// Ctrl-D: the current field's value copied from the previous record; 0.
int ditto_command();
// Ins: a blank record before the current one; 0, or 100 when CoEdit refuses.
int insert_record_command();
// Del: the current record deleted (in a query image the row cleared); 0.
int delete_record_command();
// Ctrl-U: the last change of the current table taken back; 0.
int undo_key_command();
// Edit: a blank record appended to the image's table, logged for Undo (the
// cursor keys' new record at the end); 0, or -1.
int append_blank_record_logged(int image);

// F1 on a field with lookup help: the lookup's result (1 a value was taken).
int lookup_help_command();
// The previous record's value of the current field as text (nothing on
// record 1): 0, or -1 when there is none.
int previous_record_field_text(std::string* out);

}  // namespace modes
