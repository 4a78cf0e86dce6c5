// tools/table_creation.cpp: new tables from field lists and temporary
// tables shaped like open ones (tools/table_creation.h).
#include "tools/table_creation.h"

#include <string>

#include "platform/little_endian.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/share/directory_locks.h"
#include "storage/share/share_state.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "views/image_desktop.h"
#include "tools/tools_state.h"

namespace tools {

namespace {

// An older table of the name goes first, with its images and family: its
// index or memo file must never pass for the new table's.
int delete_old_table(std::string_view name) {
  int (*del)(std::string_view) = tools_state().modes.delete_table_by_name;
  if (!del) {
    views::view_internal_error(kInternalTempLikeTable);
    return -1;
  }
  return del(name);
}

}  // namespace

int create_table_file(std::string_view name, const std::vector<storage::NewField>& fields, int key_fields,
                      int16_t* out) {
  *out = -1;
  if (storage::find_free_table_slot() < 0) return kCreateNoSlot;
  // A table on a shared directory is created under its lock slot, taken
  // before anything on disk changes; the open below finds the same slot.
  int lock_slot = -1;
  if (storage::share::share_state().net_session >= 0 && platform::upper_case(platform::path_extension(name)) == "DB" &&
      storage::share::dir_is_shared(name) != 0) {
    lock_slot = storage::share::lockdir_attach(name);
    if (lock_slot < 0) {
      views::view_internal_error(kInternalNoLockSlot);
      return kCreateNoLockSlot;
    }
  }
  storage::NewTable spec;
  spec.fields = fields;
  spec.key_fields = key_fields;
  if (delete_old_table(name) != 0 || !storage::table_create(name, spec).ok()) {
    storage::share::free_idle_lock_slot(lock_slot);
    (void)views::view_msg(kMsgCannotCreate);
    return kCreateFileFailed;
  }
  return storage::open_table_default(name, out);
}

std::vector<storage::NewField> fields_of_table(int16_t t) {
  std::vector<storage::NewField> out;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return out;
  for (const storage::FieldDescriptor& f : e->fields) out.push_back({f.type, f.width, f.name});
  return out;
}

int key_field_count(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || e->header.size() < size_t(storage::kHdrKeyFields) + 2) return 0;
  return platform::le_get_u16(e->header.data() + storage::kHdrKeyFields);
}

int16_t create_temp_like_table(int16_t t, int number) {
  const std::string name = number == 0 ? storage::answer_table_path(0) : storage::numbered_temp_table_path(0, number);
  int16_t made = -1;
  if (!storage::open_table_entry(t) || name.empty() ||
      create_table_file(name, fields_of_table(t), number == 0 ? 0 : key_field_count(t), &made) != kCreateDone ||
      made < 0) {
    views::view_internal_error(kInternalTempLikeTable);
    return -1;
  }
  storage::open_table_entry(made)->linked_table = t;
  return made;
}

}  // namespace tools
