// modes/movement.cpp: the entry routines of the cursor keys (table view or
// form view), the moves that have no routine of their own in a table view,
// stepping between images, rotating a column, and a WAIT's final image
// commands (modes/movement.h).
#include "modes/movement.h"

#include <algorithm>
#include <string>

#include "modes/movement_internal.h"
#include "storage/table_open.h"
#include "system/window_order.h"
#include "ui/ui_services.h"
#include "views/form_view.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes {

using namespace move;

namespace {

// One entry routine: field view keeps the key; a form takes it; else the
// table view's move. The highlight follows either.
int entry(int key, void (*table_move)()) {
  if (field_view_active()) return key;
  int result = 0;
  if (form_view()) result = form_movement_key(key);
  else table_move();
  refresh_highlight();
  return result;
}

// Enter, Tab and Shift-Tab move the field whatever Scroll Lock says: the
// form view reads the same state, so it is off for the one key.
int entry_without_scroll_lock(int key, void (*table_move)()) {
  views::WaitState& w = views::wait_state();
  const int16_t kept = w.scroll_lock_state;
  w.scroll_lock_state = 0;
  const int result = entry(key, table_move);
  w.scroll_lock_state = kept;
  return result;
}

void ctrl_home() {
  if (scroll_lock()) return;
  Terms t;
  if (!current_terms(&t) || t.count == 0 || !scopes_at_least(2)) return beep();
  t.im->current_column = 0;
  update(t);
}

void ctrl_end() {
  if (scroll_lock()) return;
  Terms t;
  if (!current_terms(&t) || t.count == 0 || !scopes_at_least(2)) return beep();
  views::ImageRecord& im = *t.im;
  im.current_column = int16_t(t.last);
  if (im.first_column != t.last) {
    im.first_column = int16_t(t.last);
    redraw(t, true);
  }
  update(t);
}

// To the top without posting: the current record stays in sight.
void ctrl_page_up() {
  Terms t;
  if (!current_terms(&t) || t.count == 0 || !scroll_lock()) return beep();
  views::ImageRecord& im = *t.im;
  if (im.first_shown <= 1) return;
  const int32_t lv = last_visible_record(t, 1);
  if (im.current_record > lv && !scopes_at_least(3)) return beep();
  im.first_shown = 1;
  im.current_record = std::min(im.current_record, lv);
  redraw(t, false);
  update(t);
}

// To the end without posting.
void ctrl_page_down() {
  Terms t;
  if (!current_terms(&t) || t.count == 0 || !scopes_at_least(3) || !scroll_lock()) return beep();
  views::ImageRecord& im = *t.im;
  if (im.first_shown >= t.count) return;
  im.current_record = t.count;
  im.first_shown = t.count;
  redraw(t, false);
  update(t);
}

bool image_switch_refused_mode() {
  const int m = interface_mode();
  return m == kModeDataEntry || m == kModeCreate || m == kModeRestructure;
}

// The image `to` becomes current: its table reads through its view index,
// its window comes forward, and its view and highlight are brought in line.
void make_image_current(int to) {
  views::ViewsState& v = views::views_state();
  views::ImageRecord& im = v.images[size_t(to)];
  v.current_image_index = int16_t(to);
  if (storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot)) e->active_index = im.view_index;
  if (interface_mode() == kModeCoEdit) views::hide_record_marker();
  // The image is current already: the window only comes to the top.
  if (im.window >= 0) sys::raise_window(im.window, false);
  views::update_image_view(to);
  refresh_highlight();
}

// F3 (step -1) and F4 (step 1).
int step_image(int key, int step) {
  if (field_view_active()) return key;
  if (!scopes_at_least(4)) {
    beep();
    return 0;
  }
  views::ViewsState& v = views::views_state();
  if (form_view()) {
    if (cycle_embedded_forms(step)) return 0;
    // Without embedded forms the form is left for the neighbouring image.
    if (!scopes_at_least(5) || image_switch_refused_mode()) {
      beep();
      return 0;
    }
    const int here = v.current_image_index;
    if (here >= 0 && v.images[size_t(here)].form_window >= 0)
      sys::raise_window(v.images[size_t(here)].form_window, false);
    views::leave_form_view();
  }
  const int to = v.current_image_index + step;
  if (image_switch_refused_mode() || v.current_image_index < 0 || to < 0 || to >= v.image_count) {
    beep();
    return 0;
  }
  make_image_current(to);
  return 0;
}

}  // namespace

int image_cmd_left(int key) { return entry(key, table_view_prev_field); }
int image_cmd_right(int key) { return entry(key, table_view_next_field); }
int image_cmd_up(int key) { return entry(key, table_view_prev_record); }
int image_cmd_down(int key) { return entry(key, table_view_next_record); }
int image_cmd_page_up(int key) { return entry(key, table_view_page_up); }
int image_cmd_page_down(int key) { return entry(key, table_view_page_down); }
int image_cmd_ctrl_page_up(int key) { return entry(key, ctrl_page_up); }
int image_cmd_ctrl_page_down(int key) { return entry(key, ctrl_page_down); }
int image_cmd_home(int key) { return entry(key, table_view_home); }
int image_cmd_end(int key) { return entry(key, table_view_end); }
int image_cmd_ctrl_home(int key) { return entry(key, ctrl_home); }
int image_cmd_ctrl_end(int key) { return entry(key, ctrl_end); }
int image_cmd_ctrl_left(int key) { return entry(key, table_view_prev_screen_cols); }
int image_cmd_ctrl_right(int key) { return entry(key, table_view_next_screen_cols); }

int image_cmd_right_no_scroll_lock(int key) { return entry_without_scroll_lock(key, table_view_next_field); }
int image_cmd_left_no_scroll_lock(int key) { return entry_without_scroll_lock(key, table_view_prev_field); }

int image_cmd_up_image(int key) { return step_image(key, -1); }
int image_cmd_down_image(int key) { return step_image(key, 1); }

int rotate_key(int) {
  if (!form_view()) table_view_rotate();
  return 0;
}

void table_view_rotate() {
  if (field_view_active()) {
    (void)views::view_text(std::string("Press ") + char(0x11) + char(0xD9) + " or click the field to end field view");
    return;
  }
  Terms t;
  if (!scopes_at_least(2) || form_view() || !current_terms(&t) || t.last < 1) return beep();
  views::ImageRecord& im = *t.im;
  if (im.current_column == 0) im.current_column = 1;
  move_column_to_end(t.image, im.current_column);
  redraw(t, true);
  update(t);
}

void move_column_to_end(int image, int column) {
  views::ViewsState& v = views::views_state();
  if (image < 0 || image >= v.image_count || size_t(image) >= v.images.size()) return;
  std::vector<views::ImageColumn>& cols = v.images[size_t(image)].columns;
  const int last = int(cols.size()) - 1;
  if (column < 1 || column >= last) return;
  views::ImageColumn moved = cols[size_t(column)];
  // The later columns close up by the distance from the moved column to the
  // next: its width with the separator between them.
  const int shift = cols[size_t(column) + 1].first - moved.first;
  for (size_t i = size_t(column) + 1; i < cols.size(); ++i) {
    cols[i].first = int16_t(cols[i].first - shift);
    cols[i].last = int16_t(cols[i].last - shift);
  }
  const int width = span_of(moved);
  moved.first = int16_t(cols[size_t(last)].last + 5);
  moved.last = int16_t(moved.first + width - 1);
  cols.erase(cols.begin() + column);
  cols.push_back(moved);
}

int movement_image_command(int code) {
  using namespace views;
  switch (code) {
    case kCmdLeft: return image_cmd_left(-75);
    case kCmdRight: return image_cmd_right(-77);
    case kCmdUp: return image_cmd_up(-72);
    case kCmdDown: return image_cmd_down(-80);
    case kCmdPgUp: return image_cmd_page_up(-73);
    case kCmdPgDn: return image_cmd_page_down(-81);
    case kCmdHome: return image_cmd_home(-71);
    case kCmdEnd: return image_cmd_end(-79);
    case kCmdCtrlLeft: return image_cmd_ctrl_left(-115);
    case kCmdCtrlRight: return image_cmd_ctrl_right(-116);
    case kCmdPrevImage: return image_cmd_up_image(kKeyF3);
    case kCmdNextImage: return image_cmd_down_image(kKeyF4);
    case kCmdCtrlHome: return image_cmd_ctrl_home(-119);
    case kCmdCtrlEnd: return image_cmd_ctrl_end(-117);
    case kCmdCtrlPgUp: return image_cmd_ctrl_page_up(-132);
    case kCmdCtrlPgDn: return image_cmd_ctrl_page_down(-118);
    default: return code;
  }
}

}  // namespace modes
