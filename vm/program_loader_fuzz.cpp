// vm/program_loader_fuzz.cpp: the loader over outside bytes as the program
// file, plain and bound to an executable, with and without preloading, then
// every procedure loaded on demand and run as expression code: no crash,
// hang or leak, and loaded code never reaches past its block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "system/system_state.h"
#include "vm/expr_opcodes.h"
#include "vm/program_loader.h"
#include "vm/vm_state.h"

namespace {

std::span<const uint8_t> g_bytes;
size_t g_pos = 0;

int mem_open(const char*) { return 3; }
bool mem_seek(int, uint32_t p) {
  g_pos = p;
  return true;
}
long mem_read(int, void* buf, size_t n) {
  size_t k = g_pos >= g_bytes.size() ? 0 : std::min(n, g_bytes.size() - g_pos);
  if (k) std::memcpy(buf, g_bytes.data() + g_pos, k);
  g_pos += k;
  return static_cast<long>(k);
}
int64_t mem_size(int) { return static_cast<int64_t>(g_bytes.size()); }
void mem_close(int) {}

const vm::ProgramFileOps kMem = {mem_open, mem_seek, mem_read, mem_size, mem_close};

int quiet_show(int, const std::string_view*, size_t) { return 0; }
void quiet_internal(int) {}
const vm::VmMessageOps kQuiet = {quiet_show, quiet_internal};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  g_bytes = std::span<const uint8_t>(data + 1, size - 1);
  vm::vm_state().msg = &kQuiet;
  vm::vm_setup(vm::VmConfig{});
  vm::program_set_file_ops(&kMem);
  const uint32_t stamp = g_bytes.size() >= 24 ? uint32_t(g_bytes[20]) | uint32_t(g_bytes[21]) << 8 |
                                                    uint32_t(g_bytes[22]) << 16 | uint32_t(g_bytes[23]) << 24
                                              : 0;
  if (vm::program_load("fuzz.dlm", mode & 1, stamp, mode & 2).ok()) {
    for (uint32_t n = 0; n <= vm::procedure_count(); ++n) {
      if (vm::procedure_load(n) != 0) continue;
      std::span<const uint8_t> code = vm::procedure_code(n);
      volatile uint8_t sink = 0;
      for (uint8_t b : code) sink = sink ^ b;
      (void)sink;
      // Every handler moves code_ip on, and jumps only go forward: this ends.
      sys::system_state().messages.stop_request = 0;
      vm::run_expression_code();
    }
    (void)vm::procedure_find("MAIN");
  }
  vm::program_close();
  vm::program_set_file_ops(nullptr);
  return 0;
}
