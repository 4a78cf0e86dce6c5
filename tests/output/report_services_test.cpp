// tests/output/report_services_test.cpp: stripping drive and directory.
#include <gtest/gtest.h>

#include <string>

#include "output/report_services.h"

namespace {

// Runs a table of paths through path_strip_dir, which edits the string in place, and compares what
// is left with the wanted file name.
struct StripCase {
  const char* name;
  const char* path;
  const char* want;
};
// A drive colon ends the prefix just as a slash does, so C:REPORT.R1 leaves REPORT.R1.
constexpr StripCase kStrips[] = {
    {"DOS path", "C:\\A\\B.R", "B.R"},
    {"Linux path", "a/b.r", "b.r"},
    {"drive only", "C:REPORT.R1", "REPORT.R1"},
    {"mixed separators", "C:\\dir/sub\\x.r", "x.r"},
    {"no directory", "name.r", "name.r"},
    {"dots in a directory", "/tmp/v1.2/r", "r"},
    {"trailing separator", "dir/", ""},
    {"empty", "", ""},
};

TEST(PathStripDir, LeavesNameAndExtension) {
  for (const auto& c : kStrips) {
    SCOPED_TRACE(c.name);
    std::string p = c.path;
    output::path_strip_dir(&p);
    EXPECT_EQ(p, c.want);
  }
}

}  // namespace
