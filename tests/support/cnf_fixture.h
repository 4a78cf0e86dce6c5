// tests/support/cnf_fixture.h: resource files for tests: the one the build
// made, damaged copies of it with their checksum put right, and runs of the
// builder on a copy of the text source. Layout: system/cnf_format.h.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

using CnfBytes = std::vector<uint8_t>;

CnfBytes read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const CnfBytes& bytes);

// The resource file the build made from resources/src.
CnfBytes built_cnf();

// Header fields and directory slots of an image.
uint16_t cnf_u16_at(const CnfBytes& image, size_t at);
uint32_t cnf_u32_at(const CnfBytes& image, size_t at);
void cnf_set16(CnfBytes* image, size_t at, uint16_t v);
void cnf_set32(CnfBytes* image, size_t at, uint32_t v);
size_t cnf_slot_at(int slot);  // header offset of a directory slot
// Puts the checksum right after a test changed the header.
void cnf_fix_checksum(CnfBytes* image);
// The bytes of entry n of bank 0 and the image with them replaced: the
// directory, total size and checksum follow; the largest-size words don't.
CnfBytes cnf_entry(const CnfBytes& image, int n);
CnfBytes cnf_with_entry(const CnfBytes& image, int n, const CnfBytes& entry);

// A copy of resources/src in dir, for a test to change before building.
void copy_cnf_source(const std::filesystem::path& dir);
struct BuildRun {
  int exit_code = -1;
  std::string output;  // what the builder printed (stdout and stderr)
  CnfBytes image;      // the file it wrote, when it succeeded
};
// uses, when given, is the list of message numbers the code names.
BuildRun run_cnf_build(const std::filesystem::path& source_dir, const std::filesystem::path& work_dir,
                       const std::filesystem::path& uses = {});
// The list the build made of the message numbers the code names.
std::filesystem::path built_message_uses();

}  // namespace test_support
