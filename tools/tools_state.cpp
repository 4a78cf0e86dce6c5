// tools/tools_state.cpp: the one instance of the table tools' state.
#include "tools/tools_state.h"

namespace tools {

ToolsState& tools_state() {
  static ToolsState state;
  return state;
}

void tools_reset_for_tests() { tools_state() = ToolsState{}; }

}  // namespace tools
