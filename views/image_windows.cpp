// views/image_windows.cpp: the windows of images (views/image_windows.h).
#include "views/image_windows.h"

#include "storage/record.h"
#include "system/window_order.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace views {

namespace {
// Routines still being built answer with an internal error, never a silent success.
constexpr int kInternalNotYet = sys::kInternalUnfilledHook;
int not_yet() { return view_internal_error(kInternalNotYet), -1; }
}  // namespace

ImageWindowHooks& image_window_hooks() { return views_state().image_window_hooks; }

sys::HookList image_window_hook_list() {
  const ImageWindowHooks& h = image_window_hooks();
  return {DUV_HOOK("image_windows", h, coedit_post_current),    DUV_HOOK("image_windows", h, coedit_leave_record),
          DUV_HOOK("image_windows", h, coedit_insert_blank_record),
          DUV_HOOK("image_windows", h, cancel_edit_session),    DUV_HOOK("image_windows", h, release_shared_records),
          DUV_HOOK("image_windows", h, rotate_current_column),  DUV_HOOK("image_windows", h, remove_image),
          DUV_HOOK("image_windows", h, delete_query_table),     DUV_HOOK("image_windows", h, position_table_on_image),
          DUV_HOOK("image_windows", h, refresh_shared_image),   DUV_HOOK("image_windows", h, leave_form_view),
          DUV_HOOK("image_windows", h, enter_form_view),        DUV_HOOK("image_windows", h, draw_form),
          DUV_HOOK("image_windows", h, update_form_view),       DUV_HOOK("image_windows", h, draw_form_values),
          DUV_HOOK("image_windows", h, multi_table_edit_check), DUV_HOOK("image_windows", h, password_confirm_menu),
          DUV_HOOK("image_windows", h, return_to_main_mode)};
}

int activate_image_window(int window, int) {
  const int i = image_of_window(window);
  if (i < 0) return -1;
  ViewsState& st = views_state();
  st.current_image_index = int16_t(i);
  st.form_view_flag = st.images[size_t(i)].form_window == window ? 1 : 0;
  return 0;
}
int close_image_window(int) { return not_yet(); }
void remove_all_images() { (void)not_yet(); }
void return_to_image_window(int, int16_t, int) { (void)not_yet(); }
int next_image_window(int) { return not_yet(); }
void scroll_image_rows(int, int32_t) { (void)not_yet(); }
void scroll_image_columns(int, int32_t) { (void)not_yet(); }
void redraw_images_of_table(int16_t) { (void)not_yet(); }
int desktop_is_empty() {
  return sys::desktop_stack_top() < 0 && views_state().current_image_index < 0 ? 1 : 0;
}

int eight_bytes_zero(const uint8_t* bytes) {
  for (int i = 0; i < 8; ++i)
    if (bytes[i]) return 0;
  return 1;
}

int record_is_blank(const uint8_t* record, int16_t table) {
  const uint16_t size = storage::table_record_size(table);
  for (uint16_t i = 0; i < size; ++i)
    if (record[i]) return 0;
  return 1;
}
int image_cmd_right_no_scroll_lock(int) { return not_yet(); }
int image_cmd_left_no_scroll_lock(int) { return not_yet(); }
int window_accepts_wait_input(int, const char*) { return not_yet(); }

}  // namespace views
