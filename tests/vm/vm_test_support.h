// tests/vm/vm_test_support.h: what the machine's tests share: a recorder of
// numbered messages and internal errors, an in-memory swap file whose Nth
// transfer can be made to fail, and a fixture that sets the machine up fresh.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/random_seed.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "system/messages.h"
#include "vm/script_end.h"
#include "vm/vm_state.h"

namespace vm_test {

struct MessageLog {
  std::vector<int> numbers;                     // messages in the order raised
  std::vector<std::vector<std::string>> texts;  // their inserted texts
  std::vector<int> internal;                    // internal error numbers
  void clear() { numbers.clear(); texts.clear(); internal.clear(); }
  int last() const { return numbers.empty() ? 0 : numbers.back(); }
};

inline MessageLog& log() {
  static MessageLog l;
  return l;
}

inline int record_message(int n, const std::string_view* texts, size_t count) {
  log().numbers.push_back(n);
  std::vector<std::string> t;
  for (size_t i = 0; i < count; ++i) t.emplace_back(texts[i]);
  log().texts.push_back(t);
  return 0;
}
inline void record_internal(int n) { log().internal.push_back(n); }
inline const vm::VmMessageOps kRecorder = {record_message, record_internal};
// Messages recorded and then routed as the dispatcher routes an error-class
// message: the script's error state, which skips the rest of the statement
// once vm_startup has put its hook in.
inline int record_error_class(int n, const std::string_view* texts, size_t count) {
  record_message(n, texts, count);
  sys::set_script_error_state(1);
  return 0;
}
inline const vm::VmMessageOps kErrorClassRecorder = {record_error_class, record_internal};

// One in-memory file; fail_after counts transfers (seek, read, write) and
// fails the one that brings it to zero.
struct MemFile {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  int fail_after = -1;
  bool open = false;
  bool removed = false;
};
inline MemFile& mem_file() {
  static MemFile f;
  return f;
}
inline bool mem_tick() {
  MemFile& f = mem_file();
  if (f.fail_after < 0) return true;
  return --f.fail_after != 0;
}
inline int mem_open(const char*) {
  mem_file().open = true;
  return 3;
}
inline bool mem_seek(int, uint32_t p) {
  if (!mem_tick()) return false;
  mem_file().pos = p;
  return true;
}
inline long mem_read(int, void* buf, size_t n) {
  if (!mem_tick()) return -1;
  MemFile& f = mem_file();
  size_t k = f.pos >= f.bytes.size() ? 0 : std::min(n, f.bytes.size() - f.pos);
  if (k) std::memcpy(buf, f.bytes.data() + f.pos, k);
  f.pos += k;
  return static_cast<long>(k);
}
inline long mem_write(int, const void* buf, size_t n) {
  if (!mem_tick()) return -1;
  MemFile& f = mem_file();
  if (f.bytes.size() < f.pos + n) f.bytes.resize(f.pos + n, 0);
  std::memcpy(f.bytes.data() + f.pos, buf, n);
  f.pos += n;
  return static_cast<long>(n);
}
inline int64_t mem_size(int) { return static_cast<int64_t>(mem_file().bytes.size()); }
inline void mem_close(int) { mem_file().open = false; }
inline bool mem_remove(const char*) {
  mem_file().removed = true;
  return true;
}
inline const vm::SwapFileOps kMemOps = {mem_open, mem_seek, mem_read, mem_write, mem_size, mem_close, mem_remove};

// What the end of a run did: no test ends the process or touches the screen.
struct EndLog {
  std::vector<int> shutdowns;       // exit codes handed to shutdown
  std::vector<std::string> alerts;  // alerts shown, in order
  std::vector<std::string> lines;   // one-line messages shown
  int waits = 0;                    // waits for a key
  bool field_view = false;          // what end step 101 finds
  bool lookup_help = false;         // what end step 102 finds
  std::vector<bool> ide_ends;       // the development environment's end: restore_editors
};
inline EndLog& end_log() {
  static EndLog l;
  return l;
}
inline const vm::ScriptEndOps kEndRecorder = {
    [](int code) { end_log().shutdowns.push_back(code); },
    [](std::string_view t) { end_log().alerts.emplace_back(t); return 0; },
    [](std::string_view t) { end_log().lines.emplace_back(t); return 0; },
    [] { ++end_log().waits; },
    [] { return end_log().field_view; },
    [] { return end_log().lookup_help; },
    nullptr,
    [](bool restore) { end_log().ide_ends.push_back(restore); },
};

// A fresh machine with recorded messages, a recorded end of run and an
// in-memory swap file.
inline void fresh_machine(vm::VmConfig config = {}) {
  vm::vm_reset_for_tests();
  end_log() = EndLog{};
  vm::script_end_set_ops(&kEndRecorder);
  vm::vm_state().msg = &kRecorder;
  vm::vm_state().swap.ops = &kMemOps;
  vm::vm_setup(config);
  mem_file() = MemFile{};
  log().clear();
}

// The seed of a random test (DUV_SEED replays one); tests also name it
// through SCOPED_TRACE so that a failure shows it.
inline uint32_t test_seed() { return test_support::test_seed("vm"); }

class VmTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_machine(); }
  void TearDown() override { vm::vm_reset_for_tests(); }
};

}  // namespace vm_test
