// views/image_mouse.cpp: the pointer in table views and forms
// (views/image_mouse.h). A hit is found first without changing anything
// (find_*), so that the click's actions under a WAIT and the move itself
// agree on what the click crosses; the move then checks the WAIT scopes and
// CoEdit's posting before it sets the current record and field.
#include "views/image_mouse.h"

#include <algorithm>

#include "storage/record.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_readers.h"
#include "ui/desktop_loop.h"
#include "ui/events.h"
#include "ui/ui_services.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/highlights.h"
#include "views/highlights_internal.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/image_windows.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace views {

namespace {

constexpr uint16_t kMouseUp = 1, kMouseDrag = 2, kMouseMove = 4;
constexpr int kDoubleClick = 2;
// A button that is never released (a lost release event) ends the drag.
constexpr int kMaxDragEvents = 100000;

ViewsState& vs() { return views_state(); }
// This refers to the keyboard's current event, so its contents change with the next event read;
// values needed later must be copied.
const sys::EventRecord& event() { return sys::keyboard_state().current; }

// Null for an index outside either the image count or the vector. The table and form handlers
// below dereference the result without a test because mouse_event has made this check for them.
ImageRecord* image_at(int image) {
  if (image < 0 || image >= vs().image_count || size_t(image) >= vs().images.size()) return nullptr;
  return &vs().images[size_t(image)];
}

// Both WAIT scopes above the limit (5 without a WAIT).
bool scopes_above(int limit) {
  const WaitState& w = wait_state();
  // The comparison is strict: a scope equal to the limit refuses the move too, and one narrow
  // scope is enough to refuse.
  return w.level_scope > limit && w.statement_scope > limit;
}
bool in_coedit() { return sys::system_state().startup.interface_mode == kCoEditModeNumber; }

// Both ends belong to the column, so first 3 and last 7 span 5 cells. A last before first gives 0
// instead of a negative width.
int span_of(const ImageColumn& c) { return std::max(0, c.last - c.first + 1); }

// --- Table views -----------------------------------------------------------

struct TableHit {
  int column = 0;
  // From 1; 0 when the image has no record to point at.
  int32_t record = 0;
  int edge = kMouseLeftOfEdge;  // left of the column's last cell, on it, beyond it
  bool heading = false;
};

// Changes nothing in the image. False when there is no image or table, or when the columns are not
// one more than the fields, as indexing them by field would then go wrong.
bool find_table_hit(int image, int col, int row, TableHit* out) {
  ImageRecord* im = image_at(image);
  const storage::OpenTableEntry* e = im ? storage::open_table_entry(im->table_slot) : nullptr;
  if (!e || im->columns.size() != e->fields.size() + 1) return false;
  const int n = int(e->fields.size());
  // The last column is taken unless the loop finds one whose right end reaches the pointer, so a
  // click to the right of everything still lands on a column, with edge kMouseBeyond.
  int column = n;
  for (int c = im->first_column; c <= n; ++c) {
    if (c == 0 && im->first_column != 0) continue;
    if (column_place(image, c) + span_of(im->columns[size_t(c)]) - 1 >= col) {
      column = c;
      break;
    }
  }
  // With a column placed at 5 and 4 cells wide the end is 8: a click at 7 is left of the edge, one
  // at 8 on it, and one at 9 belongs to the next column if there is one.
  const int end = column_place(image, column) + span_of(im->columns[size_t(column)]) - 1;
  out->column = column;
  out->edge = col < end ? kMouseLeftOfEdge : col == end ? kMouseOnEdge : kMouseBeyond;
  // Row 0 and above are the heading, row 1 is the first shown record. With first_shown 11, row 3
  // gives record 13, or 12 if the table has only 12; a heading click gives 11.
  const int r = row - im->top_origin;
  out->heading = r <= 0;
  const int32_t count = image_record_count(image);
  out->record = std::min<int32_t>(im->first_shown + std::max(r, 1) - 1, count);
  if (count == 0 || im->first_shown == 0) out->record = 0;
  return true;
}

// The window's interior cell of the current event.
void event_cell(int window, int* col, int* row) {
  *col = int(int16_t(event().word[1])) - sys::window_inner_col(window);
  *row = int(int16_t(event().word[2])) - sys::window_inner_row(window);
}

// The WAIT scopes are asked first and CoEdit second, so a click that WAIT forbids does not post
// anything. On a refusal the current record and column are left as they were.
int table_hit(int image, const TableHit& hit) {
  ImageRecord& im = *image_at(image);
  const bool other_record = hit.record != im.current_record;
  if ((other_record && !scopes_above(kScopeRecord)) || (hit.column != im.current_column && !scopes_above(kScopeField))) {
    ui::ui_beep();
    return kMouseRefused;
  }
  // Only a change of record makes CoEdit post; moving between columns of the same record does not.
  // Without the hook the record counts as posted.
  if (other_record && in_coedit()) {
    ImageWindowHooks& h = image_window_hooks();
    const int posted = h.coedit_post_current ? h.coedit_post_current() : (sys::hook_unfilled("image_windows.coedit_post_current"), 0);
    if (posted != 0) return kMouseRefused;
  }
  im.current_record = hit.record;
  im.current_column = int16_t(hit.column);
  return hit.edge;
}

// The highlight is taken off before the redraw, as the update may move the current cell; it is
// then shown at the new place.
void update_table_view(int image) {
  hide_current_highlight(image);
  update_image_view(image);
  show_current_highlight(image);
}

// The column's edge follows the pointer until the button is released (or
// the input ends): the column narrows to one cell at least and widens to
// its full width at most, and the columns after it move with its edge.
void drag_column_edge(int image, int column) {
  // Without a WAIT only drag events move the edge; under a WAIT plain move events count as
  // dragging too.
  const bool moves_count = wait_state().level_scope != kScopeNone;
  const ui::DesktopHooks& dh = ui::desktop_loop().hooks;
  for (int n = 0; n < kMaxDragEvents; ++n) {
    (void)ui::next_interactive_event();
    const sys::EventRecord& e = event();
    if (e.kind != sys::kEventMouse) {
      // A missing event or the end of input stops the drag, since no release would follow. Other
      // events that are not from the mouse are dropped while the button is down.
      if (e.kind == sys::kEventNone || (dh.input_ended && dh.input_ended())) return;
      continue;
    }
    if (e.word[0] == kMouseUp) return;
    if (e.word[0] != kMouseDrag && !(e.word[0] == kMouseMove && moves_count)) continue;
    // The image is looked up again after every event rather than kept in a pointer, and the drag
    // ends if it or the column is gone.
    ImageRecord* im = image_at(image);
    if (!im || size_t(column) >= im->columns.size()) return;
    int col = 0, row = 0;
    event_cell(im->window, &col, &row);
    ImageColumn& c = im->columns[size_t(column)];
    // At least 1, because std::clamp needs an upper bound that is not below its lower one.
    const int full = std::max<int>(c.column_width, 1);
    // For a column placed at 10 with a full width of 20, the pointer at 14 gives 5 cells, at 40 it
    // gives 20, and left of the column 1.
    const int span = std::clamp(col - column_place(image, column) + 1, 1, full);
    const int change = span - span_of(c);
    if (change == 0) continue;
    c.last = int16_t(c.first + span - 1);
    // The value may not be wider than its column: a value of 8 becomes 6 when the span shrinks to
    // 6. When the column widens again to 9 the value grows with it to 9.
    if (span < c.value_width) c.value_width = uint8_t(span);
    else if (change > 0) c.value_width = uint8_t(std::max<int>(c.value_width, std::min(span, full)));
    // Both ends move by the same change, so the later columns keep their widths and the gaps
    // between them.
    for (size_t i = size_t(column) + 1; i < im->columns.size(); ++i) {
      im->columns[i].first = int16_t(im->columns[i].first + change);
      im->columns[i].last = int16_t(im->columns[i].last + change);
    }
    draw_image_header(image);
    draw_image_rows(image, im->first_shown, 0);
    refresh_current_highlight(kForgetHighlight);
  }
}

// Without a WAIT the caller gets the field view key to act on. Under a WAIT the key is pushed as
// an action instead, and a plain result is returned so that it is not acted on twice.
int field_view_or_push() {
  if (wait_state().level_scope == kScopeNone) return kFieldViewKey;
  (void)image_push_action(kFieldViewKey);
  return kMouseLeftOfEdge;
}

// The move is made first and the view updated after it, then a double click or a drag is handled,
// both working on the new current cell.
int table_mouse_event(int image, bool double_click) {
  ImageRecord& im = *image_at(image);
  int col = 0, row = 0;
  event_cell(im.window, &col, &row);
  TableHit hit;
  if (!find_table_hit(image, col, row, &hit)) return kMouseRefused;
  const int result = table_hit(image, hit);
  // The view is redrawn after a refusal too, although the pointer did not move the current cell.
  if (result == kMouseRefused) {
    update_table_view(image);
    return result;
  }
  if (double_click) {
    // A double click on the column's edge opens the field view as well and starts no drag. Beyond
    // the last column it is handled like a single click.
    if (!hit.heading && result != kMouseBeyond) {
      update_table_view(image);
      return field_view_or_push();
    }
    if (hit.heading) {
      update_table_view(image);
      ImageWindowHooks& h = image_window_hooks();
      // The hook takes no column: it works on the current one, which table_hit has just set to the
      // column clicked.
      if (h.rotate_current_column) h.rotate_current_column();
      else (void)sys::hook_unfilled("image_windows.rotate_current_column");
      return result;
    }
  }
  update_table_view(image);
  // Dragging begins only after the view was updated, so the column's place is measured against
  // what is on the screen.
  if (result == kMouseOnEdge) drag_column_edge(image, hit.column);
  return result;
}

// --- Forms -----------------------------------------------------------------

struct FormHit {
  // Points to the master or into its details; the hit does not own it.
  FormInstance* target = nullptr;
  int detail_place = 0;        // the target's place among the page's details; 0 the master
  bool field = false;          // on a field
  // This and record have a meaning only while field is true.
  int entry = 0;               // its entry (from 1)
  int32_t record = 0;          // the record of its slot
};

// The target of a cell: a detail of the master's page whose area holds it,
// else the master; and the field and record slot under it.
void find_form_hit(FormInstance& master, int col, int row, FormHit* out) {
  // The master is assumed until a detail's area holds the cell. Details on other pages are skipped
  // before place is counted, so detail_place numbers those of the current page only.
  out->target = &master;
  int place = 0;
  for (FormInstance& d : master.details) {
    if (d.detail_page != master.current_page) continue;
    ++place;
    // Scrolling moves the details with the page: an origin at column 10 with a scroll of 4 puts
    // the area at 6, and 20 columns then cover cells 6 to 25.
    const int x = d.column_origin - master.horizontal_scroll;
    const int y = d.row_origin - master.vertical_scroll + master.top_margin;
    // A layout too short to hold the size gives 0, and an area of no rows or columns holds no
    // cell.
    const int rows = d.layout.size() > kFormAreaRows ? d.layout[kFormAreaRows] : 0;
    const int cols = d.layout.size() > kFormAreaColumns ? d.layout[kFormAreaColumns] : 0;
    if (col >= x && col < x + cols && row >= y && row < y + rows) {
      out->target = &d;
      out->detail_place = place;
      break;
    }
  }
  FormInstance& f = *out->target;
  // A detail's places count from its own origin, the master's from 0, but the master's scroll and
  // top margin apply to both.
  const int x0 = (f.detail_number ? f.column_origin : 0) - master.horizontal_scroll;
  const int y0 = (f.detail_number ? f.row_origin : 0) - master.vertical_scroll + master.top_margin;
  const FormRegion r = form_region(f);
  const int32_t count = f.table >= 0 ? int32_t(storage::table_record_count(f.table)) : 0;
  for (const FormPlaceView& p : form_page_places(f, std::max(1, int(f.current_page)))) {
    if (p.entry == 0) continue;
    // Places inside a region of two or more slots repeat once per slot, each r.height lines lower;
    // others stand once, for the current record. With first_shown 5, height 2 and a place on row
    // 3, slot 2 is row 7 and record 7.
    const bool in_region = r.slots >= 2 && p.row >= r.first_row && p.row <= r.last_row;
    const int slots = in_region ? r.slots : 1;
    for (int k = 0; k < slots; ++k) {
      const int32_t record = in_region ? f.first_shown + k : f.current_record;
      // Slots after the last record are empty and cannot be hit; the later slots of this place
      // would be empty too, so the search of it stops.
      if (in_region && (f.first_shown < 1 || record > count)) break;
      const int top = y0 + p.row + k * r.height;
      if (row >= top && row < top + p.lines && col >= x0 + p.first_column && col <= x0 + p.last_column) {
        out->field = true;
        out->entry = p.entry;
        out->record = record;
        return;
      }
    }
  }
}

// A detail carries its own image number, while the master goes by the image that the caller is
// working on.
int image_of_form(const FormInstance& f, int master_image) { return f.detail_number ? f.image : master_image; }

// In an edit session a master without a current record gets a blank one
// first, so that a detail has something to belong to; false when that failed.
bool blank_master_record(FormInstance& master, int master_image) {
  // Nothing to do outside an edit session or when the master already has a record. If the hook is
  // missing, the insertion counts as done.
  if (!vs().edit_session || master.current_record != 0) return true;
  ImageWindowHooks& h = image_window_hooks();
  const int r = h.coedit_insert_blank_record ? h.coedit_insert_blank_record(master_image)
                                             : (sys::hook_unfilled("image_windows.coedit_insert_blank_record"), 0);
  if (r != 0) return false;
  // The new record belongs to the master's group: the record counts and
  // draws of the form's slots must see it, and an empty group starts at it.
  if (master.group_count <= 0) master.group_first = std::max<int32_t>(master.current_record, 1);
  // An empty group so ends up with a count of 1, starting at the new record.
  ++master.group_count;
  return true;
}

// The form is made active before it is drawn, and the table is positioned on its image last. The
// caller must have set the current record, because 0 selects the drawing of a form without one.
void activate_form(FormInstance& master, FormInstance& f, int master_image) {
  form_view_state().active_form = &f;
  if (f.current_record == 0) {
    if (f.detail_number && f.link_count) {
      // A detail's image may be a hidden slot above the desktop images.
      ImageRecord* im = f.image >= 0 && size_t(f.image) < vs().images.size() ? &vs().images[size_t(f.image)] : nullptr;
      // The link fields take the master's values before the form is drawn, so a linked detail
      // without records still shows which master record it belongs to.
      if (im && !im->record_buffer.empty()) (void)fill_link_fields(master, f, im->record_buffer.data());
    }
    draw_form_values(f, true);
    (void)update_form_view(f, 0);
  }
  FormViewHooks& h = form_view_hooks();
  if (h.position_table_on_image) h.position_table_on_image(image_of_form(f, master_image));
  else (void)sys::hook_unfilled("form_view.position_table_on_image");
}

// WAIT scopes, then CoEdit, then the master's blank record are all settled before the highlight is
// hidden and the target changed, so that each of them can still refuse the click.
int form_mouse_event(int image, bool double_click) {
  ImageRecord& im = *image_at(image);
  auto* master = static_cast<FormInstance*>(im.form);
  FormInstance* active = form_view_state().active_form ? form_view_state().active_form : master;
  int col = 0, row = 0;
  event_cell(im.form_window, &col, &row);
  FormHit hit;
  find_form_hit(*master, col, row, &hit);
  // Used for the exits taken before the move: the form that was active is drawn again and the
  // highlight is put back.
  auto refused = [&] {
    if (active) (void)update_form_view(*active, 0);
    show_current_highlight(image);
    return kMouseRefused;
  };
  if (!scopes_above(kScopeTable) && hit.target != active) {
    ui::ui_beep();
    return refused();
  }
  FormInstance& t = *hit.target;
  if (hit.field) {
    // When WAIT forbids the record or field, the click is not refused altogether: it beeps and
    // goes on as a click on no field, which may still choose the target form.
    const bool other_record = hit.record != t.current_record;
    if ((other_record && !scopes_above(kScopeRecord)) || (hit.entry != t.current_field && !scopes_above(kScopeField))) {
      ui::ui_beep();
      hit.field = false;
    }
  }
  ImageWindowHooks& h = image_window_hooks();
  // CoEdit must leave the record when the form or the record changes; a move to another field of
  // the same record does not ask it.
  if (in_coedit() && (hit.target != active || (hit.field && hit.record != t.current_record))) {
    const int left = h.coedit_leave_record ? h.coedit_leave_record(image_of_form(*active, image))
                                           : (sys::hook_unfilled("image_windows.coedit_leave_record"), 0);
    if (left != 0) return refused();
    // Leaving may have moved the records: the hit is found again.
    const bool was_field = hit.field;
    find_form_hit(*master, col, row, &hit);
    hit.field = hit.field && was_field;
  }
  if (!blank_master_record(*master, image)) return refused();
  hide_current_highlight(image);
  // Read before the new place is stored, so that a click off the fields can be told apart below:
  // kMouseBeyond when the same target was named already, kMouseNewTarget otherwise.
  const int named_before = master->active_detail;
  master->active_detail = uint8_t(hit.detail_place);
  int result = kMouseLeftOfEdge;
  if (hit.field) {
    // Record and field are set before activate_form, which draws according to the current record.
    t.current_record = hit.record;
    t.current_field = uint8_t(hit.entry);
    activate_form(*master, t, image);
    (void)update_form_view(t, 0);
  } else {
    activate_form(*master, t, image);
    result = named_before == hit.detail_place ? kMouseBeyond : kMouseNewTarget;
  }
  show_current_highlight(image);
  // Only a double click on a field opens the field view; elsewhere on the form it has the effect
  // of a single one.
  if (double_click && result != kMouseBeyond && hit.field) return field_view_or_push();
  return result;
}

int mouse_event(bool double_click) {
  const int image = vs().current_image_index;
  ImageRecord* im = image_at(image);
  if (!im || event().kind != sys::kEventMouse) return kMouseRefused;
  // An event marked as double in word[4] counts as one even when it came in through
  // image_mouse_event.
  double_click = double_click || event().word[4] == kDoubleClick;
  if (vs().form_view_flag && im->form) return form_mouse_event(image, double_click);
  return table_mouse_event(image, double_click);
}

}  // namespace

// Both act on the current event and differ only in that image_double_click_event takes it as a
// double click whatever its count says.
int image_mouse_event() { return mouse_event(false); }
int image_double_click_event() { return mouse_event(true); }

// Only pushes actions and moves nothing: the mouse action placed in the sequence makes the move
// later. The hit is found by the same functions as there, so the triggers match what the click
// will cross.
void image_click_actions() {
  // A field view has to end before the pointer can act, so its end trigger goes first and no hit
  // is looked for.
  if (vs().editor.field_view) {
    (void)push_action_sequence({kTrigEndFieldView, kActMouse});
    return;
  }
  const int image = vs().current_image_index;
  ImageRecord* im = image_at(image);
  if (!im || event().kind != sys::kEventMouse) return;
  const int m = event().word[4] == kDoubleClick ? kActDoubleClick : kActMouse;
  bool other_form = false, other_record = false, other_field = false;
  if (vs().form_view_flag && im->form) {
    auto* master = static_cast<FormInstance*>(im->form);
    FormInstance* active = form_view_state().active_form ? form_view_state().active_form : master;
    int col = 0, row = 0;
    event_cell(im->form_window, &col, &row);
    FormHit hit;
    find_form_hit(*master, col, row, &hit);
    other_form = hit.target != active;
    other_record = hit.field && hit.record != hit.target->current_record;
    // A click off all fields counts as leaving the current field, though not as a change of
    // record.
    other_field = !hit.field || hit.entry != hit.target->current_field;
  } else {
    int col = 0, row = 0;
    event_cell(im->window, &col, &row);
    TableHit hit;
    if (!find_table_hit(image, col, row, &hit)) return;
    other_record = hit.record != im->current_record;
    other_field = hit.column != im->current_column;
  }
  // The widest change decides. Departures run from field to table and arrivals from table to
  // field, with the posting and the click between them, so departure triggers still see the old
  // place and arrival triggers the new one.
  if (other_form)
    (void)push_action_sequence({kTrigDepartField, kTrigDepartRow, kTrigDepartTable, kActPostIfChanged, m,
                                kTrigArriveTable, kTrigArriveRow, kTrigArriveField});
  else if (other_record)
    (void)push_action_sequence({kTrigDepartField, kTrigDepartRow, kActPostIfChanged, m, kTrigArriveRow, kTrigArriveField});
  else if (other_field)
    (void)push_action_sequence({kTrigDepartField, m, kTrigArriveField});
  else
    (void)image_push_action(kActMouse);
}

}  // namespace views
