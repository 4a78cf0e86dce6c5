// vm/dispatch_fuzz.cpp: outside bytes as the code of a program's two
// procedures (MAIN, then SUB after the first 0xFE 0xFE), run through the
// input loop as the desktop runs it, with a budget of opcodes: no crash,
// hang or leak whatever the code does, backward jumps and calls included.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "system/system_state.h"
#include "vm/input_loop.h"
#include "vm/program_image.h"
#include "vm/program_loader.h"
#include "vm/script_end.h"
#include "vm/sound.h"
#include "vm/vm_reset.h"
#include "vm/vm_state.h"

namespace {

constexpr uint32_t kStepBudget = 20000;
constexpr int kEventRequests = 200;

std::vector<uint8_t> g_image;
size_t g_pos = 0;
const vm::ProgramFileOps kMem = {
    [](const char*) { return 3; },
    [](int, uint32_t p) { g_pos = p; return true; },
    [](int, void* buf, size_t n) {
      const size_t k = g_pos >= g_image.size() ? 0 : std::min(n, g_image.size() - g_pos);
      if (k) std::memcpy(buf, g_image.data() + g_pos, k);
      g_pos += k;
      return static_cast<long>(k);
    },
    [](int) { return static_cast<int64_t>(g_image.size()); },
    [](int) {},
};
const vm::VmMessageOps kQuiet = {[](int, const std::string_view*, size_t) { return 0; }, [](int) {}};
// SLEEP and SOUND on a clock that the pauses move: no real waiting.
int32_t g_ms = 0;
const vm::SoundOps kFakeSound = {[] { return g_ms; }, [](int ms) { g_ms = (g_ms + ms) % vm::kMsPerDay; },
                                 [](int, int) {}};
bool g_ended = false;
const vm::ScriptEndOps kQuietEnd = {[](int) { g_ended = true; }, [](std::string_view) { return 0; },
                                     [](std::string_view) { return 0; }, [] {}, nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 60000) return 0;
  const std::span<const uint8_t> in(data, size);
  size_t cut = size;
  for (size_t i = 0; i + 1 < size; ++i)
    if (in[i] == 0xFE && in[i + 1] == 0xFE) {
      cut = i;
      break;
    }
  vm::ProgramImage image;
  image.header.build_stamp = 1;
  image.header.main = 0;
  image.names = {"MAIN", "SUB"};
  image.procs = {vm::ProcInfo{}, vm::ProcInfo{}};
  image.code = {std::vector<uint8_t>(in.begin(), in.begin() + static_cast<long>(cut)),
                cut + 2 <= size ? std::vector<uint8_t>(in.begin() + static_cast<long>(cut + 2), in.end())
                                : std::vector<uint8_t>{}};
  g_image.clear();
  if (!vm::program_image_encode(image, &g_image).ok()) return 0;
  vm::vm_state().msg = &kQuiet;
  vm::vm_setup(vm::VmConfig{});
  vm::vm_startup();
  vm::script_end_set_ops(&kQuietEnd);
  vm::sound_set_ops(&kFakeSound);
  vm::program_set_file_ops(&kMem);
  sys::system_state().messages.stop_request = 0;
  g_ended = false;
  if (vm::program_load("fuzz.dlm", false, 1, false).ok() && vm::program_start() == 0) {
    vm::vm_state().interp.step_budget = kStepBudget;
    for (int i = 0; i < kEventRequests && !g_ended; ++i) {
      const uint8_t m = vm::vm_state().interp.run_mode;
      if (m != vm::kRunStatementsMode && m != vm::kRunExpressionMode && m != vm::kRunPlayback) break;
      (void)vm::input_by_run_mode();
    }
  }
  vm::program_close();
  vm::program_set_file_ops(nullptr);
  vm::script_end_set_ops(nullptr);
  vm::sound_set_ops(nullptr);
  return 0;
}
