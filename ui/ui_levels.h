// ui/ui_levels.h: the stack of UI levels (at most 9), each one request to
// the UI engine: a menu, a table-name prompt, a typed-value prompt or a
// file-name prompt, with the answer text the engine leaves in it. Pushing
// puts a request down; the engine that runs it is reached through
// next_ui_event (ui/events.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

constexpr int kUiLevelLimit = 9;
constexpr size_t kUiAnswerSize = 256;  // the answer text, NUL included

// Kept in memory only; never stored.
enum class UiLevelKind : uint8_t { Base, Menu, MenuBelow, TableNamePrompt, TypedValuePrompt, FileNamePrompt };

struct UiLevel {
  UiLevelKind kind = UiLevelKind::Base;
  int message = 0;            // the level's message (a menu number for menus)
  std::string label;          // the prompt's label, "Table:" for table names
  std::string hint;
  std::string extension;      // of a file-name prompt, with its dot
  int width = 0;              // of a typed-value prompt
  int value = 0;              // its value option (1: answer hidden, for passwords)
  std::string answer;         // what the engine leaves: at most kUiAnswerSize - 1 characters
  std::string notice;         // shown when the level is re-shown (resume_ui_with_message)
  bool resume = false;        // resume after a trigger or snippet (ui_level_hand_over)
};

struct UiLevels {
  UiLevel levels[kUiLevelLimit];  // levels[0] is the mode's base level
  int depth = 1;                  // levels in use; pushed and popped by the routines below
};

// 0, or -1 when 9 levels are in use (nothing is pushed).
int push_ui_level(UiLevelKind kind, int message);
int show_menu(int menu);
int show_menu_below(int menu);
int prompt_table_name(std::string_view label, std::string_view hint);
int prompt_typed_value(std::string_view label, std::string_view hint, int width, int value);
int prompt_file_name(std::string_view label, std::string_view hint, std::string_view extension);

// The top level's answer (cut to the answer size); "" on the base level.
std::string get_ui_level_message();
std::string take_prompt_file_name();
// The engine leaves an answer in the top level.
void set_ui_level_answer(std::string_view answer);
// Re-show the interrupted level with a message (a wrong password).
void resume_ui_with_message(std::string_view text);

void pop_ui_level_close();     // the base level stays
void reset_ui_levels();        // back to the base level
int ui_level_depth();
const UiLevel& top_ui_level();
void ui_level_hand_over(bool is_trigger, bool is_snippet);

}  // namespace ui
