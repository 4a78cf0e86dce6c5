// tests/compiler/link_test_support.h: procedure code and object files made by
// hand for the linker's and the build's tests.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/object_file.h"
#include "compiler/output_file.h"

namespace link_test {

using Bytes = std::vector<uint8_t>;

// Statement code written a piece at a time; counts its markers.
struct Code {
  Bytes b;
  uint16_t markers = 0;
  Code& marker(uint8_t op = 0x1D) {
    b.insert(b.end(), {op, 1, 0, 0, 5, 2, 0, 0});
    ++markers;
    return *this;
  }
  Code& call(uint16_t ref) {
    b.insert(b.end(), {0x1F, 1, uint8_t(ref), uint8_t(ref >> 8)});
    return *this;
  }
  // A 16h expression holding one user function call.
  Code& expr_call(uint16_t ref) {
    b.insert(b.end(), {0x16, 10, 0, 0x03, 4, 0, 0x3C, 1, uint8_t(ref), uint8_t(ref >> 8), 0x3D});
    return *this;
  }
  Code& end() {
    marker(0x64);
    b.push_back(0x21);
    return *this;
  }
};

inline compiler::ObjectProc proc(const std::string& name, const Code& c, uint32_t line = 1) {
  return {name, c.markers, line, line * 10, c.b};
}

inline std::string write_object(const std::filesystem::path& dir, const std::string& file, compiler::ObjectFile unit,
                                uint32_t stamp) {
  unit.build_stamp = stamp;
  Bytes bytes;
  if (!compiler::object_encode(unit, &bytes).ok()) return "";
  const std::string path = (dir / file).string();
  if (compiler::output_write_file(path, bytes, false) != 0) return "";
  return path;
}

}  // namespace link_test
