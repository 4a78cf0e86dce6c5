// storage/fuzz_scratch.h: what the storage fuzz targets share: one scratch
// directory for the whole run and a fresh engine for each input.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"

namespace storage {

inline const std::filesystem::path& fuzz_scratch_dir() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "duvfuzz.XXXXXX").string();
    // With no directory of its own a run would write where it stands.
    if (!::mkdtemp(tmpl.data())) std::abort();
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

inline void fuzz_fresh_engine(uint32_t cache_bytes) {
  storage_reset_for_tests();
  logical_files_init(10);
  open_tables_init(4);
  block_cache_setup(cache_bytes);
}

}  // namespace storage
