// system/window_attributes.cpp: window attributes, type codes, kind tests
// (system/window_attributes.h). Style attributes are configuration-record
// bytes of the colour table (27, 28, 29) and the default attribute.
#include "system/window_attributes.h"

#include <cstring>
#include <string_view>

#include "system/fatal_screen.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_write.h"

namespace sys {

namespace {

// Reads and changes window attributes by slot, and answers questions about a window's kind letter.
// Most routines reach the descriptor through real(), so setters and kind tests answer 0 for a free
// or placeholder slot. The attribute setters pass through set_attribute and set_changed: they
// store the value, report 1 only for a real change, and reload the window contexts when the focus
// window's cached field moved. The readers copy attributes and titles out with the title's padding
// removed.
constexpr uint8_t kBlink = 0x80;
WindowState& ws() { return system_state().windows; }

// The descriptor of a real window, or null for a placeholder or free slot.
WindowDescriptor* real(int slot) {
  // A slot outside the table gives null as well, so callers need no range check of their own.
  WindowSlot* s = window_slot(slot);
  return s && !s->pseudo ? s->descriptor.get() : nullptr;
}

template <typename T, typename V>
int set_changed(T& field, V value) {
  // The comparison is made after conversion to the field's type. For an 8-bit field 256 becomes 0,
  // so storing it over 0 is no change; comparing the raw value would report one every time.
  if (field == T(value)) return 0;
  field = T(value);
  return 1;
}

// The string is a set of kind letters and their order has no meaning. A true answer also proves
// that real(slot) is not null, which the floating and tall-form tests rely on when they
// dereference it.
bool kind_in(int slot, std::string_view kinds) {
  const WindowDescriptor* d = real(slot);
  return d && d->kind != 0 && kinds.find(char(d->kind)) != std::string_view::npos;
}

// The title without its surrounding blanks; one not starting with a blank stays.
std::string_view bare_title(const char* title) {
  // " Orders " gives "Orders", but "Orders " keeps its last blank because it has none in front.
  // The result is a view into the given title and lives no longer than that title.
  std::string_view t(title);
  if (t.empty() || t.front() != ' ') return t;
  size_t a = t.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = t.find_last_not_of(' ');
  return t.substr(a, b - a + 1);
}

}  // namespace

uint8_t style_attribute(int n) {
  const uint8_t* cfg = system_state().cnf.config_record;
  // Numbers from 8 wrap by 7, not 8: 8 becomes 1, 13 becomes 6 and 14 becomes 0, the default
  // attribute. Style 7 is therefore reached only by its own number. Negative numbers take the
  // default too.
  if (n >= 8) n %= 7;
  switch (n) {
    case 1: return cfg[28];
    case 2: return uint8_t(ws().default_attr | kBlink);
    case 3: return uint8_t(cfg[28] | kBlink);
    case 4: return cfg[29];
    case 5: return cfg[27];
    case 6: return uint8_t(cfg[29] | kBlink);
    case 7: return uint8_t(cfg[27] | kBlink);
    default: return ws().default_attr;
  }
}

// A free or placeholder slot answers 32, the same as a dialog, so the code alone doesn't show that
// a window exists.
int window_type_code(int slot) {
  const WindowDescriptor* d = real(slot);
  if (!d || d->kind == kKindDialog) return 32;
  return kind_is_desktop(d->kind) ? 8 : 40;
}

int window_kind_number(int slot) {
  const WindowDescriptor* d = real(slot);
  if (d && d->kind == kKindDialog) return 15;
  // The low four bits less one number the kind: 'X' is 88, 88 & 15 is 8, giving 7. The largest
  // result is 14, so 15 stays the dialog's own.
  if (d && kind_is_desktop(d->kind) && d->kind != kKindDesktop) return (d->kind & 15) - 1;
  (void)fatal_error("Invalid window handle, pelik");
  return -1;
}

namespace {

// Sets one attribute of a real window; the focus context caches some of
// them, so those reload it when they change.
template <typename T, typename V>
int set_attribute(int slot, T WindowAttributes::*field, V value, bool focus_cached) {
  WindowDescriptor* d = real(slot);
  if (!d) return 0;
  int changed = set_changed(d->a.*field, value);
  // The field is already stored, so the reload picks up the new value. Other windows need none, as
  // the contexts cached here are those of the focus window.
  if (changed && focus_cached && slot == ws().focus_window) reload_window_contexts(slot);
  return changed;
}

}  // namespace

int set_window_canclose(int slot, int value) { return set_attribute(slot, &WindowAttributes::canclose, value, false); }
int set_window_canmaximize(int slot, int value) {
  return set_attribute(slot, &WindowAttributes::canmaximize, value, false);
}
int set_window_canmove(int slot, int value) { return set_attribute(slot, &WindowAttributes::canmove, value, false); }
int set_window_canresize(int slot, int value) {
  return set_attribute(slot, &WindowAttributes::canresize, value, false);
}
int set_window_hasshadow(int slot, int value) {
  return set_attribute(slot, &WindowAttributes::hasshadow, value, false);
}
int set_window_margin(int slot, int value) { return set_attribute(slot, &WindowAttributes::margin, value, false); }
// Stores into the canvas field. This and the style are the two attributes set with focus_cached,
// so changing either on the focus window reloads its contexts.
int set_window_shown(int slot, int value) { return set_attribute(slot, &WindowAttributes::canvas, value, true); }

int set_window_scroll_col(int slot, int32_t value) {
  return set_attribute(slot, &WindowAttributes::ScrollCol, value, false);
}
int set_window_scroll_row(int slot, int32_t value) {
  return set_attribute(slot, &WindowAttributes::ScrollRow, value, false);
}

int set_window_hscroll_range(int slot, int32_t n) {
  WindowDescriptor* d = real(slot);
  // A range is at least 1: 0 and negative counts are stored as 1, and passing 0 when 1 is already
  // there reports no change.
  return d ? set_changed(d->hscroll_range, n > 0 ? n : 1) : 0;
}

int set_window_vscroll_range(int slot, int32_t n) {
  WindowDescriptor* d = real(slot);
  return d ? set_changed(d->vscroll_range, n > 0 ? n : 1) : 0;
}

int set_window_style(int slot, uint8_t attr) { return set_attribute(slot, &WindowAttributes::style, attr, true); }

// Answers 0 even when the style changed; a caller that needs to know must use set_window_style.
int set_window_style_number(int slot, int n) {
  (void)set_window_style(slot, style_attribute(n));
  return 0;
}

// Slot and order must agree both ways: slot 7 with z_pos 3 counts only if z_order[3] is 7. The
// bounds test comes first because z_pos may be negative or past the end.
int window_in_order(int slot) {
  WindowSlot* s = window_slot(slot);
  if (slot < 0 || !s || s->pseudo || s->slot_id != slot) return 0;
  const std::vector<int16_t>& z = ws().z_order;
  return s->z_pos >= 0 && size_t(s->z_pos) < z.size() && z[size_t(s->z_pos)] == slot ? 1 : 0;
}

// Slots 0 to 2 never count, even while they stand in the z-order.
int is_user_window(int slot) { return slot > 2 && window_in_order(slot) ? 1 : 0; }

void window_view_size(int slot, int* rows, int* cols) {
  *rows = *cols = 0;
  const WindowDescriptor* d = real(slot);
  if (!d) return;
  // Slot 1 reports the whole screen whatever its descriptor says, and a script window reports its
  // canvas, which may differ from the visible inner size. An absent window leaves both results 0.
  if (slot == 1) {
    *rows = ws().screen_rows;
    *cols = ws().screen_cols;
  } else if (d->kind == kKindScript) {
    *rows = d->canvas_inner_height;
    *cols = d->canvas_inner_width;
  } else {
    *rows = d->inner_height;
    *cols = d->inner_width;
  }
}

int get_window_attributes(WindowAttributes* out, int slot) {
  WindowSlot* s = window_slot(slot);
  // A placeholder is refused silently, while other unusable slots raise internal error 833 below.
  if (s && s->pseudo) return -1;
  // Both tests are needed: is_user_window checks the slot and its place in the order but not that
  // a descriptor exists, and the copy below dereferences it.
  if (!is_user_window(slot) || !real(slot)) {
    (void)internal_error(833);
    return -1;
  }
  const WindowDescriptor& d = *real(slot);
  *out = d.a;
  // Only the caller's copy is altered; the window keeps its own flags.
  if (d.kind == kKindDialog) out->echo = out->canclose = 0;
  if (d.kind == kKindScript) out->echo = 0;
  int rows = 0, cols = 0;
  window_view_size(slot, &rows, &cols);
  // The copy's canvas size is replaced by the view size, so a window that isn't a script window
  // reports its inner size here.
  out->canvasheight = int16_t(rows);
  out->canvaswidth = int16_t(cols);
  // The view points into the window's own title, not the copy, so clearing the copy next doesn't
  // destroy the text. Copying at most one byte less than the array keeps a terminating zero.
  std::string_view t = bare_title(d.a.title);
  std::memset(out->title, 0, sizeof out->title);
  // An empty title's view may point nowhere.
  if (!t.empty()) std::memcpy(out->title, t.data(), std::min(t.size(), sizeof out->title - 1));
  return 0;
}

// With size 0 or less buf is left untouched; otherwise it ends in a zero byte. " Orders " with
// size 5 gives "Orde".
void window_title_text(int slot, char* buf, int size) {
  if (size <= 0) return;
  buf[0] = '\0';
  const WindowDescriptor* d = real(slot);
  if (!d) return;
  std::string_view t = bare_title(d->a.title);
  size_t n = std::min(t.size(), size_t(size - 1));
  std::memcpy(buf, t.data(), n);
  buf[n] = '\0';
}

int is_script_window(int slot) { return kind_in(slot, "U"); }
int is_image_window(int slot) { return kind_in(slot, "QRVX"); }
int is_data_window(int slot) { return kind_in(slot, "QRVWX[\\^_"); }
int is_editor_window(int slot) { return kind_in(slot, "TYS"); }
int is_editor_or_memo_window(int slot) { return kind_in(slot, "TY"); }
int is_kind_r_window(int slot) { return kind_in(slot, "R"); }
int is_script_slot_window(int slot) { return kind_in(slot, "]"); }
int is_desktop_object_window(int slot) { return kind_in(slot, "PQRSTUVWXY[\\]^_"); }
int is_floating_window(int slot) { return kind_in(slot, "UZ") && real(slot)->a.floating ? 1 : 0; }
int is_floating_script_window(int slot) { return kind_in(slot, "U") && real(slot)->a.floating ? 1 : 0; }
int is_floating_dialog_window(int slot) { return kind_in(slot, "Z") && real(slot)->a.floating ? 1 : 0; }
int is_groupable_kind(int slot) { return kind_in(slot, "QRSVWXY[\\^_"); }
int is_view_kind(int slot) { return kind_in(slot, "SWX[\\^_"); }
// Height 24 is the first that counts as tall.
int is_tall_form_window(int slot) { return kind_in(slot, "R") && real(slot)->a.height > 23 ? 1 : 0; }

int is_menu_kind(uint8_t kind) { return kind >= '+' && kind <= '-' ? 1 : 0; }
// Accepts '*' as well as the '+', ',' and '-' of is_menu_kind.
int is_listed_menu_kind(uint8_t kind) { return kind >= '*' && kind <= '-' ? 1 : 0; }
int is_table_view_mode(int mode) { return (mode >= 128 && mode <= 130) || mode == 135 || mode == 136 ? 1 : 0; }
int frame_follows_layout(uint8_t kind) {
  return kind != 0 && std::string_view("RTWY[\\").find(char(kind)) != std::string_view::npos ? 1 : 0;
}

// Element 0 holds the count and the entries start at 1, so 0 can mean not found. An entry of -1
// matches any value: in {3, 10, -1, 20} a search for 20 stops at 2.
int list_index_of(const std::vector<int16_t>& list, int value) {
  if (list.empty()) return 0;
  // The stored count is capped by the real length: a count of 5 in a list of 3 elements searches
  // only entries 1 and 2.
  int count = std::min<int>(list[0], int(list.size()) - 1);
  for (int i = 1; i <= count; ++i)
    if (list[size_t(i)] == value || list[size_t(i)] == -1) return i;
  return 0;
}

}  // namespace sys
