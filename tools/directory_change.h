// tools/directory_change.h: changing the working and private directories
// with the hand-over of their directory locks, selecting drives, and the
// command interpreter run from the menus.
#pragma once
#include <string_view>

namespace tools {

// Changes the working directory: the new one is claimed before the old one is
// given up, and the current directory follows. 0, or -1 with nothing changed
// (no such directory, a path longer than its record, or the claim refused).
int change_working_directory(std::string_view path);
// The same for the private directory, which is not made current.
int change_private_directory(std::string_view path);
// Selects the drive and directory of a path, a trailing separator removed. 0 or -1.
int select_drive_and_directory(std::string_view path);

// Drives are numbered 1 = A. 0, or -1 when the drive is not ready.
int select_dos_drive(int drive);
int current_dos_drive();

// The command interpreter run from a menu (the table tools' and the
// development environment's): the menus closed down to the mode's bar, the
// shell run and the screen put back after it. 0.
int tools_dos_shell();

}  // namespace tools
