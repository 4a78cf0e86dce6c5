// tests/app/sort_leftovers_test.cpp: what a killed sort left is removed by
// the next start of the program in the same private directory: the merge
// work files and the in-place work table its note names, nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/run_support.h"
#include "ui/desktop_loop.h"

namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(SortLeftovers, TheNextStartRemovesWhatAKilledSortLeftAndNothingElse) {
  struct Case { const char* what; std::string note; bool noted_goes; };
  const Case cases[] = {
      {"a noted work table", "SRT0003.DB", true},
      {"a note naming a user's table", "ORDERS.DB", false},
      {"a work table sorted in another directory", "sub/SRT0003.DB", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir tmp;
    const fs::path priv = tmp.path() / "private";
    fs::create_directory(priv);
    fs::create_directory(tmp.path() / "sub");
    fs::copy_file(DUV_CNF_PATH, tmp.path() / "DUVUVAV.CNF");
    for (const char* f : {"tempsort.0", "tempsort.1", "tempsort.2"}) put(priv / f, "run");
    for (const char* f : {"SRT0003.DB", "SRT0004.DB", "ORDERS.DB", "tempsort.db", "sub/SRT0003.DB"}) put(tmp.path() / f, "t");
    // The note holds the work table's full path, as the sort wrote it.
    put(priv / "srtwork.nam", (tmp.path() / c.note).string());
    // The run ends when its keys run out; the clean-up came at its start.
    app_test::expect_clean_end(app_test::run_headless(tmp, {}, ""), std::string(ui::kInputEndedText) + "\n");
    for (const char* f : {"tempsort.0", "tempsort.1", "tempsort.2", "srtwork.nam"}) EXPECT_FALSE(fs::exists(priv / f)) << f;
    EXPECT_EQ(fs::exists(tmp.path() / c.note), !c.noted_goes);
    for (const char* f : {"SRT0004.DB", "ORDERS.DB", "tempsort.db", "SRT0003.DB", "sub/SRT0003.DB"}) {
      if (c.note != f) {
        EXPECT_TRUE(fs::exists(tmp.path() / f)) << f << " is no leftover of this run";
      }
    }
  }
}

}  // namespace
