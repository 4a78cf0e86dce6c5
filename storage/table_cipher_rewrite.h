// storage/table_cipher_rewrite.h: rewriting a table's files under a new key
// or plain: the header's password area, every 1 KB unit of the data area,
// the primary index and the memo file. The unit and memo transforms are
// storage/table_cipher.h; the header layout is storage/table_header.cpp.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace storage {

// The whole header of an open logical file: 2048 bytes, then the rest up to
// the contents length. 1, or 0 after internal error 13435 (over 60,000
// bytes) or a short read.
int read_table_header_block(int16_t lf, std::vector<uint8_t>* out);

// Rewrites the .DB (with its .PX and .MB when they exist) under new_key with
// these auxiliary password records, (field count + 24) bytes each. The
// table is closed first; the new files replace the old ones by rename.
platform::Status rewrite_table_cipher(std::string_view db_name, const uint8_t new_key[4],
                                      const std::vector<std::vector<uint8_t>>& aux_records);
// The same to plain files; nothing is done to a table that is not enciphered.
platform::Status remove_table_cipher(std::string_view db_name);
// At the start of a run: the staged copies a killed rewrite's note in the
// private directory names go, and the note with them. Answers how many files went.
int remove_killed_rewrite_files();

}  // namespace storage
