// storage/file_cleanup.cpp: enumeration (find first/next), deletes by
// pattern, the family delete and the clean-up of this run's temporaries.
// Everything deleted here is named by this run: a table name holding a
// wildcard is refused before it can widen a pattern, the family patterns
// only take the family's own extensions, and the numbered temporaries are
// matched exactly.
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/locks.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"

namespace storage {

namespace {

DirectoryState& dirs() { return storage_state().dirs; }

constexpr const char* kFamilyExtensions[] = {".db", ".mb", ".px", ".f*", ".g", ".r*", ".x*", ".y*", ".set", ".val"};
constexpr size_t kMaxSearches = 16;
constexpr size_t kDosNameLimit = 12;  // a FindRecord name holds 8.3 and its NUL

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v & 0xFF); p[1] = static_cast<uint8_t>(v >> 8); }

// Fills the record from the search's next entry that a DOS name can hold;
// names longer than 8.3 are no DOS names and are passed over.
int fill_next(FindRecord* rec) {
  uint16_t slot = get16(rec->reserved), next = get16(rec->reserved + 2);
  if (slot >= dirs().searches.size()) return platform::kDosNoMoreFiles;
  std::vector<platform::DosFound>& found = dirs().searches[slot];
  while (next < found.size() && found[next].name.size() > kDosNameLimit) ++next;
  if (next >= found.size()) {
    found.clear();
    return platform::kDosNoMoreFiles;
  }
  const platform::DosFound& f = found[next];
  rec->attribute = static_cast<uint8_t>(f.attributes);
  rec->time = f.dos_time;
  rec->date = f.dos_date;
  rec->size = f.size;
  std::memset(rec->name, 0, sizeof rec->name);
  std::memcpy(rec->name, f.name.data(), f.name.size());
  put16(rec->reserved + 2, static_cast<uint16_t>(next + 1));
  return 0;
}

std::string strip_extension(std::string_view name) {
  std::string_view ext = platform::path_extension(name);
  return std::string(ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1));
}

// Deletes the files matching base + ext whose extension is the family's own
// (".F*" must not take "NAME.FOO"). Answers whether any matched.
bool delete_family_member(const std::string& base, const char* ext) {
  std::vector<platform::DosFound> found;
  if (platform::dos_find(base + ext, 0, &found) != 0) return false;
  bool wild = std::strchr(ext, '*') != nullptr;
  bool any = false;
  for (const platform::DosFound& f : found) {
    if (wild && !is_table_family_extension(platform::path_extension(f.name))) continue;
    any = true;
    (void)rkunlink(f.path);
  }
  return any;
}

// The private directory this run made goes once it is empty; whatever else
// is left in it is not ours to delete.
void remove_made_private_dir() {
  DirectoryState& d = dirs();
  if (d.private_dir_made && platform::dos_remove_empty_directory(d.private_dir) == 0) d.private_dir_made = false;
}

}  // namespace

// Only the file-name part widens a pattern (directory parts are literal), and
// a Linux directory may well hold "*" or "?".
bool table_name_has_wildcards(std::string_view name) {
  return platform::path_file_part(name).find_first_of("*?") != std::string_view::npos;
}

int find_first_dos_file(std::string_view pattern, int attrs, FindRecord* out) {
  std::memset(out, 0, sizeof *out);
  std::vector<platform::DosFound> found;
  int r = platform::dos_find(pattern, attrs, &found);
  if (r < 0) return -r;
  std::vector<std::vector<platform::DosFound>>& s = dirs().searches;
  size_t slot = 0;
  while (slot < s.size() && !s[slot].empty()) ++slot;
  if (slot == s.size()) {
    if (s.size() < kMaxSearches) s.emplace_back();
    else slot = 0;  // every slot busy: the oldest unfinished search gives way
  }
  s[slot] = std::move(found);
  put16(out->reserved, static_cast<uint16_t>(slot));
  put16(out->reserved + 2, 0);
  return fill_next(out);
}

int find_next_dos_file(FindRecord* rec) { return fill_next(rec); }

int change_dos_directory(std::string_view path) {
  if (platform::change_directory(path).ok()) return 0;
  return platform::kDosPathNotFound;
}

int delete_matching_files(std::string_view pattern) {
  std::vector<platform::DosFound> found;
  if (platform::dos_find(pattern, 0, &found) != 0) return 0;
  for (const platform::DosFound& f : found) (void)rkunlink(f.path);
  return 1;
}

int delete_table_family_files(std::string_view name) {
  if (table_name_has_wildcards(name)) {
    storage_state().last_failure = platform::fail(platform::Code::Invalid, "a table name may not hold * or ?");
    // Such a name names no table: the "no such table" message, with the name.
    storage_message1(317, name);
    return 0;
  }
  std::string base = strip_extension(name);
  for (const char* ext : kFamilyExtensions) {
    bool any = delete_family_member(base, ext);
    if (!any && std::strcmp(ext, ".db") == 0) return 0;  // no table: nothing else is tried
  }
  return 1;
}

void clean_private_directory() {
  DirectoryState& d = dirs();
  if (d.private_dir.empty()) return;
  // The numbered families of names 0 and 1 (exactly: name + digits).
  for (size_t i = 0; i < 2 && i < d.temp_names.size(); ++i) {
    std::vector<platform::DosFound> found;
    if (platform::dos_find(d.private_dir + d.temp_names[i] + "*.DB", 0, &found) != 0) continue;
    for (const platform::DosFound& f : found)
      if (is_fixed_temp_table_fixed_only(f.name)) (void)delete_table_family_files(d.private_dir + f.name);
  }
  for (size_t i = 2; i < static_cast<size_t>(d.fixed_temp_count) && i < d.temp_names.size(); ++i)
    (void)delete_table_family_files(d.private_dir + d.temp_names[i]);
  (void)delete_matching_files(d.private_dir + "#yquery*.*");
  remove_made_private_dir();
}

void let_go_private_directory() {
  DirectoryState& d = dirs();
  if (d.private_hold < 0) return;
  platform::file_hold_release(d.private_hold, d.private_dir + kPrivateHoldName);
  d.private_hold = -1;
  remove_made_private_dir();
}

void delete_temporary_files() {
  DirectoryState& d = dirs();
  if (!d.setup_done || d.private_dir.empty()) return;
  const EditorSessionHooks& ed = storage_state().editor;
  if (ed.count && ed.session) {
    for (int i = 0; i < ed.count(); ++i) {
      EditorSessionFiles s{};
      if (!ed.session(i, &s)) continue;
      if (s.window >= 0 && ed.close_window) ed.close_window(s.window);
      for (int16_t lf : {s.logical_file_a, s.logical_file_b})
        if (lf > 0 && logical_file_entry(lf) && (logical_file_entry(lf)->flags & kLfInUse)) (void)file_close(lf);
      if (s.dos_handle >= 0) (void)storage_state().os->close(s.dos_handle);
      if (ed.clear) ed.clear(i);
    }
  }
  std::string merl = d.private_dir + "merltemp";
  if (file_exists(merl)) (void)rkunlink(merl);
  for (size_t i : {size_t{9}, size_t{1}})
    if (i < d.temp_names.size()) (void)delete_table_family_files(d.private_dir + d.temp_names[i]);
  // The editor's work files ED*.T00, by their pattern in the private directory.
  (void)delete_matching_files(d.private_dir + "ED*.T00");
  remove_made_private_dir();
}

}  // namespace storage
