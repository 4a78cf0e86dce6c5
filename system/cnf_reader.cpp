// system/cnf_reader.cpp: opening the system resource file: the header
// checks, the directory, and the entries read at open (1, 8 and 25).
// Layout: system/cnf_format.h; entry 1's layout is atop read_parameters.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/paths.h"
#include "system/cnf_internal.h"
#include "system/system_state.h"

namespace sys {

using platform::Code;
using platform::Status;
using platform::fail;

// Opens the resource file from a path or from an image in memory, checks it, and reads entries
// from it. Both open functions reset the shared CnfTables, set the source and file_size, then run
// open_checked, which fills the header first because entry lookups depend on it. An entry read
// goes from locate, which finds the slot in the kept header, through the bounds check of
// cnf_locate_entry to cnf_read_at, which hides where the bytes come from.
CnfTables& cnf_state() { return system_state().cnf; }

Status cnf_read_at(uint64_t offset, size_t size, std::vector<uint8_t>* out) {
  const CnfTables& t = cnf_state();
  // The offset is tested first so that the subtraction cannot wrap. In a file of 5,000 bytes, 20
  // bytes at 4,990 are refused because only 10 are left.
  if (offset > t.file_size || size > t.file_size - offset) return fail(Code::Corrupt, "read past the end of the file");
  out->assign(size, 0);
  if (t.from_memory) {
    if (size) std::memcpy(out->data(), t.image.data() + offset, size);
    return {};
  }
  if (t.fd < 0) return fail(Code::Invalid, "resource file not open");
  size_t done = 0;
  // pread may deliver fewer bytes than asked, so the loop goes on from done until size is reached.
  while (done < size) {
    ssize_t n = ::pread(t.fd, out->data() + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return platform::status_from_errno(errno, "resource file read failed");
    if (n == 0) return fail(Code::Corrupt, "file shorter than it was");
    done += size_t(n);
  }
  return {};
}

Status cnf_check_header(const uint8_t* h, uint64_t file_size) {
  if (cnf_get_u16(h + 0) != kCnfMagic) return fail(Code::Corrupt, "bad magic");
  if (cnf_get_u16(h + 2) != kCnfVersion) return fail(Code::Corrupt, "bad version");
  int common = cnf_get_u16(h + kCnfCommonCountOffset);
  int bank_size = cnf_get_u16(h + kCnfBankSizeOffset);
  int banks = cnf_get_u16(h + kCnfBankCountOffset);
  if (common > kCnfMaxCommonCount) return fail(Code::Corrupt, "too many common slots");
  if (bank_size > kCnfMaxBankSize) return fail(Code::Corrupt, "too many slots in a bank");
  if (banks > kCnfMaxBankCount) return fail(Code::Corrupt, "too many banks");
  // Within their limits the counts still reach 4,040 slots; the directory has 128.
  int counted = common + bank_size * banks;
  // This must precede the loop below, which reads one 8-byte slot per count: 128 slots end at 246
  // + 1,024 = 1,270, exactly the header's end.
  if (counted > kCnfDirectorySlots) return fail(Code::Corrupt, "counted slots beyond the directory");
  // The sum is 64 bits wide so that it cannot wrap into a match: two sizes of 80000000h would add
  // up to 0 in 32 bits.
  uint64_t sum = kCnfHeaderSize;
  for (int s = 0; s < counted; ++s) sum += cnf_get_u32(h + kCnfDirectoryOffset + 8 * s + 4);
  uint32_t total = cnf_get_u32(h + 4);
  if (sum != total) return fail(Code::Corrupt, "total size does not match the slots");
  if (cnf_header_checksum(h) != cnf_get_u16(h + kCnfChecksumOffset)) return fail(Code::Corrupt, "checksum mismatch");
  if (total > file_size) return fail(Code::Corrupt, "file shorter than its total size");
  return {};
}

namespace {

// The directory slot of entry n in the header h, checked to be counted.
Status locate(const std::vector<uint8_t>& h, int n, uint32_t* offset, uint32_t* size) {
  int slot = cnf_entry_slot(n);
  if (slot < 0 || h.size() < kCnfHeaderSize) return fail(Code::Invalid, "no such entry");
  int counted = cnf_get_u16(h.data() + kCnfCommonCountOffset) +
                cnf_get_u16(h.data() + kCnfBankSizeOffset) * cnf_get_u16(h.data() + kCnfBankCountOffset);
  // With 25 common slots and one bank of 7, slots 0 to 31 are counted and entry 31 is found; with
  // a bank of 6 it is refused.
  if (slot >= counted) return fail(Code::Corrupt, "entry outside the counted slots");
  *offset = cnf_get_u32(h.data() + kCnfDirectoryOffset + 8 * slot);
  *size = cnf_get_u32(h.data() + kCnfDirectoryOffset + 8 * slot + 4);
  return {};
}

Status read_header(std::vector<uint8_t>* h) {
  if (cnf_state().file_size < kCnfHeaderSize) return fail(Code::Corrupt, "file shorter than its header");
  if (Status s = cnf_read_at(0, kCnfHeaderSize, h); !s.ok()) return s;
  return cnf_check_header(h->data(), cnf_state().file_size);
}

// Entry 1:
//   offset    size    meaning
//   0         2       L, the parameter block's length (at least 240)
//   2         L       the parameter block: sixty u32 words, then L - 240 more bytes
//   2+L       2       N, the settings item count (item i owns word i)
//   4+L       18*N    items: minimum u32, maximum u32, name[10] NUL-padded
Status read_parameters(CnfTables& t) {
  std::vector<uint8_t> e;
  if (Status s = cnf_read_entry(kCnfEntryParameters, &e); !s.ok()) return s;
  CnfCursor c = cnf_cursor(e);
  size_t length = cnf_take_u16(&c);
  if (!c.ok) return fail(Code::Corrupt, "parameter block truncated");
  if (length < kCnfParameterBytes) return fail(Code::Corrupt, "parameter block shorter than its words");
  size_t at = cnf_take_bytes(&c, length);
  size_t count = cnf_take_u16(&c);
  if (!c.ok) return fail(Code::Corrupt, "parameter block truncated");
  // A block of 240 bytes holds 60 words and so allows at most 60 items.
  if (count > length / 4) return fail(Code::Corrupt, "more settings items than parameter words");
  // Checked before the items are allocated; it also guarantees that the takes in the loop below
  // succeed, which is why ok is not tested again.
  if (count > cnf_left(c) / kCnfSettingsItemSize) return fail(Code::Corrupt, "settings items truncated");
  t.parameter_block.assign(e.begin() + long(at), e.begin() + long(at + length));
  t.items.assign(count, CnfSettingsItem{});
  for (CnfSettingsItem& item : t.items) {
    item.minimum = cnf_take_u32(&c);
    item.maximum = cnf_take_u32(&c);
    size_t name_at = cnf_take_bytes(&c, kCnfItemNameSize);
    for (size_t i = 0; i < kCnfItemNameSize && e[name_at + i] != 0; ++i) item.name[i] = char(e[name_at + i]);
  }
  return {};
}

Status read_config(CnfTables& t) {
  std::vector<uint8_t> e;
  if (Status s = cnf_read_entry(kCnfEntryConfig, &e); !s.ok()) return s;
  if (e.size() != kCnfConfigRecordSize) return fail(Code::Corrupt, "configuration record of the wrong size");
  std::memcpy(t.config_record, e.data(), kCnfConfigRecordSize);
  return {};
}

// Only the index is kept here; the texts are read when asked for.
Status read_startup_index(CnfTables& t) {
  std::vector<uint8_t> e;
  if (Status s = cnf_read_entry(kCnfEntryStartupMessages, &e); !s.ok()) return s;
  std::vector<std::string> texts;
  // The whole table is decoded so that a damaged one refuses the open; afterwards only the number
  // of texts is used.
  if (Status s = cnf_decode_counted_texts(kCnfEntryStartupMessages, e, &texts); !s.ok()) return s;
  // locate cannot fail here: cnf_read_entry has just found the same entry in the same header.
  uint32_t size = 0;
  (void)locate(t.header, kCnfEntryStartupMessages, &t.startup_messages_offset, &size);
  t.startup_message_count = uint16_t(texts.size());
  return {};
}

Status open_checked(CnfTables& t) {
  if (Status s = read_header(&t.header); !s.ok()) return s;
  if (Status s = read_parameters(t); !s.ok()) return s;
  if (Status s = read_startup_index(t); !s.ok()) return s;
  return read_config(t);
}

// Closing on failure resets the tables, so no partly loaded state or open descriptor stays behind.
Status finish_open(Status s) {
  if (!s.ok()) cnf_close();
  return s;
}

}  // namespace

Status cnf_locate_entry(int n, uint32_t* offset, uint32_t* size) {
  if (Status s = locate(cnf_state().header, n, offset, size); !s.ok()) return s;
  // Adding in 64 bits matters: offset FFFFFFF0h with size 20h would wrap to 10h in 32 bits and
  // pass.
  if (uint64_t(*offset) + *size > cnf_state().file_size) return fail(Code::Corrupt, "entry past the end of the file");
  return {};
}

Status cnf_read_entry(int n, std::vector<uint8_t>* out) {
  uint32_t offset = 0, size = 0;
  if (Status s = cnf_locate_entry(n, &offset, &size); !s.ok()) return s;
  return cnf_read_at(offset, size, out);
}

Status cnf_decode_counted_texts(int entry, const std::vector<uint8_t>& e, std::vector<std::string>* texts) {
  CnfCursor c = cnf_cursor(e);
  size_t count = cnf_take_u16(&c);
  if (!c.ok) return cnf_text_fault(entry, CnfTextFault::IndexTruncated);
  if (CnfTextFault f = cnf_decode_text_table(&c, count, texts); f != CnfTextFault::None) return cnf_text_fault(entry, f);
  return {};
}

// What was open before is closed first and stays closed if this open fails.
Status cnf_open(const std::string& path) {
  cnf_close();
  CnfTables& t = cnf_state();
  std::string native = platform::resolve_path(path);
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return platform::status_from_errno(errno, "cannot open the resource file");
  struct stat st;
  // The tables do not hold fd yet, so cnf_close would not reach it and this path closes it itself.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(Code::Corrupt, "resource file is not a regular file");
  }
  t.path = path;
  t.fd = fd;
  t.file_size = uint64_t(st.st_size);
  return finish_open(open_checked(t));
}

Status cnf_open_memory(std::vector<uint8_t> image, const std::string& name) {
  cnf_close();
  CnfTables& t = cnf_state();
  t.path = name;
  t.image = std::move(image);
  t.from_memory = true;
  // The size comes from t.image because image has been moved from.
  t.file_size = t.image.size();
  return finish_open(open_checked(t));
}

void cnf_close() {
  CnfTables& t = cnf_state();
  if (t.fd >= 0) ::close(t.fd);
  t = CnfTables{};
}

// Answers from the kept header alone, without comparing the location with the file size as
// cnf_locate_entry does.
bool cnf_entry_location(int n, uint32_t* offset, uint32_t* size) {
  return locate(cnf_state().header, n, offset, size).ok();
}

// Reads the header again, so a directory rewritten since the open is seen. The kept header is
// replaced only once the new one has passed its checks; if they fail it stays as it was.
bool cnf_entry_offset(int n, uint32_t* offset, uint32_t* size) {
  std::vector<uint8_t> h;
  if (!read_header(&h).ok()) return false;
  cnf_state().header = std::move(h);
  return cnf_entry_location(n, offset, size);
}

}  // namespace sys
