// tests/query/query_answer_support_test.cpp: answer-field names within a
// table and across a run, the run's work-table names, and quoted search
// values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "query/query_answer_support.h"
#include "storage/directories.h"
#include "tests/query/query_test_support.h"
#include "tests/support/temp_dir.h"

namespace query_test {
namespace {

// The first letter is put in upper case before names are compared, so "n" counts as another "N"
// and becomes "N-3". A suffixed name is a name like others: after "N-1" has been given out, asking
// for "N-1" yields "N-1-1". Names stay within 25 characters, so the repeated 25-letter name gives
// up its last two letters to make room for "-1".
TEST_F(QueryTest, NamesWithinATableGetNumberedSuffixes) {
  std::vector<std::string> names;
  std::vector<int> counts;
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"N", "N"}, {"N", "N-1"}, {"N", "N-2"}, {"n", "N-3"}, {"city", "City"}, {"City", "City-1"},
      {"N-1", "N-1-1"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVW-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(query::qbe_unique_field_name(&names, &counts, c.name), c.want) << c.name;
  // Every call adds its result to the list, the suffixed ones too; later calls need them there to
  // avoid handing out the same name twice.
  EXPECT_EQ(names.size(), std::size(cases));
}

TEST_F(QueryTest, NamesAcrossARunAreRegisteredUpTo255) {
  EXPECT_EQ(query::qbe_register_field_name("amount"), "Amount");
  EXPECT_EQ(query::qbe_register_field_name("Amount"), "Amount-1");
  EXPECT_EQ(query::qbe_register_field_name("Amount"), "Amount-2");
  // Three names are registered above, so counting from 3 stops with exactly kMaxRegisteredNames
  // held, and the next call is the first one too many.
  for (int i = 3; i < query::kMaxRegisteredNames; ++i) (void)query::qbe_register_field_name("F" + std::to_string(i));
  qlog() = QueryLog{};
  bool ended = false;
  try {
    (void)query::qbe_register_field_name("OneTooMany");
  } catch (const query::QueryAbort&) {
    ended = true;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(qlog().messages, std::vector<int>{5});
  EXPECT_EQ(run().error.message, 5);
  EXPECT_FALSE(run().error.located);
}

TEST_F(QueryTest, WorkTablesAreNumberedFromZeroOnEveryAttempt) {
  test_support::TempDir dir;
  std::filesystem::create_directory(dir.path() / "private");
  ASSERT_EQ(storage::set_up_directories(dir.str(), (dir.path() / "private").string()), 0);
  const std::string first = query::qbe_next_work_table_path();
  const std::string second = query::qbe_next_work_table_path();
  EXPECT_EQ(std::filesystem::path(first).filename().string(), "!QBE0.DB");
  EXPECT_EQ(std::filesystem::path(second).filename().string(), "!QBE1.DB");
  // Only the folders are compared; "x" is a filler file name.
  EXPECT_EQ(std::filesystem::path(first).parent_path(), std::filesystem::path(storage::path_in_private_dir("x")).parent_path());
  query::qbe_restart_work_table_names();
  EXPECT_EQ(std::filesystem::path(query::qbe_next_work_table_path()).filename().string(), "!QBE0.DB");
}

TEST_F(QueryTest, QuotedSearchValuesMarkTheirLiteralCharacters) {
  // A quote without a partner stays in the text as an ordinary character: "\"a\"b\"" loses its
  // first pair and keeps the third quote, giving ab" with only the a literal. An empty pair leaves
  // no text but still counts as quoted.
  const struct {
    const char* value;
    const char* text;
    const char* literal;  // '1' literal, '0' not
    bool quoted;
  } cases[] = {
      {"a..b", "a..b", "0000", false},
      {"\"a..b", "\"a..b", "00000", false},
      {"\"a..\"b", "a..b", "1110", true},
      {"x\"..\"\"@\"y", "x..@y", "01110", true},
      {"\"a\"b\"", "ab\"", "100", true},
      {"\"\"", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const query::SplitValue v = query::split_quoted_value(c.value);
    EXPECT_EQ(v.text, c.text);
    std::string marks;
    for (uint8_t m : v.literal) marks += m ? '1' : '0';
    EXPECT_EQ(marks, c.literal);
    EXPECT_EQ(v.quoted, c.quoted);
  }
}

}  // namespace
}  // namespace query_test
