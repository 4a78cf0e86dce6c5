// views/form_instances.h: forms in use. A form instance holds a whole form
// file (layout: views/form_file.h) with the order of its fields, its open
// table, its place in the window and, for a master, its linked details. The
// image owns its master instance; the master owns its details.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/hooks.h"
#include "views/form_file.h"

namespace views {

// Link kinds (never renumber: the Image menu and scripts show them).
constexpr uint8_t kLinkNone = 0, kLinkOneToOne = 1, kLinkOneToMany = 2, kLinkGroup = 3, kLinkGroupPartial = 4;
constexpr uint8_t kLinkMaster = 100, kLinkUnclassified = 255;

// The instance's file name: a full path as long as the directories allow
// (storage/directories.h); a longer one is refused, never cut.
constexpr size_t kFormFileNameLimit = 240;

// Messages of the form reader.
constexpr int kMsgFormNotFound = 519;     // "#?$ is not a form file extension"
constexpr int kMsgFormOpen = 436;         // "Cannot open the file"
constexpr int kMsgFormSeek = 438;         // "Seek error"
constexpr int kMsgFormDamaged = 690;      // "The form #?$ is damaged"
constexpr int kMsgFormTableNotFound = 149;
constexpr int kMsgFormTableOpen = 297;
constexpr int kMsgDetailPassword = 598;
constexpr int kInternalFormSize = 5575;
constexpr int kInternalFormLock = 5573;

// Answers of read_form_file and open_form_tables besides 0.
constexpr int kFormReadTold = -1;   // read_form_file: failed after its message
constexpr int kFormReadStale = -2;  // read_form_file: the stamp differs from the table's; nothing shown
constexpr int kFormOpenTold = 1;    // open_form_tables: failed after a message
constexpr int kFormOpenStale = 2;   // open_form_tables: a form's stamp differs; nothing shown

struct FormInstance {
  std::vector<uint8_t> link_map;         // detail: 3 bytes per link field (master field from 1, stored pair)
  std::vector<FormFieldEntry> entries;   // one slot per table field and the record number; placed ones first
  std::vector<uint8_t> layout;           // the whole form file as read; empty: not read
  std::vector<FormInstance> details;     // master: the detail instances
  int16_t table = -1;                    // open-table index; -1 not open
  uint8_t horizontal_scroll = 0;         // first page column shown; the form view moves it
  uint8_t vertical_scroll = 0;           // first page row shown
  uint8_t shown_width = 0;               // window interior used by the form; set when the window is sized
  uint8_t shown_height = 0;
  int16_t image = -1;                    // image showing this instance's table; -1 none
  uint8_t display_only = 0;              // non-zero: no changes through the form; set by open_form_tables
  uint8_t current_page = 1;              // 1-based
  uint8_t current_field = 1;             // 1-based index into entries
  uint8_t column_origin = 0;             // detail: area origin on the master page; master: needed width (form_extents)
  uint8_t row_origin = 0;                // detail: area origin; master: needed height
  uint8_t active_detail = 0;             // master: 0 itself, n the n-th detail of the page, 255 the page's last
  uint8_t detail_byte = 0;               // detail: from its record, not used by the view
  int page_count = 0;                    // pages read (1 to 15)
  uint32_t page_offsets[kMaxFormPages] = {};  // field block of page p at entry p - 1
  uint32_t text_offsets[kMaxFormPages] = {};  // colour screen text of page p
  uint8_t link_count = 0;                // detail: link entries; 0 not linked
  uint8_t link_kind = kLinkUnclassified; // kLink* above
  uint8_t detail_number = 0;             // 0 a master, n the n-th detail
  uint8_t detail_page = 0;               // detail: master page of its area
  int32_t current_record = 0;            // 0 none
  int32_t first_shown = 0;               // record in the first slot of the multi-record region
  int16_t group_count = 0;               // linked detail: records matching the master record
  int32_t group_first = 0;               // linked detail: the first of them
  std::string file_name;                 // full path of the form file, at most kFormFileNameLimit characters
  int16_t window = -1;                   // window the form is drawn in (details share the master's)
  int16_t view_index = -1;               // secondary index whose order the form shows; -1 none
  int16_t detail_count = 0;              // master: details
  uint8_t top_margin = 0;                // rows above the 23-row page in a taller window
  int32_t record_to_restore = 0;         // current record when the window was last left; 0 none
};

// What the form reader asks of the subsystems above and beside it; filled
// by app/.
struct FormHooks {
  // Writes the standard form of the table named (kind 1 the plain pages)
  // when it has none; 0 when written.
  int (*write_special_form)(std::string_view table, std::string_view display_name, int kind) = nullptr;
};
FormHooks& form_hooks();
sys::HookList form_hook_list();

// Reads the instance's form file (file_name; table open) into its layout and
// builds its entries, page and text offsets and, for a master, its details.
// 0, kFormReadTold after a message, or kFormReadStale for a whole form whose
// stamp differs from a 4.0 table's. A file shorter than 2 bytes is internal
// error 5575, any other that is no whole form message kMsgFormDamaged
// naming it (a damaged file is told even when its stamp differs too); both
// leave no form.
int read_form_file(FormInstance& f);
// Opens the master's table when not open, its form lock on a shared table,
// its form, every detail table and form; sets the display-only flags and the
// link kinds. 0, kFormOpenTold after a message or kFormOpenStale (a failed
// detail frees the master).
int open_form_tables(FormInstance& master);
// The link kind of one detail: the master's key field count, the detail
// table's key field count and the detail's link map.
uint8_t link_kind_of(int master_keys, int detail_keys, const std::vector<uint8_t>& link_map, int link_count);
void compute_link_kinds(FormInstance& master);
void free_form_instance(FormInstance& master);
// Drops the form of any image showing the detail's table with a form other
// than the detail's own.
void drop_other_form_of_detail_table(const FormInstance& detail);
// Needed area of a master and its details in column_origin and row_origin.
void form_extents(FormInstance& master);

// form_number_of_file_name and form_lock_code: views/family_names.h.
// 1 when numbered form n (1 to 15) of the current image's table exists.
int table_form_exists(int n);
// The full path of form n of the table whose family name (path without
// extension) is given; empty when it would not fit kFormFileNameLimit.
std::string form_file_name(std::string_view family, int n);

}  // namespace views
