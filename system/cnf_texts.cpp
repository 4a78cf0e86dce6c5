// system/cnf_texts.cpp: the texts and parameter words of the loaded resource
// file: start-up messages read on demand, the message table, the numbered
// texts, the text pool and the pending detail. Layout: system/cnf_format.h.
#include "system/cnf_internal.h"

namespace sys {

using platform::Code;
using platform::Status;
using platform::fail;

namespace {

// The class a message gets while no message table is loaded (the settings
// file is read before the tables): a notice, the least drastic.
constexpr int kClassWithoutTable = 2;

// The detail is appended once, to the first text fetched after it was set.
std::string with_pending_detail(std::string text) {
  std::string& detail = cnf_state().pending_detail;
  if (!detail.empty()) {
    text += " : ";
    text += detail;
    detail.clear();
  }
  return text;
}

// Message numbers past the table (or negative) fall back to 295; the reader
// refuses a table too short to hold it.
int message_slot(int n) {
  int count = message_count();
  if (count == 0) return -1;
  return (n < 0 || n >= count) ? kCnfMessageFallback : n;
}

}  // namespace

namespace {

// Text n of a text table read from the file: its index at index, its pool
// at pool, both inside the entry that ends at end.
Status read_table_text(int entry, uint64_t index, uint64_t pool, uint64_t end, int n, std::string* out) {
  std::vector<uint8_t> rec;
  if (Status s = cnf_read_at(index + uint64_t(n) * kCnfTextIndexRecord, kCnfTextIndexRecord, &rec); !s.ok())
    return s;
  uint64_t at = pool + cnf_get_u16(rec.data());
  size_t length = rec[2];
  if (at + length > end) return cnf_text_fault(entry, CnfTextFault::TextPastPool);
  std::vector<uint8_t> bytes;
  if (Status s = cnf_read_at(at, length, &bytes); !s.ok()) return s;
  cnf_scramble(bytes.data(), bytes.size());
  out->assign(bytes.begin(), bytes.end());
  return {};
}

}  // namespace

Status cnf_startup_text_raw(int n, std::string* out) {
  const CnfTables& t = cnf_state();
  out->clear();
  if (n < 0 || n >= t.startup_message_count) return fail(Code::NotFound, "no such start-up message");
  uint32_t offset = 0, size = 0;
  if (Status s = cnf_locate_entry(kCnfEntryStartupMessages, &offset, &size); !s.ok()) return s;
  uint64_t index = uint64_t(offset) + 2;
  uint64_t pool = index + uint64_t(t.startup_message_count) * kCnfTextIndexRecord;
  return read_table_text(kCnfEntryStartupMessages, index, pool, uint64_t(offset) + size, n, out);
}

// Message n of entry 29 read from the file, as the start-up messages are:
// the settings file is read, and may need messages 664 and 665, before the
// message table is loaded. The entry's layout is atop its loader
// (cnf_tables.cpp): u16 N, 2N codes, N classes, 3N index records, the pool.
Status cnf_message_text_raw(int n, std::string* out) {
  out->clear();
  uint32_t offset = 0, size = 0;
  if (Status s = cnf_locate_entry(kCnfEntryMessages, &offset, &size); !s.ok()) return s;
  std::vector<uint8_t> head;
  if (size < 2) return fail(Code::Corrupt, "message table truncated");
  if (Status s = cnf_read_at(offset, 2, &head); !s.ok()) return s;
  const uint64_t count = cnf_get_u16(head.data());
  if (count <= uint64_t(kCnfMessageFallback)) return fail(Code::Corrupt, "message table without message 295");
  if (n < 0 || uint64_t(n) >= count) n = kCnfMessageFallback;
  const uint64_t index = uint64_t(offset) + 2 + 3 * count;
  const uint64_t pool = index + count * kCnfTextIndexRecord;
  if (pool > uint64_t(offset) + size) return cnf_text_fault(kCnfEntryMessages, CnfTextFault::IndexTruncated);
  return read_table_text(kCnfEntryMessages, index, pool, uint64_t(offset) + size, n, out);
}

std::string startup_message_text(int n) {
  std::string text;
  (void)cnf_startup_text_raw(n, &text);
  return with_pending_detail(std::move(text));
}

int startup_message_count() { return cnf_state().startup_message_count; }

std::string message_text(int n) {
  int slot = message_slot(n);
  const auto& texts = cnf_state().messages.texts;
  if (slot >= 0) return with_pending_detail(texts[size_t(slot)]);
  std::string text;
  if (cnf_state().header.empty() || !cnf_message_text_raw(n, &text).ok()) text.clear();
  return with_pending_detail(std::move(text));
}

std::string numbered_text(int n) {
  const auto& texts = cnf_state().numbered_texts.texts;
  bool in_table = n >= 0 && size_t(n) < texts.size();
  return with_pending_detail(in_table ? texts[size_t(n)] : std::string());
}

std::string_view cnf_text_entry(int n) {
  const auto& texts = cnf_state().text_pool.texts;
  if (n < 0 || size_t(n) >= texts.size()) return {};
  return texts[size_t(n)];
}

int message_class(int n) {
  int slot = message_slot(n);
  return slot < 0 ? kClassWithoutTable : cnf_state().message_classes[size_t(slot)];
}

int message_error_code(int n) {
  int slot = message_slot(n);
  return slot < 0 ? 0 : cnf_state().message_error_codes[size_t(slot)];
}

int message_count() { return int(cnf_state().messages.texts.size()); }

void cnf_set_pending_detail(std::string_view detail) { cnf_state().pending_detail = std::string(detail); }

uint32_t param_word(unsigned offset) {
  const auto& pb = cnf_state().parameter_block;
  if (size_t(offset) + 4 > pb.size()) return 0;
  return cnf_get_u32(pb.data() + offset);
}

void set_param_word(unsigned offset, uint32_t value) {
  auto& pb = cnf_state().parameter_block;
  if (size_t(offset) + 4 > pb.size()) pb.resize(size_t(offset) + 4);
  cnf_set_u32(&pb, offset, value);
}

}  // namespace sys
