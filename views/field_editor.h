// views/field_editor.h: the in-place field editor, the one editor behind
// every place a value is typed where it stands: table-view, form and
// query-form fields, system prompts, dialog type-ins and typed-value prompts.
// The caller clears and fills the one FieldEditorState, starts the picture
// matcher when the field has a picture (views/picture.h), calls
// run_field_editor and takes the text with copy_edit_text once the key that
// ended the edit comes back. The key table is atop views/field_editor.cpp;
// the memo field's record part (width - 10 leading bytes, then the 10-byte
// reference) is storage/memo_fields.h's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "system/hooks.h"

namespace views {

constexpr int kEditTextLimit = 255;         // characters; the buffer holds one more for the NUL
constexpr int kEditFinishAtOnce = -20000;   // the opening key that commits at once
constexpr int kEditOneKeyFlag = 0x80;       // run_field_editor's flags: handle one key, commit, end
constexpr int kEditMaskChar = 15;           // what a masked context shows for every character
constexpr int kEditLeftMark = 17;           // text scrolled off the left of a prompt
constexpr int kEditRightMark = 16;          // text beyond the right of a prompt

// Messages of the editor.
constexpr int kMsgDittoNeedsEmpty = 101;
constexpr int kMsgFieldFull = 207;
constexpr int kMsgNoPictureMatch = 220;
constexpr int kMsgReadOnlyField = 418;
constexpr int kMsgNotInFieldView = 419;
constexpr int kMsgNotHere = 420;
constexpr int kMsgNoCurrentImage = 421;
constexpr int kMsgNotInFieldViewToo = 422;
constexpr int kMsgPromptNoDitto = 423;
constexpr int kMsgCtrlGHere = 424;
constexpr int kMsgCtrlLHere = 425;
constexpr int kMsgAtFieldStart = 426;
// Internal error of a memo value whose block range could not be locked.
constexpr int kInternalMemoLock = 12001;

// Where the edit happens (never renumber: callers store them).
enum FieldEditContext : uint8_t {
  kEditOther = 0,
  kEditPrompt = 1,          // system prompt field: one line, scroll marks
  kEditMaskedPrompt = 2,    // every character shows as character 15
  kEditDialogTypeIn = 3,    // dialog type-in control, scroll marks
  kEditMaskedTypeIn = 4,    // masked dialog type-in, scroll marks
  kEditScriptPrompt = 5,    // typed-value prompt in a script window
  kEditTableField = 11,     // table-view field
  kEditFormField = 12,      // form field, drawn through the form's window
  kEditQueryField = 14,     // query-form field: example elements decoded, reversed
};

enum class FieldEditClass : uint8_t { Prompt, Image, Other };
FieldEditClass field_edit_class(int context);

// Insert modes.
constexpr uint8_t kEditOverwrite = 0;  // cursor shape 4
constexpr uint8_t kEditInsert = 1;     // cursor shape 3
constexpr uint8_t kEditReadOnly = 2;   // every change gives message 418
constexpr int kCursorShapeInsert = 3;
constexpr int kCursorShapeOverwrite = 4;

// Example-element state of query forms.
constexpr uint8_t kExampleNone = 0;
constexpr uint8_t kExampleArmed = 1;   // after F5
constexpr uint8_t kExampleTyping = 2;  // an example element is being typed

// Called with the ending key when a field is left: 0 accepts, any other
// answer keeps the edit (the routine has shown why).
using FieldCommitRoutine = int (*)(int key);

// Where an image field's edit began; an action request naming the same
// place keeps the edit.
struct FieldEditPlace {
  int16_t image = -1;
  int32_t record = -1;
  int16_t field = -1;
  bool operator==(const FieldEditPlace&) const = default;
};

// The one editor state: cleared by field_editor_clear and filled by the
// caller before each edit; run_field_editor keeps it up to date.
struct FieldEditorState {
  char text[kEditTextLimit + 1] = {};  // the value being edited, NUL-ended (edit_text_buffer)
  int8_t width = 0;                // characters per line of the edit area
  int8_t lines = 1;                // lines of the edit area
  int16_t max_length = 0;          // longest text accepted (field_entry_width; 255 in query forms)
  int16_t length = 0;              // current text length
  int16_t cursor = 0;              // cursor position in the text, 0..length
  int16_t first_shown = 0;         // first character shown (one-line areas scroll)
  uint8_t insert_mode = kEditInsert;
  uint8_t context = kEditOther;    // FieldEditContext
  uint8_t attribute = 0;           // of the edit area
  uint8_t has_picture = 0;         // typing goes through the current picture matcher
  uint8_t multi_line = 0;          // lines > 1
  uint8_t refuse_when_full = 0;    // with auto_advance: a full field shows 207 instead of advancing
  uint8_t auto_advance = 0;        // a full field ends the edit as Right
  uint8_t wrapped = 0;             // multi-line text laid out by word wrap (set when it fits)
  uint8_t field_view = 0;          // field view is on
  int16_t area_col = 0, area_row = 0;      // screen place of the edit area
  int16_t cursor_col = 0, cursor_row = 0;  // cursor place inside the area
  FieldCommitRoutine commit = nullptr;     // none: leaving accepts
  uint8_t frame_attribute = 0;     // foreground of the scroll marks (contexts 1, 3, 4)

  // Related globals; the caller sets editor_holds_field around the call,
  // the rest live during one run.
  bool editor_holds_field = false; // the first change need not check the image rights
  bool refusal_flash = false;      // the area shows reversed until the next key
  uint8_t example_state = kExampleNone;
  bool message_showing = false;    // a refusal message is up
  bool one_key = false;            // the run handles one key
  bool changed = false;            // a change was made in this run (the first change checks rights)
  FieldEditPlace place;            // where an image field's edit began
};

// What the editor asks of the image views, the mode loops and query forms,
// which sit above it or come later. Filled by app/; field_editor_hook_list
// names them for the wiring test.
struct FieldEditorHooks {
  // The image rights for a change of kind 1 ("modify field"): 1 allowed,
  // 0 refused (the routine showed why).
  int (*check_image_change)(int kind) = nullptr;
  // The image views' key wait: the next key for an image field, -1 for an
  // event in the current event record.
  int (*image_wait_loop)() = nullptr;
  // The commit routine of image fields (the field's validity checks and store).
  int (*edit_commit_callback)(int key) = nullptr;
  // Where the current image field is: its image, record and field.
  void (*current_field_place)(FieldEditPlace* out) = nullptr;
  // Ctrl-D: the previous record's value of the current field; 1 with the text.
  int (*previous_record_value)(std::string* text) = nullptr;
  // F1 on an image field: lookup help; 1 when it ran.
  int (*lookup_help)() = nullptr;
  // An action code of an action event for the main mode's dispatcher.
  void (*main_command_dispatch)(int code) = nullptr;
  // Query forms: F6 (0), Shift-F6 (1), Ctrl-F6 (2), Alt-F6 (3) marks.
  void (*qbe_check_mark)(int which) = nullptr;
};

FieldEditorState& field_editor();
FieldEditorHooks& field_editor_hooks();
sys::HookList field_editor_hook_list();
// Clears the state for the next edit: empty text, insert mode, one line.
void field_editor_clear();
// Puts text in the buffer (cut at max_length, or 255 when none is set) and
// the cursor at its end.
void field_editor_set_text(std::string_view text);

// Edits starting with key (the key that opened the edit, or -20000 to finish
// at once). flags: kEditOneKeyFlag handles one key; any low bit draws the
// area first. Returns the key that ended the edit, 0 when F1 ran lookup help,
// -1 in one-key mode.
int run_field_editor(int key, int flags);
// The leave routine: 1 leaves with key, 0 stays.
int field_edit_commit(int key);
// Runs the commit routine (and the picture's whole-text check): 1 leaves.
int field_edit_callback_check(int key);
void copy_edit_text(char* buffer, size_t size);
std::string edit_text();

// Cursor and editing operations on the state (they redraw what they change).
void edit_cursor_right();
void edit_cursor_left();
void edit_word_left();
void edit_word_right();
void edit_cursor_home();
void edit_cursor_end();
void edit_delete_at_cursor();
void edit_delete_before_cursor();
void edit_clear_field();
// Puts one character in at the cursor (insert or overwrite): false when the
// text is full.
bool edit_put_char(uint8_t c);

// Drawing.
void draw_edit_area();
void draw_wrapped_area();
void place_edit_cursor();

// Word wrap: the characters taken for one line of `width` from text with
// `remaining` characters left; `line` receives the line padded with blanks
// to width (a newline shows as a blank).
int word_wrap_line(const char* text, int remaining, std::string* line, int width);
// True when text fits `lines` lines of `width` under word wrap.
bool text_fits_wrapped(std::string_view text, int width, int lines);

// Example elements of query forms.
bool is_example_char(uint8_t c);
uint8_t drawing_char_to_letter(uint8_t c);
uint8_t letter_to_drawing_char(uint8_t c);
bool is_printable_char(int c);
// The text with every run of example characters decoded and led by '_'.
std::string escape_drawing_chars(std::string_view text);

// Memo field values. table: an open-table index; field from 0. The results
// of the two readers: 0 read whole, 2 cut to the buffer, -1 failure.
int memo_value_text(int16_t table, const uint8_t* record, int width, char* buffer, size_t length, bool skip_first);
int memo_field_text(int16_t table, int32_t record, int field, char* buffer, size_t length, bool skip_first);
// Stores text as the field's value in record `record` (a record number from
// 1): the stored length, or -1 when nothing changed (the record and the .MB
// as they were).
int store_memo_field_text(int16_t table, int32_t record, int field, std::string_view text);

}  // namespace views
