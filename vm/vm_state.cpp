// vm/vm_state.cpp: the machine's one state record, its set-up from the
// parameter block and the default message route.
#include "vm/vm_state.h"

#include <cmath>
#include <string>

#include "system/cnf.h"
#include "system/messages.h"
#include "vm/code_heap.h"
#include "vm/variables.h"

namespace vm {

namespace {

// Bridges the one message signature, an array with a count, to the system layer's separate call
// for each number of texts. Four or more texts take the last case, so a fifth and later ones are
// dropped.
int show_through_system(int n, const std::string_view* texts, size_t count) {
  switch (count) {
    case 0: return sys::show_msg(n);
    case 1: return sys::show_msg1(n, texts[0]);
    case 2: return sys::show_msg2(n, texts[0], texts[1]);
    case 3: return sys::show_msg3(n, texts[0], texts[1], texts[2]);
    default: return sys::show_msg4(n, texts[0], texts[1], texts[2], texts[3]);
  }
}

const VmMessageOps kSystemMessages = {show_through_system, sys::report_internal_error};

// The parameter block names its words "system parameter n" at offset 4(n - 20).
uint32_t system_parameter(int n) { return sys::param_word(static_cast<unsigned>(4 * (n - 20))); }

}  // namespace

VmState g_vm_state;

VmConfig vm_config_from_params() {
  VmConfig c;
  // The cast keeps the low 16 bits: a setting of 65,936 gives 400 cells.
  c.stack_cells = static_cast<uint16_t>(system_parameter(22));
  // The heap holds at most 65,535 bytes; a larger setting gives the most
  // rather than its low 16 bits (131,072 would leave no heap at all).
  const uint32_t heap = system_parameter(23);
  c.string_heap_bytes = static_cast<uint16_t>(heap > 0xFFFF ? 0xFFFF : heap);
  uint32_t buckets = system_parameter(28);
  // Held to 1 through 256, so there is at least one chain and an index fits the one-byte
  // retval_bucket: 0 gives 1, 300 gives 256.
  c.bucket_count = static_cast<uint16_t>(buckets == 0 ? 1 : (buckets > 256 ? 256 : buckets));
  c.snippet_bytes = static_cast<uint16_t>(system_parameter(29));
  c.code_heap_budget = sys::param_word(84);
  uint32_t work = system_parameter(45);
  // The upper bound keeps a work text within a TextBuf: 100 gives 256, 5,000 gives 4,096.
  c.string_work_size = static_cast<uint16_t>(work < 256 ? 256 : (work > kTextBufSize ? kTextBufSize : work));
  c.swap_limit = system_parameter(47);
  uint32_t piece = system_parameter(70);
  c.copy_piece = piece == 0 ? 4096 : piece;
  // The word is a negated power of ten: 11 gives 1e-11.
  c.compare_tolerance = std::pow(10.0, -static_cast<double>(sys::param_word(176)));
  return c;
}

// Wipes the whole record but carries the installed hooks across, so they may be set before set-up.
// A pointer not saved here, such as table_ops or code.owners, goes back to null.
void vm_setup(const VmConfig& config) {
  VmState& s = vm_state();
  const VmMessageOps* msg = s.msg;
  const SwapFileOps* ops = s.swap.ops;
  const ProgramFileOps* program_ops = s.program.ops;
  const ExprServiceOps* services = s.interp.services;
  const StmtServiceOps* commands = s.interp.commands;
  const InputOps* input = s.interp.input;
  const ScriptEndOps* end_ops = s.end.ops;
  const CompileOps* compile = s.compile;
  const UdfState udf = s.udf;
  const SoundOps* sound = s.sound;
  const VmDesktopOps* desktop = s.desktop;
  s = VmState{};
  s.sound = sound;
  s.desktop = desktop;
  s.end.ops = end_ops;
  s.compile = compile;
  // Only the table and count return; args stays null because no call is running.
  s.udf.table = udf.table;
  s.udf.count = udf.count;
  s.msg = msg;
  s.swap.ops = ops;
  s.program.ops = program_ops;
  s.interp.services = services;
  s.interp.commands = commands;
  s.interp.input = input;
  s.config = config;
  // Repeated for configurations that did not come from vm_config_from_params.
  if (s.config.bucket_count == 0) s.config.bucket_count = 1;
  if (s.config.bucket_count > 256) s.config.bucket_count = 256;
  if (s.config.string_work_size > kTextBufSize) s.config.string_work_size = kTextBufSize;
  s.stack.cells.assign(config.stack_cells, ValueCell{});
  s.strings.heap.assign(config.string_heap_bytes, 0);
  s.swap.limit = config.swap_limit;
  code_heap_init(config.code_heap_budget);
  // Must follow code_heap_init, as the variables live in that heap.
  variables_reset();
}

void vm_code_heap_setup(uint32_t budget) {
  vm_state().config.code_heap_budget = budget;
  code_heap_init(budget);
  variables_reset();
}

// Clearing the record first makes vm_setup save null hooks, so no test's fakes reach the next.
void vm_reset_for_tests() {
  VmState& s = vm_state();
  s = VmState{};
  vm_setup(VmConfig{});
}

// The route is chosen at each call, so a changed msg takes effect at once.
int vm_message(int n, std::initializer_list<std::string_view> texts) {
  const VmMessageOps* ops = vm_state().msg ? vm_state().msg : &kSystemMessages;
  return ops->show(n, texts.begin(), texts.size());
}

void vm_internal_error(int n) {
  const VmMessageOps* ops = vm_state().msg ? vm_state().msg : &kSystemMessages;
  ops->internal_error(n);
}

}  // namespace vm
