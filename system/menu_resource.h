// system/menu_resource.h: the layout of one menu resource of the resource
// file (entry 27), shared by the builder that writes it, the loader that
// checks it and the menu engine that reads its items.
//
// All numbers are little-endian 16-bit words.
//
// Menu resource:
//   word         meaning
//   0            menu number (0xFFFF: not in use as a bar)
//   1            not read (written 0)
//   2            n, the number of submenu tables
//   3 .. n + 3   byte offsets, from the resource's start, of the n + 1 item
//                tables: 0 .. n - 1 the submenus, n the menu's own top table
//
// Item table (c items; "texts" is the table's start + 10 x (c + 1)):
//   word         meaning
//   0            c
//   1            default item (0-based: the one highlighted first)
//   2 .. 4       not read (written 0)
//   5 + 2i       offset of item i's text from texts, 0xFFFE a separator
//   6 + 2i       item i's width
//   5 + 2c + i   offset of item i's help line, 0xFFFE a separator
//   5 + 3c + i   offset of item i's tag, 0xFFFE a separator, 0xFFFF no tag
//   5 + 4c + i   item i's action word: bit 15 unavailable; bits 0-14 the
//                submenu's table number, 0x7FFF none
//   then the texts: an item text, a NUL, one '0' or '1' per character of
//   the text (the first '1' marks the hot letter) and a NUL; a help line and
//   a NUL; a tag: its word (the choice code, menu x 400 + item for the
//   system's own menus) then its text and a NUL.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace sys {

constexpr uint16_t kMenuSeparatorOffset = 0xFFFE;
constexpr uint16_t kMenuNoTag = 0xFFFF;
constexpr uint16_t kMenuUnavailableBit = 0x8000;
constexpr uint16_t kMenuNoSubmenu = 0x7FFF;
constexpr uint16_t kMenuNotABar = 0xFFFF;
constexpr int kMenuChoiceFactor = 400;        // choice code = menu x 400 + item

struct MenuItem {
  bool separator = false;
  std::string text;          // as shown
  int hot = -1;              // index in text of the hot letter; -1 none
  uint16_t width = 0;
  std::string help;
  bool has_tag = false;
  uint16_t code = 0;         // the tag's choice code
  std::string tag_text;      // the tag's text after its code
  bool unavailable = false;
  uint16_t submenu = kMenuNoSubmenu;  // table number
};

struct MenuTable {
  uint16_t default_item = 0;
  std::vector<MenuItem> items;
};

struct MenuTree {
  uint16_t number = 0;
  std::vector<MenuTable> tables;  // the submenus, then the top table last
};

// The resource's bytes for a tree (the builder's side).
std::vector<uint8_t> menu_resource_encode(const MenuTree& tree);
// Reads and checks a resource: every offset, count, text, mask and tag within
// its bytes, every submenu a table of the resource; Code::Corrupt with the
// reason otherwise.
platform::Status menu_resource_decode(const uint8_t* bytes, size_t size, MenuTree* tree);

// Direct reads of a checked resource, as the menu engine makes them.
int menu_resource_table_count(const std::vector<uint8_t>& res);  // n + 1; 0 when empty
// Item table t's item count; -1 when there is no such table.
int menu_resource_item_count(const std::vector<uint8_t>& res, int table);
// One item of table t; false when there is no such item.
bool menu_resource_item(const std::vector<uint8_t>& res, int table, int item, MenuItem* out);
// Table t's default item; -1 when there is no such table.
int menu_resource_default(const std::vector<uint8_t>& res, int table);
// The writes the menu engine makes in a checked resource: a table's default
// item, an item's action word. False, with nothing written, when there is no
// such table or item.
bool menu_resource_set_default(std::vector<uint8_t>* res, int table, int item);
bool menu_resource_set_action(std::vector<uint8_t>* res, int table, int item, uint16_t action);

}  // namespace sys
