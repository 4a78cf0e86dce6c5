// modes/movement_table.cpp: the cursor keys in a table view: the current
// record and column of the current image, or under Scroll Lock the view
// alone (modes/movement.h).
#include <algorithm>

#include "modes/coedit_mode.h"
#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/movement_internal.h"
#include "storage/record.h"
#include "storage/share/coedit.h"
#include "storage/table_open.h"
#include "system/hooks.h"
#include "system/system_state.h"
#include "ui/ui_services.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/highlights.h"
#include "views/image_helpers.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "vm/vm_state.h"

namespace modes::move {

namespace {

constexpr int kPostRefused = 100;
constexpr int kInternalPostedKeyGone = 5421, kInternalPostedIndexDamaged = 5422;
constexpr int kRunStatements = 1;
// CoEdit record states of a record being inserted.
bool inserting_state(uint8_t s) { return s == 2 || s == 4 || s == 9 || s == 10; }

MovementHooks& hooks() { return modes_state().movement; }

// A hook's answer, or `fallback` after the unfilled-hook report.
template <typename F, typename... A>
int call(F f, const char* name, int fallback, A... args) {
  if (f) return f(args...);
  (void)sys::hook_unfilled(name);
  return fallback;
}

}  // namespace

bool current_terms(Terms* t) {
  views::ViewsState& v = views::views_state();
  const int i = v.current_image_index;
  if (i < 0 || i >= v.image_count || size_t(i) >= v.images.size()) return false;
  views::ImageRecord& im = v.images[size_t(i)];
  if (im.columns.empty() || im.table_slot < 0) return false;
  t->image = i;
  t->im = &im;
  t->count = views::image_record_count(i);
  t->last = int(im.columns.size()) - 1;
  t->rows = std::max(1, int(im.rows_shown) - 1);
  return true;
}

int interface_mode() { return sys::system_state().startup.interface_mode; }

bool scopes_at_least(int n) {
  const views::WaitState& w = views::wait_state();
  return w.statement_scope >= n && w.level_scope >= n;
}

bool scroll_lock() {
  return views::wait_state().scroll_lock_state != 0 && vm::vm_state().interp.run_mode != kRunStatements;
}

bool field_view_active() { return vm::vm_state().format.field_view_active; }
bool form_view() { return views::views_state().form_view_flag != 0; }
void beep() { ui::ui_beep(); }

int32_t last_visible_record(const Terms& t, int32_t first_shown) {
  return std::min<int32_t>(t.count, first_shown + t.rows - 1);
}

int last_visible_column(const Terms& t, int first_column) {
  return std::min(t.last, views::image_last_visible_column(t.image, first_column));
}

int span_of(const views::ImageColumn& c) { return std::max(0, c.last - c.first + 1); }

int post_current(int image) { return call(hooks().post_current, "movement.post_current", 0, image, -1, 0); }
int record_changed(int image) { return call(hooks().record_changed, "movement.record_changed", 0, image); }

bool unchanged_new_record(int image) {
  if (interface_mode() != kModeCoEdit) return false;
  const views::ImageRecord& im = views::views_state().images[size_t(image)];
  // The record states tell whether the new record was touched; the image's
  // unposted-change test counts every new record as a change.
  if (image == views::views_state().current_image_index) return inserting_state(im.record_state) && im.record_held &&
                                                                 coedit_record_changed() == 0;
  return inserting_state(im.record_state) && record_changed(image) == 0;
}

// The highlight leaves the place it stood and is drawn where the move ended.
void refresh_highlight() { views::refresh_current_highlight(views::views_state().current_image_index); }

void redraw(const Terms& t, bool heading) {
  if (heading) views::draw_image_header(t.image);
  views::draw_image_rows(t.image, t.im->first_shown, 0);
}

void update(const Terms& t) { views::update_image_view(t.image); }

namespace {

// After Up or Down posted a changed record of a keyed table, the record may
// stand elsewhere in key order; the records between its old and its new
// place moved by one. The image's number is set so that the step the key
// then takes lands on the record that was next to it: Up from a record
// that moved up lands one further down, Down from a record that moved down
// one further up.
void compensate_for_posted_move(int image, int key, const std::vector<uint8_t>& posted) {
  views::ImageRecord& im = views::views_state().images[size_t(image)];
  int32_t n = 0;
  if (posted_record_position(image, posted, &n) != 1) return;
  if (key == kKeyUp && n < im.current_record) ++im.current_record;
  if (key == kKeyDown && n > im.current_record) --im.current_record;
}

// The record the image stood on before a move, posted; false when posting
// refused (the caller leaves everything as it was). In CoEdit a changed
// record of a keyed table may have moved: the image follows it. A new
// record left untouched is dropped by the post and has no key to follow:
// the records below it close up, so Down lands on the one that stood below
// it; the count the move goes by is the table's again.
bool post_before_leaving(Terms& t, int key) {
  const bool untouched_new = unchanged_new_record(t.image);
  const bool held_changed = !untouched_new && t.im->record_held && record_changed(t.image) != 0;
  const std::vector<uint8_t> posted = held_changed ? t.im->edit_buffer : std::vector<uint8_t>{};
  if (post_current(t.image) == kPostRefused) return false;
  if (held_changed && interface_mode() == kModeCoEdit) compensate_for_posted_move(t.image, key, posted);
  if (untouched_new) {
    if (key == kKeyDown && t.im->record_state == kRecInsertDropped) --t.im->current_record;
    t.count = views::image_record_count(t.image);
  }
  return true;
}

// The end of the table in an edit mode: a new blank record, current on its
// first field with the view scrolled back to the first column. Outside the
// edit modes the key beeps.
void new_record_at_end(const Terms& t) {
  views::ImageRecord& im = *t.im;
  const int mode = interface_mode();
  if (!views::views_state().edit_session || (mode != kModeEdit && mode != kModeCoEdit && mode != kModeDataEntry))
    return beep();
  if (views::check_image_change(t.image, views::kChangeFormModify) != 0) return;  // the check reported it
  if (unchanged_new_record(t.image)) return beep();
  const int32_t before = im.current_record;
  if (post_current(t.image) == kPostRefused) return;
  if (mode == kModeCoEdit) {
    if (im.current_record == before &&
        call(hooks().insert_blank_record, "movement.insert_blank_record", kPostRefused, t.image) != 0)
      return beep();
  } else if (call(hooks().append_record_logged, "movement.append_record_logged", kPostRefused, t.image) != 0) {
    return beep();
  }
  im.current_record = views::image_record_count(t.image);
  im.current_column = int16_t(std::min(1, t.last));
  const bool heading = im.first_column != 0;
  im.first_column = 0;
  Terms now = t;
  now.count = views::image_record_count(t.image);
  // The new record's row was drawn empty, past the end: the rows are drawn
  // again with it (the view may not scroll when the window has room).
  redraw(now, heading);
  update(now);
}

bool query_image(const Terms& t) { return t.im->form_number > 100; }

// Scroll Lock: the view's top moves up to fs; a current record that would
// fall below the view is posted and becomes the last one shown (under a
// record-scope WAIT the key beeps instead).
void scroll_up_to(Terms& t, int32_t fs) {
  views::ImageRecord& im = *t.im;
  const int32_t lv = last_visible_record(t, fs);
  if (im.current_record > lv) {
    if (!scopes_at_least(3)) return beep();
    if (!post_before_leaving(t, kKeyUp)) return;
    im.current_record = lv;
  }
  im.first_shown = fs;
  redraw(t, false);
  update(t);
}

}  // namespace

void prev_field(bool sl) {
  Terms t;
  if (!current_terms(&t) || t.count == 0) return beep();
  views::ImageRecord& im = *t.im;
  if (sl) {
    if (im.first_column == 0) return;
    const int fc = im.first_column - 1;
    const int lv = last_visible_column(t, fc);
    if (!scopes_at_least(2) && im.current_column > lv) return beep();
    im.first_column = int16_t(fc);
    im.current_column = int16_t(std::min<int>(im.current_column, lv));
    redraw(t, true);
    return update(t);
  }
  if (!scopes_at_least(2)) return beep();
  if (im.current_column > 0) {
    --im.current_column;
    return update(t);
  }
  if (!scopes_at_least(3) || im.current_record <= 1) return beep();
  if (!post_before_leaving(t, kKeyUp)) return;
  --im.current_record;
  im.current_column = int16_t(t.last);
  update(t);
}

void next_field(bool sl) {
  Terms t;
  if (!current_terms(&t) || t.count == 0) return beep();
  views::ImageRecord& im = *t.im;
  if (sl) {
    if (im.first_column >= t.last) return;
    const int fc = im.first_column + 1;
    if (!scopes_at_least(2) && im.current_column < fc) return beep();
    im.first_column = int16_t(fc);
    im.current_column = int16_t(std::max<int>(im.current_column, fc));
    redraw(t, true);
    return update(t);
  }
  if (!scopes_at_least(2)) return beep();
  if (im.current_column < t.last) {
    ++im.current_column;
    return update(t);
  }
  if (!scopes_at_least(3)) return beep();
  if (im.current_record < t.count) {
    if (!post_before_leaving(t, kKeyDown)) return;
    ++im.current_record;
    im.current_column = 0;
    return update(t);
  }
  new_record_at_end(t);
}

}  // namespace modes::move

namespace modes {

using namespace move;

int posted_record_position(int image, const std::vector<uint8_t>& posted, int32_t* n) {
  const views::ViewsState& v = views::views_state();
  if (image < 0 || size_t(image) >= v.images.size()) return 0;
  const int16_t t = v.images[size_t(image)].table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || e->primary_index < 0 || posted.size() < storage::table_record_size(t)) return 0;
  const int r = storage::share::coedit_find_key(t, posted.data(), n);
  if (r == 1) return 1;
  (void)ui::ui_internal_error(r == 0 ? kInternalPostedKeyGone : kInternalPostedIndexDamaged);
  return -1;
}

void follow_posted_record(int image, const std::vector<uint8_t>& posted) {
  int32_t n = 0;
  if (posted_record_position(image, posted, &n) == 1) views::views_state().images[size_t(image)].current_record = n;
}

void table_view_prev_field() { prev_field(scroll_lock()); }
void table_view_next_field() { next_field(scroll_lock()); }

int32_t image_last_visible_record(int image) {
  const views::ViewsState& v = views::views_state();
  if (image < 0 || image >= v.image_count || size_t(image) >= v.images.size()) return 0;
  const views::ImageRecord& im = v.images[size_t(image)];
  return std::min<int32_t>(views::image_record_count(image), im.first_shown + std::max(1, int(im.rows_shown) - 1) - 1);
}

void table_view_prev_record() {
  Terms t;
  if (!current_terms(&t) || t.count == 0) return beep();
  views::ImageRecord& im = *t.im;
  if (scroll_lock()) {
    if (im.first_shown > 1) scroll_up_to(t, im.first_shown - 1);
    return;
  }
  if (!scopes_at_least(3) || im.current_record <= 1) return beep();
  if (!post_before_leaving(t, kKeyUp)) return;
  --im.current_record;
  update(t);
}

void table_view_next_record() {
  Terms t;
  if (!current_terms(&t) || t.count == 0) return beep();
  views::ImageRecord& im = *t.im;
  if (scroll_lock()) {
    if (im.first_shown >= t.count) return;
    const int32_t fs = im.first_shown + 1;
    if (im.current_record < fs) {
      if (!scopes_at_least(3)) return beep();
      if (unchanged_new_record(t.image)) return beep();
      if (!post_before_leaving(t, kKeyDown)) return;
      im.current_record = fs;
    }
    im.first_shown = fs;
    redraw(t, false);
    return update(t);
  }
  if (!scopes_at_least(3)) return beep();
  if (im.current_record < t.count) {
    if (!post_before_leaving(t, kKeyDown)) return;
    ++im.current_record;
    return update(t);
  }
  new_record_at_end(t);
}

void table_view_page_up() {
  Terms t;
  if (!current_terms(&t) || t.count == 0 || query_image(t)) return beep();
  views::ImageRecord& im = *t.im;
  const int32_t fs = std::max<int32_t>(1, im.first_shown - t.rows);
  if (scroll_lock()) {
    if (im.first_shown > 1) scroll_up_to(t, fs);
    return;
  }
  if (!scopes_at_least(3) || im.first_shown <= 1) return beep();
  if (!post_before_leaving(t, kKeyUp)) return;
  im.first_shown = fs;
  im.current_record = fs;
  redraw(t, false);
  update(t);
}

void table_view_page_down() {
  Terms t;
  if (!current_terms(&t) || t.count == 0 || query_image(t)) return beep();
  views::ImageRecord& im = *t.im;
  if (scroll_lock()) {
    if (im.first_shown >= t.count) return;
    const int32_t target = last_visible_record(t, im.first_shown);
    if (target != im.current_record) {
      if (!scopes_at_least(3)) return beep();
      if (!post_before_leaving(t, kKeyDown)) return;
    }
    im.current_record = target;
    im.first_shown = target;
    redraw(t, false);
    return update(t);
  }
  if (!scopes_at_least(3) || im.first_shown + t.rows > t.count) return beep();
  if (!post_before_leaving(t, kKeyDown)) return;
  im.first_shown = std::min<int32_t>(im.first_shown + t.rows, t.count);
  im.current_record = im.first_shown;
  redraw(t, false);
  update(t);
}

void table_view_home() {
  Terms t;
  if (!current_terms(&t) || t.count == 0) return beep();
  views::ImageRecord& im = *t.im;
  if (scroll_lock()) {
    if (im.first_column == 0) return;
    const int lv = last_visible_column(t, 0);
    if (!scopes_at_least(2) && im.current_column > lv) return beep();
    im.first_column = 0;
    // The current column stays in sight, or the view would follow it back.
    im.current_column = int16_t(std::min<int>(im.current_column, lv));
    redraw(t, true);
    return update(t);
  }
  if (!scopes_at_least(3)) return beep();
  if (im.current_record > 1 && !post_before_leaving(t, kKeyUp)) return;
  im.current_record = 1;
  update(t);
}

void table_view_end() {
  Terms t;
  if (!current_terms(&t) || t.count == 0) return beep();
  views::ImageRecord& im = *t.im;
  if (scroll_lock()) {
    if (im.first_column >= t.last) return;
    if (!scopes_at_least(2)) return beep();
    im.first_column = int16_t(t.last);
    im.current_column = int16_t(t.last);
    redraw(t, true);
    return update(t);
  }
  if (!scopes_at_least(3)) return beep();
  if (im.current_record == t.count) return;
  if (!post_before_leaving(t, kKeyDown)) return;
  im.current_record = t.count;
  const int32_t fs = std::max<int32_t>(1, t.count - t.rows + 1);
  if (fs != im.first_shown) {
    im.first_shown = fs;
    redraw(t, false);
  }
  update(t);
}

void table_view_prev_screen_cols() {
  if (scroll_lock()) return prev_field(true);
  Terms t;
  if (!current_terms(&t) || t.count == 0 || !scopes_at_least(2)) return beep();
  views::ImageRecord& im = *t.im;
  if (im.current_column == 0) return beep();
  // Back from the first shown column until the columns passed fill the width.
  int col = im.first_column, sum = 0;
  while (col > 0 && sum < im.width) {
    --col;
    sum += span_of(im.columns[size_t(col)]) + (col == 0 ? 1 : 4);
  }
  im.current_column = int16_t(col);
  update(t);
}

void table_view_next_screen_cols() {
  if (scroll_lock()) return next_field(true);
  Terms t;
  if (!current_terms(&t) || t.count == 0 || !scopes_at_least(2)) return beep();
  views::ImageRecord& im = *t.im;
  // Forward from the first shown column while the columns passed fit.
  int col = im.first_column, sum = 0;
  while (col <= t.last) {
    const int add = span_of(im.columns[size_t(col)]) + (col == 0 ? 1 : 4);
    if (sum + add >= im.width) break;
    sum += add;
    ++col;
  }
  if (col > t.last) return beep();  // the rest of the columns is already in sight
  if (col > im.first_column + 1) --col;
  if (col == im.first_column) col = std::min(t.last, col + 1);
  im.current_column = int16_t(col);
  im.first_column = int16_t(col);
  redraw(t, true);
  update(t);
}

}  // namespace modes
