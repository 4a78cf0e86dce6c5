// modes/form_editing.h: the image commands while the image is shown through
// its form: every cursor key (the moves themselves live with the other
// moves, modes/movement_form_keys.cpp) and Ins, Del, Undo and Ditto, with the
// master-detail rules: a detail linked 1-1 or as a group of one never
// changes record, a 1-M or group detail keeps within its master's group, a
// master whose 1-1 or 1-M details still hold records is not deleted, CoEdit
// posts the record in hand before another is shown, and Edit posts the
// pending detail entries first (modes/form_posting.h).
//
// Each command works on the form in use and answers 0 done, 100 refused
// (or 'd' where CoEdit refuses with its own message).
#pragma once
#include <cstdint>

#include "views/form_instances.h"

namespace modes {

constexpr const char* kTextInsertDisplayOnly = "Can't insert a record while in a displayonly form";
constexpr const char* kTextDeleteDisplayOnly = "Can't delete a record while in a displayonly form";
// A detail of a master whose key is blank: views::kTextBlankMaster
// (views/field_edit_start.h), in the system's own spelling.
constexpr const char* kTextMasterHasDetails = "Can't delete master record while detail records depend on it";
constexpr int kMsgMasterLockedByOther = 676;
constexpr int kFormRefusedD = 'd';
constexpr int kInternalFormUndo = 5201;

// The cursor keys in form view.
int form_cmd_left();
int form_cmd_right();
int form_cmd_up();
int form_cmd_down();
int form_cmd_ctrl_left();
int form_cmd_ctrl_right();
int form_cmd_page_up();
int form_cmd_page_down();
int form_cmd_home();
int form_cmd_end();
int form_cmd_ctrl_home();
int form_cmd_ctrl_end();
int form_cmd_ctrl_page_up();
int form_cmd_ctrl_page_down();

// Ins, Del, Ctrl-U and Ctrl-D in form view.
int form_cmd_insert();
int form_cmd_delete();
int form_cmd_undo();
int form_cmd_ditto();

// The nearest field before the current field's line (the last field of the
// line above), or one less than the page's first field when there is none;
// last_field: the first field of the line below, or one more than the
// page's last field.
int form_page_first_field();
int form_page_last_field();
// 1 when the form in use has two or more pages, or its first and last
// fields lie on different lines.
int form_is_multiline();
// 1 when the detail has no records, or its current record is blank after
// its link fields.
int detail_blank_after_links(const views::FormInstance& detail);

// In an editing mode in form view, once the field editor changed a field:
// the mark is cleared and the calculated fields of the form in use drawn
// again, so they follow the edited values without a whole redraw.
void redraw_calculated_fields_if_needed();

// Edit and DataEntry: a new record in the detail's group carrying the
// master's link values, logged: inserted after the current record while the
// group has records before the table's end, else appended; the group counts
// it. 0 done, 100 refused.
int append_detail_record(int image);

}  // namespace modes
