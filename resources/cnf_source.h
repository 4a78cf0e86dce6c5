// resources/cnf_source.h: the readable text source of the system resource
// file, as the builder holds it after reading. The source format is written
// in resources/README.md; the file layout in system/cnf_format.h.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "system/menu_resource.h"

namespace resources {

// Where a row came from, for "file:line: ..." messages.
struct SourcePlace {
  std::string file;  // the name within the source directory
  int line = 0;
};

struct ParamRow {       // params.tsv: one parameter word and its settings item
  std::string name;     // item name (row 0: the environment prefix, may be empty)
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  uint32_t value = 0;   // the word's default
  bool given = false;
};

struct MessageRow {     // messages*.tsv
  int klass = 2;        // message class (1-8, 10, 11)
  int16_t error_code = 0;
  std::string text;
  SourcePlace place;
};

struct ConfigField {    // config.tsv: one named field of the configuration record
  size_t offset = 0;
  std::vector<uint8_t> bytes;
  std::string name;
  SourcePlace place;
};

struct BuiltinRow {     // builtins.tsv: one built-in function name
  std::string name;     // upper case letters and digits
  int number = 0;       // built-in number 0..178
  SourcePlace place;
};

struct KeywordRow {     // keywords.tsv: one keyword record
  std::string name;     // upper case
  int klass = 0;        // how the statement compiles (see README.md)
  int opcode = 0;
  int value = 0;        // statement entry or key code; for lists and descriptors set by the builder
  std::vector<uint8_t> arguments;  // descriptors (2 bytes each) or reserved-word numbers
  bool has_arguments = false;      // value is the offset of arguments in the pool
};

struct CnfSource {
  std::vector<ParamRow> params;                  // exactly kParamWords rows, by word
  std::map<int, std::string> startup;            // start-up messages (entry 8)
  std::map<int, MessageRow> messages;            // numbered messages (entry 29)
  std::map<int, std::string> numbered_texts;     // entry 31
  std::map<int, std::string> pool_texts;         // entry 30
  std::map<int, std::string> choices;            // entry 26
  std::vector<ConfigField> config;               // entry 25
  std::vector<sys::MenuTree> menus;              // entry 27, in source order
  std::vector<BuiltinRow> builtins;             // entry 2, sorted by name
  std::map<int, std::string> reserved;           // entry 3: reserved words by number
  std::vector<KeywordRow> keywords;              // entry 3, sorted by name
  std::vector<uint8_t> collation;                // entry 4: the four sets, in the order ascii, intl, swedfin, nordan40
};

constexpr int kParamWords = 60;

// Reads every source file of dir into src. On a fault answers false with
// "file:line: what" (or "dir: what") in *error.
bool source_read_dir(const std::string& dir, CnfSource* src, std::string* error);

// Turns the source into the bytes of the resource file; false with *error
// when the whole cannot be encoded (a pool past its 64 KB offsets ...).
bool cnf_assemble(const CnfSource& src, std::vector<uint8_t>* image, std::string* error);

}  // namespace resources
