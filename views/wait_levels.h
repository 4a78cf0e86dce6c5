// views/wait_levels.h: the levels of a script's procedure WAIT: each level's
// trap sets, its stack of pending action codes (the short programs a key
// becomes: the move and the trigger codes around it), the stack of codes the
// system queues for the WAIT, the step that feeds the mode loops one code at
// a time, and the ending of a WAIT. Key translation and the handlers of the
// image action codes: views/image_actions.h.
//
// Codes are 16-bit. 301 to 399 are image actions; 500 to 544 the triggers,
// named as scripts name them (kTriggerNames). A sequence is pushed in
// reverse so that its first code is taken first. Data words ride on the
// stack under their code: 355 has two (column, row), 374 to 377 three
// (window, then a 32-bit position low half first).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "system/hooks.h"
#include "system/keyboard.h"

namespace views {

constexpr int kWaitLevelLimit = 40;
constexpr int kActionStackLimit = 30;
constexpr int kPendingStackLimit = 20;
constexpr int kWaitKeyLimit = 159;
constexpr int kScopeField = 1, kScopeRecord = 2, kScopeTable = 3, kScopeWorkspace = 4, kScopeNone = 5;

// Reports (numbers of the system's messages and internal errors).
constexpr int kMsgTooManyWaits = 632;
constexpr int kMsgPendingFull = 670;
constexpr int kInternalNoWaitLevel = 7000;
constexpr int kInternalActionStackFull = 10921;
constexpr int kInternalResetWithoutLevel = 10920;
constexpr int kInternalUnwindPastBottom = 1054;

// Trigger codes (scripts trap them by name: never renumber).
enum Trigger : int16_t {
  kTrigUpdate = 500, kTrigDepart, kTrigSelect, kTrigAccept, kTrigCancel, kTrigArrive, kTrigOpen, kTrigClose,
  kTrigDepartField, kTrigDepartRow, kTrigTouchRecord, kTrigDepartPage, kTrigDepartTable, kTrigPostRecord,
  kTrigImageRights, kTrigPassRights, kTrigRequiredValue, kTrigValCheck, kTrigDisplayOnly, kTrigReadOnly,
  kTrigArrivePage, kTrigArriveWindow, kTrigArriveTable, kTrigArriveRow, kTrigArriveField, kTrigAll,
  kTrigInsRecord, kTrigDelRecord, kTrigTouchField, kTrigEndFieldView, kTrigFieldView, kTrigLookup, kTrigMenu,
  kTrigUndoChange, kTrigUndoDel, kTrigUndoIns, kTrigUndoUnpost, kTrigWindowClose, kTrigWindowOpen, kTrigDone,
  kTrigFlyAway, kTrigRecordDeleted, kTrigRecordChanged, kTrigRefresh, kTrigEndCycle,
};
constexpr int kFirstTrigger = 500, kLastTrigger = 544;
// The name of a trigger code ("" outside 500 to 544).
const char* trigger_name(int code);

// Image action codes this file acts on itself.
constexpr int16_t kActScrollRows = 374, kActScrollColumns = 375, kActScrollRowsFieldPhase = 376,
                  kActScrollRowsRowPhase = 377, kActSelectCell = 355, kActEndWait = 385, kActProgramScrollLock = 379;

// The level of one procedure WAIT, fields in the order the design keeps them.
struct WaitLevel {
  int16_t table = -1;             // open table of the current image at the last procedure call; -1 no image
  int16_t field = 0;              // that table's current field then
  int16_t saved_scroll_lock = 0;  // scroll_lock_state when the last key was translated
  int32_t record = 0;             // the image's current record then
  int16_t saved_canvas_state = 0; // canvas_state when the level was pushed; restored at the end
  int16_t cycle_count = -1;       // -1 at the start; one more at the first trigger of each cycle
  int16_t procedure = -1;         // the WAIT procedure; -1 none
  int16_t scope = kScopeNone;     // kScope*; 5 once the WAIT has ended
  int16_t pending_key = -1;       // the key action 347 delivers; -1 none
  uint8_t trigger_traps[6] = {};  // bit (code - 500) % 8 of byte (code - 500) / 8
  uint8_t mouse_traps[6] = {};    // 0 DOWN, 1 UP, 2 MOVE, 3 AUTO, 5 ALL
  uint8_t message_traps[6] = {};  // by message kind; 5 ALL
  uint8_t option = 0;             // the WAIT statement's option byte
  uint8_t trap_everything = 0;    // every code 508 to 545 counts as trapped
  int16_t key_count = 0;          // keys in key_list (at most kWaitKeyLimit), closed by -1
  int16_t key_list[kWaitKeyLimit + 1] = {-1};
  int16_t action_top = -1;        // index of the top action; -1 empty
  int16_t actions[kActionStackLimit] = {};
  sys::EventRecord saved_event;   // the event whose key was translated last
  int16_t pending_top = -1;       // index of the top pending code; -1 empty
  int16_t pending[kPendingStackLimit] = {};
  uint8_t cycle_started = 0;      // set at the first trigger of a cycle
};

// Where the current field of a form lies (the form view's pages and lines).
struct FormPlace {
  int16_t page = 1, pages = 1;        // current page and the form's page count (from 1)
  uint8_t first_field_of_page = 1;    // the current field is its page's first / last
  uint8_t last_field_of_page = 1;
  uint8_t first_form_field = 1;       // the form's first / last field
  uint8_t last_form_field = 1;
  uint8_t line_above = 0;             // a field on another line above on the page
  uint8_t line_below = 0;             // ... below, within the form's fields
  uint8_t has_details = 0;            // the form has detail forms
  uint8_t multi_record_or_linked = 0; // a multi-record region or a linked form
  uint8_t display_only = 0;           // a display-only form
  uint8_t leave_back_allowed = 1;     // its link lets a backward move reach the previous record
};

// What the WAIT levels ask of the script run time, the modes and the
// desktop above them; filled by app/ (the routines still to come are seams
// there, named in app::kImageActionSeams).
struct WaitHooks {
  // The WAIT's trap test of a code (1 trapped).
  int (*action_trapped_by_wait)(int code) = nullptr;
  // Calls the WAIT procedure with the code.
  void (*call_wait_procedure)(int code) = nullptr;
  // RETVAL takes a short.
  void (*set_retval_short)(int value) = nullptr;
  // The kind of the menu request pending for the WAIT (2: a selection that closes it).
  int (*pending_menu_request_kind)() = nullptr;
  // The modes' final image commands (329 to 342, 352, 353, 337 to 340):
  // the move itself; 0 done.
  int (*image_command)(int code) = nullptr;
  // The form view's place of the current field (see FormPlace).
  void (*form_place)(FormPlace* out) = nullptr;
  // The image's mouse translation of a press (pushes its codes).
  void (*mouse_actions)() = nullptr;
  // 1 when the current field offers lookup help.
  int (*lookup_help_available)() = nullptr;
  // The lookup help of the current field (the modes' record command): the
  // lookup table shown, and the field editor's text taken again from the
  // field when a value was taken.
  void (*lookup_help_command)() = nullptr;
  // The modes' Del and undo done at once (codes 365 and 367).
  void (*delete_record_now)() = nullptr;
  void (*undo_now)() = nullptr;
  // The undo trigger of the current image's record state (533 to 536).
  int (*record_undo_trigger)() = nullptr;
  // 1 for a key that types into a field.
  int (*is_typing_key)(int key) = nullptr;
};

// The WAIT levels' part of the views' state (ViewsState::waits).
struct WaitState {
  WaitLevel levels[kWaitLevelLimit];
  int16_t depth = -1;                    // index of the current level; -1 none
  int16_t level_scope = kScopeNone;      // wait_level_scope: the current procedure WAIT's scope
  int16_t statement_scope = kScopeNone;  // wait_statement_scope: a plain WAIT statement's
  int16_t scroll_lock_state = 0;         // the Scroll Lock state the movement codes obey
  int16_t action_mark = -1;              // mark_action_stack's top; -1 none
  uint8_t menu_request_flag = 0;         // set by menu key 40, read and cleared by the step
  uint8_t program_scroll_lock = 0;       // a program set Scroll Lock on a keyboard without the enhanced flag
  WaitHooks hooks;
};

WaitState& wait_state();
// The form view's place of the current field (through WaitHooks::form_place).
FormPlace current_form_place();
WaitLevel* current_wait_level();  // null without a level
sys::HookList wait_hook_list();

// Levels.
int push_wait_level();  // 0, or kMsgTooManyWaits (shown; nothing pushed)

// The action stack of the current level. A push reports and stores nothing
// on a full stack or without a level: 0 done, else the report's number.
int image_push_action(int code);
int push_action_if_waiting(int code);
// Pushes codes so that the first one given is taken first.
int push_action_sequence(std::initializer_list<int> taken_order);
int push_action_long(int32_t value);
int32_t pop_action_long();
int image_pop_action();
int actions_pending();
void mark_action_stack();
void clear_action_mark();
int actions_added_since_mark();
void reset_wait_stacks();
void save_wait_event();
sys::EventRecord* wait_saved_event();

// The pending-code stack: 0 done, kMsgPendingFull (shown), or 1 without a level.
int wait_push_pending_code(int code);
int wait_pop_pending_code();

// The trap bits of the current level (1 trapped).
int action_in_trap_set(int code);
void trap_trigger(WaitLevel& level, int code);  // sets a trigger's bit ("ALL": every bit)

// CoEdit: the image's record-touched flag, or its record under edit in
// state 2 (the current image: 2, 4, 7, 8, 9 or 10).
int image_has_unposted_change(int image);
int current_image_has_unposted_change();

// The mode loops' next input: an action code, a key, or 0 after the WAIT
// procedure ran.
int image_action_step();
// 2 when the WAIT ended, 0 when it goes on (kinds: 0 resume, 1 resume with
// the stacks emptied, 2 end; others end).
int end_wait(int kind);
void unwind_action_stack();
void close_wait_on_menu_request();
void run_pending_codes();
void queue_endcycle();
// The program set the Scroll Lock state (code 379 is pushed once on a
// keyboard without the enhanced flag).
void wait_note_program_scroll_lock();

}  // namespace views
