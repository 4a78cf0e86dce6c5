// ui/ui_levels.cpp: the UI level stack (see ui/ui_levels.h).
#include "ui/ui_levels.h"

#include "ui/ui_state.h"

namespace ui {

namespace {

UiLevels& stack() { return ui_state().levels; }

UiLevel* push(UiLevelKind kind, int message) {
  UiLevels& s = stack();
  if (s.depth >= kUiLevelLimit) return nullptr;
  UiLevel& l = s.levels[s.depth++];
  l = UiLevel{};
  l.kind = kind;
  l.message = message;
  return &l;
}

int pushed(const UiLevel* l) { return l ? 0 : -1; }

}  // namespace

int push_ui_level(UiLevelKind kind, int message) { return pushed(push(kind, message)); }
int show_menu(int menu) { return push_ui_level(UiLevelKind::Menu, menu); }
int show_menu_below(int menu) { return push_ui_level(UiLevelKind::MenuBelow, menu); }

int prompt_table_name(std::string_view label, std::string_view hint) {
  UiLevel* l = push(UiLevelKind::TableNamePrompt, 0);
  if (l) {
    l->label = std::string(label);
    l->hint = std::string(hint);
  }
  return pushed(l);
}

int prompt_typed_value(std::string_view label, std::string_view hint, int width, int value) {
  UiLevel* l = push(UiLevelKind::TypedValuePrompt, 0);
  if (l) {
    l->label = std::string(label);
    l->hint = std::string(hint);
    l->width = width;
    l->value = value;
  }
  return pushed(l);
}

int prompt_file_name(std::string_view label, std::string_view hint, std::string_view extension) {
  UiLevel* l = push(UiLevelKind::FileNamePrompt, 0);
  if (l) {
    l->label = std::string(label);
    l->hint = std::string(hint);
    l->extension = std::string(extension);
  }
  return pushed(l);
}

const UiLevel& top_ui_level() { return stack().levels[stack().depth - 1]; }
int ui_level_depth() { return stack().depth; }

void set_ui_level_answer(std::string_view answer) {
  stack().levels[stack().depth - 1].answer = std::string(answer.substr(0, kUiAnswerSize - 1));
}

std::string get_ui_level_message() { return stack().depth > 1 ? top_ui_level().answer : std::string(); }
std::string take_prompt_file_name() { return get_ui_level_message(); }

void resume_ui_with_message(std::string_view text) {
  UiLevel& l = stack().levels[stack().depth - 1];
  l.answer.clear();
  l.notice = std::string(text);
}

void pop_ui_level_close() {
  if (stack().depth > 1) stack().levels[--stack().depth] = UiLevel{};
}

void reset_ui_levels() {
  while (stack().depth > 1) pop_ui_level_close();
}

void ui_level_hand_over(bool, bool) { stack().levels[stack().depth - 1].resume = true; }

}  // namespace ui
