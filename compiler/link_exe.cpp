// compiler/link_exe.cpp: executables, configuration files and embedded files.
//
// Run-time library (KVCL.LB, KVCS.LB, KVC2L.LB, KVC2S.LB, KVC<n>.LB), our own:
//   0    4    magic "DVRT"
//   4    4    length of the executable that follows
//   8    4    build stamp of the run time
//   12   116  zero
//   128  ...  the run-time executable
// Configuration library KVC.LB:
//   0    4    magic "DVCF"
//   4    4    length of block 1 (the .CNF of an executable carrying its image)
//   8    4    offset of block 2: block 1's length + 128
//   12   4    length of block 2 (the .CNF of an executable with a .DLM)
//   16   112  zero
//   128  ...  block 1, then block 2
// Kind 2 .EXE: the executable, the image, then the u32 offset of the image.
// Kind 3 .EXE: the executable alone; the image is the .DLM beside it.
// EmbeddedObject records (88 bytes: name[80], u32 offset from the end of the
// records, u32 length), then the files' bytes in the same order.
// Settings go into the .CNF copy: SORT and NETTYPE as words of the parameter
// block (entry 1, after its u16 length), SYSTEM, PRIVATE and USERNAME as
// NUL-terminated texts in the configuration record (entry 25), any other
// setting as the word of its number.
#include "compiler/link_exe.h"

#include <cstring>

#include "compiler/build_report.h"
#include "compiler/linker.h"
#include "compiler/output_file.h"
#include "platform/little_endian.h"
#include "platform/paths.h"
#include "system/cnf_format.h"
#include "vm/program_image.h"

namespace compiler {

namespace {

constexpr int kInternalEmbeddedGone = 1000;
constexpr int kEntryParameters = 1;
constexpr int kEntryConfig = 25;

void put_u32(std::vector<uint8_t>* v, uint32_t x) {
  uint8_t b[4];
  platform::le_put_u32(b, x);
  v->insert(v->end(), b, b + 4);
}

std::vector<uint8_t> header(const char magic[4], uint32_t a, uint32_t b, uint32_t c) {
  std::vector<uint8_t> h(magic, magic + 4);
  put_u32(&h, a);
  put_u32(&h, b);
  put_u32(&h, c);
  h.resize(kLibraryHeaderSize, 0);
  return h;
}

// The directory slot of entry n: its place and size in the file.
bool entry_place(const std::vector<uint8_t>& cnf, int n, uint32_t* at, uint32_t* size) {
  const size_t slot = sys::kCnfDirectoryOffset + 8 * size_t(n);
  if (cnf.size() < sys::kCnfHeaderSize) return false;
  *at = platform::le_get_u32(cnf.data() + slot);
  *size = platform::le_get_u32(cnf.data() + slot + 4);
  return *at <= cnf.size() && *size <= cnf.size() - *at;
}

void put_text(uint8_t* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

int read_block(const std::string& lib, const std::vector<uint8_t>& bytes, uint8_t kind, std::vector<uint8_t>* out) {
  if (bytes.size() < kLibraryHeaderSize) return kErrBadLibraryHeader;
  const uint32_t len1 = platform::le_get_u32(bytes.data() + 4);
  const uint32_t off2 = platform::le_get_u32(bytes.data() + 8);
  const uint32_t len2 = platform::le_get_u32(bytes.data() + 12);
  uint64_t at = kLibraryHeaderSize, len = len1;
  if (kind == kKindExeDlm) {
    if (uint64_t(off2) != uint64_t(len1) + kLibraryHeaderSize) return kErrBadLibraryHeader;
    at = off2;
    len = len2;
  }
  if (at > bytes.size() || len > bytes.size() - at) return kErrBadLibraryHeader;
  (void)lib;
  out->assign(bytes.begin() + long(at), bytes.begin() + long(at + len));
  return 0;
}

int write_cnf(const LinkRequest& r) {
  std::vector<uint8_t> lib;
  if (r.config_library.empty() || !input_read_file(r.config_library, &lib)) {
    build_error(kErrFileNotFound, r.config_library.empty() ? "KVC.LB" : r.config_library);
    return kErrFileNotFound;
  }
  std::vector<uint8_t> cnf;
  if (int e = read_block(r.config_library, lib, r.kind, &cnf)) {
    build_error(e, r.config_library);
    return e;
  }
  if (r.project && project_has_settings(*r.project) && !cnf_patch_settings(*r.project, &cnf)) {
    build_error(kErrBadLibraryHeader);
    return kErrBadLibraryHeader;
  }
  if (int e = output_write_file(r.cnf_output, cnf, false)) {
    build_error(e, r.cnf_output);
    return e;
  }
  return 0;
}

int write_one(const std::string& path, std::span<const uint8_t> bytes, bool executable) {
  if (int e = output_write_file(path, bytes, executable)) {
    build_error(e, path);
    return e;
  }
  return 0;
}

}  // namespace

bool project_has_settings(const ProjectRecord& p) {
  if (p.sort >= 0 || p.nettype >= 0 || !p.system.empty() || !p.private_dir.empty() || !p.username.empty()) return true;
  for (bool set : p.other.set)
    if (set) return true;
  return false;
}

bool cnf_patch_settings(const ProjectRecord& p, std::vector<uint8_t>* cnf) {
  uint32_t params = 0, params_size = 0, config = 0, config_size = 0;
  if (!entry_place(*cnf, kEntryParameters, &params, &params_size) || params_size < 2 + sys::kCnfParameterBytes)
    return false;
  if (!entry_place(*cnf, kEntryConfig, &config, &config_size) || config_size < kConfigSystemDir + kConfigSystemDirSize)
    return false;
  uint8_t* words = cnf->data() + params + 2;
  uint8_t* record = cnf->data() + config;
  if (p.sort >= 0) platform::le_put_u32(words + 4 * kParamSortCode, uint32_t(p.sort));
  if (p.nettype >= 0) platform::le_put_u32(words + 4 * kParamNetCode, uint32_t(p.nettype));
  if (!p.system.empty()) put_text(record + kConfigSystemDir, kConfigSystemDirSize, p.system);
  if (!p.private_dir.empty()) put_text(record + kConfigPrivateDir, kConfigPrivateDirSize, p.private_dir);
  if (!p.username.empty()) put_text(record + kConfigUserName, kConfigUserNameSize, p.username);
  // Word 0 is the mode word, never a setting.
  for (size_t i = 1; i < size_t(sys::kParameterWords) && i < sys::kCnfParameterBytes / 4; ++i)
    if (p.other.set[i]) platform::le_put_u32(words + 4 * i, p.other.value[i]);
  return true;
}

int embed_dbobjects(const LinkRequest& r, std::vector<uint8_t>* out, uint16_t* count) {
  out->clear();
  *count = 0;
  if (!r.project || (r.kind != kKindExe && r.kind != kKindExeDlm)) return 0;
  const std::vector<std::string>& files = r.project->dbobjects;
  if (files.size() > UINT16_MAX) {
    build_error(kErrLinkMemory);
    return kErrLinkMemory;
  }
  std::vector<std::vector<uint8_t>> data(files.size());
  uint32_t offset = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!platform::path_exists(files[i])) {
      build_internal_error(kInternalEmbeddedGone);
      return kInternalEmbeddedGone;
    }
    if (!input_read_file(files[i], &data[i])) {
      build_error(kErrEmbeddedMissing, files[i]);
      return kErrEmbeddedMissing;
    }
    vm::EmbeddedObject o{files[i], offset, uint32_t(data[i].size())};
    uint8_t rec[vm::kEmbeddedObjectSize];
    if (!vm::embedded_object_encode(o, rec).ok()) {
      build_error(kErrEmbeddedMissing, files[i]);
      return kErrEmbeddedMissing;
    }
    out->insert(out->end(), rec, rec + sizeof rec);
    offset += uint32_t(data[i].size());
  }
  for (const auto& d : data) out->insert(out->end(), d.begin(), d.end());
  *count = uint16_t(files.size());
  return 0;
}

int write_outputs(const LinkRequest& r, std::span<const uint8_t> image, LinkResult* result) {
  if (r.kind != kKindExe && r.kind != kKindExeDlm) return write_one(r.output, image, false);
  std::vector<uint8_t> lib;
  if (r.runtime_library.empty() || !input_read_file(r.runtime_library, &lib)) {
    build_error(kErrFileNotFound, r.runtime_library.empty() ? "KVCL.LB" : r.runtime_library);
    return kErrFileNotFound;
  }
  if (lib.size() < kLibraryHeaderSize) {
    build_error(kErrRead);
    return kErrRead;
  }
  std::vector<uint8_t> exe(lib.begin() + long(kLibraryHeaderSize), lib.end());
  if (r.kind == kKindExe) {
    result->image_offset = uint32_t(exe.size());
    exe.insert(exe.end(), image.begin(), image.end());
    uint8_t trailer[vm::kExecutableTrailerSize];
    vm::executable_trailer_encode(result->image_offset, trailer);
    exe.insert(exe.end(), trailer, trailer + sizeof trailer);
  } else if (int e = write_one(r.dlm_output, image, false)) {
    return e;
  }
  if (int e = write_one(r.output, exe, true)) return e;
  return write_cnf(r);
}

std::vector<uint8_t> runtime_library_encode(std::span<const uint8_t> executable, uint32_t build_stamp) {
  std::vector<uint8_t> out = header(kRuntimeMagic, uint32_t(executable.size()), build_stamp, 0);
  out.insert(out.end(), executable.begin(), executable.end());
  return out;
}

std::vector<uint8_t> config_library_encode(std::span<const uint8_t> block1, std::span<const uint8_t> block2) {
  std::vector<uint8_t> out = header(kConfigMagic, uint32_t(block1.size()), uint32_t(block1.size() + kLibraryHeaderSize),
                                    uint32_t(block2.size()));
  out.insert(out.end(), block1.begin(), block1.end());
  out.insert(out.end(), block2.begin(), block2.end());
  return out;
}

std::string link_output_name(std::string_view base, uint8_t output_kind, int name_kind, std::string_view out_dir) {
  static constexpr const char* kExt[] = {"", ".CNF", ".ERR", "", ".DLM", ".EXE"};
  std::string ext;
  if (name_kind == 0) {
    ext = output_kind == kKindLinked ? ".TLN" : output_kind == kKindDlm ? ".DLM" : ".EXE";
  } else if (name_kind > 0 && name_kind < 6) {
    ext = kExt[name_kind];
  }
  const std::string_view file = platform::path_file_part(base);
  const std::string_view stem = platform::path_base_name(base);
  std::string dir = out_dir.empty() ? std::string(base.substr(0, base.size() - file.size())) : std::string(out_dir);
  return dir + std::string(stem) + ext;
}

std::string link_runtime_library_name(uint16_t word) {
  static constexpr const char* kModels[] = {"KVCL", "KVCS", "KVC2L", "KVC2S"};
  const unsigned value = (word >> 8) & 0x7F;
  if (word & 0x80) return "KVC" + std::to_string(value) + ".LB";
  if (value >= std::size(kModels)) return "";
  return std::string(kModels[value]) + ".LB";
}

std::string link_find_library(const std::vector<std::string>& dirs, std::string_view file) {
  for (const std::string& d : dirs) {
    if (d.empty()) continue;
    std::string candidate = d;
    if (candidate.back() != '/' && candidate.back() != '\\') candidate += '/';
    candidate += file;
    if (platform::path_exists(candidate) && !platform::is_directory(candidate)) return platform::resolve_path(candidate);
  }
  return "";
}

}  // namespace compiler
