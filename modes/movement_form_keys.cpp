// modes/movement_form_keys.cpp: the cursor keys while the current image is
// shown through its form: fields in screen order, the lines and pages of the
// form, multi-record regions, and the records of a detail within its
// master's group (modes/movement.h).
#include <algorithm>

#include "modes/form_editing.h"
#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/movement_internal.h"
#include "system/hooks.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/views_state.h"

namespace modes::move {

namespace {

constexpr int kRefused = 100;

MovementHooks& hooks() { return modes_state().movement; }

// The form the keys act on and its bounds.
struct FormTerms {
  views::FormInstance* f = nullptr;
  views::ImageRecord* im = nullptr;
  int fields = 0;        // placed fields, in screen order
  int pages = 1;
  int32_t first = 1;     // the records the form may show: the whole table, or a detail's group
  int32_t last = 0;
  bool region = false;   // a multi-record region
  int slots = 1;
};

bool form_terms(FormTerms* t) {
  views::FormInstance* f = views::form_view_state().active_form;
  if (!f) f = views::current_form();
  views::ViewsState& v = views::views_state();
  if (!f || f->image < 0 || f->image >= int(v.images.size()) || f->entries.empty()) return false;
  t->f = f;
  t->im = &v.images[size_t(f->image)];
  t->pages = std::max(1, f->page_count);
  for (int p = 1; p <= t->pages; ++p) t->fields += views::form_page_field_count(*f, p);
  t->fields = std::min<int>(t->fields, int(f->entries.size()));
  const bool grouped = f->detail_number != 0 && f->link_count != 0 &&
                       (f->link_kind == views::kLinkOneToMany || f->link_kind == views::kLinkGroupPartial);
  if (grouped) {
    t->first = f->group_first;
    t->last = f->group_first + f->group_count - 1;
  } else {
    t->last = views::image_record_count(f->image);
  }
  t->region = views::form_has_region(*f) != 0;
  t->slots = views::form_slot_count(*f);
  if (t->fields <= 0) return false;
  // A field number the form no longer has (another form read since) is
  // taken as the nearest field.
  f->current_field = uint8_t(std::clamp<int>(f->current_field, 1, t->fields));
  return true;
}

// A detail linked one to one, or as a group of one, never changes record.
bool record_fixed(const views::FormInstance& f) {
  return f.detail_number != 0 && f.link_count != 0 &&
         (f.link_kind == views::kLinkOneToOne || f.link_kind == views::kLinkGroup);
}

const views::FormFieldEntry& entry_of(const FormTerms& t, int field) { return t.f->entries[size_t(field - 1)]; }

int page_of_field(const FormTerms& t, int field) {
  int sum = 0;
  for (int p = 1; p <= t.pages; ++p) {
    sum += views::form_page_field_count(*t.f, p);
    if (sum >= field) return p;
  }
  return t.pages;
}

int first_field_on(const FormTerms& t, int page) {
  int sum = 0;
  for (int p = 1; p < page; ++p) sum += views::form_page_field_count(*t.f, p);
  return sum + 1;
}
int last_field_on(const FormTerms& t, int page) {
  return first_field_on(t, page) + views::form_page_field_count(*t.f, page) - 1;
}

// Two or more pages, or fields on more than one line.
bool multiline(const FormTerms& t) {
  return t.pages > 1 || entry_of(t, 1).row != entry_of(t, t.fields).row;
}

// The field of the same ordinal on the nearest line above (below) on the
// page, that line's last field when it has fewer; 0 when there is none.
int field_on_next_line(const FormTerms& t, int step) {
  const int cur = t.f->current_field;
  const views::FormFieldEntry& here = entry_of(t, cur);
  const int page = page_of_field(t, cur);
  int line = -1;
  for (int i = first_field_on(t, page); i <= last_field_on(t, page); ++i) {
    const int r = entry_of(t, i).row;
    if ((step < 0 && r < here.row && r > line) || (step > 0 && r > here.row && (line < 0 || r < line))) line = r;
  }
  if (line < 0) return 0;
  int best = 0;
  for (int i = first_field_on(t, page); i <= last_field_on(t, page); ++i) {
    const views::FormFieldEntry& e = entry_of(t, i);
    if (e.row != line) continue;
    if (e.position <= here.position || best == 0) best = i;
    if (e.position == here.position) break;
  }
  return best;
}

// Shows the form after a move: the whole page when the page changed, the
// values when the record did, else the view alone.
void show(const FormTerms& t, int page_before, int32_t record_before) {
  views::FormInstance& f = *t.f;
  t.im->current_record = f.current_record;
  if (page_of_field(t, f.current_field) != page_before) return views::redraw_form(f, 1);
  if (f.current_record != record_before) return views::redraw_form(f, 0);
  redraw_calculated_fields_if_needed();
  (void)views::update_form_view(f, 0);
}

void set_field(const FormTerms& t, int field) {
  const int page = page_of_field(t, field);
  const int32_t record = t.f->current_record;
  t.f->current_field = uint8_t(field);
  show(t, t.f->current_page, record);
  t.f->current_page = uint8_t(page);
}

// To another record of the form, posting the one in hand first; false
// (the view unchanged) when the record may not change or the post refused.
// Home, End, the page keys and Ctrl-PgUp/PgDn post the pending entries of
// the form's detail regions first.
constexpr bool kRelink = true;
bool relink_refused(const FormTerms& t, bool relink) {
  if (!relink) return false;
  if (!hooks().relink_detail_regions) return !sys::hook_unfilled("movement.relink_detail_regions");
  return hooks().relink_detail_regions(t.f->image) == kRefused;
}

// Posting the detail regions may drop a blank new record of the group, so
// a target past the group's end would land on a record of another master:
// the target is kept within the records the form shows now.
int32_t within_records_now(views::FormInstance& f, int32_t target) {
  FormTerms now;
  if (!form_terms(&now) || now.f != &f) return target;
  const int32_t kept = std::clamp<int32_t>(target, now.first, std::max(now.first, now.last));
  if (f.first_shown > kept) f.first_shown = kept;
  return kept;
}

bool to_record(const FormTerms& t, int32_t target, int field, bool relink = false) {
  if (!scopes_at_least(3) || record_fixed(*t.f)) {
    beep();
    return false;
  }
  if (relink_refused(t, relink)) return false;
  if (relink) target = within_records_now(*t.f, target);
  const int32_t target_before = t.im->move_target;
  t.im->move_target = target;
  if (post_current(t.f->image) == kRefused) {
    t.im->move_target = target_before;
    return false;
  }
  const int32_t landed = t.im->move_target != 0 ? t.im->move_target : target;
  const int32_t before = t.f->current_record;
  const int page_before = t.f->current_page;
  t.f->current_record = landed;
  t.f->current_field = uint8_t(field);
  show(t, page_before, before);
  t.f->current_page = uint8_t(page_of_field(t, field));
  return true;
}

// Past the last record in an edit mode a new record is opened; outside them
// (and, for PgDn and Ctrl-PgDn, in a region) the key beeps. keep_field: the
// new record keeps the current field (else field 1).
void new_record(const FormTerms& t, bool keep_field, bool to_page_one, bool region_beeps, bool relink = false) {
  views::FormInstance& f = *t.f;
  const int mode = interface_mode();
  if (!views::views_state().edit_session || (mode != kModeEdit && mode != kModeCoEdit && mode != kModeDataEntry) ||
      (region_beeps && t.region) || !scopes_at_least(3) || record_fixed(f))
    return beep();
  if (unchanged_new_record(f.image)) return beep();
  if (views::check_image_change(f.image, views::kChangeFormModify) != 0) return;
  if (relink_refused(t, relink) || post_current(f.image) == kRefused) return;
  const bool detail = f.detail_number != 0 && f.link_count != 0;
  int (*add)(int) = mode == kModeCoEdit ? hooks().insert_blank_record
                    : detail            ? hooks().append_detail_record
                                        : hooks().append_record_logged;
  if (!add) {
    (void)sys::hook_unfilled("movement.new_record");
    return beep();
  }
  const int32_t before = f.current_record;
  const int page_before = f.current_page;
  if (add(f.image) != 0) return beep();
  if (detail && mode != kModeCoEdit) {
    // The detail's new record counted in its group, the form on it.
    views::ImageRecord& dim = *t.im;
    dim.current_record = f.current_record;
  } else {
    f.current_record = views::image_record_count(f.image);
    if (detail) {
      ++f.group_count;
      f.current_record = std::max(f.current_record, f.group_first + f.group_count - 1);
    }
  }
  if (!keep_field) f.current_field = 1;
  if (to_page_one && t.pages > 1 && !detail) f.current_field = 1;
  show(t, page_before, before);
  f.current_page = uint8_t(page_of_field(t, f.current_field));
}

// The field Down takes in the next record: its place on a form of one line,
// and in a one-page region that must scroll to show the record; else field 1.
int field_in_next_record(const FormTerms& t) {
  if (!multiline(t)) return t.f->current_field;
  const bool scrolls = t.region && t.pages == 1 && t.f->current_record + 1 > t.f->first_shown + t.slots - 1;
  return scrolls ? t.f->current_field : 1;
}

// Scroll Lock: the form's window scrolls over the page instead; a scroll
// past the page's edges does nothing.
void scroll_form(const FormTerms& t, int columns, int rows) {
  views::FormInstance& f = *t.f;
  const views::FormViewState& fv = views::form_view_state();
  const int max_h = std::max(0, int(fv.screen_width) - int(f.shown_width));
  const int max_v = std::max(0, views::kFormPageRows - int(f.shown_height));
  const int h = int(f.horizontal_scroll) + columns, v = int(f.vertical_scroll) + rows;
  if (h < 0 || h > max_h || v < 0 || v > max_v || (columns == 0 && rows == 0)) return;
  f.horizontal_scroll = uint8_t(h);
  f.vertical_scroll = uint8_t(v);
  views::paint_form_screen(f);
}

bool scrolled(const FormTerms& t, int key) {
  if (!scroll_lock()) return false;
  const views::FormInstance& f = *t.f;
  const int wide = std::max(1, int(f.shown_width) - 1);
  switch (key) {
    case -75: scroll_form(t, -1, 0); break;
    case -77: scroll_form(t, 1, 0); break;
    case -72: scroll_form(t, 0, -1); break;
    case -80: scroll_form(t, 0, 1); break;
    case -115: scroll_form(t, -wide, 0); break;
    case -116: scroll_form(t, wide, 0); break;
    case -71: scroll_form(t, -int(f.horizontal_scroll), 0); break;
    case -79: {
      const int target = std::max(0, int(views::form_view_state().screen_width) - 2 - int(f.shown_width));
      scroll_form(t, target - int(f.horizontal_scroll), 0);
      break;
    }
    case -132: scroll_form(t, 0, -int(f.vertical_scroll)); break;
    default: return false;
  }
  return true;
}

void form_left(const FormTerms& t) {
  if (!scopes_at_least(2)) return beep();
  if (t.f->current_field > 1) return set_field(t, t.f->current_field - 1);
  if (t.f->current_record <= t.first) return beep();
  (void)to_record(t, t.f->current_record - 1, t.fields);
}

void form_right(const FormTerms& t) {
  if (!scopes_at_least(2)) return beep();
  if (t.f->current_field < t.fields) return set_field(t, t.f->current_field + 1);
  if (t.f->current_record < t.last) {
    (void)to_record(t, t.f->current_record + 1, 1);
    return;
  }
  new_record(t, false, true, false);
}

void form_up(const FormTerms& t) {
  if (!scopes_at_least(2)) return beep();
  if (const int above = field_on_next_line(t, -1)) return set_field(t, above);
  const int page = page_of_field(t, t.f->current_field);
  if (page > 1) return set_field(t, last_field_on(t, page - 1));
  if (t.f->current_record <= t.first) return beep();
  (void)to_record(t, t.f->current_record - 1, multiline(t) ? t.fields : t.f->current_field);
}

void form_down(const FormTerms& t) {
  if (!scopes_at_least(2)) return beep();
  if (const int below = field_on_next_line(t, 1)) return set_field(t, below);
  const int page = page_of_field(t, t.f->current_field);
  if (page < t.pages) return set_field(t, first_field_on(t, page + 1));
  if (t.f->current_record < t.last) {
    (void)to_record(t, t.f->current_record + 1, field_in_next_record(t));
    return;
  }
  new_record(t, !multiline(t), true, false);
}

void form_page_up(const FormTerms& t) {
  if (!scopes_at_least(2)) return beep();
  views::FormInstance& f = *t.f;
  if (t.region && t.pages == 1) {
    if (f.first_shown <= t.first || !scopes_at_least(3)) return beep();
    const int32_t before = f.first_shown, top = std::max<int32_t>(t.first, f.first_shown - (t.slots - 1));
    f.first_shown = top;
    if (!to_record(t, top, f.current_field, kRelink)) f.first_shown = before;
    return;
  }
  const int page = page_of_field(t, f.current_field);
  if (page > 1) return set_field(t, first_field_on(t, page - 1));
  if (f.current_record <= t.first) return beep();
  (void)to_record(t, f.current_record - 1, t.fields, kRelink);
}

void form_page_down(const FormTerms& t) {
  if (!scopes_at_least(2)) return beep();
  views::FormInstance& f = *t.f;
  if (t.region && t.pages == 1) {
    if (t.last < f.first_shown + t.slots - 1 || !scopes_at_least(3)) return beep();
    const int32_t before = f.first_shown, top = std::min<int32_t>(t.last, f.first_shown + t.slots - 1);
    f.first_shown = top;
    if (!to_record(t, top, f.current_field, kRelink)) f.first_shown = before;
    return;
  }
  const int page = page_of_field(t, f.current_field);
  if (page < t.pages) return set_field(t, first_field_on(t, page + 1));
  if (f.current_record < t.last) {
    (void)to_record(t, f.current_record + 1, 1, kRelink);
    return;
  }
  new_record(t, false, true, true, kRelink);
}

// Home and End: nothing where the record may not change or is already there.
void form_home(const FormTerms& t) {
  if (record_fixed(*t.f) || t.f->current_record <= t.first) return;
  (void)to_record(t, t.first, t.f->current_field, kRelink);
}
void form_end(const FormTerms& t) {
  if (record_fixed(*t.f) || t.f->current_record >= t.last) return;
  (void)to_record(t, t.last, t.f->current_field, kRelink);
}

void form_ctrl_home(const FormTerms& t) {
  if (!scopes_at_least(2)) return beep();
  set_field(t, 1);
}
void form_ctrl_end(const FormTerms& t) {
  if (!scopes_at_least(2)) return beep();
  set_field(t, t.fields);
}

void form_ctrl_page_up(const FormTerms& t) {
  if (t.f->current_record <= t.first) return beep();
  (void)to_record(t, t.f->current_record - 1, t.f->current_field, kRelink);
}
void form_ctrl_page_down(const FormTerms& t) {
  if (t.f->current_record < t.last) {
    (void)to_record(t, t.f->current_record + 1, t.f->current_field, kRelink);
    return;
  }
  new_record(t, true, false, true, kRelink);
}

}  // namespace

int form_line_neighbour(int step) {
  FormTerms t;
  if (!form_terms(&t)) return 0;
  const int page = page_of_field(t, t.f->current_field);
  const int row = entry_of(t, t.f->current_field).row;
  int best = 0, best_row = -1;
  for (int i = first_field_on(t, page); i <= last_field_on(t, page); ++i) {
    const int r = entry_of(t, i).row;
    // Above: the last field of the nearest line; below: the first of it.
    if (step < 0 && r < row && r >= best_row) best = i, best_row = r;
    if (step > 0 && r > row && (best_row < 0 || r < best_row)) best = i, best_row = r;
  }
  if (best != 0) return best;
  return step < 0 ? first_field_on(t, page) - 1 : last_field_on(t, page) + 1;
}

int form_multiline() {
  FormTerms t;
  return form_terms(&t) && multiline(t) ? 1 : 0;
}

int form_movement_key(int key) {
  FormTerms t;
  if (!form_terms(&t)) {
    beep();
    return 0;
  }
  if (scrolled(t, key)) return 0;
  switch (key) {
    case -75: case -15: form_left(t); break;
    case -77: case 9: case 13: form_right(t); break;
    case -72: form_up(t); break;
    case -80: form_down(t); break;
    case -73: form_page_up(t); break;
    case -81: form_page_down(t); break;
    case -71: form_home(t); break;
    case -79: form_end(t); break;
    case -119: form_ctrl_home(t); break;
    case -117: form_ctrl_end(t); break;
    case -132: form_ctrl_page_up(t); break;
    case -118: form_ctrl_page_down(t); break;
    case -115: case -116: beep(); break;  // without Scroll Lock
    default: return key;
  }
  return 0;
}

}  // namespace modes::move

namespace modes {

namespace {

constexpr int kLeft = -75, kRight = -77, kUp = -72, kDown = -80, kPgUp = -73, kPgDn = -81, kHome = -71, kEnd = -79,
              kCtrlLeft = -115, kCtrlRight = -116, kCtrlHome = -119, kCtrlEnd = -117, kCtrlPgUp = -132,
              kCtrlPgDn = -118;

int key(int k) { return move::form_movement_key(k) == 0 ? 0 : k; }

}  // namespace

int form_cmd_left() { return key(kLeft); }
int form_cmd_right() { return key(kRight); }
int form_cmd_up() { return key(kUp); }
int form_cmd_down() { return key(kDown); }
int form_cmd_ctrl_left() { return key(kCtrlLeft); }
int form_cmd_ctrl_right() { return key(kCtrlRight); }
int form_cmd_page_up() { return key(kPgUp); }
int form_cmd_page_down() { return key(kPgDn); }
int form_cmd_home() { return key(kHome); }
int form_cmd_end() { return key(kEnd); }
int form_cmd_ctrl_home() { return key(kCtrlHome); }
int form_cmd_ctrl_end() { return key(kCtrlEnd); }
int form_cmd_ctrl_page_up() { return key(kCtrlPgUp); }
int form_cmd_ctrl_page_down() { return key(kCtrlPgDn); }

int form_page_first_field() { return move::form_line_neighbour(-1); }
int form_page_last_field() { return move::form_line_neighbour(1); }
int form_is_multiline() { return move::form_multiline(); }

}  // namespace modes
