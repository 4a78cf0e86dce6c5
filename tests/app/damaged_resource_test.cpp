// tests/app/damaged_resource_test.cpp: the built program on copies of the
// built resource file with one entry damaged: each is refused as a damaged
// resource file, with exit code 1, whatever entry holds the damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "system/cnf_format.h"
#include "tests/app/run_support.h"
#include "tests/support/cnf_fixture.h"

namespace {

namespace fs = std::filesystem;
using test_support::CnfBytes;

CnfBytes with_driver_record(CnfBytes entry, int driver, uint32_t offset, uint16_t length) {
  const size_t at = 16 + 6 * size_t(driver);  // the driver records: u32 code offset, u16 length
  test_support::cnf_set32(&entry, at, offset);
  test_support::cnf_set16(&entry, at + 4, length);
  return entry;
}

// The first menu of the menus entry with its first item table's offset
// pointing past the menu's bytes.
CnfBytes with_first_menu_table_past_its_end(CnfBytes entry) {
  const size_t count = size_t(entry[0] | entry[1] << 8);
  const size_t first = 2 + 2 * count;  // the first menu, after the sizes
  const uint16_t size = uint16_t(entry[2] | entry[3] << 8);
  test_support::cnf_set16(&entry, first + 6, size);
  return entry;
}

struct DamageCase {
  const char* what;
  int entry;
  CnfBytes bytes;
};

TEST(DamagedResourceFile, EveryDamagedEntryIsRefusedAsSuch) {
  const CnfBytes built = test_support::built_cnf();
  const CnfBytes drivers = test_support::cnf_entry(built, sys::kCnfEntryDrivers);
  CnfBytes short_drivers = drivers;
  short_drivers.resize(100);
  const DamageCase cases[] = {
      {"screen-driver directory cut short", sys::kCnfEntryDrivers, short_drivers},
      {"screen-driver directory empty", sys::kCnfEntryDrivers, {}},
      {"screen driver 0 empty", sys::kCnfEntryDrivers, with_driver_record(drivers, 0, 0, 0)},
      {"screen driver 0 past the entry", sys::kCnfEntryDrivers,
       with_driver_record(drivers, 0, uint32_t(drivers.size()), 64)},
      {"entry 23 one byte short", sys::kCnfEntryGraph1, CnfBytes(sys::kCnfGraph1Size - 1, 0)},
      {"a menu's item table past the menu", sys::kCnfEntryMenus,
       with_first_menu_table_past_its_end(test_support::cnf_entry(built, sys::kCnfEntryMenus))},
      {"entry 24 one byte over", sys::kCnfEntryGraph2, CnfBytes(sys::kCnfGraph2Size + 1, 0)},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir tmp;
    fs::create_directory(tmp.path() / "private");
    test_support::write_bytes(tmp.path() / "DUVUVAV.CNF", test_support::cnf_with_entry(built, c.entry, c.bytes));
    test_support::RunResult r = app_test::run_headless(tmp, {}, "011B");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.rfind("Invalid CNF file : ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("DUVUVAV.CNF"), std::string::npos) << r.out;
  }
}

}  // namespace
