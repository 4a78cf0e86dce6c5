// storage/storage_state.cpp: the one instance of the storage engine's state,
// and the engine's reports of messages and internal errors.
#include "storage/storage_state.h"

#include <string>

#include "platform/files.h"
#include "storage/storage_internal.h"
#include "system/message_box.h"
#include "system/messages.h"

namespace storage {

void storage_reset_for_tests() {
  share::share_reset_for_tests();  // closes the lock files it holds open
  StorageState& st = storage_state();
  // Descriptors of a previous case would leak: close what is still open.
  for (const LogicalFile& f : st.files.entries)
    if ((f.flags & kLfInUse) && !(f.flags & kLfEmbedded) && f.handle >= 0) (void)st.os->close(f.handle);
  edit_journals_forget();
  let_go_private_directory();
  st = StorageState{};
}

void storage_message(int n) {
  storage_state().last_message = n;
  sys::show_msg(n);
}

void storage_message1(int n, std::string_view text) {
  storage_state().last_message = n;
  sys::show_msg1(n, text);
}

void storage_notice(std::string_view text) {
  storage_state().last_notice = std::string(text);
  (void)sys::show_message(text);
}

bool report_link_refused(std::string_view name) {
  if (!platform::dos_name_is_link(name)) return false;
  storage_state().last_failure = platform::fail(platform::Code::Invalid, "a link stands where a file is expected");
  storage_notice(std::string(name) + " is a symbolic link, not a file: it was left alone");
  return true;
}

void storage_internal_error(int n) {
  storage_state().last_internal_error = n;
  sys::report_internal_error(n);
}

}  // namespace storage
