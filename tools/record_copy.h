// tools/record_copy.h: records moved between tables of other layouts, field
// values converted between types, records compared with their memo values,
// and the small field accessors the table tools share. The write bracket of
// shared tables is tools/shared_write.h.
#pragma once
#include <cstdint>
#include <string_view>

namespace tools {

// convert_field results.
constexpr int kValueStored = 0;
constexpr int kValueDoesNotFit = 1;  // the target holds blank: the value was out of its range

// One field value from its stored form in one type and width into another:
// short, long, currency and number between each other (a currency or number
// into a short or long truncated toward zero), alphanumeric texts cut or
// padded to the target's width, any other pair by the value's text (a text
// that is no value of the target's type leaves it blank). The target is
// cleared first. A value outside the target's range leaves the target blank
// and answers kValueDoesNotFit; the record copy and the adds keep the blank,
// import and Restructure send the record to their problems table.
int convert_field(const uint8_t* src, uint8_t src_type, int src_width, uint8_t* dst, uint8_t dst_type, int dst_width);

// Copy kinds of copy_record_converting.
constexpr int kCopyConverting = 0;  // other layouts: field by field, converted
constexpr int kCopySameMemo = 1;    // the same layout with memo fields
constexpr int kCopyWhole = 2;       // the same layout, no memo field

// The source table's current record into `target` (a record buffer of the
// target table's size) by `kind`. A source field without rights is never
// copied: its place in the target stays zero. Memo and BLOB values get their
// own copy in the target's .MB. reset_memo empties the target's shared .MB
// block buffer first; close_memo closes the target's .MB afterwards. The
// number of fields handled, or -1 when a table is not open or a memo value
// could not be copied.
int copy_record_converting(uint8_t* target, int16_t source, int16_t target_table, int kind, bool reset_memo,
                           bool close_memo);

// A table's .MB written back and closed when it has one and is not shared.
void close_table_blob_file(int16_t table);
// 1 when the table has a memo field (type 12), else 0.
int memo_field_present(int16_t table);

// The table, its primary index and each secondary index written back: 0, or
// -1 when a write failed. A primary index whose stamp is not the table's
// sort-order stamp is internal error 44444 (its order is not the table's).
constexpr int kInternalIndexStamp = 44444;
int flush_table_with_indexes(int16_t table);

// 1 when record a of table ta and record b of table tb are equal field by
// field: a field without rights makes them unequal; alphanumeric fields
// compare as texts, memo values by their contents (memo_values_equal),
// others byte by byte.
int records_equal(int16_t ta, const uint8_t* a, int16_t tb, const uint8_t* b);
// 1 when field `field` holds the same memo value in both records, wherever
// each keeps it (in the record or in its table's .MB); the .MB values are
// read under their block locks in pieces of 1,000 bytes.
constexpr uint32_t kMemoComparePiece = 1000;
int memo_values_equal(int16_t ta, int16_t tb, const uint8_t* a, const uint8_t* b, int field);

// Each memo value of `record` (of table `source`) given its own new space in
// table's .MB, its reference in the record: 0, or -1 when one cannot be written.
int store_record_memos(int16_t table, uint8_t* record, int16_t source);
// The .MB space of each memo value of the record freed: 0, or -1.
int free_record_blobs(int16_t table, uint8_t* record);

// 0 when both tables have the same fields in the same order (every field
// description equal), else -1.
int tables_have_same_structure(int16_t a, int16_t b);

// 1 when the first n bytes are 0.
int bytes_all_zero(const uint8_t* bytes, int n);
// A stored short, long, currency or number as a double (blank 0).
double value_as_double(const uint8_t* value, uint8_t type);
// Field `field` (from 1) of record `record` (from 1) of the table into *out
// in its native form, *width its stored width: the field's type, or -1 when
// the field or record is not there.
int read_record_field(int16_t table, int field, int32_t record, uint8_t* out, int* width);
// The index from 0 of the field named `name` ignoring case, or -1.
int table_field_position(int16_t table, std::string_view name);

}  // namespace tools
