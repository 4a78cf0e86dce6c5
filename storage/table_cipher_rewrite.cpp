// storage/table_cipher_rewrite.cpp: a table's files rewritten under a new
// key or plain. Interface: storage/table_cipher_rewrite.h.
//
// Header of a version 9 data table from the end of its field names:
//  enciphered only: n bytes, the first n bytes of the u16 sequence 0, 1, 2 ...
//  enciphered only: byte 61 auxiliary password records of n + 24 bytes,
//                   zero-padded to a multiple of 256, enciphered as memo steps
//  n field numbers (u16), the sort order name with its NUL, zeros to the header size.
// Every file of the family (.DB, .PX, .Xnn, .Ynn, .MB) goes to a temporary
// name of its own beside it; all are renamed over the old ones only when all
// are whole: a failure leaves the family as it was. A staged copy holds the
// table's records (in plain text after an unprotect): it is its owner's only
// until it takes the table's place with the table's own permissions, and
// the private directory's note "keytemp.nam" names every staged copy while
// one exists, so that the next start there removes what a killed run left.
#include "storage/table_cipher_rewrite.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"

#include "platform/paths.h"
#include "storage/logical_file.h"
#include "storage/private_note.h"
#include "storage/storage_internal.h"
#include "storage/table_cipher.h"
#include "storage/table_header.h"
#include "storage/table_internal.h"
#include "storage/table_open.h"
#include "storage/temp_claim.h"

namespace storage {

namespace {

using platform::Code;
using platform::fail;

constexpr uint32_t kPiece = 1024;
constexpr const char* kNote = "keytemp.nam";
constexpr const char* kTempPrefix = "$$$KEY";
constexpr const char* kTempExt = ".TMP";

struct Keys {
  uint8_t old_key[4];
  uint8_t new_key[4];
  bool old_on, new_on;
};

int16_t open_file(std::string_view name, int flags) {
  FileOpenRequest rq;
  return file_request(name, flags, 0x0180, 0x40, &rq) ? file_open(rq) : -1;
}

// The new header: the old one to the field names' end, then the password
// area when enciphered, the field numbers and the sort order name.
platform::Status build_header(const std::vector<uint8_t>& old, const HeaderLayout& L, const Keys& k,
                              const std::vector<std::vector<uint8_t>>& aux, std::vector<uint8_t>* out) {
  const int n = L.field_count;
  const uint8_t* h = old.data();
  uint32_t old_area = 0;
  if (k.old_on) old_area = static_cast<uint32_t>(n) + (static_cast<uint32_t>(n + 24) * h[kHdrAuxPasswords] + 255) / 256 * 256;
  size_t tail_at = static_cast<size_t>(L.names_end) + old_area;
  if (tail_at + 2u * n > static_cast<size_t>(L.contents)) return fail(Code::Corrupt, "password area past the header contents");
  const uint8_t* numbers = h + tail_at;
  const uint8_t* order = numbers + 2 * n;
  size_t order_len = strnlen(reinterpret_cast<const char*>(order), static_cast<size_t>(L.contents) - tail_at - 2u * n);
  if (tail_at + 2u * n + order_len >= static_cast<size_t>(L.contents))
    return fail(Code::Corrupt, "sort order name past the header contents");

  std::vector<uint8_t> area;
  if (k.new_on) {
    for (int i = 0; i < n; ++i) area.push_back(static_cast<uint8_t>(i % 2 == 0 ? i / 2 : 0));
    std::vector<uint8_t> records;
    for (const std::vector<uint8_t>& r : aux) {
      if (r.size() != static_cast<size_t>(n + 24)) return fail(Code::Invalid, "auxiliary password record of the wrong size");
      records.insert(records.end(), r.begin(), r.end());
    }
    records.resize((records.size() + 255) / 256 * 256, 0);
    encrypt_blocks_with_key(k.new_key, records.data(), static_cast<uint32_t>(records.size()));
    area.insert(area.end(), records.begin(), records.end());
  }
  size_t contents = static_cast<size_t>(L.names_end) + area.size() + 2u * n + order_len + 1;
  if (contents > static_cast<size_t>(kHeaderMaxContents)) return fail(Code::Invalid, "header would pass 60,000 bytes");
  int size = header_size_for(static_cast<int>(contents));
  out->assign(old.begin(), old.begin() + L.names_end);
  out->insert(out->end(), area.begin(), area.end());
  out->insert(out->end(), numbers, order + order_len + 1);
  out->resize(static_cast<size_t>(size), 0);
  uint8_t* nh = out->data();
  static const uint8_t kPlain[4] = {0, 0, 0, 0};
  std::memcpy(nh + kHdrCipherV9, k.new_on ? k.new_key : kPlain, 4);
  nh[kHdrAuxPasswords] = k.new_on ? static_cast<uint8_t>(aux.size()) : 0;
  hdr_put_u16(nh, kHdrContentsLength, static_cast<uint16_t>(contents));
  hdr_put_u16(nh, kHdrHeaderSize, static_cast<uint16_t>(size));
  return {};
}

// Copies from `from` at `in_at` to `to` 1 KB at a time, each piece through
// `transform` (unit numbers from 1). A short last piece is zero-filled for
// the transform and written whole: cut back to its length, the enciphered
// steps could no longer be deciphered (each output byte draws on the whole step).
using PieceFn = void (*)(const Keys&, uint8_t*, uint32_t unit, int kb);
bool copy_pieces(int16_t from, int32_t in_at, int16_t to, const Keys& k, int kb, PieceFn transform) {
  if (file_seek(from, in_at, 0) != in_at) return false;
  uint8_t buf[kPiece];
  for (uint32_t unit = 1;; ++unit) {
    std::memset(buf, 0, kPiece);
    int32_t got = file_read(from, buf, kPiece);
    if (got < 0) return false;
    if (got == 0) return true;
    transform(k, buf, unit, kb);
    if (write_exact(to, buf, kPiece) != static_cast<int32_t>(kPiece)) return false;
    if (got < static_cast<int32_t>(kPiece)) return true;
  }
}

void block_unit(const Keys& k, uint8_t* buf, uint32_t unit, int kb) {
  if (k.old_on) decipher_unit(k.old_key, buf, unit, kb);
  if (k.new_on) encipher_unit(k.new_key, buf, unit, kb);
}

void memo_piece(const Keys& k, uint8_t* buf, uint32_t, int) {
  if (k.old_on) table_cipher_block(k.old_key, buf, kPiece);
  if (k.new_on) encrypt_blocks_with_key(k.new_key, buf, kPiece);
}

// One file of the family and its rewritten copy.
struct Staged {
  std::string name, temp;
};

// The note names every copy staged so far; false when it could not be
// written (a copy no note names is never made). Without a private
// directory there is no next start to clean up after a kill.
bool note_staged(const std::vector<Staged>& staged) {
  if (!private_notes_kept()) return true;
  std::vector<std::string> temps;
  for (const Staged& st : staged) temps.push_back(platform::full_path(st.temp));
  return private_note_write(kNote, temps);
}

// Writes `header` and the transformed rest of `name` (from `data_at`) to a
// new temporary file beside it, noted in *staged.
platform::Status stage_file(const std::string& name, const std::vector<uint8_t>& header, int32_t data_at, const Keys& k,
                            int kb, PieceFn transform, std::vector<Staged>* staged) {
  int16_t from = open_file(name, 0x0200);
  if (from < 0) return fail(Code::IoError, "table file could not be opened");
  std::string_view file = platform::path_file_part(name);
  std::string temp = claim_unused_name(name.substr(0, name.size() - file.size()), kTempPrefix, kTempExt, true);
  if (!temp.empty()) staged->push_back({name, temp});
  int16_t to = temp.empty() || !note_staged(*staged) ? -1 : open_file(temp, 0x0262);
  bool ok = to >= 0;
  if (ok && !header.empty()) ok = write_exact(to, header.data(), static_cast<uint32_t>(header.size())) ==
                                  static_cast<int32_t>(header.size());
  ok = ok && copy_pieces(from, data_at, to, k, kb, transform);
  if (to >= 0) {
    file_flush(to);
    // A copy that could not be written whole (its last pages may fail only
    // at the close) is removed: its pages go with it unwritten, or on a full
    // disk they would hold the page cache and keep the temporary's entry
    // open under a name the next rewrite claims again.
    if (!ok || file_close(to) != 0) {
      ok = false;
      file_discard_on_close(to);
      (void)file_close(to);
    }
  }
  (void)file_close(from);
  return ok ? platform::Status{} : fail(Code::IoError, "rewritten table file could not be written");
}

// An index file (.PX, .Xnn, .Ynn): its own header as it stands, its blocks
// under the table's key.
platform::Status stage_index(const std::string& name, const Keys& k, std::vector<Staged>* staged) {
  int16_t p = open_file(name, 0x0200);
  std::vector<uint8_t> ph;
  int ok = p >= 0 ? read_table_header_block(p, &ph) : 0;
  if (p >= 0) (void)file_close(p);
  if (!ok) return fail(Code::Corrupt, "index header could not be read");
  int32_t at = hdr_u16(ph.data(), kHdrHeaderSize);
  if (at < kHeaderUnit || ph[kHdrBlockKb] < 1 || ph[kHdrBlockKb] > 4) return fail(Code::Corrupt, "index header could not be read");
  ph.resize(static_cast<size_t>(at), 0);
  return stage_file(name, ph, at, k, ph[kHdrBlockKb], block_unit, staged);
}

// Every file the table's key covers besides the .DB: the primary index, the
// secondary indexes and the memo file.
std::vector<std::string> family_index_files(const std::string& db) {
  std::vector<std::string> out;
  if (file_exists(table_sibling_name(db, "PX"))) out.push_back(table_sibling_name(db, "PX"));
  const std::string dir = db.substr(0, db.size() - platform::path_file_part(db).size());
  for (const char* ext : {"X??", "Y??"}) {
    std::vector<platform::DosFound> found;
    if (platform::dos_find(table_sibling_name(db, ext), 0, &found) != 0) continue;
    for (const platform::DosFound& f : found)
      if (platform::path_extension(f.name).size() == 3) out.push_back(dir + f.name);
  }
  return out;
}

platform::Status rewrite(std::string_view db_name, const uint8_t* new_key, bool only_if_enciphered,
                         const std::vector<std::vector<uint8_t>>& aux) {
  (void)close_table_if_open(db_name);
  std::string db(db_name);
  int16_t lf = open_file(db, 0x0200);
  if (lf < 0) return fail(Code::NotFound, "table file could not be opened");
  std::vector<uint8_t> old;
  int read = read_table_header_block(lf, &old);
  int32_t size = file_size(lf);
  (void)file_close(lf);
  if (!read) return fail(Code::Corrupt, "table header could not be read");
  HeaderLayout L;
  if (platform::Status s = table_header_parse(old.data(), old.size(), static_cast<uint64_t>(size), &L, nullptr); !s.ok())
    return s;
  if (!L.data || L.version != 9) return fail(Code::Invalid, "only version 9 data tables are rewritten");
  Keys k{};
  std::memcpy(k.old_key, old.data() + kHdrCipherV9, 4);
  k.old_on = (k.old_key[0] | k.old_key[1] | k.old_key[2] | k.old_key[3]) != 0;
  if (only_if_enciphered && !k.old_on) return {};
  if (new_key) std::memcpy(k.new_key, new_key, 4);
  k.new_on = (k.new_key[0] | k.new_key[1] | k.new_key[2] | k.new_key[3]) != 0;
  std::vector<uint8_t> header;
  if (platform::Status s = build_header(old, L, k, aux, &header); !s.ok()) return s;
  // Every file is written whole under a name of its own before any replaces
  // its original: a failure part-way leaves the family under the old key.
  std::vector<Staged> staged;
  platform::Status s = stage_file(db, header, hdr_u16(old.data(), kHdrHeaderSize), k, old[kHdrBlockKb], block_unit, &staged);
  for (const std::string& f : family_index_files(db))
    if (s.ok()) s = stage_index(f, k, &staged);
  const std::string mb = table_sibling_name(db, "MB");
  if (s.ok() && file_exists(mb)) s = stage_file(mb, {}, 0, k, old[kHdrBlockKb], memo_piece, &staged);
  for (const Staged& st : staged)
    if (s.ok() && !copy_file_mode(st.name, st.temp)) s = fail(Code::IoError, "rewritten table file could not be given the table's permissions");
  size_t placed = 0;
  for (; s.ok() && placed < staged.size(); ++placed) {
    std::error_code ec;
    std::filesystem::rename(platform::resolve_path(staged[placed].temp), platform::resolve_path(staged[placed].name), ec);
    if (ec) s = fail(Code::IoError, "rewritten table file could not be put in place");
  }
  for (size_t i = placed; i < staged.size(); ++i) (void)rkunlink(staged[i].temp);
  if (!staged.empty()) private_note_remove(kNote);
  return s;
}

}  // namespace

int read_table_header_block(int16_t lf, std::vector<uint8_t>* out) {
  out->assign(kHeaderUnit, 0);
  if (file_seek(lf, 0, 0) != 0 || file_read(lf, out->data(), kHeaderUnit) < kHeaderFixedShort) return 0;
  uint32_t contents = hdr_u16(out->data(), kHdrContentsLength);
  if (contents > kHeaderMaxContents) {
    storage_internal_error(13435);
    return 0;
  }
  if (contents > kHeaderUnit) {
    out->resize(contents, 0);
    uint32_t rest = contents - kHeaderUnit;
    if (file_read(lf, out->data() + kHeaderUnit, rest) != static_cast<int32_t>(rest)) return 0;
  }
  return 1;
}

platform::Status rewrite_table_cipher(std::string_view db_name, const uint8_t new_key[4],
                                      const std::vector<std::vector<uint8_t>>& aux_records) {
  return rewrite(db_name, new_key, false, aux_records);
}

platform::Status remove_table_cipher(std::string_view db_name) { return rewrite(db_name, nullptr, true, {}); }

int remove_killed_rewrite_files() {
  std::vector<std::string> temps;
  int removed = 0;
  // Only names a rewrite claims are deleted on the note's word.
  if (private_note_read(kNote, &temps))
    for (const std::string& t : temps)
      if (is_claimed_name(t, kTempPrefix, kTempExt) && file_exists(t) && platform::dos_delete(t) == 0) ++removed;
  private_note_remove(kNote);
  return removed;
}

}  // namespace storage
