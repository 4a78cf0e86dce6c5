// tools/tools_state.cpp: the one instance of the table tools' state.
#include "tools/tools_state.h"

namespace tools {

ToolsState& tools_state() {
  static ToolsState state;
  return state;
}

void tools_reset_for_tests() { tools_state() = ToolsState{}; }

sys::HookList tools_hook_list() {
  const DirectoryLockOps& l = tools_state().lock_ops;
  return {DUV_HOOK("tools.lock_ops", l, claim_directory), DUV_HOOK("tools.lock_ops", l, release_directory)};
}

}  // namespace tools
