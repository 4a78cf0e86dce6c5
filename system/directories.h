// system/directories.h: the directory records of the run (working, private,
// SYSTEM, the user name) and their saves and restores. The records are in
// system/startup_state.h (DirectoryRecords).
#pragma once
#include <string>
#include <string_view>

#include "system/startup_state.h"

namespace sys {

// SYSTEM, PRIVATE and USERNAME from their gathered values (nullptr: none
// given). A path that does not fit its record ends the start-up with a clear
// message; the user name is cut to its 39 characters.
void set_up_system_directories(const char* system_value, const char* private_value, const char* user_value);

// The tools' directory changes (DirectoryChangeOps, system/startup_state.h).
DirectoryChangeOps& directory_change_ops();

void save_startup_directories();
void save_ide_directories();
void restore_ide_directories();
void return_to_startup_working_dir();
void restore_startup_dir();

// The file name and extension of a path, without drive and directory.
std::string path_file_name(std::string_view path);

// Selects the drive of a "X:..." text (when it has one) and changes to its
// directory, a trailing separator removed. False when either fails.
bool select_drive_and_dir(std::string_view path);

}  // namespace sys
