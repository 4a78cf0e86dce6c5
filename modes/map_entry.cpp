// modes/map_entry.cpp: map tables and multi-table entry (modes/map_entry.h).
// The table tools' record work is reached through MapEntryHooks.
#include "modes/map_entry.h"

#include <string>
#include <vector>

#include "modes/edit_do_it.h"
#include "modes/edit_mode.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/script_requests.h"
#include "modes/undo_log.h"
#include "modes/view_table.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/password_check.h"
#include "storage/password_rights.h"
#include "storage/record.h"
#include "storage/storage_state.h"
#include "storage/share/table_locks.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "views/images.h"
#include "system/window_order.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "ui/desktop_loop.h"
#include "ui/focus.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "views/image_desktop.h"
#include "views/images.h"
#include "views/table_view.h"
#include "views/val_file.h"
#include "views/views_state.h"

namespace modes {

namespace {

using storage::FieldTypeCode;

constexpr const char* kInvalidMap = "Invalid map table structure";
constexpr const char* kAddingRecords = "Adding records from entry table";
constexpr int kKeyTaken = 1, kKeyTakenSame = 2;
// The targets are held against other users' writes while the posting runs.
constexpr uint8_t kTargetLock = storage::share::kLetterPreventWrite;

MapEntryState& st() { return modes_state().map_entry; }
const MapEntryHooks& hk() { return st().hooks; }

std::string map_text(int16_t map, int32_t k, int f) { return ui::call_service(hk().record_field_text, map, k, f); }

int refuse(const std::string& text) {
  (void)views::view_text(text);
  return kMapRefused;
}

bool is_alpha(int type) { return type == int(FieldTypeCode::Alpha); }
bool is_date(int type) { return type == int(FieldTypeCode::Date); }

// One map record against its target table and the source table.
int check_map_record(int16_t map, int16_t source, int32_t k) {
  const std::string table_text = map_text(map, k, kMapTargetTable);
  std::string path;
  if (ui::call_service(hk().map_target_table_path, std::string_view(table_text), &path) != 0) {
    (void)views::view_msg1(kMsgMapTargetOutside, table_text);
    return kMapRefused;
  }
  int16_t target = -1;
  // A reference of its own: the table may be on the desktop already.
  if (storage::open_table_default(path, &target) != storage::kOpenOk || target < 0)
    return refuse(path + " target table not found");
  const std::string target_field = map_text(map, k, kMapTargetField);
  const std::string source_field = map_text(map, k, kMapSourceField);
  const int target_type = field_type_by_name(target, target_field);
  (void)storage::release_table(target);
  if (target_type < 0) return refuse(target_field + " not a field of its target table");
  const int source_type = field_type_by_name(source, source_field);
  if (source_type < 0) return refuse(source_field + " not a source table field");
  if ((is_alpha(target_type) && !is_alpha(source_type)) || is_date(target_type) != is_date(source_type))
    return refuse("Source field and target field are incompatible");
  return kMapAccepted;
}

// A refused map table is put before the user: its image added when it has
// none (the image then holds the table), else its image made current.
void show_map_table(int16_t map, bool hand_over) {
  views::ViewsState& vs = views::views_state();
  const int image = first_image_of_table(map);
  if (image < 0) {
    int16_t held = map;
    if (!hand_over) {
      const storage::OpenTableEntry* e = storage::open_table_entry(map);
      if (!e || storage::open_table_default(e->name, &held) != storage::kOpenOk) return;
    }
    if (views::add_image(held) != views::kAddDone) (void)storage::release_table(held);
    return;
  }
  vs.current_image_index = int16_t(image);
  views::update_current_view();
  if (hand_over) release_table_for_view(map);
}

void set_main_mode() {
  sys::set_interface_mode(kMainMode);
  ui::show_mode_menu(kMainMode);
}

// The source or the map table held for viewing, its password asked for
// viewing: a table that cannot be opened and a refused password are told
// apart, as the caller's answer differs. Nothing stays open on a failure.
constexpr int kOpened = 0, kCannotOpen = 1, kPasswordRefused = 2;
int open_entry_table(const std::string& path, int16_t* t) {
  *t = -1;
  if (path.empty() || open_table_locked(path, storage::share::kLetterPreventFull, kPasswordLeft, t) != 0)
    return kCannotOpen;
  if (image_password_check(*t, true) != 0) {
    *t = -1;
    return kPasswordRefused;
  }
  return kOpened;
}

// What the entry still holds of its source and map tables goes back.
void release_entry_tables() {
  MapEntryState& s = st();
  if (storage::OpenTableEntry* m = storage::open_table_entry(s.map)) m->linked_table = -1;
  if (s.map >= 0) release_table_for_view(s.map);
  if (s.source >= 0) release_table_for_view(s.source);
  s.map = s.source = -1;
}

// One target table of the posting: opened by its full path with its
// password checked for entering records, and held against other writers.
struct Target {
  int16_t table = -1;
  MapFieldPositions positions{};
  std::vector<uint8_t> record;
};

void release_targets(std::vector<Target>* targets) {
  for (const Target& t : *targets) release_table_locked(t.table, kTargetLock);
  targets->clear();
}

int open_target(const std::string& path, Target* out) {
  if (open_table_locked(path, kTargetLock, kPasswordLeft, &out->table) != 0) return -1;
  const int p = storage::check_table_password(out->table, storage::kAskNoticeRights, storage::kRightsEntry, 0);
  if (p != storage::kPasswordFine && p != storage::kPasswordTyped) {
    if (p != storage::kPasswordRightsShort)
      (void)views::view_msg1(kMsgTargetPassword, views::table_file_name(out->table, "", 3));
    release_table_locked(out->table, kTargetLock);
    out->table = -1;
    return -1;
  }
  return 0;
}

// Every target table, once each, in the order of its first map record.
int open_targets(int16_t entry, int16_t map, std::vector<Target>* targets) {
  const int32_t count = int32_t(storage::table_record_count(map));
  for (int32_t k = 1; k <= count; ++k) {
    const std::string text = map_text(map, k, kMapTargetTable);
    if (target_table_seen_before(map, k, text)) continue;
    std::string path;
    Target t;
    if (ui::call_service(hk().map_target_table_path, std::string_view(text), &path) != 0 ||
        open_target(path, &t) != 0) {
      release_targets(targets);
      return -1;
    }
    ui::call_service(hk().map_field_positions, entry, map, t.table, &t.positions);
    targets->push_back(std::move(t));
  }
  return 0;
}

// The record's key against every keyed target: true when it is taken.
bool key_taken(int16_t entry, std::vector<Target>* targets, const std::vector<uint8_t>& entry_record,
               std::vector<bool>* same) {
  same->assign(targets->size(), false);
  for (size_t j = 0; j < targets->size(); ++j) {
    Target& t = (*targets)[j];
    ui::call_service(hk().map_entry_record, entry, t.table, t.positions, entry_record.data(), &t.record);
    const int r = ui::call_service(hk().target_key_exists, entry, t.table, t.positions,
                                   static_cast<const uint8_t*>(t.record.data()));
    if (r == kKeyTaken) return true;
    (*same)[j] = r == kKeyTakenSame;
  }
  return false;
}

// The key-violation table, made on first use with the source's fields.
int16_t key_violation_table(int16_t source, int16_t* keyviol) {
  if (*keyviol < 0)
    *keyviol = ui::call_service(hk().create_table_like, std::string_view(storage::answer_table_path(1)), source);
  return *keyviol;
}

void post_records(int16_t entry, int16_t source, std::vector<Target>* targets, int16_t* keyviol) {
  const uint16_t size = storage::table_record_size(entry);
  const int32_t count = int32_t(storage::table_record_count(entry));
  std::vector<bool> same;
  for (int32_t i = 1; i <= count; ++i) {
    if (storage::goto_record_number(entry, i) != storage::kMoveDone) break;
    const uint8_t* p = storage::refresh_record_pointer(entry);
    if (!p) break;
    const std::vector<uint8_t> entry_record(p, p + size);
    if (key_taken(entry, targets, entry_record, &same)) {
      if (key_violation_table(source, keyviol) >= 0) (void)storage::append_record(*keyviol, entry_record.data());
      continue;
    }
    for (size_t j = 0; j < targets->size(); ++j) {
      Target& t = (*targets)[j];
      // A keyed target that holds this very record already keeps it.
      if (same[j]) continue;
      views::image_drop_index_link(t.table);  // no image reads through an index while records go in
      if (ui::call_service(hk().copy_mapped_memos, entry, t.table, t.positions, entry_record.data(),
                           t.record.data()) != 0)
        continue;
      (void)ui::call_service(hk().write_target_record, t.table, static_cast<const uint8_t*>(t.record.data()));
    }
  }
}

// Every target's blocks and header written, a keyed one's primary index
// stamped; then its lock and the hold on it go back.
void finish_targets(std::vector<Target>* targets) {
  for (const Target& t : *targets) {
    storage::stamp_primary_index(t.table);
    (void)storage::flush_open_table(t.table);
  }
  std::vector<int16_t> tables;
  for (const Target& t : *targets) tables.push_back(t.table);
  release_targets(targets);
  // The targets' images come to the front of the desktop.
  views::ViewsState& vs = views::views_state();
  for (int i = 0; i < vs.image_count; ++i) {
    for (int16_t t : tables) {
      if (vs.images[size_t(i)].table_slot != t) continue;
      views::ImageRecord& im = vs.images[size_t(i)];
      // An image of a table that was empty stands on no record yet.
      if (im.current_record == 0 && views::image_record_count(i) > 0) im.current_record = im.first_shown = 1;
      if (im.window >= 0) sys::raise_window(im.window, false);
      vs.current_image_index = int16_t(i);
      views::redraw_image(i);
    }
  }
}

}  // namespace

int field_type_by_name(int16_t table, std::string_view name) {
  int index = -1;
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e || ui::call_service(hk().find_field_by_name, table, name, &index) != 0 || index < 0) return -1;
  return e->fields[size_t(index)].type;
}

int target_table_seen_before(int16_t map, int32_t n, std::string_view name) {
  std::string path;
  const bool resolved = ui::call_service(hk().map_target_table_path, name, &path) == 0;
  const std::string wanted = platform::upper_case(resolved ? path : std::string(name));
  for (int32_t k = 1; k < n; ++k) {
    const std::string text = map_text(map, k, kMapTargetTable);
    std::string other;
    const bool ok = ui::call_service(hk().map_target_table_path, std::string_view(text), &other) == 0;
    if (platform::upper_case(ok ? other : text) == wanted) return 1;
  }
  return 0;
}

int check_map_table(int16_t map, int16_t source) {
  const storage::OpenTableEntry* m = storage::open_table_entry(map);
  if (!m || m->fields.size() != size_t(kMapFieldCount) || storage::table_record_count(map) == 0)
    return refuse(kInvalidMap);
  for (const storage::FieldDescriptor& f : m->fields)
    if (!is_alpha(f.type)) return refuse(kInvalidMap);
  const int32_t count = int32_t(storage::table_record_count(map));
  for (int32_t k = 1; k <= count; ++k)
    if (check_map_record(map, source, k) != kMapAccepted) return kMapRefused;
  return kMapAccepted;
}

int last_image_is_multitable_entry() {
  const views::ViewsState& vs = views::views_state();
  const storage::OpenTableEntry* e =
      vs.image_count > 0 ? storage::open_table_entry(vs.images[size_t(vs.image_count - 1)].table_slot) : nullptr;
  if (!e) {
    views::view_internal_error(kInternalNoLastTable);
    return 0;
  }
  const storage::OpenTableEntry* linked = storage::open_table_entry(e->linked_table);
  return linked && storage::open_table_entry(linked->linked_table) ? 1 : 0;
}

int multitable_entry_start(std::string_view source_name, std::string_view map_name) {
  MapEntryState& s = st();
  int16_t source = -1, map = -1;
  // Names as typed: ".db" is added when they have no extension.
  const std::string source_path = storage::private_path(source_name), map_path = storage::private_path(map_name);
  int opened = open_entry_table(source_path, &source);
  if (opened == kOpened) opened = open_entry_table(map_path, &map);
  if (opened != kOpened) {
    if (source >= 0) release_table_for_view(source);
    set_main_mode();
    return opened == kPasswordRefused ? -1 : 0;
  }
  if (check_map_table(map, source) != kMapAccepted) {
    show_map_table(map, true);
    release_table_for_view(source);
    return 0;
  }
  const int16_t entry = ui::call_service(hk().create_temp_like_table, source, 0);
  if (entry < 0) {
    release_table_for_view(map);
    release_table_for_view(source);
    set_main_mode();
    return -1;
  }
  ui::reset_ui_levels();
  sys::set_interface_mode(kDataEntryMode);
  ui::show_mode_menu(kDataEntryMode);
  ui::ui_release_focus();
  s.source = source;
  s.map = map;
  // From here the entry, not a view, holds the two tables' 'w' locks: the
  // view locks given back at DO-IT! leave them, release_entry_tables drops them.
  storage::open_table_entry(source)->view_lock_state = 0;
  storage::open_table_entry(map)->view_lock_state = 0;
  views::views_state().edit_session = true;
  storage::open_table_entry(entry)->linked_table = map;
  storage::open_table_entry(map)->linked_table = source;
  if (ui::call_service(hk().add_entry_table_image, entry, std::string_view(storage::answer_table_path(0))) != 0) {
    (void)storage::release_table(entry);
    release_entry_tables();
    set_main_mode();
    return -1;
  }
  (void)edit_mode_loop(entry);
  // Input that ends inside the entry leaves it running: its DO-IT! or
  // Cancel comes later through the mode's handler.
  if (sys::system_state().startup.interface_mode == kDataEntryMode) return 0;
  release_entry_tables();
  if (sys::system_state().startup.interface_mode != kMainMode) set_main_mode();
  return 0;
}

int post_multitable_entry() {
  views::ViewsState& vs = views::views_state();
  if (vs.image_count <= 0) return kMapRefused;
  const int entry_image = vs.image_count - 1;
  const int16_t entry = vs.images[size_t(entry_image)].table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(entry);
  const int16_t map = e ? e->linked_table : int16_t(-1);
  const storage::OpenTableEntry* m = storage::open_table_entry(map);
  const int16_t source = m ? m->linked_table : int16_t(-1);
  const int checked = check_map_table(map, source);
  if (checked == kMapRefused) {
    // DataEntry goes on with the map table in view; the entry keeps its tables.
    show_map_table(map, false);
    return kMapRefused;
  }
  if (checked != kMapAccepted) {
    views::view_internal_error(kInternalMapResult);
    return kMapRefused;
  }
  std::vector<Target> targets;
  if (open_targets(entry, map, &targets) != 0) return kMapRefused;
  (void)show_message_forward(kAddingRecords);
  (void)delete_blank_records(entry);
  int16_t keyviol = -1;
  post_records(entry, source, &targets, &keyviol);
  finish_targets(&targets);
  (void)storage::flush_table_header(entry);
  // The entry's changes are posted: its undo log has nothing left to give back.
  (void)undo_log_discard(entry);
  views::write_val_file(entry);
  (void)remove_image(entry_image);
  release_entry_tables();
  sys::set_interface_mode(kMainMode);
  if (keyviol >= 0) {
    (void)storage::flush_open_table(keyviol);
    if (views::add_image(keyviol) != views::kAddDone) (void)storage::release_table(keyviol);
  }
  if (vs.image_count > 0) {
    views::redraw_image(vs.current_image_index);
    views::show_record_position();
  }
  ui::show_mode_menu(kMainMode);
  return 0;
}

int check_query_forms_for_map() {
  const views::ViewsState& vs = views::views_state();
  if (vs.image_count == 0 || !image_is_query(0)) {
    (void)views::view_text("No query forms on work space");
    return 0;
  }
  for (int i = 0; i < vs.image_count && image_is_query(i); ++i) {
    if (views::image_record_count(i) != 1) {
      (void)views::view_text("Only one row in query form may be used");
      return 0;
    }
  }
  return ui::call_service(hk().qbe_submit_forms, 1) >= 0 ? 1 : 0;
}

int build_map_table_from_query(std::string_view source_name, std::string_view map_name) {
  if (check_query_forms_for_map() != 1) return -1;
  return ui::call_service(hk().map_tables_from_query_forms, source_name, map_name);
}

}  // namespace modes
