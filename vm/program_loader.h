// vm/program_loader.h: opening a linked program (bound to the executable,
// or a .DLM file), reading its procedure tables, name index and embedded
// files, preloading or loading procedure code on demand into the code heap.
// The file layout is the table atop vm/program_image.cpp; the reads and the
// checks made on them are atop vm/program_loader.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace vm {

// The program file's file layer: POSIX by default (vm/program_file_posix.cpp);
// tests put an in-memory file here.
struct ProgramFileOps {
  int (*open)(const char* path);             // read-only; -1 on failure
  bool (*seek)(int h, uint32_t pos);
  long (*read)(int h, void* buf, size_t n);  // bytes read, -1 on failure
  int64_t (*size)(int h);                    // -1 on failure
  void (*close)(int h);
};
const ProgramFileOps& program_file_posix_ops();
// null restores the POSIX layer.
void program_set_file_ops(const ProgramFileOps* ops);

// Mode word (system parameter 20): 0 the image is bound to the executable,
// 1 the development environment (nothing is loaded at start-up), any other
// value a program file named on the command line or after the executable.
enum ProgramModeWord : uint32_t { kProgramBound = 0, kProgramIde = 1 };

constexpr uint32_t kProcPreloaded = 0x01;  // proc_flags: stays in memory
constexpr uint32_t kProcReleased = 0x02;   // proc_flags: unloaded first under pressure
constexpr size_t kEmbeddedPathLimit = 143;

// The file to open. exe is the running executable's path; arg1 the first
// command-line argument or null. The ".DLM" replacement looks at the
// file-name part only, so a dot in a directory name is left alone.
std::string program_file_name(uint32_t mode_word, std::string_view exe, const char* arg1);

// Opens the program and reads its header: an open failure is Code::NotFound
// (the caller's fatal open error); a failed seek, short read, damaged header
// or a build stamp other than build_stamp is Code::Corrupt (start-up error 16).
platform::Status program_open_image(const std::string& path, bool bound, uint32_t build_stamp);
// The procedure columns (all six when all_columns), the embedded-object
// records and the name index; positions become absolute. Code::Corrupt on
// any failure.
platform::Status program_read_tables(bool all_columns);
// Loads and descrambles every procedure's code now, marking it preloaded.
platform::Status program_preload_code();
// Reads every embedded object into memory under its full path: 0, or the
// internal error 632 (no memory, or a name too long), 633 (seek) or 634 (read).
int program_load_embedded_files();
void program_close();

// The whole start-up load: open, tables, preload when preload is set,
// embedded files, then the file stays open for loads on demand. Answers as
// program_open_image does; an embedded-file failure is Code::Corrupt too.
platform::Status program_load(const std::string& path, bool bound, uint32_t build_stamp, bool preload);

// Empties the string heap and the value stack and pushes the base frame
// (kind 11, run mode 1).
void vm_reset_stacks();
// After the load: the stacks emptied, the main procedure current, run mode 1.
// 0, or the message procedure_load showed.
int program_start();

// Makes procedure n current with its code loaded: 0, or the message shown:
// 505 (no such procedure), 624 with the name (no code block; after 257 when
// the heap is full), 510 (seek or read of the code failed).
int procedure_load(uint32_t n);
// Makes a loaded procedure current without reading (code_ip at its code).
bool procedure_make_current(uint32_t n);
// The procedure named so, in any case, by binary search: its number or -1.
int procedure_find(std::string_view name);
size_t procedure_count();
std::string_view procedure_name(uint32_t n);
// The code of a loaded procedure inside the code heap (empty when not loaded).
std::span<const uint8_t> procedure_code(uint32_t n);

// An embedded file's bytes by its full path in any case; null when the
// program embeds no such file.
const std::vector<uint8_t>* program_embedded_file(std::string_view path);

}  // namespace vm
