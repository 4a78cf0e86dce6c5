// query/query_search_index.cpp: choosing an index for field values.
#include "query/query_search_index.h"

#include <algorithm>

#include "storage/secondary_index_registry.h"
#include "storage/table_header.h"
#include "storage/table_open.h"

namespace query {
namespace {

int key_fields(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || e->header.size() < size_t(storage::kHdrKeyFields + 2)) return 0;
  return storage::hdr_u16(e->header.data(), storage::kHdrKeyFields);
}

bool listed(const std::vector<FieldValue>& v, uint8_t field) {
  return std::any_of(v.begin(), v.end(), [&](const FieldValue& x) { return x.field == field; });
}

// Moves the entry of field to position at.
void move_to(std::vector<FieldValue>* v, uint8_t field, size_t at) {
  auto it = std::find_if(v->begin() + long(at), v->end(), [&](const FieldValue& x) { return x.field == field; });
  if (it != v->end()) std::rotate(v->begin() + long(at), it, it + 1);
}

}  // namespace

int choose_value_index(int16_t table, std::vector<FieldValue>* values) {
  // The early return also guards the read of the first entry below.
  if (values->empty()) return 0;
  const int keys = key_fields(table);
  // Only the first entry decides this branch: a keyed table whose list has field 1 further back
  // goes on to the secondary indexes.
  if (keys > 0 && (*values)[0].field == 1) {
    int covered = 0;
    while (covered < keys && listed(*values, uint8_t(covered + 1))) {
      // The positions before covered already hold the earlier key fields, so the search starts
      // behind them. With two key fields, a list of fields 1, 3, 2 becomes 1, 2, 3 and the result
      // is 2.
      move_to(values, uint8_t(covered + 1), size_t(covered));
      ++covered;
    }
    return covered;
  }
  int best = 0;
  uint8_t first = 0;
  const int n = storage::index_descriptor_count(table);
  for (int i = 0; i < n; ++i) {
    const storage::IndexDescriptor* d = storage::index_descriptor_at(table, i);
    if (!d) continue;
    int covered = 0;
    while (covered < d->field_count && listed(*values, d->fields[covered])) ++covered;
    if (covered > best) {
      best = covered;
      first = d->fields[0];
    }
  }
  // Unlike the keyed branch, this moves one entry only; the others keep their relative order, so
  // the covered fields need not stand in index order.
  if (best > 0) move_to(values, first, 0);
  return best;
}

}  // namespace query
