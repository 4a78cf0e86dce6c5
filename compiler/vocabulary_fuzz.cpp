// compiler/vocabulary_fuzz.cpp: fuzz preset only (clang, -fsanitize=fuzzer,address):
// the built-in name and keyword entries of a resource file. The first byte
// picks the entry; a table that decodes must answer lookups of its own names.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "compiler/builtin_names.h"
#include "compiler/keywords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  if (data[0] & 1) {
    compiler::KeywordTable t;
    if (!compiler::keyword_table_decode(bytes, &t).ok()) return 0;
    for (const auto& r : t.records) {
      const int found = compiler::keyword_lookup(t, r.name);
      if (found != compiler::kNoKeyword && t.records[size_t(found)].name != r.name) std::abort();
      (void)compiler::key_code_from_name(t, r.name);
    }
    for (int code = -300; code <= 300; ++code) (void)compiler::key_name_from_code(t, code);
  } else {
    compiler::BuiltinNames t;
    if (!compiler::builtin_names_decode(bytes, &t).ok()) return 0;
    for (const auto& r : t.records) {
      const int found = compiler::builtin_names_find(t, r.name);
      if (found >= 0 && t.records[size_t(found)].name != r.name) std::abort();
    }
  }
  return 0;
}
