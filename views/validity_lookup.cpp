// views/validity_lookup.cpp: the lookup tables of validity checks: opening
// them for as long as the checks exist, the lookup test of a value, the
// fill of corresponding fields and the type rules between a table and its
// lookup table.
#include <strings.h>

#include <cstring>
#include <vector>

#include "platform/little_endian.h"
#include "platform/paths.h"
#include "storage/memo_fields.h"
#include "storage/record.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "views/table_view.h"
#include "views/validity.h"
#include "views/validity_internal.h"
#include "views/views_state.h"
#include "vm/storage_value_text.h"

namespace views {

namespace {

using storage::FieldTypeCode;

constexpr uint8_t kTypeGraphic = 16;  // matched like the binary types

bool same_only_type(uint8_t t) {
  return t == uint8_t(FieldTypeCode::Alpha) || t == uint8_t(FieldTypeCode::Date) ||
         t == uint8_t(FieldTypeCode::Memo) || t == uint8_t(FieldTypeCode::Blob) || t == kTypeGraphic;
}
// Long integers take the rule of the other number types.
bool number_type(uint8_t t) {
  return t == uint8_t(FieldTypeCode::Short) || t == uint8_t(FieldTypeCode::Currency) ||
         t == uint8_t(FieldTypeCode::Number) || t == uint8_t(FieldTypeCode::Long);
}
bool reference_type(uint8_t t) { return t == uint8_t(FieldTypeCode::Memo) || t == uint8_t(FieldTypeCode::Blob) || t == kTypeGraphic; }

// Two values of fields of the same type are equal: texts up to their ends,
// other values byte for byte over the shorter width.
bool values_equal(const uint8_t* a, uint8_t width_a, const uint8_t* b, uint8_t width_b, uint8_t type) {
  if (type == uint8_t(FieldTypeCode::Alpha)) {
    const size_t la = strnlen(reinterpret_cast<const char*>(a), width_a);
    const size_t lb = strnlen(reinterpret_cast<const char*>(b), width_b);
    return la == lb && std::memcmp(a, b, la) == 0;
  }
  return width_a == width_b && std::memcmp(a, b, width_a) == 0;
}

// One value from a lookup field into a field of the edited table: the same
// type and width is copied, texts up to the shorter width, other number
// types converted through their text.
void copy_value(const storage::FieldDescriptor& from, const uint8_t* value, const storage::FieldDescriptor& to,
                uint8_t* out) {
  if (from.type == to.type && from.width == to.width) {
    std::memcpy(out, value, to.width);
    return;
  }
  if (from.type == uint8_t(FieldTypeCode::Alpha) && to.type == from.type) {
    std::memset(out, 0, to.width);
    std::memcpy(out, value, std::min(strnlen(reinterpret_cast<const char*>(value), from.width), size_t(to.width)));
    return;
  }
  char text[256] = {};
  std::vector<uint8_t> stored;
  if (vm::storage_value_text(value, from.type, from.width, text, sizeof text) < 0) return;
  if (validity_stored_from_text(to, text, &stored)) std::memcpy(out, stored.data(), to.width);
}

// A memo or binary value gets its own copy in the edited table's .MB,
// whatever the two widths: the leading bytes the field holds and the rest in
// the file. The old value is not released, since the undo entry of the record
// before still names it; a failed copy leaves the field as it was.
bool copy_reference_value(int16_t t, int field, int16_t lookup, const uint8_t* lookup_record, int lookup_field,
                          uint8_t* record) {
  const storage::FieldDescriptor& ef = storage::open_table_entry(t)->fields[size_t(field)];
  const std::vector<uint8_t> old(record + ef.offset, record + ef.offset + ef.width);
  std::memset(record + ef.offset, 0, ef.width);
  if (storage::blob_copy_field(lookup_record, record, lookup, t, lookup_field, field).ok()) return true;
  std::memcpy(record + ef.offset, old.data(), ef.width);
  return false;
}

}  // namespace

std::string lookup_table_file(std::string_view name) { return std::string(name) + ".DB"; }

int16_t validity_open_lookup(FieldCheck* c) {
  const std::string file = lookup_table_file(c->lookup_name);
  // The slot kept may have been closed and given to another table since.
  if (c->lookup_table >= 0 && storage::find_open_table(file) == c->lookup_table) return c->lookup_table;
  c->lookup_table = -1;
  if (c->lookup_name.empty() || !platform::path_exists(file)) return -1;
  int16_t slot = -1;
  if (storage::open_table_default(file, &slot) != storage::kOpenOk || slot < 0) return -1;
  c->lookup_table = slot;
  return slot;
}

int find_record_by_first_field(int16_t lookup, const uint8_t* value, uint8_t type, uint8_t width) {
  const storage::FieldDescriptor* first = validity_field(lookup, 1);
  if (!first || first->type != type) return 1;
  for (int r = storage::first_record(lookup); r == storage::kMoveDone; r = storage::next_record(lookup)) {
    const uint8_t* rec = storage::refresh_record_pointer(lookup);
    if (rec && values_equal(rec + first->offset, first->width, value, width, type)) return 0;
  }
  return 1;
}

int check_lookup_value(int16_t t, const uint8_t* value) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  std::vector<FieldCheck>* checks = field_checks(t);
  const storage::FieldDescriptor* f = e ? validity_field(t, e->current_field) : nullptr;
  if (!checks || !f) return 1;
  FieldCheck& c = (*checks)[size_t(e->current_field) - 1];
  if (!field_has_lookup(c)) return 1;
  const int16_t lookup = validity_open_lookup(&c);
  if (lookup < 0) {
    // A lookup table deleted or renamed must not let every value through.
    validity_show_msg1(kMsgCannotOpenLookup, c.lookup_name);
    return 0;
  }
  return find_record_by_first_field(lookup, value, f->type, f->width) == 0 ? 1 : 0;
}

int lookup_types_compatible(uint8_t a, uint8_t b) {
  if (same_only_type(a)) return a == b ? 1 : 0;
  if (number_type(a)) return b != uint8_t(FieldTypeCode::Alpha) && b != uint8_t(FieldTypeCode::Date) ? 1 : 0;
  validity_show_msg(kMsgCannotBeDoneHere);
  return 0;
}

int lookup_structure_compatible(int16_t t, int16_t lookup) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  const storage::OpenTableEntry* l = storage::open_table_entry(lookup);
  if (!e || !l) return 0;
  for (const storage::FieldDescriptor& lf : l->fields)
    for (const storage::FieldDescriptor& ef : e->fields)
      if (strcasecmp(lf.name, ef.name) == 0 && !lookup_types_compatible(ef.type, lf.type)) return 0;
  return 1;
}

int lookup_fill_all_allowed(int16_t t, int16_t lookup) {
  const storage::OpenTableEntry* l = storage::open_table_entry(lookup);
  if (!l || l->header.size() < size_t(storage::kHdrKeyFields + 2)) return kMsgLookupOneKey;
  if (platform::le_get_u16(l->header.data() + storage::kHdrKeyFields) > 1) {
    validity_show_msg(kMsgLookupOneKey);
    return kMsgLookupOneKey;
  }
  if (!lookup_structure_compatible(t, lookup)) {
    validity_show_msg(kMsgLookupFieldsDiffer);
    return kMsgLookupFieldsDiffer;
  }
  return 0;
}

int lookup_fill_record(int16_t t, int field, int16_t lookup, const uint8_t* lookup_record, uint8_t* record) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  const storage::OpenTableEntry* l = storage::open_table_entry(lookup);
  if (!e || !l || !validity_field(t, field)) return 0;
  int last = 0;
  for (size_t i = 0; i < l->fields.size(); ++i) {
    const storage::FieldDescriptor& lf = l->fields[i];
    for (size_t j = 0; j < e->fields.size(); ++j) {
      const bool target = i == 0 ? j + 1 == size_t(field) : strcasecmp(lf.name, e->fields[j].name) == 0;
      const storage::FieldDescriptor& ef = e->fields[j];
      if (!target) continue;
      if (reference_type(lf.type) || reference_type(ef.type)) {
        if (lf.type != ef.type || !copy_reference_value(t, int(j), lookup, lookup_record, int(i), record)) continue;
      } else {
        copy_value(lf, lookup_record + lf.offset, ef, record + ef.offset);
      }
      last = std::max(last, int(j + 1));
    }
  }
  return last;
}

namespace {

// The image's table, its current field's check and the record being edited
// (the CoEdit buffer, else the table's current record); false when any is missing.
struct EditedField {
  int16_t t = -1;
  storage::OpenTableEntry* entry = nullptr;
  FieldCheck* check = nullptr;
  uint8_t* record = nullptr;
  bool coedit = false;
};
bool edited_field(int image, EditedField* out) {
  ViewsState& vs = views_state();
  if (image < 0 || size_t(image) >= vs.images.size()) return false;
  out->t = vs.images[size_t(image)].table_slot;
  out->entry = storage::open_table_entry(out->t);
  std::vector<FieldCheck>* checks = field_checks(out->t);
  if (!out->entry || !checks || !validity_field(out->t, out->entry->current_field)) return false;
  out->check = &(*checks)[size_t(out->entry->current_field) - 1];
  uint8_t* coedit = vs.validity.hooks.coedit_record(image);
  out->coedit = coedit != nullptr;
  out->record = coedit ? coedit : storage::refresh_record_pointer(out->t);
  return out->record != nullptr;
}

// The changed record goes back where it came from: into the CoEdit buffer,
// or over the table's record between its undo entries; a changed key is
// then carried into the detail tables. The cascade comes after the logged
// change, as a typed key's does: it chains its 'K' entries to the master's
// last entry, so one Undo step takes the change and the carried details
// back together.
void write_edited_record(int image, const EditedField& f, const std::vector<uint8_t>& changed) {
  const ValidityHooks& h = validity_hooks();
  const size_t size = changed.size();
  const std::vector<uint8_t> old(f.record, f.record + size);
  const int key_fields = platform::le_get_u16(f.entry->header.data() + storage::kHdrKeyFields);
  size_t key_bytes = 0;
  for (int k = 0; k < key_fields && size_t(k) < f.entry->fields.size(); ++k) key_bytes += f.entry->fields[size_t(k)].width;
  const bool key_changed = key_bytes > 0 && std::memcmp(old.data(), changed.data(), std::min(key_bytes, size)) != 0;
  if (f.coedit) {
    std::memcpy(f.record, changed.data(), size);
  } else {
    h.log_undo(f.t, 'c', old.data());
    std::memcpy(f.record, changed.data(), size);
    (void)storage::note_record_update(f.t);
    h.log_undo(f.t, 'C', changed.data());
  }
  if (key_changed) h.cascade_master_key(image, old.data(), changed.data());
}

}  // namespace

int lookup_fill_fields(int image) {
  EditedField f;
  const bool edited = edited_field(image, &f);
  const int16_t lookup = edited && field_has_lookup(*f.check) ? validity_open_lookup(f.check) : int16_t(-1);
  const uint8_t* lookup_record = lookup >= 0 ? storage::refresh_record_pointer(lookup) : nullptr;
  if (!lookup_record) {
    validity_show_text("... lookup table not found");
    return -1;
  }
  std::vector<uint8_t> filled(f.record, f.record + storage::table_record_size(f.t));
  if (const int last = lookup_fill_record(f.t, f.entry->current_field, lookup, lookup_record, filled.data()); last > 0)
    goto_image_field(f.t, last, image);
  write_edited_record(image, f, filled);
  return 0;
}

int lookup_help(int16_t t) {
  ViewsState& vs = views_state();
  const int image = vs.current_image_index;
  EditedField f;
  if (vs.in_lookup_help || !edited_field(image, &f) || f.t != t || !field_has_lookup(*f.check)) return 0;
  const FieldCheck& c = *f.check;
  if (!lookup_kind_current_help(c) && !lookup_kind_fill_all_help(c)) return 0;
  const int16_t lookup = validity_open_lookup(f.check);
  if (lookup < 0) return 0;
  if (lookup_kind_fill_all_help(c) && !lookup_structure_compatible(t, lookup)) {
    validity_show_msg(kMsgLookupFieldsDiffer);
    return 0;
  }
  const ValidityHooks& h = vs.validity.hooks;
  vs.in_lookup_help = true;
  int taken = h.run_lookup_session(lookup) == 1 ? 1 : 0;
  vs.in_lookup_help = false;
  const uint8_t* chosen = taken ? storage::refresh_record_pointer(lookup) : nullptr;
  if (!chosen || !h.field_modifiable(image)) return 0;
  // The session may have moved the edited table's cursor: take the record again.
  if (!edited_field(image, &f)) return 0;
  if (lookup_kind_fill_all_help(c)) {
    taken = lookup_fill_fields(image) == 0 ? 1 : 0;
  } else {
    const storage::FieldDescriptor& first = storage::open_table_entry(lookup)->fields[0];
    const storage::FieldDescriptor& to = *validity_field(t, f.entry->current_field);
    std::vector<uint8_t> value(to.width, 0);
    copy_value(first, chosen + first.offset, to, value.data());
    if (h.check_field_validity(t, f.entry->current_field, value.data()) != 0) return 0;
    std::vector<uint8_t> changed(f.record, f.record + storage::table_record_size(t));
    std::memcpy(changed.data() + to.offset, value.data(), to.width);
    write_edited_record(image, f, changed);
  }
  // The edited image's record-changed mark, as a change typed in the field sets it.
  if (taken) vs.images[size_t(image)].record_changed = 1;
  return taken;
}

}  // namespace views
