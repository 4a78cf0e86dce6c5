// app/main.cpp: the program file. It wires each subsystem's start-up and
// shutdown steps into the spine and hands over to it.
#include "modes/housekeeping.h"
#include "system/directories.h"
#include "system/startup.h"
#include "tools/directory_change.h"

int main(int argc, char** argv) {
  sys::StartupHooks& h = sys::startup_hooks();
  h.close_open_tables = modes::kaHouseKeeping;
  sys::DirectoryChangeOps& d = sys::directory_change_ops();
  d.change_working_directory = tools::change_working_directory;
  d.change_private_directory = tools::change_private_directory;
  sys::program_main(argc, argv);
}
