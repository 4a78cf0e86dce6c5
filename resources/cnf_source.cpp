// resources/cnf_source.cpp: reading the text source of the resource file
// and refusing bad rows with their file and line. Format: resources/README.md.
#include "resources/cnf_source.h"
#include "resources/cnf_source_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "system/cnf.h"
#include "system/config_layout.h"
#include "system/cnf_format.h"

namespace resources {

namespace {

namespace fs = std::filesystem;

// Length of the configuration record in bytes, so valid offsets run from 0 to 1325.
constexpr size_t kConfigSize = 1326;
// Highest number accepted for a text or a message; 65535 is refused although it would fit in 16
// bits.
constexpr int kMaxTextNumber = 65534;

// Names the start-up code reads before or beside the settings items; an
// item of the same name could never be told apart from them.
const char* const kReservedNames[] = {"F", "S", "SYSTEM", "PRIVATE", "USERNAME", "COUNTRY", "SORT", "NETTYPE",
                                      "DRIVES"};

}  // namespace


// Loads the whole file into r, which should be a fresh reader because lines are appended. The
// reader keeps the error pointer for later faults, so the string behind it must outlive the
// reader.
bool open_file(const fs::path& dir, const std::string& name, FileReader* r, std::string* error) {
  std::ifstream in(dir / name, std::ios::binary);
  if (!in) {
    *error = (dir / name).string() + ": cannot be read";
    return false;
  }
  r->name = name;
  r->error = error;
  std::string line;
  while (std::getline(in, line)) {
    // Lets a source saved with CR LF line ends read the same as one with LF; a CR left in place
    // would stick to the last field and make a number there fail to parse.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    r->lines.push_back(line);
  }
  return true;
}

// The next row that is neither blank nor a comment, split at tabs.
bool next_row(FileReader* r, std::vector<std::string>* fields) {
  while (r->next < r->lines.size()) {
    const std::string& l = r->lines[r->next++];
    // next has already moved on, so it equals the 1-based number of the line just taken, and
    // lines[next - 1] is that line; read_collation relies on this.
    r->line = int(r->next);
    if (l.empty() || l[0] == '#') continue;
    fields->clear();
    size_t start = 0;
    for (;;) {
      size_t tab = l.find('\t', start);
      // Empty fields are kept, so two tabs in a row give an empty field between them and a tab at
      // the end gives an empty last one. A returned row therefore has at least one field, and f[0]
      // can be read without a check.
      fields->push_back(l.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    return true;
  }
  return false;
}

// Callers put this first in their || chains, so that f[1] and later fields are touched only once
// the count is known to be right.
bool want_fields(const FileReader& r, const std::vector<std::string>& f, size_t n) {
  if (f.size() == n) return true;
  return r.fault("expected " + std::to_string(n) + " tab-separated fields, found " + std::to_string(f.size()));
}

// A decimal or 0x-hexadecimal whole number within [lo, hi]. A leading zero
// is still decimal ("0700" is 700), never octal.
bool parse_number(const FileReader& r, const std::string& text, long long lo, long long hi, const char* what,
                  long long* out) {
  if (text.empty()) return r.fault(std::string("empty ") + what);
  const char* s = text.c_str();
  // Index of the first digit after an optional sign, so "-0x10" is also recognised as hexadecimal
  // and gives -16.
  const size_t digits = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  const bool hex = text.size() > digits + 1 && s[digits] == '0' && (s[digits + 1] == 'x' || s[digits + 1] == 'X');
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  long long v = std::strtoll(s, &end, hex ? 16 : 10);
  // The whole field must be used up: "12a" stops at the "a" and "0x" stops at the "x", so both are
  // refused.
  if (errno != 0 || *end != '\0' || end == s) return r.fault(std::string("bad ") + what + " \"" + text + "\"");
  if (v < lo || v > hi)
    return r.fault(std::string(what) + " " + text + " outside " + std::to_string(lo) + " to " + std::to_string(hi));
  *out = v;
  return true;
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Undoes the escapes \\ \t \n \xHH; a NUL is refused where texts are
// NUL-ended in the file.
bool unescape(const FileReader& r, const std::string& text, bool allow_nul, std::string* out) {
  // out is emptied before text is read, so the two must not be the same string.
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    // A backslash at the very end gives e the value NUL, which matches no escape and falls through
    // to the fault below.
    char e = i + 1 < text.size() ? text[i + 1] : '\0';
    if (e == '\\') { out->push_back('\\'); ++i; continue; }
    if (e == 't') { out->push_back('\t'); ++i; continue; }
    if (e == 'n') { out->push_back('\n'); ++i; continue; }
    if (e == 'x' && i + 3 < text.size() && hex_digit(text[i + 2]) >= 0 && hex_digit(text[i + 3]) >= 0) {
      // For \x41 this is 4 * 16 + 1 = 65, the letter A. The i += 3 and the loop's own step
      // together pass the four characters of the escape.
      out->push_back(char(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3])));
      i += 3;
      continue;
    }
    return r.fault("bad escape in \"" + text + "\"");
  }
  // Tested on the decoded text, so a NUL written as \x00 is caught.
  if (!allow_nul && out->find('\0') != std::string::npos) return r.fault("a NUL byte in a text that ends at NUL");
  return true;
}

namespace {

bool text_field(const FileReader& r, const std::string& field, bool allow_nul, std::string* out) {
  if (!unescape(r, field, allow_nul, out)) return false;
  // The limit applies after the escapes are undone, so \x41 counts as one byte, not four.
  if (out->size() > sys::kCnfMaxTextLength)
    return r.fault("text of " + std::to_string(out->size()) + " bytes, longer than 255");
  return true;
}

// Shared by the startup, texts, pool and choices files, each with its own map, so the same number
// may occur in two of these files but not twice in one. Rows may come in any order, as the map
// sorts them by number.
bool read_numbered_texts(const fs::path& dir, const std::string& name, bool allow_nul,
                         std::map<int, std::string>* out, std::string* error) {
  FileReader r;
  if (!open_file(dir, name, &r, error)) return false;
  std::vector<std::string> f;
  while (next_row(&r, &f)) {
    long long n = 0;
    std::string text;
    if (!want_fields(r, f, 2) || !parse_number(r, f[0], 0, kMaxTextNumber, "text number", &n) ||
        !text_field(r, f[1], allow_nul, &text))
      return false;
    if (out->count(int(n))) return r.fault("text " + f[0] + " given twice");
    (*out)[int(n)] = text;
  }
  return true;
}

bool valid_item_name(const std::string& s) {
  if (s.empty() || s.size() > sys::kCnfItemNameSize) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// A min/max column; row 0 may leave them "-".
bool parse_limit(const FileReader& r, const std::string& text, bool dash_ok, uint32_t dash_value, const char* what,
                 uint32_t* out) {
  // Only the minimum and maximum of row 0 pass dash_ok; a "-" in the default column reaches
  // parse_number and is refused.
  if (dash_ok && text == "-") {
    *out = dash_value;
    return true;
  }
  long long v = 0;
  // Parsed as long long because the upper bound, 4294967295, does not fit a signed 32-bit number.
  if (!parse_number(r, text, 0, 0xFFFFFFFFLL, what, &v)) return false;
  *out = uint32_t(v);
  return true;
}

bool read_params(const fs::path& dir, CnfSource* src, std::string* error) {
  FileReader r;
  if (!open_file(dir, "params.tsv", &r, error)) return false;
  // Gives each index a blank row with given unset, which lets rows come in any order and lets the
  // code find both repeated and absent ones.
  src->params.assign(kParamWords, ParamRow{});
  std::set<std::string> names;
  std::vector<std::string> f;
  while (next_row(&r, &f)) {
    long long index = 0;
    if (!want_fields(r, f, 5) || !parse_number(r, f[0], 0, kParamWords - 1, "parameter index", &index)) return false;
    ParamRow& p = src->params[size_t(index)];
    if (p.given) return r.fault("parameter " + f[0] + " given twice");
    bool prefix_row = index == 0;
    // Row 0 may go without a name, written "-". An empty name skips the format check and is not
    // entered in names.
    p.name = (prefix_row && f[1] == "-") ? "" : f[1];
    if (!(prefix_row && p.name.empty()) && !valid_item_name(p.name))
      return r.fault("item name \"" + f[1] + "\" is not 1 to 10 upper-case letters and digits");
    for (const char* reserved : kReservedNames)
      if (p.name == reserved) return r.fault("item name " + p.name + " is taken by a start-up switch or keyword");
    if (!p.name.empty() && !names.insert(p.name).second) return r.fault("item name " + p.name + " given twice");
    if (!parse_limit(r, f[2], prefix_row, 0, "minimum", &p.minimum) ||
        !parse_limit(r, f[3], prefix_row, 0xFFFFFFFFu, "maximum", &p.maximum) ||
        !parse_limit(r, f[4], false, 0, "default", &p.value))
      return false;
    if (p.minimum > p.maximum) return r.fault("minimum above maximum");
    // Runs after the limits are known to be in order. When row 0 has "-" for both, the range is 0
    // to 4294967295 and any default that parsed is inside it.
    if (p.value < p.minimum || p.value > p.maximum)
      return r.fault("default " + f[4] + " outside its range " + f[2] + " to " + f[3]);
    p.given = true;
  }
  // An absent row has no line to point at, so the error is written directly with the index instead
  // of through the reader.
  for (int i = 0; i < kParamWords; ++i)
    if (!src->params[size_t(i)].given) {
      *error = "params.tsv: no row for parameter " + std::to_string(i);
      return false;
    }
  return true;
}

bool valid_class(long long c) { return (c >= 1 && c <= 8) || c == 10 || c == 11; }

// Called once per message file with the same src, so a number repeated in another file is caught
// as well as one repeated in this file.
bool read_messages(const fs::path& dir, const std::string& name, CnfSource* src, std::string* error) {
  FileReader r;
  if (!open_file(dir, name, &r, error)) return false;
  std::vector<std::string> f;
  while (next_row(&r, &f)) {
    long long n = 0, klass = 0, code = 0;
    MessageRow m;
    if (!want_fields(r, f, 4) || !parse_number(r, f[0], 0, kMaxTextNumber, "message number", &n) ||
        !parse_number(r, f[1], 0, 255, "class", &klass))
      return false;
    // Classes 0, 9 and 12 up end the program wherever the message is raised.
    if (!valid_class(klass)) return r.fault("class " + f[1] + " is not one of 1-8, 10, 11");
    if (!parse_number(r, f[2], -32768, 32767, "script error code", &code) || !text_field(r, f[3], true, &m.text))
      return false;
    auto seen = src->messages.find(int(n));
    if (seen != src->messages.end())
      return r.fault("message " + f[0] + " already given at " + seen->second.place.file + ":" +
                     std::to_string(seen->second.place.line));
    m.klass = int(klass);
    m.error_code = int16_t(code);
    // Kept so that a later row with the same number can be told where the first one stands.
    m.place = {r.name, r.line};
    src->messages[int(n)] = m;
  }
  return true;
}

// config.tsv values by type: u8, u16 and char take one value, bytes a list
// of numbers separated by blanks, text:N a text NUL-padded to N bytes.
bool config_value(const FileReader& r, const std::string& type, const std::string& value, std::vector<uint8_t>* out) {
  // The number branches append to out and the text branch replaces it, so the caller must pass an
  // empty vector; read_config uses a new ConfigField for each row.
  long long v = 0;
  if (type == "u8") {
    if (!parse_number(r, value, 0, 255, "u8 value", &v)) return false;
    out->push_back(uint8_t(v));
  } else if (type == "u16") {
    if (!parse_number(r, value, 0, 65535, "u16 value", &v)) return false;
    sys::cnf_put_u16(out, uint16_t(v));
  } else if (type == "char") {
    std::string c;
    if (!unescape(r, value, true, &c)) return false;
    if (c.size() != 1) return r.fault("char value \"" + value + "\" is not one character");
    out->push_back(uint8_t(c[0]));
  } else if (type == "bytes") {
    size_t pos = 0;
    while (pos < value.size()) {
      size_t end = value.find(' ', pos);
      std::string one = value.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      pos = end == std::string::npos ? value.size() : end + 1;
      // Two blanks in a row, or one at the start, give an empty piece that is skipped, so "1  2"
      // is the bytes 1 and 2. A value of blanks alone adds nothing and is refused after the loop.
      if (one.empty()) continue;
      if (!parse_number(r, one, 0, 255, "byte value", &v)) return false;
      out->push_back(uint8_t(v));
    }
    if (out->empty()) return r.fault("bytes field without a value");
  } else if (type.rfind("text:", 0) == 0) {
    long long size = 0;
    std::string text;
    if (!parse_number(r, type.substr(5), 1, long(kConfigSize), "text size", &size) || !unescape(r, value, false, &text))
      return false;
    // Using >= keeps room for one NUL: text:8 takes at most 7 bytes, and "ABC" is stored as 3
    // bytes followed by 5 NULs.
    if (text.size() >= size_t(size)) return r.fault("text \"" + value + "\" does not fit " + type + " with its NUL");
    out->assign(text.begin(), text.end());
    out->resize(size_t(size), 0);
  } else {
    return r.fault("unknown field type " + type);
  }
  return true;
}

bool read_config(const fs::path& dir, CnfSource* src, std::string* error) {
  FileReader r;
  if (!open_file(dir, "config.tsv", &r, error)) return false;
  // For each byte of the record, the index in src->config of the row that fills it, or -1 while it
  // is free. This is how an overlap can name the earlier field.
  std::vector<int> owner(kConfigSize, -1);
  std::vector<std::string> f;
  while (next_row(&r, &f)) {
    long long offset = 0;
    ConfigField field;
    if (!want_fields(r, f, 4) || !parse_number(r, f[0], 0, long(kConfigSize) - 1, "offset", &offset) ||
        !config_value(r, f[1], f[3], &field.bytes))
      return false;
    field.offset = size_t(offset);
    field.name = f[2];
    field.place = {r.name, r.line};
    // Must come before the loop below, which uses these offsets to index owner.
    if (field.offset + field.bytes.size() > kConfigSize) return r.fault("field " + f[2] + " runs past byte 1325");
    for (size_t i = 0; i < field.bytes.size(); ++i) {
      int& o = owner[field.offset + i];
      if (o >= 0) return r.fault("field " + f[2] + " overlaps " + src->config[size_t(o)].name);
      // The index this row will get when it is added at the end of the loop; if a check in between
      // fails, the whole read ends, so the early entry is never used.
      o = int(src->config.size());
    }
    // The kernel reads the record by the layout's offsets, so a row may only fill a field of it.
    const sys::ConfigFieldInfo* known = sys::config_field_named(f[2]);
    if (!known) return r.fault("field " + f[2] + " is not in the configuration record's layout");
    // Both the offset and the size must match the layout, so a row with the right name but a wrong
    // type, such as u8 for a two-byte field, is refused.
    if (size_t(known->offset) != field.offset || size_t(known->size) != field.bytes.size())
      return r.fault("field " + f[2] + " belongs at offset " + std::to_string(known->offset) + " with " +
                     std::to_string(known->size) + " bytes");
    src->config.push_back(field);
  }
  return true;
}

// collation_tables.txt: "set NAME" lines, each followed by the set's bytes
// as hexadecimal digit pairs; the four sets in their fixed order.
bool read_collation(const fs::path& dir, CnfSource* src, std::string* error) {
  static const char* const kSetNames[] = {"ascii", "intl", "swedfin", "nordan40"};
  FileReader r;
  if (!open_file(dir, "collation_tables.txt", &r, error)) return false;
  int sets = 0;
  size_t set_start = 0;
  // Takes lower-case digits only, unlike hex_digit above, which also accepts A to F.
  auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  std::vector<std::string> f;
  while (next_row(&r, &f)) {
    // Works on the whole line, not the split fields, as these lines have no columns; next_row
    // serves only to skip blanks and comments.
    const std::string& l = r.lines[r.next - 1];
    if (l.rfind("set ", 0) == 0) {
      // A set is measured when the next set line arrives. The last set has no such line, so the
      // total after the loop covers it.
      if (sets > 0 && src->collation.size() - set_start != sys::kCnfCollationSetSize)
        return r.fault("the set before this one does not hold 1536 bytes");
      // The count is tested first, so a fifth set line is refused before kSetNames would be read
      // past its end.
      if (sets >= sys::kCnfCollationSets || l.substr(4) != kSetNames[sets])
        return r.fault("expected the set " + std::string(sets < sys::kCnfCollationSets ? kSetNames[sets] : "(none)"));
      ++sets;
      set_start = src->collation.size();
      continue;
    }
    if (sets == 0) return r.fault("bytes before the first set line");
    // The loop below takes digits in pairs, so a pair may not be split over two lines; otherwise a
    // set may be broken into lines of any even length.
    if (l.size() % 2) return r.fault("odd number of hexadecimal digits");
    for (size_t i = 0; i < l.size(); i += 2) {
      int hi = hex(l[i]), lo = hex(l[i + 1]);
      if (hi < 0 || lo < 0) return r.fault("not a lower-case hexadecimal byte");
      src->collation.push_back(uint8_t(hi * 16 + lo));
    }
  }
  // Four sets of 1536 bytes make 6144 in all; since the earlier sets were each measured, a wrong
  // total here means the last one is short or long.
  if (sets != sys::kCnfCollationSets || src->collation.size() != size_t(sys::kCnfCollationSets) * sys::kCnfCollationSetSize)
    return r.fault("the file must hold the four sets of 1536 bytes each");
  return true;
}

}  // namespace

// Clears src, then runs the readers one after another and stops at the first fault, with error set
// and src possibly part filled; use src only after a true result.
bool source_read_dir(const std::string& dir_name, CnfSource* src, std::string* error) {
  fs::path dir(dir_name);
  *src = CnfSource{};
  if (!read_params(dir, src, error)) return false;
  if (!read_numbered_texts(dir, "startup.tsv", true, &src->startup, error)) return false;
  std::vector<std::string> message_files;
  // With ec given, a directory that cannot be opened yields an empty listing instead of an
  // exception, and the check for no message files then reports it.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    // Matches names such as messages.tsv or messages_a.tsv; the size test keeps n.size() - 4 from
    // wrapping below zero.
    if (n.rfind("messages", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".tsv") == 0)
      message_files.push_back(n);
  }
  // Directory order is unspecified, so sorting makes the reading order, and with it which of two
  // duplicate rows is reported, the same on every run.
  std::sort(message_files.begin(), message_files.end());
  if (message_files.empty()) {
    *error = dir_name + ": no messages*.tsv file";
    return false;
  }
  for (const std::string& n : message_files)
    if (!read_messages(dir, n, src, error)) return false;
  // Checked only after all message files are read, since the row may stand in any of them.
  if (!src->messages.count(sys::kCnfMessageFallback)) {
    *error = dir_name + ": no row for message 295, the text shown for unknown message numbers";
    return false;
  }
  if (!read_numbered_texts(dir, "texts.tsv", true, &src->numbered_texts, error)) return false;
  if (!read_numbered_texts(dir, "pool.tsv", true, &src->pool_texts, error)) return false;
  // The one numbered file read with allow_nul false, so a \x00 in a choice text is refused here.
  if (!read_numbered_texts(dir, "choices.tsv", false, &src->choices, error)) return false;
  if (!read_config(dir, src, error)) return false;
  if (!read_collation(dir, src, error)) return false;
  if (!read_builtins(dir, src, error)) return false;
  if (!read_keywords(dir, src, error)) return false;
  return read_menus(dir, src, error);
}

}  // namespace resources
