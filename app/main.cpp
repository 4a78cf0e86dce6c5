// app/main.cpp: the program file. It wires each subsystem's start-up and
// shutdown steps into the spine and hands over to it.
#include "system/startup.h"
#include "views/images.h"
#include "views/view_startup.h"

int main(int argc, char** argv) {
  sys::StartupHooks& hooks = sys::startup_hooks();
  hooks.allocate_view_arrays = views::allocate_view_arrays;
  hooks.init_compiler_tables = views::init_compiler_and_pictures;
  views::views_install_kernel_hooks();
  sys::program_main(argc, argv);
}
