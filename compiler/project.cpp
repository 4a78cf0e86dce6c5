// compiler/project.cpp: the project file reader.
//
// The file is text, read a line at a time (at most 199 characters; a longer
// line goes on as the next one):
//   top level   blank lines and lines whose first non-blank is ";" are skipped;
//               any other line must be, as a whole and in any case, one of
//               SCRIPT, DBOBJECT, CFUNCTION, COBJECT, CLIBRARY, CONFIG
//   sections    leading blanks and tabs skipped, the text cut at ";" (and,
//               outside CONFIG, at a blank or tab); empty texts skipped;
//               END<section> ends the section, so does the end of the file
//   SCRIPT      a script name (".SC" added without an extension)
//   DBOBJECT    a file to embed in an executable
//   C...        names handed to the outside link step
//   CONFIG      KEY = value: COUNTRY, SORT (number or US, ENGLAND, EUROPE,
//               SWEDEN, FINLAND, DENMARK, NORWAY), NETTYPE (number or SINGLE,
//               NOVELL, 3COM, IBM, STARLAN, BANYAN, LANMAN, DEC, OTHER),
//               SYSTEM, PRIVATE, USERNAME (texts; optionally quoted; "\\" is
//               one backslash), or any settings item by its name; numbers
//               may end in K or M
// Only builds of an executable read the sections other than SCRIPT.
// Case: section names, end words, keys and the SORT and NETTYPE names are
// compared upper-cased; file names are made upper case as the format has
// them and found on disk whatever their case; the texts of SYSTEM, PRIVATE
// and USERNAME keep the case they are written in (a Linux path is not the
// same path upper-cased).
#include "compiler/project.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "compiler/compiler_state.h"
#include "platform/paths.h"
#include "system/settings.h"

namespace compiler {

namespace {

enum Section : int { kScript, kDbobject, kCfunction, kCobject, kClibrary, kConfig, kSectionCount };
constexpr const char* kSectionNames[kSectionCount] = {"SCRIPT", "DBOBJECT", "CFUNCTION", "COBJECT", "CLIBRARY",
                                                      "CONFIG"};

struct NamedValue {
  const char* name;
  int32_t value;
};
constexpr NamedValue kSortNames[] = {{"US", 0},     {"ENGLAND", 1}, {"EUROPE", 2}, {"SWEDEN", 3},
                                     {"FINLAND", 3}, {"DENMARK", 4}, {"NORWAY", 4}};
constexpr NamedValue kNetNames[] = {{"SINGLE", 0}, {"NOVELL", 1}, {"3COM", 2},   {"IBM", 3}, {"STARLAN", 4},
                                    {"BANYAN", 5}, {"LANMAN", 6}, {"DEC", 7},    {"OTHER", 8}};

constexpr size_t kKeyLimit = 20;
constexpr size_t kPathRecord = 143;  // SYSTEM and PRIVATE: a directory record

struct Reader {
  std::string_view text;   // the whole file
  size_t at = 0;           // the next unread byte
  std::string pending;     // the rest of a line longer than the limit
  int line = 0;
  std::string project;     // the name messages give
  uint8_t kind = 0;
  size_t nodes_left = 0;
  ProjectRecord* out = nullptr;
};

int show(int n, std::string_view text = {}) { return compiler_show(n, text); }

bool next_line(Reader& r, std::string* line) {
  if (r.pending.empty()) {
    if (r.at >= r.text.size()) return false;
    const size_t end = std::min(r.text.find('\n', r.at), r.text.size());
    r.pending.assign(r.text.substr(r.at, end - r.at));
    r.at = end + 1;
    if (!r.pending.empty() && r.pending.back() == '\r') r.pending.pop_back();
    ++r.line;
    if (r.pending.empty()) {
      line->clear();
      return true;
    }
  }
  *line = r.pending.substr(0, kProjectLineLimit);
  r.pending.erase(0, line->size());
  return true;
}

std::string skip_blanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return std::string(s.substr(i));
}

bool take_node(Reader& r) {
  if (r.nodes_left == 0) {
    show(kMsgNoFileNodes);
    return false;
  }
  --r.nodes_left;
  return true;
}

// A full path that fits a file node: false after message 89.
bool node_path(std::string_view name, std::string* out) {
  *out = platform::full_path(name);
  if (out->empty() || out->size() > kProjectNameLimit) {
    show(kMsgFullPath, name);
    return false;
  }
  return true;
}

int32_t find_named(std::span<const NamedValue> table, std::string_view name) {
  for (const NamedValue& v : table)
    if (platform::upper_case(name) == v.name) return v.value;
  return -1;
}

// The value text: an optional opening quote, then up to 100 characters up to
// the end, a blank or the closing quote; "\\" stands for one backslash.
std::string config_text(std::string_view v) {
  std::string out;
  const bool quoted = !v.empty() && v[0] == '"';
  size_t i = quoted ? 1 : 0;
  for (; i < v.size() && out.size() < kProjectValueLimit; ++i) {
    const char c = v[i];
    if (quoted ? c == '"' : (c == ' ' || c == '\t')) break;
    if (c == '\\' && i + 1 < v.size() && v[i + 1] == '\\') ++i;
    out += c;
  }
  return out;
}

bool config_line(Reader& r, std::string_view text) {
  ProjectRecord& p = *r.out;
  std::string line = skip_blanks(text);
  size_t k = 0;
  while (k < line.size() && k < kKeyLimit && std::isalpha(static_cast<unsigned char>(line[k]))) ++k;
  const std::string key = platform::upper_case(line.substr(0, k));
  std::string rest = skip_blanks(std::string_view(line).substr(k));
  if (rest.empty() || rest[0] != '=') {
    show(kMsgMissingEquals, r.project);
    return false;
  }
  const std::string value = skip_blanks(std::string_view(rest).substr(1));
  const bool numeric = !value.empty() && value[0] >= '0' && value[0] <= '9';
  auto number = [&] { return int32_t(std::min<int64_t>(sys::parse_setting_number(value), INT32_MAX)); };
  if (key == "COUNTRY") {
    if (numeric) p.country = number();
  } else if (key == "SORT" || key == "NETTYPE") {
    const bool sort = key == "SORT";
    int32_t v = numeric ? number() : find_named(sort ? std::span<const NamedValue>(kSortNames) : std::span<const NamedValue>(kNetNames),
                                             config_text(value));
    if (v < 0) {
      sort ? show(kMsgUnknownSort, r.project) : show(kMsgUnknownNetType);
      return false;
    }
    (sort ? p.sort : p.nettype) = v;
  } else if (key == "SYSTEM" || key == "PRIVATE") {
    const std::string t = config_text(value);
    if (t.size() > kPathRecord) {
      show(kMsgFullPath, t);
      return false;
    }
    (key == "SYSTEM" ? p.system : p.private_dir) = t;
  } else if (key == "USERNAME") {
    p.username = config_text(value);
  } else if (!sys::set_system_parameter_by_name(key, config_text(value), &p.other)) {
    show(kMsgUnknownSetting, key);
    return false;
  }
  return true;
}

bool section_line(Reader& r, Section s, const std::string& text) {
  ProjectRecord& p = *r.out;
  if (s == kConfig) return config_line(r, text);
  if (!take_node(r)) return false;
  switch (s) {
    case kScript: {
      std::string name = text;
      if (platform::path_extension(name).empty() && name.back() != '.') name += ".SC";
      std::string full;
      if (!node_path(name, &full)) return false;
      p.scripts.push_back(full);
      return true;
    }
    case kDbobject: {
      std::string full;
      if (!node_path(text, &full)) return false;
      p.dbobjects.push_back(platform::upper_case(full));  // the record's form; found in any case
      return true;
    }
    case kCfunction: p.cfunctions.push_back(text); return true;
    case kCobject: p.cobjects.push_back(text); return true;
    default: p.clibraries.push_back(text); return true;
  }
}

bool read_section(Reader& r, Section s) {
  const std::string end = std::string("END") + kSectionNames[s];
  const bool wanted = s == kScript || r.kind == kKindExe || r.kind == kKindExeDlm;
  size_t scripts = 0;
  std::string line;
  while (next_line(r, &line)) {
    std::string t = skip_blanks(line);
    size_t cut = t.find(';');
    if (s != kConfig) cut = std::min(cut, t.find_first_of(" \t"));
    if (cut != std::string::npos) t.resize(cut);
    if (t.empty()) continue;
    const std::string upper = platform::upper_case(t);
    if (upper == end) break;
    if (!wanted) continue;
    // The format upper-cases a section's texts; CONFIG keeps its values' case.
    if (!section_line(r, s, s == kConfig ? t : upper)) return false;
    ++scripts;
  }
  if (s == kScript && scripts == 0) {
    compiler_state().show_msg(kMsgProjectSection, {std::to_string(r.line), r.project});
    return false;
  }
  return true;
}

bool read_sections(Reader& r) {
  bool saw_script = false;
  std::string line;
  while (next_line(r, &line)) {
    const std::string t = skip_blanks(line);
    if (t.empty() || t[0] == ';') continue;
    const std::string upper = platform::upper_case(t);
    int s = 0;
    while (s < kSectionCount && upper != kSectionNames[s]) ++s;
    if (s == kSectionCount) {
      compiler_state().show_msg(kMsgProjectSection, {std::to_string(r.line), r.project});
      return false;
    }
    if (!read_section(r, Section(s))) return false;
    saw_script |= s == kScript;
  }
  if (!saw_script) {
    compiler_state().show_msg(kMsgProjectSection, {std::to_string(r.line), r.project});
    return false;
  }
  return true;
}

}  // namespace

bool project_read(std::string_view name, uint8_t kind, size_t file_nodes, ProjectRecord* out) {
  *out = ProjectRecord{};
  std::string file(name);
  if (platform::path_file_part(file).find('.') == std::string::npos) file += ".KVJ";
  std::string full;
  if (!node_path(file, &full)) return false;
  std::ifstream in(platform::resolve_path(full), std::ios::binary);
  if (!in) {
    show(kMsgCannotRead, full);
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return project_read_text(text, full, kind, file_nodes, out);
}

bool project_read_text(std::string_view text, std::string_view path, uint8_t kind, size_t file_nodes,
                       ProjectRecord* out) {
  *out = ProjectRecord{};
  Reader r;
  r.text = text;
  r.project = std::string(path);
  r.kind = kind;
  r.nodes_left = file_nodes;
  r.out = out;
  out->path = std::string(path);
  if (!read_sections(r)) {
    *out = ProjectRecord{};
    return false;
  }
  out->read = true;
  return true;
}

size_t project_dbobject_count(const ProjectRecord& p) { return p.dbobjects.size(); }

int project_or_script_exists(std::string_view name, uint8_t kind, size_t file_nodes, ProjectRecord* out) {
  const std::string n(name);
  if (platform::path_exists(n + ".KVJ")) return project_read(n + ".KVJ", kind, file_nodes, out) ? 1 : 0;
  return platform::path_exists(n + ".SC") ? 1 : 0;
}

}  // namespace compiler
