// storage/storage_internal.h: what the storage folder's files share among
// themselves: the message and internal-error reports, the logical-file
// lookups and the page cache's transfer entry points.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/logical_file.h"

namespace storage {

// Numbered messages and internal errors of this engine: noted in the state
// (tests read them), then shown through the system layer.
void storage_message(int n);
void storage_message1(int n, std::string_view text);
void storage_internal_error(int n);

// The entry of an index in use, or nullptr after internal error 184.
LogicalFile* lf_in_use(int16_t lf);
// The entry whose chain holds the pages of a handle (-1 none).
int16_t chain_owner_of(int16_t handle);
void chain_owner_set(int16_t handle, int16_t lf);

// Page cache transfers at the entry's position; both advance it.
int32_t page_cache_read(int16_t lf, uint8_t* buf, uint32_t n);
int32_t page_cache_write(int16_t lf, const uint8_t* buf, uint32_t n);
// Writes back every dirty page of the file (or only clears the flags when it
// is discarded on close); false after a write-back failed.
bool page_cache_flush_file(int16_t lf);
// Writes back (unless write_back is false) and frees every page of the file;
// false when a write-back failed: that page and those after it stay cached.
bool page_cache_drop_file(int16_t lf, bool write_back);
// The full-disk-aware write of a whole range at the handle's position: the
// count written, or -1 once the disk stays full in a headless run or an
// error was reported (write_error_message, or when 0 the internal error).
int32_t write_all(int16_t handle, const uint8_t* buf, uint32_t n, int write_error_message, int write_error_internal);

// Direct transfers through the handle at the entry's position.
int32_t direct_read(LogicalFile& f, uint8_t* buf, uint32_t n, int seek_error);
int32_t direct_write(LogicalFile& f, const uint8_t* buf, uint32_t n);
// Plain (not enciphered) transfers at the position: cache, direct or embedded.
int32_t plain_read(int16_t lf, uint8_t* buf, uint32_t n);
int32_t plain_write(int16_t lf, const uint8_t* buf, uint32_t n);
// Before bytes [from, to) of the file are written over or cut away: a
// rollback kept for it (storage/file_rollback.h) keeps the pieces they lie
// in first. False when a piece could not be read (the change is refused).
bool file_rollback_keep(int16_t lf, uint32_t from, uint32_t to);
// The bytes of one piece of the file as the cache and the disk hold them now,
// those below end only: false when they could not be read.
bool read_file_piece(int16_t lf, uint32_t piece, uint32_t end, std::vector<uint8_t>* out);
// The same before a change for an edit journal (storage/edit_journal.h): the
// pieces written over for the first time go to the journal first. False
// when they could not (the change is refused).
bool edit_journal_keep(int16_t lf, uint32_t from, uint32_t to);
// Before a write or a cut reaches the disk through the handle: false when
// its file's journal is broken (an entry could not be appended nor taken
// back), and the write is refused.
bool edit_journal_before_write(int16_t handle);
// A journaled file is closed: it is journaled no more; the table's own file
// closed ends its journal (a normal close wrote it out).
void edit_journal_file_closed(int16_t lf);
// The logical files are begun afresh: the journals of the old ones are
// closed and left on disk, as a killed run leaves them.
void edit_journals_forget();
// Memo files enciphered per page.
int32_t memo_read(int16_t lf, uint8_t* buf, uint32_t n, int16_t key_table);
int32_t memo_write(int16_t lf, const uint8_t* buf, uint32_t n, int16_t key_table);

}  // namespace storage
