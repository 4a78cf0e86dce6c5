// storage/memo_pages.cpp: memo files (cipher kind 2) are enciphered per whole
// 4 KB page, with the cache on or off. A transfer reads each page it touches
// whole, deciphers it, and for a write overlays the new bytes, enciphers the
// page and writes it whole at its start. The transform itself belongs to the
// table cipher and comes in through MemoCipherHooks.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "storage/storage_internal.h"
#include "storage/storage_state.h"

namespace storage {

namespace {

// The key: the caller's table, else the open table named like the memo file
// with the extension ".DB".
bool memo_key(int16_t lf, int16_t key_table, uint8_t key[4]) {
  const MemoCipherHooks& h = storage_state().memo_cipher;
  if (!h.encipher || !h.decipher || !h.table_key) {
    storage_state().last_failure = platform::fail(platform::Code::Invalid, "memo cipher not installed");
    return false;
  }
  int16_t table = key_table;
  if (table < 0 && h.find_open_table) {
    std::string name = storage_state().files.entries[lf].name;
    std::string_view ext = platform::path_extension(name);
    std::string db = name.substr(0, name.size() - ext.size() - (ext.empty() ? 0 : 1)) + ".DB";
    table = h.find_open_table(db);
  }
  if (table < 0 || !h.table_key(table, key)) {
    storage_state().last_failure = platform::fail(platform::Code::NotFound, "no open table holds the memo file's key");
    return false;
  }
  return true;
}

uint8_t* work_page() {
  std::vector<uint8_t>& w = storage_state().memo_work;
  if (w.size() < kPageSize) w.assign(kPageSize, 0);
  return w.data();
}

// Reads file page `start` deciphered into the work page: the count read
// (0 past the end, the page then reads as zeros), or -1.
int32_t read_page_plain(int16_t lf, uint32_t start, const uint8_t key[4]) {
  uint8_t* page = work_page();
  storage_state().files.entries[lf].position = static_cast<int32_t>(start);
  int32_t r = plain_read(lf, page, kPageSize);
  if (r < 0) return -1;
  std::memset(page + r, 0, kPageSize - static_cast<uint32_t>(r));
  if (r > 0) storage_state().memo_cipher.decipher(key, page, kPageSize);
  return r;
}

}  // namespace

// Walks the pages a transfer of n bytes at the position touches. step(start,
// o, done) handles the piece at offset o of the page at start and answers the
// bytes it took, 0 to stop, or -1. The position ends past what was moved.
template <class Step>
int32_t memo_walk(int16_t lf, uint32_t n, Step step) {
  LogicalFile& f = storage_state().files.entries[lf];
  uint32_t pos = static_cast<uint32_t>(f.position), done = 0;
  int32_t failed = 0;
  while (done < n) {
    uint32_t at = pos + done, start = at & ~(kPageSize - 1);
    int32_t c = step(start, at - start, done);
    if (c < 0) failed = -1;
    if (c <= 0) break;
    done += static_cast<uint32_t>(c);
  }
  f.position = static_cast<int32_t>(pos + done);
  return failed ? failed : static_cast<int32_t>(done);
}

int32_t memo_read(int16_t lf, uint8_t* buf, uint32_t n, int16_t key_table) {
  uint8_t key[4];
  if (!memo_key(lf, key_table, key)) return -1;
  return memo_walk(lf, n, [&](uint32_t start, uint32_t o, uint32_t done) -> int32_t {
    int32_t r = read_page_plain(lf, start, key);
    if (r < 0) return -1;
    if (o >= static_cast<uint32_t>(r)) return 0;
    uint32_t c = std::min<uint32_t>({n - done, kPageSize - o, static_cast<uint32_t>(r) - o});
    std::memcpy(buf + done, work_page() + o, c);
    return static_cast<int32_t>(c);
  });
}

int32_t memo_write(int16_t lf, const uint8_t* buf, uint32_t n, int16_t key_table) {
  uint8_t key[4];
  if (!memo_key(lf, key_table, key)) return -1;
  return memo_walk(lf, n, [&](uint32_t start, uint32_t o, uint32_t done) -> int32_t {
    uint32_t c = std::min<uint32_t>(n - done, kPageSize - o);
    if (c < kPageSize && read_page_plain(lf, start, key) < 0) return -1;
    uint8_t* page = work_page();
    std::memcpy(page + o, buf + done, c);
    storage_state().memo_cipher.encipher(key, page, kPageSize);
    storage_state().files.entries[lf].position = static_cast<int32_t>(start);
    if (plain_write(lf, page, kPageSize) != static_cast<int32_t>(kPageSize)) return -1;
    return static_cast<int32_t>(c);
  });
}

}  // namespace storage
