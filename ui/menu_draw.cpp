// ui/menu_draw.cpp: drawing the menu frames (ui/menus.h): the bar along its
// row, pull-downs in framed windows with separators, submenu arrows and
// scroll marks, the highlight and the two looks, and the help line of the
// highlighted item on the menu line.
//
// Colours: a menu window's colour entries 0 to 7 are the ones the window
// kernel gave it from the menu block of the colour table; the engine reads
// entries 8 to 12 from the same block, read on (colour-table bytes 41 + n).
#include <algorithm>
#include <string>

#include "system/config_layout.h"
#include "system/menu_line.h"
#include "system/message_box.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_colours.h"
#include "system/window_frame.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/menu_engine_internal.h"
#include "ui/menus.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

constexpr int kFullLineStyle = 2;
constexpr int kScreenRowsReserved = 5;  // the bar, the two last rows and a frame's two borders

sys::WindowState& ws() { return sys::system_state().windows; }
const uint8_t* cfg() { return sys::system_state().cnf.config_record; }

// Entries below 8 come from the window's own colours. With no such window, they are read from the
// configuration record like the higher ones.
uint8_t menu_colour(int slot, int entry) {
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  if (d && entry < 8) return d->colours[entry];
  return cfg()[sys::kCfgColourTable + sys::kMenuColourBlock + entry];
}

bool full_line() { return menu_style() == kFullLineStyle; }

// The outer height of the open message box; 0 when none is open.
int open_message_box_height() {
  const sys::MessageBoxState& b = sys::system_state().box;
  if (b.message_box_slot < 0) return 0;
  // A box drawn in a window has its outer height in the descriptor. Otherwise the height kept for
  // the last box is used with two rows added, so a kept height of 5 gives 7.
  const sys::WindowDescriptor* d = b.box_in_window ? sys::window_descriptor(b.message_box_slot) : nullptr;
  return d ? d->a.height : b.last_box.height + 2;
}

// Draws into a window through the output context and puts the context back.
struct OutputTo {
  // A negative slot leaves the output where it is, so a frame whose window could not be made does
  // not select a window that does not exist.
  explicit OutputTo(int slot) : previous(ws().output_window) {
    if (slot >= 0) sys::select_output_window(slot);
  }
  ~OutputTo() {
    // The earlier window may have been closed in the meantime, so it is selected again only if it
    // still has a descriptor.
    if (previous >= 0 && sys::window_descriptor(previous)) sys::select_output_window(previous);
  }
  int previous;
};

// Takes the outer size, so the border is refreshed along with the rows inside it.
void refresh_whole(int slot) {
  const sys::WindowDescriptor* d = sys::window_descriptor(slot);
  if (d) sys::refresh_window_rect(slot, 0, 0, d->a.width - 1, d->a.height - 1);
}

// A configured limit of 0 or less means as many rows as the screen allows: 25 screen rows give 20.
// At least one row is granted, even on a very low screen.
int max_rows() {
  const int configured = menu_engine().max_rows;
  return std::max(1, configured > 0 ? configured : ws().screen_rows - kScreenRowsReserved);
}

// One item's cells: its text in width `width` from `col` on `row` of the
// output window, the hot letter marked, in the plain or highlighted colours.
void draw_item_text(int slot, int col, int row, int width, const sys::MenuItem& it, bool lit, int lead) {
  // Three neighbouring entries serve each look: base for the text, base + 1 for an unavailable
  // item, base + 2 for the hot letter.
  const int base = lit ? kMenuColourCurrent : kMenuColourItem;
  const uint8_t attr = menu_colour(slot, it.unavailable ? base + 1 : base);
  const uint8_t hot_attr = menu_colour(slot, base + 2);
  // The cells start as blanks over the full width, so a shorter text wipes out what the row showed
  // before. With "Open", width 7 and lead 1 the row becomes one blank, the word and two blanks.
  std::string cells(size_t(std::max(width, 0)), ' ');
  for (size_t i = 0; i < it.text.size() && int(i) + lead < width; ++i) cells[i + size_t(lead)] = it.text[i];
  sys::output_write_text(col, row, attr, cells.data(), width);
  // The hot letter is written over the text already drawn, moved by the same lead. An unavailable
  // item gets none, and one cut off by the width is left out.
  if (!it.unavailable && it.hot >= 0 && it.hot + lead < width)
    sys::output_write_char(col + it.hot + lead, row, hot_attr, uint8_t(it.text[size_t(it.hot)]), true);
}

// Adds up the widths of the items before this one, with one blank after each. Outside the
// full-line style, widths 4 and 6 put item 2 at 1 + 5 + 7 = column 13. An item that cannot be read
// takes no room.
int bar_item_col_of(int frame, int item) {
  int col = full_line() ? 0 : 1;
  sys::MenuItem it;
  for (int i = 0; i < item; ++i)
    if (menu_frame_item(frame, i, &it)) col += it.width + 1;
  return col;
}

// The widest item and whether some item opens a submenu.
void measure_items(int frame, int* widest, bool* any_submenu) {
  *widest = 0, *any_submenu = false;
  // The larger of the stored width and the text length counts, so neither is cut. Separators count
  // for the width but not for the submenu flag.
  sys::MenuItem it;
  for (int i = 0; i < ui_frame(frame).item_count; ++i) {
    if (!menu_frame_item(frame, i, &it)) continue;
    *widest = std::max<int>(*widest, std::max<int>(it.width, int(it.text.size())));
    if (!it.separator && it.submenu != sys::kMenuNoSubmenu) *any_submenu = true;
  }
}

void draw_line_item(int frame, int item, bool lit) {
  const UiFrame& f = ui_frame(frame);
  sys::MenuItem it;
  if (!menu_frame_item(frame, item, &it) || it.separator) return;
  draw_item_text(f.window, bar_item_col_of(frame, item), 0, it.width, it, lit, 0);
}

// Items are numbered through the whole menu and rows from the first item shown. With first_shown 3
// and 5 rows, item 7 goes on row 4 and item 8 is skipped without a word.
void draw_row_item(int frame, int item, bool lit) {
  const UiFrame& f = ui_frame(frame);
  const MenuFrameState& m = menu_frame(frame);
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  if (!d) return;
  const int row = item - m.first_shown;
  // An item above the first one shown is a fatal error, unlike one below the last row. Whoever
  // moves the current item up must therefore lower first_shown before drawing.
  if (row < 0) {
    menu_fatal(kFatalWrongItem);
    return;
  }
  if (row >= m.rows) return;
  const int inner = d->inner_width;
  sys::MenuItem it;
  if (!menu_frame_item(frame, item, &it)) return;
  const uint8_t frame_attr = d->colours[1];
  const uint8_t vert = sys::frame_char(sys::kFcVert), horiz = sys::frame_char(sys::kFcHoriz);
  // Columns -1 and inner lie on the window's border. The line is joined to it there with merged
  // characters, so the separator runs from edge to edge.
  if (it.separator) {
    sys::output_write_char(-1, row, frame_attr, sys::line_merge_char(vert, horiz, 1), true);
    sys::output_fill(0, row, frame_attr, horiz, inner);
    sys::output_write_char(inner, row, frame_attr, sys::line_merge_char(vert, horiz, 3), true);
    return;
  }
  // A row that showed a separator before the menu scrolled keeps no tees.
  sys::output_write_char(-1, row, frame_attr, vert, true);
  sys::output_write_char(inner, row, frame_attr, vert, true);
  draw_item_text(f.window, 0, row, inner, it, lit, 1);
  // The arrow stands one cell in from the right edge, in the item's plain or highlighted colour.
  // Fewer than 4 inside columns leave it out.
  if (it.submenu != sys::kMenuNoSubmenu && inner >= 4) {
    const uint8_t attr = menu_colour(f.window, lit ? kMenuColourCurrent : kMenuColourItem);
    sys::output_write_char(inner - 2, row, attr, sys::frame_char(sys::kFcRight), true);
  }
}

void draw_item(int frame, int item, bool lit) {
  if (menu_frame_is_line(frame)) draw_line_item(frame, item, lit);
  else draw_row_item(frame, item, lit);
}

void draw_scroll_marks(int frame) {
  const UiFrame& f = ui_frame(frame);
  const MenuFrameState& m = menu_frame(frame);
  const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
  if (!d || !d->a.hasframe) return;
  const int mid = d->inner_width / 2;
  const uint8_t attr = d->colours[1], horiz = sys::frame_char(sys::kFcHoriz);
  // With first_shown 2, 5 rows and 9 items both marks show: two items lie above, and 2 + 5 = 7 is
  // below 9. Where nothing is hidden the plain border character is written, which wipes an old
  // mark.
  const bool above = m.first_shown > 0, below = m.first_shown + m.rows < f.item_count;
  sys::output_write_char(mid, -1, attr, above ? sys::frame_char(sys::kFcUp) : horiz, true);
  sys::output_write_char(mid, d->inner_height, attr, below ? sys::frame_char(sys::kFcDown) : horiz, true);
}

bool frame_lit(int frame) { return !menu_frame(frame).inactive; }

}  // namespace

int menu_item_column(int frame, int item) { return bar_item_col_of(frame, item); }

int window_row_of_bar() {
  const sys::WindowDescriptor* d = sys::window_descriptor(ui_frame(1).window);
  return d ? d->a.originrow : 0;
}

// In the full-line style every frame is a line. Otherwise it is frame 1 and whatever frame shares
// the bar's window.
bool menu_frame_is_line(int frame) { return frame == 1 || ui_frame(frame).window == menu_engine().bar_window || full_line(); }

// Copies the current item from the resource into the frame's state, where the help line, the
// submenu opening and the tag code read it. It has to run again whenever target_control changes,
// or those keep working with the former item.
void load_menu_item(int frame) {
  const UiFrame& f = ui_frame(frame);
  MenuFrameState& m = menu_frame(frame);
  sys::MenuItem it;
  const int item = f.target_control;
  // For an item that cannot be read the action becomes kMenuNoSubmenu, so open_submenu_frame
  // refuses it, and the help and tag are emptied.
  if (!menu_frame_item(frame, item, &it)) {
    m.text.clear(), m.help.clear(), m.tag_text.clear();
    m.has_tag = false, m.separator = false, m.hot = -1, m.action = sys::kMenuNoSubmenu, m.code = 0;
    return;
  }
  // Holds two different things: the column on a line, but in a pull-down the row counted from the
  // first item shown. The placing of submenus relies on the second meaning.
  m.item_col = int16_t(menu_frame_is_line(frame) ? bar_item_col_of(frame, item) : item - m.first_shown);
  m.item_width = int16_t(it.width);
  // Packs two facts into one word: the unavailable bit and, in the low bits, the submenu's table
  // number. kMenuNoSubmenu is both the mask for that number and the value that means there is
  // none.
  m.action = uint16_t((it.unavailable ? sys::kMenuUnavailableBit : 0) | (it.submenu & sys::kMenuNoSubmenu));
  m.separator = it.separator;
  m.text = it.text, m.help = it.help;
  m.has_tag = it.has_tag, m.code = it.code, m.tag_text = it.tag_text;
  m.hot = int16_t(it.hot);
  // A pull-down opened from a bar item goes below it.
  if (menu_frame_is_line(frame)) ui_frame(frame).child_col = m.item_col;
}

// Loads the item first, so the help shown belongs to the present target_control.
void paint_menu_help_line(int frame) {
  if (frame < 1 || frame > ui_frame_depth()) return;
  load_menu_item(frame);
  sys::paint_menu_window_line(true, menu_frame(frame).help);
}

// Sets a frame up on the bar's window from the beginning: table, default item, look and menu line.
// The current item goes back to the default, so a plain repaint goes through draw_menu_bar_items
// instead.
void draw_menu_frame(int frame, int active) {
  UiFrame& f = ui_frame(frame);
  MenuFrameState& m = menu_frame(frame);
  f.window = menu_engine().bar_window;
  prepare_menu_frame_table(frame);
  {
    OutputTo out(f.window);
    const sys::WindowDescriptor* d = sys::window_descriptor(f.window);
    if (d) sys::output_fill(0, 0, d->a.style, ' ', d->a.width);
    sys::MenuItem first;
    // A mark character at the start of the first item's text makes item 1 the default, provided
    // there is a second item. This replaces the default that prepare_menu_frame_table has just
    // read from the resource.
    const bool marked = menu_frame_item(frame, 0, &first) && !first.text.empty() &&
                        uint8_t(first.text[0]) == kFirstItemDefaultMark && f.item_count > 1;
    m.default_item = int16_t(marked ? 1 : 0);
    f.target_control = m.default_item;
    m.remembered = m.default_item;
    m.inactive = !active;
    // An inactive bar in the full-line style keeps the row blank, so its items are not drawn at
    // all.
    if (active || !full_line()) {
      for (int i = 0; i < f.item_count; ++i) draw_item(frame, i, false);
      if (active) draw_item(frame, f.target_control, true);
    }
  }
  load_menu_item(frame);
  // An active frame puts its item's help on the menu line. An inactive one has the menu line
  // painted again without it.
  if (active) sys::paint_menu_window_line(false, m.help);
  else sys::repaint_menu_bar(false);
  refresh_whole(f.window);
  sys::refresh_window_rect(current_menu_line_window(), 0, 0, ws().screen_cols - 1, 0);
  // Marks the bar as drawn. From now on paint_menu_frame_items repaints the rows in place and does
  // not come back here.
  f.shown = 1;
  m.busy = -1;
  f.saved_focus = 1;
  menu_engine().bar_open_after_move = 0;
}

// Works out the outer rectangle in steps: size from the items and title, then the wished position,
// then the limits of the screen. Later steps override earlier ones, so their order matters.
MenuGeometry menu_geometry(int frame) {
  const UiFrame& f = ui_frame(frame);
  MenuFrameState& m = menu_frame(frame);
  const FrameStack& s = frame_stack();
  MenuGeometry g;
  int widest = 0;
  bool any_submenu = false;
  measure_items(frame, &widest, &any_submenu);
  const std::string& title = menu_engine().infos[std::clamp<int>(f.menu_number, 0, kMenuSlotCount - 1)].title;
  // A widest item of 12 gives an outer width of 15, or 18 when some item needs room for the
  // submenu arrow. The minimum width and the title, which a submenu does not count, can only widen
  // this.
  g.width = widest + (any_submenu ? 6 : 3);
  g.width = std::max(g.width, f.level_owned ? 10 : 2);
  if (!m.submenu) g.width = std::max<int>(g.width, int(title.size()) + (f.level_owned ? 2 : 9));
  // Rows beyond the limit are reached by scrolling. The height adds the two border rows.
  g.rows = std::min<int>(f.item_count, max_rows());
  g.height = g.rows + 2;
  g.col = f.col, g.row = f.row;
  const int cols = ws().screen_cols, rows = ws().screen_rows;
  // The pair -2, -2 asks for a place below the current item of the frame underneath. The new frame
  // is already on the stack, so that one is at depth - 1.
  if (g.col == -2 && g.row == -2 && s.depth > 1) {
    // Below the current item of the frame below.
    const int below = s.depth - 1;
    const UiFrame& b = ui_frame(below);
    g.col = b.child_col + (below == 1 ? 0 : 1);
    const sys::WindowDescriptor* bd = sys::window_descriptor(b.window);
    // Below the bar the menu starts on row 1. Below a pull-down at row 3 whose item is on inside
    // row 4, the border puts the item on screen row 8, and 3 + 4 + 2 = 9 is the row after it.
    g.row = below == 1 ? 1 : (bd ? bd->a.originrow : 0) + menu_frame(below).item_col + 2;
  }
  // One negative coordinate is enough to centre the menu both ways. On 80 by 25, a menu of 20 by
  // 10 goes to column 30 and row (25 - 10 - 2) / 2 + 1 = 7.
  if (g.col < 0 || g.row < 0) {
    g.col = (cols - g.width) / 2;
    g.row = (rows - g.height - 2) / 2 + 1;
  }
  // Keeps the menu on the screen with the last two rows free. A menu too large for that starts at
  // 0.
  g.col = std::clamp(g.col, 0, std::max(0, cols - g.width));
  g.row = std::clamp(g.row, 0, std::max(0, rows - 2 - g.height));
  // A level's menu low on the screen moves above an open message box.
  const int box = open_message_box_height();
  // With 25 rows, a menu 6 high and a box 5 high, a menu below row 15 moves up to 25 - 5 - 6 - 3 =
  // 11.
  if (box > 0 && f.level_owned && f.kind == kFramePopUp && g.row > rows - g.height - 4)
    g.row = std::max(0, rows - box - g.height - 3);
  // The full-line style drops all of the above for the top row. The 0 rows tell the navigation
  // code that there is nothing to scroll.
  if (full_line()) g.col = 0, g.row = 0, g.width = cols, g.height = 1, g.rows = 0;
  return g;
}

// Expects a frame already pushed and its table prepared. It fixes the size, creates the window,
// then draws the rows and loads the current item.
void open_menu_window(int frame, int active) {
  UiFrame& f = ui_frame(frame);
  MenuFrameState& m = menu_frame(frame);
  FrameStack& s = frame_stack();
  const bool line = full_line();
  const MenuGeometry g = menu_geometry(frame);
  const int col = g.col, row = g.row, width = g.width, height = g.height;
  const std::string& title = menu_engine().infos[std::clamp<int>(f.menu_number, 0, kMenuSlotCount - 1)].title;
  m.rows = int16_t(g.rows);
  m.first_shown = 0;
  // Scrolls just far enough to show the default item as the last row: item 7 with 5 rows starts
  // the view at item 3.
  if (m.rows > 0 && f.target_control >= m.rows) m.first_shown = int16_t(f.target_control - m.rows + 1);
  f.width = int16_t(width), f.height = int16_t(height);
  // Taken before the window is created, so it names the window that had the output until now.
  f.saved_output = ws().output_window;
  const int16_t slot = sys::create_window_in_slot(-1, col, row, width, height, 0, 0, uint8_t(m.kind_letter),
                                                  f.level_owned, title.c_str(), "", !line, !line, false, false, true);
  f.window = slot;
  f.child_col = int16_t(col + 2);
  s.mark = s.depth;
  f.shown = 1;
  // -1 means that no focus has been noted yet. A submenu arrives with its parent's value and keeps
  // it.
  if (f.saved_focus == -1) f.saved_focus = int8_t(ui_focus());
  f.open_focus = int8_t(ui_focus());
  m.inactive = !active;
  // Without a window the frame stays on the stack, but nothing is drawn or loaded for it.
  if (slot < 0) return;
  draw_pulldown_rows(frame);
  load_menu_item(frame);
  if (active) paint_menu_help_line(frame);
}

namespace {

// The output window is set to the line's window already.
void blank_line_row(int16_t window) {
  if (const sys::WindowDescriptor* d = sys::window_descriptor(window)) sys::output_fill(0, 0, d->a.style, ' ', d->a.width);
}

}  // namespace

// Draws every visible item plain and then the current one over it in the highlighted look.
// first_shown must already suit target_control, since draw_row_item treats an item above the view
// as fatal.
void draw_pulldown_rows(int frame) {
  const UiFrame& f = ui_frame(frame);
  OutputTo out(f.window);
  if (menu_frame_is_line(frame)) {
    blank_line_row(f.window);
    for (int i = 0; i < f.item_count; ++i) draw_item(frame, i, false);
  } else {
    const MenuFrameState& m = menu_frame(frame);
    for (int i = m.first_shown; i < std::min<int>(f.item_count, m.first_shown + m.rows); ++i)
      draw_item(frame, i, false);
    draw_scroll_marks(frame);
  }
  if (frame_lit(frame)) draw_item(frame, f.target_control, true);
  refresh_whole(f.window);
  menu_frame(frame).redraw = false;
}

// A negative item means the frame's default. The item and the look are stored first, because the
// drawing below reads both from the frame.
void paint_menu_frame_items(int frame, int active, int item, int refresh) {
  if (frame < 1 || frame > ui_frame_depth()) return;
  UiFrame& f = ui_frame(frame);
  MenuFrameState& m = menu_frame(frame);
  f.target_control = int16_t(item < 0 ? m.default_item : item);
  m.inactive = !active;
  // A bar that has never been drawn needs the full set-up, which chooses the default item itself.
  if (frame == 1 && f.shown == 0) {
    draw_menu_frame(frame, active);
    return;
  }
  // Moves the view before drawing, by no more than it takes to bring the item in at the top or
  // bottom.
  if (!menu_frame_is_line(frame) && m.rows > 0) {
    if (f.target_control < m.first_shown) m.first_shown = f.target_control;
    else if (f.target_control >= m.first_shown + m.rows) m.first_shown = int16_t(f.target_control - m.rows + 1);
  }
  draw_pulldown_rows(frame);
  load_menu_item(frame);
  if (active) paint_menu_help_line(frame);
  if (refresh) refresh_whole(f.window);
}

// Repaints a line in its present state: the current item and the look stay as they are.
void draw_menu_bar_items(int frame, int refresh) {
  const UiFrame& f = ui_frame(frame);
  {
    OutputTo out(f.window);
    // The bar shares its row with the menu-line instruction: items drawn over a longer instruction leave its
    // letters in the gaps between them.
    blank_line_row(f.window);
    for (int i = 0; i < f.item_count; ++i) draw_item(frame, i, false);
    if (frame_lit(frame)) draw_item(frame, f.target_control, true);
  }
  if (refresh) refresh_whole(f.window);
}

void redraw_bar_items() { draw_menu_bar_items(1, 1); }

// Starts at frame 2, so the bar stays. Windows that are hidden already are skipped, and the frames
// remain on the stack for reshow_menu_frames.
void hide_menu_frames(int repaint) {
  for (int n = 2; n <= ui_frame_depth(); ++n) {
    const sys::WindowDescriptor* d = sys::window_descriptor(ui_frame(n).window);
    if (d && !d->hidden) (void)sys::blank_and_hide_window(ui_frame(n).window);
  }
  if (repaint) sys::repaint_screen();
}

// Goes from the lowest pull-down up to the top one, then draws the bar's items again as well.
void reshow_menu_frames(int repaint) {
  for (int n = 2; n <= ui_frame_depth(); ++n) {
    const sys::WindowDescriptor* d = sys::window_descriptor(ui_frame(n).window);
    if (d && d->hidden) (void)sys::unhide_window(ui_frame(n).window);
  }
  redraw_bar_items();
  if (repaint) sys::repaint_screen();
}

void restore_menu_frames(int repaint) { reshow_menu_frames(repaint); }

// Redraws just two items, the old one plain and the new one lit. It does not scroll, so in a
// pull-down the item must be in view; menu_goto_item sees to that.
void menu_highlight_item(int frame, int item, int refresh) {
  UiFrame& f = ui_frame(frame);
  MenuFrameState& m = menu_frame(frame);
  // An item the menu does not have (a script's or a damaged number) moves nothing.
  if (item < 0 || item >= f.item_count) return;
  {
    OutputTo out(f.window);
    draw_item(frame, f.target_control, false);
    f.target_control = int16_t(item);
    // menu_frame_menu reads this number to tell whether the frames above the bar belong to the
    // system menu.
    if (frame == 1) m.remembered = int16_t(item);
    // In an inactive frame the item becomes current without being lit.
    draw_item(frame, item, !m.inactive);
  }
  if (!m.inactive) paint_menu_help_line(frame);
  else load_menu_item(frame);
  if (refresh) refresh_whole(f.window);
}

void menu_select_default_item(int frame, int refresh) {
  const MenuFrameState& m = menu_frame(frame);
  // With the default already current there is nothing to move, but the frame still gets its active
  // look and help line back.
  if (ui_frame(frame).target_control == m.default_item) {
    if (frame == 1) restore_menu_bar_line();
    else restore_menu_frame_line(frame);
    return;
  }
  if (menu_frame_is_line(frame)) menu_highlight_item(frame, m.default_item, refresh);
  else menu_goto_item(frame, m.default_item, refresh);
}

void menu_goto_item(int frame, int item, int refresh) {
  UiFrame& f = ui_frame(frame);
  MenuFrameState& m = menu_frame(frame);
  if (item < 0 || item >= f.item_count) return;
  if (menu_frame_is_line(frame) || m.rows <= 0) {
    menu_highlight_item(frame, item, refresh);
    return;
  }
  // The old start is kept to see whether the view moves. With 5 rows from item 0, going to item 6
  // moves the start to 6 - 5 + 1 = 2.
  const int first = m.first_shown;
  if (item < m.first_shown) m.first_shown = int16_t(item);
  else if (item >= m.first_shown + m.rows) m.first_shown = int16_t(item - m.rows + 1);
  // Once the view has moved, each row shows another item, so all are drawn again.
  // draw_pulldown_rows refreshes the window itself, which is why refresh is not looked at here.
  if (m.first_shown != first) {
    f.target_control = int16_t(item);
    draw_pulldown_rows(frame);
    if (!m.inactive) paint_menu_help_line(frame);
    else load_menu_item(frame);
    return;
  }
  menu_highlight_item(frame, item, refresh);
}

namespace {

// The full-line style's inactive bar shows a blank row; its items come back
// from the resource with the active look.
void blank_bar_row(int frame) {
  const sys::WindowDescriptor* d = sys::window_descriptor(ui_frame(frame).window);
  if (d) sys::output_fill(0, 0, d->a.style, ' ', d->a.width);
}

// Stores the look and redraws as little as shows the change. Frames off the stack and dialog
// frames are refused.
void set_look(int frame, bool active) {
  if (frame < 1 || frame > ui_frame_depth()) return;
  UiFrame& f = ui_frame(frame);
  MenuFrameState& m = menu_frame(frame);
  if (f.kind == kFrameDialog) return;
  m.inactive = !active;
  {
    OutputTo out(f.window);
    const bool bar_line = frame == 1 && full_line();
    // In the full-line style the whole bar changes: dimming blanks the row, and the active look
    // has to bring every item back.
    if (bar_line && !active) {
      blank_bar_row(frame);
    } else if (bar_line) {
      for (int i = 0; i < f.item_count; ++i) draw_item(frame, i, false);
      draw_item(frame, f.target_control, true);
    } else {
      // Elsewhere the two looks differ in the current item alone, so that is all that is drawn.
      draw_item(frame, f.target_control, active);
    }
  }
  refresh_whole(f.window);
  // Dimming puts the menu line back only for the top frame. A frame further down leaves the line
  // to the one above it.
  if (active) paint_menu_help_line(frame);
  else if (frame == ui_frame_depth()) sys::repaint_menu_bar(true);
}

}  // namespace

void dim_menu_bar_line() { set_look(1, false); }
void restore_menu_bar_line() { set_look(1, true); }
void dim_menu_frame_line(int frame) { set_look(frame, false); }
void restore_menu_frame_line(int frame) { set_look(frame, true); }
void dim_menu_look(int frame) { set_look(frame, false); }

void restore_menu_look(int frame) {
  // A frame that has not been drawn yet is left alone.
  if (frame >= 1 && frame <= ui_frame_depth() && ui_frame(frame).shown == 1) set_look(frame, true);
}

}  // namespace ui
