// query/query_answer_support.h: the names of answer fields, the names of
// the run's work tables, and the values of a search split into text and
// literal marks. The answer-name registry lives in the run's
// answer_name_registry: a 16-bit count, then one 29-byte NUL-padded slot a
// name.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace query {

constexpr int kMaxRegisteredNames = 255;
constexpr int kRegistrySlot = 29;

// A name made unique among the names of one table so far (names[i] with its
// duplicate counter counts[i]): the first letter upper-cased, then "-n" from
// the matching field's counter, the name cut first so that it stays within
// 25 characters. The final name is added with a counter of 0.
std::string qbe_unique_field_name(std::vector<std::string>* names, std::vector<int>* counts, std::string_view name);
// The same rule against the names of the whole run; the final name is
// registered. More than 255 names ends the query with message 5.
std::string qbe_register_field_name(std::string_view name);

// The path of the run's next work table: "!QBE" and the answer name
// counter in decimal, ".DB", in the private directory; the counter counts on.
std::string qbe_next_work_table_path();
// Every attempt of a run numbers its work tables from 0 again.
void qbe_restart_work_table_names();

// A search value with double quotes: with fewer than two quotes nothing is
// quoted; otherwise an even number of quotes counts, each counted quote is
// removed and toggles the literal state, a surplus quote stays as a
// character; every character inside quotes is marked 1 in the mask.
struct SplitValue {
  std::string text;
  std::vector<uint8_t> literal;   // one per character of text
  bool quoted = false;
};
SplitValue split_quoted_value(std::string_view value);

}  // namespace query
