// app/main.cpp: the program file. It wires each subsystem's start-up and
// shutdown steps into the spine and hands over to it.
#include "ui/desktop_loop.h"
#include "modes/housekeeping.h"
#include "system/directories.h"
#include "system/fatal_screen.h"
#include "system/handlers.h"
#include "system/memory.h"
#include "system/cnf.h"
#include "system/startup.h"
#include "system/video.h"
#include "system/window.h"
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
  h.load_screen_driver = [] {
    if (int err = sys::display_driver_load()) sys::startup_fatal(err);
    (void)sys::video_open_backend();
  };
  h.init_window_system = [] {
    sys::install_system_handlers();
    if (platform::Status s = sys::window_tables_init(static_cast<int>(sys::param_word(28))); !s.ok())
    {
      (void)sys::fatal_error(s.what);
      sys::shutdown(true, false, sys::kExitFailure);
    }
  };
  h.init_window_globals = ui::desktop_input_startup;
  h.desktop_main_loop = ui::desktop_main_loop;
  h.restore_screen = sys::video_restore_screen;
  h.init_block_cache = sys::block_cache_setup;
  sys::DirectoryChangeOps& d = sys::directory_change_ops();
  d.change_working_directory = tools::change_working_directory;
  d.change_private_directory = tools::change_private_directory;
  sys::program_main(argc, argv);
}
