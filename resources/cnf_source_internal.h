// resources/cnf_source_internal.h: the row reader the builder's source
// readers share (format: resources/README.md).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace resources {

// One source file being read, row by row.
struct FileReader {
  std::string name;                // as it appears in messages
  std::vector<std::string> lines;
  size_t next = 0;
  int line = 0;                    // the number of the row being read
  std::string* error = nullptr;

  bool fault(const std::string& what) const {
    *error = name + ":" + std::to_string(line) + ": " + what;
    return false;
  }
};

bool open_file(const std::filesystem::path& dir, const std::string& name, FileReader* r, std::string* error);
// The next row that is neither blank nor a comment, split at tabs.
bool next_row(FileReader* r, std::vector<std::string>* fields);
bool want_fields(const FileReader& r, const std::vector<std::string>& f, size_t n);
// A decimal or 0x-hexadecimal whole number within [lo, hi].
bool parse_number(const FileReader& r, const std::string& text, long long lo, long long hi, const char* what,
                  long long* out);

// Undoes the escapes \\ \t \n \xHH; a NUL is refused unless allow_nul.
bool unescape(const FileReader& r, const std::string& text, bool allow_nul, std::string* out);

// menus.tsv into src->menus.
struct CnfSource;
bool read_menus(const std::filesystem::path& dir, CnfSource* src, std::string* error);
// builtins.tsv into src->builtins.
struct CnfSource;
bool read_builtins(const std::filesystem::path& dir, CnfSource* src, std::string* error);
// reserved.tsv and keywords.tsv into src->reserved and src->keywords.
bool read_keywords(const std::filesystem::path& dir, CnfSource* src, std::string* error);

}  // namespace resources
