// system/startup.h: the program's spine: the start-up sequence, the orderly
// shutdown in phases, the names derived from the program file, the switch
// lookup shared by the resource file, the settings and the directories, and
// the start-up-only allocators. State: system/startup_state.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "system/startup_state.h"

namespace sys {

enum ExitCode : int { kExitNormal = 0, kExitFailure = 1, kExitUnresolved = 101 };

// Start-up message numbers (entry 8 of the resource file).
enum StartupError : int {
  kStartupNoMemory = 0,        // a checked start-up allocation failed, or the budget leaves nothing
  kStartupNoDisplay = 1,       // no usable display adapter or driver
  kStartupLateAlloc = 2,       // a start-up allocator called after start-up
  kStartupWorkingDir = 3,      // the working directory could not be set up
  kStartupProgram = 16,        // the compiled program could not be read
  kStartupPrivateDir = 17,     // the private directory could not be set up
  kStartupSwapFile = 18,       // the work and swap file could not be made
};

StartupHooks& startup_hooks();

// Runs the start-up sequence and enters the desktop main loop; when that
// returns (no desktop yet) the program ends normally.
[[noreturn]] void program_main(int argc, char** argv);
// The orderly end. keep_screen leaves the screen as it is; otherwise it is
// restored, cleared first when clear_screen. A call made while shutdown runs
// (a failed table close) goes on from the next step with its exit code.
[[noreturn]] void shutdown(bool keep_screen, bool clear_screen, int exit_code);

// Start-up errors: a text on the console, then shutdown(1, 0, 1).
[[noreturn]] void startup_fatal(int n);
[[noreturn]] void fatal_open_error(std::string_view file_name);
[[noreturn]] void fatal_invalid_resource_file(std::string_view file_name);
// A Linux path longer than the record that would hold it.
[[noreturn]] void fatal_path_too_long(std::string_view path);
// An environment setting whose value cannot be taken: "NAME=value" named.
[[noreturn]] void fatal_invalid_setting(std::string_view name, std::string_view value);

// Start-up allocators: a block from the run time's heap, during start-up
// only (afterwards start-up error 2). startup_alloc answers null when memory
// ran out; the checked forms end with start-up error 0 instead.
void* startup_alloc(size_t size);
void* startup_alloc_checked(size_t size);
void* startup_alloc_any(size_t size);

// <PROGRAM>: the upper-cased file name of argv[0], without directory and extension.
const std::string& program_name();
std::string program_name_from(std::string_view argv0);

// Switch lookup. match_switch: -1 no match, 0 exact form (value in the next
// argument), else the offset of the attached value.
int match_switch(std::string_view arg, std::string_view name);
// The value of a switch, or nullptr. separate_only skips attached forms. An
// argument that a longer known name also matches belongs to that name and
// gives no attached value here.
const char* switch_value(std::string_view name, bool separate_only);
// 2 exact form of a known switch, 1 attached form, 0 not a switch.
int is_known_switch(std::string_view arg);

// Kind 1 the resource file, kind 2 the settings file. Answers 1 with the full
// path in out, -1 with the bare file name when nothing was found, or -2 with
// the path when it is longer than a path record holds.
enum StartupFileKind : int { kResourceFile = 1, kSettingsFile = 2 };
constexpr int kStartupFileTooLong = -2;
int find_startup_file(int kind, std::string* out);

}  // namespace sys
