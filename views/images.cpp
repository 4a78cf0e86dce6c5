// views/images.cpp: the kernel's questions about image windows (see
// views/images.h). Images live in ViewsState.
#include "views/images.h"

#include <algorithm>

#include "storage/share/lock_area.h"
#include "storage/share/change_notice.h"
#include "storage/table_open.h"
#include "system/view_hooks.h"
#include "views/image_helpers.h"
#include "views/form_view.h"
#include "views/form_view_internal.h"
#include "views/image_desktop.h"
#include "views/image_windows.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace views {

namespace {

// The list is bounded by image_count below, not by its own size, so entries past that count are
// never looked at in this file.
std::vector<ImageRecord>& images() { return views_state().images; }
int count() { return views_state().image_count; }

}  // namespace

int image_of_window(int slot) {
  // An image without a table window or form window stores -1 there, so a slot of -1 would
  // otherwise match the first image that lacks one.
  if (slot < 0) return -1;
  for (int i = 0; i < count(); ++i)
    if (images()[i].window == slot || images()[i].form_window == slot) return i;
  return -1;
}

// The current view's own window answers itself, so the kernel may raise and
// activate it like the table window it is; any other window answers the
// table window of the image whose form it shows.
int table_window_of_form(int slot) {
  // 0, not -1, is the answer for no table window here; an image shown just as a form therefore
  // gives 0 as well.
  if (slot < 0) return 0;
  if (is_current_image_window(slot)) return slot;
  for (int i = 0; i < count(); ++i)
    if (images()[i].form_window == slot) return images()[i].window < 0 ? 0 : images()[i].window;
  return 0;
}

// An image shown both as a table view and as a form is one record with two
// windows here; the two windows belong with each other first. Otherwise the
// neighbour in the image list, the one above (earlier) before the one below,
// and with fewer than two images there is none.
int image_companion_window(int slot) {
  const int i = image_of_window(slot);
  if (i < 0) return -1;
  const ImageRecord& self = images()[i];
  if (self.form_window == slot && self.window >= 0) return self.window;
  if (self.window == slot && self.form_window >= 0) return self.form_window;
  if (count() < 2) return -1;
  // With three images, a window of image 1 tries image 0 and then image 2; for image 0 the
  // candidate -1 is skipped and image 1 is tried.
  for (int j : {i - 1, i + 1}) {
    if (j < 0 || j >= count()) continue;
    const ImageRecord& r = images()[j];
    // A neighbour shown both ways answers with its form window; one without any window is passed
    // over.
    const int w = r.form_window >= 0 ? r.form_window : r.window;
    if (w >= 0) return w;
  }
  return -1;
}

namespace {

constexpr int kInternalRelayoutSlotLock = 5568;

// The clamp comes before the narrowing casts: a height of 300 is kept as 255, where a bare cast to
// uint8_t would wrap it to 44. Negative sizes become 0.
void take_window_size(ImageRecord& im, int inner_width, int inner_height) {
  im.rows_shown = uint8_t(std::clamp(inner_height, 0, 255));
  im.width = int16_t(std::clamp(inner_width, 0, 32767));
}

// Another user's changes are taken in before the rows are drawn again; the
// slot lock keeps the table still meanwhile.
void resync_under_slot_lock(int image) {
  // A negative slot means the table has no shared slot to lock, so there is nothing to bring up to
  // date.
  const int slot = storage::share::shared_table_slot(images()[size_t(image)].table_slot);
  if (slot < 0) return;
  // A refused lock is reported and the resync skipped; the caller goes on and draws the rows as
  // they are.
  if (storage::share::table_lock_nested(slot) != 0) {
    view_internal_error(kInternalRelayoutSlotLock);
    return;
  }
  (void)resync_shared_image(image);
  (void)storage::share::table_unlock_nested(slot);
}

}  // namespace

void grow_image_window(int slot, int inner_width, int inner_height) {
  const int i = image_of_window(slot);
  if (i < 0) return;
  take_window_size(images()[size_t(i)], inner_width, inner_height);
}

void set_relayout_active(int on) { views_state().relayout_flag = int16_t(on ? 1 : 0); }
int relayout_active() { return views_state().relayout_flag; }
void set_relayout_image(int image) { views_state().relayout_image_index = int16_t(image); }
int relayout_image() { return views_state().relayout_image_index; }

// The image index is checked against the list because -1 stands there between relayouts.
FormInstance* relayout_form() {
  const int i = relayout_image();
  if (!relayout_active() || i < 0 || i >= count()) return nullptr;
  return static_cast<FormInstance*>(images()[size_t(i)].form);
}

int relayout_form_matches(const FormInstance* form) {
  // The conditional applies to the whole "or", so the answer is 1 outside a relayout for whichever
  // form is asked about.
  return !relayout_active() || form == relayout_form() ? 1 : 0;
}

void relayout_window_images(int slot, int inner_width, int inner_height) {
  ViewsState& vs = views_state();
  FormViewState& fv = form_view_state();
  // The loop makes one image after another current so that the drawing routines work on it; these
  // three values are what the user had and are put back after the loop.
  const int16_t saved_flag = vs.form_view_flag, saved_current = vs.current_image_index;
  FormInstance* const saved_form = fv.active_form;
  set_relayout_active(1);
  for (int i = 0; i < count(); ++i) {
    ImageRecord& im = images()[size_t(i)];
    set_relayout_image(i);
    if (im.window == slot) {
      vs.form_view_flag = 0;
      take_window_size(im, inner_width, inner_height);
      // An image whose table is not open is left here altogether, its form window included; its
      // new size has been stored by then.
      if (!storage::open_table_entry(im.table_slot)) continue;
      draw_image_header(i);
      resync_under_slot_lock(i);
      draw_image_rows(i, im.first_shown, 0);
      if (i == saved_current && !saved_flag) {
        // An earlier pass of the loop may have made a form's image current, so the index is set
        // again before the cursor and record position are drawn.
        vs.current_image_index = int16_t(i);
        update_image_view(i);
        show_record_position();
      }
    }
    if (im.form && im.form_window == slot) {
      const bool current_form_view = i == saved_current && saved_flag;
      // A form page already drawn is left alone unless it is the view the user is in; an undrawn
      // page is laid out even when it is not current.
      if (im.form_page_drawn && !current_form_view) continue;
      FormInstance& f = *static_cast<FormInstance*>(im.form);
      vs.form_view_flag = 1;
      vs.current_image_index = int16_t(i);
      fv.active_form = &f;
      resize_form_view(f, inner_width, inner_height);
      show_record_position();
    }
  }
  // The relayout ends before the saved view is put back, so relayout_form_matches no longer holds
  // the last update to one form.
  set_relayout_active(0);
  set_relayout_image(-1);
  vs.form_view_flag = saved_flag;
  vs.current_image_index = saved_current;
  fv.active_form = saved_form;
  // This needs the restored form and image in place; the window compared is that of the form's
  // master, as the active form may be another one of its group.
  if (saved_flag && saved_form && form_view_detail::form_master(*saved_form)->window == slot) (void)update_form_view(*saved_form, 0);
}

void current_field_cursor(int* col, int* row) {
  const int i = views_state().current_image_index;
  if (i < 0 || i >= count()) {
    *col = 0;
    *row = 0;
    return;
  }
  *col = images()[i].cursor_col;
  *row = images()[i].cursor_row;
}

int is_current_image_window(int slot) {
  // Only one window of an image counts as current: with table window 3 and form window 5, form
  // view answers 1 for 5 and 0 for 3.
  const int i = views_state().current_image_index;
  if (i < 0 || i >= count() || slot < 0) return 0;
  const ImageRecord& r = images()[i];
  const int shown = views_state().form_view_flag ? r.form_window : r.window;
  return shown == slot ? 1 : 0;
}

int in_lookup_help() { return views_state().in_lookup_help ? 1 : 0; }

void image_drop_index_link(int16_t table) {
  for (int i = 0; i < count(); ++i) {
    ImageRecord& im = images()[size_t(i)];
    // The test for a negative slot keeps free image records, which hold -1, from matching when the
    // table passed is itself -1.
    if (im.table_slot != table || im.table_slot < 0 || im.view_index < 0) continue;
    if (storage::OpenTableEntry* e = storage::open_table_entry(table)) e->active_index = -1;
    im.view_index = -1;
    if (im.form) {
      // The index number is held both in the image record and in the form instance, so both are
      // cleared before the redraw reads either.
      im.form_index_word = -1;
      static_cast<FormInstance*>(im.form)->view_index = -1;
    }
    redraw_image(i);
  }
}

// Expects a real index slot: -1 is what a table without an active index holds, so passing -1 would
// match such a table.
bool index_in_use_by_image(int16_t x) {
  for (int i = 0; i < count(); ++i) {
    const ImageRecord& im = images()[size_t(i)];
    if (im.table_slot < 0) continue;
    const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
    if (e && e->active_index == x) return true;
  }
  return false;
}

void views_install_kernel_hooks() {
  sys::ViewHooks& h = sys::view_hooks();
  h.table_window_of_form = table_window_of_form;
  h.table_window_of_raised_form = table_window_of_raised_form;
  h.image_companion_window = image_companion_window;
  h.activate_image_window = activate_image_window;
  h.relayout_window_images = relayout_window_images;
  h.grow_image_window = grow_image_window;
  h.current_field_cursor = current_field_cursor;
  h.is_current_image_window = is_current_image_window;
  h.in_lookup_help = in_lookup_help;
  h.memo_field_in_image = memo_field_in_image;
  h.memo_field_allowed_by_wait = window_accepts_wait_input;
  h.memo_field_of_form = [](int window, int form_window, const char* name) {
    // A null name is handed on as an empty string, so the form lookup does not receive a null
    // pointer.
    return form_shows_field_named(window, form_window, name ? name : "");
  };
}

}  // namespace views
