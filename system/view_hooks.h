// system/view_hooks.h: what the window kernel asks of the table and form
// views about the windows that show images. The views fill the record at
// start-up; until they do (and in tests that put fakes in) an empty entry
// answers as a desktop without images would. The kernel calls the view_*
// routines below, never the entries directly.
#pragma once

namespace sys {

struct ViewHooks {
  int (*table_window_of_form)(int slot) = nullptr;     // table view window of a form's window; 0 none
  // The same answer for a window the user raises: the views may refuse the
  // form with their message there, where a mere query must stay silent.
  int (*table_window_of_raised_form)(int slot) = nullptr;
  int (*image_companion_window)(int slot) = nullptr;   // the window that belongs with it; -1 none
  int (*activate_image_window)(int slot, int activate) = nullptr;  // -1 when it cannot
  void (*relayout_window_images)(int slot, int inner_width, int inner_height) = nullptr;
  void (*grow_image_window)(int slot, int inner_width, int inner_height) = nullptr;
  void (*current_field_cursor)(int* col, int* row) = nullptr;  // window-relative
  void (*update_current_view)() = nullptr;             // replaces the kernel's own cursor placement
  int (*is_current_image_window)(int slot) = nullptr;
  int (*in_lookup_help)() = nullptr;
  int (*memo_field_in_image)(int memo_window, int table_window, int form_window) = nullptr;
  int (*memo_field_of_form)(int window, int form_window, const char* name) = nullptr;
  int (*memo_field_allowed_by_wait)(int window, const char* name) = nullptr;
};

ViewHooks& view_hooks();  // the member of SystemState

inline int view_table_window_of_form(int slot) {
  return view_hooks().table_window_of_form ? view_hooks().table_window_of_form(slot) : 0;
}
inline int view_image_companion_window(int slot) {
  return view_hooks().image_companion_window ? view_hooks().image_companion_window(slot) : -1;
}
inline int view_activate_image_window(int slot, int activate) {
  return view_hooks().activate_image_window ? view_hooks().activate_image_window(slot, activate) : -1;
}
inline void view_relayout_window_images(int slot, int inner_width, int inner_height) {
  if (view_hooks().relayout_window_images) view_hooks().relayout_window_images(slot, inner_width, inner_height);
}
inline void view_grow_image_window(int slot, int inner_width, int inner_height) {
  if (view_hooks().grow_image_window) view_hooks().grow_image_window(slot, inner_width, inner_height);
}
// False when no view places the cursor (the kernel keeps its own).
inline bool view_current_field_cursor(int* col, int* row) {
  if (!view_hooks().current_field_cursor) return false;
  view_hooks().current_field_cursor(col, row);
  return true;
}
inline bool view_update_current_view() {
  if (!view_hooks().update_current_view) return false;
  view_hooks().update_current_view();
  return true;
}
inline int view_is_current_image_window(int slot) {
  return view_hooks().is_current_image_window ? view_hooks().is_current_image_window(slot) : 0;
}
inline int view_in_lookup_help() { return view_hooks().in_lookup_help ? view_hooks().in_lookup_help() : 0; }
inline int view_memo_field_in_image(int memo_window, int table_window, int form_window) {
  return view_hooks().memo_field_in_image ? view_hooks().memo_field_in_image(memo_window, table_window, form_window)
                                          : 0;
}
inline int view_memo_field_of_form(int window, int form_window, const char* name) {
  return view_hooks().memo_field_of_form ? view_hooks().memo_field_of_form(window, form_window, name) : 0;
}
inline int view_memo_field_allowed_by_wait(int window, const char* name) {
  return view_hooks().memo_field_allowed_by_wait ? view_hooks().memo_field_allowed_by_wait(window, name) : 0;
}

}  // namespace sys
