// views/image_settings.cpp: reading and writing a table's image settings
// file (views/image_settings.h). Byte layout: storage/set_file_layout.h.
#include "views/image_settings.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/set_file_layout.h"
#include "storage/table_convert.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/temp_claim.h"
#include "system/system_state.h"
#include "views/family_names.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace views {

namespace {

using namespace storage;

constexpr int kMsgReadHeader = 687;
constexpr int kMsgReadColumns = 688;
constexpr int kMsgBadColumn = 485;
// Unlike the three refusals above, which view_msg1 shows with the file's name, this one is shown
// without it.
constexpr int kMsgOtherLayout = 484;
constexpr int kDataEntryMode = 131;
constexpr size_t kNameLimit = 240;  // the engine's full-path limit
constexpr int32_t kReadLimit = 64 * 1024;  // far above the largest file (256 fields: 4,762 bytes)

// Put together byte by byte, low byte first, so neither alignment nor the machine's byte order
// matters: the bytes 34 12 read as 0x1234, and put_u16 writes them back the same way.
uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put_u16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Leading blanks, an optional sign, decimal digits; within the 3 bytes kept for it.
int parse_form_number(const uint8_t* p) {
  int i = 0, sign = 1, v = 0;
  while (i < kSetFormNumberSize && p[i] == ' ') ++i;
  if (i < kSetFormNumberSize && (p[i] == '+' || p[i] == '-')) sign = p[i++] == '-' ? -1 : 1;
  // The first byte that is not a digit ends the number, so " 12" gives 12 and "7" followed by a
  // NUL gives 7; with no digit at all the result is 0, which callers take as no preferred form.
  for (; i < kSetFormNumberSize && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
  return sign * v;
}

// The bound is the whole images array, not image_count, so the slot after the desktop images
// resolves too.
OpenTableEntry* entry_of(int image) {
  ViewsState& st = views_state();
  if (image < 0 || size_t(image) >= st.images.size()) return nullptr;
  return open_table_entry(st.images[size_t(image)].table_slot);
}

// The whole file, bounded; false when it cannot be opened or read.
bool read_file(const std::string& name, std::vector<uint8_t>* out) {
  const int h = platform::dos_open(name, platform::kOpenBinary, platform::kShareDenyNone, 0);
  if (h < 0) return false;
  // A failing length is negative and stays so through the minimum, so ok turns false and nothing
  // is read. A longer file is cut at the limit, and the decoder judges what was read.
  const int32_t size = std::min(platform::dos_length(h), kReadLimit);
  bool ok = size >= 0;
  if (ok) {
    out->assign(size_t(size), 0);
    // A short read counts as a failure; otherwise the zeros of the assign would pass for file
    // content.
    ok = platform::dos_read(h, out->data(), uint32_t(size)) == size;
  }
  (void)platform::dos_close(h);
  return ok;
}

bool file_exists(const std::string& name) { return platform::dos_attributes(name) >= 0; }

// The name of the secondary index whose index table the image reads through.
// The table whose settings apply: in DataEntry the table the entry table
// was made from, when it has one.
int16_t settings_table(const ImageRecord& im) {
  const OpenTableEntry* e = open_table_entry(im.table_slot);
  if (sys::system_state().startup.interface_mode == kDataEntryMode && e && open_table_entry(e->linked_table))
    return e->linked_table;
  return im.table_slot;
}

std::string view_index_name(int16_t table, int16_t x) {
  const IndexDescriptor* d = index_descriptor_for_table(table, x);
  // The label may fill its array without a NUL, so its length is bounded by the array.
  if (!d) return "";
  return std::string(d->label, strnlen(d->label, sizeof d->label));
}

}  // namespace

// Each size check stands before the first access it covers: the header, the column records, then
// the index name in one of its two places. The contents are filled in on the way, so after a
// refusal *out may be half filled and the caller must look at the result first.
SetRefusal set_file_decode(std::span<const uint8_t> bytes, int field_count, SetFileContents* out) {
  *out = SetFileContents{};
  if (field_count < 0) return {kMsgReadColumns, "field count out of range"};
  const size_t n = size_t(field_count);
  if (bytes.size() < kSetHeaderSize) return {kMsgReadHeader, "shorter than its header"};
  const uint8_t* h = bytes.data();
  const size_t name_at = set_index_name_offset(n);
  if (bytes.size() < name_at) return {kMsgReadColumns, "shorter than its column records"};
  out->stamp = h[kSetStamp];
  out->writer = h[kSetWriter];
  if (h[kSetFormMark] == 'F' && h[kSetFormNumber] != 0) out->form_number = parse_form_number(h + kSetFormNumber);
  out->record_highlight = h[kSetRecordHighlight];
  out->field_highlight = h[kSetFieldHighlight];
  // One record more than the table has fields: entry 0 is the record-number column.
  out->columns.resize(n + 1);
  for (size_t i = 0; i <= n; ++i) {
    const uint8_t* r = h + kSetHeaderSize + kSetColumnSize * i;
    ImageColumn& c = out->columns[i];
    c.first = int16_t(get_u16(r + kSetColFirst));
    c.last = int16_t(get_u16(r + kSetColLast));
    const uint32_t field = uint32_t(get_u16(r + kSetColField)) + 1;  // 0xFFFF must not wrap to field 0
    // Fields are stored from 0 and kept from 1. For a table of 5 fields the stored values 0 to 5
    // become 1 to 6, where 6 names no table field, and a stored 6 is refused. Code that indexes
    // the fields by this number must still rule out n + 1.
    if (field > n + 1) return {kMsgBadColumn, "a column names a field the table does not have"};
    c.field = uint16_t(field);
    c.alignment = r[kSetColAlignment];
    c.column_width = r[kSetColWidth];
    c.value_width = r[kSetColValueWidth];
    c.format_code = r[kSetColFormat];
    c.decimals = r[kSetColDecimals];
  }
  const size_t offset = get_u16(h + kSetIndexNameOffset);
  // Offset 0 means no view index; has_index stays false and the bytes after the column records are
  // not looked at.
  if (offset == 0) return {};
  if (out->writer == kSetWrittenByRewrite && offset > name_at) {
    // A restructure's rewrite carries the old name area's first bytes
    // behind its structure block; a name of exactly that length has no NUL.
    if (bytes.size() < offset + kSetRewriteTrailerSize) return {kMsgReadColumns, "shorter than its index name"};
    const uint8_t* name = h + offset;
    const void* nul = std::memchr(name, 0, kSetRewriteTrailerSize);
    const size_t len = nul ? size_t(static_cast<const uint8_t*>(nul) - name) : kSetRewriteTrailerSize;
    // An empty name counts as no index here, while the ordinary layout below sets has_index even
    // for an empty name. load_image_settings therefore tests both.
    out->has_index = len > 0;
    out->index_name.assign(reinterpret_cast<const char*>(name), len);
    return {};
  }
  // A rewritten file whose offset is exactly name_at comes through here too and is held to the
  // full name area and its NUL.
  if (offset != name_at) return {kMsgReadColumns, "index name offset is not past the column records"};
  if (bytes.size() < name_at + kSetIndexNameSize) return {kMsgReadColumns, "shorter than its index name"};
  const uint8_t* name = h + name_at;
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(name, 0, kSetIndexNameSize));
  if (!nul) return {kMsgReadColumns, "index name has no end"};
  out->has_index = true;
  out->index_name.assign(reinterpret_cast<const char*>(name), size_t(nul - name));
  return {};
}

std::vector<uint8_t> set_file_encode(const SetFileContents& s, std::string_view shown_name, int field_count) {
  const size_t n = size_t(std::max(field_count, 0));
  // The zero fill is relied on below: it supplies the index offset 0 for no index, the NUL after
  // the index name and the end of a short form number.
  std::vector<uint8_t> b(set_file_size(n), 0);
  b[kSetStamp] = s.stamp;
  b[kSetWriter] = s.writer;
  if (s.form_number > 0) {
    b[kSetFormMark] = 'F';
    // At most two digits, so the last of the three bytes stays zero and stops parse_form_number: 7
    // is stored as one digit, 120 as 99.
    const std::string digits = std::to_string(std::min(s.form_number, 99));
    std::memcpy(&b[kSetFormNumber], digits.data(), digits.size());
  }
  std::memcpy(&b[kSetShownName], shown_name.data(), std::min<size_t>(shown_name.size(), kSetShownNameSize));
  b[kSetRecordHighlight] = s.record_highlight;
  b[kSetFieldHighlight] = s.field_highlight;
  for (size_t i = 0; i <= n && i < s.columns.size(); ++i) {
    uint8_t* r = &b[kSetHeaderSize + kSetColumnSize * i];
    const ImageColumn& c = s.columns[i];
    put_u16(r + kSetColFirst, uint16_t(c.first));
    put_u16(r + kSetColLast, uint16_t(c.last));
    // The reverse of the decoder's + 1. A field number of 0 would wrap to 0xFFFF, which the
    // decoder refuses, so a column must carry a number from 1.
    put_u16(r + kSetColField, uint16_t(c.field - 1));
    r[kSetColAlignment] = c.alignment;
    r[kSetColWidth] = c.column_width;
    r[kSetColValueWidth] = c.value_width;
    r[kSetColFormat] = c.format_code;
    r[kSetColDecimals] = c.decimals;
  }
  if (s.has_index) {
    const size_t at = set_index_name_offset(n);
    put_u16(&b[kSetIndexNameOffset], uint16_t(at));
    // One byte is held back so that a name that is too long is cut and still has the NUL the
    // decoder insists on.
    std::memcpy(&b[at], s.index_name.data(), std::min(s.index_name.size(), kSetIndexNameSize - 1));
  }
  return b;
}

std::string settings_file_name(int16_t table) {
  const OpenTableEntry* e = open_table_entry(table);
  if (!e) return "";
  const std::string_view ext = platform::path_extension(e->name);
  // The size is tested first because a string_view need not end in a NUL and strncasecmp would
  // otherwise read past it.
  if (ext.size() != 2 || strncasecmp(ext.data(), "DB", 2) != 0) return "";
  std::string out;
  if (!replace_extension(e->name, ".set", kNameLimit, &out).ok()) return "";
  return out;
}

// Every way out leaves the default layout in place, either as the result or as the base the file's
// values are laid over. Nothing of the image is changed from the file before all refusals are
// behind.
int load_image_settings(int image) {
  OpenTableEntry* shown = entry_of(image);
  if (!shown) return default_column_layout(image);
  ImageRecord& im = views_state().images[size_t(image)];
  OpenTableEntry* e = open_table_entry(settings_table(im));
  // A name that is not empty proves the table has an entry, so e is used without a null test once
  // name.empty() is ruled out.
  const std::string name = settings_file_name(settings_table(im));
  // A table the entry table was made from has its fields; one that does not
  // cannot lay it out.
  if (name.empty() || !file_exists(name) || e->fields.size() != shown->fields.size()) return default_column_layout(image);
  const int n = int(e->fields.size());
  std::vector<uint8_t> bytes;
  SetFileContents s;
  SetRefusal why;
  if (!read_file(name, &bytes)) why = {kMsgReadHeader, "cannot be read"};
  else why = set_file_decode(bytes, n, &s);
  if (!why.ok()) {
    (void)view_msg1(why.message, name);
    return default_column_layout(image);
  }
  // The stamp ties the file to the table header it was kept for. A rewritten file is taken
  // whatever its stamp.
  if (s.stamp != e->header[kHdrNewTableMark] && s.writer != kSetWrittenByRewrite) {
    (void)view_msg(kMsgOtherLayout);
    return default_column_layout(image);
  }
  // The record-number column's default last offset by today's shown name;
  // the file may come from a time the name was longer.
  if (int rc = default_column_layout(image); rc != 0) return rc;
  const int16_t default_last = im.columns.empty() ? 0 : im.columns[0].last;
  // If the file's record-number column ends at 12 and today's default at 8, the shift is 4 and a
  // column stored as starting at 13 starts at 9. A stored column that is narrower gives 0, so
  // nothing moves right.
  const int shift = s.columns[0].last > default_last ? s.columns[0].last - default_last : 0;
  if (s.form_number > 0) im.form_number = uint8_t(std::min(s.form_number, 255));
  const bool version9 = e->header[kHdrVersion] == kFormatVersion;
  // In memory 255 stands for no highlight, in the file 0; keep_image_settings turns it back.
  im.record_highlight = version9 && s.record_highlight ? s.record_highlight : 255;
  im.field_highlight = version9 && s.field_highlight ? s.field_highlight : 255;
  // Cleared first, so a file that names no index puts the image and its table entry back to no
  // view index.
  im.view_index = -1;
  shown->active_index = -1;
  if (s.has_index && !s.index_name.empty()) {
    // Looked up in the table the image shows, which in DataEntry may not be the one whose file was
    // read.
    const int16_t x = index_table_by_label(im.table_slot, s.index_name.c_str());
    im.view_index = x;
    shown->active_index = x;
  }
  for (size_t i = 0; i < s.columns.size(); ++i) {
    ImageColumn c = s.columns[i];
    if (i > 0) c.first = int16_t(c.first - shift);
    c.last = int16_t(c.last - shift);
    // A column is at least as wide as its field's name: a stored 4 under a name of 9 letters
    // becomes 9. Field number n + 1 has no name and is left out.
    if (c.field <= size_t(n)) c.column_width = uint8_t(std::max<size_t>(c.column_width, strlen(e->fields[c.field - 1].name)));
    im.columns[i] = c;
  }
  return 0;
}

int keep_image_settings(int image) {
  OpenTableEntry* e = entry_of(image);
  if (!e) return kKeepCannotCreate;
  const ImageRecord& im = views_state().images[size_t(image)];
  const std::string name = settings_file_name(im.table_slot);
  if (name.empty()) return kKeepCannotCreate;
  const int n = int(e->fields.size());
  SetFileContents s;
  s.stamp = e->header[kHdrNewTableMark];
  s.writer = kSetWrittenByView;
  s.form_number = im.form_number;
  s.record_highlight = im.record_highlight == 255 ? 0 : im.record_highlight;
  s.field_highlight = im.field_highlight == 255 ? 0 : im.field_highlight;
  s.columns = im.columns;
  // The encoder wants exactly one entry per field and one for the record number.
  s.columns.resize(size_t(n) + 1);
  if (im.view_index >= 0) {
    s.index_name = view_index_name(im.table_slot, im.view_index);
    // An index whose descriptor is gone gives an empty name and is kept as no index.
    s.has_index = !s.index_name.empty();
  }
  const std::vector<uint8_t> bytes = set_file_encode(s, table_file_name(im.table_slot, "", 4), n);
  // Claimed in the settings file's own directory, so the rename at the end stays on one volume.
  // From here on each failing path deletes the claimed file.
  const std::string temp = claim_unused_name(directory_of(name), "SET", ".TMP", false);
  if (temp.empty()) return kKeepCannotCreate;
  const int h = platform::dos_open(temp, platform::kOpenReadWrite | platform::kOpenTruncate | platform::kOpenBinary,
                                   platform::kShareDenyAll, 0);
  if (h < 0) {
    (void)platform::dos_delete(temp);
    return kKeepCannotCreate;
  }
  // Synced before the rename, so the old file is not replaced by one whose content has not reached
  // the disk.
  const bool written = platform::dos_write(h, bytes.data(), uint32_t(bytes.size())) == int32_t(bytes.size()) &&
                       platform::dos_sync(h) == 0;
  // Closed whether or not the write succeeded, since the handle must be gone before the file is
  // deleted or renamed.
  const bool closed = platform::dos_close(h) == 0;
  if (!written || !closed) {
    (void)platform::dos_delete(temp);
    return kKeepWriteFailed;
  }
  std::error_code ec;
  // The rename replaces an existing settings file; with ec given, a failure comes back as a code
  // and not as an exception.
  std::filesystem::rename(platform::resolve_path(temp), platform::resolve_path(name), ec);
  if (ec) {
    (void)platform::dos_delete(temp);
    return kKeepWriteFailed;
  }
  return kKeepDone;
}

}  // namespace views
