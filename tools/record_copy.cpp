// tools/record_copy.cpp: field conversion, the record copy between layouts,
// record and memo comparison and the field accessors (tools/record_copy.h).
#include "tools/record_copy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "storage/memo_cache.h"
#include "storage/memo_fields.h"
#include "storage/memo_file.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/lock_area.h"
#include "storage/stored_value.h"
#include "storage/table_header.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "storage/secondary_index_stamps.h"
#include "storage/collation.h"
#include "views/image_desktop.h"
#include "vm/convert.h"

namespace tools {

namespace {

using storage::FieldDescriptor;
using storage::FieldTypeCode;

constexpr size_t kTextBuffer = 288;  // a converted field's text, with room for the value after it
constexpr int kShortMax = 32767;  // -32768 is the stored blank

bool is_type(uint8_t t, FieldTypeCode c) { return t == uint8_t(c); }
bool is_memo_type(uint8_t t) { return is_type(t, FieldTypeCode::Memo) || is_type(t, FieldTypeCode::Blob); }
// A type outside these four takes the byte or text route in convert_field, so adding one here also
// needs a branch in numeric_value and store_numeric.
bool is_numeric_type(uint8_t t) {
  return is_type(t, FieldTypeCode::Short) || is_type(t, FieldTypeCode::Long) || is_type(t, FieldTypeCode::Currency) ||
         is_type(t, FieldTypeCode::Number);
}
bool is_whole_type(uint8_t t) { return is_type(t, FieldTypeCode::Short) || is_type(t, FieldTypeCode::Long); }

// A stored number of any numeric type as a double; false when blank.
bool numeric_value(uint8_t type, const uint8_t* p, int width, double* v) {
  // The blank test comes before decoding because a blank is itself a bit pattern, such as -32768
  // for a Short, and would otherwise come out as a number. *v is left as the caller set it.
  if (storage::stored_is_blank(p, size_t(width))) return false;
  if (is_type(type, FieldTypeCode::Short)) {
    // stored_to_short works in place, so it gets a copy and the record's own bytes stay in stored
    // form.
    uint8_t b[2] = {p[0], p[1]};
    storage::stored_to_short(b);
    int16_t s;
    std::memcpy(&s, b, 2);
    *v = s;
  } else if (is_type(type, FieldTypeCode::Long)) {
    *v = storage::stored_long_value(p);
  } else {
    *v = storage::stored_double_value(p);
  }
  return true;
}

// A number into a numeric target: whole targets take it truncated toward
// zero, and stay blank when they cannot hold it.
int store_numeric(uint8_t type, double v, uint8_t* out) {
  if (is_whole_type(type)) {
    // 2.9 becomes 2 and -2.9 becomes -2. The range checks below look at the truncated value, so
    // 32767.9 still fits a Short while 40000 does not.
    const double r = std::trunc(v);
    if (is_type(type, FieldTypeCode::Short)) {
      if (r < -kShortMax || r > kShortMax) return kValueDoesNotFit;
      storage::store_short(int16_t(r), out);
    } else {
      // The lower bound stops one short of the smallest 32-bit value, in the same way as the Short
      // range above. Checking before the cast matters, since casting an out-of-range double to an
      // integer is undefined.
      if (r < -2147483647.0 || r > 2147483647.0) return kValueDoesNotFit;
      storage::store_long(int32_t(r), out);
    }
    return kValueStored;
  }
  storage::store_double(v, out);
  return kValueStored;
}

}  // namespace

// Takes one of three routes: number to number through a double, equal types byte for byte, and any
// other pair through text. kValueDoesNotFit can only come from the numeric route; text that cannot
// be converted still returns kValueStored with the target blank. src and dst must not overlap,
// because dst is cleared before src is read.
int convert_field(const uint8_t* src, uint8_t src_type, int src_width, uint8_t* dst, uint8_t dst_type, int dst_width) {
  // The early returns below rely on this: a blank source, a number out of range or an unusable
  // text simply leaves these zeros in place.
  std::memset(dst, 0, size_t(dst_width));
  if (is_numeric_type(src_type) && is_numeric_type(dst_type)) {
    double v = 0;
    return numeric_value(src_type, src, src_width, &v) ? store_numeric(dst_type, v, dst) : kValueStored;
  }
  // Equal numeric types were dealt with above. A narrower target cuts the value, and a wider one
  // keeps zeros after it: 20 bytes into 10 keeps the first 10.
  if (src_type == dst_type) {
    std::memcpy(dst, src, size_t(std::min(src_width, dst_width)));
    return kValueStored;
  }
  // Any other pair goes by the value's text.
  char buf[kTextBuffer] = {};
  const bool src_text = is_type(src_type, FieldTypeCode::Alpha) || is_memo_type(src_type);
  if (src_text) {
    // A memo field holds the start of its value followed by a reference of kBlobRefBytes. Only
    // that leading part serves as text; the .MB is not read here.
    const int lead = is_memo_type(src_type) ? src_width - int(storage::kBlobRefBytes) : src_width;
    // The limit of 255 leaves zero bytes at the end of the 288-byte buffer, so the strnlen calls
    // below find the end of a text that fills its field.
    std::memcpy(buf, src, size_t(std::clamp(lead, 0, 255)));
  } else {
    std::memcpy(buf, src, size_t(src_width));
    // value_to_text overwrites buf with the text, so the stored bytes have to be put there first.
    // The blank test reads src, which stays untouched.
    if (storage::stored_is_blank(src, size_t(src_width)) || vm::value_to_text(buf, sizeof buf, src_type, 1) != 0)
      return kValueStored;
  }
  if (is_memo_type(dst_type) || is_type(dst_type, FieldTypeCode::Alpha)) {
    // A memo target takes the text in its leading part only. Its reference keeps the zeros from
    // the memset, and text beyond the room is cut.
    const int room = is_memo_type(dst_type) ? dst_width - int(storage::kBlobRefBytes) : dst_width;
    std::memcpy(dst, buf, std::min(size_t(std::max(room, 0)), strnlen(buf, sizeof buf)));
    return kValueStored;
  }
  std::string text(buf, strnlen(buf, sizeof buf));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  vm::strip_leading_blanks(&text);
  // A source of nothing but blanks ends here, so it gives a blank field and not a failed
  // conversion.
  if (text.empty()) return kValueStored;
  char value[kTextBuffer] = {};
  // The conversion runs in place: value holds the text going in and the stored bytes coming out.
  // Copying at most one byte less than the buffer keeps the closing NUL.
  std::memcpy(value, text.data(), std::min(text.size(), sizeof value - 1));
  // A text that is no value of the target's type leaves the field blank,
  // never its bytes read as a number.
  if (vm::value_from_text(value, sizeof value, dst_type, true) == 0) std::memcpy(dst, value, size_t(dst_width));
  return kValueStored;
}

namespace {

// Field i of the source record into field i of the target record with a
// value of its own in the target's .MB.
int copy_memo(int16_t source, const uint8_t* src_record, int i, int16_t target, uint8_t* dst_record) {
  // The same index serves both tables and neither entry is checked here; the caller has already
  // checked both and keeps i below the smaller field count.
  const FieldDescriptor& sf = storage::open_table_entry(source)->fields[size_t(i)];
  const FieldDescriptor& tf = storage::open_table_entry(target)->fields[size_t(i)];
  if (source == target) {
    // The field's bytes are the source's: then it takes a value of its own.
    std::memcpy(dst_record + tf.offset, src_record + sf.offset, tf.width);
    return storage::blob_duplicate_field(src_record, dst_record, target, i).ok() ? 0 : -1;
  }
  // The target field names no value of its own yet: the copy replaces nothing.
  std::memset(dst_record + tf.offset, 0, tf.width);
  return storage::blob_copy_field(src_record, dst_record, source, target, i, i).ok() ? 0 : -1;
}

}  // namespace

// Copies the source table's current record into a buffer laid out for target_table, pairing fields
// by position and not by name. Returns the number of fields handled, or -1. A value that does not
// fit its target does not fail the copy: that field stays blank and still counts. After -1 from a
// memo, the fields before it are already in the buffer.
int copy_record_converting(uint8_t* target, int16_t source, int16_t target_table, int kind, bool reset_memo,
                           bool close_memo) {
  const storage::OpenTableEntry* s = storage::open_table_entry(source);
  const storage::OpenTableEntry* t = storage::open_table_entry(target_table);
  const uint8_t* src = storage::refresh_record_pointer(source);
  if (!s || !t || !src) return -1;
  // The shared .MB block buffer is emptied by writing it back: what the
  // copy reads next comes from the file.
  if (reset_memo && t->memo_file >= 0)
    if (const storage::MemoFile* m = storage::table_memo_file(target_table))
      (void)storage::memo_cache_flush_file(m->cache_file);
  int handled = 0;
  // The whole record goes over as it stands, memo references included, so no .MB value is
  // duplicated and field rights are not looked at. The buffer must hold a full source record, and
  // the layouts must match.
  if (kind == kCopyWhole) {
    std::memcpy(target, src, storage::table_record_size(source));
    handled = int(s->fields.size());
  } else {
    // With 5 source fields and 3 target fields, 3 are handled. Target fields beyond the source's
    // count are not written, so the caller decides what they hold.
    const size_t n = std::min(s->fields.size(), t->fields.size());
    // handled advances in the loop header so that fields finished by a continue are counted too.
    for (size_t i = 0; i < n; ++i, ++handled) {
      const FieldDescriptor& sf = s->fields[i];
      const FieldDescriptor& tf = t->fields[i];
      uint8_t* out = target + tf.offset;
      // A field the user has no rights to is never copied: its place stays zero.
      if (sf.rights == 0) {
        std::memset(out, 0, std::min(sf.width, tf.width));
        continue;
      }
      // This test stands before the byte copy because copied bytes would carry over a reference to
      // the source's value; copy_memo gives the target a value of its own, for kCopySameMemo as
      // well.
      if (is_memo_type(sf.type) && is_memo_type(tf.type)) {
        if (copy_memo(source, src, int(i), target_table, target) != 0) return -1;
        continue;
      }
      // kCopySameMemo moves the bytes unconverted even where the types differ, so it suits only
      // tables whose fields already match.
      if (kind == kCopySameMemo || sf.type == tf.type) {
        std::memcpy(out, src + sf.offset, std::min(sf.width, tf.width));
        continue;
      }
      (void)convert_field(src + sf.offset, sf.type, sf.width, out, tf.type, tf.width);
    }
  }
  // The .MB is closed only after the last memo has been copied, and only on success; the -1
  // returns above leave it open.
  if (kind == kCopySameMemo || close_memo) close_table_blob_file(target_table);
  return handled;
}

// Does nothing for a table without an open .MB or for one with a shared slot, whose .MB stays
// open. The buffers are flushed before the close so that values still held there reach the file.
void close_table_blob_file(int16_t table) {
  if (table < 0) return;
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e || e->memo_file < 0 || storage::share::shared_table_slot(table) >= 0) return;
  (void)storage::flush_blob_buffers(table);
  (void)storage::blob_file_close(table);
}

// Counts Memo fields only: a table whose sole .MB fields are of type Blob gives 0, as does a table
// that is not open.
int memo_field_present(int16_t table) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) return 0;
  for (const FieldDescriptor& f : e->fields)
    if (is_type(f.type, FieldTypeCode::Memo)) return 1;
  return 0;
}

// Writes the table out only if its primary index is in step with the sort order. A table without a
// primary index goes straight to the flush.
int flush_table_with_indexes(int16_t table) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) return -1;
  if (e->primary_index >= 0) {
    const storage::OpenTableEntry* px = storage::open_table_entry(e->primary_index);
    // The stamp in the index header must equal the one worked out from that header's change
    // counter under the sort order in force. On a mismatch nothing is flushed, and the internal
    // error tells the user.
    if (px && px->header[storage::kHdrIndexStamp] !=
                  storage::sort_order_stamp_in_force(px->header[storage::kHdrChangeCounter])) {
      views::view_internal_error(kInternalIndexStamp);
      return -1;
    }
  }
  return storage::flush_open_table(table);
}

namespace {

// One memo value read in order, wherever it is kept: the record's leading
// part, or the .MB stretch by stretch.
struct MemoReader {
  const uint8_t* kept = nullptr;  // the value in the record; null when in the .MB
  storage::MemoFile* file = nullptr;
  storage::BlobRef ref;
  storage::MemoMap map;
  // Tells take whether to ask for the first stretch or the next one; map holds nothing usable
  // until this is set.
  bool started = false;
  uint32_t used = 0;     // of the current stretch (or of the kept bytes)
  // Length of the whole value. take does not check it, so its caller must not ask for more than
  // this in total.
  uint32_t length = 0;

  // The next n bytes into out: false when they cannot be read.
  bool take(uint8_t* out, uint32_t n) {
    if (kept) {
      std::memcpy(out, kept + used, n);
      used += n;
      return true;
    }
    while (n > 0) {
      // With 90 bytes used of a 100-byte stretch, a request for 30 takes 10, maps the next stretch
      // and takes the other 20. An empty stretch counts as a failure, since the loop could make no
      // progress on it.
      if (!started || used == map.size) {
        const platform::Status s = started ? storage::memo_map_next(file, &map) : storage::memo_map_first(file, ref, &map);
        started = true;
        used = 0;
        if (!s.ok() || map.size == 0) return false;
      }
      const uint32_t k = std::min(n, map.size - used);
      std::memcpy(out, map.data + used, k);
      used += k;
      out += k;
      n -= k;
    }
    return true;
  }
};

// Sets up the reader of field `field` of a record; false when the field is
// no memo field or its .MB cannot be had.
bool memo_reader(int16_t t, const uint8_t* record, int field, MemoReader* r) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || field < 0 || size_t(field) >= e->fields.size() || !is_memo_type(e->fields[size_t(field)].type))
    return false;
  const FieldDescriptor& d = e->fields[size_t(field)];
  // The reference fills the last kBlobRefBytes of the field, behind the leading part of the value.
  const uint8_t* ref = record + d.offset + d.width - storage::kBlobRefBytes;
  storage::blob_ref_decode(ref, &r->ref);
  r->length = r->ref.length;
  // A zero length here means there is nothing to fetch from the .MB, so the value is read from the
  // record. Its length is cut to the leading part so that take cannot run on into the reference.
  if (storage::blob_field_length(t, record, field) == 0) {
    r->kept = record + d.offset;
    r->length = std::min<uint32_t>(r->length, d.width - storage::kBlobRefBytes);
    return true;
  }
  r->file = storage::table_memo_file_or_open(t);
  return r->file != nullptr;
}

// The .MB block lock of a shared table's value, taken and given back.
struct BlockLock {
  // Stays -1 unless the lock was really taken, so the destructor gives back only what this object
  // holds.
  int16_t mb = -1;
  // Points into the caller's record, which must stay in place and unchanged until the destructor
  // has used it to unlock the same block.
  const uint8_t* ref = nullptr;
  BlockLock(int16_t t, const uint8_t* record, int field) {
    const storage::OpenTableEntry* e = storage::open_table_entry(t);
    if (!e || storage::share::shared_table_slot(t) < 0 || e->memo_file < 0) return;
    if (storage::blob_field_length(t, record, field) == 0) return;
    const FieldDescriptor& d = e->fields[size_t(field)];
    ref = record + d.offset + d.width - storage::kBlobRefBytes;
    if (storage::share::lock_blob_block(e->memo_file, ref) == 0) mb = e->memo_file;
  }
  ~BlockLock() {
    if (mb >= 0) (void)storage::share::unlock_blob_block(mb, ref);
  }
  // A copy would give the same block back twice.
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;
};

}  // namespace

// Compares field number `field` of both records, so the field must sit at the same position in
// both tables. The readers come first because setting one up may open the .MB, and BlockLock
// passes over a table whose memo_file is negative. Both locks go back on each return after they
// are taken, lb before la. A value that cannot be read counts as different.
int memo_values_equal(int16_t ta, int16_t tb, const uint8_t* a, const uint8_t* b, int field) {
  MemoReader ra, rb;
  if (!memo_reader(ta, a, field, &ra) || !memo_reader(tb, b, field, &rb)) return 0;
  // Settles most differing values without a lock or a read. Two empty values pass on, skip the
  // loop and count as equal.
  if (ra.length != rb.length) return 0;
  const BlockLock la(ta, a, field), lb(tb, b, field);
  uint8_t pa[kMemoComparePiece], pb[kMemoComparePiece];
  for (uint32_t done = 0; done < ra.length;) {
    const uint32_t n = std::min(kMemoComparePiece, ra.length - done);
    if (!ra.take(pa, n) || !rb.take(pb, n) || std::memcmp(pa, pb, n) != 0) return 0;
    done += n;
  }
  return 1;
}

// Returns 1 or 0, and 0 also when either user right to a field is missing, since its content
// cannot be vouched for. Types and widths are taken from ta alone, so the tables should already
// have matching fields.
int records_equal(int16_t ta, const uint8_t* a, int16_t tb, const uint8_t* b) {
  const storage::OpenTableEntry* ea = storage::open_table_entry(ta);
  const storage::OpenTableEntry* eb = storage::open_table_entry(tb);
  if (!ea || !eb || ea->fields.size() != eb->fields.size()) return 0;
  for (size_t i = 0; i < ea->fields.size(); ++i) {
    const FieldDescriptor& d = ea->fields[i];
    if (d.rights == 0 || eb->fields[i].rights == 0) return 0;
    const uint8_t* pa = a + d.offset;
    const uint8_t* pb = b + eb->fields[i].offset;
    if (is_memo_type(d.type)) {
      if (!memo_values_equal(ta, tb, a, b, int(i))) return 0;
    } else if (is_type(d.type, FieldTypeCode::Alpha)) {
      // strncmp stops at the first NUL, so leftover bytes behind a shorter text make no
      // difference; the width bounds a text that fills its field and has no NUL.
      if (strncmp(reinterpret_cast<const char*>(pa), reinterpret_cast<const char*>(pb), d.width) != 0) return 0;
    } else if (std::memcmp(pa, pb, d.width) != 0) {
      return 0;
    }
  }
  return 1;
}

// On entry the record's references name values in the .MB of source. Each value is written again
// for table and its reference replaced in the record, so calling this twice on one record would
// read new references against the old file. After -1, earlier fields already carry their new
// references.
int store_record_memos(int16_t table, uint8_t* record, int16_t source) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) return -1;
  for (size_t i = 0; i < e->fields.size(); ++i) {
    const FieldDescriptor& d = e->fields[i];
    if (!is_memo_type(d.type)) continue;
    uint8_t* ref = record + d.offset + d.width - storage::kBlobRefBytes;
    storage::BlobRef r;
    storage::blob_ref_decode(ref, &r);
    if (storage::blob_ref_length(r) == 0) continue;
    storage::BlobRef copy;
    if (!storage::blob_write_value(source, r, table, &copy).ok()) return -1;
    // The old reference is replaced only once the write has succeeded, so a failed field still
    // names its source value.
    storage::blob_ref_encode(copy, ref);
  }
  return 0;
}

// Frees the .MB values the record names, passing over fields with nothing there. It stops at the
// first failure, and values freed before that are not brought back.
int free_record_blobs(int16_t table, uint8_t* record) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) return -1;
  for (size_t i = 0; i < e->fields.size(); ++i) {
    const FieldDescriptor& d = e->fields[i];
    if (!is_memo_type(d.type) || storage::blob_field_length(table, record, int(i)) == 0) continue;
    if (!storage::blob_free_value(table, record + d.offset + d.width - storage::kBlobRefBytes).ok()) return -1;
  }
  return 0;
}

// Returns 0 for the same structure and -1 otherwise, the reverse sense of records_equal. Field
// names must agree in case, and index information and rights count too, so two tables with equal
// columns but different rights do not match.
int tables_have_same_structure(int16_t a, int16_t b) {
  const storage::OpenTableEntry* ea = storage::open_table_entry(a);
  const storage::OpenTableEntry* eb = storage::open_table_entry(b);
  if (!ea || !eb || ea->fields.size() != eb->fields.size()) return -1;
  for (size_t i = 0; i < ea->fields.size(); ++i) {
    const FieldDescriptor& x = ea->fields[i];
    const FieldDescriptor& y = eb->fields[i];
    if (x.type != y.type || x.width != y.width || x.offset != y.offset || std::strcmp(x.name, y.name) != 0 ||
        x.index_info != y.index_info || x.rights != y.rights)
      return -1;
  }
  return 0;
}

int bytes_all_zero(const uint8_t* bytes, int n) {
  // A negative n is raised to 0 so that the end pointer cannot lie before the start. An empty
  // range gives 1.
  return std::all_of(bytes, bytes + std::max(n, 0), [](uint8_t c) { return c == 0; }) ? 1 : 0;
}

// A blank comes back as 0, so the caller cannot tell it from a stored zero. The type must be
// numeric: anything but Short and Long is read as an 8-byte double.
double value_as_double(const uint8_t* value, uint8_t type) {
  double v = 0;
  const int width = is_type(type, FieldTypeCode::Short) ? 2 : is_type(type, FieldTypeCode::Long) ? 4 : 8;
  return numeric_value(type, value, width, &v) ? v : 0;
}

// Field numbers start at 1 here. The call moves the table to the given record and leaves it there.
// It returns the field's type code, or -1, and out must have room for the field's width.
int read_record_field(int16_t table, int field, int32_t record, uint8_t* out, int* width) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e || field < 1 || size_t(field) > e->fields.size()) return -1;
  if (storage::goto_record_number(table, record) != storage::kMoveDone) return -1;
  const uint8_t* p = storage::refresh_record_pointer(table);
  if (!p) return -1;
  const FieldDescriptor& d = e->fields[size_t(field - 1)];
  char buf[kTextBuffer] = {};
  // The text is made in a copy because value_to_text works in place and would otherwise overwrite
  // the table's record.
  std::memcpy(buf, p + d.offset, d.width);
  (void)vm::value_to_text(buf, sizeof buf, d.type, 0);
  std::memcpy(out, buf, d.width);
  *width = d.width;
  return d.type;
}

// Compares names without regard to case and returns a position counted from 0, so add 1 before
// passing it to read_record_field. An unknown name or a table that is not open gives -1.
int table_field_position(int16_t table, std::string_view name) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) return -1;
  const std::string wanted = platform::upper_case(name);
  for (size_t i = 0; i < e->fields.size(); ++i)
    if (platform::upper_case(e->fields[i].name) == wanted) return int(i);
  return -1;
}

}  // namespace tools
