// storage/table_convert.h: bringing a table in the 3.5 compatible format
// (header version 4) and its family to the 4.0 standard format (version 9)
// before a restructure. The header layouts: storage/table_header.cpp; the
// conversion's own steps are tabled atop storage/table_convert.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace storage {

constexpr uint8_t kFormatVersion = 9;  // header byte 57 of new tables

// The consent dialogue's texts and its results.
constexpr const char* kConvertQuestion =
    "Your table will be converted from Compatible (3.5) to standard (4.0) file format";
constexpr const char* kCancellingOperation = "Cancelling Operation ...";
constexpr int kConvertAccepted = 1;
constexpr int kConvertDeclined = 2;
constexpr int kConvertEsc = 3;
constexpr int kConvertMenuKey = 4;
constexpr int kConvertOther = -1;
constexpr int kChoiceConvert = 32800;  // menu 83's two items
constexpr int kChoiceKeep = 32801;

// What the user did at menu 83: a menu choice (its code), Esc or the menu key.
enum class ConsentEvent : uint8_t { Choice, Cancel, MenuKey, Other };
int convert_consent_result(ConsentEvent event, int choice);

// 1 when open table t is in the current format, else 0.
int is_current_format(int16_t t);

struct ConvertReport {
  bool converted = false;       // the table was version 4 and is now version 9
  bool header_grown = false;    // the header took 2048 more bytes
  bool primary_patched = false; // the .PX header was brought along
  bool memo_deleted = false;    // a stray .MB of a table without memo fields was removed
  bool settings_patched = false;// the .SET file was brought along
  bool validity_patched = false;// the .VAL file was brought along
  int family_converted = 0;     // forms and reports brought along
  int failures = 0;             // family files that could not be converted (each leaves its file as it was)
};

// Converts the table and its family; the table is closed first. Every file
// is written under a fresh name beside it and renamed over the old one when
// whole, so a failure leaves it as it was. An enciphered table is deciphered
// on the way and enciphered again under the same key in the new layout
// before it replaces the old file. A table already in the current format is
// left alone.
platform::Status convert_table_family(std::string_view db_name, ConvertReport* out);

// After a restructure of open table old_table into new_table: the old
// table's .SET rewritten for the new structure (patched when the fields are
// the same, else rebuilt with one entry per new field). Nothing is done when
// the old table has no .SET.
platform::Status rewrite_settings_file(int16_t old_table, int16_t new_table);

// Builds a secondary index on open table t, filled from its records, and
// leaves its .X and .Y open: 0, or -1. The secondary index layer provides it.
struct NewIndex;
using IndexBuilder = int (*)(int16_t t, const NewIndex& ix, int16_t* x, int16_t* y);

// After a restructure of old_table into new_table: each old index is made
// again on the new table over the fields that still exist (renamed[i] is old
// field i + 1's name after the restructure, empty when it was dropped), its
// new files take the old table's name, and an index none of whose fields
// remain is deleted. The old table's descriptors are freed either way.
platform::Status rebuild_secondary_indexes(int16_t old_table, int16_t new_table,
                                           const std::vector<std::string>& renamed, IndexBuilder build);

}  // namespace storage
