// tests/vm/storage_value_text_test.cpp: stored field values shown as text
// for the table engine's patterns.
#include "vm/storage_value_text.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/storage_state.h"
#include "storage/stored_value.h"

namespace {

// Checks how stored field bytes turn into text: shorts and longs become decimal digits, all-zero
// bytes count as blank and give empty text, and a type without a conversion or too small a buffer
// answers -1. The stored form comes from the storage engine's own store functions. A second test
// checks that installing puts the converter into the engine's hook.
struct TextCase {
  const char* name;
  uint8_t type, width;
  std::string stored;
  int want;
  const char* text;
};

std::string short_bytes(int16_t v) {
  uint8_t b[2];
  storage::store_short(v, b);
  return std::string(reinterpret_cast<char*>(b), 2);
}
std::string long_bytes(int32_t v) {
  uint8_t b[4];
  storage::store_long(v, b);
  return std::string(reinterpret_cast<char*>(b), 4);
}

TEST(StorageValueText, StoredValuesReadAsTheirText) {
  const TextCase cases[] = {
      {"short", 3, 2, short_bytes(42), 0, "42"},
      {"negative short", 3, 2, short_bytes(-7), 0, "-7"},
      {"long (table code 4)", 4, 4, long_bytes(123456), 0, "123456"},
      {"blank short", 3, 2, std::string(2, '\0'), 0, ""},
      {"blank long", 4, 4, std::string(4, '\0'), 0, ""},
      {"alphanumeric has no conversion here", 1, 4, "abcd", -1, ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The filler makes a conversion that answers 0 without writing anything fail, even where empty
    // text is expected.
    char out[32] = "unchanged";
    EXPECT_EQ(vm::storage_value_text(reinterpret_cast<const uint8_t*>(c.stored.data()), c.type, c.width, out, sizeof out),
              c.want);
    if (c.want == 0) {
      EXPECT_STREQ(out, c.text);
    }
  }
  // "420" needs four bytes with its final zero.
  char tiny[2];
  EXPECT_EQ(vm::storage_value_text(reinterpret_cast<const uint8_t*>(short_bytes(420).data()), 3, 2, tiny, sizeof tiny), -1);
}

TEST(StorageValueText, InstallingFillsTheEnginesSwapPoint) {
  storage::storage_reset_for_tests();
  EXPECT_EQ(storage::storage_state().value_text.value_to_text, nullptr);
  vm::install_storage_value_text();
  EXPECT_EQ(storage::storage_state().value_text.value_to_text, &vm::storage_value_text);
  // Takes the hook out again, so later tests do not inherit it.
  storage::storage_reset_for_tests();
}

}  // namespace
