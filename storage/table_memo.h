// storage/table_memo.h: the .MB file that opens and closes with its table;
// one MemoFile per open-table slot, held beside the open-table array in
// TableStore.memo. The .MB layout: storage/memo_file_layout.cpp.
#pragma once
#include <cstdint>
#include <string_view>

#include "storage/memo_file.h"

namespace storage {

// The open request's last word for a .MB name: 2 for a temporary table's
// (a name starting "!" or the second fixed temporary table), else 0.
int blob_open_last_word(std::string_view table_name);

// Creates table_name's .MB with a fresh block 0 for open table t, closing an
// earlier one first: 0, or -1 (internal error 161 or 162 recorded).
int blob_file_create(int16_t t, std::string_view table_name);
// Opens the .MB of open table t and checks block 0: 0 (also when already
// open), or -1 with nothing left open (internal error 160 recorded).
int blob_file_open(int16_t t, bool enciphered);
// Writes the free-space lists back and closes: 0, or -1 when a write failed.
int blob_file_close(int16_t t);
// Writes the free-space lists of an open, referenced table and every dirty
// cached block of its .MB: 0, or -1 when a write failed.
int flush_blob_buffers(int16_t t);
// The open .MB of table t, or nullptr when none.
MemoFile* table_memo_file(int16_t t);
// The same, opening the .MB first when it is not open yet: a table whose
// large fields are all BLOBs does not open it with the table.
MemoFile* table_memo_file_or_open(int16_t t);
// Puts blob_file_open and blob_file_close into the table hooks.
void table_memo_install_hooks();

}  // namespace storage
