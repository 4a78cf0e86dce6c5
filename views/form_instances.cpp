// views/form_instances.cpp: form instances, the form reader and the link
// kinds of a multi-table form. Record layout: views/form_instances.h; file
// layout: views/form_file.h.
#include "views/form_instances.h"

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/password_check.h"
#include "storage/share/change_notice.h"
#include "storage/share/form_locks.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/table_state.h"
#include "system/startup_state.h"
#include "system/system_state.h"
#include "views/family_names.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace views {

namespace {

using storage::OpenTableEntry;

// Fills form instances from their files, opens the tables behind a master form and its details,
// and classifies each link by the key fields it covers. open_form_tables drives this: it opens the
// master's table and reads its form, then does the same for each detail, and computes the link
// kinds last because they need the detail tables open. read_form_file parses into local data and
// fills the instance only once the checks have passed. After the master's form is read, any
// failure in open_form_tables goes through free_form_instance, which gives back the detail tables
// and the form lock.
constexpr int kModeDataEntry = 131;
constexpr int kFormatVersion = 9;
constexpr uint32_t kHeaderValueAt = 96;  // the table header's u32 the stamp must equal
// No form the system writes comes near this; a file past it is not a form.
constexpr int32_t kFormReadLimit = 16 * 1024 * 1024;

bool equals_no_case(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal would otherwise read past the end of a shorter
  // b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::toupper(uint8_t(x)) == std::toupper(uint8_t(y)); });
}

// The name shown to the user; a form keeps its extension, which tells the
// forms of one table apart.
std::string shown_path(const std::string& name) {
  std::string shown = storage::path_relative_to_workdir(name);
  const std::string_view ext = platform::path_extension(name);
  // The extension is added back only when the shortened path has lost it.
  if (platform::path_extension(shown).empty() && !ext.empty()) shown += "." + platform::upper_case(ext);
  return shown;
}

// Empties what was read but keeps file_name for the message. Clearing the details here calls no
// release_table, so details with open tables must go through free_form_instance first.
int damaged(FormInstance& f) {
  f.layout.clear();
  f.entries.clear();
  f.details.clear();
  f.detail_count = 0;
  f.page_count = 0;
  (void)view_msg1(kMsgFormDamaged, shown_path(f.file_name));
  return kFormReadTold;
}

// The standard form is written when missing; a numbered one is refused.
int form_file_present(FormInstance& f) {
  if (platform::dos_attributes(f.file_name) >= 0) return 0;
  const std::string_view ext = platform::path_extension(f.file_name);
  // Only the plain ".f" form can be generated; ".f2" and the like are reported as not found.
  if (!equals_no_case(ext, "F")) {
    (void)view_msg1(kMsgFormNotFound, platform::upper_case(ext));
    return -1;
  }
  // The extension comes without its dot, so one more character is cut: "orders.f" gives "orders".
  std::string table(f.file_name.substr(0, f.file_name.size() - ext.size() - 1));
  FormHooks& h = form_hooks();
  // The writer's result is ignored. If no file came of it, read_whole fails to open the form and
  // tells the user.
  if (h.write_special_form) (void)h.write_special_form(table, "", 1);
  else (void)sys::hook_unfilled("forms.write_special_form");
  return 0;
}

// The whole file; -1 after a message.
int read_whole(const FormInstance& f, std::vector<uint8_t>* out) {
  // A result of -1 means the user has been told; 1 means no message yet, and read_form_file then
  // reports the form as damaged.
  const int h = platform::dos_open(f.file_name, platform::kOpenBinary, platform::kShareDenyNone, 0);
  if (h < 0) {
    (void)view_msg(kMsgFormOpen);
    return -1;
  }
  // A failed seek is told but does not stop the read.
  if (platform::dos_seek(h, 0, 0) < 0) (void)view_msg(kMsgFormSeek);
  const int32_t size = platform::dos_length(h);
  // Also catches a negative length, which would turn into a huge size in the assignment below.
  if (size < 2) {
    (void)platform::dos_close(h);
    view_internal_error(kInternalFormSize);
    return -1;
  }
  // Checked before the buffer is allocated, so the file's length cannot demand unlimited memory.
  if (size > kFormReadLimit) {
    (void)platform::dos_close(h);
    return 1;
  }
  out->assign(size_t(size), 0);
  const bool whole = platform::dos_read(h, out->data(), uint32_t(size)) == size;
  (void)platform::dos_close(h);
  return whole ? 0 : 1;
}

int first_image_of_table(int16_t table) {
  const ViewsState& st = views_state();
  for (size_t i = 0; i < st.images.size(); ++i)
    if (st.images[i].table_slot == table) return int(i);
  return -1;
}

int interface_mode() { return sys::system_state().startup.interface_mode; }

void set_up_detail(FormInstance& d, const FormDetailRecord& r, int number) {
  // Resets every member, so the file name has to be set after this call, as read_form_file does.
  d = FormInstance{};
  d.detail_number = uint8_t(number);
  d.detail_byte = uint8_t(r.detail_byte);
  d.detail_page = r.page;
  d.row_origin = r.row_origin;
  d.column_origin = r.column_origin;
  d.current_record = 1;
  d.first_shown = 1;
  d.link_count = r.link_count;
  d.link_map = r.link_map;
}

int key_field_count(int16_t table) {
  const OpenTableEntry* e = storage::open_table_entry(table);
  // A table that is not open counts as having no key fields, which link_kind_of treats as not
  // covered.
  return e ? storage::hdr_u16(e->header.data(), storage::kHdrKeyFields) : 0;
}

// Opens a form's table by the form's name with ".db": 0, or 1 after a message.
int open_table_of_form(const std::string& form_name, int16_t* table) {
  const std::string_view ext = platform::path_extension(form_name);
  // Here the dot stays, as only the extension is cut: "orders.f2" becomes "orders." plus "db".
  const std::string path = storage::private_path(form_name.substr(0, form_name.size() - ext.size()) + "db");
  // An empty path skips the open and takes the general failure message, which then shows the
  // form's name.
  const int r = path.empty() ? 1 : storage::open_table_default(path, table);
  if (r == 0) return 0;
  (void)view_msg1(r == 100 ? kMsgFormTableNotFound : kMsgFormTableOpen, shown_path(path.empty() ? form_name : path));
  return 1;
}

}  // namespace

FormHooks& form_hooks() { return views_state().form_hooks; }

sys::HookList form_hook_list() {
  const FormHooks& h = form_hooks();
  return {DUV_HOOK("forms", h, write_special_form)};
}

std::string form_file_name(std::string_view family, int n) {
  std::string name(family);
  name += ".f";
  // Any n outside 1 to 15 gives the plain form: 0 gives "orders.f", 2 gives "orders.f2". A name
  // over the limit comes back empty, which callers must test.
  if (n >= 1 && n <= kMaxFormPages) name += std::to_string(n);
  return name.size() <= kFormFileNameLimit ? name : std::string();
}

// Returns 0 with the instance filled, kFormReadStale without a message, or another value once the
// user has been told. A missing standard form may be written on the way.
int read_form_file(FormInstance& f) {
  if (form_file_present(f) != 0) return -1;
  // Looked up after the standard form was written: the writer opens tables.
  const OpenTableEntry* t = storage::open_table_entry(f.table);
  if (!t || t->fields.empty()) {
    (void)view_msg1(kMsgFormTableOpen, shown_path(f.file_name));
    return -1;
  }
  std::vector<uint8_t> bytes;
  if (const int r = read_whole(f, &bytes); r != 0) return r < 0 ? kFormReadTold : damaged(f);
  // The file is checked before its stamp: a damaged file is told as such,
  // only a whole form of another version of the table is refused quietly.
  FormFileContents c;
  if (*form_file_parse(bytes, int(t->fields.size()), &c)) return damaged(f);
  // The stamp counts only for version 9 tables outside data entry; otherwise a form that parses is
  // taken whatever its stamp.
  if (t->header[storage::kHdrVersion] == kFormatVersion && interface_mode() != kModeDataEntry &&
      bytes.size() >= kFormHeaderSize && t->header.size() >= kHeaderValueAt + 4 &&
      platform::le_get_u32(bytes.data() + kFormStamp) != storage::hdr_u32(t->header.data(), kHeaderValueAt))
    return kFormReadStale;
  std::vector<std::string> detail_names;
  for (const FormDetailRecord& d : c.details) {
    // All names are built before the instance is filled, so an unusable one refuses the form with
    // nothing half set. Form text "2" gives ".f2", an empty text ".f".
    std::string name = storage::private_path(d.table_name + ".f" + d.form_text);
    if (name.empty() || name.size() > kFormFileNameLimit) return damaged(f);
    detail_names.push_back(std::move(name));
  }
  f.layout = std::move(bytes);
  // One slot per table field plus the record number, the most the parser lets through, so the copy
  // fits. Slots without a place keep field 0.
  f.entries.assign(t->fields.size() + 1, FormFieldEntry{});
  std::copy(c.entries.begin(), c.entries.end(), f.entries.begin());
  f.image = int16_t(first_image_of_table(f.table));
  f.page_count = c.page_count;
  std::copy(std::begin(c.page_offsets), std::end(c.page_offsets), f.page_offsets);
  std::copy(std::begin(c.text_offsets), std::end(c.text_offsets), f.text_offsets);
  f.detail_count = int16_t(c.details.size());
  f.details.assign(c.details.size(), FormInstance{});
  if (!c.details.empty()) f.view_index = -1;
  for (size_t d = 0; d < c.details.size(); ++d) {
    set_up_detail(f.details[d], c.details[d], int(d) + 1);
    f.details[d].file_name = detail_names[d];
  }
  return 0;
}

uint8_t link_kind_of(int master_keys, int detail_keys, const std::vector<uint8_t>& link_map, int link_count) {
  if (link_count == 0) return kLinkNone;
  // Covered means that each master key field, 1 to master_keys, appears among the links. With
  // fewer links than keys that is impossible, so the search is skipped.
  bool covers = master_keys != 0 && link_count >= master_keys;
  for (int k = 1; covers && k <= master_keys; ++k) {
    bool found = false;
    // Only the first byte of each triple is a master field number, hence the step of 3.
    for (int e = 0; e < link_count && size_t(3 * e) < link_map.size(); ++e) found |= link_map[size_t(3 * e)] == k;
    covers = found;
  }
  // With master fields 1 and 2 linked and a master key of 2 fields, a detail key of 2 gives
  // one-to-one and one of 3 gives one-to-many.
  if (covers) return link_count == detail_keys ? kLinkOneToOne : kLinkOneToMany;
  // The master key is not covered from here on. One link through master field 3 is a group for a
  // detail key of 1 field and a partial group for one of 2.
  if (link_count == detail_keys) return kLinkGroup;
  if (link_count < detail_keys) return kLinkGroupPartial;
  return kLinkUnclassified;
}

void compute_link_kinds(FormInstance& master) {
  const int n = key_field_count(master.table);
  bool linked = false;
  for (FormInstance& d : master.details) {
    d.link_kind = link_kind_of(n, key_field_count(d.table), d.link_map, d.link_count);
    linked |= d.link_count != 0;
  }
  // Without a linked detail the master keeps the kind it had.
  if (linked) master.link_kind = kLinkMaster;
}

int open_form_tables(FormInstance& master) {
  if (master.table < 0 && open_table_of_form(master.file_name, &master.table) != 0) return 1;
  // A refused lock is reported as an internal error, but opening goes on.
  if (storage::share::shared_table_slot(master.table) >= 0 && master.image >= 0 &&
      storage::share::image_form_lock(master.image, form_lock_code(form_number_of_file_name(master.file_name)),
                                      'w') != 0)
    view_internal_error(kInternalFormLock);
  if (const int r = read_form_file(master); r != 0) return r == kFormReadStale ? kFormOpenStale : kFormOpenTold;
  // read_form_file has just succeeded, so the layout holds at least the 96 header bytes this
  // offset needs.
  const uint16_t mask = platform::le_get_u16(master.layout.data() + kFormDisplayOnlyMask);
  master.display_only = mask & 1;
  for (FormInstance& d : master.details) {
    // A detail whose table is already set is neither opened nor asked for its password again.
    if (d.table < 0) {
      if (open_table_of_form(d.file_name, &d.table) != 0) {
        free_form_instance(master);
        return 1;
      }
      const int pw = storage::ask_table_password(d.table, storage::kAskPrompt);
      // The message must come before the freeing: d refers into master.details, which
      // free_form_instance empties.
      if (pw != storage::kPasswordFine && pw != storage::kPasswordTyped) {
        (void)view_msg1(kMsgDetailPassword, shown_path(d.file_name));
        free_form_instance(master);
        return 1;
      }
    }
    drop_other_form_of_detail_table(d);
    // Details that this form names in turn are read into d.details, but their tables are not
    // opened here.
    if (const int r = read_form_file(d); r != 0) {
      free_form_instance(master);
      return r == kFormReadStale ? kFormOpenStale : kFormOpenTold;
    }
    // The link fields are the detail's leading fields: a master form that
    // links more of them than the detail has is damaged.
    const OpenTableEntry* dt = storage::open_table_entry(d.table);
    if (!dt || d.link_count > dt->fields.size()) {
      // The detail tables are released first, because damaged() would drop the records that hold
      // their slots.
      free_form_instance(master);
      (void)damaged(master);
      return 1;
    }
    // The mask has 16 bits, so a detail numbered 16 or more is never display-only. Mask 5 marks
    // the master and detail 2.
    d.display_only = d.detail_number < 16 && (mask & (1u << d.detail_number)) ? 1 : 0;
  }
  compute_link_kinds(master);
  return 0;
}

// Releases the tables of the details, but for the master only forgets the table number.
// master.image stays set, as the lock release needs it.
void free_form_instance(FormInstance& master) {
  ViewsState& st = views_state();
  auto clear_drawn = [&](int image) {
    if (image >= 0 && size_t(image) < st.images.size()) st.images[size_t(image)].form_page_drawn = 0;
  };
  for (FormInstance& d : master.details) {
    clear_drawn(d.image);
    if (d.table >= 0) (void)storage::release_table(d.table);
    d.table = -1;
    d.link_map.clear();
    d.entries.clear();
    d.layout.clear();
  }
  clear_drawn(master.image);
  master.table = -1;
  master.link_map.clear();
  master.entries.clear();
  master.layout.clear();
  if (master.image >= 0) (void)storage::share::image_release_form_lock(master.image);
  master.details.clear();
  master.detail_count = 0;
}

void drop_other_form_of_detail_table(const FormInstance& detail) {
  const int number = form_number_of_file_name(detail.file_name);
  ViewsState& st = views_state();
  for (size_t i = 0; i < st.images.size(); ++i) {
    const ImageRecord& im = st.images[i];
    // An image that already shows the detail's own form number keeps it. The test for a negative
    // slot stops an unopened detail from matching images without a table.
    if (im.table_slot != detail.table || im.table_slot < 0 || !im.form || im.form_number == number) continue;
    free_image_form(int(i));
  }
}

// Afterwards the master's origin members hold the total width and height, not a position. A detail
// at column 40 that is 50 wide stretches a master of 77 columns to 90.
void form_extents(FormInstance& master) {
  if (master.layout.size() < kFormHeaderSize) return;
  int width = master.layout[kFormAreaColumns], height = master.layout[kFormAreaRows];
  for (const FormInstance& d : master.details) {
    if (d.layout.size() < kFormHeaderSize) continue;
    width = std::max(width, d.column_origin + d.layout[kFormAreaColumns]);
    height = std::max(height, d.row_origin + d.layout[kFormAreaRows]);
  }
  // Capped at 255, since a larger sum would wrap in the byte.
  master.column_origin = uint8_t(std::min(width, 255));
  master.row_origin = uint8_t(std::min(height, 255));
}

int table_form_exists(int n) {
  if (n < 1 || n > kMaxFormPages) return 0;
  const ViewsState& st = views_state();
  if (st.current_image_index < 0 || size_t(st.current_image_index) >= st.images.size()) return 0;
  int16_t table = st.images[size_t(st.current_image_index)].table_slot;
  const OpenTableEntry* e = storage::open_table_entry(table);
  // In data entry the forms looked for belong to the linked table, so its name replaces that of
  // the image's own table.
  if (interface_mode() == kModeDataEntry && e && e->linked_table >= 0) table = e->linked_table;
  e = storage::open_table_entry(table);
  if (!e) return 0;
  const std::string_view full = e->name;
  const std::string_view ext = platform::path_extension(full);
  // Cuts the extension and its dot, or nothing when the name has none, to get the stem for
  // form_file_name.
  const std::string family(full.substr(0, ext.empty() ? full.size() : full.size() - ext.size() - 1));
  const std::string name = form_file_name(family, n);
  return !name.empty() && platform::dos_attributes(name) >= 0 ? 1 : 0;
}

}  // namespace views
