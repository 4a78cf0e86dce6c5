// system/config_layout.h: the byte layout of the configuration record (entry 25
// of the resource file, 1,326 bytes): the one table of its fields. The window
// kernel reads the record by these offsets; the resource builder refuses a
// row of resources/src/config.tsv whose name, offset or size is not a row of
// kConfigFields; resources/README.md points here. Bytes no row names are spare
// and are 0 in the file.
//
// | offset  | size | field |
// | 0, 1    | 1    | screen driver variant, screen-lines code (0, 1: 25 lines, 2: 43, 3: 50) |
// | 2-12    | 1    | working colours (2, 3, 5, 6, 7, 9, 10, 11, 12: copies of bytes 59, 62, 65, 66, 35, 37, 26, 36, 21) |
// | 4       | 1    | shadows on (1) or off (0) |
// | 8       | 1    | the default attribute |
// | 13, 14  | 1    | UI mode (0 COMPATIBLE, 1 STANDARD, 3 FULLSCREEN), idle interval in seconds |
// | 16, 17  | 1    | date style, number punctuation |
// | 18      | 120  | colour table (22 the menu line in layout 2; 121, 127, 129 line, separator, text) |
// | 148     | 120  | monochrome colour table, copied over the colour table on a monochrome monitor |
// | 268-271 | 1    | desktop fill character, desktop fill attribute, message colour, menu-bar colour |
// | 279-284 | 6    | single-line frame set: top left, top right, bottom left, bottom right, horizontal, vertical |
// | 285-290 | 6    | double-line frame set, the same order |
// | 291-294 | 4    | arrows: up, down, left, right |
// | 295-298 | 1    | scroll-bar track, scroll-bar mark (also inside the close box), maximise glyph, restore glyph |
// | 300-305 | 1    | current-item mark, check mark, radio on, radio off, side separator, resize corner |
// | 331-332 | 1    | the two bar characters of the window kinds |
// | 342-389 | ...  | printer settings (port, page length and width, margin, form feed, pause, set-up text), import separator and delimiter |
// | 400-1015| ...  | working directory, user name, private directory, SYSTEM directory, private directory as given |
#pragma once
#include <cstdint>
#include <string_view>

namespace sys {

constexpr int kCfgDriverVariant = 0, kCfgLinesCode = 1;
constexpr int kCfgDefaultAttribute = 8;
constexpr int kCfgColourTable = 18, kColourTableSize = 120;
constexpr int kCfgMonoTable = 148;
constexpr int kCfgDesktopFillChar = 268, kCfgDesktopFillAttr = 269, kCfgMessageColour = 270, kCfgMenuBarColour = 271;
constexpr int kCfgFrameChars = 279;  // the first role of FrameChar (system/window_frame.h)
constexpr int kCfgSideSeparator = 304;
constexpr int kCfgBarChar1 = 331, kCfgBarChar2 = 332;

// One named field of the record; config.tsv rows use these names.
struct ConfigFieldInfo {
  std::string_view name;
  int offset;
  int size;
};

inline constexpr ConfigFieldInfo kConfigFields[] = {
    {"driver_variant", kCfgDriverVariant, 1},
    {"lines_code", kCfgLinesCode, 1},
    {"work_colour_from_59", 2, 1},
    {"work_colour_from_62", 3, 1},
    {"shadows_on", 4, 1},
    {"work_colour_from_65", 5, 1},
    {"work_colour_from_66", 6, 1},
    {"work_colour_from_35", 7, 1},
    {"default_attribute", kCfgDefaultAttribute, 1},
    {"work_colour_from_37", 9, 1},
    {"work_colour_from_26", 10, 1},
    {"work_colour_from_36", 11, 1},
    {"work_colour_from_21", 12, 1},
    {"ui_mode", 13, 1},
    {"idle_seconds", 14, 1},
    {"date_style", 16, 1},
    {"number_punctuation", 17, 1},
    {"colour_table", kCfgColourTable, kColourTableSize},
    {"mono_table", kCfgMonoTable, kColourTableSize},
    {"desktop_fill_char", kCfgDesktopFillChar, 1},
    {"desktop_fill_attribute", kCfgDesktopFillAttr, 1},
    {"message_colour", kCfgMessageColour, 1},
    {"menu_bar_colour", kCfgMenuBarColour, 1},
    {"frame_single", kCfgFrameChars, 6},
    {"frame_double", kCfgFrameChars + 6, 6},
    {"arrows_up_down_left_right", kCfgFrameChars + 12, 4},
    {"scroll_track", kCfgFrameChars + 16, 1},
    {"scroll_mark", kCfgFrameChars + 17, 1},
    {"maximise_glyph", kCfgFrameChars + 18, 1},
    {"restore_glyph", kCfgFrameChars + 19, 1},
    {"current_mark", 300, 1},
    {"check_mark", 301, 1},
    {"radio_on", 302, 1},
    {"radio_off", 303, 1},
    {"side_separator", kCfgSideSeparator, 1},
    {"resize_corner", 305, 1},
    {"bar_char_1", kCfgBarChar1, 1},
    {"bar_char_2", kCfgBarChar2, 1},
    {"printer_port", 342, 1},
    {"page_length", 343, 1},
    {"page_width", 344, 1},
    {"left_margin", 345, 1},
    {"form_feed", 346, 1},
    {"pause_between_pages", 347, 1},
    {"printer_setup", 348, 40},
    {"import_separator", 388, 1},
    {"import_delimiter", 389, 1},
    {"working_dir", 400, 144},
    {"user_name", 544, 40},
    {"private_dir", 584, 144},
    {"system_dir", 728, 144},
    {"private_dir_full", 872, 144},
};

// The field of that name; nullptr when the layout has none.
constexpr const ConfigFieldInfo* config_field_named(std::string_view name) {
  for (const ConfigFieldInfo& f : kConfigFields)
    if (f.name == name) return &f;
  return nullptr;
}
// Its offset, -1 for none (usable in static assertions under every build).
constexpr int config_field_offset(std::string_view name) {
  for (const ConfigFieldInfo& f : kConfigFields)
    if (f.name == name) return f.offset;
  return -1;
}

}  // namespace sys
