// system/memory.cpp: the memory budget.
#include "system/memory.h"

namespace sys {

void memory_budget_split() {}
void memory_setup() {}

}  // namespace sys
