// compiler/keywords.h: the keyword vocabulary of resource entry 3 (keyword
// records, reserved words, argument descriptors) and the key names built
// from it. The entry's layout is atop compiler/keywords.cpp.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace compiler {

constexpr int kNoKeyword = 500;
constexpr int kMaxKeywords = 500;
constexpr int kReservedWords = 241;  // 0..240
constexpr size_t kKeyNameEntries = 288;

struct KeywordRecord {
  std::string name;    // upper case
  uint8_t opcode = 0;  // the statement opcode
  uint8_t klass = 0;   // how the statement compiles
  uint16_t value = 0;  // statement table entry (classes 0-15), key code (16-47) or argument offset
};

struct KeywordTable {
  std::vector<KeywordRecord> records;   // sorted by name
  unsigned first_letter = 1;            // the first-letter index covers first..last
  unsigned last_letter = 0;
  std::vector<uint16_t> first_record;   // per letter: first record, FFFFh none
  std::vector<std::string> reserved;    // reserved words by number
  std::vector<uint8_t> arguments;       // descriptors and reserved-word lists, by byte offset
  std::vector<int16_t> key_names;       // 288 entries: a record number, -1 none
};

platform::Status keyword_table_decode(std::span<const uint8_t> bytes, KeywordTable* out);

struct KeywordSource {
  std::string_view name;
  uint8_t opcode, klass;
  uint16_t value;
};
// A table from records (any order), reserved words by number and the
// argument pool; sorts, indexes and builds the key names.
platform::Status keyword_table_from_list(std::span<const KeywordSource> records,
                                         std::span<const std::string_view> reserved, std::vector<uint8_t> arguments,
                                         KeywordTable* out);

// The record number of an upper-case word, kNoKeyword when none.
int keyword_lookup(const KeywordTable& table, std::string_view word);
// "" for a number without a name.
std::string_view reserved_word_name(const KeywordTable& table, int n);

// Entries 1-31: the one-byte key codes; 32 + n: the extended key -n.
void build_key_name_index(KeywordTable* table);
// F1-F10 -59..-68, F11-F40 -84..-113; other names through the key records
// (classes 16 to 47); 0 for none.
int key_code_from_name(const KeywordTable& table, std::string_view name);
// "" when the code has no name.
std::string_view key_name_from_code(const KeywordTable& table, int code);

}  // namespace compiler
