// system/directories.h: the directory records of the run (working, private,
// SYSTEM, the user name) and their saves and restores.
#pragma once
#include <string>
#include <string_view>

namespace sys {

// SYSTEM, PRIVATE and USERNAME from their gathered values (nullptr: none given).
void set_up_system_directories(const char* system_value, const char* private_value, const char* user_value);
void save_startup_directories();
void save_ide_directories();
void restore_ide_directories();
void return_to_startup_working_dir();
void restore_startup_dir();

}  // namespace sys
