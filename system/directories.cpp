// system/directories.cpp: the directory records and their saves and
// restores. Records: DirectoryRecords in system/startup_state.h.
#include "system/directories.h"

#include <string>

#include "platform/paths.h"
#include "platform/process.h"
#include "system/startup.h"
#include "system/system_state.h"

namespace sys {

namespace {

DirectoryRecords& dirs() { return system_state().startup.dirs; }

// The full path of a directory value, ending with a separator, upper-cased
// as the records keep it (the resolver finds it whatever its case on disk).
// A path longer than its record ends the start-up: a cut path would name
// another directory.
std::string directory_record(std::string_view value) {
  std::string p = platform::full_path(value);
  if (p.empty() || p.back() != '/') p += '/';
  if (!platform::check_path_fits(p, kDirRecordLimit).ok()) fatal_path_too_long(p);  // named as the user wrote it
  return platform::upper_case(p);
}

bool has_control_character(std::string_view s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return true;
  return false;
}

}  // namespace

DirectoryChangeOps& directory_change_ops() { return system_state().startup.dir_ops; }

void set_up_system_directories(const char* system_value, const char* private_value, const char* user_value) {
  DirectoryRecords& d = dirs();
  // SYSTEM: no value and no earlier one is a single-user run, not the
  // current directory.
  std::string sys_value = system_value && *system_value ? system_value : d.system_dir;
  if (!sys_value.empty()) d.system_dir = directory_record(sys_value);

  std::string priv_value = private_value && *private_value ? private_value : d.private_dir;
  if (!priv_value.empty()) {
    d.private_dir = directory_record(priv_value);
    d.private_dir_full = d.private_dir;
  }

  if (user_value && has_control_character(user_value)) {
    // Others see the name in their messages: it may not drive their terminals.
    platform::console_line("USERNAME holds a control character: it is not used");
  } else if (user_value) {
    std::string user(user_value);
    if (user.size() > kUserNameLimit) user.resize(kUserNameLimit);
    if (!user.empty()) d.user_name = user;
  }
}

void save_startup_directories() {
  DirectoryRecords& d = dirs();
  d.startup_working_dir = d.working_dir;
  d.ide_working_dir = d.working_dir;
  d.ide_private_dir = d.private_dir;
}

void save_ide_directories() {
  DirectoryRecords& d = dirs();
  d.saved_private_dir = d.private_dir;
  d.saved_private_dir_full = d.private_dir_full;
  d.ide_working_dir = d.working_dir;
}

void restore_ide_directories() {
  DirectoryRecords& d = dirs();
  const DirectoryChangeOps& ops = directory_change_ops();
  // Copies: the changes rewrite the records they are given.
  const std::string working = d.ide_working_dir;
  const std::string priv = d.ide_private_dir;
  if (ops.change_working_directory) ops.change_working_directory(working);
  if (ops.change_private_directory) ops.change_private_directory(priv);
  const bool in_session = ops.holds_network_session && ops.holds_network_session();
  d.private_dir_full = in_session ? d.private_dir : d.saved_private_dir_full;
  d.ide_working_dir = d.working_dir;
}

std::string path_file_name(std::string_view path) { return std::string(platform::path_file_part(path)); }

bool select_drive_and_dir(std::string_view path) {
  if (path.empty()) return true;
  if (platform::path_has_drive(path) && !platform::select_drive(path[0]).ok()) return false;
  std::string dir(path);
  // "X:\" and "/" are roots: their separator is the directory itself.
  size_t keep = platform::path_has_drive(dir) ? 3 : 1;
  if (dir.size() > keep && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  if (platform::path_has_drive(dir) && dir.size() == 2) return true;
  return platform::change_directory(dir).ok();
}

void return_to_startup_working_dir() { (void)select_drive_and_dir(dirs().startup_working_dir); }

void restore_startup_dir() {
  // startup_dir holds the drive letter, a colon and the native directory:
  // the directory is changed to as it stands, not through the drive's root.
  const std::string& s = dirs().startup_dir;
  if (!platform::path_has_drive(s)) return;
  (void)platform::select_drive(s[0]);
  if (s.size() > 2) (void)platform::change_directory(s.substr(2));
}

}  // namespace sys
