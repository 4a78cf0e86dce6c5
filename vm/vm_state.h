// vm/vm_state.h: the ZIR machine's one state record: the value stack, the
// string heap and snippet stack, the long-string swap file, the code heap,
// the variable tables and scope levels, FOREACH and the date order. Each
// topic's routines are in vm/<topic>.cpp; the swap points (messages, swap
// file I/O) are records of function pointers so tests put fakes in them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "vm/decoded_code.h"
#include "vm/desktop_seam.h"
#include "vm/script_end.h"
#include "vm/script_events.h"
#include "vm/value_cell.h"

namespace vm {

// Largest string work size honoured; conversion buffers are this big.
constexpr size_t kTextBufSize = 4096;
struct TextBuf {
  char s[kTextBufSize];
};

// Sizes taken from the parameter block at set-up (vm_config_from_params).
struct VmConfig {
  uint16_t stack_cells = 400;          // system parameter 22
  uint16_t string_heap_bytes = 32000;  // system parameter 23 (low 16 bits)
  uint16_t bucket_count = 64;          // system parameter 28, at most 256
  uint16_t snippet_bytes = 8000;       // system parameter 29 (low 16 bits)
  uint32_t code_heap_budget = 0;       // the code heap's share of memory; 0 gives 5,000
  uint16_t string_work_size = 256;     // system parameter 45: long strings start here
  uint32_t swap_limit = 0x7FFFFFFF;    // system parameter 47: the swap file's size limit
  uint32_t copy_piece = 4096;          // system parameter 70: duplicate copy piece
  double compare_tolerance = 1e-11;    // 10 to minus the tolerance exponent
};

// Where numbered messages and internal errors go; the default shows them
// through the system layer (system/messages.h).
struct VmMessageOps {
  int (*show)(int n, const std::string_view* texts, size_t count);
  void (*internal_error)(int n);
};

// The swap file's file layer: POSIX by default (vm/swap_file_posix.cpp); the
// logical-file layer of storage takes its place once it exists.
struct SwapFileOps {
  int (*open)(const char* path);                   // create or open read-write, owner-only; -1 on failure
  bool (*seek)(int h, uint32_t pos);
  long (*read)(int h, void* buf, size_t n);        // bytes read, -1 on failure
  long (*write)(int h, const void* buf, size_t n); // bytes written, -1 on failure
  int64_t (*size)(int h);                          // the file's size, -1 on failure
  void (*close)(int h);
  bool (*remove)(const char* path);
};

struct ValueStackState {
  std::vector<ValueCell> cells;   // capacity fixed at set-up
  uint16_t depth = 0;             // cells in use; push and pop move it
  int16_t frame_top = -1;         // index of the topmost frame cell, -1 none
  bool literals_in_place = false; // texts and names of the code used where they lie (set by procedure selection)
  bool blankzero = false;         // the BLANKZERO setting: blank numbers count as zero
  std::vector<uint8_t> program_code;  // the current code image that literal handles index (set by the loader)
};

struct StringHeapState {
  std::vector<uint8_t> heap;      // the string heap; size fixed at set-up
  uint16_t top = 0;               // bytes in use
  // The code-snippet stack lies in the code arena's fixed code
  // (CodeHeapState::snippet_base), so snippet code runs where procedures run.
  uint16_t snippet_top = 0;       // bytes of the snippet stack in use
};

struct SwapFileState {
  const SwapFileOps* ops = nullptr;  // file layer; null means the POSIX default
  int handle = -1;                   // the open file, -1 none
  int32_t first_free = -1;           // position of the first free block, -1 none
  uint32_t end = 0;                  // position of the end marker + 1 (the file's size)
  uint32_t limit = 0x7FFFFFFF;       // the size beyond which the file may not grow
  std::string name;                  // kept for the start-up message and the removal
};

struct CodeHeapOwnerOps;  // vm/code_heap.h

struct CodeSegment {
  uint32_t base;  // offset of the segment's first byte (254) in the arena
  uint32_t size;  // bytes, at most 65,400
};

struct CodeHeapState {
  std::vector<uint8_t> mem;           // every segment, one after another; offset 0 is never a block
  std::vector<CodeSegment> segments;  // in list order
  uint32_t free_head = 0;             // first free block, 0 none
  bool heap_compacted = false;        // a compaction ran since the last clean allocation
  uint32_t compactions = 0;           // compactions run since set-up (code_heap_compact; tests read it)
  uint32_t placements = 0;            // code blocks placed, resets and compactions: loaded code changes only then
  std::vector<uint32_t> proc_code_blocks;  // per procedure: its loaded code block, 0 none
  std::vector<uint8_t> proc_flags;         // per procedure: 0x01 preloaded, 0x02 released
  uint16_t cur_proc = 0xFFFF;         // the current procedure, 0xFFFF none
  // Moves on whenever a procedure's block, the code sizes or the arena's size
  // change (code_layout_changed): the running code's bounds, remembered for
  // one procedure below, hold only while it stays.
  uint64_t layout = 0;
  struct {
    uint16_t proc = 0xFFFF;
    uint64_t layout = ~uint64_t{0};
    uint32_t start = 0, limit = 0;
  } bounds_memo;
  uint32_t code_ip = 0;               // instruction position in the code heap while cur_proc runs
  uint32_t fixed_code = 0;            // first byte of the fixed code after the segments (code_heap_init)
  uint32_t snippet_base = 0;          // the code-snippet stack's first byte, after the canned end sequence
  uint32_t snippet_size = 0;          // its capacity (the configuration's snippet bytes)
  const CodeHeapOwnerOps* owners = nullptr;  // who is told of moves; null: the variable tables
};

// One remembered name search (var_table_find for no one type): the entry it
// gave, or 0, while its chain's generation and the compaction count it was
// made under still hold. Names longer than the room here are not remembered.
constexpr size_t kFindMemoName = 23;
struct FindMemo {
  uint32_t generation = 0;   // the chain's generation when made; 0: empty
  uint32_t compactions = 0;
  uint32_t entry = 0;
  uint16_t chain = 0;        // index into VariableState::chain_generation
  int16_t level = 0;
  uint8_t prefix = 0;
  uint8_t len = 0;
  char name[kFindMemoName] = {};
};
constexpr size_t kFindMemoSlots = 64;

// One remembered search by the operand site that names the variable: the
// address of the name's bytes in a procedure's loaded code. It holds while
// its chain's generation holds, as a FindMemo does, and while no code block
// was placed and nothing moved (CodeHeapState::placements), so the site
// still holds the name it was made for and the entry lies where it did.
struct SiteMemo {
  uint32_t site = 0;
  uint32_t generation = 0;  // as FindMemo; 0: empty
  uint32_t placements = 0;
  uint32_t entry = 0;
  uint16_t chain = 0;
  int16_t level = 0;
  uint8_t stale_runs = 0;   // searches in a row that found the chain changed
};
constexpr size_t kSiteMemoSlots = 64;
// A site whose chain changed this many searches in a row (a parameter made
// anew by every call) is searched by name without remembering.
constexpr uint8_t kSiteStaleLimit = 2;

// The last entry that left one chain, from between prev and next. The same
// entry made again at that place (a call's parameter, removed at the return,
// made by the next call at the same address) puts back the very state the
// chain had before it left, so the chain takes back the generation it had
// then, and the searches remembered under that state hold again.
struct ChainChange {
  uint32_t before = 0;  // the chain's generation before the entry left
  uint32_t after = 0;   // and after; 0: nothing recorded
  uint32_t entry = 0, prev = 0, next = 0;
  int16_t level = 0;
  uint8_t prefix = 0;
  uint8_t len = 0;
  char name[kFindMemoName] = {};
};

struct VariableState {
  std::vector<uint32_t> buckets;          // plain names: heads of the hash chains
  std::vector<uint32_t> element_buckets;  // dynarray elements: heads of the hash chains
  uint8_t retval_bucket = 0;              // bucket of "RETVAL"
  int16_t proc_depth = 0;                 // procedure calls in progress
  uint8_t proc_level = 0;                 // lowest level code may see
  int16_t proc_frame_base = 0;            // frame cell owning variables made at proc_level
  bool binding_params = false;            // parameters being bound: new entries go to bound_entry
  uint32_t bound_entry = 0;               // the entry made by the last store while binding
  int16_t caller_proc_level = 0;          // proc_level of a closed procedure's caller
  uint8_t proc_closed = 0;                // 1 while the current procedure is closed
  bool no_compaction = false;             // set during procedure entry
  int32_t return_code = 0;                // a short or logical RETURN value
  uint32_t next_serial = 1;               // stamped on each new array or dynarray, so aliases find theirs
  // Every reference searches its name's chain; most find what they found
  // last time. A search reads only its chain and each entry's name, level
  // and prefix (which never change), so its answer holds until an entry
  // joins or leaves that chain (the chain's generation moves on) or a
  // compaction moves entries (CodeHeapState::compactions). Generations are
  // drawn from one count, so a chain returns to an earlier one only when its
  // state is the one it had then (ChainChange).
  std::vector<uint32_t> chain_generation;  // plain chains, then element chains
  std::vector<ChainChange> chain_changes;  // beside chain_generation
  uint32_t generation = 1;                 // the last generation handed out
  FindMemo find_memo[kFindMemoSlots];
  SiteMemo site_memo[kSiteMemoSlots];
};

constexpr int kForeachRecords = 6;
struct ForeachRecord {
  uint8_t depth;          // the FOREACH depth that made it
  std::string removed;    // the removed element's whole name
  int16_t removed_level;
  uint8_t removed_prefix;
  std::string next;       // the element that followed it
  int16_t next_level;
  uint8_t next_prefix;
};
struct ForeachState {
  int16_t depth = 0;                       // FOREACH loops in progress
  char key[256] = {};                      // the key handed to the loop variable
  ForeachRecord records[kForeachRecords];  // removal records
  int16_t record_top = -1;                 // index of the top record, -1 none
};

struct DateState {
  uint8_t order_setting = 2;  // 3: dates whose first separator is "." are read year first
  int16_t order_once = -1;    // used instead by the next parse only, when not negative
};

struct ProgramFileOps;  // vm/program_loader.h

// One embedded object of the program, served in place of the file so named.
struct EmbeddedFile {
  std::string path;           // full path, at most 143 characters
  uint32_t offset = 0;        // from the end of the records
  uint32_t len = 0;           // bytes
  std::vector<uint8_t> data;  // the object, once loaded
};

// The linked program and its procedure tables (vm/program_loader.cpp).
struct ProgramState {
  const ProgramFileOps* ops = nullptr;  // file layer; null means POSIX
  int file = -1;                        // the open program file, -1 none
  std::string path;                     // its name, for messages
  uint32_t image_offset = 0;            // where the image starts in the file
  int16_t main = 0;                     // the procedure started first
  uint16_t name_pool_size = 0;          // bytes of procedure names
  uint16_t object_count = 0;            // embedded objects
  uint32_t name_index_at = 0;           // absolute file positions
  uint32_t code_area_at = 0;
  uint32_t objects_at = 0;              // the records; their data follow
  std::vector<uint32_t> code_pos;       // per procedure: absolute position of its code
  std::vector<uint16_t> code_size;      // per procedure: bytes of code
  std::vector<uint16_t> real_len;       // per procedure: real length
  std::vector<uint16_t> file_no;        // per procedure (all columns only): object-file number
  std::vector<uint32_t> line_no;        // per procedure (all columns only): line of the definition
  std::vector<uint32_t> file_pos;       // per procedure (all columns only): source position
  std::vector<std::string> names;       // upper case, byte order
  std::vector<EmbeddedFile> embedded;   // the embedded objects
};

// Settings the display formats, conversions and operators read; set by the
// script's settings statements, the views and the query engine.
struct FormatSettings {
  uint8_t date_format_setting = 1;     // the date style used when none is given: 1, 5, 9 or 12
  uint8_t number_format_setting = 0;   // 1: international punctuation for numbers
  bool format_statement_active = false;  // set by FORMAT while it formats its value
  bool field_view_active = false;      // a field is edited in field view: currency is not rounded or starred
  bool query_evaluating = false;       // a query's condition is evaluating: a blank date minus a value is a blank short
  // Texts of the resource file's text pool (month names); null reads the
  // loaded resource file.
  std::string_view (*text_pool)(int n) = nullptr;
  // The clock of today's date, seconds since the epoch; null reads the system.
  int64_t (*clock)() = nullptr;
};

struct ExprServiceOps;  // vm/expr_opcodes.h
struct StmtServiceOps;  // vm/stmt_opcodes.h
struct InputOps;        // vm/input_loop.h

// The interpreter's registers shared by both halves (vm/expr_half.cpp).
struct InterpState {
  uint8_t run_mode = 1;          // 1 statement half, 2 expression half, others interactive
  int16_t cond_flag = -1;        // -1 none, 0 false, 1 true
  bool loop_continue = false;    // set by a loop's step when the loop goes on; its end test clears it
  uint32_t step_budget = 0;      // opcodes the halves may still run before the code is abandoned; 0: no limit
  bool quiet = false;            // evaluating for a report or calculated field: stop after the 3Dh
  const ExprServiceOps* services = nullptr;  // built-in functions; null: none available
  const StmtServiceOps* commands = nullptr;  // statement services; null: none available
  const InputOps* input = nullptr;  // the user's key and mouse events; null: headless, none
  uint32_t stmt_mark = 0;        // code address of the current statement marker
  uint32_t prev_stmt_mark = 0;   // the marker before it
  bool script_keys = false;      // the keys being played came from a script; markers clear it
  // The debugger follows each statement's line (the development environment):
  // read as a run starts, so a marker with no stop request costs no setting
  // read. True until first read, which only costs the marker its service.
  bool lines_to_debugger = true;
  uint8_t slot_types[8] = {};    // operand slots: the value type 24h gave each
  uint32_t slot_values[8] = {};  // and the code address of its value
  // Moves code_ip on to the next statement marker after an abandoned
  // expression or a bad statement opcode; null: code_skip_to_statement.
  void (*skip_to_statement)() = nullptr;
};

struct ScriptEndOps;  // vm/script_end.h
struct CompileOps;    // vm/calls.h

// The error road and the end of a run (vm/script_end.cpp). The error code,
// its text and stop_request are the message dispatcher's (sys::MessageState).
struct ScriptEndState {
  const ScriptEndOps* ops = nullptr;  // screen, exit and desktop steps; null: the system layer's
  std::string end_message;            // shown when the run ends; error_to_desktop fills it
  bool error_sent_to_desktop = false; // the end message is an unhandled error's: a key is awaited
  bool errorproc_running = false;     // ERRORPROC was called; its frame's return clears it
  ErrorprocAnswer errorproc_answer = ErrorprocAnswer::None;  // what its return asked for
  uint16_t script_dialog_depth = 0;   // script dialogs open (the dialog statements count them)
  uint32_t debug_line = 0;            // the line the debugger was last told of (development environment)
  uint16_t sync_depth = 0;            // evaluations for other subsystems in progress: errors abandon them
};

struct UdfEntry;  // vm/udf.h
struct SoundOps;  // vm/sound.h

// One argument of an external user function's call (vm/udf.cpp).
struct UdfArg {
  uint16_t type = 0;           // its value type; 27, 29 or 30 for a variable given by name
  bool blank = false;
  std::vector<uint8_t> bytes;  // the text with its NUL, the name, or eight payload bytes
};
struct UdfState {
  const UdfEntry* table = nullptr;  // the linked functions; none in a standard build
  size_t count = 0;
  std::vector<UdfArg>* args = nullptr;  // the running call's descriptors, null between calls
};

// What scripts trap while they wait, and their menu slots (vm/script_events.cpp).
struct ScriptEventState {
  TrapData traps;               // the trap data of the WAIT, GETEVENT or dialog in force
  std::string wait_proc_name;   // the procedure that handles traps
  bool has_wait_proc = false;   // false: none names one
  int menu_count = 100;         // the next free script menu slot (kScriptMenuBase when none is used)
  TrapData kept_traps;          // the trap data a WAIT with UNTIL keys found, put back when it ends
  std::vector<UntilValue> until_values;  // the value of each UNTIL key, in the keys' order (the WAIT fills it)
  uint8_t prev_run_mode = 0;    // the run mode before the last change (set_run_mode)
  bool menu_key_seen = false;   // the menu key handler saw the menu key; the view's action loop clears it
  int kept_canvas_state = -1;   // the script canvas state a WAIT began with, -1 none
  int wait_cycle = 0;           // the WAIT procedure's cycle value
  uint8_t wait_resume_kind = 0; // how the WAIT resumes (2: after a menu key)
  sys::EventRecord wait_event;  // the event the WAIT saved
  std::string event_text;       // a text handed to the desktop with an event, at most 255 characters
};

// The keystroke list being played (vm/keystroke_playback.cpp).
struct KeystrokeState {
  std::vector<uint8_t> list;    // the list, at most capacity bytes
  size_t at = 0;                // the next byte to play
  std::string pending;          // the digits of an escaped control character, still to play
  size_t capacity = 0;          // the keystroke buffer's size (system parameter 65); 0: the default
  bool playing = false;         // run mode 4 plays this list
  bool escape_controls = false; // a printer string is typed in: control characters are escaped
};

struct ArrayTableOps;  // vm/arrays.h
struct VmDesktopOps;   // vm/desktop_seam.h

struct VmState {
  VmConfig config;             // sizes from the parameter block
  const ArrayTableOps* table_ops = nullptr;  // field-name indexes; null: no tables yet
  const VmDesktopOps* desktop = nullptr;     // images and fields; null: an empty desktop
  ScriptRequest request;       // filled by statements for the desktop to perform
  const VmMessageOps* msg = nullptr;  // null: the system layer's messages
  ValueStackState stack;       // cells in flight (vm/value_stack.cpp)
  StringHeapState strings;     // texts of cells and the snippet stack (vm/string_heap.cpp)
  SwapFileState swap;          // long strings (vm/swap_file.cpp)
  CodeHeapState code;          // entries, text blocks and procedure code (vm/code_heap.cpp)
  DecodedCodeState decoded;    // procedures' code read once for the statement half (vm/decoded_code.cpp)
  VariableState vars;          // name tables and scope levels (vm/variables.cpp)
  ForeachState foreach;        // FOREACH loops and removal records (vm/array_index.cpp)
  DateState dates;             // the date order (vm/dates.cpp)
  ProgramState program;        // the linked program (vm/program_loader.cpp)
  InterpState interp;          // run mode and condition register (vm/expr_half.cpp)
  FormatSettings format;       // display-format and conversion settings (vm/format_word.cpp, vm/convert.cpp)
  ScriptEndState end;          // the error road and the end of a run (vm/script_end.cpp)
  const CompileOps* compile = nullptr;  // EXECUTE's and PLAY's compiler; null: none (vm/calls.cpp)
  UdfState udf;                // the linked user functions (vm/udf.cpp)
  ScriptEventState events;     // traps, WAIT states and script menu slots (vm/script_events.cpp)
  const SoundOps* sound = nullptr;  // clock, pause and speaker of SOUND and SLEEP; null: the platform's
  KeystrokeState keys;         // the keystroke list of run mode 4 (vm/keystroke_playback.cpp)
};

// The one instance. Every handler reaches the machine through this, many
// times an opcode: it is inline over the object itself, with no guard.
extern VmState g_vm_state;
inline VmState& vm_state() { return g_vm_state; }
// Sizes every store from the configuration and empties them (no swap file).
void vm_setup(const VmConfig& config);
// The configuration from the live parameter block.
VmConfig vm_config_from_params();
// The code heap made again with the size the memory split gave it (parameter
// word 84), which is only known after vm_setup ran at start-up; the
// variables, which live in the heap, start empty.
void vm_code_heap_setup(uint32_t budget);
void vm_reset_for_tests();

// Numbered messages and internal errors of the machine.
int vm_message(int n, std::initializer_list<std::string_view> texts = {});
void vm_internal_error(int n);

}  // namespace vm
