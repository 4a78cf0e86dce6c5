// tests/storage/index_registry_support.h: index descriptors for the tests of
// the registry and of index choice.
#pragma once
#include <cstdio>
#include <cstring>
#include <vector>

#include "storage/secondary_index_state.h"

namespace storage_test {

inline storage::IndexDescriptor descriptor(const char* label, int16_t x, std::vector<uint8_t> fields,
                                           bool case_sensitive = true, bool maintained = false) {
  storage::IndexDescriptor d{};
  std::snprintf(d.label, sizeof d.label, "%s", label);
  d.x_table = x;
  d.y_table = static_cast<int16_t>(x + 1);
  d.case_sensitive = case_sensitive ? 1 : 0;
  d.maintained = maintained ? 1 : 0;
  d.field_count = static_cast<uint8_t>(fields.size());
  std::memcpy(d.fields, fields.data(), fields.size());
  d.current = 1;
  return d;
}

}  // namespace storage_test
