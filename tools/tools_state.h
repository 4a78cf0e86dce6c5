// tools/tools_state.h: the table tools' one state record. For now it holds
// the swap points of the services the lower subsystems ask of the tools:
// the directory locks, the table flush, file removal and the message line.
#pragma once
#include <string>
#include <string_view>

#include "platform/status.h"
#include "system/hooks.h"
#include "tools/operation.h"

namespace tools {

enum class DirectoryRole : uint8_t { Working, Private };

// The directory-lock hand-over; the lock-file engine fills it in. A null
// entry is a single-user run with no lock files.
struct DirectoryLockOps {
  sys::Hook<int(std::string_view dir, DirectoryRole role)> release_directory{"tools.lock_ops.release_directory"};  // 0 when released
  sys::Hook<int(std::string_view dir, DirectoryRole role)> claim_directory{"tools.lock_ops.claim_directory"};    // 0 when claimed
};

struct ToolsState {
  DirectoryLockOps lock_ops{};   // set by the lock-file engine; tests put fakes in
  platform::Status (*remove_file)(std::string_view dos_name) = nullptr;  // null: platform::remove_file
  void (*message_line)(std::string_view text) = nullptr;  // null: kept in last_message_line only
  std::string last_message_line;  // the last text shown on the message line (headless runs read it)
  OperationState operation;       // the multi-step operation under way (tools/operation.h)
};

ToolsState& tools_state();
void tools_reset_for_tests();
// The tools' hooks for the wiring check.
sys::HookList tools_hook_list();

}  // namespace tools
