// views/form_view.cpp: entering and leaving the form view, the form's
// window and its size, the output window, the page redraw entry points,
// painting the page buffer, scrolling and resizing, and the special
// fill-in tables' form (views/form_view.h).
#include "views/form_view.h"

#include <algorithm>
#include <cstring>

#include "platform/screen.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/form_locks.h"
#include "storage/share/image_position.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_attributes.h"
#include "system/window_frame.h"
#include "system/window_geometry.h"
#include "system/window_order.h"
#include "system/window_write.h"
#include "ui/desktop_loop.h"
#include "views/field_editor.h"
#include "views/form_links.h"
#include "views/form_view_internal.h"
#include "views/highlights.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace views {

namespace form_view_detail {

// Walks the packed place records of one page, page counted from 1. The header gives two counts:
// the data places come first, then the display places. Each record has a fixed part and a tail of
// its own length, so a place can only be reached by stepping over the ones before it. A page out
// of range or a layout cut short gives the places read so far, possibly none.
std::vector<PagePlace> page_places(const FormInstance& f, int page) {
  std::vector<PagePlace> out;
  if (page < 1 || page > f.page_count) return out;
  const std::vector<uint8_t>& b = f.layout;
  size_t at = f.page_offsets[page - 1];
  if (at + kFormPageHeaderSize > b.size()) return out;
  const int data = b[at + kFormPageDataPlaces], calc = b[at + kFormPageCalcPlaces];
  const int fields = field_count(f);
  at += kFormPageHeaderSize;
  for (int i = 0; i < data + calc && at + kFormPlaceSize <= b.size(); ++i) {
    const uint8_t* pl = &b[at];
    PagePlace p;
    p.row = pl[kPlaceRow], p.first_column = pl[kPlaceFirstColumn], p.last_column = pl[kPlaceLastColumn];
    // A line count of 0 in the layout is taken as 1, so a place covers at least one line.
    p.colour = pl[kPlaceColour], p.mono = pl[kPlaceMono], p.lines = std::max<uint8_t>(1, pl[kPlaceLines]);
    // A display place naming the field count shows the record number.
    const bool display = i >= data;
    // Field bytes count from 0, PagePlace::field from 1. With 5 fields, a data place with byte 2
    // becomes field 3. A display place with byte 5 becomes field 6, the record number, with
    // calculated false; a display place with another byte is calculated and gets field 0.
    p.calculated = display && pl[kPlaceField] != fields;
    p.field = p.calculated ? 0 : pl[kPlaceField] + 1;
    size_t step = kFormPlaceSize;
    if (display) {
      const size_t n = pl[kPlaceExpression];
      // The expression's characters follow the fixed part. When they would run past the layout the
      // expression stays empty, and the step below still moves beyond the end, which ends the
      // loop.
      if (at + kFormPlaceSize + n <= b.size()) p.expression.assign(reinterpret_cast<const char*>(pl + kFormPlaceSize), n);
      step += n;
    } else {
      step += pl[kPlaceExtra];
    }
    // A place whose last column lies before its first is dropped, but its bytes are still stepped
    // over. An index into the result is therefore not necessarily the record's index in the
    // layout.
    if (p.last_column >= p.first_column) out.push_back(p);
    at += step;
  }
  return out;
}

// Offset of the first byte after the page's last place record, found by the same walk as
// page_places. The two must agree on the record sizes: a display place adds its expression length,
// a data place its extra bytes. A bad page or a cut layout gives the layout's size, so a reader
// starting there finds nothing.
size_t page_mono_text(const FormInstance& f, int page) {
  if (page < 1 || page > f.page_count) return f.layout.size();
  const std::vector<uint8_t>& b = f.layout;
  size_t at = f.page_offsets[page - 1];
  if (at + kFormPageHeaderSize > b.size()) return b.size();
  const int data = b[at + kFormPageDataPlaces], calc = b[at + kFormPageCalcPlaces];
  at += kFormPageHeaderSize;
  for (int i = 0; i < data + calc && at + kFormPlaceSize <= b.size(); ++i)
    at += kFormPlaceSize + (i >= data ? b[at + kPlaceExpression] : b[at + kPlaceExtra]);
  return std::min(at, b.size());
}

bool monochrome() { return sys::system_state().windows.colour_display == 0; }
uint8_t place_attr(const PagePlace& p) { return monochrome() ? p.mono : p.colour; }

// The index is checked against the whole images vector and not against image_count, so a detail in
// a hidden slot above the desktop images finds its record too. Null when the instance has no
// image.
ImageRecord* form_image(const FormInstance& f) {
  ViewsState& vs = views_state();
  return f.image >= 0 && size_t(f.image) < vs.images.size() ? &vs.images[size_t(f.image)] : nullptr;
}
storage::OpenTableEntry* form_table(const FormInstance& f) { return storage::open_table_entry(f.table); }
int field_count(const FormInstance& f) {
  const storage::OpenTableEntry* e = form_table(f);
  return e ? int(e->fields.size()) : 0;
}
// The image's count goes before the table's; without an image the table's own count serves, and 0
// when the table is not open either.
int32_t form_record_count(const FormInstance& f) {
  if (form_image(f)) return image_record_count(f.image);
  return form_table(f) ? int32_t(storage::table_record_count(f.table)) : 0;
}
// A window without a slot or without a descriptor counts as pseudo as well, so callers skip
// drawing and resizing for a window number that no longer exists.
bool window_is_pseudo(int window) {
  const sys::WindowSlot* s = sys::window_slot(window);
  return !s || s->pseudo || !s->descriptor;
}
bool window_drawable(int window) { return !window_is_pseudo(window) && sys::window_is_drawable_now(window); }
int interior_width(int window) {
  const sys::WindowDescriptor* d = sys::window_descriptor(window);
  return d ? d->inner_width : 0;
}
int interior_height(int window) {
  const sys::WindowDescriptor* d = sys::window_descriptor(window);
  return d ? d->inner_height : 0;
}
int screen_rows() { return sys::system_state().windows.screen_rows; }
int screen_cols() { return sys::system_state().windows.screen_cols; }
int interface_mode() { return sys::system_state().startup.interface_mode; }

bool is_linked_detail(const FormInstance& f) { return f.detail_number != 0 && f.link_count != 0; }

// How many region slots get a record when the region starts at record first. An unlinked form gets
// all its slots, a one-to-one or group link just one. Otherwise the group's rest limits it: with 5
// slots, a group of 8 from record 10 and first 15, left is 10 + 8 - 15 = 3, so 3 slots are filled.
// A first beyond the group gives 0.
int slots_to_fill(const FormInstance& f, int32_t first) {
  const int slots = form_slot_count(f);
  if (!is_linked_detail(f)) return slots;
  if (f.link_kind == kLinkOneToOne || f.link_kind == kLinkGroup) return 1;
  const int32_t left = f.group_first > 0 ? f.group_first + f.group_count - first : f.group_count;
  return int(std::max<int32_t>(0, std::min<int32_t>({int32_t(slots), int32_t(f.group_count), left})));
}

// Finds the master by comparing addresses with the details held by each image's form. Unlike
// master_form_of it answers the form itself when no image's form holds the detail, so callers can
// use the reference without a null test.
FormInstance* form_master(FormInstance& f) {
  if (f.detail_number == 0) return &f;
  for (ImageRecord& im : views_state().images) {
    FormInstance* m = static_cast<FormInstance*>(im.form);
    if (!m) continue;
    for (FormInstance& d : m->details)
      if (&d == &f) return m;
  }
  return &f;
}

// Details have no window or scroll origin of their own in use here: whichever instance is given,
// the size and the scroll origin come from its master. Call it before writing cells, since the
// copied out_ values do not follow later changes of the master.
void select_form_output(FormInstance& f) {
  FormViewState& s = form_view_state();
  const FormInstance* m = form_master(f);
  s.view_window = m->window;
  s.view_width = int16_t(interior_width(m->window));
  s.view_height = int16_t(interior_height(m->window));
  s.screen_width = int16_t(screen_cols());
  s.screen_height = int16_t(screen_rows());
  s.out_hscroll = m->horizontal_scroll;
  s.out_vscroll = m->vertical_scroll;
  s.out_top = m->top_margin;
  if (m->window >= 0) sys::select_output_window(m->window);
}

uint8_t window_margin_attr(int window) {
  const sys::WindowDescriptor* d = sys::window_descriptor(window);
  return d ? d->a.style : 0x07;
}

// form_master answers the form itself for a master or for a detail no form holds; there is nothing
// to link then, and the call does nothing.
void relink_detail_form(FormInstance& d) {
  FormInstance& master = *form_master(d);
  if (&master != &d) (void)link_detail_form(master, d);
}

void show_form_position(const FormInstance& f) {
  const int32_t count = form_record_count(f);
  const std::string text = count == 0 ? std::string("Table is empty")
                                      : std::to_string(f.current_record) + " of " + std::to_string(count);
  if (f.window >= 0) sys::set_window_bottom_text(f.window, text.c_str());
}

}  // namespace form_view_detail

using namespace form_view_detail;

namespace {

FormViewState& fv() { return form_view_state(); }

bool full_screen_mode() {
  const uint8_t m = ui::desktop_loop().ui_mode;
  return m == ui::kUiCompatible || m == ui::kUiFullScreen;
}

// Centres the 23 page rows in a taller window, with an odd spare row left below: 24 rows give 0,
// 25 give 1, 48 give 12. Up to 23 rows there is no margin.
int top_margin_for(int interior) { return interior >= 24 ? (interior - kFormPageRows) / 2 : 0; }

// The title ends at its first zero byte, at the full title size or at the layout's end, whichever
// comes first, so it need not be terminated.
std::string layout_title(const FormInstance& f) {
  std::string t;
  for (size_t i = 0; i < kFormTitleSize && kFormTitle + i < f.layout.size() && f.layout[kFormTitle + i]; ++i)
    t.push_back(char(f.layout[kFormTitle + i]));
  return t;
}

// The form's window sized from its extents over the image's window; in the
// COMPATIBLE and FULLSCREEN modes as large as the screen.
int16_t create_form_window_for(FormInstance& f, const ImageRecord& im) {
  // The extents are read from row_origin and column_origin right after this call. enter_form_view
  // sets both back to 0 before drawing, because the drawing adds row_origin to a place's row.
  form_extents(f);
  // Two rows and two columns are added when the window is created, so the caps keep the total
  // within the screen: with 25 rows and 80 columns at most 21 + 2 = 23 rows and 78 + 2 = 80
  // columns.
  const int rows = std::min<int>(f.row_origin, screen_rows() - 4);
  const int cols = std::min<int>(f.column_origin + 1, screen_cols() - 2);
  // A form without a title of its own (the standard form is written
  // without one) is named as the table's window is.
  std::string title = layout_title(f);
  if (title.find_first_not_of(' ') == std::string::npos) title = table_display_name(im.table_slot);
  const int16_t w = sys::create_form_window(title.c_str(), "", cols + 2, rows + 2, im.window);
  if (w < 0) return w;
  // Over the image's window, but never past the screen's edges: a table
  // window cascaded to the right or down would push a screen-wide form's
  // right or bottom border off the screen. A form made as large as the
  // screen covers the desktop's rows.
  const bool full = full_screen_mode() && !window_is_pseudo(w);
  const sys::WindowDescriptor* d = sys::window_descriptor(im.window);
  const sys::WindowDescriptor* fw = sys::window_descriptor(w);
  if (d && fw) {
    // The position is worked out for the size the window will have after the resize below, not the
    // one it has now. On 80 columns a form 60 wide over an image at column 30 moves to column 20.
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    const int width = full ? screen_cols() : fw->a.width, height = full ? screen_rows() - 2 : fw->a.height;
    sys::move_window(w, std::clamp<int>(d->a.origincol, 0, std::max(0, screen_cols() - width)),
                     std::clamp<int>(d->a.originrow, 1, std::max(1, screen_rows() - 1 - height)));
  }
  if (full) (void)sys::resize_window(w, screen_cols(), screen_rows(), true, false);
  f.window = w;
  // The details draw in the master's window and only carry its number.
  for (FormInstance& d : f.details) d.window = w;
  return w;
}

void set_scroll_ranges(const FormInstance& f) {
  if (f.window < 0) return;
  (void)sys::set_window_hscroll_range(f.window, std::max(1, screen_cols() - f.shown_width + 1));
  (void)sys::set_window_vscroll_range(f.window, std::max(1, (screen_rows() - 2) - f.shown_height + 1));
}

// The field entry that shows the image's current column; 1 on the
// record-number column or for a field the form lacks.
int entry_of_current_column(FormInstance& f, const ImageRecord& im) {
  if (im.current_column <= 0 || size_t(im.current_column) >= im.columns.size()) return 1;
  const int i = form_field_index(f, im.columns[size_t(im.current_column)].field);
  return i < 0 ? 1 : i;
}

// The image owns its master instance (ImageRecord::form): made here with
// new, deleted with the image's form (free_image_form, the image windows'
// close, the views' reset).
FormInstance* new_instance() { return new FormInstance; }

// Deletes the instance and takes its pointer out of the image, so f must not be used afterwards.
// The image record itself and its table window stay. active_form is cleared when it names this
// instance, as it would otherwise point to deleted memory.
void free_instance(ImageRecord& im, FormInstance* f) {
  free_form_instance(*f);
  if (f->window >= 0) sys::destroy_window(f->window, true);
  if (fv().active_form == f) fv().active_form = nullptr;
  delete f;
  im.form = nullptr;
  im.form_window = -1;
}

}  // namespace

FormViewState& form_view_state() { return views_state().form_view; }
FormViewHooks& form_view_hooks() { return form_view_state().hooks; }
sys::HookList form_view_hook_list() {
  const FormViewHooks& h = form_view_hooks();
  return {DUV_HOOK("form_view", h, eval_calc_field), DUV_HOOK("form_view", h, position_table_on_image)};
}
// The hooks are carried over the reset: they are filled once from above, and a fresh state would
// leave them null.
void form_view_reset_for_tests() {
  const FormViewHooks hooks = form_view_hooks();
  form_view_state() = FormViewState{};
  form_view_state().hooks = hooks;
}

void free_image_form(int image) {
  ViewsState& vs = views_state();
  if (image < 0 || size_t(image) >= vs.images.size() || !vs.images[size_t(image)].form) return;
  ImageRecord& im = vs.images[size_t(image)];
  free_instance(im, static_cast<FormInstance*>(im.form));
}

void set_form_mode(int on) {
  // The detail tables' memo sessions close with the editor's sessions
  // (nothing of them is open while no memo editor runs).
  views_state().form_view_flag = int16_t(on ? 1 : 0);
}

// In the sort and index modes the active form counts, whatever image is current; during a relayout
// it is the form being laid out. Otherwise the current desktop image decides, and the answer is
// null when that image has no form. active_form serves again when no desktop image is current.
FormInstance* current_form() {
  const FormViewState& s = fv();
  const int mode = interface_mode();
  if (mode == kModeSort || mode == kModeIndex) return s.active_form;
  if (relayout_active()) return relayout_form();
  const ViewsState& vs = views_state();
  if (vs.current_image_index >= 0 && vs.current_image_index < vs.image_count)
    return static_cast<FormInstance*>(vs.images[size_t(vs.current_image_index)].form);
  return s.active_form;
}

// Sets the window and sizes but leaves the scroll origin and top margin alone; select_form_output
// sets those. When -1 finds no current window either, the sizes become 0 and no output window is
// selected.
void select_view_window(int w) {
  FormViewState& s = fv();
  if (w == -1) w = current_image_window();
  s.view_window = int16_t(w);
  s.view_width = int16_t(interior_width(w));
  s.view_height = int16_t(interior_height(w));
  s.screen_width = int16_t(screen_cols());
  s.screen_height = int16_t(screen_rows());
  if (w >= 0) sys::select_output_window(w);
}

void form_view_size(const FormInstance& f, int* width, int* height) {
  if (f.detail_number != 0) {
    *width = layout_byte(f, kFormAreaColumns);
    *height = layout_byte(f, kFormAreaRows);
    return;
  }
  *width = screen_cols();
  *height = std::min(screen_rows() - 2, kFormPageRows);
}

// An image that already has an instance reuses it; otherwise one is made, its tables are opened
// and its details get images. The instance then takes over the image's record and field, and the
// page is redrawn whole or just scrolled into view. The image should be the current one: the
// detail set-up, the highlight and the final select_view_window(-1) work on the current form or
// image.
int enter_form_view(int image) {
  ViewsState& vs = views_state();
  form_view_state().not_opened_told = 0;
  if (image < 0 || image >= vs.image_count) return kFormNotOpened;
  ImageRecord& im = vs.images[size_t(image)];
  if (image_record_count(image) == 0) {
    (void)view_msg(kMsgTableEmpty);
    return kFormEntered;
  }
  FormInstance* f = static_cast<FormInstance*>(im.form);
  bool fresh = false, redraw = false;
  int page_before = 0;
  if (f) {
    // A refused entry leaves the existing instance in place; further down, a refused new instance
    // is freed, so the image is as it was before the call.
    if (multi_table_edit_check(image) != 0) return kFormRefused;
    if (f->window >= 0) {
      sys::unhide_image_with_memos(im.window, f->window);
      // An image that served as a hidden detail becomes an ordinary desktop image again once it is
      // entered as a form of its own.
      if (image_base_kind(im) == kImageHiddenDetail) im.kind = kImageDesktop;
      sys::raise_window(f->window, false);
      // page_before stays 0 for a form without a window, so its page counts as changed below and
      // is redrawn.
      page_before = f->current_page;
      form_extents(*f);
    }
  } else {
    f = new_instance();
    f->table = im.table_slot;
    f->image = int16_t(image);
    im.form_page_drawn = 0;
    f->file_name = form_file_name(table_file_name(im.table_slot, "", 0), im.form_number <= 15 ? im.form_number : 0);
    // Attached before the tables are opened because multi_table_edit_check gets only the image
    // number and must find the form through it. The failure paths detach it again in
    // free_instance.
    im.form = f;
    const int opened = f->file_name.empty() ? kFormOpenStale : open_form_tables(*f);
    if (opened != 0) {
      // Tells the caller whether the form reader has already shown its message. An empty file name
      // counts as stale, so the flag stays 0 for it.
      form_view_state().not_opened_told = opened == kFormOpenTold;
      free_instance(im, f);
      return kFormNotOpened;
    }
    if (multi_table_edit_check(image) != 0) {
      free_instance(im, f);
      return kFormRefused;
    }
    fresh = true;
  }
  bool new_window = false;
  if (f->window < 0) {
    if (create_form_window_for(*f, im) < 0) {
      free_instance(im, f);
      return kFormNotOpened;
    }
    im.form_window = f->window;
    new_window = true;
  }
  // The form takes the image's record and field.
  f->shown_width = uint8_t(std::clamp(interior_width(f->window), 0, 255));
  f->shown_height = uint8_t(std::clamp(interior_height(f->window), 0, 255));
  // The image may have moved to another record while the form was hidden; its record wins. If
  // neither the remembered nor the image's record differs from the form's, the old region start is
  // kept.
  if ((f->record_to_restore && f->record_to_restore != f->current_record) || f->current_record != im.current_record) {
    f->current_record = im.current_record;
    redraw = true;
    // With fewer records than slots the region starts at record 1 so that all of them show: 3
    // records in 5 slots with record 2 current start at 1. With 40 records and record 12 current,
    // the region starts at 12.
    if (form_has_region(*f)) f->first_shown = image_record_count(image) < form_slot_count(*f) ? 1 : f->current_record;
    else f->first_shown = f->current_record;
  }
  f->record_to_restore = 0;
  f->image = int16_t(image);
  f->table = im.table_slot;
  f->active_detail = 0;
  f->current_page = 0;
  f->column_origin = f->row_origin = 0;
  f->horizontal_scroll = f->vertical_scroll = 0;
  f->link_count = 0;
  f->view_index = im.view_index;
  f->top_margin = uint8_t(top_margin_for(interior_height(f->window)));
  // Must be set before form_page_of_current_field is asked below, since the page shown follows
  // from the field.
  f->current_field = uint8_t(entry_of_current_column(*f, im));
  // Leaving the form view frees the details' hidden slots: entering again
  // gives them images anew, as a new form's details get theirs.
  const bool detail_without_image =
      std::any_of(f->details.begin(), f->details.end(), [](const FormInstance& d) { return d.image < 0; });
  if ((fresh || detail_without_image) && !f->details.empty()) {
    redraw = true;
    set_up_detail_images();
    // Comes after the details have their images. leave_form_view_mode gives these locks back.
    set_detail_view_locks(image, true);
  }
  fv().active_form = f;
  f->current_page = uint8_t(form_page_of_current_field(*f));
  if (f->current_page != page_before || vs.edit_session) redraw = true;
  set_form_mode(1);
  if (fresh || redraw || new_window) {
    redraw_form(*f, 1);
    if (im.record_highlight != 255 || im.field_highlight != 255) refresh_current_highlight(kCurrentImage);
  } else {
    (void)update_form_view(*f, 0);
  }
  show_form_position(*f);
  set_scroll_ranges(*f);
  if (new_window) sys::window_resume_refresh(f->window);
  select_view_window(-1);
  return kFormEntered;
}

// Does nothing for a form without details, for a master that is not shared or for an image without
// a lock entry. The result of taking or releasing is dropped, so a caller cannot learn of a
// failure here.
void set_detail_view_locks(int image, bool take) {
  ViewsState& vs = views_state();
  if (image < 0 || size_t(image) >= vs.images.size()) return;
  const ImageRecord& im = vs.images[size_t(image)];
  const auto* f = static_cast<const FormInstance*>(im.form);
  if (!f || f->details.empty() || storage::share::shared_table_slot(f->table) < 0 || im.lock_entry < 0) return;
  const bool edit = interface_mode() == kModeEdit;
  (void)(take ? storage::share::lock_form_details_for_view(im.lock_entry, edit)
              : storage::share::release_form_detail_locks(im.lock_entry, edit));
}

void leave_form_view() { leave_form_view_mode(1); }

// Does nothing when the form view is not on. The instance and its window are kept, the window
// hidden, so that enter_form_view can show them again; only the details' hidden slots are given
// up. With redraw 0 the table windows come back without being redrawn.
void leave_form_view_mode(int redraw) {
  ViewsState& vs = views_state();
  if (!vs.form_view_flag) return;
  const int image = vs.current_image_index;
  ImageRecord* im = image >= 0 && image < vs.image_count ? &vs.images[size_t(image)] : nullptr;
  FormInstance* f = im ? static_cast<FormInstance*>(im->form) : nullptr;
  // A page not yet marked as drawn is drawn once into the page buffer alone: suppress_output keeps
  // it off the window, and how 2 leaves the details' links as they are.
  if (f && !im->form_page_drawn && im->window >= 0 && f->window >= 0) {
    fv().suppress_output = 1;
    redraw_form(*f, 2);
    fv().suppress_output = 0;
  }
  // The last slot's form (above the desktop images) took its locks too.
  set_detail_view_locks(image, false);
  set_form_mode(0);
  if (!f) return;
  // enter_form_view compares this with the form's and the image's record to see whether the region
  // must start anew.
  f->record_to_restore = f->current_record;
  for (FormInstance& d : f->details) {
    if (d.image < 0 || size_t(d.image) >= vs.images.size()) continue;
    ImageRecord& di = vs.images[size_t(d.image)];
    // A detail shown through a desktop image gets its window back and keeps the image; one at or
    // above image_count sits in a hidden slot, which is emptied.
    if (d.image < vs.image_count) {
      if (di.window >= 0) sys::unhide_window(di.window);
      if (redraw) redraw_image_if_open(d.image);
      continue;
    }
    // A hidden slot of the detail: nothing of it outlives the form view.
    di = ImageRecord{};
    // The -1 is what makes the next enter_form_view set up images for the details again.
    d.image = -1;
  }
  if (f->window >= 0) sys::blank_and_hide_window(f->window);
  // The record reached in the form goes back to the image before the redraw, so the table view
  // shows the same record.
  im->current_record = f->current_record;
  if (im->window >= 0) {
    sys::raise_window(im->window, false);
    if (redraw) {
      redraw_image_if_open(image);
      update_image_view(image);
    }
  }
  select_view_window(-1);
}

namespace {
// Shared body of the two redraws. forced matters only when how is 0; the other values draw the
// whole page.
void redraw_form_forced(FormInstance& f, int how, bool forced) {
  // The details link to the image's record: it follows the master's first.
  if (ImageRecord* im = f.detail_number == 0 ? form_image(f) : nullptr) im->current_record = f.current_record;
  if (how == 0) draw_form_values(f, forced);
  else draw_form_page(f);
  if (!f.details.empty()) draw_detail_forms(f, how);
  // Only the active form may scroll the window to its current field; redrawing another instance,
  // such as a detail the user is not in, does not by itself scroll to that one's field.
  if (&f == fv().active_form) (void)update_form_view(f, 0);
  fv().redraw_pending = 0;
}
}  // namespace

// Differs from redraw_form_values only in the forced flag passed on to draw_form_values.
void redraw_form(FormInstance& f, int how) { redraw_form_forced(f, how, true); }
void redraw_form_values(FormInstance& f, int how) { redraw_form_forced(f, how, false); }

// Copies the page buffer to the window without formatting any field, so it suits scrolling and
// resizing. The rows above and below the page are filled with the margin attribute: with a top
// margin of 1 and 25 rows, the page takes rows 1 to 23, and rows 0 and 24 are blank.
void paint_form_screen(FormInstance& f) {
  FormInstance& m = *form_master(f);
  const sys::WindowDescriptor* d = sys::window_descriptor(m.window);
  if (!d || !window_drawable(m.window)) return;
  // A window without a frame is shown from the page's origin. This comes before
  // select_form_output, which copies the scroll origin.
  if (!d->a.hasframe) m.horizontal_scroll = m.vertical_scroll = 0;
  select_form_output(m);
  FormViewState& s = fv();
  const uint8_t attr = window_margin_attr(m.window);
  for (int r = 0; r < m.top_margin && r < s.view_height; ++r) sys::output_fill(0, r, attr, ' ', s.view_width);
  for (int r = m.top_margin + kFormPageRows; r < s.view_height; ++r) sys::output_fill(0, r, attr, ' ', s.view_width);
  for (int r = 0; r < kFormPageRows && r + m.top_margin < s.view_height; ++r)
    for (int c = 0; c < s.view_width; ++c) {
      const uint16_t cell = form_page_cell(c + m.horizontal_scroll, r + m.vertical_scroll);
      // A cell of 0 means the position lies outside the page buffer or was never written; it shows
      // as a blank in the margin attribute.
      sys::output_put_char(c, r + m.top_margin, cell ? uint8_t(cell >> 8) : attr, cell ? uint8_t(cell) : ' ');
    }
  sys::set_hscroll_thumb(m.window, m.horizontal_scroll);
  sys::set_vscroll_thumb(m.window, m.vertical_scroll);
}

// A detail passes the new size on to its master, which holds the window and the scroll origin.
void resize_form_view(FormInstance& f, int width, int height) {
  FormInstance& m = *form_master(f);
  const int hs = m.horizontal_scroll, vs = m.vertical_scroll, top = m.top_margin;
  // Growing uncovers columns on the left first: from width 60 with scroll 10, width 65 leaves
  // scroll 5 and width 80 leaves 0. Shrinking keeps the origin. The old shown sizes are needed
  // here, so they are replaced only afterwards.
  if (width > m.shown_width) m.horizontal_scroll = uint8_t(std::max(0, m.horizontal_scroll - (width - m.shown_width)));
  if (height > m.shown_height) m.vertical_scroll = uint8_t(std::max(0, m.vertical_scroll - (height - m.shown_height)));
  m.shown_width = uint8_t(std::clamp(width, 0, 255));
  m.shown_height = uint8_t(std::clamp(height, 0, 255));
  m.top_margin = uint8_t(top_margin_for(height));
  if (m.window >= 0) {
    (void)sys::set_window_hscroll_range(m.window, std::max(1, screen_cols() - width + 1));
    const int form_rows = screen_rows() - 2;
    // The number of vertical scroll positions. On 25 rows form_rows is 23, so height 20 gives 23 -
    // 20 + 1 = 4. From 24 rows on the whole page fits and one position is left.
    const int vrange = height >= 24 ? 1 : form_rows < kFormPageRows ? form_rows - height + 1 : kFormPageRows - height + 1;
    (void)sys::set_window_vscroll_range(m.window, std::max(1, vrange));
  }
  FormInstance* active = fv().active_form ? fv().active_form : &m;
  const int scrolled = update_form_view(*active, 0);
  // When update_form_view did not scroll, the window is repainted only if the resize itself moved
  // the origin or the margin.
  if (!scrolled && (hs != m.horizontal_scroll || vs != m.vertical_scroll || top != m.top_margin)) {
    paint_form_screen(m);
    (void)update_form_view(*active, 0);
  }
}

// Opens the form on an image added for it, starting at record 1 and field 1. Unlike
// enter_form_view it makes no edit check, sets up no details and sizes the window from the screen,
// not from the form's extents.
int open_special_form_view(int16_t table) {
  ViewsState& vs = views_state();
  leave_form_view_mode(0);
  // Only PassWord mode shows the table view as well; otherwise the form is
  // the table's one window.
  const bool own_window = interface_mode() == kModePassword;
  // The password form is filled in record by record: an empty table gets
  // its first, blank record before the view shows it.
  if (own_window && storage::table_record_count(table) == 0) {
    // A record of zero bytes. A record size of 0 leaves the vector empty, and the form is then not
    // opened.
    const std::vector<uint8_t> blank(storage::table_record_size(table), 0);
    if (blank.empty() || storage::append_record(table, blank.data()) != 0) return kFormNotOpened;
  }
  if (add_image(own_window ? table : table | kHiddenImage) != kAddDone) return kFormNotOpened;
  // Relies on add_image having made the new image the current one.
  const int image = vs.current_image_index;
  ImageRecord& im = vs.images[size_t(image)];
  im.kind = kImageDesktop;
  FormInstance* f = new_instance();
  f->table = table;
  f->image = int16_t(image);
  f->file_name = form_file_name(table_file_name(table, "", 0), 0);
  im.form = f;
  if (f->file_name.empty() || open_form_tables(*f) != 0) {
    free_instance(im, f);
    return kFormNotOpened;
  }
  const std::string title = layout_title(*f);
  f->window = sys::create_form_window(title.c_str(), "", screen_cols(), screen_rows() - 2, im.window);
  if (f->window < 0) {
    free_instance(im, f);
    return kFormNotOpened;
  }
  if (full_screen_mode() && !window_is_pseudo(f->window))
    (void)sys::resize_window(f->window, screen_cols(), screen_rows(), true, false);
  im.form_window = f->window;
  f->shown_width = uint8_t(std::clamp(interior_width(f->window), 0, 255));
  f->shown_height = uint8_t(std::clamp(interior_height(f->window), 0, 255));
  f->top_margin = uint8_t(top_margin_for(interior_height(f->window)));
  f->current_record = f->first_shown = 1;
  f->current_field = 1;
  f->link_kind = kLinkNone;
  f->view_index = im.view_index;
  im.current_record = 1;
  fv().active_form = f;
  set_form_mode(1);
  redraw_form(*f, 1);
  show_form_position(*f);
  sys::window_resume_refresh(f->window);
  return kFormEntered;
}

}  // namespace views
