// views/image_settings.h: a table's image settings file (.set): the look of
// its table view kept between sessions (column order, places, widths and
// formats, the preferred form, the view index, the highlight colours). Byte
// layout: storage/set_file_layout.h, shared with the rewrite after a
// restructure.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "views/images.h"

namespace views {

// What a settings file holds, as the reader and the writer see it.
struct SetFileContents {
  uint8_t stamp = 0;             // byte 46 of the table header when kept
  uint8_t writer = 0;            // 0 the table view, 7 the rewrite after a conversion
  int form_number = 0;           // the preferred form; 0 none
  uint8_t record_highlight = 0;  // 0 none
  uint8_t field_highlight = 0;   // 0 none
  bool has_index = false;        // a view index is named
  std::string index_name;        // its name (up to the NUL of the 80-byte area)
  std::vector<ImageColumn> columns;  // n + 1 entries; field numbers from 1 as in memory
};

// Why a file was refused: the message shown (with the file's name) and a
// fixed text for each distinct fault. message 0: accepted.
struct SetRefusal {
  int message = 0;
  const char* what = "";
  bool ok() const { return message == 0; }
};

// Decodes a whole file for a table of field_count fields. A file shorter than
// its parts (687 header, 688 columns or index name), a column naming a field
// above n + 1 (485), an index-name offset other than 0 or the end of the
// column records, or an index name without its NUL (688) is refused; nothing
// past the given bytes is read.
SetRefusal set_file_decode(std::span<const uint8_t> bytes, int field_count, SetFileContents* out);
// The file's bytes for a table of field_count fields (columns.size() must be
// field_count + 1); shown_name is cut to its 10 bytes.
std::vector<uint8_t> set_file_encode(const SetFileContents& s, std::string_view shown_name, int field_count);

// The settings file of an open table: its full name with the extension
// replaced by ".set"; empty for a table whose name does not end in ".DB"
// (any case) or whose name would not fit.
std::string settings_file_name(int16_t table);

// load_image_settings results besides 0.
constexpr int kSettingsNoMemory = -1;

// Builds the image's column array: from the table's settings file when it
// exists and fits the table, else the default layout (a refused file is
// named in its message first). 0, or -1 (a field type the view cannot show).
int load_image_settings(int image);

// keep_image_settings results (the Image menu reports them).
constexpr int kKeepDone = 0;
constexpr int kKeepCannotCreate = 70;
constexpr int kKeepWriteFailed = -1;
// Writes the image's settings file: the new content goes to a fresh name
// beside it and is renamed into place, so the old file stays whole until the
// new one is complete. REQUIRES: the caller holds a full lock on the table.
int keep_image_settings(int image);

}  // namespace views
