// resources/cnf_menus.cpp: reading menus.tsv, the readable source of the
// menu resources, and the checks that keep a menu usable. Row format:
// resources/README.md; the resource layout: system/menu_resource.h.
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "resources/cnf_source.h"
#include "resources/cnf_source_internal.h"
#include "system/cnf_format.h"
#include "system/menu_resource.h"

namespace resources {

namespace {

namespace fs = std::filesystem;

// Bounds a menu's number, so 0 to 99 pass; the count of menus is a separate limit, checked against
// sys::kCnfMenuSizeSlots at the end of read_menus.
constexpr int kMenuSlots = 100;
constexpr const char* kTopTable = "top";

// One menu while it is read: its tables by name, with the submenu names the
// items give, resolved when the menu is complete.
struct MenuDraft {
  // -1 means no menu has begun: finish_menu then has nothing to do, and read_menus refuses any row
  // other than a menu row.
  int number = -1;
  int line = 0;
  std::vector<std::string> names;                 // table names in source order
  std::vector<sys::MenuTable> tables;
  // Kept as names because an item may open a table that comes further down the file; finish_menu
  // looks them up once the menu's tables are all known.
  std::vector<std::vector<std::string>> opens;    // per table, per item: the submenu's name or ""
  std::vector<std::vector<int>> item_lines;       // per table, per item: its source line
  std::vector<int> table_lines;
};

// "~" marks the hot letter; "~~" is a tilde.
bool item_text(const FileReader& r, const std::string& field, sys::MenuItem* it) {
  // Escapes are undone before the marks are read, so \x7E counts as a "~" like one typed directly.
  std::string raw;
  if (!unescape(r, field, false, &raw)) return false;
  it->text.clear();
  it->hot = -1;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '~') {
      it->text.push_back(raw[i]);
      continue;
    }
    if (i + 1 < raw.size() && raw[i + 1] == '~') {
      it->text.push_back('~');
      ++i;
      continue;
    }
    if (it->hot >= 0) return r.fault("two hot letters in \"" + field + "\"");
    if (i + 1 >= raw.size()) return r.fault("\"~\" with no letter after it in \"" + field + "\"");
    // The mark is not copied, so the length of the text so far is the index the next letter will
    // get: "E~xit" gives "Exit" with hot 1, while "A~~B" gives "A~B" and leaves hot at -1.
    it->hot = static_cast<int>(it->text.size());
  }
  if (it->text.empty()) return r.fault("empty menu item");
  if (it->text.size() > sys::kCnfMaxTextLength) return r.fault("menu item longer than 255 bytes");
  return true;
}

// "-", "CODE" or "CODE:TEXT".
bool item_tag(const FileReader& r, const std::string& field, sys::MenuItem* it) {
  if (field == "-") return true;
  const size_t colon = field.find(':');
  long long code = 0;
  // Only the first colon separates, so "12:a:b" is code 12 with the text "a:b". Without a colon,
  // substr(0, npos) hands over the whole field as the code.
  if (!parse_number(r, field.substr(0, colon), 0, 65535, "choice code", &code)) return false;
  it->has_tag = true;
  it->code = static_cast<uint16_t>(code);
  if (colon != std::string::npos && !unescape(r, field.substr(colon + 1), false, &it->tag_text)) return false;
  return true;
}

bool item_flags(const FileReader& r, const std::vector<std::string>& f, size_t from, sys::MenuItem* it) {
  // Needs item_text to have run, since the text's length in bytes is the starting width. A width=
  // flag can keep or raise it: for "Exit", width=10 gives 10 and width=3 is refused.
  it->width = static_cast<uint16_t>(it->text.size());
  for (size_t i = from; i < f.size(); ++i) {
    if (f[i] == "off") {
      it->unavailable = true;
    } else if (f[i].rfind("width=", 0) == 0) {
      long long w = 0;
      if (!parse_number(r, f[i].substr(6), 1, 255, "item width", &w)) return false;
      if (static_cast<size_t>(w) < it->text.size()) return r.fault("item \"" + it->text + "\" is wider than its width " + f[i].substr(6));
      it->width = static_cast<uint16_t>(w);
    } else {
      return r.fault("unknown item flag \"" + f[i] + "\"");
    }
  }
  return true;
}

// The cast matters because toupper is undefined for negative values other than EOF, and a plain
// char above 0x7F may be negative.
int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

// Checks a complete menu and turns it into its tree: the top table last,
// submenu names into table numbers.
bool finish_menu(FileReader& r, MenuDraft& d, CnfSource* src) {
  // Reached at the first menu row, when no earlier menu waits to be finished, and at the end of a
  // file without menus.
  if (d.number < 0) return true;
  r.line = d.line;
  int top = -1;
  for (size_t t = 0; t < d.names.size(); ++t)
    if (d.names[t] == kTopTable) top = static_cast<int>(t);
  if (top < 0) return r.fault("menu " + std::to_string(d.number) + " has no \"top\" table");
  // Table numbers: the submenus in source order, then the top table.
  std::map<std::string, uint16_t> number_of;
  // With the tables "file", "top" and "edit" in that order, file becomes 0, edit 1 and top 2. The
  // loop that fills tree.tables below must keep this same order, or the submenu numbers would
  // point at the wrong tables.
  uint16_t next = 0;
  for (size_t t = 0; t < d.names.size(); ++t)
    if (static_cast<int>(t) != top) number_of[d.names[t]] = next++;
  // Lives outside the table loop, so a choice code must be unique in the whole menu; hot_of starts
  // anew for each table, so two tables may use the same hot letter.
  std::map<uint16_t, int> code_line;
  sys::MenuTree tree;
  tree.number = static_cast<uint16_t>(d.number);
  for (size_t t = 0; t < d.tables.size(); ++t) {
    sys::MenuTable& table = d.tables[t];
    std::map<int, std::string> hot_of;
    for (size_t i = 0; i < table.items.size(); ++i) {
      sys::MenuItem& it = table.items[i];
      // Moves the reader back to the item's own row, so a fault found only now still names the
      // right line.
      r.line = d.item_lines[t][i];
      const std::string& opens = d.opens[t][i];
      if (!opens.empty()) {
        if (opens == kTopTable) return r.fault("an item cannot open the \"top\" table");
        auto at = number_of.find(opens);
        if (at == number_of.end()) return r.fault("no table \"" + opens + "\" in menu " + std::to_string(d.number));
        it.submenu = at->second;
      }
      if (it.separator) continue;
      if (it.hot >= 0) {
        // Compared in upper case, so "~Save" and "re~set" in one table clash on S.
        const int h = upper(it.text[static_cast<size_t>(it.hot)]);
        auto [seen, fresh] = hot_of.emplace(h, it.text);
        if (!fresh) return r.fault("hot letter of \"" + it.text + "\" already marks \"" + seen->second + "\"");
      }
      if (it.has_tag) {
        auto [seen, fresh] = code_line.emplace(it.code, r.line);
        if (!fresh)
          return r.fault("choice code " + std::to_string(it.code) + " already used on line " +
                         std::to_string(seen->second));
      }
    }
    r.line = d.table_lines[t];
    // The default item counts from 0, so a table of three items accepts 0 to 2. A table without
    // items has nothing to index and skips both checks.
    if (!table.items.empty()) {
      if (table.default_item >= table.items.size()) return r.fault("default item past the table's items");
      if (table.items[table.default_item].separator) return r.fault("the default item is a separator");
    }
  }
  for (size_t t = 0; t < d.tables.size(); ++t)
    if (static_cast<int>(t) != top) tree.tables.push_back(d.tables[t]);
  tree.tables.push_back(d.tables[static_cast<size_t>(top)]);
  // Encoded here only to learn its size; 65535 bytes is the largest that passes.
  if (sys::menu_resource_encode(tree).size() > 0xFFFF) return r.fault("menu " + std::to_string(d.number) + " is larger than 64 KB");
  src->menus.push_back(std::move(tree));
  // Puts the number back to -1 and empties the lists, so the next menu inherits no tables from
  // this one.
  d = MenuDraft{};
  return true;
}

}  // namespace

// A menu has no closing row: it is complete when the next menu row or the end of the file arrives,
// so finish_menu is called in both places. Rows between add to the draft, items and separators to
// the table begun last.
bool read_menus(const fs::path& dir, CnfSource* src, std::string* error) {
  FileReader r;
  if (!open_file(dir, "menus.tsv", &r, error)) return false;
  std::set<int> seen;
  std::vector<std::string> f;
  MenuDraft d;
  while (next_row(&r, &f)) {
    const std::string& kind = f[0];
    if (kind == "menu") {
      const int row = r.line;
      if (!finish_menu(r, d, src)) return false;
      r.line = row;  // the checks of the menu before named their own lines
      long long n = 0;
      if (!want_fields(r, f, 2) || !parse_number(r, f[1], 0, 65535, "menu number", &n)) return false;
      if (n >= kMenuSlots) return r.fault("menu number " + f[1] + " is not below 100");
      if (!seen.insert(int(n)).second) return r.fault("menu " + f[1] + " given twice");
      d.number = int(n);
      d.line = r.line;
      continue;
    }
    if (d.number < 0) return r.fault("\"" + kind + "\" before the first menu");
    if (kind == "table") {
      if (f.size() != 2 && f.size() != 3) return r.fault("expected a table's name and its default item");
      if (f[1].empty()) return r.fault("empty table name");
      for (const std::string& name : d.names)
        if (name == f[1]) return r.fault("table \"" + f[1] + "\" given twice");
      sys::MenuTable table;
      long long def = 0;
      // The value can only be checked against the table's items in finish_menu, since they follow
      // this row.
      if (f.size() == 3 && !parse_number(r, f[2], 0, 65535, "default item", &def)) return false;
      table.default_item = static_cast<uint16_t>(def);
      d.names.push_back(f[1]);
      d.tables.push_back(table);
      d.opens.emplace_back();
      d.item_lines.emplace_back();
      d.table_lines.push_back(r.line);
      continue;
    }
    if (d.tables.empty()) return r.fault("\"" + kind + "\" before the menu's first table");
    sys::MenuItem it;
    std::string opens;
    if (kind == "sep") {
      if (!want_fields(r, f, 1)) return false;
      it.separator = true;
    } else if (kind == "item") {
      if (f.size() < 5) return r.fault("an item needs its text, help line, tag and submenu");
      if (!item_text(r, f[1], &it)) return false;
      if (f[2] != "-" && !unescape(r, f[2], false, &it.help)) return false;
      if (!item_tag(r, f[3], &it) || !item_flags(r, f, 5, &it)) return false;
      if (f[4] != "-") opens = f[4];
    } else {
      return r.fault("unknown row \"" + kind + "\"");
    }
    // The item, its submenu name and its line are added together, separators included, because
    // finish_menu reads the three lists by one index.
    d.tables.back().items.push_back(it);
    d.opens.back().push_back(opens);
    d.item_lines.back().push_back(r.line);
  }
  if (!finish_menu(r, d, src)) return false;
  if (src->menus.size() > size_t(sys::kCnfMenuSizeSlots)) return r.fault("more menus than the header lists");
  return true;
}

}  // namespace resources
