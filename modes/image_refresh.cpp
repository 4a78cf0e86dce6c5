// modes/image_refresh.cpp: the refresh of images after other users' changes
// (interfaces in image_refresh.h). The sharing engine re-reads the headers
// (storage::share::table_resync and table_reload read the files past the
// page cache, since a shared table's files are uncached, and drop the block
// cache of the table and its indexes); here the image finds its record
// again and is redrawn.
#include "modes/image_refresh.h"

#include <algorithm>
#include <cstring>

#include "modes/main_mode.h"
#include "storage/logical_file.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/image_position.h"
#include "storage/share/lock_area.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/message_box.h"
#include "system/system_state.h"
#include "system/window_write.h"
#include "views/field_editor.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes {

namespace {

namespace share = storage::share;

constexpr uint8_t kQueryFormNumber = 100;  // form numbers above it are query forms
// CoEdit record states of a new record being inserted; the second stays one
// past the last record.
constexpr uint8_t kRecordNewHeld = 2, kRecordNewAtEnd = 4;

bool g_in_progress = false;
bool g_record_news = false;  // 666 or 667 was shown by the refresh under way

views::ViewsState& vs() { return views::views_state(); }
int interface_mode() { return sys::system_state().startup.interface_mode; }

views::FormInstance* form_of(const views::ImageRecord& im) { return static_cast<views::FormInstance*>(im.form); }

// The images the sweep visits: the desktop's, and in form view the hidden
// slots of the current multi-table form's details above them.
int image_limit() {
  int n = vs().image_count;
  const int cur = vs().current_image_index;
  if (!vs().form_view_flag || cur < 0 || cur >= vs().image_count) return n;
  if (const views::FormInstance* f = form_of(vs().images[size_t(cur)]))
    for (const views::FormInstance& d : f->details) n = std::max(n, d.image + 1);
  return std::min(n, int(vs().images.size()));
}

views::ImageRecord* image_at(int i) {
  return i >= 0 && i < image_limit() ? &vs().images[size_t(i)] : nullptr;
}

bool is_query_image(const views::ImageRecord& im) { return im.form_number > kQueryFormNumber; }

// What a refresh stands on: the image, its table and its entry with the
// sharing engine (none for a hidden detail slot), for a shared data image.
struct Target {
  views::ImageRecord* im = nullptr;
  int16_t table = -1;
  share::CoeditImage* ci = nullptr;
};

bool shared_target(int image, Target* out) {
  views::ImageRecord* im = image_at(image);
  if (!im || im->table_slot < 0 || is_query_image(*im) || share::shared_table_slot(im->table_slot) < 0) return false;
  *out = Target{im, im->table_slot, share::coedit_image(im->lock_entry)};
  return true;
}

// The stamps the image saw last: the sharing engine's copy is the one its
// own posts keep up to date.
void image_stamps(const Target& t, uint32_t* a, uint32_t* b) {
  *a = t.ci ? t.ci->stamp1 : uint32_t(t.im->seen_stamps[0]);
  *b = t.ci ? t.ci->stamp2 : uint32_t(t.im->seen_stamps[1]);
}

void store_stamps(const Target& t) {
  const uint32_t a = share::table_change_stamp(t.table), b = share::table_change_stamp2(t.table);
  t.im->seen_stamps[0] = int32_t(a);
  t.im->seen_stamps[1] = int32_t(b);
  if (t.ci) t.ci->stamp1 = a, t.ci->stamp2 = b;
}

// The table's headers brought in line with its files when they changed since
// the image's stamps: 1 re-read, 0 nothing changed for the image, -1 a read
// failed (internal error 10102). A dead writer's half-done write-back is put
// back first (table_resync); when that found the file as memory holds it,
// the image is still behind and the headers are read again all the same.
int bring_headers_in_line(const Target& t) {
  const int r = share::table_resync(t.table);
  if (r < 0) {
    views::view_internal_error(kErrRefreshHeaderRead);
    return -1;
  }
  uint32_t a, b;
  image_stamps(t, &a, &b);
  if (a == share::table_change_stamp(t.table) && b == share::table_change_stamp2(t.table)) return 0;
  if (r == 0 && share::table_reload(t.table) < 0) {
    views::view_internal_error(kErrRefreshHeaderRead);
    return -1;
  }
  return 1;
}

int32_t record_count(int16_t table) { return int32_t(storage::table_record_count(table)); }
bool keyed(int16_t table) { return storage::open_table_entry(table)->primary_index >= 0; }

// The sharing engine's image follows the view's before it finds its record.
void share_image_follows(const Target& t) {
  if (!t.ci) return;
  t.ci->current_record = t.im->current_record;
  t.ci->first_shown = std::max(1, t.im->first_shown);
  t.ci->rows_shown = t.im->rows_shown;
}

// The table on record n and, unless the image holds its record for editing,
// the record copied into the image's buffers.
void take_record(const Target& t, int32_t n) {
  if (n < 1 || n > record_count(t.table)) return;
  if (t.ci && !t.im->record_held) {
    (void)share::coedit_show_record(t.im->lock_entry, n);
    if (t.ci->record.size() == t.im->record_buffer.size())
      std::copy(t.ci->record.begin(), t.ci->record.end(), t.im->record_buffer.begin());
    return;
  }
  if (storage::goto_record_number(t.table, n) != storage::kMoveDone || t.im->record_held) return;
  if (const uint8_t* rec = storage::refresh_record_pointer(t.table))
    std::memcpy(t.im->record_buffer.data(), rec,
                std::min<size_t>(t.im->record_buffer.size(), storage::table_record_size(t.table)));
  if (t.ci) t.ci->current_record = n;
}

// A table without key: the record numbers mapped through the image's lock
// window (other users' inserts and deletes shifted it); message 667 or 666
// when the current image's own record went or changed.
int32_t refind_unkeyed(const Target& t, bool current, int* message) {
  const int32_t count = record_count(t.table);
  views::ImageRecord& im = *t.im;
  if (!t.ci) return std::min(im.current_record, count);
  const uint16_t number = t.ci->image_number;
  if (current && im.current_record > 0) {
    const int state = share::image_record_lock_state(im.lock_entry, number, uint32_t(im.current_record));
    *message = state == -3 ? kMsgOwnRecordDeleted : state == -2 ? kMsgOwnRecordChanged : 0;
  }
  if (im.record_in_hand > 0)
    im.record_in_hand = std::min(
        int32_t(share::map_record_through_lock_window(im.lock_entry, number, uint32_t(im.record_in_hand))), count);
  // Puts the table back on the image's record through the same window.
  (void)share::reposition_image_record(im.lock_entry);
  return t.ci->current_record;
}

// A keyed table: the record found by the key in the image's record buffer
// (the nearest record when the key went: 667; 666 when it changed). -1 when
// the index could not be searched (internal error 10048).
int32_t refind_keyed(const Target& t, bool current, int* message) {
  views::ImageRecord& im = *t.im;
  const int32_t count = record_count(t.table);
  im.record_in_hand = 0;
  if (im.current_record < 1 || im.record_buffer.size() < storage::table_record_size(t.table))
    return std::min(im.current_record, count);
  int32_t n = 1;
  const int found = share::coedit_find_key(t.table, im.record_buffer.data(), &n);
  if (found < 0) {
    views::view_internal_error(kErrRefreshKeySearch);
    return -1;
  }
  if (current && found == 0) *message = kMsgOwnRecordDeleted;
  if (current && found == 1) {
    const uint8_t* rec = storage::refresh_record_pointer(t.table);
    if (rec && std::memcmp(rec, im.record_buffer.data(), storage::table_record_size(t.table)) != 0)
      *message = kMsgOwnRecordChanged;
  }
  return std::min(n, count);
}

// In form view, the detail of the current image's form that image i shows
// (a hidden slot or a desktop image the detail took); null for none.
views::FormInstance* current_form_detail_of(int image) {
  const int cur = vs().current_image_index;
  if (!vs().form_view_flag || cur < 0 || cur >= vs().image_count) return nullptr;
  views::FormInstance* f = form_of(vs().images[size_t(cur)]);
  if (!f) return nullptr;
  for (views::FormInstance& d : f->details)
    if (d.image == image) return &d;
  return nullptr;
}

// A detail of the current multi-table form shown beside the current image:
// linked to its master again, on the table's record.
int32_t relink_detail(views::ImageRecord& im, views::FormInstance& d, int32_t n) {
  views::FormInstance* master = views::master_form_of(&d);
  if (!master || master == &d) return n;
  const uint8_t field = d.current_field;
  (void)views::link_detail_form(*master, d);
  d.current_field = field;
  if (im.record_held && (im.record_state == kRecordNewHeld || im.record_state == kRecordNewAtEnd)) ++d.group_count;
  return storage::open_table_entry(im.table_slot)->record_number;
}

}  // namespace

bool refresh_in_progress() { return g_in_progress; }

int image_is_current_form_detail(const views::FormInstance* form) {
  const int cur = vs().current_image_index;
  if (!form || cur < 0 || cur >= vs().image_count) return 0;
  const views::FormInstance* f = form_of(vs().images[size_t(cur)]);
  if (!f) return 0;
  for (const views::FormInstance& d : f->details)
    if (&d == form) return 1;
  return 0;
}

int any_image_refresh_pending() {
  const int cur = vs().current_image_index;
  if (cur < 0 || cur >= vs().image_count) return 0;
  const views::ImageRecord& im = vs().images[size_t(cur)];
  if (views::image_refresh_marked(im)) return 1;
  const views::FormInstance* f = form_of(im);
  if (!vs().form_view_flag || !f) return 0;
  for (const views::FormInstance& d : f->details)
    if (const views::ImageRecord* di = image_at(d.image); di && views::image_refresh_marked(*di)) return 1;
  return 0;
}

int refresh_table_if_changed(int16_t table, uint32_t stamp, uint32_t stamp2) {
  const int slot = share::shared_table_slot(table);
  if (!storage::open_table_entry(table) || slot < 0) return 0;
  // The stamps on disk are only worth reading under the slot lock: a writer
  // between our look and our re-read would be missed.
  if (share::table_lock_nested(slot) != 0) {
    views::view_internal_error(kErrRefreshSlotLock);
    return 0;
  }
  int r = share::table_resync(table);
  if (r == 0 && (share::table_change_stamp(table) != stamp || share::table_change_stamp2(table) != stamp2))
    r = share::table_reload(table);
  (void)share::table_unlock_nested(slot);
  if (r < 0) views::view_internal_error(kErrRefreshHeaderRead);
  return 0;
}

int resync_image_with_table(int image) {
  Target t;
  if (!shared_target(image, &t) || bring_headers_in_line(t) != 1) return 0;
  views::ImageRecord& im = *t.im;
  im.current_record = std::min(im.current_record, record_count(t.table));
  share_image_follows(t);
  take_record(t, im.current_record);
  store_stamps(t);
  return 1;
}

int refresh_image_after_change(int image) {
  Target t;
  if (!shared_target(image, &t) || bring_headers_in_line(t) != 1) return kImageNotRefreshed;
  views::ImageRecord& im = *t.im;
  const bool current = image == vs().current_image_index;
  share_image_follows(t);
  store_stamps(t);
  int message = 0;
  int32_t n = keyed(t.table) ? refind_keyed(t, current, &message) : refind_unkeyed(t, current, &message);
  if (n < 0) return kImageNotRefreshed;
  const int32_t count = record_count(t.table);
  if (!(interface_mode() == kCoEditMode && im.record_held)) n = std::min(n, count);
  views::FormInstance* detail = current ? nullptr : current_form_detail_of(image);
  if (detail) n = relink_detail(im, *detail, n);
  views::FormInstance* f = detail ? detail : form_of(im);
  if (im.record_held && im.record_state == kRecordNewAtEnd) n = count + 1;
  im.current_record = n;
  if (f) f->current_record = n;
  take_record(t, n);
  (void)views::scroll_to_current_record(image);
  if (t.ci && !keyed(t.table)) {
    share_image_follows(t);
    if (share::image_move_lock_window(im.lock_entry) != 0) {
      views::view_internal_error(kErrRefreshLockWindow);
      return kImageNotRefreshed;
    }
  }
  if (message) {
    (void)views::view_msg(message);
    g_record_news = true;
  }
  views::set_image_refresh_mark(im);
  return kImageRefreshed;
}

int finish_image_refresh() {
  const int cur = vs().current_image_index;
  if (cur < 0 || cur >= vs().image_count) return 1;
  views::ImageRecord& im = vs().images[size_t(cur)];
  views::FormInstance* f = form_of(im);
  const bool form_view = vs().form_view_flag && f;
  bool drew = false;
  if (form_view) {
    for (views::FormInstance& d : f->details) {
      views::ImageRecord* di = image_at(d.image);
      if (!di || !views::image_refresh_marked(*di)) continue;
      views::clear_image_refresh_mark(*di);
      d.current_record = di->current_record;
      if (d.detail_page == f->current_page) views::redraw_form_values(d, 0);
      drew = true;
    }
    if (views::image_refresh_marked(im)) {
      views::clear_image_refresh_mark(im);
      f->current_record = im.current_record;
      views::redraw_form(*f, 2);
      drew = true;
    }
  } else if (views::image_refresh_marked(im)) {
    const int mode = interface_mode();
    if (mode == kEditMode || mode == kCoEditMode) views::hide_record_marker();
    views::clear_image_refresh_mark(im);
    views::redraw_image(cur);
    drew = true;
  }
  if (!drew) return 1;
  views::show_record_position();
  views::update_current_view();
  // A field in the editor keeps its cursor: in a table view on the row the
  // record now stands on.
  if (views::FieldEditorState& e = views::field_editor(); e.editor_holds_field) {
    views::CurrentFieldText place;
    if (!form_view && views::current_field_display_text(&place)) e.area_row = int16_t(place.row);
    views::place_edit_cursor();
  }
  return 0;
}

int refresh_changed_images() {
  const int mode = interface_mode();
  if (mode != kMainMode && mode != kCoEditMode) return 1;
  g_in_progress = true;
  const int limit = image_limit();
  int first = 0;
  while (first < limit && is_query_image(vs().images[size_t(first)])) ++first;
  if (first >= limit) {
    g_in_progress = false;
    return 1;
  }
  const int16_t output = sys::system_state().draw.output.slot;
  const bool pending = any_image_refresh_pending() != 0;
  g_record_news = false;
  if (pending) (void)views::view_msg(kMsgRefreshPending);
  for (int i = first; i < limit; ++i) {
    const int16_t table = vs().images[size_t(i)].table_slot;
    if (table < 0) continue;
    const int slot = share::shared_table_slot(table);
    if (slot < 0) continue;  // nobody else changes it
    // The sharing engine retries a busy lock for its full period first.
    if (share::table_lock_nested(slot) != 0) {
      views::view_internal_error(kErrRefreshSlotLock);
      continue;
    }
    (void)refresh_image_after_change(i);
    (void)share::table_unlock_nested(slot);
  }
  const int r = finish_image_refresh();
  // Only the waiting message goes: a message about the user's own record stays.
  if (r == 0 && pending && !g_record_news) sys::clear_message();
  g_in_progress = false;
  if (output >= 0) sys::select_output_window(output);
  return r;
}

}  // namespace modes
