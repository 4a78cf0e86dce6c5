// tools/operation.h: the multi-step operation. A command of the Tools menu
// (and the set-up of a few desktop commands) runs as numbered steps around a
// switch on op_step: a step prompts, checks the answer, opens and locks what
// it needs and moves on; Esc goes back a step and gives back what that step
// took; the end gives back everything the operation holds, newest first.
// One operation runs at a time and never nests: its state is the one
// OperationState in ToolsState. The step loop of a command:
//
//   op_begin(); op().op_step = 0;
//   for (;;) switch (op_check_abandon(op().op_step)) {
//     case 0: op_step_reset(); r = op_ask_...; op_step_answer(r); if (r == 'e') { check; ++op_step; } break;
//     ...
//     case kStepBackedOut: op_end(); return 0;
//     case kStepLeave: op_end_to_image(); return op().op_result;
//   }
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

constexpr int kOpNameBuffers = 10;      // one per step 0-9: at most ten prompting steps
constexpr int kOpNameBytes = 80;        // an answer kept for a step, with its NUL
constexpr int kOpFileRecords = 20;
constexpr int kOpLockRecords = 20;
constexpr int kOpLockNameSlots = 5;
constexpr int kOpPasswordLevels = 10;

// op_step values below 0.
constexpr int16_t kStepBackedOut = -1;  // Esc at the first step: the menu stays
constexpr int16_t kStepLeave = -2;      // leave the operation (F10, an ending key, abort, abandon)

// Answer letters of every prompt of a step (their character codes).
constexpr int kAnswerEsc = 'd';      // 100: back one step
constexpr int kAnswerEntered = 'e';  // 101: the step checks the answer
constexpr int kAnswerLeave = 'f';    // 102: F10, a menu event or an ending key

// Record words.
constexpr int16_t kRecordFree = -2;
constexpr int16_t kReleasedByName = -3;  // lock given back by name, its slot's name still to release

// Lock kinds of a lock record (0 is a full lock); 'f' is a table-slot lock of kind 1.
constexpr uint8_t kLockFull = 0, kLockPreventWrite = 'S', kLockWrite = 'g', kLockPreventFull = 'w',
                  kLockSlotKind1 = 'f';
// Member codes: 1 the table itself; forms 2-16, reports 17-31, 32 a graph.
constexpr uint8_t kMemberTable = 1;

// op_open_table's report argument.
constexpr int kReportQuiet = 0, kReportTold = 1;

// Messages and internal errors (numbers of the resource file: never renumber).
constexpr int kMsgNoSuchTable = 317;        // open result -1
constexpr int kMsgTableCannotOpen = 310;    // open result 1
constexpr int kMsgTableDamaged = 555;       // open result 100
constexpr int kMsgMemoCannotOpen = 548;     // open result 200, the .MB named
constexpr int kMsgTableReadOnly = 326;
constexpr int kMsgLockRemoveFailed = 366;
constexpr int kMsgLockByNameFailed = 355;
constexpr int kMsgLockOpenFailed = 363;
constexpr int kMsgReleaseFailed = 365;
constexpr int kInternalReleaseAtEnd = 374, kInternalReleaseToImage = 375, kInternalReleaseToView = 376;
constexpr int kInternalNameBuffers = 377;
constexpr int kInternalLockNameSlotsFull = 382, kInternalLockNameSlot = 383;
constexpr int kInternalMemberNotOpen = 385;
constexpr int kInternalFileRecordsFull = 12879;
constexpr const char* kTextCheckNotRelevant = "Check not relevant in current context";

struct OpFileRecord {
  int16_t table = kRecordFree;  // open-table index
  int16_t count = 0;            // times the operation opened it: it is released as often
};

struct OpLockRecord {
  int16_t table = kRecordFree;  // open-table index, or lock-name slot when `by_name`
  uint8_t member = 0;           // kMemberTable, or the member code of a form or report
  uint8_t kind = 0;             // the lock kind
  uint8_t method = 0;           // the op_lock_table method that placed it (1-4); 0 op_lock_member
  bool by_name = false;         // `table` names a lock-name slot
  int16_t slot = kRecordFree;   // lock-name slot whose name goes after the tables (kRecordFree none)
  int16_t step = 0;             // op_entry_step when it was taken
};

// A table locked by its path without being open.
struct OpLockNameSlot {
  bool used = false;
  std::string path;   // as the path layer resolves it, so two spellings share a slot
  int16_t step = -1;  // the step that claimed it
};

// The operation's state; cleared by op_begin, changed only through the
// routines below and by the command's own step loop (op_step, op_result).
struct OperationState {
  int16_t op_step = 0;          // the current step; kStepBackedOut / kStepLeave
  int16_t op_entry_step = 0;    // the step the current one was entered at; locks and answers file under it
  int16_t op_failed = 0;        // 1: the next prompt resumes the interrupted one instead of a new one
  int16_t op_went_back = 0;     // 1 after Esc: a step without a prompt goes back one more
  int16_t op_abandon = 0;       // set by the error routines while keystrokes play
  int16_t op_result = 0;        // what the command returns through op_end_to_image
  int16_t op_saved_window = -1; // the output window around the view update at the end
  bool name_buffers_allocated = false;
  std::array<std::string, kOpNameBuffers> op_name_buffers;  // the accepted answer of each step
  std::array<int16_t, kOpPasswordLevels> op_password_levels{};  // step of each password prompt kept
  int16_t password_top = -1;    // index of the top entry; -1 empty
  std::array<OpFileRecord, kOpFileRecords> op_file_records{};
  std::array<OpLockRecord, kOpLockRecords> op_lock_records{};
  int16_t op_keep_lock_slots = 0;  // 1 while a lock is held through a lock-name slot
  std::array<OpLockNameSlot, kOpLockNameSlots> lock_name_slots{};
  std::string resume_text;      // what the resumed prompt shows again (the step's old answer)
  bool limit_reached = false;   // a table or named-lock limit ended the operation
};

OperationState& op();

// Life of an operation.
void op_begin();
int op_alloc_name_buffers();  // 0, or -1 after internal error 377
void op_free_name_buffers();
int op_check_abandon(int x);
void op_step_reset();
void op_free_work_tables();
void op_free_step_tables(int step);
void op_end();
void op_end_to_image();
void op_finish();
void op_end_to_view();

// Step failure and leaving.
void op_error(int n);
void op_error_name(int n, std::string_view text);
void op_error_names(int n, std::string_view text1, std::string_view text2);
int op_fail_quiet(int x);
void op_abort(int n);
void op_abort_name(int n, std::string_view text);
void op_abort_names(int n, std::string_view text1, std::string_view text2);
void op_pop_and_fail();
int op_pop_if_ok(int x);

// Answers.
void op_step_answer(int answer);
// Stores the accepted answer under op_entry_step (cut to 79 bytes).
void op_store_answer(std::string_view answer);
// The wait of a prompt of a step (menu, list or name prompt). kind: the
// level's kind (ui/ui_levels.h). 'd', 'e' or 'f'; on 'e' *choice holds the
// current menu choice or list entry.
int op_wait_answer(int kind, int* choice);
// Menu `kind` (15-19 are menus 49-53) below the current item: 'e' with the
// MenuChoiceCode in *choice, 'd' or 'f'.
int op_ask_choice(int kind, std::string_view message, int* choice);
// A list choice: kind 20 centred, 21 flagged, 22 placed (any other: 'd').
int op_choose_from_list(int kind, std::string_view title, const char* const* texts, int count, std::string* out);
// The step's table-name prompt: 'e' with the typed name, stored under the step.
int op_ask_table_name(std::string_view label, std::string_view hint, std::string* out);
// The "Table:" prompt of the desktop's Sort, Index and MultiEntry commands,
// asked as the one step of an operation that holds nothing: 0 with the
// name, 27 for Esc, -68 when F10, a menu or an ending key left it. The
// prompt stays up for the caller to take down.
constexpr int kCommandPromptEsc = 27, kCommandPromptLeft = -68;
int command_table_prompt(const char* hint, std::string* out);

// Tables held by the operation.
int op_open_table(std::string_view name, int16_t* out, int report);
int op_note_file(int16_t table);
int op_open_table_with_password(std::string_view name, int16_t* out);
int op_open_table_with_rights(std::string_view name, int rights_mode, uint8_t rights, int16_t* out);
int op_check_writable(std::string_view name);
int op_check_writable_open(std::string_view name);
// Closing a table in the middle of an operation keeps its lock slot while
// a lock is held by name.
int op_release_table(int16_t table);

// Locks. method 1 by table through a lock-name slot, 2 by name without
// opening, 3 by family, 4 on the open table. 0 placed (or nothing to do), -1.
int op_lock_table(std::string_view name, uint8_t kind, int method);
int op_lock_member(std::string_view name, uint8_t kind);
int op_note_lock(int16_t table, uint8_t member, uint8_t kind, uint8_t method, bool by_name = false);
int op_name_slot(std::string_view path);
// The member code of a form or report name ("X.R2" 19, "X.F" 2); a number
// outside 0-14 leaves *code as it was.
void member_kind_code(std::string_view name, int* code);
// Gives back every lock, table and named slot the operation holds: 0, or
// -1 after message 365 when a table could not be released (the rest is
// still given back).
int op_release_all();

}  // namespace tools
