// views/images.cpp: the kernel's questions about image windows (see
// views/images.h). Images live in ViewsState.
#include "views/images.h"

#include <algorithm>

#include "system/view_hooks.h"
#include "views/image_helpers.h"
#include "views/form_view.h"
#include "views/image_windows.h"
#include "views/views_state.h"

namespace views {

namespace {

std::vector<ImageRecord>& images() { return views_state().images; }
int count() { return views_state().image_count; }

}  // namespace

int image_of_window(int slot) {
  if (slot < 0) return -1;
  for (int i = 0; i < count(); ++i)
    if (images()[i].window == slot || images()[i].form_window == slot) return i;
  return -1;
}

// The current view's own window answers itself, so the kernel may raise and
// activate it like the table window it is; any other window answers the
// table window of the image whose form it shows.
int table_window_of_form(int slot) {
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
  for (int j : {i - 1, i + 1}) {
    if (j < 0 || j >= count()) continue;
    const ImageRecord& r = images()[j];
    const int w = r.form_window >= 0 ? r.form_window : r.window;
    if (w >= 0) return w;
  }
  return -1;
}

void grow_image_window(int slot, int inner_width, int inner_height) {
  const int i = image_of_window(slot);
  if (i < 0) return;
  images()[i].rows_shown = uint8_t(std::clamp(inner_height, 0, 255));
  images()[i].width = int16_t(std::clamp(inner_width, 0, 32767));
}

void relayout_window_images(int slot, int inner_width, int inner_height) {
  for (int i = 0; i < count(); ++i) {
    ImageRecord& im = images()[i];
    if (im.form && im.form_window == slot) {
      // A form window keeps its page: only its scroll, margin and ranges follow.
      FormViewState& fv = form_view_state();
      fv.relaid_form = static_cast<FormInstance*>(im.form);
      resize_form_view(*fv.relaid_form, inner_width, inner_height);
      fv.relaid_form = nullptr;
      continue;
    }
    if (im.window == slot || im.form_window == slot) {
      im.rows_shown = uint8_t(std::clamp(inner_height, 0, 255));
      im.width = int16_t(std::clamp(inner_width, 0, 32767));
    }
  }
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
  const int i = views_state().current_image_index;
  if (i < 0 || i >= count() || slot < 0) return 0;
  const ImageRecord& r = images()[i];
  const int shown = views_state().form_view_flag ? r.form_window : r.window;
  return shown == slot ? 1 : 0;
}

int in_lookup_help() { return views_state().in_lookup_help ? 1 : 0; }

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
    return form_shows_field_named(window, form_window, name ? name : "");
  };
}

}  // namespace views
