// resources/vocabulary_keywords.cpp: reading the keyword vocabulary's
// source (reserved.tsv: the reserved words by number; keywords.tsv: the
// keyword records with their argument descriptors or word lists) and
// refusing bad rows with their file and line. Format: resources/README.md;
// the entry's layout: atop compiler/keywords.cpp.
#include <algorithm>
#include <set>
#include <sstream>

#include "resources/cnf_source.h"
#include "resources/cnf_source_internal.h"

namespace resources {

namespace {

// Reserved words are loaded first, because keyword rows name them by spelling and store their
// numbers. Each keyword row is then checked, its class decides how the fourth column is read, and
// the rows end up in src sorted by name. The first bad row stops the reading with its message in
// *error; rows accepted before it stay in src.
constexpr int kReservedMax = 240;
constexpr size_t kNameMax = 31;
constexpr size_t kKeywordsMax = 499;  // record 500 means "no keyword"
constexpr int kStatementEntries = 101;
// These markers, like 241 and 254 below, lie above kReservedMax, so one byte can hold either a
// word number or a marker without a clash.
constexpr int kWordNone = 251, kWordOpen = 252, kWordClose = 253;
constexpr int kListEnd = 254;
constexpr int kListGap = 241;  // a position no word takes

bool is_word(const std::string& s) {
  if (s.empty() || s.size() > kNameMax) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// A keyword is a word, or one of the output words "?", "??" and "@".
bool is_keyword_name(const std::string& s) { return is_word(s) || s == "?" || s == "??" || s == "@"; }

// Runs of blanks yield no empty parts, and a blank text gives an empty list, which the callers'
// count checks then judge.
std::vector<std::string> split_blanks(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

bool read_reserved(const std::filesystem::path& dir, CnfSource* src, std::string* error) {
  FileReader r;
  if (!open_file(dir, "reserved.tsv", &r, error)) return false;
  std::vector<std::string> f;
  while (next_row(&r, &f)) {
    if (!want_fields(r, f, 2)) return false;
    long long n = 0;
    if (!parse_number(r, f[0], 0, kReservedMax, "reserved-word number", &n)) return false;
    if (!is_word(f[1])) return r.fault("word \"" + f[1] + "\" is not 1 to 31 upper-case letters and digits");
    // emplace keeps the first entry. Numbers are compared after parsing, so "5" and "0x5" count as
    // the same one.
    if (!src->reserved.emplace(int(n), f[1]).second) return r.fault("number " + f[0] + " given twice");
  }
  return true;
}

// A reserved word by its spelling, or by its number.
bool word_number(const FileReader& r, const CnfSource& src, const std::string& text, int* out) {
  // Matches the spelling only. The map runs in ascending number, so a word listed under two
  // numbers gives the lower one.
  for (const auto& [n, w] : src.reserved)
    if (w == text) return *out = n, true;
  return r.fault("\"" + text + "\" is no reserved word of reserved.tsv");
}

bool parse_word_list(const FileReader& r, const CnfSource& src, const std::string& text, int klass, KeywordRow* k) {
  const std::vector<std::string> words = split_blanks(text);
  // The low four bits of the class hold half the limit: class 83 (0x53) allows 2 * 3 = 6 words.
  const size_t most = 2 * size_t(klass & 0x0F);
  if (words.empty() || words.size() > most)
    return r.fault("a word list of class " + std::to_string(klass) + " holds 1 to " + std::to_string(most) + " words");
  for (const std::string& w : words) {
    // "-" keeps its place in the list as 241, so the words after it keep their positions.
    int n = kListGap;
    if (w != "-" && !word_number(r, src, w, &n)) return false;
    k->arguments.push_back(uint8_t(n));
  }
  // Only a list shorter than its limit gets the end mark. For class 83, four words are stored as
  // five bytes and six words as six.
  if (words.size() < most) k->arguments.push_back(kListEnd);
  return true;
}

// Descriptors "kind/form/word": word a reserved word, "-" none, "[" or "]".
bool parse_descriptors(const FileReader& r, const CnfSource& src, const std::string& text, int klass,
                       KeywordRow* k) {
  // "-" stands for no descriptors at all, which suits only classes whose low four bits are 0.
  const std::vector<std::string> parts = text == "-" ? std::vector<std::string>{} : split_blanks(text);
  if (int(parts.size()) != (klass & 0x0F))
    return r.fault("class " + std::to_string(klass) + " takes " + std::to_string(klass & 0x0F) + " descriptors");
  for (const std::string& p : parts) {
    // With no first slash the second search starts at npos and finds nothing; npos + 1 would wrap
    // to 0. A third slash stays in the word part and fails the lookup, as no reserved word
    // contains one.
    const size_t a = p.find('/'), b = p.find('/', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos) return r.fault("descriptor \"" + p + "\" is not kind/form/word");
    long long kind = 0, form = 0;
    if (!parse_number(r, p.substr(0, a), 0, 15, "operand kind", &kind)) return false;
    if (!parse_number(r, p.substr(a + 1, b - a - 1), 0, 15, "form", &form)) return false;
    const std::string w = p.substr(b + 1);
    int word = kWordNone;
    if (w == "[")
      word = kWordOpen;
    else if (w == "]")
      word = kWordClose;
    else if (w != "-" && !word_number(r, src, w, &word))
      return false;
    // Kind takes bits 0-3, form bits 4-7 and the word the high byte, stored low byte first. Kind
    // 2, form 3 and no word give 0xFB32, stored as 0x32, 0xFB.
    const uint16_t d = uint16_t(kind | form << 4 | word << 8);
    k->arguments.push_back(uint8_t(d));
    k->arguments.push_back(uint8_t(d >> 8));
  }
  return true;
}

bool read_keyword_rows(const std::filesystem::path& dir, CnfSource* src, std::string* error) {
  FileReader r;
  if (!open_file(dir, "keywords.tsv", &r, error)) return false;
  std::vector<std::string> f;
  std::set<std::string> names;
  while (next_row(&r, &f)) {
    if (!want_fields(r, f, 4)) return false;
    KeywordRow k;
    k.name = f[0];
    if (!is_keyword_name(k.name)) return r.fault("keyword \"" + k.name + "\" is not 1 to 31 upper-case letters and digits");
    long long klass = 0, opcode = 0;
    if (!parse_number(r, f[1], 0, 255, "class", &klass)) return false;
    if (!parse_number(r, f[2], 0, 255, "opcode", &opcode)) return false;
    k.klass = int(klass);
    k.opcode = int(opcode);
    long long value = 0;
    // Classes 0-15 carry a statement entry, 16-47 a key code, 80-111 a word list, and the rest
    // (48-79 and 112-255) descriptors. For the last two groups value stays 0 here.
    if (klass <= 15) {
      if (!parse_number(r, f[3], 0, kStatementEntries - 1, "statement entry", &value)) return false;
      // Entries 8, 9 and 26 write nothing and read nothing: the keyword
      // would compile again and again until the code buffer is full.
      if (value == 8 || value == 9 || value == 26) return r.fault("statement entry " + f[3] + " has no handler");
      if ((value == 59 || value == 60) && (opcode > 39))
        return r.fault("a sub-dispatched statement's opcode is 0 to 39");
    } else if (klass <= 47) {
      if (!parse_number(r, f[3], -32768, 32767, "key code", &value)) return false;
    } else if (klass >= 80 && klass <= 111) {
      if (!parse_word_list(r, *src, f[3], int(klass), &k)) return false;
      k.has_arguments = true;
    } else {
      if (!parse_descriptors(r, *src, f[3], int(klass), &k)) return false;
      k.has_arguments = true;
    }
    k.value = int(value);
    // Must come before the push_back below, which moves k and its name away.
    if (!names.insert(k.name).second) return r.fault("keyword " + k.name + " given twice");
    src->keywords.push_back(std::move(k));
  }
  if (src->keywords.size() > kKeywordsMax) {
    *error = "keywords.tsv: more than 499 keywords";
    return false;
  }
  // Names are unique by now, so the order is fully determined. By character code digits come
  // first, then "?" and "@", then letters.
  std::sort(src->keywords.begin(), src->keywords.end(),
            [](const KeywordRow& a, const KeywordRow& b) { return a.name < b.name; });
  return true;
}

}  // namespace

// The order matters: word_number looks words up in src->reserved, so keyword rows read first would
// find none.
bool read_keywords(const std::filesystem::path& dir, CnfSource* src, std::string* error) {
  return read_reserved(dir, src, error) && read_keyword_rows(dir, src, error);
}

}  // namespace resources
