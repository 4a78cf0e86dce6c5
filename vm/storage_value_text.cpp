// vm/storage_value_text.cpp: stored field values as text for the table
// engine; the forms are written atop vm/convert.cpp.
#include "vm/storage_value_text.h"

#include <cstring>

#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "vm/convert.h"

namespace vm {
namespace {

constexpr uint8_t kTableLong = 4;  // the table's code for a four-byte integer

int conversion_type(uint8_t type) { return type == kTableLong ? kFieldLong : type; }

}  // namespace

int storage_value_text(const uint8_t* stored, uint8_t type, uint8_t width, char* out, size_t size) {
  if (size == 0) return -1;
  const int t = conversion_type(type);
  if (t != kFieldDate && t != kFieldLong && t != kFieldShort && t != kFieldCurrency && t != kFieldNumber) return -1;
  if (storage::stored_is_blank(stored, width)) {
    out[0] = '\0';
    return 0;
  }
  char buf[64] = {};
  std::memcpy(buf, stored, width < sizeof buf ? width : sizeof buf);
  if (value_to_text(buf, sizeof buf, t, 1) != 0) return -1;
  const size_t n = std::strlen(buf);
  if (n + 1 > size) return -1;
  std::memcpy(out, buf, n + 1);
  return 0;
}

void install_storage_value_text() { storage::storage_state().value_text.value_to_text = storage_value_text; }

}  // namespace vm
