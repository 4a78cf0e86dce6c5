// ui/menu_engine_program.cpp: a compiled program's own menu bar (menu 100)
// and its swap with the system's bar in frame 1 (ui/menus.h).
#include <functional>

#include "system/menu_line.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "ui/command_queue.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/menu_engine_internal.h"
#include "ui/menus.h"
#include "ui/ui_engine.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

constexpr int16_t kSystemBarWindow = 3, kProgramBarWindow = 5;
constexpr int16_t kCodeStopHere = 16, kCodeNoOpenAfterMove = 69;
constexpr int kWaitOnProgramBar = 1, kWaitEditorMenus = 3;

MenuEngineState& e() { return menu_engine(); }

bool program_bar_in_frame1() { return ui_state().bar_source == MenuBarSource::Program; }

// The frame and its menu state are kept and put back as a pair, because the two together describe
// one bar.
void keep_bar(SavedBar* to) {
  to->valid = true;
  to->frame = ui_frame(1);
  to->menu = menu_frame(1);
}

void put_bar(const SavedBar& from) {
  // Until a bar has been kept there is nothing to put back, and frame 1 stays as it is.
  if (!from.valid) return;
  ui_frame(1) = from.frame;
  menu_frame(1) = from.menu;
}

int wait_flag() { return ui_services().ui_wait_flag ? ui_services().ui_wait_flag() : 0; }

// The window is touched only if its hidden state differs from the one wanted, so repeated calls do
// nothing more. A slot without a descriptor is ignored.
void show_window(int slot, bool shown) {
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  if (!d) return;
  if (shown && d->hidden) (void)sys::unhide_window(slot);
  else if (!shown && !d->hidden) (void)sys::blank_and_hide_window(slot);
}

// menu_key searches this list, so once it is empty none of these keys ends a choice with result 8.
void free_hot_keys() { e().infos[kProgramBarMenu].hot_keys.clear(); }

}  // namespace

void use_program_menu_bar(int window) {
  // The swap runs only while the system's bar is in frame 1. On a repeated call it would save the
  // program's bar over the kept system bar.
  if (!program_bar_in_frame1()) {
    keep_bar(&e().saved_system_bar);
    put_bar(e().saved_program_bar);
  }
  // The source changes after the swap, because the test above reads it to learn whose bar frame 1
  // holds.
  ui_state().bar_source = MenuBarSource::Program;
  ui_engine().zir_ui_active = 1;
  e().bar_window = kProgramBarWindow;
  select_program_menu_window();
  // The number is read after the swap, so that it is the program bar's.
  desktop_loop().bar_menu_number = ui_frame(1).menu_number;
  if (window) show_window(kProgramMenuLineWindow, true);
}

void use_system_menu_bar(int hide) {
  if (program_bar_in_frame1()) {
    keep_bar(&e().saved_program_bar);
    put_bar(e().saved_system_bar);
  }
  ui_state().bar_source = MenuBarSource::System;
  ui_engine().zir_ui_active = 0;
  desktop_loop().bar_menu_number = ui_frame(1).menu_number;
  e().bar_window = kSystemBarWindow;
  if (hide) show_window(kProgramMenuLineWindow, false);
  select_system_menu_window();
  if (!ui_has_focus()) sys::repaint_menu_bar(true);
}

void show_program_menu_bar() {
  // If the program's bar is in frame 1 already, the system's was kept earlier and must not be
  // overwritten.
  if (!program_bar_in_frame1()) keep_bar(&e().saved_system_bar);
  const int system_menu = e().saved_system_bar.valid ? e().saved_system_bar.frame.menu_number : 0;
  e().bar_window = kProgramBarWindow;
  init_program_bar_frame(1, kProgramBarMenu, system_menu);
  // The source is set directly here. Going through use_program_menu_bar would put the previously
  // saved program bar over the frame just built.
  ui_state().bar_source = MenuBarSource::Program;
  e().program_menu_loaded = 1;
  select_program_menu_window();
  if (menu_resource(kProgramBarMenu)) {
    draw_menu_frame(1, 0);
  } else {
    // The empty program bar: its row blank in the bar's own colour.
    const sys::WindowDescriptor* d = sys::window_descriptor(kProgramBarWindow);
    if (d) sys::fill_window_rect(kProgramBarWindow, 0, 0, d->a.width - 1, 0, d->a.style, ' ');
    ui_frame(1).shown = 1;
  }
  show_window(kProgramBarWindow, true);
  // This last call keeps the new frame 1 as the saved program bar and brings the system's bar
  // back, so the program's bar is drawn but not yet in use.
  use_system_menu_bar(1);
}

void discard_program_menu(int keep_window) {
  e().program_menus[0].clear();
  for (int m = kProgramMenuFirst; m <= kProgramMenuLast; ++m) e().infos[m] = MenuInfo{};
  if (!keep_window) show_window(kProgramBarWindow, false);
  e().program_menu_loaded = 0;
  // The program's bar lives either in frame 1 or in its saved copy. Whichever holds it gets an
  // item count of 0, so loops over its items find nothing.
  UiFrame& f = program_bar_in_frame1() ? ui_frame(1) : e().saved_program_bar.frame;
  f.item_count = 0;
  if (program_bar_in_frame1()) redraw_bar_items();
}

int program_menu_wait(int highlight) {
  ui_frame(1).chose_by_enter = 0;
  menu_frame(1).chose_by_enter = 0;
  show_window(kProgramMenuLineWindow, true);
  // Without a menu resource the wait fails here, before the bars are swapped; the flags are
  // already cleared and the window already shown.
  if (!menu_resource(kProgramBarMenu)) return -1;
  use_program_menu_bar(0);
  if (highlight) {
    set_ui_focus(kFocusMenuOwned);
    restore_menu_bar_line();
  }
  // A selection left over from earlier use is moved back to the default item.
  if (ui_frame(1).target_control != menu_frame(1).default_item) menu_select_default_item(1, 1);
  ui_engine().ui_direct_input = 1;
  return 0;
}

void program_menu_select_item(const char* text) {
  (void)program_menu_wait(1);
  // With no text, or with a tag that is not found below, the bar is left waiting and no codes are
  // queued.
  if (!text || !*text) return;
  std::vector<int> path;
  int table = 0, item = 0;
  if (!program_menu_tag_search(kProgramBarMenu, text, &path, &table, &item)) return;
  // Taken in this order: no pull-down opens on the moves, each level's
  // item is moved to (and opened, but for the last), then the engine stops.
  std::vector<int16_t> words{kCodeNoOpenAfterMove};
  // The path holds one item index per level. For 2, 0, 3 the queue becomes 69, 7 2 1, 8 0 1, 8 3,
  // 16: code 1 opens the first two levels, and the last item is highlighted without being
  // selected.
  for (size_t level = 0; level < path.size(); ++level) {
    words.push_back(level == 0 ? kCodeBarGoto : kCodeMenuGoto);
    words.push_back(int16_t(path[level]));
    if (level + 1 < path.size()) words.push_back(kCodeSelect);
  }
  words.push_back(kCodeStopHere);
  push_ui_sequence(words.data(), int(words.size()));
}

int program_menu_available(int kind, int check) {
  const int flag = wait_flag();
  // Kinds other than 5 need no program bar. They are available when nothing waits, or during the
  // editor menus' wait in one of the two modes below.
  if (kind != 5) {
    if (flag == 0) return 1;
    if (flag == kWaitEditorMenus) {
      const int mode = sys::system_state().startup.interface_mode;
      return mode == 143 || mode == 144 ? 1 : 0;
    }
    return 0;
  }
  if (flag != kWaitOnProgramBar) return 0;
  // A program bar already in use answers at once, and its hot keys are kept even when check is
  // set.
  if (program_bar_in_frame1() && !ui_frame(1).level_owned) return 1;
  if (check) {
    (void)program_menu_wait(1);
    // This is set after program_menu_wait, which clears the field at its start.
    menu_frame(1).chose_by_enter = 1;
  }
  if (!menu_resource(kProgramBarMenu)) return 0;
  if (check) free_hot_keys();
  return 1;
}

int program_menu_key() {
  if (wait_flag() != kWaitOnProgramBar) return 0;
  if (program_bar_in_frame1()) {
    ui_engine().ui_direct_input = 1;
    return 1;
  }
  (void)program_menu_wait(0);
  // The value 2 goes in after the wait has cleared the field; program_menu_available stores 1 at
  // the same point.
  menu_frame(1).chose_by_enter = 2;
  if (!menu_resource(kProgramBarMenu)) return 0;
  free_hot_keys();
  ui_engine().ui_direct_input = 1;
  return 1;
}

// Finds the first item whose tag equals text, comparing case as well. table and item must point to
// storage and are written only on success; path may be null.
bool program_menu_tag_search(int menu, const char* text, std::vector<int>* path, int* table, int* item) {
  const std::vector<uint8_t>* res = menu_resource(menu);
  if (!res || !text) return false;
  const int tables = sys::menu_resource_table_count(*res);
  std::vector<int> trail;
  std::vector<bool> seen(size_t(std::max(tables, 0)), false);
  // Depth first from the top table; a table met twice is not walked again,
  // so a resource whose submenus loop cannot hold the search.
  std::function<bool(int)> walk = [&](int t) {
    if (t < 0 || t >= tables || seen[size_t(t)]) return false;
    seen[size_t(t)] = true;
    const int c = sys::menu_resource_item_count(*res, t);
    sys::MenuItem it;
    for (int i = 0; i < c; ++i) {
      if (!sys::menu_resource_item(*res, t, i, &it) || it.separator) continue;
      // An index is dropped again if its item leads nowhere. On success the walk returns before
      // the pop, so trail holds the item index at each level from the top table to the match.
      trail.push_back(i);
      if (it.has_tag && it.tag_text == text) {
        *table = t, *item = i;
        return true;
      }
      if (it.submenu != sys::kMenuNoSubmenu && walk(it.submenu)) return true;
      trail.pop_back();
    }
    return false;
  };
  // The top table is the last one in the resource. With no tables this starts at -1, which the
  // range test in walk rejects.
  if (!walk(tables - 1)) return false;
  if (path) *path = trail;
  return true;
}

namespace {

int set_unavailable_by_tag(const char* tag, bool unavailable) {
  std::vector<uint8_t>* res = menu_resource(kProgramBarMenu);
  int table = 0, item = 0;
  if (!res || !program_menu_tag_search(kProgramBarMenu, tag, nullptr, &table, &item)) return -1;
  sys::MenuItem it;
  (void)sys::menu_resource_item(*res, table, item, &it);
  // The action word is rebuilt from the submenu number and the unavailable bit, so changing
  // availability leaves the item's submenu as it was.
  const uint16_t action = uint16_t((it.submenu & sys::kMenuNoSubmenu) | (unavailable ? sys::kMenuUnavailableBit : 0));
  (void)sys::menu_resource_set_action(res, table, item, action);
  if (program_bar_in_frame1()) {
    // The bar's current item is loaded again because the frame's state still holds the old action
    // word.
    load_menu_item(1);
    redraw_bar_items();
  }
  return 0;
}

}  // namespace

int enable_menu_item_by_tag(const char* tag) { return set_unavailable_by_tag(tag, false); }
int disable_menu_item_by_tag(const char* tag) { return set_unavailable_by_tag(tag, true); }

bool load_program_menu(int menu, std::vector<uint8_t> bytes) {
  if (menu < kProgramMenuFirst || menu > kProgramMenuLast) return false;
  sys::MenuTree tree;
  // The bytes are decoded as a trial before they are stored, so a resource that fails to decode
  // leaves the earlier menu in place.
  if (!sys::menu_resource_decode(bytes.data(), bytes.size(), &tree).ok()) return false;
  e().program_menus[menu - kProgramMenuFirst] = std::move(bytes);
  return true;
}

}  // namespace ui
