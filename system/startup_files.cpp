// system/startup_files.cpp: finding the resource file <PROGRAM>.CNF and the
// text settings file <PROGRAM>.S before anything else is set up.
//
// Search order: the directory given to -F (or -S) as a separate argument;
// else the current directory, then the directories listed in <PROGRAM>CNF
// (or <PROGRAM>SET), or, when that variable is not set, those of PATH.
#include <string>

#include "platform/paths.h"
#include "platform/process.h"
#include "system/startup.h"

namespace sys {

namespace {

struct StartupFileRow { int kind; const char* extension; const char* list_suffix; const char* switch_name; };
constexpr StartupFileRow kStartupFiles[] = {
  // kind            file          list variable  switch
  {kResourceFile,    ".CNF",       "CNF",         "F"},
  {kSettingsFile,    ".S",         "SET",         "S"},
};

const StartupFileRow* startup_file_row(int kind) {
  for (const auto& row : kStartupFiles)
    if (row.kind == kind) return &row;
  return nullptr;
}

// A directory given by the user joined with the file name; a directory that
// already ends with a separator or a drive colon takes none.
std::string join_dir(std::string_view dir, std::string_view file) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/' && out.back() != '\\' && out.back() != ':') out += '/';
  out += file;
  return out;
}

bool is_plain_file(const std::string& dos_name) {
  return platform::path_exists(dos_name) && !platform::is_directory(dos_name);
}

// 1 with the full path, or kStartupFileTooLong when it cannot be held.
int found(const std::string& dos_name, std::string* out) {
  *out = platform::full_path(dos_name);
  return platform::check_path_fits(*out, kDirRecordLimit).ok() ? 1 : kStartupFileTooLong;
}

}  // namespace

int find_startup_file(int kind, std::string* out) {
  const StartupFileRow* row = startup_file_row(kind);
  if (!row) { out->clear(); return -1; }
  const std::string file = program_name() + row->extension;

  if (const char* dir = switch_value(row->switch_name, true)) return found(join_dir(dir, file), out);

  if (is_plain_file(file)) return found(file, out);

  const char* list = platform::env_value(program_name() + row->list_suffix);
  if (!list) list = platform::env_value("PATH");
  if (list) {
    bool more = true;
    for (size_t i = 0; more; ++i) {
      std::string dir = platform::env_list_item(list, i, &more);
      if (dir.empty()) continue;  // an empty PATH element is not the current directory here
      std::string candidate = join_dir(dir, file);
      if (is_plain_file(candidate)) return found(candidate, out);
    }
  }
  *out = file;
  return -1;
}

}  // namespace sys
