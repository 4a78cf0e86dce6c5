// modes/image_removal.cpp: an image's table put on the image's record and
// field, and the current field's description (modes/image_removal.h). The
// image record: views/images.h.
#include "modes/image_removal.h"

#include <algorithm>

#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/table_delete.h"
#include "storage/record.h"
#include "storage/share/coedit.h"
#include "storage/share/form_locks.h"
#include "storage/share/table_locks.h"
#include "storage/table_open.h"
#include "system/hooks.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_geometry.h"
#include "system/window_readers.h"
#include "ui/desktop_loop.h"
#include "ui/ui_services.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/image_windows.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes {

namespace {

constexpr int kQueryFormNumber = 100;

views::ImageRecord* image_at(int n) {
  views::ViewsState& s = views::views_state();
  if (n < 0) n = s.current_image_index;
  if (n < 0 || size_t(n) >= s.images.size()) return nullptr;
  views::ImageRecord& im = s.images[size_t(n)];
  return im.table_slot >= 0 ? &im : nullptr;
}

// The field a column shows as the table's current field: the record-number
// column (the last entry's field number, n + 1) is 0.
int column_field(const views::ImageRecord& im, const storage::OpenTableEntry& e) {
  if (im.columns.empty()) return 0;
  const int col = std::clamp<int>(im.current_column, 0, int(im.columns.size()) - 1);
  const int field = im.columns[size_t(col)].field;
  return field >= 1 && field <= int(e.fields.size()) ? field : 0;
}

}  // namespace

// In form view the form in use says where its table stands.
void position_table_on_form(const views::FormInstance& f) {
  storage::OpenTableEntry* e = storage::open_table_entry(f.table);
  if (!e) return;
  const int32_t count = int32_t(storage::table_record_count(f.table));
  if (f.current_record < 1 || f.current_record > count) return;
  int field = 0;
  if (f.current_field >= 1 && f.current_field <= f.entries.size()) field = f.entries[f.current_field - 1].field;
  e->current_field = uint8_t(field >= 1 && field <= int(e->fields.size()) ? field : 0);
  (void)storage::goto_record_number(f.table, f.current_record);
}

void position_table_on_image(int n) {
  const views::ViewsState& s = views::views_state();
  if ((n < 0 || n == s.current_image_index) && s.form_view_flag) {
    if (const views::FormInstance* f = views::form_view_state().active_form) position_table_on_form(*f);
    return;
  }
  views::ImageRecord* im = image_at(n);
  if (!im) return;
  storage::OpenTableEntry* e = storage::open_table_entry(im->table_slot);
  if (!e) return;
  e->current_field = uint8_t(column_field(*im, *e));
  const int32_t count = int32_t(storage::table_record_count(im->table_slot));
  if (im->record_held) {
    // CoEdit holds the record in the image: a number outside the table is
    // a new record not yet posted, with no place to go to.
    if (im->current_record < 1 || im->current_record > count) return;
  } else if (!main_mode().pick_field) {
    im->current_record = std::min(im->current_record, count);
    if (im->current_record == 0 && count > 0) im->current_record = 1;
  }
  if (im->current_record >= 1) (void)storage::goto_record_number(im->table_slot, im->current_record);
}

bool image_current_field_info(int image, FieldInfo* out) {
  views::ImageRecord* im = image_at(image);
  if (!im) return false;
  storage::OpenTableEntry* e = storage::open_table_entry(im->table_slot);
  if (!e) return false;
  *out = FieldInfo{};
  const int field = column_field(*im, *e);
  if (field == 0) {
    // The record-number column: a query image's check-mark column counts
    // as the field after the last.
    out->field = im->form_number > kQueryFormNumber ? int(e->fields.size()) + 1 : 0;
    out->type = uint8_t(storage::FieldTypeCode::Alpha);
  } else {
    const storage::FieldDescriptor& f = e->fields[size_t(field - 1)];
    out->field = field;
    out->type = f.type;
    out->width = f.width;
    const views::ImageColumn& c = im->columns[size_t(im->current_column)];
    out->decimals = c.decimals;
  }
  e->current_field = uint8_t(field);
  return true;
}

}  // namespace modes

// --- removing images --------------------------------------------------------

namespace modes {

namespace {

bool is_query_image(const views::ImageRecord& im) { return im.form_number > kQueryFormNumber; }

bool shows_query_table(const views::ImageRecord& im) {
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  return is_query_image(im) && e && storage::is_query_image_name(e->name);
}

void close_memo_sessions_of(int image) {
  if (void (*close)(int, int) = main_mode().hooks.close_memo_sessions) close(image, -1);
  else (void)sys::hook_unfilled("main_mode.close_memo_sessions");
}

// The image numbers a form instance (and its details) keeps follow the
// images that moved down a slot.
void renumber_form_images(views::FormInstance& f, int removed) {
  if (f.image > removed) --f.image;
  else if (f.image == removed) f.image = -1;
  for (views::FormInstance& d : f.details) renumber_form_images(d, removed);
}

// The windows from n on are laid one under the other, each two rows (its
// frame) below the previous one's rows; the first that would pass the
// bottom of the desktop is moved up to end there, and the laying stops.
void replace_windows_from(int n, int top) {
  views::ViewsState& s = views::views_state();
  const int bottom = sys::system_state().windows.screen_rows - 1;
  for (int i = n; i < s.image_count; ++i) {
    const views::ImageRecord& im = s.images[size_t(i)];
    if (im.window < 0) continue;
    const int col = sys::window_origin_col(im.window);
    if (top + im.rows_shown + 2 > bottom) {
      const views::ImageRecord& last = s.images[size_t(s.image_count - 1)];
      if (last.window >= 0)
        sys::move_window(last.window, sys::window_origin_col(last.window), std::max(0, bottom - last.rows_shown - 2));
      return;
    }
    sys::move_window(im.window, col, top);
    top += im.rows_shown + 2;
  }
}

}  // namespace

bool image_is_query(int image) {
  const views::ViewsState& s = views::views_state();
  return image >= 0 && size_t(image) < s.images.size() && is_query_image(s.images[size_t(image)]);
}

bool image_shows_query_table(int image) {
  const views::ViewsState& s = views::views_state();
  return image >= 0 && size_t(image) < s.images.size() && shows_query_table(s.images[size_t(image)]);
}

int remove_image(int n) {
  views::ViewsState& s = views::views_state();
  if (n < 0 || size_t(n) >= s.images.size() || s.images[size_t(n)].table_slot < 0) return 0;
  // 1-2: the image's memo editors (those of its embedded forms with them).
  if (n == s.current_image_index && s.form_view_flag) views::leave_form_view();
  close_memo_sessions_of(n);
  views::ImageRecord& im = s.images[size_t(n)];
  const int16_t t = im.table_slot;
  // 3: its entries with the sharing engine: the window entry of the lock
  // pages, the form lock, and the table's 'w' lock (with its hold, step 5).
  if (!is_query_image(im) && im.lock_entry >= 0) {
    (void)storage::share::image_release_form_lock(im.lock_entry);
    storage::share::coedit_remove_image(im.lock_entry);
  }
  // 4: the form with its window; the buffers go with the record below.
  views::free_image_form(n);
  // 5: the table, the window, the slot.
  if (storage::OpenTableEntry* e = storage::open_table_entry(t); e && e->view_lock_state)
    (void)storage::share::release_table_lock(e->lock_slot, storage::share::kLetterPreventFull);
  (void)storage::release_table(t);
  const int top = im.window >= 0 ? sys::window_origin_row(im.window) : 0;
  if (im.window >= 0) sys::close_window(im.window);
  im = views::ImageRecord{};
  // 6: the later slots move down.
  const int last_slot = int(s.images.size()) - 1;
  if (n < last_slot) {
    const bool replace = modes_state().image_format_level != kImageFormatLevel;
    for (int i = n; i < last_slot; ++i) s.images[size_t(i)] = std::move(s.images[size_t(i + 1)]);
    s.images[size_t(last_slot)] = views::ImageRecord{};
    for (views::ImageRecord& moved : s.images)
      if (moved.form) renumber_form_images(*static_cast<views::FormInstance*>(moved.form), n);
    if (replace && n < s.image_count - 1) replace_windows_from(n, top);
  }
  // 7: the current image.
  if (n == last_slot) {
    s.current_image_index = int16_t(std::min<int>(s.current_image_index, s.image_count - 2));
  } else if (n < s.current_image_index || (n == s.current_image_index && n == s.image_count - 1)) {
    --s.current_image_index;
  }
  if (s.image_count > 0) --s.image_count;
  // 8.
  views::set_form_mode(0);
  return 0;
}

int clear_image_command() {
  if (!desktop_free()) {
    ui::ui_beep();
    return 0;
  }
  views::ViewsState& s = views::views_state();
  const int cur = s.current_image_index;
  if (cur < 0 || cur >= s.image_count) {
    ui::ui_beep();
    return 1;
  }
  views::ImageRecord& im = s.images[size_t(cur)];
  if (storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot)) e->active_index = -1;
  if (shows_query_table(im)) (void)delete_open_table(im.table_slot);
  else (void)remove_image(cur);
  (void)ui::sync_mode_to_top_window();
  if (s.current_image_index >= 0) {
    views::update_current_view();
    return 0;
  }
  return 1;
}

int clear_all_images() {
  if (!desktop_free()) {
    ui::ui_beep();
    return 0;
  }
  views::ViewsState& s = views::views_state();
  for (int i = 0; i < s.image_count; ++i)
    if (storage::OpenTableEntry* e = storage::open_table_entry(s.images[size_t(i)].table_slot)) e->active_index = -1;
  views::remove_all_images();
  (void)ui::sync_mode_to_top_window();
  return 0;
}

int show_message_forward(std::string_view text) { return views::view_text(text); }

uint64_t open_tables_memory_total() {
  uint64_t total = 0;
  for (int i = 0; i < storage::open_table_capacity(); ++i) {
    const storage::OpenTableEntry* e = storage::open_table_entry(int16_t(i));
    if (!e) continue;
    total += e->header.capacity() + e->fields.capacity() * sizeof(storage::FieldDescriptor) +
             e->memo_temp_buffer.capacity() + e->memo_block0.capacity() + e->memo_read_data.capacity() +
             e->field_checks.capacity() + e->name.capacity();
  }
  const views::ViewsState& s = views::views_state();
  for (const views::ImageRecord& im : s.images) {
    if (im.table_slot < 0) continue;
    total += im.columns.capacity() * sizeof(views::ImageColumn) + im.work_block.capacity() +
             im.record_buffer.capacity() + im.edit_buffer.capacity() + im.prior_buffer.capacity() +
             im.key_view_buffer.capacity() + im.saved_key.capacity();
  }
  return total;
}

}  // namespace modes
