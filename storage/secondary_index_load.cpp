// storage/secondary_index_load.cpp: finding, opening and registering a
// table's secondary indexes when it is opened, and closing them with it.
// The header fields read here are listed atop storage/table_index_create.cpp:
// 4 the file type, 21 the first indexed field, 85 the case flag, the u16 at
// 104 the label's offset minus 88, and after the field names of a version 9
// .X the F 16-bit field numbers (the n indexed ones first).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/record_internal.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_internal.h"
#include "storage/secondary_index_registry.h"
#include "storage/secondary_index_stamps.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "storage/table_open.h"

namespace storage {
namespace {

constexpr int kLabelBase = 88;

bool plain_type(uint8_t type) {
  return type == static_cast<uint8_t>(TableFileType::SecondarySingle) ||
         type == static_cast<uint8_t>(TableFileType::SecondaryComposite);
}

// The indexed field numbers of a version 9 .X: the first n of the F numbers
// after the field names, n being F less the key part and its tail.
bool read_index_fields(const OpenTableEntry& base, OpenTableEntry* xe) {
  const uint8_t* h = xe->header.data();
  HeaderLayout layout;
  if (!table_header_parse(h, xe->header.size(), static_cast<uint64_t>(std::max<int32_t>(file_size(xe->logical_file), 0)), &layout, nullptr).ok() || !layout.secondary) return false;
  const int F = layout.field_count;
  const int keys = base.primary_index >= 0 ? hdr_u16(base.header.data(), kHdrKeyFields) : 0;
  const int n = index_type_maintained(h[kHdrFileType]) ? F - keys - 1 : F - 3;
  if (n < 1 || n > kIndexFieldsMax || layout.names_end + 2 * n > static_cast<int>(xe->header.size())) return false;
  for (int i = 0; i < n; ++i) {
    const uint16_t number = hdr_u16(h, layout.names_end + 2 * i);
    if (number < 1 || number > base.fields.size()) return false;
    xe->index_fields[i] = static_cast<uint8_t>(number);
  }
  xe->index_field_count = static_cast<uint8_t>(n);
  return true;
}

// A .Y is the tree of its .X when its entries are the .X key (every field
// but the last) with the 6-byte child part, field by field the same types
// and widths, and its depth fits the descent.
bool tree_fits_index(const OpenTableEntry& xe, const OpenTableEntry& ye) {
  const uint8_t yt = ye.header[kHdrFileType];
  if (yt != static_cast<uint8_t>(TableFileType::SecondaryIndex) && yt != static_cast<uint8_t>(TableFileType::SecondaryIndexOld))
    return false;
  const size_t F = xe.fields.size();
  if (F < 2 || ye.fields.size() != F - 1) return false;
  uint32_t key = 0;
  for (size_t i = 0; i + 1 < F; ++i) {
    if (xe.fields[i].type != ye.fields[i].type || xe.fields[i].width != ye.fields[i].width) return false;
    key += xe.fields[i].width;
  }
  return hdr_u16(ye.header.data(), kHdrRecordSize) == key + 6 && ye.header[kHdrLevels] < kIndexPathLevels;
}

void close_pair(int16_t x, int16_t y) {
  if (OpenTableEntry* xe = open_table_entry(x)) xe->primary_index = -1;
  if (y >= 0) (void)force_close_table(y);
  if (x >= 0) (void)force_close_table(x);
}

// The .Y name of an .X name: its third-last character becomes Y.
std::string y_index_name(std::string_view x_name) {
  std::string y(x_name);
  char& c = y[y.size() - 3];
  c = c == 'x' ? 'y' : 'Y';
  return y;
}

bool has_three_letter_extension(std::string_view name) {
  return name.size() >= 4 && name[name.size() - 4] == '.' && name.find('.') == name.size() - 4;
}

}  // namespace

int index_descriptor_from_headers(int16_t t, int16_t x, int16_t y, IndexDescriptor* d) {
  const OpenTableEntry* base = open_table_entry(t);
  OpenTableEntry* xe = open_table_entry(x);
  if (!base || !xe || !open_table_entry(y)) return -1;
  const uint8_t* h = xe->header.data();
  *d = IndexDescriptor{};
  d->x_table = x;
  d->y_table = y;
  const uint8_t type = h[kHdrFileType];
  if (!index_type_maintained(type) && !plain_type(type)) return -1;
  if (!read_index_fields(*base, xe)) return -1;
  d->maintained = index_type_maintained(type) ? 1 : 0;
  d->case_sensitive = h[kHdrCaseFlag] == 0 ? 1 : 0;
  d->field_count = xe->index_field_count;
  std::memcpy(d->fields, xe->index_fields, d->field_count);
  const uint16_t label_at = hdr_u16(h, 104);
  if (label_at == 0 || (d->case_sensitive && d->field_count == 1)) {
    const uint8_t f = h[kHdrIndexField];
    if (f < 1 || f > base->fields.size()) return 10;
    std::snprintf(d->label, sizeof d->label, "%s", base->fields[f - 1u].name);
  } else {
    const size_t at = static_cast<size_t>(label_at) + kLabelBase;
    if (at >= xe->header.size()) return 10;
    const size_t n = std::min<size_t>(kIndexLabelSize - 1, xe->header.size() - at);
    std::memcpy(d->label, h + at, n);
    d->label[n] = '\0';
  }
  d->current = index_stamp_state(t, x, y) == kIndexCurrent ? 1 : 0;
  return 0;
}

int load_secondary_indexes(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e) return -1;
  e->zoom_position = -1;
  e->index_count = 0;
  e->first_index = kLinkEnd;
  const std::string base_name = e->name;
  if (base_name.size() < 3) return 0;
  std::string pattern = base_name.substr(0, base_name.size() - 2) + "X??";
  std::vector<platform::DosFound> found;
  if (platform::dos_find(pattern, 0, &found) != 0) return 0;
  std::sort(found.begin(), found.end(),
            [](const platform::DosFound& a, const platform::DosFound& b) { return a.name < b.name; });
  const std::string dir = base_name.substr(0, base_name.size() - platform::path_file_part(base_name).size());
  const bool shared = e->lock_slot >= 0;
  bool first = true;
  for (const platform::DosFound& f : found) {
    if (!has_three_letter_extension(f.name)) continue;
    const std::string x_name = dir + f.name;
    int16_t x = -1, y = -1;
    int rx = open_table_default(x_name, &x);
    if (rx != kOpenOk) {
      close_pair(x, y);
      if (rx == kOpenIndexShort) return -1;
      continue;  // a file of the pattern that is no index
    }
    if (open_table_default(y_index_name(x_name), &y) != kOpenOk) {
      close_pair(x, y);
      return -1;  // an index without its tree cannot be used nor rebuilt in place
    }
    open_table_entry(x)->primary_index = y;
    IndexDescriptor d;
    // Stamps alone would take a .Y of another index, or a damaged one, for current.
    if (!tree_fits_index(*open_table_entry(x), *open_table_entry(y)) || index_descriptor_from_headers(t, x, y, &d) != 0) {
      close_pair(x, y);
      continue;
    }
    // A shared table keeps only the indexes that were current: a stale one
    // cannot be rebuilt while others use the table.
    if (!d.current && shared) {
      close_pair(x, y);
      continue;
    }
    if (shared) {
      file_set_uncached(open_table_entry(x)->logical_file);
      file_set_uncached(open_table_entry(y)->logical_file);
    }
    if (add_index_descriptor(t, d) != 0) {
      close_pair(x, y);
      if (first) return -1;
    }
    first = false;
  }
  return 0;
}

int close_secondary_indexes(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e || e->index_count == kLinkEnd) return 0;
  while (IndexDescriptor* d = index_descriptor_at(t, 0)) {
    const int16_t x = d->x_table, y = d->y_table;
    unlink_index_descriptor(t, index_descriptor_link_at(t, 0));
    (void)flush_table_header(y);
    (void)flush_table_header(x);
    close_pair(x, y);
  }
  e = open_table_entry(t);
  if (e) {
    e->index_count = kLinkEnd;
    e->first_index = kLinkEnd;
  }
  return 0;
}

namespace {

// Drops the file's blocks (writing back any changed one) and reads the fixed
// part of its header again; false when that cannot be read.
bool reread_header(int16_t t) {
  OpenTableEntry* e = open_table_entry(t);
  if (!e) return true;
  // This user's own header changes go to the file before it is read back.
  if (e->header_changed && flush_table_header(t) != 0) return false;
  if (!cache_drop_table(t)) return false;
  const uint32_t n = std::min<uint32_t>(kHeaderFixedLong, static_cast<uint32_t>(e->header.size()));
  std::vector<uint8_t> fixed(n);
  if (file_seek(e->logical_file, 0, 0) != 0 || file_read(e->logical_file, fixed.data(), n) != static_cast<int32_t>(n))
    return false;
  std::memcpy(e->header.data(), fixed.data(), n);
  e->header_changed = 0;
  return true;
}

}  // namespace

int reload_table_indexes(int16_t t) {
  const OpenTableEntry* e = open_table_entry(t);
  if (!e) return -1;
  bool ok = e->primary_index < 0 || reread_header(e->primary_index);
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n)
    ok = reread_header(d->x_table) && reread_header(d->y_table) && ok;
  return ok ? 0 : -1;
}

}  // namespace storage
