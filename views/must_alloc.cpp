// views/must_alloc.cpp: allocations that end the program when they fail.
#include "views/must_alloc.h"

#include <cstdlib>
#include <cstring>

#include "system/messages.h"
#include "system/startup.h"
#include "views/views_state.h"

namespace views {

namespace {

[[noreturn]] void fatal_out_of_memory() {
  sys::show_msg(kMsgOutOfMemory);
  sys::shutdown(false, false, sys::kExitFailure);
}

}  // namespace

void must_alloc(void** var, size_t size) {
  const ViewsState& st = views_state();
  void* block = nullptr;
  if (st.alloc) {
    block = st.alloc(size);
    if (block) std::memset(block, 0, size);
  } else {
    // A size of 0 still asks for one byte, because calloc(1, 0) may return null, which the check
    // below would take for running out of memory.
    block = std::calloc(1, size ? size : 1);
  }
  if (!block) {
    if (st.out_of_memory) {
      st.out_of_memory();
      return;
    }
    fatal_out_of_memory();
  }
  *var = block;
}

void must_free(void** var) {
  // Blocks from st.alloc are released here too, so that hook must return memory free accepts; with
  // the variable then null, a repeated call does nothing.
  std::free(*var);
  *var = nullptr;
}

}  // namespace views
