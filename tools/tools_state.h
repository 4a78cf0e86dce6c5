// tools/tools_state.h: the table tools' one state record. For now it holds
// the swap points of the services the lower subsystems ask of the tools:
// the directory locks, the table flush, file removal and the message line.
#pragma once
#include <string>
#include <string_view>

#include "platform/status.h"
#include "system/hooks.h"

namespace tools {

enum class DirectoryRole : uint8_t { Working, Private };

// The directory-lock hand-over; the lock-file engine fills it in. A null
// entry is a single-user run with no lock files.
struct DirectoryLockOps {
  sys::Hook<int(std::string_view dir, DirectoryRole role)> release_directory{"tools.lock_ops.release_directory"};  // 0 when released
  sys::Hook<int(std::string_view dir, DirectoryRole role)> claim_directory{"tools.lock_ops.claim_directory"};    // 0 when claimed
};

// What the tools ask of the desktop modes above them; filled by app/.
struct ToolsModeHooks {
  // Deletes a table with its images and family files (0, or -1 when a file stayed).
  int (*delete_table_by_name)(std::string_view name) = nullptr;
  // 1 when the last image is the entry table of a multi-table entry.
  int (*last_image_is_multitable_entry)() = nullptr;
  // That entry's DO-IT!: 0 when the mode ended.
  int (*post_multitable_entry)() = nullptr;
  // DataEntry's DO-IT! for an entry into one table: 0 when the mode ended.
  int (*post_single_table_entry)() = nullptr;
  // Image n removed from the desktop with its hold on its table.
  int (*remove_image)(int n) = nullptr;
  // A table's undo log closed and deleted.
  int (*discard_undo_log)(int16_t table) = nullptr;
};

struct ToolsState {
  DirectoryLockOps lock_ops{};   // set by the lock-file engine; tests put fakes in
  platform::Status (*remove_file)(std::string_view dos_name) = nullptr;  // null: platform::remove_file
  void (*message_line)(std::string_view text) = nullptr;  // null: kept in last_message_line only
  std::string last_message_line;  // the last text shown on the message line (headless runs read it)
  ToolsModeHooks modes{};         // app/map_entry_wiring.cpp
};

ToolsState& tools_state();
void tools_reset_for_tests();

}  // namespace tools
