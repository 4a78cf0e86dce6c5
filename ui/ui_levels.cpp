// ui/ui_levels.cpp: the UI level stack, its pushers and the answers the
// levels hand back (kinds and their codes in ui/ui_levels.h).
#include "ui/ui_levels.h"

#include <algorithm>
#include <cstring>

#include "system/system_state.h"
#include "ui/command_queue.h"
#include "ui/engine_links.h"
#include "ui/focus.h"
#include "ui/menu_bar.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

// UI codes ui_level_to_command queues (the menu requests of the engine).
constexpr int16_t kCodeOpenBarMenu = 23, kCodeHelp = 28, kCodeResetClose = 39, kCodePickWindow = 42,
                  kCodeReset = 43, kCodeSelectWindow = 44, kCodeResume = 49, kCodeSelectWindow2 = 52,
                  kCodeMenuAt = 19, kCodeMenu = 21, kCodeListChoice = 108, kCodePickPrompt = 109,
                  kCodeTypeIn = 110, kCodeDialog = 111;

// Keeps the stack of UI requests and turns the top one into command codes. A pusher fills a fresh
// level and sets pending; ui_level_to_command later clears pending and queues the codes for that
// kind. One-shot levels leave the stack at that point, while menus, prompts and dialogs stay on
// top so that their arguments and answers can be reached through top_ui_level until pop_ui_level
// removes them and closes their frames. All of it works on the one UiLevels record in the UI
// state.
UiLevels& st() { return ui_state().levels; }

// A null source counts as empty text, and longer text is cut. The size must be at least 1, since
// size - 1 would wrap round for 0; callers with a size from outside test it first.
void copy_text(char* dst, size_t size, const char* src) {
  if (!src) src = "";
  const size_t n = std::min(std::strlen(src), size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// The size comes from the array type, so a plain pointer does not compile here and the limit
// cannot disagree with the field.
template <size_t N>
void set_text(char (&dst)[N], const char* src) {
  copy_text(dst, N, src);
}

void internal_error(int n) { (void)ui_internal_error(n); }

// Kind 1's set-up before its code: frames above the bar closed, the bar
// given the keys with its highlight on the default item.
void prepare_main_menu() {
  // Closing down to frame 1 does not redraw the bar, which happens only for frame 0. The bar is
  // therefore drawn last, once focus and highlight are set.
  close_ui_frames_to(1);
  set_ui_focus(kFocusMenuOwned);
  link_bar_default_item();
  link_draw_bar(true);
}

// Only the pointer to the texts is stored, so the caller must keep them alive while the level is
// in use. The fields are filled after the push because the push clears the level.
int push_list(int n, const char* const* texts, int16_t flag, int16_t placed) {
  const int d = push_ui_level(kLevelListChoice, nullptr);
  if (d < 0) return -1;
  UiLevel& l = top_ui_level();
  l.count = int16_t(n);
  l.texts = texts;
  l.list_flag = flag;
  l.width_or_col = placed;
  l.answer[0] = '\0';
  return d;
}

int push_menu_level(int kind, int menu, int16_t col, int16_t row) {
  const int d = push_ui_level(kind, nullptr);
  if (d < 0) return -1;
  UiLevel& l = top_ui_level();
  l.options = int16_t(menu);
  l.width_or_col = col;
  l.value_or_row = row;
  return d;
}

}  // namespace

// The clamp keeps the index inside the array: a depth of -1, which push_ui_level accepts, reads
// level 0.
UiLevel& top_ui_level() { return st().levels[std::clamp<int>(st().depth, 0, kUiLevelCount - 1)]; }
int ui_level_depth() { return st().depth; }
int ui_level_base() { return st().base; }
int ui_level_pending() { return st().pending; }
void ui_levels_to_base() { st().depth = st().base; }

int push_ui_level(int kind, const char* message) {
  UiLevels& s = st();
  // The main menu takes over the base level instead of adding one, so it cannot overflow the
  // stack. Only kind and message are rewritten, and the message argument is ignored.
  if (kind == kLevelMainMenu) {
    s.depth = s.base;
    UiLevel& l = s.levels[s.depth];
    l.kind = kLevelMainMenu;
    l.message[0] = '\0';
    s.pending = 1;
    return 0;
  }
  // The same one-shot request twice: the level on top is only marked again.
  if (s.depth > s.base && level_kind_is_one_shot(kind) && s.levels[s.depth].kind == kind) {
    s.pending = 1;
    return s.depth;
  }
  // The depth is tested before it grows: at 8 the push still fills index 9, at 9 it is refused.
  // From -1 the new level lands at index 0.
  if (s.depth > kUiLevelCount - 2 || s.depth < -1) {
    internal_error(kMsgLevelStackFull);
    return -1;
  }
  UiLevel& l = s.levels[++s.depth];
  // The slot may still hold an earlier request, as popping does not clear it.
  l = UiLevel{};
  l.kind = int16_t(kind);
  set_text(l.message, message);
  s.pending = 1;
  return s.depth;
}

void pop_ui_level(int repaint) {
  UiLevels& s = st();
  // Pending is dropped even when the base level stops the pop below.
  s.pending = 0;
  if (s.depth <= s.base) return;
  UiLevel& l = s.levels[s.depth];
  FrameView top;
  const int depth = link_frame_depth();
  if (link_frame(depth, &top)) {
    if (top.kind == 2) l.message[0] = '\0';
    else if (top.kind == 3 && ui_engine().ops.set_menu_default_item) ui_engine().ops.set_menu_default_item(depth);
    // Frames from the level's first one upwards are closed: with frame 3, everything above 2 goes.
    // A frame of 0 means none was recorded, and nothing is closed.
    if (depth > 1 && l.frame > 0) close_ui_frames_to_ex(l.frame - 1, repaint);
  }
  --s.depth;
}

void pop_ui_level_close() { pop_ui_level(1); }

void reset_ui_levels() {
  while (st().depth > st().base) pop_ui_level(1);
  // The default item is set before the next call, because closing to 0 also redraws the bar.
  link_bar_default_item();
  close_ui_frames_to(0);
  st().pending = 0;
}

void close_ui_frames_to_ex(int n, int repaint) {
  link_close_frames_above(n, repaint != 0);
  // The bar is drawn with true unless the workspace has the focus.
  if (n == 0) link_draw_bar(ui_focus() != kFocusWorkspace);
}

void close_ui_frames_to(int n) { close_ui_frames_to_ex(n, 1); }

// Without the wait flag service the flag counts as 0, which allows the menu. Flag 1 allows it only
// if frame 1 exists and is not owned by a level, flag 2 refuses it, and flag 3 lets the interface
// mode decide.
int main_menu_allowed() {
  const UiServices& s = ui_services();
  const int flag = s.ui_wait_flag ? s.ui_wait_flag() : 0;
  FrameView bar;
  switch (flag) {
    case 1:
      return link_frame(1, &bar) && !bar.level_owned ? 0 : -1;
    case 2:
      return -1;
    case 3: {
      const int mode = sys::system_state().startup.interface_mode;
      return mode == 143 || mode == 144 ? 0 : -1;
    }
    default:
      return 0;
  }
}

// A request that still waits blocks the guarded pushers, so they cannot cover it before its codes
// are queued. The menu, list and prompt pushers do not ask here.
int ui_may_push() { return st().pending ? -1 : main_menu_allowed(); }

int return_to_main_menu() { return ui_may_push() == 0 ? push_ui_level(kLevelMainMenu, nullptr) : -1; }
int push_main_menu_level() { return return_to_main_menu(); }
int request_help() { return ui_may_push() == 0 ? push_ui_level(kLevelHelp, nullptr) : -1; }

int resume_ui_with_message(const char* text) {
  // With more than one frame open the check is skipped and the resume request is always pushed.
  if (link_frame_depth() <= 1 && ui_may_push() != 0) return -1;
  return push_ui_level(kLevelResume, text);
}

int show_menu_below(int menu) { return push_menu_level(kLevelMenuAt, menu, -2, -2); }
int show_menu(int menu) { return push_menu_level(kLevelMenu, menu, -1, -1); }
int choose_from_list(int n, const char* const* texts) { return push_list(n, texts, 0, 0); }
int choose_from_list_flagged(int n, const char* const* texts) { return push_list(n, texts, 1, 0); }
int choose_from_list_placed(int n, const char* const* texts) { return push_list(n, texts, 0, 1); }

int push_prompt_level(int kind, const PromptArgs* args) {
  PromptArgs table;  // without the marker the prompt asks for a table
  table.label = "Table:";
  table.hint = " ";
  table.pattern = "*";
  table.extension = "db";
  table.options = 1;
  // Null arguments or a wrong marker select the table prompt built above.
  const PromptArgs& a = args && args->marker == kPromptArgsMarker ? *args : table;
  const int d = push_ui_level(kind, nullptr);
  if (d < 0) return -1;
  UiLevel& l = top_ui_level();
  set_text(l.answer, a.answer);
  set_text(l.label, a.label);
  set_text(l.hint, a.hint);
  set_text(l.pattern, a.pattern);
  // The limit of 4 counts the closing NUL, so "html" would become "htm" although the array has
  // room for one more.
  copy_text(l.extension, 4, a.extension);  // at most 3 characters
  set_text(l.title, a.title);
  l.options = a.options;
  l.width_or_col = a.width;
  l.value_or_row = a.value;
  l.extra = a.extra;
  l.prompt_option = a.prompt_option;
  return d;
}

int prompt_file_name_ex(const char* answer, const char* label, const char* hint, const char* extension, int extra) {
  PromptArgs a;
  a.answer = answer;
  a.label = label;
  a.hint = hint;
  a.pattern = "*";
  a.extension = extension;
  a.options = 1;
  a.extra = int16_t(extra);
  return push_prompt_level(kLevelPickPrompt, &a);
}

int prompt_file_name(const char* answer, const char* label, const char* hint, const char* extension) {
  return prompt_file_name_ex(answer, label, hint, extension, 0);
}

int prompt_table_name(const char* answer, const char* label, const char* hint) {
  return prompt_file_name_ex(answer, label, hint, "db", 0);
}

int prompt_typed_value_titled(const char* answer, const char* label, const char* hint, int width, const char* title,
                              int value) {
  // Options stays 0 here, so this prompt has no pick list.
  PromptArgs a;
  a.answer = answer;
  a.label = label;
  a.hint = hint;
  a.title = title;
  a.width = int16_t(width);
  a.value = int16_t(value);
  return push_prompt_level(kLevelTypeIn, &a);
}

int prompt_typed_value(const char* answer, const char* label, const char* hint, int width, int value) {
  return prompt_typed_value_titled(answer, label, hint, width, "", value);
}

void get_ui_level_message(char* buffer, size_t size) {
  if (size) copy_text(buffer, size, top_ui_level().message);
}

int take_prompt_file_name(char* buffer, size_t size) {
  if (size) copy_text(buffer, size, top_ui_level().answer);
  // The check reads the stored answer, not the buffer, so a small buffer does not change the
  // result.
  const char* answer = top_ui_level().answer;
  const char* last = nullptr;
  for (const char* p = answer; *p; ++p)
    if (*p == '\\' || *p == '/') last = p + 1;
  if (!last) return 0;
  const char* dot = std::strchr(last, '.');
  // The name ends at its first dot. "data\customers.db" gives a stem of 9 and the message;
  // "customers.db" alone has no separator and returned 0 earlier.
  const size_t stem = dot ? size_t(dot - last) : std::strlen(last);
  if (stem <= 8) return 0;
  if (ui_state().hooks.show_msg) ui_state().hooks.show_msg(kMsgPromptNameTooLong);
  return 1;
}

void ui_level_to_command() {
  UiLevels& s = st();
  s.pending = 0;
  const int kind = s.levels[std::clamp<int>(s.depth, 0, kUiLevelCount - 1)].kind;
  // The request leaves the stack before its case runs, so reset_ui_levels there pops only the
  // levels beneath it. The kind was read first because the depth changes here.
  if (level_kind_is_one_shot(kind) && s.depth > s.base) --s.depth;
  switch (kind) {
    case kLevelMainMenu: prepare_main_menu(); push_ui_commands({kCodeOpenBarMenu}); return;
    case kLevelResume: push_ui_commands({kCodeResume}); return;
    case kLevelHelp: push_ui_commands({kCodeHelp, kCodeOpenBarMenu}); return;
    case kLevelPickWindow:
    case kLevelPickWindowAlt: reset_ui_levels(); push_ui_commands({kCodePickWindow}); return;
    case kLevelSelectWindow: reset_ui_levels(); push_ui_commands({kCodeSelectWindow, kCodeSelectWindow2}); return;
    case kLevelReset: reset_ui_levels(); push_ui_commands({kCodeReset}); return;
    case kLevelResetClose: reset_ui_levels(); push_ui_commands({kCodeResetClose}); return;
    case kLevelMenuAt: push_ui_commands({kCodeMenuAt}); return;
    case kLevelMenu: push_ui_commands({kCodeMenu}); return;
    case kLevelListChoice: push_ui_commands({kCodeListChoice}); return;
    case kLevelPickPrompt: push_ui_commands({kCodePickPrompt}); return;
    case kLevelTypeIn: push_ui_commands({kCodeTypeIn}); return;
    case kLevelDialog: push_ui_commands({kCodeDialog}); return;
    // Pending is already 0, so an unknown kind is reported once per request; its level stays on
    // the stack unless it was one-shot.
    default: internal_error(kMsgLevelKindUnknown); return;
  }
}

}  // namespace ui
