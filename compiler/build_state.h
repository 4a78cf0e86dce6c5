// compiler/build_state.h: what one build of the compiler driver, the linker,
// the project reader and the command-line compiler share: the settings of the
// build, the project record and the swap points tests replace. Part of
// CompilerState (compiler/compiler_state.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/object_file.h"
#include "system/settings.h"

namespace compiler {

struct OutputFileOps;

// Output kinds; stored in the switch word, never renumber.
enum OutputKind : uint8_t { kKindLinked = 0, kKindCompileOnly = 1, kKindExe = 2, kKindExeDlm = 3, kKindDlm = 4 };

constexpr size_t kProjectNameLimit = 79;     // file nodes and the project path: char[80]
constexpr size_t kProjectValueLimit = 100;   // a CONFIG text value
constexpr size_t kFileNodesDefault = 1000;   // parameter word 34's default

// The project file as read (one record, reused by every build).
struct ProjectRecord {
  std::string path;                      // full path of the .KVJ; "" for a single-script build
  bool read = false;                     // the file was read completely
  std::vector<std::string> scripts;      // full paths, in file order
  std::vector<std::string> dbobjects;    // full paths, upper case, in file order
  std::vector<std::string> cfunctions;   // names of the C sections, as read
  std::vector<std::string> cobjects;
  std::vector<std::string> clibraries;
  int32_t country = -1;                  // the settings patch table; -1 not given
  int32_t sort = -1;
  int32_t nettype = -1;
  std::string system;                    // "" not given (the texts keep their case)
  std::string private_dir;
  std::string username;
  sys::ParameterValues other;            // any other CONFIG setting, by its word number (clamped)
};

// The command-line compiler's switches as parsed (the 16-bit word and the
// values beside it).
struct RkcSwitches {
  uint16_t word = 0;          // bit 0 all, 2 single, 3-5 kind, 6 batch, 7 numbered library, 8-14 model/number
  bool any = false;           // an RKC argument was seen
  std::string out_dir;        // -D, with a trailing separator; "" none
  std::string out_name;       // -X: the name without directory and extension
  std::string keep_dir;       // -K: kept, no effect
  std::vector<std::string> sources;  // script names from the command line (".SC" added)
};

// Turns a script's source into an object unit (the statement compiler's
// work): true with *out filled, or false after the error was reported.
using CompileSourceFn = bool (*)(const std::string& path, const std::string& display_name, ObjectFile* out);

// Process exit of a finished command-line build; tests record it.
using EndProgramFn = void (*)(int exit_code);

struct BuildState {
  // settings of the next build (rkc_apply_switches or an IDE command)
  uint8_t kind = kKindLinked;            // OutputKind
  bool compile_all = false;
  bool batch = false;
  bool single = false;                   // one script rather than a project
  bool error_seen = false;               // any compile or link error of this build
  bool warning_seen = false;             // a warning was written to the error file
  bool check_memory_file = false;        // CHECKMEMORYFILE is "1": the linker writes "linkout"
  uint32_t build_stamp = 0;              // the system's build stamp (parameter word 53)
  size_t file_nodes = kFileNodesDefault; // the project's file-node pool
  std::string private_dir;               // where the error file goes; "" the output's directory
  std::vector<std::string> runtime_dirs; // searched for the .LB files, in order

  RkcSwitches rkc;                       // the command line; rkc_parse_switches
  ProjectRecord project;                 // project_read
  std::vector<std::string> sources;      // the build's source list (scripts or objects)

  std::string error_file_text;           // the error file's lines as written so far
  std::string error_file_name;           // "" until the build creates it
  std::FILE* error_stream = nullptr;     // the error file while a build runs
  std::string error_base;                // the output's base name, which error lines begin with
  std::string current_file;              // the last output named (the IDE's Run uses it)
  int64_t newest_object_time = 0;        // freshness: the newest current object (nanoseconds)
  uint64_t object_total = 0;             // bytes of the current object files

  // what the build shows (compiler/build_display.h)
  bool display = false;                  // draw the build display in the output window
  bool display_sign_on = false;
  int16_t display_slot = -1;             // the display's window; -1 none          // RKC: the sign-on texts on the top and bottom rows
  std::FILE* line_stream = nullptr;      // one line per step; null none
  int64_t progress_base = 0;             // source bytes of the files compiled before this one
  int64_t compile_divisor = 1;
  int64_t link_divisor = 1;
  int compile_cells = 0;                 // the bars' lengths, 0 to 22
  int link_cells = 0;
  int64_t link_written = 0;              // bytes the linker wrote so far
  int message_lines = 0;                 // lines of the Messages area in use
  bool compiling = false;                // a source of the build is being compiled: markers advance the bar

  // swap points
  CompileSourceFn compile_source = nullptr;  // null: the statement compiler is not wired
  const OutputFileOps* file_ops = nullptr;   // null: POSIX
  EndProgramFn end_program = nullptr;        // null: the process exits
};

}  // namespace compiler
