// tests/vm/program_test_support.h: linked programs for the machine's tests:
// an image writer over named procedures and their code, and the in-memory
// file of vm_test_support.h as the program file.
#pragma once
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "system/system_state.h"
#include "tests/vm/vm_test_support.h"
#include "vm/program_image.h"
#include "vm/program_loader.h"
#include "vm/stmt_opcodes.h"
#include "vm/value_stack.h"

namespace vm_test {

constexpr uint32_t kTestStamp = 0x20261226;

inline int mem_open_fails(const char*) { return -1; }
inline const vm::ProgramFileOps kProgramMemOps = {mem_open, mem_seek, mem_read, mem_size, mem_close};
inline const vm::ProgramFileOps kProgramNoFile = {mem_open_fails, mem_seek, mem_read, mem_size, mem_close};

struct TestProc {
  std::string name;           // any case; the writer sorts and upper-cases
  std::vector<uint8_t> code;  // plain
};
struct TestObject {
  std::string name;
  std::vector<uint8_t> data;
};

// The image of the procedures, main being the one so named. Procedure numbers
// follow the sorted names, as the linker gives them.
inline std::vector<uint8_t> write_program(std::vector<TestProc> procs, const std::string& main,
                                          std::vector<TestObject> objects = {}, uint32_t stamp = kTestStamp) {
  for (TestProc& p : procs)
    std::transform(p.name.begin(), p.name.end(), p.name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  std::sort(procs.begin(), procs.end(), [](const TestProc& a, const TestProc& b) { return a.name < b.name; });
  vm::ProgramImage image;
  image.header.build_stamp = stamp;
  std::string up = main;
  std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  for (size_t i = 0; i < procs.size(); ++i) {
    if (procs[i].name == up) image.header.main = static_cast<int16_t>(i);
    vm::ProcInfo info;
    info.fileno = static_cast<uint16_t>(i + 1);
    info.lineno = static_cast<uint32_t>(10 * (i + 1));
    info.filepos = static_cast<uint32_t>(100 * (i + 1));
    image.procs.push_back(info);
    image.names.push_back(procs[i].name);
    image.code.push_back(procs[i].code);
  }
  for (TestObject& o : objects) {
    vm::EmbeddedObject e;
    e.objName = o.name;
    image.objects.push_back(e);
    image.object_data.push_back(o.data);
  }
  std::vector<uint8_t> out;
  EXPECT_TRUE(vm::program_image_encode(image, &out).ok());
  return out;
}

// The image bound to an executable of prefix bytes.
inline std::vector<uint8_t> bind_program(const std::vector<uint8_t>& image, size_t prefix) {
  std::vector<uint8_t> exe(prefix, 0x90);
  exe.insert(exe.end(), image.begin(), image.end());
  uint8_t trailer[vm::kExecutableTrailerSize];
  vm::executable_trailer_encode(static_cast<uint32_t>(prefix), trailer);
  exe.insert(exe.end(), trailer, trailer + sizeof trailer);
  return exe;
}

// The machine with the program file in memory holding bytes.
inline void use_program_bytes(std::vector<uint8_t> bytes) {
  mem_file() = MemFile{};
  mem_file().bytes = std::move(bytes);
  vm::program_set_file_ops(&kProgramMemOps);
}

}  // namespace vm_test

namespace vm_test {

// Loads the procedures as a program and makes main current, with code_ip at
// its first opcode.
inline void enter_program(std::vector<TestProc> procs, const std::string& main) {
  use_program_bytes(write_program(std::move(procs), main));
  ASSERT_TRUE(vm::program_load("test.dlm", false, kTestStamp, false).ok());
  ASSERT_EQ(vm::program_start(), 0);
}
inline void enter_code(const std::vector<uint8_t>& code) { enter_program({{"MAIN", code}}, "MAIN"); }

// code_ip counted from the first byte of the current procedure's code.
inline uint32_t code_offset() {
  const vm::CodeHeapState& c = vm::vm_state().code;
  return c.code_ip - (c.proc_code_blocks[c.cur_proc] + 4);
}

}  // namespace vm_test

namespace vm_test {

// Cells above the base frame that program_start pushed.
inline int values_pushed() { return vm::value_depth() - 1; }
// The nth cell pushed since program_start.
inline const vm::ValueCell& pushed(size_t n) { return vm::vm_state().stack.cells[n + 1]; }

}  // namespace vm_test

namespace vm_test {

// The procedures statements ran in, in order, by a service that records
// it ("snippet" for code outside the procedures).
inline std::vector<std::string>& ran() {
  static std::vector<std::string> r;
  return r;
}
inline int record_procedure(uint8_t, const uint8_t*, size_t) {
  const vm::CodeHeapState& c = vm::vm_state().code;
  ran().push_back(c.cur_proc == 0xFFFF ? std::string("snippet") : std::string(vm::procedure_name(c.cur_proc)));
  return 0;
}
// A command table holding only the services given: the machine's own serve
// every other opcode.
inline vm::StmtServiceOps services_with(std::initializer_list<std::pair<uint8_t, vm::StmtService>> rows) {
  vm::StmtServiceOps ops{};
  for (const auto& [op, f] : rows) ops.stmt[op] = f;
  return ops;
}

// A fresh machine with no script error pending; the program file layer is
// put back afterwards.
class ProgramTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    sys::system_state().messages.stop_request = 0;
  }
  // A fresh machine with the command table ops and nothing recorded.
  static void fresh_with(const vm::StmtServiceOps* ops) {
    fresh_machine();
    sys::system_state().messages.stop_request = 0;
    vm::stmt_set_service_ops(ops);
    ran().clear();
  }
  void TearDown() override {
    sys::system_state().messages.stop_request = 0;
    vm::program_set_file_ops(nullptr);
    VmTest::TearDown();
  }
};

}  // namespace vm_test

namespace vm_test {

// A fixture whose every case starts from fresh(), as a table's rows do.
class FreshProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    fresh();
  }
  virtual void fresh() = 0;
};

}  // namespace vm_test
