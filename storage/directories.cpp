// storage/directories.cpp: the working and private directories, the engine's
// full paths of names, display forms, and the fixed temporary tables. Naming
// rules only; the state is DirectoryState (storage/directories.h).
//
// On Linux the directory parts of a path keep the case they have on disk
// (directories are case-sensitive and two may differ only in case); only the
// file-name part is upper-cased, as the engine's names always were.
#include "storage/directories.h"

#include <strings.h>

#include <cctype>
#include <string>

#include "platform/files.h"
#include "platform/locks.h"
#include "platform/paths.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"
#include "system/cnf.h"
#include "system/system_state.h"

namespace storage {

namespace {

DirectoryState& dirs() { return storage_state().dirs; }

// The sizes are compared first, so strncasecmp never reads past the end of either view; a view
// need not end in NUL.
bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Both views must hold at least n characters, so a name shorter than the prefix asked for fails
// instead of being read beyond its end.
bool iprefix(std::string_view s, std::string_view prefix, size_t n) {
  return s.size() >= n && prefix.size() >= n && ::strncasecmp(s.data(), prefix.data(), n) == 0;
}

// An empty text counts as all digits. fixed_temp_test relies on this to accept a name that has
// nothing after its prefix.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string with_separator(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

// Cuts the file part off by length, so the result keeps its trailing separator and can be compared
// directly with working_dir and private_dir.
std::string dir_part(std::string_view full) {
  return std::string(full.substr(0, full.size() - platform::path_file_part(full).size()));
}

// The directory made full (existing case kept) with its trailing separator,
// or empty when it is no directory or too long for its record.
std::string full_directory(std::string_view name) {
  if (name.empty()) return {};
  std::string p = with_separator(platform::full_path(name));
  // The size includes the separator: 149 characters pass and 150 are refused, which leaves room
  // for the NUL.
  if (!platform::is_directory(p) || p.size() >= kDirSize) return {};
  return p;
}

}  // namespace

// The order matters: the start directory is read and both names are made full before
// change_directory runs, so a relative name is not resolved against the new working directory. A
// failure over the private directory returns before working_dir is touched.
int set_up_directories(std::string_view working, std::string_view private_dir) {
  DirectoryState& d = dirs();
  d.start_dir = platform::current_directory();
  if (d.start_dir.size() >= kStartDirSize) d.start_dir.clear();  // refused, not cut: nothing to return to
  if (private_dir.empty()) {
    std::string made;
    if (platform::dos_make_private_directory(&made) != 0) return 17;
    d.private_dir = full_directory(made);
    d.private_dir_made = !d.private_dir.empty();
  } else {
    d.private_dir = full_directory(private_dir);
  }
  if (d.private_dir.empty()) return 17;
  // The default is the current directory itself: a start directory too long
  // for its own record may still fit the working directory's.
  d.working_dir = full_directory(working.empty() ? platform::current_directory() : std::string(working));
  if (d.working_dir.empty()) return 3;
  if (!platform::change_directory(d.working_dir).ok()) return 3;
  return 0;
}

int hold_private_directory() {
  DirectoryState& d = dirs();
  // A run that already has its hold keeps it, so calling this again is harmless.
  if (d.private_hold >= 0) return 0;
  const int h = platform::file_hold(d.private_dir + kPrivateHoldName);
  if (h < 0) {
    d.private_dir.clear();
    d.private_dir_made = false;
    return 17;
  }
  d.private_hold = h;
  return 0;
}

void forget_private_directory() {
  DirectoryState& d = dirs();
  // The release needs the path of the hold file, so it must come before private_dir is cleared.
  platform::file_hold_release(d.private_hold, d.private_dir + kPrivateHoldName);
  d.private_hold = -1;
  d.private_dir.clear();
  d.private_dir_made = false;
}

void storage_setup(const StorageSetup& setup) {
  DirectoryState& d = dirs();
  const sys::CnfTables& cnf = sys::system_state().cnf;
  const std::vector<std::string>& names = setup.temp_names.empty() ? cnf.temp_table_names : setup.temp_names;
  d.temp_names.clear();
  // Names are kept in upper case and cut to 9 characters, one less than kTempNameSize.
  for (const std::string& n : names) d.temp_names.push_back(platform::upper_case(n.substr(0, kTempNameSize - 1)));
  // Counted before temp_name_add can lengthen the list; is_fixed_temp_table_fixed_only depends on
  // this number to leave later names out.
  d.fixed_temp_count = static_cast<int>(d.temp_names.size());
  d.temp_base = -1;
  if (const EditorSessionHooks& ed = storage_state().editor; ed.allocate) ed.allocate(setup.editor_sessions, setup.integrated);
  d.setup_done = true;
}

void storage_collation_setup(const StorageSetup& setup) {
  const std::vector<uint8_t>& set = sys::system_state().cnf.collation_set;
  // A missing or damaged set falls back to the built-in tables of the order.
  (void)collation_install(setup.sort_ascii, setup.sort_code, set.empty() ? nullptr : set.data(), set.size());
}

void storage_sort_settings(StorageSetup* setup) {
  constexpr unsigned kSortCodeWord = 188, kAsciiSortWord = 192;
  setup->sort_code = static_cast<uint8_t>(sys::param_word(kSortCodeWord));
  setup->sort_ascii = sys::param_word(kAsciiSortWord) != 0;
}

int temp_name_add(std::string_view name) {
  DirectoryState& d = dirs();
  // The fixed names count towards the 40 as well, so the room for added names is what they leave.
  if (static_cast<int>(d.temp_names.size()) >= kTempNameCapacity) {
    storage_message(625);
    return -1;
  }
  // Only the first addition records the base. With 12 names in the list, two additions leave
  // temp_base at 12 and the size at 14, and temp_names_cut_to_base goes back to 12.
  if (d.temp_base < 0) d.temp_base = static_cast<int>(d.temp_names.size());
  d.temp_names.push_back(platform::upper_case(name.substr(0, kTempNameSize - 1)));
  return 0;
}

void temp_names_cut_to_base() {
  DirectoryState& d = dirs();
  // The upper bound keeps resize from growing the list with empty names; a base of -1 means
  // nothing was added, so nothing is cut.
  if (d.temp_base >= 0 && d.temp_base <= static_cast<int>(d.temp_names.size())) d.temp_names.resize(size_t(d.temp_base));
  d.temp_base = -1;
}

// Takes the extension with or without its leading dot and in either case.
int is_table_family_extension(std::string_view ext) {
  std::string_view bare = (!ext.empty() && ext[0] == '.') ? ext.substr(1) : ext;
  for (const char* e : {"DB", "MB", "PX", "SET", "VAL"})
    if (iequal(bare, e)) return 1;
  if (bare.empty()) return 0;
  char k = static_cast<char>(std::toupper(static_cast<unsigned char>(bare[0])));
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (k == 'X' || k == 'Y') {
    if (bare.size() != 3) return 0;
    char t = static_cast<char>(std::toupper(static_cast<unsigned char>(bare[1])));
    // The second character may be a hex digit or a letter G to Z, the third must be a hex digit:
    // "XG0" and "Y3F" belong to the family, "XGG" does not.
    return ((t >= 'G' && t <= 'Z') || hex(t)) && hex(bare[2]) ? 1 : 0;
  }
  if (k == 'F' || k == 'R') {
    if (bare.size() == 1) return 1;
    // A number after F or R cannot start with zero: "F1" and "R12" pass, "F0" and "F123" do not.
    return (bare[1] >= '1' && bare[1] <= '9') && bare.size() <= 3 ? 1 : 0;
  }
  return 0;
}

namespace {

// The first two names also match in numbered form, by their first 5 or 7 characters followed by
// digits only; if the first name were "ABCDE", "abcde12" would match and "abcdex" would not. The
// other names must match whole, apart from case.
int fixed_temp_test(std::string_view name, size_t count) {
  const DirectoryState& d = dirs();
  std::string bare(platform::path_base_name(name));
  // Keeps the indexes below inside the list, whatever count the caller passes.
  count = std::min(count, d.temp_names.size());
  if (count >= 1 && d.temp_names[0].size() >= 5 && iprefix(bare, d.temp_names[0], 5) && all_digits(std::string_view(bare).substr(5)))
    return 1;
  if (count >= 2 && d.temp_names[1].size() >= 7 && iprefix(bare, d.temp_names[1], 7) && all_digits(std::string_view(bare).substr(7)))
    return 1;
  for (size_t i = 0; i < count; ++i)
    if (iequal(bare, d.temp_names[i])) return 1;
  return 0;
}

}  // namespace

int is_fixed_temp_table(std::string_view name) { return fixed_temp_test(name, dirs().temp_names.size()); }
int is_fixed_temp_table_fixed_only(std::string_view name) {
  return fixed_temp_test(name, static_cast<size_t>(dirs().fixed_temp_count));
}

std::string private_path(std::string_view name) {
  if (name.empty()) return {};
  std::string full = platform::full_path(name);
  std::string file(platform::path_file_part(full));
  if (file.empty()) return {};
  std::string ext(platform::path_extension(file));
  if (ext.empty()) {
    // A name ending in a dot gets only the letters, so "ORDERS." and "ORDERS" both become
    // "ORDERS.DB".
    file += (file.back() == '.') ? "DB" : ".DB";
    ext = "DB";
  }
  std::string dir = dir_part(full);
  const DirectoryState& d = dirs();
  // Both sides end in a separator and are compared with case, as directories differing only in
  // case are distinct. An unset working directory matches nothing.
  bool in_workdir = !d.working_dir.empty() && dir == d.working_dir;
  std::string base(platform::path_base_name(file));
  bool to_private = in_workdir && ((is_table_family_extension(ext) && is_fixed_temp_table(base)) ||
                                   (iequal(base, "SAVEVARS") && iequal(ext, "SC")));
  std::string out = (to_private ? d.private_dir : dir) + platform::upper_case(file);
  if (out.size() > kFullPathLimit) return {};
  return out;
}

std::string path_in_private_dir(std::string_view name) { return with_separator(dirs().private_dir) + std::string(name); }

std::string answer_table_path(int i) {
  const DirectoryState& d = dirs();
  if (i < 0 || static_cast<size_t>(i) >= d.temp_names.size()) return {};
  // private_dir already ends in a separator, so the name is joined on directly.
  return d.private_dir + d.temp_names[i] + ".DB";
}

std::string numbered_temp_table_path(int i, int n) {
  const DirectoryState& d = dirs();
  if (i < 0 || static_cast<size_t>(i) >= d.temp_names.size()) return {};
  return d.private_dir + d.temp_names[i] + std::to_string(n) + ".DB";
}

std::string path_relative_to_workdir(std::string_view path) {
  const DirectoryState& d = dirs();
  bool other_drive = path.size() >= 2 && path[1] == ':' &&
                     std::toupper(static_cast<unsigned char>(path[0])) != platform::current_drive();
  if (other_drive) return std::string(path);
  std::string full = platform::full_path(path);
  std::string dir = dir_part(full);
  std::string file(platform::path_file_part(full));
  // These files come back as a bare name without extension. That is enough for a temporary table
  // too, since private_path sends such a name from the working directory to the private one.
  if ((dir == d.working_dir) || (dir == d.private_dir && is_fixed_temp_table(file)))
    return std::string(platform::path_base_name(file));
  // The separator at the end of working_dir takes part in the comparison: with "/w/",
  // "/w/sub/A.DB" gives "sub/A.DB", while "/w2/A.DB" stays full.
  if (!d.working_dir.empty() && full.compare(0, d.working_dir.size(), d.working_dir) == 0)
    return full.substr(d.working_dir.size());
  return full;
}

}  // namespace storage
