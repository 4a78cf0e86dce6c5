// tests/storage/pattern_scan_test.cpp: records against patterns, field by
// field, and the pattern scan of an index table that the zoom continues.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/index_search.h"
#include "storage/primary_index.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "tests/storage/secondary_index_support.h"

namespace storage_test {
namespace {

using namespace storage;

// Shorts shown in decimal, as the value layer would show them.
int short_as_text(const uint8_t* stored, uint8_t type, uint8_t, char* out, size_t size) {
  if (type != static_cast<uint8_t>(FieldTypeCode::Short)) return -1;
  // The two stored bytes are joined low byte first, then stored_short_value turns that stored form
  // into the number to print.
  std::snprintf(out, size, "%d", stored_short_value(static_cast<uint16_t>(stored[0] | (stored[1] << 8))));
  return 0;
}

class PatternScan : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    open_tables_init(20);
    block_cache_setup(4096 * 8);
    // SetUp runs before each test, so the hook is back in place even after a test that clears it.
    storage_state().value_text.value_to_text = short_as_text;
  }
};

// Patterns for Name and City (people_table fields 1 and 3), or Qty (2).
struct PatternCase {
  const char* name;
  // One-based field numbers, in the order their patterns lie in the buffer; that need not be
  // record order, as {3, 1} shows.
  std::vector<uint8_t> fields;
  // The patterns end to end, each as wide as its field.
  Record patterns;
  bool want;
};

TEST_F(PatternScan, FieldsMatchTheirPatternsIgnoringCase) {
  const Record r = person("smith", 42, "Paris", 1.5);
  const std::vector<FieldDescriptor> fields = [] {
    std::vector<FieldDescriptor> f(4);
    const uint8_t types[] = {1, 3, 1, 6}, widths[] = {10, 2, 8, 8};
    uint16_t at = 0;
    // Each offset is the sum of the widths before it: 0, 10, 12 and 20, so City takes bytes 12 to
    // 19 of the record.
    for (size_t i = 0; i < 4; ++i) {
      f[i] = FieldDescriptor{types[i], widths[i], at, "", 0, 3};
      at = static_cast<uint16_t>(at + widths[i]);
    }
    return f;
  }();
  // Every pattern fills its field's whole width, so that joined ones can be told apart by width
  // alone: for {1, 3}, Name's takes bytes 0 to 9 and City's 10 to 17.
  auto alpha = [](const std::string& s, size_t w) {
    Record v(w, '\0');
    put_alpha(&v, 0, w, s);
    return v;
  };
  // Two dots stand for a run of characters and @ for exactly one, so "s..h" takes smith, while
  // "@ari" covers four of the five letters of Paris. All listed fields must match: in the {3, 1}
  // case City passes, but the blank pattern does not match smith. Field 9 of 4 is no match.
  const PatternCase cases[] = {
      {"run", {3}, alpha("p..", 8), true},
      {"other case", {3}, alpha("PARIS", 8), true},
      {"one character", {3}, alpha("@aris", 8), true},
      {"too short", {3}, alpha("@ari", 8), false},
      {"other text", {3}, alpha("rome", 8), false},
      {"quoted dots are literal", {3}, alpha("\"..\"", 8), false},
      {"two fields", {1, 3}, alpha("s..h", 10) + alpha("..is", 8), true},
      {"second field fails", {1, 3}, alpha("s..h", 10) + alpha("..x", 8), false},
      {"short shown as text", {2}, alpha("4@", 2), true},
      {"short not matching", {2}, alpha("5@", 2), false},
      {"blank after a pattern with @", {3, 1}, alpha("@aris", 8) + alpha("", 10), false},
      {"field outside the table", {9}, alpha("x", 8), false},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(record_fields_match_pattern(bytes(r), fields.data(), 4, bytes(c.patterns), c.fields.data(),
                                          static_cast<int>(c.fields.size())),
              c.want);
  }
  // Without the value layer a short cannot be shown, so it never matches.
  storage_state().value_text.value_to_text = nullptr;
  const uint8_t qty = 2;
  EXPECT_FALSE(record_fields_match_pattern(bytes(r), fields.data(), 4, bytes(alpha("4@", 2)), &qty, 1));
}

TEST_F(PatternScan, TheScanOfAnIndexTableStartsWhereTheModeSays) {
  int16_t t = -1;
  ASSERT_EQ(open_table_default(make("Z.DB", people_table()), &t), kOpenOk);
  // Written neither in index order nor in one letter case, so the positions expected below can
  // come only from the index.
  const char* cities[] = {"ankara", "bern", "Berlin", "cairo", "bogota", "Dakar"};
  for (int i = 0; i < 6; ++i) ASSERT_EQ(keyed_write_record(t, bytes(person("p" + std::to_string(i), 1, cities[i], 0))), 0);
  int16_t x = -1, y = -1;
  ASSERT_EQ(build_secondary_index(t, index_on({3}, true, true, "town"), false, &x, &y), kBuildDone);
  // Index order: ANKARA, BERLIN, BERN, BOGOTA, CAIRO, DAKAR.
  Record b(8, '\0');
  put_alpha(&b, 0, 8, "b..");
  struct Case { const char* name; int mode; int32_t zoom; int want; int32_t at; };
  // The pattern matches entries 2 to 4. Mode 1 goes on from the entry after zoom and mode 2 from
  // the one before it: from 5 back gives 4, while from 4 onward only 5 and 6 remain and neither
  // matches.
  const Case cases[] = {
      {"from the first", 0, -1, 0, 2},
      {"after the scan position", 1, 2, 0, 3},
      {"after the last match", 1, 4, 1, 0},
      {"back from before the position", 2, 5, 0, 4},
      {"back from the first", 2, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set afresh for each case, whatever the scan before it left there.
    open_table_entry(x)->zoom_position = c.zoom;
    EXPECT_EQ(scan_table_for_pattern(x, bytes(b), c.mode), c.want);
    if (c.want == 0) {
      EXPECT_EQ(open_table_entry(x)->position, c.at);
    }
  }
  // Cleared first, because an unknown mode returns 1 just as a scan without a match does; only the
  // 401 tells them apart.
  storage_state().last_internal_error = 0;
  EXPECT_EQ(scan_table_for_pattern(x, bytes(b), 3), 1);
  EXPECT_EQ(storage_state().last_internal_error, 401);
  // The base table follows the first match.
  ASSERT_EQ(index_pattern_locate(x, bytes(b), t), 0);
  // Berlin was written third but is the first match in the index, and the base record still has
  // its own letter case.
  EXPECT_EQ(record_under_cursor(t).substr(kCityAt, 6), std::string("Berlin"));
  Record none(8, '\0');
  put_alpha(&none, 0, 8, "z..");
  EXPECT_EQ(index_pattern_locate(x, bytes(none), t), 1);
}

}  // namespace
}  // namespace storage_test
