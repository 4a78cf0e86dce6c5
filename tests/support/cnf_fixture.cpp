// tests/support/cnf_fixture.cpp: resource files for tests. Layout:
// system/cnf_format.h.
#include "tests/support/cnf_fixture.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "system/cnf_format.h"

namespace test_support {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty result, not an error. The stream buffer iterators
// read raw bytes, so whitespace is kept.
CnfBytes read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return CnfBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& p, const CnfBytes& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

CnfBytes built_cnf() { return read_bytes(DUV_CNF_PATH); }

uint16_t cnf_u16_at(const CnfBytes& image, size_t at) { return sys::cnf_get_u16(image.data() + at); }
uint32_t cnf_u32_at(const CnfBytes& image, size_t at) { return sys::cnf_get_u32(image.data() + at); }
void cnf_set16(CnfBytes* image, size_t at, uint16_t v) { sys::cnf_set_u16(image, at, v); }
void cnf_set32(CnfBytes* image, size_t at, uint32_t v) { sys::cnf_set_u32(image, at, v); }
// A slot is eight bytes: the entry's offset, then its size.
size_t cnf_slot_at(int slot) { return sys::kCnfDirectoryOffset + 8 * size_t(slot); }

void cnf_fix_checksum(CnfBytes* image) {
  cnf_set16(image, sys::kCnfChecksumOffset, sys::cnf_header_checksum(image->data()));
}

// Trusts the slot's offset and size, so the directory of the image must be intact.
CnfBytes cnf_entry(const CnfBytes& image, int n) {
  size_t slot = cnf_slot_at(sys::cnf_entry_slot(n));
  uint32_t offset = cnf_u32_at(image, slot), size = cnf_u32_at(image, slot + 4);
  return CnfBytes(image.begin() + offset, image.begin() + offset + size);
}

CnfBytes cnf_with_entry(const CnfBytes& image, int n, const CnfBytes& entry) {
  // The slots in use are the common ones plus those of each bank: 10 common entries and 2 banks of
  // 5 would make 20.
  int counted = cnf_u16_at(image, sys::kCnfCommonCountOffset) +
                cnf_u16_at(image, sys::kCnfBankSizeOffset) * cnf_u16_at(image, sys::kCnfBankCountOffset);
  int target = sys::cnf_entry_slot(n);
  // Only the header is copied. The loop appends the entries again in slot order, so a replacement
  // of another size moves those after it and their offsets are rewritten.
  CnfBytes out(image.begin(), image.begin() + sys::kCnfHeaderSize);
  uint32_t total = sys::kCnfHeaderSize;
  for (int s = 0; s < counted; ++s) {
    size_t at = cnf_slot_at(s);
    CnfBytes bytes = s == target ? entry
                                 : CnfBytes(image.begin() + cnf_u32_at(image, at),
                                            image.begin() + cnf_u32_at(image, at) + cnf_u32_at(image, at + 4));
    // Taken before the insert, when the current size is the offset at which this entry will start.
    cnf_set32(&out, at, uint32_t(out.size()));
    cnf_set32(&out, at + 4, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    total += uint32_t(bytes.size());
  }
  cnf_set32(&out, 4, total);
  // Has to come after the slots and the total are written, because the checksum is computed from
  // the header.
  cnf_fix_checksum(&out);
  return out;
}

void copy_cnf_source(const fs::path& dir) {
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(fs::path(DUV_SOURCE_DIR) / "resources" / "src"))
    fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
}

fs::path built_message_uses() { return fs::path(DUV_BINARY_DIR) / "message_uses.tsv"; }

BuildRun run_cnf_build(const fs::path& source_dir, const fs::path& work_dir, const fs::path& uses) {
  BuildRun run;
  fs::path out = work_dir / "BUILT.CNF";
  fs::path log = work_dir / "build.log";
  std::error_code ec;
  // Removes the output of an earlier run, so that it isn't mistaken for what this one wrote.
  fs::remove(out, ec);
  // The single quotes let paths contain spaces; a path with a single quote in it would break the
  // command.
  std::string cmd = std::string("'") + DUV_CNF_BUILD_PATH + "' '" + source_dir.string() + "' '" + out.string() + "'";
  if (!uses.empty()) cmd += " '" + uses.string() + "'";
  cmd += " >'" + log.string() + "' 2>&1";
  int status = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code itself. If the shell didn't exit
  // normally, the result is -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  CnfBytes text = read_bytes(log);
  run.output.assign(text.begin(), text.end());
  if (run.exit_code == 0) run.image = read_bytes(out);
  return run;
}

}  // namespace test_support
