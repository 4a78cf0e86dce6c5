// modes/restructure_mode.cpp: Restructure's mode handler and the structure
// table's fill (modes/restructure_mode.h). The structure table holds one
// record a field: the name in its first field, the type text in its second.
#include "modes/restructure_mode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modes/edit_mode.h"
#include "modes/main_mode.h"
#include "modes/structure_checks.h"
#include "storage/record.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "ui/focus.h"
#include "ui/ui_levels.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes {

namespace {

using storage::FieldTypeCode;

constexpr int kMemoInline = 10;  // a memo field's stored width beyond its text part

// The switch goes by the stored type code; alpha and memo carry a length, the others a bare letter
// or sign. A memo stored 25 wide gives "M15".
std::string type_text(const storage::FieldDescriptor& f) {
  switch (f.type) {
    case uint8_t(FieldTypeCode::Alpha): return "A" + std::to_string(f.width);
    case uint8_t(FieldTypeCode::Memo): return "M" + std::to_string(f.width - kMemoInline);
    case uint8_t(FieldTypeCode::Date): return "D";
    case uint8_t(FieldTypeCode::Short): return "S";
    case uint8_t(FieldTypeCode::Currency): return "$";
    // Every type code not listed above also comes out as N.
    default: return "N";
  }
}

}  // namespace

RestructureState& restructure_state() {
  static RestructureState s;
  return s;
}

// Rows are appended one at a time and not taken back on failure, so a -1 from inside the loop
// leaves the earlier rows in the structure table.
int fill_structure_table(int16_t structure, int16_t table) {
  storage::OpenTableEntry* s = storage::open_table_entry(structure);
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!s || !e || s->fields.size() < 2) return -1;
  s->linked_table = table;
  // Key fields are the leading ones: with a count of 2, fields 0 and 1 get the star. Without a
  // primary index the count is 0 and no field is marked.
  const int keys = e->primary_index >= 0 ? storage::hdr_u16(e->header.data(), storage::kHdrKeyFields) : 0;
  const storage::FieldDescriptor& name_field = s->fields[0];
  const storage::FieldDescriptor& type_field = s->fields[1];
  std::vector<uint8_t> record(storage::table_record_size(structure), 0);
  RestructureNameList& former = restructure_names();
  former.names.clear();
  for (size_t i = 0; i < e->fields.size(); ++i) {
    const storage::FieldDescriptor& f = e->fields[i];
    // The buffer is reused for each row; without clearing, a short name would keep the tail of a
    // longer one before it.
    std::fill(record.begin(), record.end(), 0);
    std::memcpy(record.data() + name_field.offset, f.name, std::min<size_t>(strlen(f.name), name_field.width));
    const std::string type = type_text(f) + (int(i) < keys ? "*" : "");
    // A type text too wide for its field ends the fill instead of being cut: "A120*" needs five
    // bytes.
    if (type.size() > type_field.width) return -1;
    std::memcpy(record.data() + type_field.offset, type.data(), type.size());
    if (storage::append_record(structure, record.data()) != 0) return -1;
    // Zero filled and copied to at most one byte less than its size, so the name stays terminated.
    std::array<char, kRestructureNameEntry> entry{};
    std::memcpy(entry.data(), f.name, std::min<size_t>(strlen(f.name), entry.size() - 1));
    // Added only after the row is written, so entry i belongs to row i.
    former.names.push_back(entry);
  }
  return 0;
}

void restructure_mode() {
  ui::reset_ui_levels();
  ui::ui_release_focus();
  RestructureState& r = restructure_state();
  views::ViewsState& v = views::views_state();
  const int image = v.current_image_index;
  // Without a valid current image the loop gets -1 as its table.
  const int table = image >= 0 && image < v.image_count ? v.images[size_t(image)].table_slot : -1;
  r.active = 1;
  (void)edit_mode_loop(table);
  r.active = 0;
  r.structure_changed = 0;
  sys::set_interface_mode(kMainMode);
  if (v.image_count > 0) {
    v.current_image_index = int16_t(v.image_count - 1);
    views::redraw_current_view();
  }
  // The names last only as long as the session that used them.
  restructure_names().names.clear();
}

}  // namespace modes
