// system/startup.cpp: the start-up sequence and the orderly shutdown. The
// steps of other subsystems are reached through StartupHooks
// (system/startup_state.h); their order here is the contract: later steps
// rely on earlier ones (arrays_ready gates the table close at shutdown,
// startup_done gates the start-up allocators).
#include "system/startup.h"

#include <iterator>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "system/cnf.h"
#include "system/directories.h"
#include "system/memory.h"
#include "system/settings.h"
#include "system/system_state.h"

namespace sys {

namespace {

constexpr int kOpenFileLimit = 200;    // the system keeps many tables and indexes open at once
constexpr uint8_t kIdeInterfaceMode = 142;
constexpr unsigned kSortCodeOffset = 188;  // parameter block: the sort order code

StartupState& st() { return system_state().startup; }

template <typename... Args>
void call(void (*hook)(Args...), Args... args) {
  if (hook) hook(args...);
}

// Step 4: the resource file, which must be there and sound before anything
// that reads a setting or a message.
void open_resource_file() {
  std::string path;
  int found = find_startup_file(kResourceFile, &path);
  if (found == kStartupFileTooLong) fatal_path_too_long(path);
  if (found != 1) fatal_open_error(path);
  platform::Status s = cnf_open(path);
  if (s.ok()) return;
  if (s.code == platform::Code::Corrupt || s.code == platform::Code::Invalid) fatal_invalid_resource_file(path);
  fatal_open_error(path);
}

// <PROGRAM>DRIVES maps drive letters to directories ("D=/srv/data;E=/mnt/e").
// It is read before anything is looked up, since a -F directory or any other
// name may begin with a drive letter.
void set_up_drive_map() {
  const std::string name = st().program_name + "DRIVES";
  const char* map = platform::env_value(name);
  if (map && !platform::set_drive_roots(map).ok()) fatal_invalid_setting(name, map);
}

void load_resource_tables() {
  if (!cnf_load_tables(static_cast<int>(param_word(kSortCodeOffset))).ok())
    fatal_invalid_resource_file(system_state().cnf.path);
}

// Shutdown's steps, one row each, in the order they run. A step is claimed
// before it runs, so a re-entry (a failed table close ends the program
// "through this same path") goes on with the next one instead of starting
// over or recursing.
void shut_work_files() { call(startup_hooks().delete_work_files); }

void shut_tables() {
  if (!st().arrays_ready || !startup_hooks().close_open_tables) return;
  if (startup_hooks().close_open_tables() != 0) st().shutdown.exit_code = kExitFailure;
}

void shut_locks() { call(startup_hooks().release_locks); }

void shut_files() {
  call(startup_hooks().flush_and_close_files);
  call(startup_hooks().delete_swap_file);
  call(startup_hooks().delete_temp_tables);
  cnf_close();
}

void shut_startup_dir() { restore_startup_dir(); }

void shut_working_dir() {
  st().shutdown_phase = 2;
  return_to_startup_working_dir();
}

void shut_screen() {
  const ShutdownProgress& p = st().shutdown;
  // Keeping the screen still gives the terminal back: its contents stay,
  // its modes return to the user's.
  if (p.keep_screen) {
    platform::screen_close();
    return;
  }
  if (startup_hooks().restore_screen) startup_hooks().restore_screen(p.clear_screen);
  else if (p.clear_screen) platform::console_clear();  // the screen is not ours yet
}

struct ShutdownStep { const char* name; void (*run)(); };
constexpr ShutdownStep kShutdownSteps[] = {
  {"work files",          shut_work_files},
  {"open tables",         shut_tables},
  {"locks",               shut_locks},
  {"caches and files",    shut_files},
  {"start-up directory",  shut_startup_dir},
  {"working directory",   shut_working_dir},
  {"screen",              shut_screen},
};

}  // namespace

StartupHooks& startup_hooks() { return st().hooks; }

void program_main(int argc, char** argv) {
  StartupHooks& h = startup_hooks();
  // 1.
  call(h.save_exception_handlers);
  // 2.
  (void)platform::raise_open_file_limit(kOpenFileLimit);
  // 3.
  platform::save_arguments(argc, argv);
  st().interface_mode = kIdeInterfaceMode;
  st().run_mode = 0;
  st().program_name = program_name_from(argc > 0 && argv[0] ? argv[0] : "");
  set_up_drive_map();
  st().dirs.startup_dir = std::string(1, platform::current_drive()) + ":" + platform::current_directory();
  // 4. The settings set up SYSTEM, PRIVATE and USERNAME and measure memory.
  call(h.install_critical_handlers);
  open_resource_file();
  apply_settings();
  // 5.
  call(h.load_screen_driver);
  // 6.
  load_resource_tables();
  // 7.
  call(h.init_directories);
  call(h.init_interpreter);
  call(h.init_window_system);
  call(h.allocate_view_arrays);
  st().arrays_ready = true;
  call(h.init_block_cache);
  call(h.init_collation);
  call(h.init_compiler_tables);
  save_startup_directories();
  // 8.
  memory_budget_split();
  // 9.
  call(h.init_code_heap);
  memory_setup();
  // 10.
  st().startup_done = true;
  call(h.init_window_globals);
  call(h.reset_line_draw);
  int swap_result = h.create_swap_file ? h.create_swap_file() : 0;
  // 11.
  call(h.start_compiled_program, swap_result);
  // 12. The desktop never returns; until it exists the run ends here.
  call(h.desktop_main_loop);
  shutdown(false, false, kExitNormal);
}

void shutdown(bool keep_screen, bool clear_screen, int exit_code) {
  ShutdownProgress& p = st().shutdown;
  if (st().shutdown_phase == 0) {
    st().shutdown_phase = 1;
    p.keep_screen = keep_screen;
    p.clear_screen = clear_screen;
    p.exit_code = exit_code;
  } else if (exit_code != kExitNormal) {
    p.exit_code = exit_code;  // a re-entry that failed; the screen stays as first asked
  }
  while (p.next_step < static_cast<int>(std::size(kShutdownSteps))) kShutdownSteps[p.next_step++].run();
  platform::process_exit(p.exit_code);
}

}  // namespace sys
