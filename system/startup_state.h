// system/startup_state.h: what start-up and shutdown keep for the whole run:
// the program's name, the start-up and shutdown phases, the directory records
// and their saved copies. The records' limits are those of the fixed records
// the rest of the system reads (143 characters a path, 39 a user name).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sys {

constexpr size_t kDirRecordLimit = 143;  // a directory record holds at most this many characters
constexpr size_t kUserNameLimit = 39;    // the user name kept beside the working directory

// The directory records. Kept as std::string; a value longer than its record
// is refused when it is set, never cut (the user name alone is cut, as its
// rule says).
struct DirectoryRecords {
  std::string working_dir;             // current working directory, ends with a separator; set by storage
  std::string user_name;               // at most 39 characters; set_up_system_directories
  std::string private_dir;             // private directory, ends with a separator, upper case
  std::string system_dir;              // SYSTEM directory, ends with a separator, upper case; "" single user
  std::string private_dir_full;        // full path of the private directory as given
  std::string startup_working_dir;     // working_dir at the end of start-up; save_startup_directories
  std::string ide_working_dir;         // where a program run from the IDE returns to
  std::string ide_private_dir;         // where the private directory returns to then; save_startup_directories
  std::string saved_private_dir;       // kept while an editor session runs; save_ide_directories
  std::string saved_private_dir_full;  // private_dir_full kept beside it; restore_ide_directories reads it
  std::string startup_dir;             // drive letter, ':' and the directory current at start (step 3)
};

// The start-up and shutdown steps that other subsystems own, and the desktop
// main loop, are reached through this record: app/main.cpp fills it, tests
// put fakes in it. A null entry is a step with nothing to do yet.
struct StartupHooks {
  // start-up, in the order the sequence calls them
  void (*save_exception_handlers)();   // step 1: the processor-exception handlers
  void (*install_critical_handlers)(); // step 4: critical-error handler, Ctrl-Break ignored
  void (*load_screen_driver)();        // step 5: no usable display is start-up error 1
  void (*init_directories)();          // step 7: working and private directories, logical files
  void (*init_interpreter)();          //   interpreter start values, compiled-program header
  void (*init_window_system)();        //   handlers, screen rows, window tables, pushed events
  void (*allocate_view_arrays)();      //   image, table and form arrays; arrays_ready follows
  void (*init_block_cache)();          //   the table block cache
  void (*init_collation)();            //   collating routines of the sort order
  void (*init_compiler_tables)();      //   compiler switches, keyword index, standard pictures
  void (*init_code_heap)();            // step 9: the code heap
  void (*init_window_globals)();       // step 10: the window kernel's start values, mouse
  void (*reset_line_draw)();           //   the line-draw state
  int (*create_swap_file)();           //   the work and swap file; its result goes to step 11
  void (*start_compiled_program)(int swap_result);  // step 11: as the mode word says
  void (*desktop_main_loop)();         // step 12: never returns in the product
  // shutdown, in the order its phases call them
  void (*delete_work_files)();         // editor sessions' temporaries, private work files
  int (*close_open_tables)();          // 0 when every table closed (may end the program itself)
  void (*release_locks)();             // lock-file entries and the network control file
  void (*flush_and_close_files)();     // caches and logical files
  void (*delete_swap_file)();          // the work and swap file in the private directory
  void (*delete_temp_tables)();        // the fixed temporary tables in the private directory
  void (*restore_screen)(bool clear);  // hide the mouse, clear, give back the mouse routine
};

// The directory changes of the IDE and the editor go through the tools'
// directory-change operations, which hand the directory locks over; the
// system layer cannot call them directly, so they come as this record.
struct DirectoryChangeOps {
  int (*change_working_directory)(std::string_view path);  // 0, or -1 when nothing changed
  int (*change_private_directory)(std::string_view path);  // the same for the private directory
  bool (*holds_network_session)();  // true while this user has a session in the network control file
};

// Where an interrupted shutdown stands: the next step to run and the
// arguments of the first call, so that a re-entry goes on from there.
struct ShutdownProgress {
  int next_step = 0;          // index into the shutdown step table; claimed before a step runs
  bool keep_screen = false;   // of the first call; a re-entry keeps them
  bool clear_screen = false;  // restore_screen clears it first
  int exit_code = 0;          // the first call's, raised by a re-entry that fails
};

struct StartupState {
  std::string program_name;     // <PROGRAM>; set in start-up step 3
  uint8_t interface_mode = 0;   // set to 142 in step 3; the desktop chooses the real mode
  uint8_t run_mode = 0;         // the input source; 0 at start
  // The IDE's desktop is the one in use: an empty desktop is the IDE's
  // rather than Main mode's. Counts only in the development environment; the
  // IDE's Desktop command clears it and the IDE's loop sets it again.
  bool ide_desktop_in_use = true;
  bool startup_done = false;    // set in step 10; start-up allocators refuse afterwards
  uint8_t shutdown_phase = 0;   // 0 running, 1 shutting down, 2 files closed (read by the messages)
  bool arrays_ready = false;    // image, table and form arrays exist; set in step 7
  int16_t table_format_version = 9;  // the version byte of new tables' headers: 9 the 4.0 format, else the older layout
  DirectoryRecords dirs;        // the directory records; system/directories.cpp
  ShutdownProgress shutdown;    // shutdown's progress; system/startup.cpp
  StartupHooks hooks{};         // the steps of other subsystems; filled by app/main.cpp
  DirectoryChangeOps dir_ops{}; // the tools' directory changes; filled by app/main.cpp
  void* (*alloc)(size_t) = nullptr;  // the start-up allocators' heap; null: the run time's; tests fail it
};

}  // namespace sys
