// tests/storage/secondary_index_support.h: the table the secondary-index
// tests share (keyed on Name; Qty, City and Amount to index), its records,
// and reading an index's entries back in index order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/key_compare.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/table_header.h"
#include "tests/storage/record_support.h"

namespace storage_test {

// Name A10 (the key when keyed), Qty S, City A8, Amount N: 28-byte records.
inline storage::NewTable people_table(bool keyed = true) {
  return {{{1, 10, "Name"}, {3, 2, "Qty"}, {1, 8, "City"}, {6, 8, "Amount"}}, keyed ? 1 : 0};
}
constexpr size_t kPeopleSize = 28;
constexpr size_t kNameAt = 0, kQtyAt = 10, kCityAt = 12, kAmountAt = 20;

inline Record person(const std::string& name, int16_t qty, const std::string& city, double amount) {
  Record r(kPeopleSize, '\0');
  put_alpha(&r, kNameAt, 10, name);
  put_short(&r, kQtyAt, qty);
  put_alpha(&r, kCityAt, 8, city);
  put_double(&r, kAmountAt, amount);
  return r;
}

inline storage::NewIndex index_on(std::vector<uint8_t> fields, bool maintained, bool case_insensitive,
                                  const char* label = "") {
  storage::NewIndex ix;
  ix.fields = std::move(fields);
  ix.maintained = maintained;
  ix.case_insensitive = case_insensitive;
  ix.label = label;
  return ix;
}

// The .X entries in index order (the .X blocks walked with first/next).
inline std::vector<Record> index_entries(int16_t x) { return read_all(x); }

// Letter case ignored: a label read back from its header is capitalised.
inline const storage::IndexDescriptor* descriptor_labelled(int16_t t, const std::string& label) {
  for (int n = 0; const storage::IndexDescriptor* d = storage::index_descriptor_at(t, n); ++n)
    if (storage::compare_text_nocase(label.c_str(), d->label) == 0) return d;
  return nullptr;
}

inline std::vector<std::string> labels_in_chain(int16_t t) {
  std::vector<std::string> out;
  for (int n = 0; const storage::IndexDescriptor* d = storage::index_descriptor_at(t, n); ++n) out.emplace_back(d->label);
  return out;
}

}  // namespace storage_test
