// app/main.cpp: the program file. It wires each subsystem's start-up and
// shutdown steps into the spine and hands over to it.
#include "modes/housekeeping.h"
#include "system/directories.h"
#include "system/handlers.h"
#include "system/memory.h"
#include "system/startup.h"
#include "tools/directory_change.h"
#include "views/images.h"
#include "views/view_startup.h"

int main(int argc, char** argv) {
  sys::StartupHooks& h = sys::startup_hooks();
  h.close_open_tables = modes::kaHouseKeeping;
  h.allocate_view_arrays = views::allocate_view_arrays;
  h.init_compiler_tables = views::init_compiler_and_pictures;
  views::views_install_kernel_hooks();
  h.install_critical_handlers = [] {
    sys::install_critical_error_handler();
    sys::handlers_read_developer_switches();
  };
  // The window system's start-up installs the fault and break handlers;
  // until it exists they are installed here.
  h.init_window_system = sys::install_system_handlers;
  h.init_block_cache = sys::block_cache_setup;
  sys::DirectoryChangeOps& d = sys::directory_change_ops();
  d.change_working_directory = tools::change_working_directory;
  d.change_private_directory = tools::change_private_directory;
  sys::program_main(argc, argv);
}
