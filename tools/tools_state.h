// tools/tools_state.h: the table tools' one state record. For now it holds
// the swap points of the services the lower subsystems ask of the tools:
// the directory locks, the table flush, file removal and the message line.
#pragma once
#include <string>
#include <string_view>

#include "platform/status.h"

namespace tools {

enum class DirectoryRole : uint8_t { Working, Private };

// The directory-lock hand-over; the lock-file engine fills it in. A null
// entry is a single-user run with no lock files.
struct DirectoryLockOps {
  int (*release_directory)(std::string_view dir, DirectoryRole role);  // 0 when released
  int (*claim_directory)(std::string_view dir, DirectoryRole role);    // 0 when claimed
};

// The open tables as the table engine sees them.
struct TableFlushOps {
  void (*flush_tables)();             // every open table written back
  void (*release_directory_locks)();  // this session's entries in the directory lock files
};

struct ToolsState {
  DirectoryLockOps lock_ops{};   // set by the lock-file engine; tests put fakes in
  TableFlushOps table_ops{};     // set by the table engine
  platform::Status (*remove_file)(std::string_view dos_name) = nullptr;  // null: platform::remove_file
  void (*message_line)(std::string_view text) = nullptr;  // null: kept in last_message_line only
  std::string last_message_line;  // the last text shown on the message line (headless runs read it)
};

ToolsState& tools_state();
void tools_reset_for_tests();

}  // namespace tools
