// app/main.cpp: the program file. It wires each subsystem's start-up and
// shutdown steps into the spine and hands over to it.
#include "modes/housekeeping.h"
#include "system/directories.h"
#include "system/startup.h"
#include "tools/directory_change.h"
#include "views/images.h"
#include "views/view_startup.h"

int main(int argc, char** argv) {
  sys::StartupHooks& hooks = sys::startup_hooks();
  hooks.allocate_view_arrays = views::allocate_view_arrays;
  hooks.init_compiler_tables = views::init_compiler_and_pictures;
  hooks.close_open_tables = modes::kaHouseKeeping;
  views::views_install_kernel_hooks();
  sys::DirectoryChangeOps& d = sys::directory_change_ops();
  d.change_working_directory = tools::change_working_directory;
  d.change_private_directory = tools::change_private_directory;
  sys::program_main(argc, argv);
}
