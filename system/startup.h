// system/startup.h: the program's spine: the start-up sequence, the orderly
// shutdown in phases, the names derived from the program file, the switch
// lookup shared by the resource file, the settings and the directories, and
// the start-up-only allocators.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sys {

enum ExitCode : int { kExitNormal = 0, kExitFailure = 1, kExitUnresolved = 101 };

// The start-up steps other subsystems own, and the desktop main loop, are
// reached through this record; app/main.cpp fills it, tests put fakes in it.
// A null entry is a step with nothing to do yet.
struct StartupHooks {
  void (*init_directories)();         // working and private directories, logical files
  void (*init_interpreter)();         // interpreter start values, compiled-program header
  void (*init_window_system)();       // handlers, screen rows, window tables, pushed events
  void (*allocate_view_arrays)();     // image, table and form arrays; arrays_ready follows
  void (*init_collation)();           // collating routines of the sort order
  void (*init_compiler_tables)();     // compiler switches, keyword index, standard pictures
  void (*create_swap_file)();         // the work and swap file in the private directory
  void (*start_compiled_program)();   // as the mode word says
  void (*desktop_main_loop)();        // never returns in the product
  // shutdown's steps
  void (*delete_work_files)();        // editor sessions' temporaries, private work files
  int (*close_open_tables)();         // 0 when every table closed
  void (*release_locks)();            // lock-file entries and the network control file
  void (*flush_and_close_files)();    // caches and logical files
  void (*delete_swap_file)();
  void (*delete_temp_tables)();
  void (*restore_screen)(bool clear); // hide the mouse, clear, give back the mouse routine
};
StartupHooks& startup_hooks();

[[noreturn]] void program_main(int argc, char** argv);
[[noreturn]] void shutdown(bool keep_screen, bool clear_screen, int exit_code);

// Start-up errors: start-up message n on the console, then shutdown(1, 0, 1).
[[noreturn]] void startup_fatal(int n);
[[noreturn]] void fatal_open_error(std::string_view file_name);
[[noreturn]] void fatal_invalid_resource_file(std::string_view file_name);

// <PROGRAM>: the upper-cased file name of argv[0], without directory and extension.
const std::string& program_name();

// Switch lookup. match_switch: -1 no match, 0 exact form (value in the next
// argument), else the offset of the attached value.
int match_switch(std::string_view arg, std::string_view name);
// The value of a switch, or nullptr. separate_only skips attached forms.
const char* switch_value(std::string_view name, bool separate_only);
// 2 exact form of a known switch, 1 attached form, 0 not a switch.
int is_known_switch(std::string_view arg);

// Kind 1 the resource file, kind 2 the settings file. Answers 1 with the full
// path, or -1 with the bare file name, in out.
int find_startup_file(int kind, std::string* out);

}  // namespace sys
