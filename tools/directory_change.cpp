// tools/directory_change.cpp: directory changes with the lock hand-over.
// The records changed are sys::DirectoryRecords (system/startup_state.h).
#include "tools/directory_change.h"

#include <string>

#include "platform/paths.h"
#include "system/directories.h"
#include "system/dos_shell.h"
#include "system/system_state.h"
#include "tools/tools_state.h"
#include "ui/ui_levels.h"

namespace tools {

namespace {

// The full path of a directory, ending with a separator; false when it is no
// directory or does not fit its record.
bool directory_path(std::string_view path, std::string* out) {
  if (path.empty() || !platform::is_directory(path)) return false;
  *out = platform::full_path(path);
  if (out->empty() || out->back() != '/') *out += '/';
  return platform::check_path_fits(*out, sys::kDirRecordLimit).ok();
}

// Claims next, then gives up previous, so that a refused claim leaves the old
// directory held.
bool hand_over(const std::string& previous, const std::string& next, DirectoryRole role) {
  const DirectoryLockOps& ops = tools_state().lock_ops;
  if (ops.claim_directory && ops.claim_directory(next, role) != 0) return false;
  if (!previous.empty() && previous != next && ops.release_directory) (void)ops.release_directory(previous, role);
  return true;
}

}  // namespace

int change_working_directory(std::string_view path) {
  sys::DirectoryRecords& d = sys::system_state().startup.dirs;
  std::string next;
  if (!directory_path(path, &next)) return -1;
  const char drive_before = platform::current_drive();
  const std::string dir_before = platform::current_directory();
  if (!sys::select_drive_and_dir(next)) return -1;
  if (!hand_over(d.working_dir, next, DirectoryRole::Working)) {
    (void)platform::select_drive(drive_before);
    (void)platform::change_directory(dir_before);
    return -1;
  }
  d.working_dir = next;
  return 0;
}

int change_private_directory(std::string_view path) {
  sys::DirectoryRecords& d = sys::system_state().startup.dirs;
  std::string next;
  if (!directory_path(path, &next)) return -1;
  next = platform::upper_case(next);
  if (!hand_over(d.private_dir, next, DirectoryRole::Private)) return -1;
  d.private_dir = next;
  d.private_dir_full = next;
  return 0;
}

int select_drive_and_directory(std::string_view path) { return sys::select_drive_and_dir(path) ? 0 : -1; }

int select_dos_drive(int drive) {
  if (drive < 1 || drive > 26) return -1;
  return platform::select_drive(static_cast<char>('A' + drive - 1)).ok() ? 0 : -1;
}

int current_dos_drive() { return platform::current_drive() - 'A' + 1; }

int tools_dos_shell() {
  ui::reset_ui_levels();
  (void)ui::return_to_main_menu();
  (void)sys::shell_to_dos(0, false, false, false, "COMMAND.COM");
  return 0;
}

}  // namespace tools
