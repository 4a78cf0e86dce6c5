// system/directories.cpp: directory records and their saves and restores.
#include "system/directories.h"

namespace sys {

void set_up_system_directories(const char*, const char*, const char*) {}
void save_startup_directories() {}
void save_ide_directories() {}
void restore_ide_directories() {}
void return_to_startup_working_dir() {}
void restore_startup_dir() {}

}  // namespace sys
