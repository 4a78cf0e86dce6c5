// views/val_file.cpp: the .VAL file read and written. Layout: views/val_file.h.
#include "views/val_file.h"

#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/paths.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/temp_claim.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"
#include "views/family_names.h"
#include "views/picture.h"
#include "views/validity.h"

namespace views {

using platform::Code;
using platform::fail;
using platform::Status;

// Converts a table's field checks to the bytes of its .VAL file and back, and patches the head or
// single entries of such bytes held in a buffer. val_encode and val_parse work on memory alone and
// must agree on the order of the parts; the file stores no value widths, so both take them from
// the table's fields. write_val_file gathers the checks, encodes them, replaces the file and frees
// the checks; read_val_file allocates the array, parses and fills it. The two share the table's
// file_not_taken flag, which stays set while a file's checks have not been taken in and keeps that
// file from being deleted.
constexpr size_t kValNameLimit = 255;  // the open-table entry's name length byte

// Asks for the whole 53-byte head although the last byte decoded is 8, so a success also means
// that the first record's offset lies within or at the end of bytes. On failure out is untouched.
Status val_head_decode(std::span<const uint8_t> bytes, ValHead* out) {
  if (bytes.size() < kValHeadSize) return fail(Code::Corrupt, "validity-check head is short");
  out->stamp = bytes[0];
  out->mark = bytes[1];
  out->check_count = bytes[2];
  out->header_value_96 = platform::le_get_u32(bytes.data() + 3);
  out->field_count_plus_1 = platform::le_get_u16(bytes.data() + 7);
  return {};
}

// h.mark is ignored: a head decoded with mark 0 comes out with mark 9, which lets val_parse accept
// it under a different stamp.
void val_head_encode_converted(const ValHead& h, uint8_t out[kValHeadSize]) {
  std::memset(out, 0, kValHeadSize);
  out[0] = h.stamp;
  out[1] = kValTakeOverMark;
  out[2] = h.check_count;
  platform::le_put_u32(out + 3, h.header_value_96);
  platform::le_put_u16(out + 7, h.field_count_plus_1);
}

namespace {

// An entry needs 108 bytes from its offset, the 28-byte record plus the 80-byte name, so the first
// one at 53 needs at least 161 bytes in all. The offset is compared with total before the
// subtraction, which would otherwise wrap round for an offset past the end.
bool entry_fits(size_t total, size_t entry_offset) {
  return entry_offset >= kValHeadSize && entry_offset <= total && total - entry_offset >= kValEntryTouchedEnd;
}

// Tests the bytes one by one, so the presence words count as set whichever byte carries the value,
// as in 0, 0, 0, 1.
bool word_set(const uint8_t* p) { return (p[0] | p[1] | p[2] | p[3]) != 0; }

// Takes n bytes at *at when they are there.
bool take(std::span<const uint8_t> bytes, size_t* at, size_t n, const uint8_t** p) {
  // Written as a subtraction after the first test so that neither side can overflow. On failure
  // neither the position nor the pointer changes.
  if (*at > bytes.size() || bytes.size() - *at < n) return false;
  *p = bytes.data() + *at;
  *at += n;
  return true;
}

// An absent value is a success that consumes nothing and leaves out as it was; false means only
// that the bytes ran out.
bool take_value(std::span<const uint8_t> bytes, size_t* at, bool present, size_t width, std::vector<uint8_t>* out) {
  if (!present) return true;
  const uint8_t* p = nullptr;
  if (!take(bytes, at, width, &p)) return false;
  out->assign(p, p + width);
  return true;
}

}  // namespace

Status val_entry_read(std::span<const uint8_t> bytes, size_t entry_offset, ValEntryTouched* out) {
  if (!entry_fits(bytes.size(), entry_offset)) return fail(Code::Corrupt, "check entry runs past the end");
  const uint8_t* e = bytes.data() + entry_offset;
  out->lookup_word = platform::le_get_u32(e + kValEntryLookupWord);
  out->zero_word = platform::le_get_u32(e + kValEntryZeroWord);
  out->text = e + kValEntryText;
  return {};
}

// Both checks come before the first write, so a refused call leaves the buffer unchanged.
Status val_entry_rewrite(std::span<uint8_t> bytes, size_t entry_offset, uint32_t lookup_word, uint32_t zero_word,
                         std::span<const uint8_t> text) {
  if (!entry_fits(bytes.size(), entry_offset)) return fail(Code::Corrupt, "check entry runs past the end");
  if (text.size() > kValEntryTextSize) return fail(Code::TooLong, "check text longer than its field");
  uint8_t* e = bytes.data() + entry_offset;
  platform::le_put_u32(e + kValEntryLookupWord, lookup_word);
  platform::le_put_u32(e + kValEntryZeroWord, zero_word);
  // Clearing the field first removes the tail of a longer old name. A text of exactly 80 bytes
  // fills it and leaves no closing NUL.
  std::memset(e + kValEntryText, 0, kValEntryTextSize);
  if (!text.empty()) std::memcpy(e + kValEntryText, text.data(), text.size());
  return {};
}

// Walks the bytes with one cursor, at, because a record's length depends on which of its parts are
// present. One bad record rejects the whole file: out is cleared, so a caller gets either all the
// records or none.
ValParse val_parse(std::span<const uint8_t> bytes, uint8_t table_stamp, std::span<const uint8_t> widths,
                   std::vector<ValRecord>* out) {
  out->clear();
  if (bytes.size() < kValHeadSize) return ValParse::ShortHead;
  ValParse result = ValParse::Read;
  // The stamp decides first. With a differing stamp only mark 9 lets the reading go on, and the
  // result then stays TakenOver to the end.
  if (bytes[0] != table_stamp) {
    if (bytes[1] != kValTakeOverMark) return ValParse::Obsolete;
    result = ValParse::TakenOver;
  }
  const int count = bytes[2];
  if (count == 0) return ValParse::Obsolete;
  size_t at = kValHeadSize;
  for (int n = 0; n < count; ++n) {
    const uint8_t* e = nullptr;
    // The field number is checked here because it indexes widths just below, and later the array
    // of checks in read_val_file.
    if (!take(bytes, &at, kValRecordSize, &e) || e[0] >= widths.size()) {
      out->clear();
      return ValParse::Obsolete;
    }
    ValRecord r;
    r.field = e[0];
    r.required = e[2];
    r.lookup_kind = e[3] & 3;
    // Byte 3 packs two values: 22 gives kind 22 & 3 = 2 and flags 22 / 4 = 5, that is auto picture
    // (1) and auto lookup (4).
    r.auto_flags = uint8_t(e[3] / 4);
    const size_t width = widths[e[0]];
    const uint8_t* p = nullptr;
    bool ok = true;
    if (word_set(e + kValEntryLookupWord)) {
      ok = take(bytes, &at, kValLookupNameSize, &p);
      if (ok) {
        r.has_lookup = true;
        r.lookup_name.assign(reinterpret_cast<const char*>(p),
                             strnlen(reinterpret_cast<const char*>(p), kValLookupNameSize - 1));
      }
    }
    // The order low, high, default is the order in the file. Once one part is short, && skips the
    // rest, so the cursor is not used after a failure.
    ok = ok && take_value(bytes, &at, word_set(e + kValEntryLowWord), width, &r.low) &&
         take_value(bytes, &at, word_set(e + kValEntryHighWord), width, &r.high) &&
         take_value(bytes, &at, word_set(e + kValEntryDefaultWord), width, &r.default_value);
    // A set picture word with length 0 takes no bytes and leaves the picture empty.
    if (ok && word_set(e + kValEntryPictureWord) && e[1] > 0) {
      ok = take(bytes, &at, e[1], &p);
      // The stored length counts the picture's NUL: at most e[1] - 1 characters.
      if (ok) r.picture.assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), e[1] - 1u));
    }
    if (!ok) {
      out->clear();
      return ValParse::Obsolete;
    }
    out->push_back(std::move(r));
  }
  return result;
}

// The inverse of val_parse. The mark stays 0, so the result is readable only under the stamp given
// here. On false, out may hold a head or some of the records and must not be used.
bool val_encode(uint8_t table_stamp, std::span<const uint8_t> widths, const std::vector<ValRecord>& records,
                std::vector<uint8_t>* out) {
  out->assign(kValHeadSize, 0);
  if (records.empty() || records.size() > 255) return false;
  (*out)[0] = table_stamp;
  (*out)[2] = uint8_t(records.size());
  for (const ValRecord& r : records) {
    // A picture of 254 characters is stored with length 255, the largest its byte can hold once
    // the NUL is counted.
    if (r.field >= widths.size() || r.lookup_name.size() > kLookupNameLimit || r.picture.size() > 254) return false;
    const size_t width = widths[r.field];
    for (const std::vector<uint8_t>* v : {&r.low, &r.high, &r.default_value})
      if (!v->empty() && v->size() != width) return false;
    uint8_t e[kValRecordSize] = {};
    e[0] = r.field;
    e[1] = r.picture.empty() ? 0 : uint8_t(r.picture.size() + 1);
    e[2] = r.required;
    // Kind 2 with flags 5 gives 2 + 4 x 5 = 22, which val_parse splits again.
    e[3] = uint8_t((r.lookup_kind & 3) + 4 * r.auto_flags);
    if (r.has_lookup) std::memcpy(e + kValEntryLookupWord, kValLookupPresent, 4);
    if (!r.low.empty()) std::memcpy(e + kValEntryLowWord, kValValuePresent, 4);
    if (!r.high.empty()) std::memcpy(e + kValEntryHighWord, kValValuePresent, 4);
    if (!r.default_value.empty()) std::memcpy(e + kValEntryDefaultWord, kValValuePresent, 4);
    if (!r.picture.empty()) std::memcpy(e + kValEntryPictureWord, kValPicturePresent, 4);
    out->insert(out->end(), e, e + kValRecordSize);
    // Follows has_lookup and not the name, as the presence word above does; the two must agree or
    // the reader would lose its place. The 80 bytes are zeroed before the name is copied in.
    if (r.has_lookup) {
      const size_t at = out->size();
      out->resize(at + kValLookupNameSize, 0);
      std::memcpy(out->data() + at, r.lookup_name.data(), r.lookup_name.size());
    }
    for (const std::vector<uint8_t>* v : {&r.low, &r.high, &r.default_value}) out->insert(out->end(), v->begin(), v->end());
    if (!r.picture.empty()) {
      out->insert(out->end(), r.picture.begin(), r.picture.end());
      out->push_back(0);
    }
  }
  return true;
}

namespace {

void show_text(std::string_view text) { (void)ui::ui_state().hooks.show_message(text); }
void internal_error(int n) { ui::ui_state().hooks.internal_error(n); }

// The position in the result is the 0-based field number that the records carry.
std::vector<uint8_t> field_widths(const storage::OpenTableEntry& e) {
  std::vector<uint8_t> w;
  for (const storage::FieldDescriptor& f : e.fields) w.push_back(f.width);
  return w;
}

// A header too short to hold the stamp byte counts as stamp 0.
uint8_t table_stamp(const storage::OpenTableEntry& e) {
  return e.header.size() > size_t(storage::kHdrNewTableMark) ? e.header[storage::kHdrNewTableMark] : 0;
}

bool read_whole(const std::string& name, std::vector<uint8_t>* out) {
  const int h = platform::dos_open(name, 0, platform::kShareDenyNone, 0);
  if (h < 0) return false;
  const int32_t size = platform::dos_length(h);
  bool ok = size >= 0;
  if (ok) {
    out->resize(size_t(size));
    // An empty file is read successfully without a read call; val_parse then reports it as
    // ShortHead.
    ok = size == 0 || platform::dos_read(h, out->data(), uint32_t(size)) == size;
  }
  (void)platform::dos_close(h);
  return ok;
}

// The new bytes go to a claimed name beside the file and replace it whole,
// so a failure half-way leaves the old checks as they were.
int write_in_place(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The temporary is claimed in the target's own directory, so the rename does not have to cross
  // directories.
  const std::string temp = storage::claim_unused_name(storage::directory_of(name), "VAL", ".TMP", false);
  if (temp.empty()) return -1;
  const int h = platform::dos_open(temp, platform::kOpenReadWrite | platform::kOpenTruncate, platform::kShareDenyAll, 0);
  if (h < 0) {
    (void)platform::dos_delete(temp);
    return -1;
  }
  const bool written = platform::dos_write(h, bytes.data(), uint32_t(bytes.size())) == int32_t(bytes.size());
  const bool closed = platform::dos_close(h) == 0;
  // A failed close counts as a failed write, so the old file is replaced only when both steps
  // succeeded. The error number tells which one failed: the head's for the write, the record's for
  // the close.
  if (!written || !closed) {
    (void)platform::dos_delete(temp);
    internal_error(written ? kInternalValWriteRecord : kInternalValWriteHead);
    return -1;
  }
  std::error_code ec;
  std::filesystem::rename(platform::resolve_path(temp), platform::resolve_path(name), ec);
  if (ec) {
    (void)platform::dos_delete(temp);
    internal_error(kInternalValWriteRecord);
    return -1;
  }
  return 0;
}

// field is 0-based here, as in the file. The picture is kept compiled in memory and goes to the
// file as text, so it is printed back first.
ValRecord record_of(const FieldCheck& c, uint8_t field) {
  ValRecord r;
  r.field = field;
  r.required = c.required;
  r.lookup_kind = c.lookup_kind;
  r.auto_flags = c.auto_flags;
  r.has_lookup = field_has_lookup(c);
  r.lookup_name = c.lookup_name;
  r.low = c.low;
  r.high = c.high;
  r.default_value = c.default_value;
  if (!c.picture.empty()) r.picture = picture_print(c.picture.data());
  return r;
}

}  // namespace

// Uses the linked table's name when that table is open, otherwise the table's own. An empty result
// means that t is not open or that the name could not be formed; callers test for it.
std::string val_file_name(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return {};
  const storage::OpenTableEntry* source = storage::open_table_entry(e->linked_table);
  std::string out;
  if (!replace_extension(source ? source->name : e->name, ".VAL", kValNameLimit, &out).ok()) return {};
  return out;
}

// Returns 0 without touching the file when the table is not open or has no check array, which
// differs from an array whose checks are all empty: that one leads to the deletion below.
int write_val_file(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  std::vector<FieldCheck>* checks = field_checks(t);
  if (!e || !checks) return 0;
  std::vector<ValRecord> records;
  // Fields without a check get no record, and i gives the records their field order.
  for (size_t i = 0; i < checks->size() && i < e->fields.size(); ++i)
    if (!field_check_is_empty((*checks)[i])) records.push_back(record_of((*checks)[i], uint8_t(i)));
  const std::string name = val_file_name(t);
  int result = 0;
  if (name.empty()) {
    result = -1;
  } else if (records.empty()) {
    // A file left behind would bring the removed checks back next session;
    // one whose checks were never taken is not the session's to remove.
    if (!validity_state().tables[size_t(t)].file_not_taken && platform::path_exists(name))
      (void)platform::dos_delete(name);
  } else {
    std::vector<uint8_t> bytes;
    const std::vector<uint8_t> widths = field_widths(*e);
    if (!val_encode(table_stamp(*e), widths, records, &bytes)) {
      internal_error(kInternalValWriteRecord);
      result = -1;
    } else {
      result = write_in_place(name, bytes);
    }
  }
  // Reached on failure too, so after a result of -1 the checks are no longer in memory. It comes
  // last because file_not_taken lives in the entry it resets.
  free_field_checks(t);
  return result;
}

void read_val_file(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  // An existing array is left alone, so unsaved changes are not overwritten by the file. The array
  // is allocated even when there is no file, and later calls then stop here.
  if (!e || field_checks(t)) return;
  std::vector<FieldCheck>* checks = alloc_field_checks(t);
  const std::string name = val_file_name(t);
  if (!checks || name.empty() || !platform::path_exists(name)) return;
  bool& not_taken = validity_state().tables[size_t(t)].file_not_taken;
  // Set before the first read so that each early return below leaves it set. It must follow
  // alloc_field_checks, which resets the table's entry.
  not_taken = true;
  std::vector<uint8_t> bytes;
  if (!read_whole(name, &bytes)) {
    internal_error(kInternalValReadHead);
    return;
  }
  std::vector<ValRecord> records;
  switch (val_parse(bytes, table_stamp(*e), field_widths(*e), &records)) {
    case ValParse::ShortHead: internal_error(kInternalValReadHead); return;
    case ValParse::Obsolete: show_text("Validity check file is obsolete"); return;
    case ValParse::TakenOver: show_text("Updating validity check file ..."); break;
    case ValParse::Read: break;
  }
  not_taken = false;
  // Field numbers are in range here: the array and the widths given to val_parse come from the
  // same field list. A lookup table is only named, not opened.
  for (ValRecord& r : records) {
    FieldCheck& c = (*checks)[r.field];
    c.required = r.required;
    c.lookup_kind = r.lookup_kind;
    c.auto_flags = r.auto_flags;
    if (r.has_lookup) c.lookup_name = r.lookup_name;
    c.low = std::move(r.low);
    c.high = std::move(r.high);
    c.default_value = std::move(r.default_value);
    if (!r.picture.empty()) {
      std::vector<uint8_t> work(kPictureWorkArea);
      size_t length = 0;
      if (picture_compile(r.picture, work.data(), work.size(), &length) != 0) {
        internal_error(kInternalValBadPicture);
        // Only this field's picture is lost; its other checks are already stored and the remaining
        // records still follow.
        continue;
      }
      c.picture.assign(work.begin(), work.begin() + long(length));
    }
  }
}

}  // namespace views
