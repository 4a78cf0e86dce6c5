// system/cnf.h: the system resource file <PROGRAM>.CNF: its header check, the
// entry directory and the tables loaded from it. The container layout is
// written atop system/cnf_format.h; the text source it is built from is
// described in resources/README.md.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace sys {

constexpr int kCnfParameterWords = 60;       // the first 240 bytes of entry 1
constexpr int kCnfConfigRecordSize = 1326;   // entry 25
constexpr int kCnfMenuSlots = 100;           // menu_resources, by menu number
constexpr int kCnfMessageFallback = 295;     // shown for a number past the table

// A settings item of entry 1: the limits of its parameter word and its name.
struct CnfSettingsItem {
  uint32_t minimum = 0;  // the word is clamped to [minimum, maximum]
  uint32_t maximum = 0;
  char name[11] = {};    // up to 10 characters, NUL-padded in the file; item 0: the environment prefix
};

// One loaded text table (entries 8, 29, 30, 31): unscrambled texts by number.
struct CnfTextTable {
  std::vector<std::string> texts;  // text n at index n; set by cnf_load_tables
};

// Everything read from the resource file; part of SystemState. Filled by
// cnf_open and cnf_load_tables, emptied by cnf_close; read by the text and
// parameter accessors below.
struct CnfTables {
  std::string path;                          // the file opened by cnf_open (its name in messages)
  int fd = -1;                               // kept open for the run (start-up messages, entries 5, 23, 24)
  std::vector<uint8_t> image;                // the whole file, when opened from memory (cnf_open_memory)
  bool from_memory = false;                  // true: reads come from image, not fd
  uint64_t file_size = 0;                    // bytes in the file or image
  std::vector<uint8_t> header;               // the 1,270 header bytes as last read
  std::vector<uint8_t> parameter_block;      // entry 1: L bytes, the first 240 are 60 u32 words
  std::vector<CnfSettingsItem> items;        // entry 1: the settings items; item i owns word i
  uint8_t config_record[kCnfConfigRecordSize] = {};  // entry 25 as read (the live copy lives with its users)
  uint32_t startup_messages_offset = 0;      // entry 8: file offset of the text table
  uint16_t startup_message_count = 0;        // entry 8: its count; the texts are read on demand
  std::vector<uint8_t> function_table;       // entry 2 as read, checked
  std::vector<uint8_t> keyword_table;        // entry 3 as read, checked
  std::vector<uint8_t> collation_set;        // entry 4: the 1,536-byte set of the sort order
  std::vector<std::string> choice_texts;     // entry 26
  std::vector<uint8_t> menu_resources[kCnfMenuSlots];  // entry 27 by menu number, checked; empty when none
  int menu_bar_number = 0;                   // 1 once the menus are loaded
  int collation_set_index = 0;               // which of the four sets of entry 4 was taken
  std::vector<std::string> texts28;          // entry 28 (loaded only)
  std::vector<int16_t> message_error_codes;  // entry 29
  std::vector<uint8_t> message_classes;      // entry 29
  CnfTextTable messages;                     // entry 29
  CnfTextTable text_pool;                    // entry 30
  CnfTextTable numbered_texts;               // entry 31
  std::vector<std::string> temp_table_names; // names of the fixed temporary tables, from "*" start-up messages
  uint32_t entry23_offset = 0, entry23_size = 0;  // graph renderer data, read on demand
  uint32_t entry24_offset = 0, entry24_size = 0;  // the same for entry 24
  std::string pending_detail;                // appended as " : detail" to the next text fetched
};

// Opens the file read-only (kept open), checks the header, reads entry 1,
// entry 25 and the start-up message index. A failed check answers
// Code::Corrupt with the check's own text; the caller refuses the file
// ("Invalid CNF file : "). The settings are applied by the caller
// (apply_settings) once this has succeeded.
platform::Status cnf_open(const std::string& path);
// The same checks and loads on a file image held in memory; name stands for
// the file name. Used by tests and the fuzz target.
platform::Status cnf_open_memory(std::vector<uint8_t> image, const std::string& name);
// Entries 2, 3, 4, 26, 27, 28, 29, 30 and 31 in that order, the star names
// and the offsets of 23 and 24. The collation set follows sort_code and the
// ascii flag at parameter offset 192 (cnf_collation_set_index).
platform::Status cnf_load_tables(int sort_code);
void cnf_close();

// Which set of entry 4 a sort order takes: ascii and any code but 0-4 the
// first; below 3 the second, 3 the third, 4 the fourth.
int cnf_collation_set_index(bool ascii, int sort_code);

// Offset and size of entry n in bank 0 (entries above 24 are banked), from
// the header as last read; false for no such entry.
bool cnf_entry_location(int n, uint32_t* offset, uint32_t* size);
// The same after rereading the header from the file (the screen-driver
// loader's way); false when the reread header no longer passes its checks.
bool cnf_entry_offset(int n, uint32_t* offset, uint32_t* size);
// Reads size bytes at a file offset of the open resource file.
platform::Status cnf_read_at(uint64_t offset, size_t size, std::vector<uint8_t>* out);

// Texts; a pending detail is appended to the next one fetched (start-up
// message, message or numbered text), then cleared.
std::string startup_message_text(int n);  // read from the file; "" past the table
int startup_message_count();
// Entry 29; numbers past the table give message 295. Before the table is
// loaded the text is read from the file ("" when it cannot be).
std::string message_text(int n);
std::string numbered_text(int n);     // entry 31; "" past the table
std::string_view cnf_text_entry(int n);  // entry 30, not copied
int message_class(int n);
int message_error_code(int n);
int message_count();
void cnf_set_pending_detail(std::string_view detail);

// The 32-bit word at a byte offset of the live parameter block, read as
// little-endian (0 past its end).
uint32_t param_word(unsigned offset);
void set_param_word(unsigned offset, uint32_t value);

}  // namespace sys
