// query/query_answer_support.cpp: answer-field names, work-table names and
// quoted search values.
#include "query/query_answer_support.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "query/query_records.h"
#include "query/query_services.h"
#include "storage/directories.h"

namespace query {
namespace {

constexpr int kMsgNoWorkSpace = 5;

std::string first_upper(std::string_view name) {
  std::string s(name);
  // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
  // have.
  if (!s.empty()) s[0] = char(std::toupper(uint8_t(s[0])));
  return s;
}

// The base with "-n", cut so that the whole stays within 25 characters.
std::string with_suffix(const std::string& base, int n) {
  const std::string suffix = "-" + std::to_string(n);
  // The base gives way, not the number: with a limit of 25, "-3" leaves 23 characters of the base
  // and "-12" leaves 22.
  return base.substr(0, size_t(kMaxAsName) - std::min(suffix.size(), size_t(kMaxAsName))) + suffix;
}

std::vector<uint8_t>& registry() {
  // The buffer holds a two-byte count, low byte first, followed by fixed-size name slots. Growing
  // it fills with zeros, so a new registry has count 0.
  std::vector<uint8_t>& r = query_state().run.answer_name_registry;
  if (r.size() < size_t(2 + kMaxRegisteredNames * kRegistrySlot)) r.resize(size_t(2 + kMaxRegisteredNames * kRegistrySlot), 0);
  return r;
}
int registry_count(const std::vector<uint8_t>& r) { return r[0] | (r[1] << 8); }
std::string_view registry_name(const std::vector<uint8_t>& r, int i) {
  const char* p = reinterpret_cast<const char*>(r.data() + 2 + size_t(i) * kRegistrySlot);
  // The length is bounded by the slot, so a name without a terminator cannot run into the next
  // one.
  return std::string_view(p, strnlen(p, kRegistrySlot));
}

}  // namespace

std::string qbe_unique_field_name(std::vector<std::string>* names, std::vector<int>* counts, std::string_view name) {
  const std::string base = first_upper(name);
  std::string s = base;
  for (;;) {
    const auto at = std::find(names->begin(), names->end(), s);
    if (at == names->end()) break;
    // The counter belongs to the name that was hit, not to the base. With "Total-1" and "Total"
    // present, another "total" tries "Total-1", hits that name twice while its own counter rises
    // to 2, and settles on "Total-2".
    int& counter = (*counts)[size_t(at - names->begin())];
    ++counter;
    s = with_suffix(base, counter);
  }
  // Both lists grow together, since a name's index also finds its counter.
  names->push_back(s);
  counts->push_back(0);
  return s;
}

std::string qbe_register_field_name(std::string_view name) {
  std::vector<uint8_t>& r = registry();
  int count = registry_count(r);
  // The registry's names with their duplicate counters, as one table's.
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.emplace_back(registry_name(r, i));
  const std::string base = first_upper(name);
  std::string s = base;
  std::vector<int>& dup = query_state().run.answer_name_duplicates;
  // Brings the counters to one per registered name before they are indexed; added ones start at 0.
  dup.resize(size_t(count), 0);
  for (;;) {
    const auto at = std::find(names.begin(), names.end(), s);
    if (at == names.end()) break;
    int& counter = dup[size_t(at - names.begin())];
    ++counter;
    s = with_suffix(base, counter);
  }
  if (count >= kMaxRegisteredNames) query_run_error(kMsgNoWorkSpace);
  uint8_t* slot = r.data() + 2 + size_t(count) * kRegistrySlot;
  std::memset(slot, 0, kRegistrySlot);
  // At most kRegistrySlot - 1 bytes are copied into the cleared slot, which keeps a terminating
  // zero for registry_name.
  std::memcpy(slot, s.data(), std::min(s.size(), size_t(kRegistrySlot - 1)));
  ++count;
  r[0] = uint8_t(count & 0xFF);
  r[1] = uint8_t(count >> 8);
  dup.push_back(0);
  return s;
}

std::string qbe_next_work_table_path() {
  QueryContext& run = query_state().run;
  const int n = run.answer_name_counter;
  // The number wraps from 65535 to 0, after which earlier file names come round again.
  run.answer_name_counter = (run.answer_name_counter + 1) & 0xFFFF;
  return storage::path_in_private_dir("!QBE" + std::to_string(n) + ".DB");
}

void qbe_restart_work_table_names() { query_state().run.answer_name_counter = 0; }

SplitValue split_quoted_value(std::string_view value) {
  SplitValue out;
  const int total = int(std::count(value.begin(), value.end(), '"'));
  // An odd last quote is ordinary text: "a"b" has three, of which two count, giving the text ab"
  // with literal marks 1, 0, 0.
  const int counted = total >= 2 ? total & ~1 : 0;
  bool literal = false;
  int seen = 0;
  for (char c : value) {
    if (c == '"' && seen < counted) {
      ++seen;
      literal = !literal;
      continue;
    }
    out.text += c;
    out.literal.push_back(literal ? 1 : 0);
  }
  // A bare pair of quotes gives empty text but still counts as quoted, which sets it apart from an
  // empty value.
  out.quoted = counted > 0;
  return out;
}

}  // namespace query
