// views/form_view.cpp: the form view (views/form_view.h).
#include "views/form_view.h"

#include "views/image_desktop.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace views {

namespace {
// Until each routine is built it says so loudly.
constexpr int kInternalNotBuilt = 1950;
void not_built() { view_internal_error(kInternalNotBuilt); }
}  // namespace

FormViewState& form_view_state() { return views_state().form_view; }
FormViewHooks& form_view_hooks() { return form_view_state().hooks; }
sys::HookList form_view_hook_list() {
  const FormViewHooks& h = form_view_hooks();
  return {DUV_HOOK("form_view", h, eval_calc_field), DUV_HOOK("form_view", h, position_table_on_image)};
}
void form_view_reset_for_tests() { form_view_state() = FormViewState{}; }

int enter_form_view(int) {
  not_built();
  return 0;
}

void leave_form_view() {
  not_built();
}

void leave_form_view_mode(int) {
  not_built();
}

FormInstance* current_form() {
  not_built();
  return nullptr;
}

void set_form_mode(int) {
  not_built();
}

void select_view_window(int) {
  not_built();
}

void form_view_size(const FormInstance&, int*, int*) {
  not_built();
}

int open_special_form_view(int16_t) {
  not_built();
  return 0;
}

void redraw_form(FormInstance&, int) {
  not_built();
}

void redraw_form_values(FormInstance&, int) {
  not_built();
}

void draw_detail_forms(FormInstance&, int) {
  not_built();
}

void draw_form_page(FormInstance&) {
  not_built();
}

void draw_form_values(FormInstance&, bool) {
  not_built();
}

void draw_form_calculated_fields(FormInstance&) {
  not_built();
}

int update_form_view(FormInstance&, int) {
  not_built();
  return 0;
}

void form_scroll_to_current_record(FormInstance&) {
  not_built();
}

void paint_form_screen(FormInstance&) {
  not_built();
}

void resize_form_view(FormInstance&, int, int) {
  not_built();
}

int format_record_field(int16_t, int32_t, int, int, std::string*, int) {
  not_built();
  return 0;
}

bool form_field_screen_place(FormInstance&, FormFieldPlace*) {
  not_built();
  return false;
}

bool form_field_display_text(FormInstance&, FormFieldPlace*, std::string*, int*) {
  not_built();
  return false;
}

bool form_field_text(FormInstance&, std::string*, FormFieldPlace*) {
  not_built();
  return false;
}

int form_field_column(int, int) {
  not_built();
  return 0;
}

int column_of_field(int, int) {
  not_built();
  return 0;
}

void form_load_record(FormInstance&) {
  not_built();
}

int form_page_of_current_field(FormInstance&) {
  not_built();
  return 0;
}

int first_field_of_page(const FormInstance&) {
  not_built();
  return 0;
}

int last_field_of_page(const FormInstance&) {
  not_built();
  return 0;
}

int same_line_field_count(const FormInstance&) {
  not_built();
  return 0;
}

int form_field_index(FormInstance&, int) {
  not_built();
  return 0;
}

int form_page_field_count(const FormInstance&, int) {
  not_built();
  return 0;
}

int form_has_region(const FormInstance&) {
  not_built();
  return 0;
}

int form_slot_count(const FormInstance&) {
  not_built();
  return 0;
}

int form_region_height(const FormInstance&) {
  not_built();
  return 0;
}

int form_shows_field_named(int, int, std::string_view) {
  not_built();
  return 0;
}

void form_current_place(FormPlace*) {
  not_built();
}

void form_put_cell(int, int, uint8_t, uint8_t) {
  not_built();
}

void form_fill_cells(int, int, uint8_t, uint8_t, int) {
  not_built();
}

void form_put_text(int, int, uint8_t, std::string_view) {
  not_built();
}

void form_set_cursor(int, int) {
  not_built();
}

void form_reverse_cells(int, int, int) {
  not_built();
}

void form_set_cells_attribute(int, int, uint8_t, int) {
  not_built();
}

uint16_t form_page_cell(int, int) {
  not_built();
  return 0;
}

}  // namespace views
