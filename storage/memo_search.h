// storage/memo_search.h: looking for text or a wildcard pattern in a memo or
// BLOB value kept in the .MB file (patterns as in storage/value_match.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/memo_file.h"

namespace storage {

enum class MemoSearchMode : uint8_t { Text = 0, Pattern = 1 };   // the design's mode numbers

// The first occurrence of `text` in the data, compared byte for byte or,
// without case_sensitive, through the sort order ignoring case; false when it
// is not there, is empty or is longer than the data.
bool memo_find_text(std::string_view data, std::string_view text, bool case_sensitive, size_t* at);
// Whether some stretch of the data matches the pattern.
bool memo_find_pattern(std::string_view data, std::string_view pattern);

// blob_match_text over table t's value `ref`, read under its lock: 1 found,
// 0 not (also for an empty text or a value that cannot be read). In text mode
// a find sets *length to the text's length.
int blob_match_text(int16_t t, std::string_view text, MemoSearchMode mode, const BlobRef& ref, bool case_sensitive,
                    uint32_t* length);
// The first at most 256 bytes of a value (the start a query shows of a memo).
platform::Status blob_read_start(int16_t t, const BlobRef& ref, std::vector<uint8_t>* out);

}  // namespace storage
