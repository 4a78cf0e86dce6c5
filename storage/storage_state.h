// storage/storage_state.h: the storage engine's one state record and its
// swap points (the file operations, the memo cipher, the full-disk shell).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"
#include "storage/collation.h"
#include "storage/directories.h"
#include "storage/edit_journal.h"
#include "storage/file_rollback.h"
#include "storage/logical_file.h"
#include "storage/page_cache.h"
#include "storage/password_state.h"
#include "storage/secondary_index_state.h"
#include "storage/share/share_state.h"
#include "storage/table_state.h"
#include "storage/value_match_record.h"
#include "storage/undo_replay.h"

namespace storage {

// The memo-page cipher (the table cipher's memo use) and the lookups that
// choose its key; null members until the table cipher is installed, and a
// kind-2 transfer then fails without touching the file.
struct MemoCipherHooks {
  void (*encipher)(const uint8_t key[4], uint8_t* buf, uint32_t len);  // len a multiple of 256
  void (*decipher)(const uint8_t key[4], uint8_t* buf, uint32_t len);
  bool (*table_key)(int16_t table, uint8_t key[4]);        // the cipher word of an open table
  int16_t (*find_open_table)(std::string_view name);       // -1 when the table is not open
};

// What the page cache does when a write-back finds the disk full: answers
// true after the user has had a shell (the write is tried again), false in a
// headless run, where the write then fails with a reported error.
using FullDiskShell = bool (*)();
// The one the page cache calls: the installed hook, else /bin/sh in the
// terminal (platform/full_disk_shell.h).
bool shell_for_full_disk();

// What the clean-up at exit needs of one editor session slot (desktop,
// saved and script slots alike); -1 fields are none.
struct EditorSessionFiles {
  int16_t window;
  int16_t dos_handle;       // a work file opened directly
  int16_t logical_file_a;   // its two logical files
  int16_t logical_file_b;
};

// The editor's sessions, reached through the program's wiring (the editor
// sits above storage and cannot be called from here). Null: no sessions.
struct EditorSessionHooks {
  int (*count)();                                  // every slot of every array
  bool (*session)(int slot, EditorSessionFiles* out);
  void (*close_window)(int16_t window);
  void (*clear)(int slot);                         // editor_session_clear
  void (*allocate)(int count, bool integrated);    // the storage set-up's allocation of the slots
};

struct LogicalFileTable {
  std::vector<LogicalFile> entries;       // the table; entry 0 only heads the free list
  std::vector<int16_t> chain_owner;       // by DOS handle: the entry whose page chain holds its pages
  std::vector<EmbeddedFile> embedded;     // catalogue of the compiled program's files
  int16_t program_file = -1;              // logical file of the open program file
  int32_t image_base = 0;                 // offset of the program image in the program file
  int16_t held_file = -1;                 // kept open between calls by another part; -1 none
};

struct StorageState {
  LogicalFileTable files;          // logical files (storage/logical_file.cpp)
  PageCache cache;                 // page cache, sized at start-up (storage/page_cache.cpp)
  const platform::FileOps* os = &platform::posix_file_ops();  // disk in the product; fakes in tests
  MemoCipherHooks memo_cipher{};   // installed by the table cipher; null until then
  FullDiskShell full_disk_shell = nullptr;  // null: the terminal shell of storage/full_disk.cpp
  // Told of every write through write_all before it is made (the undo
  // journal of a shared write-back); false refuses the write. Null: none.
  bool (*write_watch)(int16_t handle, uint32_t n) = nullptr;
  std::vector<uint8_t> memo_work;  // two pages of scratch for enciphered transfers
  EditorSessionHooks editor{};     // the editor's session slots, for the clean-up at exit
  DirectoryState dirs;             // working and private directories, temporary names, finds
  CollationState collation;        // the sort order and its tables (storage/collation.cpp)
  TableStore tables;               // open tables, the block cache, known check values (storage/table_open.cpp)
  share::ShareState share;         // network membership, lock slots and the lock buffer (storage/share/)
  PasswordHooks passwords;         // the password prompt and notice line (storage/password_check.cpp)
  IndexRegistry indexes;           // links to the secondary-index descriptors of open tables (storage/secondary_index_registry.cpp)
  ValueTextHooks value_text{};     // field values as text for pattern matching; installed by the value layer
  UndoState undo;                  // the undo replay's hooks and status word (storage/undo_replay.cpp)
  FileRollbacks rollbacks;         // DO-IT!'s rollbacks of the files it changes (storage/file_rollback.cpp)
  EditJournals journals;           // the journals of the tables under an undo log (storage/edit_journal.cpp)
  int last_message = 0;            // the last numbered message this engine raised (tests read it)
  int last_internal_error = 0;     // the last internal error number it reported
  platform::Status last_failure{}; // the last failure without a message of its own
  std::string last_notice;         // the last text it showed without a number (storage_notice; tests read it)
};

// Inline: every record move and block lookup reaches the state, and a call
// per reach costs more than the lookups it serves.
inline StorageState& storage_state() {
  static StorageState state;
  return state;
}
void storage_reset_for_tests();

}  // namespace storage
