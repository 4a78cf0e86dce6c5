// storage/share/share_journal.h: the undo journal of a shared table's
// write-back. Before a post's blocks and headers go to the table's files,
// the bytes they replace and each file's size go to NAME.JNL beside the
// table; a writer killed part way leaves the journal, and the next user to
// take the table's area lock puts the old bytes back. Layout: share_journal.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace storage::share {

// One file of the table's family, as the journal names it.
struct JournalFile {
  std::string name;   // the file part of its name (the journal lies in the same directory)
  int16_t handle;     // its DOS handle in this run
  uint32_t old_size;  // its size on disk when the write-back began
};

struct ShareJournal {
  int fd = -1;                     // the open journal of the write-back under way; -1 none
  std::string path;                // that journal's name
  std::vector<JournalFile> files;  // the family's files, in the journal's order
  int writes = 0;                  // table writes journaled so far in this write-back
  // Tests: runs before each table write, told how many went before it.
  void (*write_pause)(int writes_done) = nullptr;
  // Tests: runs half way through writing a journal entry.
  void (*entry_pause)() = nullptr;
};

// The journal's name for a table name: the extension of the file part
// becomes JNL (jnl when the table's extension is lower case).
std::string journal_name(std::string_view table_name);

// Starts journaling the writes to the open table's family: the journal is
// made and on disk before this returns. 0, or -1 (nothing is journaled).
int journal_begin(int16_t table);
// Ends the write-back: the family's files are synced and the journal is
// deleted. With ok false (a write failed part way) the old bytes are put
// back instead and the family's cached blocks dropped. 0, or -1.
int journal_end(int16_t table, bool ok);

// Puts back what a dead writer's journal holds, for the table with this
// name; the caller holds its area lock. 1 restored, 0 no journal (or one
// whose writer died before touching the table: it is deleted), -1 failed.
int journal_recover(std::string_view table_name);
// journal_recover for an open table; after a restore its cached blocks are
// dropped so the next resync reads the files again.
int journal_recover_table(int16_t table);

}  // namespace storage::share
