// resources/vocabulary_source.cpp: reading the script vocabulary's source
// files (builtins.tsv: the built-in function names) and refusing bad rows
// with their file and line. Format: resources/README.md.
#include <algorithm>
#include <set>

#include "resources/cnf_source.h"
#include "resources/cnf_source_internal.h"

namespace resources {

namespace {

constexpr int kBuiltinNumbers = 179;
constexpr size_t kNameMax = 31;
constexpr size_t kRecordsMax = 254;  // a count byte, and 255 means "none" in the letter index

bool is_name(const std::string& s) {
  if (s.empty() || s.size() > kNameMax || !(s[0] >= 'A' && s[0] <= 'Z')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

}  // namespace

bool read_builtins(const std::filesystem::path& dir, CnfSource* src, std::string* error) {
  FileReader r;
  if (!open_file(dir, "builtins.tsv", &r, error)) return false;
  std::vector<std::string> f;
  std::set<std::string> names;
  std::set<int> numbers;
  while (next_row(&r, &f)) {
    if (!want_fields(r, f, 3)) return false;
    if (!is_name(f[0])) return r.fault("name \"" + f[0] + "\" is not 1 to 31 upper-case letters and digits");
    long long number = 0, opcode = 0;
    if (!parse_number(r, f[1], 0, kBuiltinNumbers - 1, "built-in number", &number)) return false;
    if (!parse_number(r, f[2], 0x40, 0xF1, "opcode", &opcode)) return false;
    if (!names.insert(f[0]).second) return r.fault("name " + f[0] + " given twice");
    if (!numbers.insert(int(number)).second) return r.fault("built-in number " + f[1] + " given twice");
    src->builtins.push_back({f[0], int(number), {r.name, r.line}});
  }
  if (src->builtins.size() > kRecordsMax) {
    *error = "builtins.tsv: more than 254 names";
    return false;
  }
  std::sort(src->builtins.begin(), src->builtins.end(),
            [](const BuiltinRow& a, const BuiltinRow& b) { return a.name < b.name; });
  return true;
}

}  // namespace resources
