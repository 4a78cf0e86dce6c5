// compiler/builtin_names.h: the built-in function names of resource entry 2
// and the fixed map from built-in number to expression opcode. The entry's
// layout is atop compiler/builtin_names.cpp.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace compiler {

constexpr int kBuiltinCount = 179;

struct BuiltinNames {
  struct Record {
    std::string name;  // upper case
    uint8_t number;    // built-in number 0..178
  };
  std::vector<Record> records;  // sorted by name
  uint8_t first_letter = 1;     // the first-letter index covers first..last
  uint8_t last_letter = 0;
  std::vector<uint8_t> first_record;  // per letter: first record, 255 none
};

// The expression opcode of built-in number n (0..178).
uint8_t builtin_opcode(int number);

// Reads entry 2. Each damaged part has its own failure text.
platform::Status builtin_names_decode(std::span<const uint8_t> bytes, BuiltinNames* out);

// Builds the table from (name, number) pairs: names are upper-cased and
// sorted and the first-letter index is made. Used for vocabularies built in
// memory.
platform::Status builtin_names_from_list(std::span<const std::pair<std::string_view, int>> names,
                                         BuiltinNames* out);

// The record index of an upper-case word, or -1: the walk of the first-letter
// index and the sorted records.
int builtin_names_find(const BuiltinNames& table, std::string_view word);

}  // namespace compiler
