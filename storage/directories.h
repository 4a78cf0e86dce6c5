// storage/directories.h: the working and private directories, the engine's
// full paths of table names, the fixed temporary tables, the table family's
// file extensions, enumeration and pattern deletes, and the clean-up of what
// this run made. Naming rules only: nothing here has a file format.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace storage {

constexpr size_t kDirSize = 150;         // working_dir and private_dir, with the NUL
constexpr size_t kStartDirSize = 100;
constexpr size_t kFullPathLimit = 240;   // private_path's full paths
constexpr size_t kTempNameSize = 10;     // one temporary table name, with the NUL
constexpr int kTempNameCapacity = 40;
// The file by which a run holds its private directory (under an operating-
// system lock; no lock file of sharing is involved).
constexpr const char* kPrivateHoldName = "DUVUVAV.RUN";

// The 43-byte DOS find record; the reserved bytes hold our search slot.
struct FindRecord {
  uint8_t reserved[21];
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];
};

struct DirectoryState {
  std::string working_dir;                 // full upper-case path ending in "\"
  std::string private_dir;                 // the same for this user's temporaries
  std::string start_dir;                   // the current directory at start
  std::vector<std::string> temp_names;     // fixed temporary table names ("*" messages), then added ones
  int fixed_temp_count = 0;                // how many of temp_names came from the resource file
  int temp_base = -1;                      // count at the first run-time addition; -1 none yet
  bool setup_done = false;                 // the storage set-up has run (clean-up at exit needs it)
  bool private_dir_made = false;           // private_dir was made for this run and is removed at exit
  int private_hold = -1;                   // handle holding private_dir's kPrivateHoldName; -1 none
  std::vector<std::vector<platform::DosFound>> searches;  // open find first/next enumerations
};

// Start-up: the start directory, the private and working directories made
// full, and the current directory set to the working one. With no private
// directory configured the run makes one of its own under the system's
// temporary directory: temporaries never land among the user's tables, and
// the clean-up never touches another process's files. Answers 0, or start-up
// error 17 (private) or 3 (working).
int set_up_directories(std::string_view working, std::string_view private_dir);
// Every run holds its private directory for as long as it runs, shared or
// not, so that no other run's clean-up deletes its work files: 0, or
// start-up error 17 when another run holds it (or the hold cannot be made),
// and then the directory is forgotten, so that this run's own clean-up at
// exit touches nothing in it.
int hold_private_directory();
// A claim of the private directory refused after the hold (sharing's): the
// hold let go and the directory forgotten, as a refused hold leaves it.
void forget_private_directory();
// The last step of the clean-up at exit: the hold let go (its file deleted)
// and a private directory made for this run removed once empty.
void let_go_private_directory();
// What the storage set-up of the run is given.
struct StorageSetup {
  std::vector<std::string> temp_names;  // fixed temporary tables; empty: the resource file's "*" names
  int editor_sessions = 0;              // editor_session_count
  bool integrated = false;              // the development environment: saved and script slots too
  bool sort_ascii = true;               // sort_order_ascii
  uint8_t sort_code = 0;                // sort_order_code (3 swedfin, 4 nordan40, else intl)
};
// The storage set-up (after the settings are read): the temporary names and
// the editor's session slots; then it notes that it ran.
void storage_setup(const StorageSetup& setup);
// The collating operations of the sort order (from the resource file's set,
// else the built-in one); a start-up step of its own, after the block cache.
void storage_collation_setup(const StorageSetup& setup);
// The sort order as the settings left it in the parameter block: the ascii
// flag (offset 192) wins over the order code (offset 188), exactly as the
// resource reader chose the collation set by them.
void storage_sort_settings(StorageSetup* setup);

// The engine's full path of a name (upper case; ".DB" added when there is no
// extension; a fixed temporary table in the working directory goes to the
// private directory, as does SAVEVARS.SC). Empty when it cannot be made or
// passes 240 characters.
std::string private_path(std::string_view name);
std::string path_relative_to_workdir(std::string_view path);
std::string path_in_private_dir(std::string_view name);
std::string answer_table_path(int i);
std::string numbered_temp_table_path(int i, int n);
int is_fixed_temp_table(std::string_view name);
int is_fixed_temp_table_fixed_only(std::string_view name);
int is_table_family_extension(std::string_view ext);
// Adds a temporary table name at run time; message 625 when the list is full.
int temp_name_add(std::string_view name);
// The names added since start cut off again (the flush of every table
// does it): the list holds the resource file's names alone.
void temp_names_cut_to_base();

int find_first_dos_file(std::string_view pattern, int attrs, FindRecord* out);
int find_next_dos_file(FindRecord* rec);
int change_dos_directory(std::string_view path);
int delete_matching_files(std::string_view pattern);
// Refuses (message and 0) a name whose file-name part holds "*" or "?": it
// must never widen the patterns of the family delete.
int delete_table_family_files(std::string_view name);
bool table_name_has_wildcards(std::string_view name);  // in the file-name part
void clean_private_directory();
void delete_temporary_files();

}  // namespace storage
