// views/image_windows.cpp: the windows of images (views/image_windows.h).
// An image has a table window and, while shown through its form, a form
// window; the form view flag says which of the current image's is in use.
// The slot after the desktop images at the end of the image array (the
// special tables' image) answers for its windows as results 3 and 4.
#include "views/image_windows.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/image_position.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_groups.h"
#include "system/window_order.h"
#include "ui/ui_services.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/highlights.h"
#include "views/image_helpers.h"
#include "views/image_actions.h"
#include "views/image_desktop.h"
#include "views/images.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace views {

namespace {

// Marks a table mode: return_to_image_window joins it with the editing number, so 3 gives 0x83, or
// 131.
constexpr int kTableModeFlag = 0x80;

ViewsState& vs() { return views_state(); }

// slot_at reaches the whole array, including the slot behind the desktop images; image_at only the
// desktop images below image_count. Both give null for -1, the value of no current image.
ImageRecord* slot_at(int i) { return i >= 0 && size_t(i) < vs().images.size() ? &vs().images[size_t(i)] : nullptr; }
ImageRecord* image_at(int i) { return i < vs().image_count ? slot_at(i) : nullptr; }
constexpr const char* kTextFormToggleCantUse = "Form toggle can't be used here";

int last_slot() { return int(vs().images.size()) - 1; }

FormInstance* form_of(ImageRecord& im) { return static_cast<FormInstance*>(im.form); }
FormInstance* active_form() { return form_view_state().active_form; }

int mode() { return sys::system_state().startup.interface_mode; }

template <typename F, typename... A>
auto call(F f, const char* name, A... a) {
  // An empty hook is reported by name and the call yields a zero value of its return type, so
  // callers go on without testing the hook themselves.
  if (!f) (void)sys::hook_unfilled(name);
  return f ? f(a...) : decltype(f(a...))();
}

// The image of the active form: the master's image, or the detail's own.
ImageRecord* active_form_image() {
  // With a detail active this is the detail's image, which need not be the current one.
  FormInstance* f = active_form();
  return f && f->image >= 0 ? slot_at(f->image) : nullptr;
}

// Leaving a multi-table form while one of its records is being edited would
// carry the edit off: message 602 refuses it.
bool multi_table_record_in_edit(bool by_lock_state) {
  const int cur = vs().current_image_index;
  ImageRecord* im = image_at(cur);
  ImageRecord* a = active_form_image();
  if (!im || !a || !form_of(*im) || form_of(*im)->details.empty()) return false;
  // The lock-state test serves a move to another image, where a record merely locked is enough to
  // refuse. The other test serves the way back to the image's own table window and refuses only a
  // held record that was changed.
  const bool held = by_lock_state ? a->record_lock_state != 0 : a->record_changed != 0 && a->record_held != 0;
  if (!held) return false;
  (void)view_msg(kMsgMultiTableEdit);
  return true;
}

void bring_shared_image_in_line(int i) {
  const ImageRecord& im = vs().images[size_t(i)];
  // Only an image of a shared table with a lock entry and a real record (they count from 1)
  // follows the table. A held record stays where it is, since moving would take the user off the
  // record being worked on.
  if (im.table_slot < 0 || storage::share::shared_table_slot(im.table_slot) < 0 || im.lock_entry < 0 ||
      im.record_held || im.current_record < 1)
    return;
  constexpr SharedFollowErrors kErrors{kInternalActivateLock, kInternalActivateLock, kInternalActivateLock};
  (void)follow_shared_table(i, kErrors);
}

void make_current(int i) {
  vs().current_image_index = int16_t(i);
  ImageRecord& im = vs().images[size_t(i)];
  // The table entry has one active index while each image has its own view index, so it must be
  // set again whenever the current image changes, or records would be read in another image's
  // order.
  if (storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot)) e->active_index = im.view_index;
}

void position_on_image(int image) {
  call(form_view_hooks().position_table_on_image, "form_view.position_table_on_image", image);
}

// The form of image i shown in its form window: the form view entered
// for it (the multi-table edit check, its details, the form drawn whole as
// the active form).
int show_form_of(int i) {
  make_current(i);
  // Entering can report success without form view being on; only both together count as the form
  // being shown.
  return enter_form_view(i) == kFormEntered && vs().form_view_flag ? kActivatedForm : kActivateRefused;
}

// The search goes from the current image's own windows to all desktop images and then to the slot
// behind them. Each edit check runs before the form view is left, so a refusal by it leaves the
// current image and its form in place.
int activate(int window) {
  const int cur = vs().current_image_index;
  ImageRecord* c = image_at(cur);
  // Null with no current image, and also when the slot behind the desktop images is current; the
  // search then starts with the loop.
  if (c) {
    if (vs().form_view_flag && form_of(*c)) form_of(*c)->record_to_restore = form_of(*c)->current_record;
    bring_shared_image_in_line(cur);
    if (window == c->window) {
      if (vs().form_view_flag) {
        if (multi_table_record_in_edit(false)) return kActivateRefused;
        leave_form_view();
      }
      return kActivatedTable;
    }
    // The active form may be a detail with a window of its own. It is in use already, so the table
    // is only positioned again.
    if (vs().form_view_flag && active_form() && window == active_form()->window) {
      position_on_image(cur);
      return kActivatedForm;
    }
  }
  // The current image is not skipped: its form window, chosen while its table view is in use, is
  // found here.
  for (int i = 0; i < vs().image_count; ++i) {
    ImageRecord& im = vs().images[size_t(i)];
    // The form window number counts only while the image has a form; without one it may be left
    // over.
    const bool table = window == im.window, form = window == im.form_window && im.form;
    if (!table && !form) continue;
    if (vs().form_view_flag) {
      if (multi_table_record_in_edit(true)) return kActivateRefused;
      // The old form is left while its image is still the current one; make_current comes after.
      leave_form_view();
    }
    if (table) {
      make_current(i);
      return kActivatedTable;
    }
    return show_form_of(i);
  }
  ImageRecord* last = slot_at(last_slot());
  // The test on image_count keeps a desktop image that fills the last slot from being taken for
  // the special one.
  if (last && last_slot() >= vs().image_count) {
    if (window == last->window) {
      vs().current_image_index = int16_t(last_slot());
      return kActivatedLast;
    }
    if (window == last->form_window && last->form) {
      // Shown already: its details hold their locks once.
      const bool shown = vs().form_view_flag && cur == last_slot();
      // Set only after shown has compared the old index; the other way round, shown would be true
      // whenever form view is on and the locks would not be taken.
      vs().current_image_index = int16_t(last_slot());
      set_form_mode(1);
      if (!shown) set_detail_view_locks(last_slot(), true);
      return kActivatedLastForm;
    }
  }
  return kActivateRefused;
}

void redraw_after_activation(int result) {
  const int cur = vs().current_image_index;
  ImageRecord* im = slot_at(cur);
  // slot_at and not image_at, because the current image may be the slot behind the desktop images.
  if (!im) return;
  if (vs().form_view_flag) {
    // For the slot behind the desktop images the form is not drawn again here; only its highlight
    // is refreshed.
    if (result != kActivatedLast && result != kActivatedLastForm && form_of(*im)) redraw_form(*form_of(*im), 1);
    refresh_current_highlight(kForgetHighlight);
  } else {
    const bool highlights = im->record_highlight != 255 || im->field_highlight != 255;
    // Rows need drawing again only when an edit session or a highlight colour can have changed
    // their look; otherwise updating the view is enough.
    if (vs().edit_session || highlights) {
      redraw_image_if_open(cur);
      refresh_current_highlight(kForgetHighlight);
    }
    update_image_view(cur);
  }
  show_record_position();
}

bool edit_session_runs() { return vs().edit_session; }

void close_form_window_of(int image) {
  // Left first, so that form view is no longer using the form when it is freed.
  leave_form_view();
  free_image_form(image);
}

// Only the temporary table of a query image (its name holds ".@") goes with
// its family; any other table of an image stays on disk.
bool temporary_query_table(const ImageRecord& im) {
  if (im.form_number <= 100) return false;
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  return e && storage::is_query_image_name(e->name);
}

// Case is ignored letter by letter. The casts matter because tolower is undefined for negative
// char values.
bool names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Gives an empty string when no table field is current. In a table of 3 fields the record-number
// column carries field 4, fails the last test and has no name.
std::string current_field_name() {
  ImageRecord* im = image_at(vs().current_image_index);
  if (!im) return {};
  const storage::OpenTableEntry* e = nullptr;
  int field = 0;
  if (vs().form_view_flag && active_form()) {
    FormInstance& f = *active_form();
    e = storage::open_table_entry(f.table);
    // current_field counts the form's entries from 1, while current_column below indexes the
    // columns from 0, where the record number stands.
    if (f.current_field >= 1 && size_t(f.current_field) <= f.entries.size()) field = f.entries[f.current_field - 1].field;
  } else {
    e = storage::open_table_entry(im->table_slot);
    if (size_t(im->current_column) < im->columns.size()) field = im->columns[size_t(im->current_column)].field;
  }
  if (!e || field < 1 || size_t(field) > e->fields.size()) return {};
  return e->fields[size_t(field - 1)].name;
}

}  // namespace

ImageWindowHooks& image_window_hooks() { return views_state().image_window_hooks; }

// The list is written by hand, so a hook added to the structure appears in it only when it is
// named here as well.
sys::HookList image_window_hook_list() {
  const ImageWindowHooks& h = image_window_hooks();
  return {DUV_HOOK("image_windows", h, coedit_post_current),    DUV_HOOK("image_windows", h, coedit_leave_record),
          DUV_HOOK("image_windows", h, coedit_insert_blank_record),
          DUV_HOOK("image_windows", h, cancel_edit_session),    DUV_HOOK("image_windows", h, release_shared_records),
          DUV_HOOK("image_windows", h, rotate_current_column),  DUV_HOOK("image_windows", h, remove_image),
          DUV_HOOK("image_windows", h, delete_open_table),      DUV_HOOK("image_windows", h, password_confirm_menu),
          DUV_HOOK("image_windows", h, return_to_main_mode),
          DUV_HOOK("image_windows", h, redraw_field_types_help)};
}

int activate_image_window(int window, int redraw) {
  if (window < 0) return kActivateRefused;
  const int result = activate(window);
  if (result != kActivateRefused && redraw) redraw_after_activation(result);
  return result;
}

// Returns 0 when something was closed, 1 when the close was declined and -1 when the window could
// not be activated. Activating first makes the window's image the current one, so the steps below
// need only the current index.
int close_image_window(int window) {
  const int r = activate_image_window(window, 0);
  if (r == kActivateRefused) return -1;
  ImageWindowHooks& h = image_window_hooks();
  // Read after the activation, which may have changed it.
  const int cur = vs().current_image_index;
  // Tested before the kind of window, so in this mode a form window takes its whole image with it
  // and the main mode returns.
  if (mode() == kPasswordMode) {
    if (call(h.password_confirm_menu, "image_windows.password_confirm_menu") != kPasswordCloseChoice) return 1;
    close_form_window_of(cur);
    call(h.remove_image, "image_windows.remove_image", cur);
    call(h.return_to_main_mode, "image_windows.return_to_main_mode");
    return 0;
  }
  // Only the form goes; the image and its table window stay, so an edit session is no obstacle.
  if (r == kActivatedForm) {
    close_form_window_of(cur);
    return 0;
  }
  // The table window of the slot behind the desktop images closes even during an edit session. Its
  // form window is a different result and falls through to the session test.
  if (r == kActivatedLast) {
    call(h.remove_image, "image_windows.remove_image", cur);
    return 0;
  }
  // Removing an image under a running edit session is refused with a beep, except from lookup
  // help.
  if (edit_session_runs() && !vs().in_lookup_help) {
    ui::ui_beep();
    return 1;
  }
  call(h.remove_image, "image_windows.remove_image", cur);
  return 0;
}

// The edit session is ended before anything is removed, while its images and tables still exist.
void remove_all_images() {
  ImageWindowHooks& h = image_window_hooks();
  if (edit_session_runs()) {
    // The last table mode is asked too, since CoEdit may be running underneath another interface
    // mode.
    if (mode() == kCoEditModeNumber || sys::system_state().window_switch.last_table_mode == kCoEditModeNumber)
      call(h.release_shared_records, "image_windows.release_shared_records");
    else
      call(h.cancel_edit_session, "image_windows.cancel_edit_session");
  }
  if (vs().form_view_flag) leave_form_view();
  // From the end down, so that a removal that closes the gap does not change the indexes still to
  // be visited.
  for (int i = vs().image_count - 1; i >= 0; --i) {
    ImageRecord& im = vs().images[size_t(i)];
    if (temporary_query_table(im)) call(h.delete_open_table, "image_windows.delete_open_table", im.table_slot);
    else call(h.remove_image, "image_windows.remove_image", i);
  }
  // Set outright, so the desktop counts as empty whatever the hooks did.
  vs().current_image_index = -1;
  vs().image_count = 0;
  hide_record_marker();
}

void return_to_image_window(int image, int16_t table, int editing) {
  ImageRecord* im = slot_at(image);
  if (!im) return;
  const int shown = sys::top_desktop_window();
  const int owner = image_of_window(shown);
  const bool form = owner >= 0 && vs().images[size_t(owner)].form_window == shown;
  // The top window must belong to the image asked for. If not, the internal error is reported
  // before any mode, index or flag has changed.
  if (form ? shown != im->form_window : shown != im->window) {
    view_internal_error(form ? kInternalReturnForm : kInternalReturnTable);
    return;
  }
  // From the editor's mode the kernel would give back the last table mode:
  // the given one is made the last first.
  sys::store_last_table_mode(kTableModeFlag | editing);
  sys::set_interface_mode(kTableModeFlag | editing);
  vs().current_image_index = int16_t(image);
  sys::raise_window(shown, false);
  vs().form_view_flag = form ? 1 : 0;
  if (form && form_of(*im)) {
    FormInstance& master = *form_of(*im);
    FormInstance* target = &master;
    // The table tells which part of a multi-table form was active. A table that matches no detail
    // leaves the master active.
    if (master.table != table)
      for (FormInstance& d : master.details)
        if (d.table == table) {
          target = &d;
          break;
        }
    form_view_state().active_form = target;
    (void)update_form_view(*target, 0);
  } else {
    update_image_view(image);
  }
  refresh_current_highlight(kCurrentImage);
}

int table_window_of_raised_form(int slot) {
  const int table = table_window_of_form(slot);
  if (table == slot) return table;  // the current view's own window
  for (int i = 0; i < vs().image_count; ++i) {
    if (vs().images[size_t(i)].form_window != slot || !vs().images[size_t(i)].form) continue;
    // Shown only when the edit check passes and the image has no records. The table window is
    // returned either way.
    if (multi_table_edit_check(i) == 0 && image_record_count(i) == 0) (void)view_text(kTextFormToggleCantUse);
    break;
  }
  return table;
}

int next_image_window(int window) {
  const int n = vs().image_count;
  if (n < 2) return -1;
  for (int i = 0; i < n; ++i) {
    const ImageRecord& im = vs().images[size_t(i)];
    if (window != im.window && !(im.form && window == im.form_window)) continue;
    // The last image goes back to the one before it, not round to the first: with three images the
    // order is 0 to 1, 1 to 2 and 2 to 1. The test for fewer than two images keeps n - 2 in range.
    const ImageRecord& next = vs().images[size_t(i == n - 1 ? n - 2 : i + 1)];
    // An image without a table window is reached through its form window.
    return next.window >= 0 ? next.window : next.form_window;
  }
  return -1;
}

namespace {

// After a table view scrolled: its view index active again, the view drawn
// from its new origin and, for the current image, the cursor and highlight
// brought along.
void redraw_scrolled_table(int i) {
  ImageRecord& im = vs().images[size_t(i)];
  if (storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot)) e->active_index = im.view_index;
  draw_image_header(i);
  draw_image_rows(i, im.first_shown, 0);
  if (i == vs().current_image_index) {
    update_image_view(i);
    refresh_current_highlight(kForgetHighlight);
  }
}

// A form scrolled one way: the page offset (0 to 255) moves to the
// position, the page is painted again and the field's cursor moves with it.
void scroll_form(ImageRecord& im, uint8_t& offset, int16_t& cursor, int32_t position) {
  // The move is worked out from the clamped position, so the cursor shifts by what the page really
  // moved: from offset 10 to position 14 the change is 4 and a cursor at 12 goes to 8.
  const int change = int(std::clamp<int32_t>(position, 0, 255)) - offset;
  offset = uint8_t(offset + change);
  // Made active before painting, which would otherwise read records in another image's order.
  if (storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot)) e->active_index = im.view_index;
  paint_form_screen(*form_of(im));
  cursor = int16_t(cursor - change);
  refresh_current_highlight(kForgetHighlight);
}

}  // namespace

void scroll_image_rows(int window, int32_t position) {
  // Runs over the whole array, so the slot behind the desktop images scrolls too; slots without a
  // table are passed over.
  for (int i = 0; i < int(vs().images.size()); ++i) {
    ImageRecord& im = vs().images[size_t(i)];
    if (im.table_slot < 0) continue;
    if (window == im.window) {
      const int32_t count = image_record_count(i);
      // The scroll position counts from 0 and records from 1, so position 4 shows record 5 first.
      // An empty table has both limits at 0 and first_shown becomes 0.
      im.first_shown = std::clamp<int32_t>(position + 1, count > 0 ? 1 : 0, std::max<int32_t>(count, 0));
      // With 12 rows shown and record 5 first, the last one is 15, or the record count if that is
      // lower. Taking at least 2 rows keeps last from falling below first_shown in a tiny window.
      const int32_t last = std::min<int32_t>(count, im.first_shown + std::max<int>(im.rows_shown, 2) - 2);
      // The current record is pulled to the nearer edge of what is shown; drawing would otherwise
      // go by a record outside the view.
      if (im.current_record < im.first_shown) im.current_record = im.first_shown;
      else if (im.current_record > last) im.current_record = last;
      redraw_scrolled_table(i);
      return;
    }
    if (im.form && window == im.form_window) {
      scroll_form(im, form_of(im)->vertical_scroll, im.cursor_row, position);
      return;
    }
  }
}

void scroll_image_columns(int window, int32_t position) {
  for (int i = 0; i < int(vs().images.size()); ++i) {
    ImageRecord& im = vs().images[size_t(i)];
    if (im.table_slot < 0) continue;
    if (window == im.window) {
      const int n = int(im.columns.size()) - 1;
      if (n < 1) return;
      im.first_column = int16_t(std::clamp<int32_t>(position, 0, n));
      // At least first_column, so a first column too wide to fit still counts as visible and the
      // range is never empty.
      const int last = std::max<int>(image_last_visible_column(i, im.first_column), im.first_column);
      // Column 0 is the record number, so a view scrolled to it puts the cursor on column 1 at the
      // least.
      if (im.current_column < im.first_column) im.current_column = std::max<int16_t>(im.first_column, 1);
      else if (im.current_column > last) im.current_column = int16_t(last);
      redraw_scrolled_table(i);
      return;
    }
    if (im.form && window == im.form_window) {
      scroll_form(im, form_of(im)->horizontal_scroll, im.cursor_col, position);
      return;
    }
  }
}

void redraw_images_of_table(int16_t table) {
  // Unused images carry a negative slot as well and would match a negative table.
  if (table < 0) return;
  for (int i = 0; i < vs().image_count; ++i) {
    ImageRecord& im = vs().images[size_t(i)];
    if (im.table_slot != table) continue;
    // In form view the images that have a form get their values drawn again; those without one are
    // drawn as tables.
    if (vs().form_view_flag && im.form) {
      redraw_form_values(*form_of(im), 0);
    } else {
      redraw_image(i);
      if (i == vs().current_image_index) refresh_current_highlight(kForgetHighlight);
    }
  }
}

int desktop_is_empty() { return sys::desktop_stack_top() < 0 && vs().current_image_index < 0 ? 1 : 0; }

int eight_bytes_zero(const uint8_t* bytes) {
  for (int i = 0; i < 8; ++i)
    if (bytes[i]) return 0;
  return 1;
}

// Blank means that every byte of the record is zero; a table with record size 0 counts as blank
// too.
int record_is_blank(const uint8_t* record, int16_t table) {
  const uint16_t size = storage::table_record_size(table);
  for (uint16_t i = 0; i < size; ++i)
    if (record[i]) return 0;
  return 1;
}

int window_accepts_wait_input(int window, const char* name) {
  const WaitState& w = wait_state();
  // Both scopes must be wider than a table to let everything through; one narrower scope is enough
  // to bring in the tests below.
  if (w.level_scope > kScopeTable && w.statement_scope > kScopeTable) return 1;
  // The second half admits a detail's window, which is not necessarily a window of the current
  // image.
  const bool shown = is_current_image_window(window) ||
                     (vs().form_view_flag && active_form() && window == active_form()->window);
  if (!shown) return 0;
  // If either scope is a field, the input must name the current field, case ignored, and a null
  // name is refused. For the wider scopes being in the right window is enough.
  if (w.level_scope == kScopeField || w.statement_scope == kScopeField)
    return name && names_equal(current_field_name(), name) ? 1 : 0;
  return 1;
}

}  // namespace views
