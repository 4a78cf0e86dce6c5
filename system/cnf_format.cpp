// system/cnf_format.cpp: the encode/decode helpers of the resource file that
// the reader and the builder share. Layout: system/cnf_format.h.
#include "system/cnf_format.h"

#include <map>

namespace sys {

// Maps entry numbers to directory slots, and turns numbers and texts into little-endian bytes and
// back. Writers append to a byte vector or overwrite bytes it already has. Readers take from a
// cursor through cnf_take_bytes, which checks the bounds and makes a failure stick. The text table
// encoder keeps index and pool apart until all texts are placed; the decoder treats everything
// behind the index as pool.
int cnf_entry_slot(int n, int bank) {
  if (n < 0 || n > kCnfLastEntry || bank < 0) return -1;
  if (n <= kCnfLastCommonEntry) return n;
  // Entry 26 in bank 2 gives 26 + 31 * 2 = 88. The result is not held to the directory's 128 slots
  // here.
  return n + kCnfBankStride * bank;
}

uint16_t cnf_get_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t cnf_get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The directory counts only through total_size, so that field must be final before this runs; the
// checksum field itself stays out of the sum.
uint16_t cnf_header_checksum(const uint8_t* header) {
  uint32_t total = cnf_get_u32(header + 4);
  uint32_t sum = cnf_get_u16(header + 0) + cnf_get_u16(header + 2) + (total & 0xFFFF) + (total >> 16);
  for (size_t i = 0; i < kCnfLabelSize; ++i) sum += header[kCnfLabelOffset + i];
  return uint16_t(sum & 0xFFFF);
}

void cnf_put_u8(std::vector<uint8_t>* out, uint8_t v) { out->push_back(v); }

void cnf_put_u16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}

void cnf_put_u32(std::vector<uint8_t>* out, uint32_t v) {
  cnf_put_u16(out, uint16_t(v));
  cnf_put_u16(out, uint16_t(v >> 16));
}

void cnf_set_u16(std::vector<uint8_t>* out, size_t at, uint16_t v) {
  (*out)[at] = uint8_t(v);
  (*out)[at + 1] = uint8_t(v >> 8);
}

void cnf_set_u32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  cnf_set_u16(out, at, uint16_t(v));
  cnf_set_u16(out, at + 2, uint16_t(v >> 16));
}

CnfCursor cnf_cursor(const std::vector<uint8_t>& bytes) { return CnfCursor{bytes.data(), bytes.size(), 0, true}; }

size_t cnf_left(const CnfCursor& c) { return c.pos <= c.size ? c.size - c.pos : 0; }

size_t cnf_take_bytes(CnfCursor* c, size_t n) {
  size_t at = c->pos;
  // Comparing n with the bytes left, not pos + n with size, cannot wrap on a huge n. After a
  // failure pos stays put and later takes fail too, even for 0 bytes.
  if (!c->ok || n > cnf_left(*c)) {
    c->ok = false;
    return at;
  }
  c->pos += n;
  return at;
}

uint8_t cnf_take_u8(CnfCursor* c) {
  size_t at = cnf_take_bytes(c, 1);
  return c->ok ? c->data[at] : 0;
}

uint16_t cnf_take_u16(CnfCursor* c) {
  size_t at = cnf_take_bytes(c, 2);
  return c->ok ? cnf_get_u16(c->data + at) : 0;
}

uint32_t cnf_take_u32(CnfCursor* c) {
  size_t at = cnf_take_bytes(c, 4);
  return c->ok ? cnf_get_u32(c->data + at) : 0;
}

void cnf_scramble(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] ^= kCnfScrambleKey;
}

bool cnf_encode_text_table(const std::vector<std::string>& texts, bool with_count, std::vector<uint8_t>* out) {
  if (texts.size() > 0xFFFF) return false;
  std::vector<uint8_t> pool;
  std::map<std::string, size_t> placed;  // identical texts share their bytes
  std::vector<uint8_t> index;
  for (const std::string& t : texts) {
    if (t.size() > kCnfMaxTextLength) return false;
    size_t at = 0;
    if (!t.empty()) {
      auto it = placed.find(t);
      if (it != placed.end()) {
        at = it->second;
      } else {
        at = pool.size();
        placed.emplace(t, at);
        pool.insert(pool.end(), t.begin(), t.end());
      }
    }
    // Only a text's start must fit 16 bits: a 10-byte text at 65,530 is accepted, but the next new
    // text would start at 65,540 and is refused.
    if (at > 0xFFFF) return false;
    cnf_put_u16(&index, uint16_t(at));
    cnf_put_u8(&index, uint8_t(t.size()));
  }
  // One key byte serves all positions, so shared texts unscramble the same from any record. Up to
  // here out is untouched, so it stays unchanged when the function answers false.
  cnf_scramble(pool.data(), pool.size());
  if (with_count) cnf_put_u16(out, uint16_t(texts.size()));
  out->insert(out->end(), index.begin(), index.end());
  out->insert(out->end(), pool.begin(), pool.end());
  return true;
}

CnfTextFault cnf_decode_text_table(CnfCursor* c, size_t count, std::vector<std::string>* out) {
  if (count > cnf_left(*c) / kCnfTextIndexRecord) return CnfTextFault::IndexTruncated;
  size_t index_at = cnf_take_bytes(c, count * kCnfTextIndexRecord);
  size_t pool_at = c->pos;
  size_t pool_size = cnf_left(*c);
  out->clear();
  out->reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* rec = c->data + index_at + i * kCnfTextIndexRecord;
    size_t offset = cnf_get_u16(rec);
    size_t length = rec[2];
    // With a 10-byte pool, offset 7 and length 3 just fit; offset 8 fails, and out keeps the texts
    // decoded before it.
    if (offset + length > pool_size) return CnfTextFault::TextPastPool;
    std::string text(reinterpret_cast<const char*>(c->data + pool_at + offset), length);
    cnf_scramble(reinterpret_cast<uint8_t*>(text.data()), text.size());
    out->push_back(std::move(text));
  }
  c->pos = c->size;
  return CnfTextFault::None;
}

}  // namespace sys
