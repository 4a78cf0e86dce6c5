// tests/app/message_inserts_test.cpp: every place in the sources that raises
// a numbered message gives it as many inserted texts as its text in the
// built resource file has slots ("#?$"): a missing insert shows the marker
// itself, an extra one is lost ("Value must lie between 30001 and 0").
// The raise sites are found by reading the sources; a site whose number is
// a constant (a literal or a named constexpr) is checked, one whose number
// is computed at run time cannot be and is left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "system/cnf.h"
#include "tests/support/cnf_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The arguments of the call whose "(" is at open, split at the commas outside
// any bracket; nullopt when the call does not close.
std::optional<std::vector<std::string>> call_arguments(const std::string& text, size_t open) {
  std::vector<std::string> args(1);
  int depth = 0;
  bool quoted = false;
  for (size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\') args.back() += text[i++];
      else if (c == '"') quoted = false;
      args.back() += c;
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') {
      if (depth == 0) return args;
      --depth;
    }
    if (c == ',' && depth == 0) args.emplace_back();
    else args.back() += c;
  }
  return std::nullopt;
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\n");
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(" \t\n") - a + 1);
}

// The texts of a "{a, b}" list: how many.
int list_count(const std::string& arg) {
  const std::string t = trim(arg);
  if (t.size() < 2 || t.front() != '{') return -1;
  const std::string inner = trim(t.substr(1, t.size() - 2));
  if (inner.empty()) return 0;
  const std::optional<std::vector<std::string>> parts = call_arguments("(" + inner + ")", 0);
  return parts ? int(parts->size()) : -1;
}

// How a raiser takes its number and inserts: which argument is the number,
// and the insert count from the arguments (-1: not decidable here).
struct Raiser {
  const char* name;
  size_t number_arg;
  int (*inserts)(const std::vector<std::string>& args, size_t number_arg);
};

int inserts_in_list(const std::vector<std::string>& a, size_t n) { return a.size() > n + 1 ? list_count(a[n + 1]) : 0; }
int inserts_one_if_given(const std::vector<std::string>& a, size_t n) {
  if (a.size() <= n + 1) return 0;
  const std::string t = trim(a[n + 1]);
  return t == "{}" || t == "\"\"" ? 0 : 1;
}
int inserts_rest(const std::vector<std::string>& a, size_t n) { return int(a.size() - n - 1); }
int inserts_one(const std::vector<std::string>&, size_t) { return 1; }

const Raiser kRaisers[] = {
    {"vm_message", 0, inserts_in_list},           {"show_msg", 0, inserts_in_list},
    {"show_msg1", 0, inserts_rest},               {"show_msg2", 0, inserts_rest},
    {"show_msg3", 0, inserts_rest},               {"show_msg4", 0, inserts_rest},
    {"compile_error", 1, inserts_one_if_given},   {"compile_error_inserts", 1, inserts_in_list},
    {"compiler_show", 0, inserts_one_if_given},   {"build_error", 0, inserts_one_if_given},
    {"build_notice", 0, inserts_one_if_given},    {"error_naming_word", 1, inserts_one},
    {"expr_raise", 1, inserts_one_if_given},      {"query_block_fail", 1, inserts_rest},
};

// Named constants: "constexpr int kName = 123;" anywhere in the sources.
using Constants = std::map<std::string, std::vector<int>>;

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

void collect_constants(const std::string& text, Constants* out) {
  for (const char* type : {"constexpr int ", "constexpr uint16_t ", "constexpr int16_t ", "constexpr uint32_t "}) {
    const std::string head = type;
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
      size_t i = at + head.size();
      const size_t name = i;
      while (i < text.size() && is_word_char(text[i])) ++i;
      const std::string id = text.substr(name, i - name);
      if (id.size() < 2 || id[0] != 'k' || text.compare(i, 3, " = ") != 0) continue;
      i += 3;
      const size_t digits = i;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
      if (i == digits || i >= text.size() || text[i] != ';') continue;
      (*out)[id].push_back(std::stoi(text.substr(digits, i - digits)));
    }
  }
}

// The number a site raises: a literal, a constant of its own file, or a
// constant defined once elsewhere; nullopt when it is not a constant.
std::optional<int> number_of(const std::string& arg, const Constants& own, const Constants& all) {
  std::string t = trim(arg);
  for (const char* prefix : {"sys::", "vm::", "compiler::"})
    if (t.rfind(prefix, 0) == 0) t = t.substr(std::string(prefix).size());
  if (!t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::stoi(t);
  if (auto i = own.find(t); i != own.end() && i->second.size() == 1) return i->second[0];
  if (auto i = all.find(t); i != all.end() && i->second.size() == 1) return i->second[0];
  return std::nullopt;
}

int slots_of(const std::string& text) {
  int n = 0;
  for (size_t at = text.find("#?$"); at != std::string::npos; at = text.find("#?$", at + 3)) ++n;
  return n;
}

TEST(MessageInserts, EveryRaiseSiteGivesTheInsertsItsTextHas) {
  ASSERT_TRUE(sys::cnf_open_memory(test_support::built_cnf(), "DUVUVAV.CNF").ok());
  ASSERT_TRUE(sys::cnf_load_tables(0).ok());
  std::map<fs::path, std::string> sources;
  Constants all;
  for (const char* folder : {"platform", "system", "storage", "vm", "compiler", "ui", "views", "modes", "query", "tools",
                             "output", "editor", "builtins", "app"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(DUV_SOURCE_DIR) / folder)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      sources[e.path()] = read_file(e.path());
      collect_constants(sources[e.path()], &all);
    }
  }
  int checked = 0;
  std::string wrong;
  for (const auto& [path, text] : sources) {
    if (path.extension() != ".cpp") continue;
    Constants own;
    collect_constants(text, &own);
    for (const Raiser& r : kRaisers) {
      const std::string call = std::string(r.name) + "(";
      for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
        const char before = at ? text[at - 1] : ' ';
        if (std::isalnum(static_cast<unsigned char>(before)) || before == '_') continue;  // a longer name
        const size_t open = at + call.size() - 1;
        const size_t line_start = text.rfind('\n', open);
        const std::string line_head = text.substr(line_start == std::string::npos ? 0 : line_start + 1, 80);
        if (line_head.find("//") != std::string::npos && line_head.find("//") < open - line_start) continue;
        const std::optional<std::vector<std::string>> args = call_arguments(text, open);
        if (!args || args->size() <= r.number_arg) continue;  // a declaration or a definition
        const std::optional<int> n = number_of((*args)[r.number_arg], own, all);
        if (!n) continue;
        const int given = r.inserts(*args, r.number_arg);
        const std::string message = sys::message_text(*n);
        // A number the table lacks reads as message 295; such a message is
        // checked once it is written.
        if (given < 0 || message.empty() || (*n != 295 && message == sys::message_text(295))) continue;
        ++checked;
        if (given != slots_of(message)) {
          const int line = 1 + int(std::count(text.begin(), text.begin() + long(open), '\n'));
          wrong += path.lexically_relative(DUV_SOURCE_DIR).string() + ":" + std::to_string(line) + ": message " +
                   std::to_string(*n) + " \"" + message + "\" is given " + std::to_string(given) + "\n";
        }
      }
    }
  }
  EXPECT_GT(checked, 0) << "no raise site was found: the scan itself is broken";
  EXPECT_EQ(wrong, "");
}

}  // namespace
