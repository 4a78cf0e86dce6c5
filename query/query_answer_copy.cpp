// query/query_answer_copy.cpp: the answer copy. Every answer column is a
// key, hidden ones (GroupBy, carried, implicit) ascending as well, so that
// the order of an answer is always defined; memo and BLOB columns are no key
// (their references say nothing of their values).
#include "query/query_answer_copy.h"

#include <cstring>

#include "storage/memo_fields.h"
#include "storage/memo_file.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"
#include "storage/table_sort.h"

namespace query {
namespace {

constexpr uint8_t kMemo = 12, kBlob = 13;

bool large_field(uint8_t type) { return type == kMemo || type == kBlob; }

}  // namespace

int append_record_copy_blobs(int16_t table, const uint8_t* record, int16_t source) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) return -1;
  // The references are rewritten in a copy, which leaves the caller's record alone. Its length is
  // the target table's record size, so the record passed in must have at least that many bytes.
  std::vector<uint8_t> copy(record, record + storage::table_record_size(table));
  for (const storage::FieldDescriptor& f : e->fields) {
    if (!large_field(f.type) || f.width < storage::kBlobRefBytes) continue;
    // The reference fills the last kBlobRefBytes of the field; the bytes before it go over
    // unchanged.
    uint8_t* ref_bytes = copy.data() + f.offset + f.width - storage::kBlobRefBytes;
    if (storage::memo_outside_length(ref_bytes, f.width) == 0) continue;
    storage::BlobRef ref, fresh;
    storage::blob_ref_decode(ref_bytes, &ref);
    // The value is written before the record is appended, so a failure here returns without adding
    // a record that still holds the source's reference.
    if (!storage::blob_write_value(source, ref, table, &fresh).ok()) return -1;
    storage::blob_ref_encode(fresh, ref_bytes);
  }
  return storage::append_record(table, copy.data()) == 0 ? 0 : -1;
}

int qbe_copy_into_answer(int16_t source, int16_t target, const std::vector<QueryField>& answer_fields) {
  const storage::OpenTableEntry* src = storage::open_table_entry(source);
  // An empty source counts as success and leaves the target untouched.
  if (!src || storage::table_record_count(source) == 0) return 0;
  bool keep_all = false;
  // One CheckPlus column is enough to switch the whole answer to the plain copy, without sorting
  // or dropping duplicates.
  for (const QueryField& f : answer_fields) keep_all = keep_all || field_mark(f) == kMarkCheckPlus;
  if (keep_all) {
    for (int m = storage::first_record(source); m == storage::kMoveDone; m = storage::next_record(source)) {
      const uint8_t* r = storage::refresh_record_pointer(source);
      if (!r || append_record_copy_blobs(target, r, source) != 0) return -1;
    }
    return 0;
  }
  storage::SortRequest rq;
  rq.source = source;
  rq.target = target;
  rq.drop_duplicates = true;
  rq.compare_memo_values = true;
  rq.copy_memo_values = true;
  rq.compare_bytes = true;
  // Keys are added in column order, which makes the leftmost column the most significant. With the
  // second column descending, the records (A,1), (A,2), (A,2) come out as (A,2), (A,1).
  for (size_t i = 0; i < answer_fields.size() && i < src->fields.size(); ++i) {
    const storage::FieldDescriptor& d = src->fields[i];
    storage::SortKey k{};
    k.type = d.type;
    k.width = d.width;
    k.offset = d.offset;
    // A memo or BLOB column still gets a key entry, marked inactive, so that key positions keep
    // matching column positions.
    k.active = large_field(d.type) ? 0 : 1;
    k.descending = field_mark(answer_fields[i]) == kMarkCheckDescending ? 1 : 0;
    rq.keys.push_back(k);
  }
  storage::SortResult out;
  return storage::sort_table(rq, &out).ok() ? 0 : -1;
}

}  // namespace query
