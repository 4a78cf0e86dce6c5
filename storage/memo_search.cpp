// storage/memo_search.cpp: text and pattern searches in memo values, and the
// start of a value as a query shows it. The value is read whole (its length
// was checked against the .MB file); layout: storage/memo_file_layout.cpp.
#include "storage/memo_search.h"

#include <cstring>
#include <string>
#include <vector>

#include "storage/collation.h"
#include "storage/memo_file_internal.h"
#include "storage/storage_state.h"
#include "storage/table_memo.h"
#include "storage/value_match.h"

namespace storage {

namespace {

constexpr uint32_t kQueryMemoStart = 256;

}  // namespace

bool memo_find_text(std::string_view data, std::string_view text, bool case_sensitive, size_t* at) {
  if (text.empty() || text.size() > data.size()) return false;
  const CollateOps& ops = collate_ops();
  for (size_t i = 0; i + text.size() <= data.size(); ++i) {
    const bool same = case_sensitive ? std::memcmp(data.data() + i, text.data(), text.size()) == 0
                                     : ops.compare_bytes_nocase(data.data() + i, text.data(), text.size()) == 0;
    if (same) {
      *at = i;
      return true;
    }
  }
  return false;
}

bool memo_find_pattern(std::string_view data, std::string_view pattern) {
  // A stretch matches exactly when the whole value matches the pattern with
  // a run on either side; the matcher is linear in the product of lengths.
  std::string around = ".." + std::string(pattern) + "..";
  return match_text(around, data);
}

int blob_match_text(int16_t t, std::string_view text, MemoSearchMode mode, const BlobRef& ref, bool case_sensitive,
                    uint32_t* length) {
  if (text.empty()) return 0;
  MemoFile* f = table_memo_file_or_open(t);
  if (!f) return 0;
  std::vector<uint8_t> v;   // read under the value's lock
  if (platform::Status s = memo_read(f, ref, &v); !s.ok()) {
    storage_state().last_internal_error = f->internal_error;
    return 0;
  }
  std::string_view data(reinterpret_cast<const char*>(v.data()), v.size());
  if (mode == MemoSearchMode::Pattern) return memo_find_pattern(data, text) ? 1 : 0;
  size_t at = 0;
  if (!memo_find_text(data, text, case_sensitive, &at)) return 0;
  *length = static_cast<uint32_t>(text.size());
  return 1;
}

platform::Status blob_read_start(int16_t t, const BlobRef& ref, std::vector<uint8_t>* out) {
  MemoFile* f = table_memo_file_or_open(t);
  if (!f) return platform::fail(platform::Code::Invalid, "table has no memo file open");
  return memo_read_prefix(f, ref, kQueryMemoStart, out);
}

}  // namespace storage
