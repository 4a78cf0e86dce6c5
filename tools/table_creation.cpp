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
#include "system/system_state.h"
#include "modes/table_delete.h"
#include "views/image_desktop.h"
#include "tools/tools_state.h"

namespace tools {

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
  spec.version = sys::system_state().startup.table_format_version;
  // The new files are whole before the older table of the name goes, with
  // its images and family: a failure on the way leaves that table as it was.
  std::vector<storage::StagedFile> staged;
  bool made = storage::table_stage(name, spec, &staged).ok();
  if (made && modes::delete_table_by_name(name) != 0) made = false;
  if (made) made = storage::table_place_staged(staged).ok();
  if (!made) {
    storage::table_discard_staged(staged);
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
