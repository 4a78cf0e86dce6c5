// views/must_alloc.h: allocations the views cannot go on without. Running
// out of memory ends the program through the fatal out-of-memory path
// (message 628, then shutdown with exit code 1); tests put a failing
// allocator and their own way out into ViewsState.
#pragma once
#include <cstddef>

namespace views {

constexpr int kMsgOutOfMemory = 628;

// Allocates size zeroed bytes into *var. When the allocation fails and the
// way out returns (only a test's does), *var is left unchanged.
void must_alloc(void** var, size_t size);
// Frees what must_alloc gave and clears the variable.
void must_free(void** var);

}  // namespace views
