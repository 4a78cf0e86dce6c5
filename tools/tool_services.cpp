// tools/tool_services.cpp: internal errors, the message line, file deletion
// with retries, the table flush and the numbered texts.
#include "tools/tool_services.h"

#include <cctype>

#include "platform/file_delete.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/flush_all.h"
#include "storage/share/table_locks.h"
#include "system/cnf.h"
#include "system/messages.h"
#include "system/startup.h"
#include "tools/tools_state.h"

namespace tools {

void report_internal_error_u16(uint16_t n) {
  sys::report_internal_error(n);
  // The internal-error message ends the program by its class; should a
  // resource file give it a milder one, the caller still cannot go on.
  sys::shutdown(true, false, sys::kExitFailure);
}

std::string show_message_parts(std::initializer_list<std::string_view> parts) {
  std::string line;
  for (std::string_view part : parts) {
    line.append(part.substr(0, kMessagePartLimit));
    if (line.size() >= kMessageLineLimit) { line.resize(kMessageLineLimit); break; }
  }
  ToolsState& st = tools_state();
  st.last_message_line = line;
  if (st.message_line) st.message_line(line);
  return line;
}

int delete_file_retry(std::string_view file_name) {
  const char former = platform::current_drive();
  const bool other_drive = platform::path_has_drive(file_name) &&
                           std::toupper(static_cast<unsigned char>(file_name[0])) != former;
  if (other_drive && !platform::select_drive(file_name[0]).ok()) {
    (void)show_message_parts({"Drive not ready"});
    return -1;
  }
  auto remove = tools_state().remove_file ? tools_state().remove_file : platform::remove_file;
  int result = -1;
  for (int i = 0; i < kDeleteTries && result != 0; ++i) {
    platform::Status s = remove(file_name);
    if (s.ok() || s.code == platform::Code::NotFound) result = 0;
  }
  if (other_drive) (void)platform::select_drive(former);
  return result;
}

void flush_all_tables() {
  (void)storage::flush_all_open_files();
  (void)storage::share::release_all_table_locks();
  // Temporary names a script declared are the run's until the next flush
  // of every table. Declaring them comes with the scripts' statements.
  storage::temp_names_cut_to_base();
}

std::string load_text_by_number(int n) {
  std::string text = sys::numbered_text(n);
  if (text.size() > 255) text.resize(255);
  return text;
}

}  // namespace tools
