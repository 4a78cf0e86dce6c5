// modes/table_delete.cpp: tables deleted with their families
// (modes/table_delete.h).
//
// A family member is found by listing the table's directory for the exact
// base name followed by a dot, in any case, and keeping only the family's
// own extensions: ".X01" of "ORD" is never taken for "ORDERS.X01", and both
// "ORDERS.PX" and "orders.px" go when both are on disk, so that no stale
// index is left for a later table of the name to pick up.
#include "modes/table_delete.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/block_cache.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"

namespace modes {

namespace {

constexpr const char* kUnlinkError = "_rkunlink error in kamain 962";
constexpr int kLastNumberedMember = 14;  // forms and reports .F1 to .F14, .R1 to .R14

// Which members a deletion takes besides the named file.
enum class Members { None, Memo, IndexAndMemo, All };

// The kinds of family member, by extension.
enum class Member { NotFamily, Index, Memo, Other };

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A form's or report's number: none, or 1 to 14 without a leading zero.
bool numbered_member(std::string_view digits) {
  if (digits.empty()) return true;
  if (digits.size() > 2 || digits[0] == '0') return false;
  int n = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= kLastNumberedMember;
}

Member member_of(std::string_view ext) {
  if (iequal(ext, "PX")) return Member::Index;
  if (iequal(ext, "MB")) return Member::Memo;
  if (iequal(ext, "SET") || iequal(ext, "VAL")) return Member::Other;
  if (ext.empty()) return Member::NotFamily;
  const char k = char(std::toupper(static_cast<unsigned char>(ext[0])));
  // Secondary indexes: two characters after X or Y, named as the index
  // builder names them.
  if (k == 'X' || k == 'Y') return storage::is_table_family_extension(ext) ? Member::Other : Member::NotFamily;
  if (k == 'F' || k == 'R') return numbered_member(ext.substr(1)) ? Member::Other : Member::NotFamily;
  return Member::NotFamily;
}

bool wanted(Member m, Members which) {
  switch (which) {
    case Members::None: return false;
    case Members::Memo: return m == Member::Memo;
    case Members::IndexAndMemo: return m == Member::Index || m == Member::Memo;
    case Members::All: return m != Member::NotFamily;
  }
  return false;
}

// Deletes one file that exists; a failure is told and the deletion goes on.
int unlink_file(std::string_view path) {
  if (storage::rkunlink(path) == 0) return 0;
  (void)views::view_text(kUnlinkError);
  return -1;
}

// The name up to the dot of its file-name part (the whole name without one).
std::string without_extension(std::string_view name) {
  const std::string_view ext = platform::path_extension(name);
  return std::string(ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1));
}

int delete_members(std::string_view name, Members which) {
  if (which == Members::None) return 0;
  // A name whose file part holds a wildcard would widen the listing to
  // other tables' files: it names no table.
  if (storage::table_name_has_wildcards(name)) return -1;
  std::vector<platform::DosFound> found;
  if (platform::dos_find(without_extension(name) + ".*", 0, &found) != 0) return 0;
  int result = 0;
  for (const platform::DosFound& f : found)
    if (wanted(member_of(platform::path_extension(f.name)), which) && unlink_file(f.path) != 0) result = -1;
  return result;
}

// An open table closed so that nothing more is written to the files about
// to go: its data file, index and memo file dropped at close, its cached
// blocks discarded, every hold on it given up (the last one releases its
// table lock slot).
void close_for_delete(int16_t t) {
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return;
  storage::file_discard_on_close(e->logical_file);
  if (storage::OpenTableEntry* px = storage::open_table_entry(e->primary_index); px && e->primary_index != t) {
    storage::file_discard_on_close(px->logical_file);
    storage::cache_discard_table(e->primary_index);
  }
  storage::file_discard_on_close(e->memo_file);
  storage::cache_discard_table(t);
  (void)storage::blob_file_close(t);
  for (int holds = e->references; holds > 0 && storage::open_table_entry(t); --holds) (void)storage::release_table(t);
  if (storage::open_table_entry(t)) (void)storage::force_close_table(t);
}

bool has_db_extension(std::string_view name) { return iequal(platform::path_extension(name), "DB"); }

// Images, close, members, then the file itself.
int delete_with_members(std::string name, int16_t t, Members which) {
  const bool shown = has_db_extension(name) || storage::is_query_image_name(name);
  if (t >= 0 && shown) {
    (void)views::remove_images_of_table(t);
    t = storage::find_open_table(name);  // the last image may have closed it
  }
  if (t >= 0) close_for_delete(t);
  int result = delete_members(name, which);
  if (storage::file_exists(name) && unlink_file(name) != 0) result = -1;
  return result;
}

}  // namespace

int delete_table_by_name(std::string_view name) {
  if (!storage::file_exists(name)) return 0;
  const Members which = has_db_extension(name)                ? Members::All
                        : storage::is_query_image_name(name) ? Members::Memo
                                                              : Members::None;
  return delete_with_members(std::string(name), storage::find_open_table(name), which);
}

int delete_open_table(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return 0;
  const std::string name = e->name;  // the slot is cleared by the close
  Members which = Members::None;
  if (has_db_extension(name))
    which = storage::is_temp_object_name(name) ? Members::IndexAndMemo : Members::All;
  else if (storage::is_query_image_name(name))
    which = Members::Memo;
  return delete_with_members(name, t, which);
}

int delete_temp_work_tables() {
  const int slots = storage::open_table_capacity();
  for (int i = 0; i < slots; ++i) {
    const storage::OpenTableEntry* e = storage::open_table_entry(int16_t(i));
    if (!e || e->name.empty()) continue;
    const std::string_view file = platform::path_file_part(e->name);
    auto begins = [&](std::string_view prefix) { return file.size() >= prefix.size() && iequal(file.substr(0, prefix.size()), prefix); };
    if (begins("$$$SORT") || begins("!QBE")) (void)delete_open_table(int16_t(i));
  }
  return slots;
}

}  // namespace modes
