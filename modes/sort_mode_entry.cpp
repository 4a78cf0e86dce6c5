// modes/sort_mode_entry.cpp: the multi-table entry command of the Modify
// menu (modes/sort_mode.h): the source table and the map table asked for
// in turn, Esc at the map going back to the source, then the entry itself.
#include <string>

#include "modes/map_entry.h"
#include "modes/sort_mode.h"
#include "modes/sort_mode_internal.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "views/image_desktop.h"

namespace modes {

namespace {

constexpr int kKeyEsc = 27;
constexpr const char* kSourceHint = "Enter the name of the source table of the entry.";
constexpr const char* kMapHint = "Enter the name of the map table.";

// An existing table's name, or the key that left the prompt.
int ask_existing_table(const char* hint, std::string* name) {
  for (;;) {
    const int r = sort_prompt_answer(hint, name);
    if (r == kKeyEsc || r == kKeyMenu) return r;
    if (r != 0 || name->empty()) {
      (void)views::view_msg(r != 0 ? r : kMsgSortNoName);
      continue;
    }
    const std::string path = storage::private_path(*name);
    if (!path.empty() && platform::path_exists(path)) return 0;
    (void)views::view_msg1(kMsgSortNoTable, platform::upper_case(platform::path_base_name(*name)));
  }
}

}  // namespace

int multi_entry_command(int) {
  for (;;) {
    std::string source, map;
    if (ask_existing_table(kSourceHint, &source) != 0) return 0;
    const int r = ask_existing_table(kMapHint, &map);
    if (r == kKeyEsc) continue;
    if (r != 0) return 0;
    (void)multitable_entry_start(source, map);
    return 0;
  }
}

}  // namespace modes
