// modes/edit_mode.cpp: entering Edit (modes/edit_mode.h): the images made
// fit for editing (one image per table), every table locked and marked, and
// the loop's set-up. The key loop itself: modes/edit_mode_loop.cpp.
//
// Entering is all or nothing: every table lock is placed before any table
// is changed, so a lock that another user refuses half-way leaves every
// table as it was, with the locks already taken given back.
#include "modes/edit_mode.h"

#include <vector>

#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/undo_log.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/table_locks.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "system/window_order.h"
#include "ui/desktop_loop.h"
#include "ui/ui_services.h"
#include "views/form_instances.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/table_view.h"
#include "views/val_file.h"
#include "views/views_state.h"

namespace modes {

namespace {

constexpr int kQueryFormNumber = 100;

views::ViewsState& vs() { return views::views_state(); }
uint8_t interface_mode() { return sys::system_state().startup.interface_mode; }

bool is_query_image(const views::ImageRecord& im) { return im.form_number > kQueryFormNumber; }

// A data image whose table is open.
storage::OpenTableEntry* data_table_of(const views::ImageRecord& im) {
  if (im.table_slot < 0 || is_query_image(im)) return nullptr;
  return storage::open_table_entry(im.table_slot);
}

// The images taken into Edit: each data image's open ".DB" table, once.
std::vector<int16_t> edited_tables() {
  std::vector<int16_t> out;
  for (int i = 0; i < vs().image_count; ++i) {
    const views::ImageRecord& im = vs().images[size_t(i)];
    if (!data_table_of(im) || !table_has_db_extension(im.table_slot)) continue;
    bool seen = false;
    for (int16_t t : out) seen = seen || t == im.table_slot;
    if (!seen) out.push_back(im.table_slot);
  }
  return out;
}

// Step 2: of several data images of one table only the first stays. The
// current image's table stays current. true when an image went.
bool drop_duplicate_images() {
  const int current = vs().current_image_index;
  const int16_t current_table =
      current >= 0 && current < vs().image_count ? vs().images[size_t(current)].table_slot : int16_t(-1);
  bool removed = false;
  for (int i = 0; i < vs().image_count;) {
    const views::ImageRecord& im = vs().images[size_t(i)];
    bool earlier = false;
    if (data_table_of(im))
      for (int j = 0; j < i && !earlier; ++j) {
        const views::ImageRecord& other = vs().images[size_t(j)];
        earlier = data_table_of(other) && other.table_slot == im.table_slot;
      }
    if (!earlier) {
      ++i;
      continue;
    }
    (void)remove_image(i);
    removed = true;
  }
  if (!removed) return false;
  const int back = first_image_of_table(current_table);
  if (back >= 0) vs().current_image_index = int16_t(back);
  if (vs().form_view_flag) views::leave_form_view();
  return true;
}

// Step 3, first half: a full lock on every table before any is changed.
// A refusal (the lock service has named the holder) gives back the locks
// already placed.
bool lock_every_table(const std::vector<int16_t>& tables) {
  for (size_t i = 0; i < tables.size(); ++i) {
    const storage::OpenTableEntry* e = storage::open_table_entry(tables[i]);
    if (storage::share::place_table_lock(e->lock_slot, storage::share::kLetterFull) == 0) continue;
    for (size_t j = 0; j < i; ++j)
      (void)storage::share::release_table_lock(storage::open_table_entry(tables[j])->lock_slot,
                                               storage::share::kLetterFull);
    return false;
  }
  return true;
}

// Step 3, second half: each table in its own order, its checks read, marked
// as being edited (in memory only: the mark never reaches the file) and, when
// empty, given one blank record through the undo log.
bool mark_tables_for_edit(const std::vector<int16_t>& tables, bool coedit) {
  bool added = false;
  for (int16_t t : tables) {
    storage::OpenTableEntry* e = storage::open_table_entry(t);
    if (!coedit) e->active_index = -1;
    views::read_val_file(t);
    if (coedit) continue;
    e->header[storage::kHdrCountsStale] = 1;
    if (storage::table_record_count(t) != 0) continue;
    const std::vector<uint8_t> blank(storage::table_record_size(t), 0);
    if (append_record_logged(t, blank.data()) == 0) added = true;
  }
  return added;
}

// Step 4: every data image in the table's own order, on a record.
bool put_images_on_a_record() {
  bool changed = false;
  for (int i = 0; i < vs().image_count; ++i) {
    views::ImageRecord& im = vs().images[size_t(i)];
    if (!data_table_of(im)) continue;
    im.view_index = -1;
    if (im.current_record != 0 || storage::table_record_count(im.table_slot) == 0) continue;
    im.current_record = 1;
    im.current_column = 1;
    im.first_shown = 1;
    views::redraw_image(i);
    changed = true;
  }
  return changed;
}

// Every table the images show is marked as being edited: DO-IT! and Cancel
// take the mark away with the lock.
bool tables_in_edit() {
  const std::vector<int16_t> tables = edited_tables();
  for (int16_t t : tables)
    if (storage::open_table_entry(t)->header[storage::kHdrCountsStale] != 1) return false;
  return !tables.empty();
}

}  // namespace

EditModeState& edit_mode() { return modes_state().edit; }

sys::HookList edit_mode_hook_list() {
  const EditModeHooks& h = edit_mode().hooks;
  const char* p = "edit_mode";
  return {DUV_HOOK(p, h, data_entry_do_it), DUV_HOOK(p, h, create_table_do_it), DUV_HOOK(p, h, restructure_run)};
}

int prepare_images_for_edit() {
  const bool coedit = interface_mode() == kCoEditMode;
  bool changed = drop_duplicate_images();
  const std::vector<int16_t> tables = edited_tables();
  if (!coedit && !lock_every_table(tables)) return kPrepareLockRefused;
  changed = mark_tables_for_edit(tables, coedit) || changed;
  if (coedit) return changed ? kPrepareChanged : kPrepareUnchanged;
  changed = put_images_on_a_record() || changed;
  return changed ? kPrepareChanged : kPrepareUnchanged;
}

void edit_loop_prepare() {
  for (int i = 0; i < vs().image_count; ++i) {
    views::ImageRecord& im = vs().images[size_t(i)];
    if (!data_table_of(im)) continue;
    // An earlier session's DO-IT! or Cancel left the image "ended"; this
    // session starts it afresh, so its record marker shows at once.
    if (im.edit_state == kEditStateEnded) im.edit_state = views::kEditStateNone;
    im.seen_stamps[0] = int32_t(storage::share::table_change_stamp(im.table_slot));
    im.seen_stamps[1] = int32_t(storage::share::table_change_stamp2(im.table_slot));
    views::read_val_file(im.table_slot);
    if (im.current_record != 0 || im.kind == views::kImageHiddenDetail) continue;
    if (storage::table_record_count(im.table_slot) == 0) continue;
    im.current_record = 1;
    im.current_column = 1;
    im.first_shown = 1;
    views::redraw_image(i);
  }
  if (!vs().form_view_flag) return;
  views::FormInstance* f = views::form_view_state().active_form;
  if (!f || f->current_record != 0 || f->image < 0 || f->image >= vs().image_count) return;
  // A form standing on no record starts on the first, and a linked detail
  // gets its first record with the master's link values.
  vs().images[size_t(f->image)].current_record = 1;
  f->current_record = 1;
  f->first_shown = 1;
  f->group_first = 1;
  f->group_count = 1;
  if (storage::OpenTableEntry* e = storage::open_table_entry(f->table)) e->record_number = 1;
  if (f->detail_number != 0 && f->link_count > 0) {
    (void)ui::call_service(modes_state().movement.append_detail_record, int(f->image));
    f->current_field = 1;
  }
}

void edit_mode_enter() {
  if (interface_mode() == kDataEntryMode) {
    sys::set_interface_mode(kDataEntryMode);
    ui::show_mode_menu(kDataEntryMode);
    return;
  }
  // FormEdit is Edit entered from a form: the loop runs in Edit's mode.
  if (interface_mode() == kFormEditMode) sys::set_interface_mode(kEditMode);
  int prepared = kPrepareUnchanged;
  if (!tables_in_edit()) {
    prepared = prepare_images_for_edit();
    if (prepared == kPrepareLockRefused) {
      sys::set_interface_mode(kMainMode);
      return;
    }
  }
  vs().edit_session = true;
  const int image = vs().current_image_index;
  const int table = image >= 0 && image < vs().image_count ? vs().images[size_t(image)].table_slot : -1;
  ui::call_service(main_mode().hooks.close_memo_sessions, -1, -1);
  if (prepared == kPrepareChanged && image >= 0 && image < vs().image_count) {
    const views::ImageRecord& im = vs().images[size_t(image)];
    const int16_t w = vs().form_view_flag && im.form_window >= 0 ? im.form_window : im.window;
    if (w >= 0) sys::raise_window(w, false);
  }
  (void)edit_mode_loop(table);
}

}  // namespace modes
