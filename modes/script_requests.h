// modes/script_requests.h: the action requests a running script hands the
// desktop (kind 4 events: main_command_dispatch gives their codes to
// script_action) and the small image queries of the built-in functions.
// Each action works under the rules of the user's keys: the image's rights
// and the field rights, the validity checks, CoEdit's record locks and the
// WAIT scopes. Each answers a status (0 done, else a message number or a
// negative internal answer) that the dispatcher leaves in table_status;
// those a statement reads back set RETVAL.
//
// The request record's arguments: the image, record and field of the
// request (-1 in any: the current one); the two 32-bit numbers are its
// record and field words, the two bytes the low bytes of the same. The
// values of the assigning requests come through ScriptRequestHooks: the
// statements that queue them own their layout.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/hooks.h"
#include "views/locate.h"

namespace modes {

// Action request codes.
constexpr int kActAssignField = 0, kActAppendRecords = 1, kActCopyValues = 2, kActLocate = 4, kActMoveTo = 5,
              kActPickForm = 6, kActRecordPost = 7, kActAssignFields = 11, kActClearAll = 13,
              kActMoveInDetail = 14, kActSkip = 15, kActFormChangeLog = 19, kActViewTable = 22,
              kActEditTable = 23, kActCoeditTable = 24, kActNextRecord = 27, kActFirstRecord = 28,
              kActCopyValuesAgain = 36, kActCancelMode = 43;

// Messages (numbered in the resource file).
constexpr int kMsgFieldRightsRefused = 263, kMsgLinkFieldKept = 264, kMsgNotOnForm = 279,
              kMsgDetailItemsEnded = 280, kMsgNoEditModeForAssign = 281, kMsgRecordRightsRefused = 283,
              kMsgFormCannotBeLeft = 539, kMsgFormHasNoField = 540, kMsgImageNumberOutOfRange = 152,
              kMsgDetailRowOutOfRange = 553, kMsgLocatePostRefused = 669, kMsgKeyTakenInForm = 558,
              kMsgKeyTakenOther = 143;
// Internal errors.
constexpr int kInternalAppendWrite = 5509, kInternalPostStatus = 5511, kInternalLogWrite = 5520,
              kInternalLogInsert = 5521, kInternalLogDelete = 5522, kInternalLogSelector = 5524;

// The end-of-table byte of an image (the end-of-table and beginning-of-table
// functions read it).
constexpr uint8_t kInsideTable = 0, kBeforeFirst = 1, kPastLast = 2;

// The answers of request_first_record / request_next_record.
constexpr int kQueueOk = 0, kQueueNoImages = 1, kQueueEmpty = 2, kQueueAtFirst = 3, kQueueFieldView = 4,
              kQueueAtLast = 5;

// One value of an assigning request as text (the field's type reads it),
// blank when the script gave a blank value.
struct RequestValue {
  std::string text;
  bool blank = false;
};

// What the actions ask of the statements that queued them; filled by
// app/main_mode_wiring.cpp (the value lists with named seams until the
// built-in statements that fill them exist).
struct ScriptRequestHooks {
  // The value of code 0 (the script left it on its value stack): 0, or -1
  // when there is none.
  int (*pop_assign_value)(RequestValue* out) = nullptr;
  // Code 11: the next field name and value; non-zero when none is left.
  int (*pop_field_value)(std::string* name, RequestValue* out) = nullptr;
  // Codes 2 and 36: the list prepared, then the value of field i (from 1):
  // negative when the list has ended.
  int (*value_list_start)() = nullptr;
  int (*value_list_next)(int field, RequestValue* out) = nullptr;
  // Code 1: the next item (an array of values); 1 when exhausted. Its
  // element i (from 1): non-zero when it has none.
  int (*next_item)() = nullptr;
  int (*item_field_value)(int field, RequestValue* out) = nullptr;
  // Code 4: the arguments of the script's LOCATE (the statement collects
  // them): 0, or non-zero when it gave none (nothing is searched).
  int (*locate_statement_args)(views::LocateArgs* out) = nullptr;
  // Code 19 with selector 2: the change log of a multi-table form written
  // back into the table (its entries marked done): 0, or the internal error.
  int (*replay_change_log)(int16_t log_table, int16_t table) = nullptr;
  // Code 43 in the modes whose work the table tools and the text editor
  // own: DataEntry, Create, Restructure and the editor's modes give up
  // their work as their Cancel does.
  int (*cancel_data_entry)() = nullptr;
  int (*cancel_table_creation)() = nullptr;
  int (*cancel_restructure)() = nullptr;
  int (*editor_close_command)() = nullptr;
};

struct ScriptRequestState {
  std::vector<uint8_t> end_of_table;  // per image slot: kInsideTable, kBeforeFirst, kPastLast
  bool handed_over = false;           // a request the program made before the desktop started waits
  ScriptRequestHooks hooks{};
};
ScriptRequestState& script_request_state();
sys::HookList script_request_hook_list();

// The handler of an action code (the codes above): its status; 0 for the
// codes whose handlers lie elsewhere (3 and 8 to 10, the index and lock
// statements; 25, 32 and 42, the text editor's), which do nothing here.
int script_action(int code);

int assign_field_action();
int append_records_action();
int copy_values_to_record_action();
int locate_request_action();
// A move asked for beyond the WAIT scopes does nothing and answers 0: the
// statement is told success, as the script's author relies on.
int moveto_request_perform();
int pick_form_action();
int record_post_action();
int assign_fields_action();
int clear_all_action();
int move_in_detail_action();
int skip_records_action();
int form_change_log_action();
int edit_table_action(bool coedit);
int next_record_action();
int first_record_action();
int cancel_mode_action();

// Image queries of the built-in functions.
int image_count();
// The n-th (from 1) desktop image showing the table (query images first;
// only query images when query_only; the embedded tables of the current
// multi-table form when in_form, where only n 1 may be asked): -1 none.
int find_image_by_table_name(std::string_view name, int n, bool query_only, bool in_form);
int current_image_has_record();
int32_t current_record_number_for_script();
void set_image_checks_waived(int flag);
int request_first_record();
int request_next_record();
int retval_set_logical(int value);
// The table's password for viewing: 0 given, -1 refused (while statements
// run no prompt is shown: message 162). locked: the caller holds a lock on
// the table, which a refusal gives back.
int image_password_check(int16_t table, bool locked);
// The first desktop image of the table made current (one added when none
// shows it, or in CoEdit); forward brings its window forward. The image, or
// -1 when none could be added.
int go_to_table_image(int16_t table, bool forward);
// The image's end-of-table byte.
uint8_t end_of_table_byte(int image);

}  // namespace modes
