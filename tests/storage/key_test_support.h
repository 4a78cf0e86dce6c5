// tests/storage/key_test_support.h: the type codes and byte helpers shared by
// the index key and key comparison tests.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "storage/table_header.h"

namespace key_test {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kAlpha = static_cast<uint8_t>(storage::FieldTypeCode::Alpha);
constexpr uint8_t kDate = static_cast<uint8_t>(storage::FieldTypeCode::Date);
constexpr uint8_t kShort = static_cast<uint8_t>(storage::FieldTypeCode::Short);
constexpr uint8_t kLong = static_cast<uint8_t>(storage::FieldTypeCode::Long);
constexpr uint8_t kNumber = static_cast<uint8_t>(storage::FieldTypeCode::Number);

inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace key_test
