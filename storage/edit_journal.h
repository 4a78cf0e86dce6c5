// storage/edit_journal.h: the before-image journal of a table changed under
// an undo log (Edit and the other modes that keep one). Edit writes straight
// into the table's files, and what of it reaches the disk follows the
// caches' eviction, not the order of the changes: a run killed part way
// would leave half an Edit in the table. So from the moment the undo log
// begins, the first write (or cut) over each piece of each of the table's
// files, as they stood then, first appends that piece's old bytes to a
// journal in the private directory; the bytes reach the journal (the
// system's, a write made) before the table's write can reach the file.
// DO-IT! and Cancel end the journal (it is deleted);
// a run killed before leaves it, and the next start on that private
// directory puts the pieces back and cuts each file to its old size, so the
// table is byte for byte as before the Edit. The private directory is held
// by one run at a time: no other user's run ever reads the journal. Like
// the CoEdit post's journal, it guards against a killed run, not against
// the power failing: nothing is synced, and each change costs what its
// pieces cost, a few writes to the journal.
//
// The journal's file, little-endian throughout:
//   header  offset  size  meaning
//           0       8     kEditJournalMagic
//           8       2     n, the number of files (1 .. kEditJournalMaxFiles); the first is the table
//           10      ...   n times: u16 path length (1 .. kEditJournalMaxPath), the full path,
//                         u32 the file's size when the journal began, u64 its identity
//                         (platform::file_identity)
//           ...     4     check value of every byte before it
//   then one entry per piece, appended before the piece is first written over:
//           0       4     kEditJournalEntryMagic
//           4       2     file number (0 .. n-1)
//           6       4     piece number p: the bytes from p * kRollbackPiece
//           10      2     length L: the piece's bytes below the file's old size
//           12      L     those bytes as they stood
//           12+L    4     check value of the entry's bytes before it
// A piece is kept once per file, its length is exactly what of it lay below
// the old size, and only the last entry may be cut short (the run was killed
// while appending it, so its write was never made). Anything else is a
// damaged journal: it is refused whole, nothing is written, and it is left
// where it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

constexpr char kEditJournalMagic[8] = {'D', 'U', 'V', 'E', 'D', 'J', '0', '1'};
constexpr uint32_t kEditJournalEntryMagic = 0x4A444550u;
constexpr size_t kEditJournalEntryHead = 12;
constexpr uint16_t kEditJournalMaxFiles = 64;
constexpr uint16_t kEditJournalMaxPath = 1024;
// The journal's claimed names in the private directory: prefix, four digits, extension.
constexpr const char* kEditJournalPrefix = "$$$EDT";
constexpr const char* kEditJournalExt = ".JNL";

// One file of a journal as its header names it.
struct EditJournalFile {
  std::string path;       // full path
  uint32_t old_size = 0;  // its size when the journal began
  uint64_t identity = 0;  // platform::file_identity then
};

// One kept piece: its bytes lie in the journal's bytes from `from`.
struct EditJournalPiece {
  uint16_t file = 0;
  uint32_t piece = 0;
  size_t from = 0;
  uint16_t length = 0;
};

// A journal read whole.
struct EditJournalImage {
  std::vector<EditJournalFile> files;
  std::vector<EditJournalPiece> pieces;
};

// The check value the journals of this engine end their parts with.
uint32_t journal_check_value(const uint8_t* p, size_t n);

// Reads a journal's bytes: "" when they are a whole journal (its last entry
// may be cut short), else what is wrong with them.
std::string edit_journal_parse(const uint8_t* bytes, size_t size, EditJournalImage* out);

// One open file being journaled.
struct EditJournalTrack {
  int16_t lf = -1;          // its logical file; -1 once it is closed
  int16_t handle = -1;      // its DOS handle
  uint32_t old_end = 0;     // its size when the journal began
  std::vector<bool> kept;   // by piece number below old_end: already in the journal
};

// The journal of one table under an undo log.
struct EditJournal {
  int16_t table = -1;                 // open-table index of the journaled table
  int fd = -1;                        // the journal file, open
  std::string path;                   // its name
  std::vector<EditJournalTrack> files;
  uint32_t good_end = 0;              // the journal's size after its last whole entry
  bool broken = false;                // an append failed and could not be taken back: every write is refused
};

struct EditJournals {
  std::vector<EditJournal> open;  // one per journaled table
  size_t entries_written = 0;     // pieces journaled since the reset (the benchmark reads it)
};

// Starts the journal of the open table's files (its data, primary and
// secondary indexes, memo), after writing out what its caches hold: 0, or
// -1 when it could not be made (nothing is then journaled, and the caller
// refuses to change the table). A table already journaled answers 0.
int edit_journal_begin(int16_t table);
// The table's changes are kept or undone whole: its files are written out
// and its journal deleted. 0, or -1 when a file could not be written out
// (the journal is then left, and the next start puts the table back).
int edit_journal_end(int16_t table);
// Whether the open table is journaled.
bool edit_journal_active(int16_t table);

// The start-up's replay: every journal a killed run left in the private
// directory is put back into its files and deleted. A damaged journal, or one
// whose table is no longer the file it names, is refused with a notice and
// kept; one whose table another user holds is kept for the next start.
// Answers how many journals were put back.
int edit_journal_recover_all();
// The same for one journal file: 1 put back, 0 nothing to put back (an empty
// journal, deleted), -1 refused or failed (the journal is kept).
int edit_journal_recover(std::string_view path);

}  // namespace storage
