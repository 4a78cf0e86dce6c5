// ui/ui_levels.h: the stack of UI levels. Every menu, prompt and dialog the
// system shows is a request (a UiLevel) pushed here; the UI engine
// (ui/ui_engine.h) turns the pending top level into UI command codes. The
// stack holds 10 levels (indices 0 to 9); levels at or below the mode's base
// are never popped. Levels live in memory only; nothing here is stored.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ui {

constexpr int kUiLevelCount = 10;
constexpr int kMsgLevelKindUnknown = 826;  // internal error: a kind outside the table below
constexpr int kMsgLevelStackFull = 838;    // internal error: a push past the tenth level
constexpr int kMsgPromptNameTooLong = 527;  // a file name's last part over 8 characters
constexpr uint16_t kPromptArgsMarker = 0x5A5A;  // push_prompt_level takes its arguments only with it

// Level kinds and the codes ui_level_to_command queues for them. Kinds 1 to
// 10 are one-shot: dropped from the stack once their codes are queued.
enum UiLevelKind : int16_t {
  kLevelMainMenu = 1,        // 23, after the frames above the bar close
  kLevelResume = 4,          // 49: the interrupted menu, prompt or dialog, with its message
  kLevelHelp = 5,            // 28, 23
  kLevelPickWindow = 6,      // 42, after reset_ui_levels
  kLevelPickWindowAlt = 7,   // 42, after reset_ui_levels
  kLevelSelectWindow = 8,    // 44, 52, after reset_ui_levels
  kLevelReset = 9,           // 43, after reset_ui_levels
  kLevelResetClose = 10,     // 39, after reset_ui_levels
  kLevelMenuAt = 13,         // 19: menu `options` at width_or_col, value_or_row
  kLevelMenu = 14,           // 21: menu `options` at its default place
  kLevelListChoice = 19,     // 108
  kLevelPickPrompt = 20,     // 109: type-in with a pick list of files or tables
  kLevelTypeIn = 21,         // 110
  kLevelDialog = 22,         // 111
};
constexpr bool level_kind_is_one_shot(int kind) { return kind >= 1 && kind <= 10; }

// One request. Texts are NUL-ended and cut to their arrays.
struct UiLevel {
  int16_t kind = 0;
  char label[100] = {};       // text in front of a type-in field
  char hint[256] = {};        // help line under the prompt
  char pattern[256] = {};     // file pattern of a pick list ("*")
  char extension[5] = {};     // of the pick list ("db", "SC"; at most 3 characters used)
  char title[80] = {};        // of the prompt box ("Find")
  int16_t options = 0;        // prompts: 1 with a pick list; kinds 13, 14: the menu number
  int16_t width_or_col = 0;   // prompts: field width (36); menus: column (-2 below the item, -1 default)
  int16_t value_or_row = 0;   // prompts: a value passed on; menus: row
  int16_t count = 0;          // list choice: number of texts
  int16_t list_flag = 0;      // list choice: 1 for the flagged variant
  const char* const* texts = nullptr;  // list choice: count texts, owned by the caller
  char message[256] = {};     // shown when the level is resumed
  int16_t chosen_index = 0;   // list choice and pick lists: the chosen entry
  int16_t extra = 0;          // prompts: an extra option word
  char answer[256] = {};      // the typed answer
  char button[256] = {};      // the push button that closed a system prompt ("YES", "NO")
  uint8_t checks[40] = {};    // a dialog's check-box values
  int16_t choice = 0;         // code of the chosen item or control of a dialog frame
  int16_t chain_depth = 0;    // 1 for a menu of the bar, one more per menu opened from a menu
  int16_t finish_key = 0;     // the key that finished the choice
  int16_t frame = 0;          // first frame opened for this level
  int16_t prompt_option = 0;  // prompts: a further option word
};

// Part of UiState.
struct UiLevels {
  UiLevel levels[kUiLevelCount];
  int16_t depth = 0;    // ui_level_depth: index of the top level; set_mode_menu puts it back to base
  int16_t base = 0;     // ui_level_base: the mode's base level
  int16_t pending = 0;  // ui_level_pending: 1 while the top level waits to be turned into codes
};

// The optional arguments of push_prompt_level; read only when marker is
// kPromptArgsMarker (otherwise the prompt asks for a table).
struct PromptArgs {
  uint16_t marker = kPromptArgsMarker;
  const char* answer = "";    // the answer the prompt starts with
  const char* label = "";
  const char* hint = "";
  const char* pattern = "";
  const char* extension = "";
  const char* title = "";
  int16_t options = 0, width = 36, value = 0, extra = 0, prompt_option = 0;
};

// Level stack.
int push_ui_level(int kind, const char* message);   // the new depth, 0 for kind 1, -1 after 838
void pop_ui_level(int repaint);
void pop_ui_level_close();
void reset_ui_levels();
void close_ui_frames_to(int n);
void close_ui_frames_to_ex(int n, int repaint);
UiLevel& top_ui_level();
int ui_level_depth();
int ui_level_base();
int ui_level_pending();
// set_mode_menu's reset: the depth back to the mode's base level.
void ui_levels_to_base();

// Pushers. -1 when nothing was pushed.
int return_to_main_menu();
int push_main_menu_level();
int request_help();
int resume_ui_with_message(const char* text);
int show_menu_below(int menu);
int show_menu(int menu);
int choose_from_list(int n, const char* const* texts);
int choose_from_list_flagged(int n, const char* const* texts);
int choose_from_list_placed(int n, const char* const* texts);
int push_prompt_level(int kind, const PromptArgs* args);
int prompt_file_name(const char* answer, const char* label, const char* hint, const char* extension);
int prompt_file_name_ex(const char* answer, const char* label, const char* hint, const char* extension, int extra);
int prompt_table_name(const char* answer, const char* label, const char* hint);
int prompt_typed_value(const char* answer, const char* label, const char* hint, int width, int value);
int prompt_typed_value_titled(const char* answer, const char* label, const char* hint, int width,
                              const char* title, int value);
int ui_may_push();        // 0 allows a push
int main_menu_allowed();  // 0 allows the main menu

// Reading answers.
void get_ui_level_message(char* buffer, size_t size);
// The top level's answer into buffer; 1 after message 527 when the answer
// holds a directory separator ('\\' or '/') and the name after the last one
// has more than 8 characters before its dot (in all, without a dot); else 0.
int take_prompt_file_name(char* buffer, size_t size);

// Turns the pending top level into its codes (pushed at the front).
void ui_level_to_command();

}  // namespace ui
