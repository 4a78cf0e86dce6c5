// modes/sort_mode_entry.cpp: the multi-table entry command of the Modify
// menu (modes/sort_mode.h): the source table and the map table asked for
// in turn, Esc at the map going back to the source, then the entry itself.
#include <string>

#include "modes/image_removal.h"
#include "modes/map_entry.h"
#include "modes/sort_mode.h"
#include "modes/sort_mode_internal.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/share/table_locks.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace modes {

namespace {

constexpr int kKeyEsc = 27;
constexpr const char* kSourceHint = "Enter the name of the source table of the entry.";
constexpr const char* kMapHint = "Enter the name of the map table.";
constexpr const char* kNewMapHint = "Enter name for the new map table.";
constexpr const char* kNewSourceHint = "Enter name for the new source table.";
constexpr size_t kFamilyNameMax = 20;
constexpr int kMenuReplace = 36;

// A new table's name (at most 20 characters, as the family names take
// it), or the key that left the prompt. An existing table is replaced only
// when the user says so; the answer "keep" asks again.
int ask_new_table(const char* hint, std::string* name) {
  for (;;) {
    const int r = sort_prompt_answer(hint, name);
    if (r == kKeyEsc || r == kKeyMenu) return r;
    if (name->empty() || name->size() > kFamilyNameMax) {
      (void)views::view_msg(name->empty() ? kMsgSortNoName : kMsgSortBadName);
      continue;
    }
    const std::string path = storage::private_path(*name);
    if (path.empty()) {
      (void)views::view_msg(kMsgSortBadName);
      continue;
    }
    if (!platform::path_exists(path)) return 0;
    (void)views::view_msg1(kMsgSortTargetExists, platform::upper_case(platform::path_base_name(path)));
    if (sort_menu_choice(kMenuReplace) == kChoiceReplaceTarget) return 0;
  }
}

// An existing table's name, or the key that left the prompt.
int ask_existing_table(const char* hint, std::string* name) {
  for (;;) {
    const int r = sort_prompt_answer(hint, name);
    if (r == kKeyEsc || r == kKeyMenu) return r;
    if (name->empty()) {
      (void)views::view_msg(kMsgSortNoName);
      continue;
    }
    const std::string path = storage::private_path(*name);
    if (!path.empty() && platform::path_exists(path)) return 0;
    (void)views::view_msg1(kMsgSortNoTable, platform::upper_case(platform::path_base_name(*name)));
  }
}

using Ask = int (*)(const char* hint, std::string* name);

// Two names asked in turn, Esc at the second going back to the first:
// true with both, false when the user left.
bool two_names(Ask first, const char* first_hint, std::string* a, Ask second, const char* second_hint,
               std::string* b) {
  for (;;) {
    if (first(first_hint, a) != 0) return false;
    const int r = second(second_hint, b);
    if (r == 0) return true;
    if (r != kKeyEsc) return false;
  }
}

}  // namespace

int multi_entry_command(int) {
  std::string source, map;
  if (two_names(ask_existing_table, kSourceHint, &source, ask_existing_table, kMapHint, &map))
    (void)multitable_entry_start(source, map);
  return 0;
}

int map_table_from_query_command(int) {
  if (views::views_state().image_count == 0 || !image_is_query(0)) {
    (void)views::view_msg(kMsgMapNeedsQuery);
    return 0;
  }
  std::string map, source;
  if (two_names(ask_new_table, kNewMapHint, &map, ask_new_table, kNewSourceHint, &source))
    (void)build_map_table_from_query(source, map);
  return 0;
}

}  // namespace modes
