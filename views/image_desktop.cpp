// views/image_desktop.cpp: adding table images to the desktop, their
// window's fit, the names tables are shown by and the default column layout
// (views/image_desktop.h).
#include "views/image_desktop.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/paths.h"
#include "platform/screen.h"
#include "storage/directories.h"
#include "storage/record.h"
#include "storage/share/coedit.h"
#include "storage/share/share_state.h"
#include "storage/share/table_locks.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/cnf.h"
#include "system/hooks.h"
#include "system/window.h"
#include "system/window_attributes.h"
#include "system/window_geometry.h"
#include "system/system_state.h"
#include "system/window_state.h"
#include "system/window_write.h"
#include "ui/desktop_loop.h"
#include "ui/ui_state.h"
#include "views/form_view.h"
#include "views/form_view_internal.h"
#include "views/highlights.h"
#include "views/image_helpers.h"
#include "views/image_settings.h"
#include "views/image_windows.h"
#include "views/images.h"
#include "views/table_view.h"
#include "views/typed_value.h"
#include "views/view_startup.h"
#include "views/views_state.h"
#include "vm/vm_state.h"

namespace views {

namespace {

using storage::FieldTypeCode;
using storage::OpenTableEntry;

// Puts tables on the desktop as images and serves the windows that show them. init_view_arrays
// fixes the array of image records and must run before an image is added. add_table_image opens
// and locks a table, then add_image takes the next record, opens and fits its window, gets a
// column layout and draws; each step reads what earlier ones stored in the record, so their order
// matters. The naming functions shorten a table's path by where it lies relative to the working
// directory. The last functions answer the kernel when a data window changes size or its cursor is
// asked for.
constexpr int kMsgLocked = 348;
constexpr int kMsgCannotShow = 458;
constexpr int kInternalBadOpen = 5101;
constexpr int kInternalBadColumnType = 5103;
constexpr int kInternalFieldCount = 10934;
constexpr int kMaxFields = 256;
constexpr int kWorkBlockBytes = 257;
constexpr const char* kNoSlotText = "Insufficient resources to add image to the desktop";
constexpr uint8_t kTypeBlobLike = 16;  // a type shown as text of 4 bytes

ViewsState& st() { return views_state(); }

// Tests against the whole allocated array, not image_count, so a record not in use passes as well;
// image_record_count and others therefore still look up the table entry.
bool valid_image(int image) { return image >= 0 && size_t(image) < st().images.size(); }

// Compares after folding case, turning backslashes into slashes and adding a closing slash, so
// C:\data equals c:/DATA/.
bool same_dir(std::string_view a, std::string_view b) {
  auto norm = [](std::string_view s) {
    std::string r = platform::upper_case(s);
    std::replace(r.begin(), r.end(), '\\', '/');
    if (!r.empty() && r.back() != '/') r.push_back('/');
    return r;
  };
  return norm(a) == norm(b);
}

// Sets *rest to where the part below dir starts in path, and only when the answer is true. For
// C:/DATA/SUB/ORDERS below C:/DATA it is 8, leaving SUB/ORDERS. The closing slash added to dir
// keeps C:/DATABASE/X from matching, and an empty dir matches nothing.
bool below_dir(std::string_view path, std::string_view dir, size_t* rest) {
  std::string p = platform::upper_case(path), d = platform::upper_case(dir);
  std::replace(p.begin(), p.end(), '\\', '/');
  std::replace(d.begin(), d.end(), '\\', '/');
  if (!d.empty() && d.back() != '/') d.push_back('/');
  if (d.empty() || p.size() <= d.size() || p.compare(0, d.size(), d) != 0) return false;
  *rest = d.size();
  return true;
}

// The shown name of a table and whether it lies in the working directory.
std::string shown_name(const OpenTableEntry& e, bool* in_working) {
  const std::string_view full = e.name;
  const std::string_view file = platform::path_file_part(full);
  const std::string_view dir = full.substr(0, full.size() - file.size());
  const std::string_view base = platform::path_base_name(full);
  const storage::DirectoryState& d = storage::storage_state().dirs;
  *in_working = same_dir(dir, d.working_dir);
  // In the private directory only temporary tables go by their bare name; another table there
  // keeps its path, so it can be told from one of the same name in the working directory.
  if (*in_working || (same_dir(dir, d.private_dir) && storage::is_temp_table_name(base))) return std::string(base);
  const std::string_view ext = platform::path_extension(full);
  // The extension comes without its dot, so one more character is cut when there is one.
  std::string_view no_ext = full.substr(0, full.size() - (ext.empty() ? 0 : ext.size() + 1));
  size_t rest = 0;
  if (below_dir(no_ext, d.working_dir, &rest)) return std::string(no_ext.substr(rest));
  return std::string(no_ext);
}

void no_slot_message() { (void)view_text(kNoSlotText); }

bool in_full_width_mode() {
  const uint8_t m = ui::desktop_loop().ui_mode;
  return m == ui::kUiCompatible || m == ui::kUiFullScreen;
}

}  // namespace

int view_msg(int n) { return ui::ui_state().hooks.show_msg(n); }
int view_msg1(int n, std::string_view insert) { return ui::ui_state().hooks.show_msg1(n, insert); }
int view_text(std::string_view text) { return ui::ui_state().hooks.show_message(text); }
void view_internal_error(int n) { ui::ui_state().hooks.internal_error(n); }

void init_view_arrays() {
  ViewsState& s = st();
  s.record_marker = RecordMarker{};
  s.current_image_index = -1;
  s.image_count = 0;
  s.form_view_flag = 0;
  s.form_view.active_form = nullptr;
  std::memset(s.calc_field_error, 0, sizeof s.calc_field_error);
  std::memset(s.calc_field_text, 0, sizeof s.calc_field_text);
  // The hooks are saved around the reset, since a fresh WaitState would drop the ones already
  // filled in.
  const WaitHooks hooks = s.waits.hooks;
  s.waits = WaitState{};
  s.waits.hooks = hooks;
  // The size set here is the limit of the desktop: add_image refuses a table once image_count
  // reaches it, and the array does not grow.
  s.images.assign(std::min<uint32_t>(sys::param_word(kParamImageCount), kImageIndexLimit), ImageRecord{});
  for (std::vector<uint8_t>& b : s.record_work) b.assign(kRecordWorkBytes, 0);
  (void)clear_image_slots();
  s.network_on = storage::share::share_state().net_session >= 0 ? 1 : 0;
  s.arrays_allocated = true;
}

// Detaches the records from their forms, windows and tables by overwriting the links. It closes
// and releases nothing and leaves image_count alone, so it suits records that own nothing yet, as
// in init_view_arrays.
int clear_image_slots() {
  for (ImageRecord& im : st().images) {
    im.form = nullptr;
    im.window = -1;
    im.table_slot = -1;
    im.kind = kImageDesktop;
    im.form_number = 0;
    im.view_index = -1;
  }
  return int(st().images.size());
}

// Kinds 0 to 3 append extension as given, so it must bring its own dot. Answers an empty string
// when the table has no open entry.
std::string table_file_name(int16_t table, std::string_view extension, int kind) {
  const OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) return "";
  const std::string_view full = e->name;
  const std::string_view ext = platform::path_extension(full);
  bool in_working = false;
  switch (kind) {
    case 0: return std::string(full.substr(0, full.size() - (ext.empty() ? 0 : ext.size() + 1))) + std::string(extension);
    case 1: return std::string(platform::path_base_name(full)) + std::string(extension);
    case 2: return shown_name(*e, &in_working) + std::string(extension);
    // The extension shows only outside the working directory: with .DB, a table ORDERS there gives
    // ORDERS, and one in C:/OTHER gives C:/OTHER/ORDERS.DB.
    case 3: {
      std::string s = shown_name(*e, &in_working);
      return in_working ? s : s + std::string(extension);
    }
    // Other kinds ignore the extension argument and use the table's own, again only outside the
    // working directory.
    default: {
      std::string s = shown_name(*e, &in_working);
      return in_working || ext.empty() ? s : s + "." + std::string(ext);
    }
  }
}

// Only the first character of the whole name is raised, so SUB/ORDERS becomes Sub/orders;
// characters outside the ASCII letters stay as they are.
std::string table_display_name(int16_t table) {
  std::string s = table_file_name(table, "", 2);
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i == 0 && c >= 'a' && c <= 'z') s[i] = char(c - 'a' + 'A');
    else if (i > 0 && c >= 'A' && c <= 'Z') s[i] = char(c - 'A' + 'a');
  }
  return s;
}

// Gives the last screen column of the record number column from the length of the table's name.
// Length 8 is a case of its own: it gives 6 where the general rule would give 5. Length 20 gives
// 14, and 5 is the least.
int record_number_last(int name_length) {
  if (name_length <= 2) return 5;
  if (name_length == 8) return 6;
  return std::max(name_length - 6, 5);
}

// Counts a new record that is held but not yet stored: 10 stored records and a held new one give
// 11.
int32_t image_record_count(int image) {
  if (!valid_image(image)) return 0;
  const ImageRecord& im = st().images[size_t(image)];
  if (!storage::open_table_entry(im.table_slot)) return 0;
  return int32_t(storage::table_record_count(im.table_slot)) + (held_new_record(image) > 0 ? 1 : 0);
}

int32_t held_new_record(int image) {
  if (!valid_image(image)) return 0;
  const ImageRecord& im = st().images[size_t(image)];
  const uint8_t rs = im.record_state;
  // At least 1 for a held new record, even when current_record is 0, because callers take 0 to
  // mean that there is none.
  return im.record_held && (rs == 2 || rs == 4 || rs == 9 || rs == 10) ? std::max<int32_t>(im.current_record, 1) : 0;
}

void set_image_highlights(int image, uint8_t record_attr, uint8_t field_attr) {
  if (!valid_image(image)) return;
  ImageRecord& im = st().images[size_t(image)];
  const OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  // Only a table whose header version byte is 9 keeps its own highlights; for others both are set
  // to 255, the value that an attribute of 0 is also turned into below.
  if (!e || e->header[storage::kHdrVersion] != 9) {
    im.record_highlight = im.field_highlight = 255;
    return;
  }
  im.record_highlight = record_attr ? record_attr : 255;
  im.field_highlight = field_attr ? field_attr : 255;
}

void fit_image_window(int image) {
  if (!valid_image(image)) return;
  ImageRecord& im = st().images[size_t(image)];
  sys::WindowSlot* s = sys::window_slot(im.window);
  if (!s || s->pseudo || !s->descriptor) return;
  if (in_full_width_mode()) {
    // One row for the heading and one for each record, at least 3, plus 2 more. No records give a
    // height of 5 and 10 records give 13; from 19 records on the window takes the full screen
    // height.
    int h = image_record_count(image) + 1;
    if (h <= 2) h = 3;
    h = h < 20 ? h + 2 : platform::screen().rows;
    (void)sys::resize_window(im.window, platform::kScreenCols, h, true, false);
  }
  // Read after the resize, so the record holds the size the window really got.
  // default_column_layout depends on this width.
  im.width = s->descriptor->inner_width;
  im.rows_shown = uint8_t(std::clamp<int>(s->descriptor->inner_height, 0, 255));
}

int default_column_layout(int image) {
  if (!valid_image(image)) return -1;
  ImageRecord& im = st().images[size_t(image)];
  const OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  if (!e) return -1;
  const int n = int(e->fields.size());
  if (n > kMaxFields) {
    view_internal_error(kInternalFieldCount);
    return -1;
  }
  const bool query = im.form_number > 100;
  // Rounds the room down to a multiple of 5: a width of 80 leaves 72 and gives 70. The outer max
  // keeps a window narrower than 8 from giving a negative width.
  const int query_width = std::max(0, (im.width - 8) / 5 * 5);
  // Built aside and moved into the image only at the end, so a failure on the way leaves the old
  // columns in place.
  std::vector<ImageColumn> cols(size_t(n) + 1);
  ImageColumn& rn = cols[0];
  rn.first = 0;
  rn.last = int16_t(record_number_last(int(table_file_name(im.table_slot, "", 3).size())));
  rn.field = uint16_t(n + 1);
  rn.alignment = 1;
  rn.column_width = uint8_t(query ? query_width : 11);
  rn.value_width = 6;
  for (int i = 1; i <= n; ++i) {
    const storage::FieldDescriptor& f = e->fields[size_t(i - 1)];
    ImageColumn& c = cols[size_t(i)];
    // Leaves four free positions between columns: after a record number column ending at 5, field
    // 1 starts at 10, and a date column 11 wide ends at 20, so the next starts at 25.
    c.first = int16_t(cols[size_t(i - 1)].last + 5);
    c.field = uint16_t(i);
    // The width the field's name asks for, less 3. It is signed, so a name of one or two letters
    // gives a negative value that loses in each max below.
    const int t = int(strlen(f.name)) - 3;
    int span = 0;
    switch (f.type) {
      case uint8_t(FieldTypeCode::Date):
        c.value_width = 11, c.column_width = uint8_t(std::max(t, 11)), span = std::max(t, 11);
        c.format_code = uint8_t(date_format_style());
        break;
      case uint8_t(FieldTypeCode::Short):
        c.value_width = 6, c.column_width = uint8_t(std::max(t, 6)), span = std::max(t, 6), c.alignment = 1;
        break;
      case uint8_t(FieldTypeCode::Currency):
        // The span that places the next column is taken from 15, not from the column width of 23,
        // so with a short name a column starting at 10 ends at 24.
        c.value_width = 15, c.column_width = uint8_t(std::max(t, 23)), span = std::max(t, 15), c.alignment = 1;
        c.format_code = 2, c.decimals = 2;
        break;
      case uint8_t(FieldTypeCode::Number):
        c.value_width = 12, c.column_width = uint8_t(std::max(t, 23)), span = std::max(t, 12), c.alignment = 1;
        c.decimals = 2;
        break;
      case uint8_t(FieldTypeCode::Alpha):
      case uint8_t(FieldTypeCode::Memo):
      case uint8_t(FieldTypeCode::Blob):
      case uint8_t(FieldTypeCode::Unsupported):
      case kTypeBlobLike: {
        int vw = f.type == kTypeBlobLike ? 4
                 : (f.type == uint8_t(FieldTypeCode::Memo) || f.type == uint8_t(FieldTypeCode::Blob)) ? f.width - 10
                                                                                                    : f.width;
        // Keeps a value within the window less 5 positions: at width 80 an alpha field of 200 is
        // cut to 75. The lower bound catches memo and blob fields whose width is under 10.
        vw = std::max(0, std::min(vw, im.width - 5));
        if (query) {
          c.value_width = 15, c.column_width = uint8_t(query_width), span = 15;
        } else {
          c.value_width = uint8_t(vw), c.column_width = uint8_t(std::max(vw, t)), span = c.column_width;
        }
        break;
      }
      default:
        view_internal_error(kInternalBadColumnType);
        (void)view_msg(kMsgCannotShow);
        return -1;
    }
    // A span of 0, as for a memo of width 10 with a short name, still takes one position, so last
    // never falls before first.
    c.last = int16_t(c.first + std::max(span, 1) - 1);
  }
  im.columns = std::move(cols);
  return 0;
}

int add_image(int table) {
  const bool hidden = (table & kHiddenImage) != 0;
  // The argument carries the table slot in its low 15 bits beside the hidden flag, so the flag is
  // read first and then masked off.
  const int16_t t = int16_t(table & 0x7FFF);
  ViewsState& vs = st();
  if (vs.image_count >= int(vs.images.size())) {
    no_slot_message();
    return kAddNoSlot;
  }
  leave_form_view();
  const OpenTableEntry* e = storage::open_table_entry(t);
  // Tested before image_count is raised, so a table that is not open uses up no record.
  if (!e) return kAddNoSlot;
  const int image = vs.image_count++;
  vs.current_image_index = int16_t(image);
  ImageRecord& im = vs.images[size_t(image)];
  // Clears what an earlier image may have left in this record before the new values go in.
  im = ImageRecord{};
  im.table_slot = t;
  im.kind = hidden ? kImageHiddenDetail : kImageDesktop;
  im.window = sys::open_image_window(table_display_name(t).c_str(), !hidden);
  im.work_block.assign(kWorkBlockBytes, 0);
  im.record_buffer.assign(storage::table_record_size(t), 0);
  im.master_key_mark = -1;
  im.view_index = -1;
  storage::storage_state().tables.open[size_t(t)].active_index = -1;
  // Records count from 1, so 0 marks an empty table. The count needs table_slot, which is why that
  // is set earlier.
  im.first_shown = image_record_count(image) > 0 ? 1 : 0;
  im.current_record = im.first_shown;
  fit_image_window(image);
  // The default layout is only the fallback for when no settings could be loaded. Both run after
  // the window is fitted, because the layout reads its width.
  if (load_image_settings(image) != 0) (void)default_column_layout(image);
  im.lock_entry = int16_t(storage::share::coedit_add_image(t));
  draw_image_header(image);
  draw_image_rows(image, im.first_shown, 0);
  (void)sys::set_window_hscroll_range(im.window, int32_t(e->fields.size()) + 1);
  (void)sys::set_window_vscroll_range(im.window, image_record_count(image));
  update_image_view(image);
  show_record_position();
  // A hidden image was opened as not visible, and its window's refresh is not resumed here.
  if (!hidden) sys::window_resume_refresh(im.window);
  return kAddDone;
}

// The Part answers "done" when another user's lock refused the table; the
// callers then could not tell that nothing was added, so the refusal has
// its own code.
int add_table_image(std::string_view name) {
  ViewsState& vs = st();
  // The form shown goes with its window: the new table's window comes over
  // the form's table window alone.
  leave_form_view();
  // Tested before the table is opened, so a full desktop leaves no open table or lock to undo.
  if (vs.image_count >= int(vs.images.size())) {
    no_slot_message();
    return kAddNoSlot;
  }
  int16_t t = -1;
  const int r = storage::open_table_default(name, &t);
  if (r == storage::kOpenMissingOrInvalid || r == storage::kOpenIndexStale) return r;
  // In a shared directory the open itself takes the 'w' lock by name: its
  // refusal is the other user's lock, told as the lock below tells it.
  if (r == storage::kOpenLockRefused) {
    std::string shown(platform::path_base_name(name));
    (void)view_msg1(kMsgLocked, platform::upper_case(shown));
    return kAddTableLocked;
  }
  if (r != storage::kOpenOk) {
    // A negative result is reported as an internal error and then told to the caller as a missing
    // or invalid table; positive ones pass through unchanged.
    if (r < 0) view_internal_error(kInternalBadOpen);
    return r < 0 ? storage::kOpenMissingOrInvalid : r;
  }
  OpenTableEntry* e = storage::open_table_entry(t);
  // On refusal the message is built before the table is released, since its name comes from the
  // open entry. On success the table stays open for its image.
  if (storage::share::place_table_lock(e->lock_slot, storage::share::kLetterPreventFull) != 0) {
    // The message's text has one insert: the table; its holder is the
    // "another user" it speaks of.
    (void)view_msg1(kMsgLocked, table_file_name(t, "", 3));
    (void)storage::release_table(t);
    return kAddTableLocked;
  }
  e->view_lock_state = kViewLockOfImage;
  return add_image(t);
}

// --- the kernel's layout services for data windows -------------------------

namespace {

// False for a window that currently shows the image's form, even though the image's own window may
// have the same slot.
bool is_table_view_in(const ImageRecord& im, int16_t slot) {
  return im.window == slot && !(im.form && im.form_window == slot);
}

// The views write through the output context; the kernel's own output window
// is put back afterwards.
template <typename F>
void keeping_output_window(F&& draw) {
  const int16_t saved = sys::system_state().windows.output_window;
  draw();
  sys::select_output_window(saved);
}

void show_current_image(int image) {
  const ViewsState& st = views_state();
  // In form view, or for an image that is not current, the view and the record position are left
  // as they are.
  if (image != st.current_image_index || st.form_view_flag) return;
  update_image_view(image);
  show_record_position();
}

}  // namespace

void relayout_window_views(int16_t slot, int inner_width, int inner_height) {
  keeping_output_window([&] { relayout_window_images(slot, inner_width, inner_height); });
}

void grow_window_views(int16_t slot, int inner_width, int inner_height) {
  const int i = image_of_window(slot);
  if (i < 0) return;
  ImageRecord& im = views_state().images[size_t(i)];
  if (!is_table_view_in(im, slot)) {
    relayout_window_views(slot, inner_width, inner_height);  // the form is laid out again
    return;
  }
  // Taken before grow_image_window, which may change both values in the record.
  const int old_rows = im.rows_shown, old_width = im.width;
  grow_image_window(slot, inner_width, inner_height);
  const bool wider = im.width > old_width, taller = im.rows_shown > old_rows;
  // A window that gained neither width nor height needs nothing drawn here.
  if (!wider && !taller) return;
  keeping_output_window([&] {
    draw_image_header(i);
    // Record rows start below the heading row: the old bottom row was
    // old_rows - 1, so the first new one shows record first_shown + old_rows - 1.
    if (wider) draw_image_rows(i, im.first_shown, 0);
    else draw_image_rows(i, im.first_shown + std::max(0, old_rows - 1), 0);
    // Create mode's structure image is the last one; its help sits beside it.
    if (form_view_detail::interface_mode() == form_view_detail::kModeCreate && i == views_state().image_count - 1) {
      ImageWindowHooks& h = image_window_hooks();
      if (h.redraw_field_types_help) h.redraw_field_types_help(i);
      else (void)sys::hook_unfilled("image_windows.redraw_field_types_help");
    }
    show_current_image(i);
    // Rows drawn again lost the highlight drawn on them.
    if (i == views_state().current_image_index) refresh_current_highlight(wider ? kForgetHighlight : i);
  });
}

void window_field_cursor(int16_t slot, int16_t* col, int16_t* row) {
  if (!is_current_image_window(slot)) return;  // the kernel keeps (0, 0)
  int c = 0, r = 0;
  current_field_cursor(&c, &r);
  *col = int16_t(c);
  *row = int16_t(r);
}

}  // namespace views
