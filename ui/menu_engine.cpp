// ui/menu_engine.cpp: the menu engine's resources, frames and navigation
// (ui/menus.h). Drawing is in ui/menu_draw.cpp, the menu codes and the menu
// key routine in ui/menu_engine_commands.cpp, a program's bar in
// ui/menu_engine_program.cpp.
#include <algorithm>

#include "system/cnf_internal.h"
#include "system/fatal_screen.h"
#include "system/window.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/menu_engine_internal.h"
#include "ui/menus.h"
#include "ui/ui_levels.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

constexpr int kSystemMenu = 0;
// Bars 1 to 17 get the link to the system menu, and 1 to 11 also start with item 1 as default (see
// prepare_menu_resource).
constexpr int kLastPreparedBar = 17;
constexpr int kLastDefaultOneBar = 11;

}  // namespace

MenuEngineState& menu_engine() { return ui_state().menus; }

MenuFrameState& menu_frame(int frame) {
  // A number outside the array gets the nearest end entry, so the reference is valid for any
  // number.
  return menu_engine().frames[std::clamp(frame, 0, kFrameStackSize - 1)];
}

// --- Resources ---------------------------------------------------------------

std::vector<uint8_t>* menu_resource(int menu) {
  std::vector<uint8_t>* res = nullptr;
  if (menu >= 0 && menu < sys::kCnfMenuSlots) res = &sys::cnf_state().menu_resources[menu];
  else if (menu >= kProgramMenuFirst && menu <= kProgramMenuLast) res = &menu_engine().program_menus[menu - kProgramMenuFirst];
  // An empty resource counts as missing, so callers need to test for null only.
  return res && !res->empty() ? res : nullptr;
}

// The top level is the last table of the resource: 4 tables give 3. A missing menu gives -1.
int menu_top_table(int menu) {
  const std::vector<uint8_t>* res = menu_resource(menu);
  return res ? sys::menu_resource_table_count(*res) - 1 : -1;
}

int menu_item_count(int menu) {
  MenuParts p;
  return menu_resource_parts(menu, &p) ? p.count : 0;
}

// Each of the three results may be null when it is not wanted. A separator succeeds with empty
// texts.
bool menu_item_texts(int menu, int item, std::string* name, std::string* help, std::string* tag) {
  MenuParts p;
  sys::MenuItem it;
  if (!menu_resource_parts(menu, &p) || !sys::menu_resource_item(*p.resource, p.table, item, &it)) return false;
  if (name) *name = it.separator ? "" : it.text;
  if (help) *help = it.separator ? "" : it.help;
  if (tag) *tag = it.separator ? "" : it.tag_text;
  return true;
}

// Tells which resource a frame's tables belong to. Frames of the bar's kind follow frame 1's menu
// number, not their own, while a pop-up uses its own. A result of -1 finds no resource, so the
// item functions then report no items.
int menu_frame_menu(int frame) {
  if (frame < 1 || frame > ui_frame_depth()) return -1;
  const UiFrame& f = ui_frame(frame);
  const UiFrame& bar = ui_frame(1);
  switch (f.kind) {
    case kFrameMenuBar:
    case kFrameDialog:
      // The bar's first item opens the system menu, which is a menu of its own.
      if (frame > 1 && menu_frame(1).remembered == 0 && bar.menu_number < kProgramMenuFirst &&
          menu_resource(bar.menu_number))
        return kSystemMenu;
      return bar.menu_number;
    case kFramePopUp: return f.menu_number;
    default: ui_state().hooks.internal_error(kInternalNotAMenuFrame); return -1;
  }
}

// The result is cleared first, so after a failure it holds no pointer to an earlier resource.
bool menu_entry_parts(int menu, int table, MenuParts* out) {
  *out = MenuParts{};
  const std::vector<uint8_t>* res = menu_resource(menu);
  const int count = res ? sys::menu_resource_item_count(*res, table) : -1;
  if (count < 0) return false;
  *out = MenuParts{res, table, count};
  return true;
}

bool menu_resource_parts(int menu, MenuParts* out) { return menu_entry_parts(menu, menu_top_table(menu), out); }

bool menu_item_record(int frame, int table, MenuParts* out) { return menu_entry_parts(menu_frame_menu(frame), table, out); }

int menu_frame_item_count(int frame) {
  MenuParts p;
  return menu_item_record(frame, int(ui_frame(frame).item_table), &p) ? p.count : 0;
}

bool menu_frame_item(int frame, int item, sys::MenuItem* out) {
  MenuParts p;
  return menu_item_record(frame, int(ui_frame(frame).item_table), &p) &&
         sys::menu_resource_item(*p.resource, p.table, item, out);
}

// Written into the resource itself, so the next frame set up from this menu starts on that item.
void set_menu_default_item(int menu, int item) {
  if (std::vector<uint8_t>* res = menu_resource(menu)) (void)sys::menu_resource_set_default(res, menu_top_table(menu), item);
}

// Changes both the resource and the open top frame. The highlight does not move;
// menu_select_default_item does that.
void set_current_menu_default_item(int item) {
  const int top = ui_frame_depth();
  if (std::vector<uint8_t>* res = menu_resource(menu_frame_menu(top)))
    (void)sys::menu_resource_set_default(res, int(ui_frame(top).item_table), item);
  menu_frame(top).default_item = int16_t(item);
}

// Links each bar's item 0 to the system menu by storing the number of that menu's top table as the
// item's action. open_submenu_frame takes the table from there, and menu_frame_menu supplies the
// resource it belongs to.
void prepare_menu_resource(int flag) {
  const int system_top = menu_top_table(kSystemMenu);
  for (int m = 1; m <= kLastPreparedBar; ++m) {
    std::vector<uint8_t>* res = menu_resource(m);
    if (!res) continue;
    const int top = menu_top_table(m);
    if (m <= kLastDefaultOneBar) (void)sys::menu_resource_set_default(res, top, 1);
    if (system_top >= 0) (void)sys::menu_resource_set_action(res, top, 0, uint16_t(system_top));
  }
  // A flag other than 0 also empties the program menus and their titles and positions.
  if (!flag) return;
  MenuEngineState& e = menu_engine();
  for (auto& m : e.program_menus) m.clear();
  for (int m = kProgramMenuFirst; m <= kProgramMenuLast; ++m) e.infos[m] = MenuInfo{};
}

void prepare_menu_resource_at_start() { prepare_menu_resource(1); }

namespace {

// The menu slots the three system menus are copied from, by mode 0 to 2.
constexpr int kSystemMenuOfMode[3] = {88, kSystemMenu, 87};

}  // namespace

// Must run before the first put_system_menu: mode 1 is copied from the very slot which that
// function overwrites.
void keep_system_menus() {
  for (int mode = 0; mode < 3; ++mode) {
    const std::vector<uint8_t>* res = menu_resource(kSystemMenuOfMode[mode]);
    menu_engine().system_menus[mode] = res ? *res : std::vector<uint8_t>{};
  }
}

void put_system_menu(int mode) {
  if (mode < 0 || mode > 2 || menu_engine().system_menus[mode].empty()) return;
  sys::cnf_state().menu_resources[kSystemMenu] = menu_engine().system_menus[mode];
  // The new system menu may have another number of tables, so the links in the bars are set again.
  // The 0 leaves the program menus as they are.
  prepare_menu_resource(0);
}

void repaint_menu_window(int slot) {
  // Searched from the top down, so if several frames share the window the uppermost one is
  // painted.
  for (int n = ui_frame_depth(); n >= 1; --n)
    if (ui_frame(n).window == slot && ui_frame(n).kind != kFrameDialog) {
      paint_menu_frame_items(n, menu_frame(n).inactive ? 0 : 1, ui_frame(n).target_control, 1);
      return;
    }
}

// --- Frames ------------------------------------------------------------------

void init_menu_bar_frame(int frame) {
  FrameStack& s = frame_stack();
  UiFrame& f = ui_frame(frame);
  f = UiFrame{};
  f.kind = kFrameMenuBar;
  f.level_owned = 1;
  f.window = menu_engine().bar_window;
  f.window_kind = kBarWindowKind;
  f.menu_number = desktop_loop().bar_menu_number;
  f.saved_focus = int8_t(ui_focus());
  menu_frame(frame) = MenuFrameState{};
  menu_frame(frame).kind_letter = kBarWindowKind;
  // The depth is set before the table is prepared, because menu_frame_menu refuses frames above
  // it. Frames that were above this one are off the stack from here on.
  s.depth = int16_t(frame);
  prepare_menu_frame_table(frame);
}

// The common set-up takes the desktop's menu number. It is replaced here, so the table has to be
// prepared a second time for the new menu.
void init_program_bar_frame(int frame, int menu, int saved_menu) {
  init_menu_bar_frame(frame);
  UiFrame& f = ui_frame(frame);
  f.level_owned = 0;
  f.menu_number = int16_t(menu);
  menu_frame(frame).saved_menu = int16_t(saved_menu);
  prepare_menu_frame_table(frame);
}

void prepare_menu_frame_table(int frame) {
  UiFrame& f = ui_frame(frame);
  const int menu = menu_frame_menu(frame);
  // A submenu keeps the table its parent's item named. Any other frame gets the top table of its
  // menu.
  if (f.item_table < 0 || !menu_frame_is_submenu(frame)) f.item_table = menu_top_table(menu);
  f.item_count = int16_t(menu_frame_item_count(frame));
  const std::vector<uint8_t>* res = menu_resource(menu);
  MenuFrameState& m = menu_frame(frame);
  // A missing or negative default becomes 0, and so does one beyond the last item. With 4 items, a
  // default of 6 gives item 0.
  m.default_item = int16_t(res ? std::max(0, sys::menu_resource_default(*res, int(f.item_table))) : 0);
  if (m.default_item >= f.item_count) m.default_item = 0;
  f.target_control = m.default_item;
}

bool menu_frame_is_submenu(int frame) { return menu_frame(frame).submenu; }

namespace {

// A pull-down frame of kind 3 pushed for a menu; its index or -1.
int push_pulldown(int menu, int col, int row, int level_owned) {
  // The push comes first and may fail, in which case nothing has been changed here. The window is
  // left to the caller.
  const int n = frame_push();
  if (n < 0) return -1;
  UiFrame& f = ui_frame(n);
  f.kind = kFramePopUp;
  f.level_owned = int16_t(level_owned);
  f.menu_number = int16_t(menu);
  f.window_kind = kPullDownWindowKind;
  f.saved_focus = int8_t(ui_focus());
  f.col = int16_t(col), f.row = int16_t(row);
  f.child_col = int16_t(col);
  menu_frame(n) = MenuFrameState{};
  prepare_menu_frame_table(n);
  return n;
}

}  // namespace

int open_level_menu_frame(int) {
  const UiLevel& l = top_ui_level();
  const int n = push_pulldown(l.options, l.width_or_col, l.value_or_row, 1);
  if (n < 0) return -1;
  // The level keeps the number of its frame, which is noted before the window is opened.
  top_ui_level().frame = int16_t(n);
  open_menu_window(n, 0);
  return n;
}

int open_level_menu_frame_default(int) {
  const UiLevel& l = top_ui_level();
  // The negative position makes menu_geometry centre the menu.
  const int n = push_pulldown(l.options, -1, -1, 1);
  if (n < 0) return -1;
  top_ui_level().frame = int16_t(n);
  open_menu_window(n, 0);
  return n;
}

int open_menu_frame_at(int, int slot) {
  const MenuInfo& info = menu_engine().infos[std::clamp(slot, 0, kMenuSlotCount - 1)];
  const int n = push_pulldown(slot, info.col, info.row, 0);
  if (n < 0) return -1;
  open_menu_window(n, 0);
  return n;
}

int open_submenu_frame(int) {
  const int parent = ui_frame_depth();
  if (parent < 1) return -1;
  // Copies, so the parent's values stay as they were while the new frame is pushed and filled.
  const UiFrame p = ui_frame(parent);
  const MenuFrameState pm = menu_frame(parent);
  // Refused before the push, so the stack is unchanged. The unavailable bit is masked off here;
  // menu_current_has_submenu is the test that looks at it.
  if (pm.separator || (pm.action & sys::kMenuNoSubmenu) == sys::kMenuNoSubmenu) return -1;
  // Has to be noted before the table is prepared: with item 0 remembered, menu_frame_menu turns to
  // the system menu.
  if (parent == 1) menu_frame(1).remembered = p.target_control;
  const int n = frame_push();
  if (n < 0) return -1;
  UiFrame& f = ui_frame(n);
  f.kind = p.kind;
  f.level_owned = p.level_owned;
  f.menu_number = p.menu_number;
  f.menu_inherited = p.menu_inherited;
  f.menu_busy = p.menu_busy;
  f.item_table = pm.action & sys::kMenuNoSubmenu;
  f.saved_focus = p.saved_focus;
  f.window_kind = p.window_kind == kBarWindowKind ? kPullDownWindowKind : p.window_kind;
  // The first pull-down goes right below the bar at its item's column. A deeper one starts one
  // column further in, on the row below its parent's item.
  if (p.kind == kFrameMenuBar && n == 2) {
    f.col = p.child_col, f.row = 1;
  } else {
    const sys::WindowDescriptor* d = sys::window_descriptor(p.window);
    f.col = int16_t(p.child_col + 1);
    f.row = int16_t((d ? d->a.originrow : 0) + pm.item_col + 2);
  }
  f.child_col = f.col;
  MenuFrameState& m = menu_frame(n);
  m = MenuFrameState{};
  // Must be set before prepare_menu_frame_table, which would otherwise replace the submenu's table
  // with the top one.
  m.submenu = true;
  m.kind_letter = f.window_kind;
  prepare_menu_frame_table(n);
  open_menu_window(n, 0);
  return n;
}

// --- Navigation --------------------------------------------------------------

namespace {

bool selectable(int frame, int item) {
  sys::MenuItem it;
  return menu_frame_item(frame, item, &it) && !it.separator;
}

// The next selectable item from the current one, with wrap; -1 for none.
int step_item(int frame, int step) {
  const UiFrame& f = ui_frame(frame);
  const int c = f.item_count;
  if (c <= 0) return -1;
  int item = f.target_control;
  for (int tries = 0; tries < c; ++tries) {
    // Adding the count keeps the sum from going negative: with 5 items, a step back from 0 gives
    // (0 - 1 + 5) % 5 = 4.
    item = (item + step + c) % c;
    if (selectable(frame, item)) return item;
  }
  // An empty menu gave -1 above. One made up of separators alone ends here and keeps its current
  // item.
  return f.target_control;
}

}  // namespace

int menu_next_item(int key, int frame) {
  const int item = step_item(frame, key == kKeyUp ? -1 : 1);
  if (item < 0) return -1;
  MenuFrameState& m = menu_frame(frame);
  if (m.rows > 0) {
    if (item < m.first_shown) m.first_shown = int16_t(item);
    else if (item >= m.first_shown + m.rows) m.first_shown = int16_t(item - m.rows + 1);
  }
  return item;
}

int bar_next_item(int key, int frame) { return step_item(frame, key == kKeyLeft ? -1 : 1); }

// Looks from the chosen end for the first item that is not a separator; -1 when there is none.
int menu_end_item(int frame, int from_start) {
  const int c = ui_frame(frame).item_count;
  for (int k = 0; k < c; ++k) {
    const int item = from_start ? k : c - 1 - k;
    if (selectable(frame, item)) return item;
  }
  return -1;
}

int menu_item_has_no_tag(int frame) { return menu_frame(frame).has_tag ? 0 : 1; }

int menu_current_item(int frame) { return ui_frame(frame).target_control; }

// Reads the copy made by load_menu_item, so it speaks of the item loaded last.
bool menu_current_unavailable(int frame) { return (menu_frame(frame).action & sys::kMenuUnavailableBit) != 0; }

// An unavailable item counts as having no submenu, even if its action names a table.
bool menu_current_has_submenu(int frame) {
  const MenuFrameState& m = menu_frame(frame);
  return !m.separator && !menu_current_unavailable(frame) &&
         (m.action & sys::kMenuNoSubmenu) != sys::kMenuNoSubmenu;
}

// The buffer gets the code as two bytes, low byte first, then the tag's text: code 258 becomes
// bytes 2 and 1. The text is cut so that the whole stays within kMenuTagTextLimit. Without a tag
// the buffer is left empty.
void copy_menu_tag(int frame) {
  const MenuFrameState& m = menu_frame(frame);
  std::string& buf = ui_state().menu_tag_text;
  buf.clear();
  if (!m.has_tag) return;
  buf.push_back(char(m.code & 0xFF));
  buf.push_back(char(m.code >> 8));
  buf += m.tag_text.substr(0, kMenuTagTextLimit - 2);
}

void menu_fatal(const char* text) { (void)sys::fatal_error(text); }

}  // namespace ui
