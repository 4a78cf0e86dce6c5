// system/cnf_reader_fuzz.cpp: the resource file reader on arbitrary bytes
// (fuzz preset only; ctest replays tests/corpus/cnf_reader/). Every check
// must refuse cleanly: no crash, hang, leak or read out of range.
#include <cstdint>
#include <vector>

#include "system/cnf.h"
#include "system/cnf_format.h"

namespace {

void read_everything(std::vector<uint8_t> image) {
  if (sys::cnf_open_memory(std::move(image), "FUZZ.CNF").ok()) {
    for (int n = 0; n < sys::startup_message_count(); ++n) (void)sys::startup_message_text(n);
    for (int sort_code : {0, 3, 4}) {
      if (!sys::cnf_load_tables(sort_code).ok()) break;
      (void)sys::message_text(295);
      (void)sys::message_text(99999);
      (void)sys::message_class(-1);
      (void)sys::numbered_text(162);
      (void)sys::cnf_text_entry(97);
    }
    uint32_t offset = 0, length = 0;
    (void)sys::cnf_entry_offset(5, &offset, &length);
  }
  sys::cnf_close();
}

// The same bytes with total_size and the checksum put right, so that
// mutations get past the header to the entries.
std::vector<uint8_t> repaired(std::vector<uint8_t> b) {
  if (b.size() < sys::kCnfHeaderSize) return b;
  int counted = sys::cnf_get_u16(b.data() + sys::kCnfCommonCountOffset) +
                sys::cnf_get_u16(b.data() + sys::kCnfBankSizeOffset) * sys::cnf_get_u16(b.data() + sys::kCnfBankCountOffset);
  if (counted > sys::kCnfDirectorySlots) return b;
  uint32_t total = sys::kCnfHeaderSize;
  for (int s = 0; s < counted; ++s) total += sys::cnf_get_u32(b.data() + sys::kCnfDirectoryOffset + 8 * s + 4);
  sys::cnf_set_u32(&b, 4, total);
  sys::cnf_set_u16(&b, sys::kCnfChecksumOffset, sys::cnf_header_checksum(b.data()));
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  read_everything(image);
  read_everything(repaired(std::move(image)));
  return 0;
}
