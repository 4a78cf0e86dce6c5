// modes/sort_mode_script.cpp: the script's SORT statement (modes/sort_mode.h).
// Every operand is popped before anything is checked, so that a refusal
// leaves the value stack as a finished statement leaves it; each refusal
// gives back the locks already placed.
#include <strings.h>

#include <string>
#include <vector>

#include "modes/sort_mode.h"
#include "modes/sort_mode_internal.h"
#include "modes/table_delete.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/share/table_locks.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"

namespace modes {

namespace {

namespace share = storage::share;

constexpr int kInternalSortOperand = 19;
constexpr int kMsgLockedBy = 348;

struct Listed {
  bool descending = false;
  std::string name;
};

// The statement's operands in the order they were pushed for it.
struct Operands {
  std::string source, target;
  std::vector<Listed> fields;
};

// Nothing is opened or locked yet, so a failed pop can return -1 with nothing to give back. With
// option bit 0 clear, count is ignored and no pairs are popped.
int pop_operands(uint8_t options, uint8_t count, Operands* out) {
  vm::TextBuf buf;
  if (vm::pop_string_arg(&buf) != 0) return -1;
  out->source = buf.s;
  if (options & 1)
    for (int i = 0; i < count; ++i) {
      vm::ValueCell* c = vm::value_pop();
      if (!c || c->type != vm::kTypeLogical) {
        vm::vm_internal_error(kInternalSortOperand);
        return -1;
      }
      Listed f;
      f.descending = vm::cell_get<int16_t>(*c) != 0;
      if (vm::pop_string_arg(&buf) != 0) return -1;
      f.name = buf.s;
      // The list keeps the order of popping, so the pair popped first becomes the first sort key.
      out->fields.push_back(f);
    }
  if (options & 2) {
    if (vm::pop_string_arg(&buf) != 0) return -1;
    out->target = buf.s;
  }
  return 0;
}

std::string shown_name(std::string_view path) { return platform::upper_case(platform::path_base_name(path)); }

// Letter case is ignored. The answer counts from 1, which leaves 0 free to mean that no field has
// the name.
int field_number_by_name(const storage::OpenTableEntry& e, const std::string& name) {
  for (size_t i = 0; i < e.fields.size(); ++i)
    if (::strcasecmp(e.fields[i].name, name.c_str()) == 0) return int(i) + 1;
  return 0;
}

// What the statement holds while it runs, given back by finish().
struct Held {
  int16_t source = -1;
  // The letter the source lock was placed with; release() must give back the same one.
  uint8_t source_letter = 0;
  bool source_locked = false;
  std::string target_path;
  bool target_locked = false;
  int16_t target = -1;

  // Undoes the statement and hands the message number back, so a refusal is one return. An open
  // target counts as unfinished and is deleted first, while the full lock on its name is still
  // held. Message 0 cleans up without showing anything.
  int finish(int message, std::initializer_list<std::string_view> inserts = {}) {
    if (target >= 0) (void)delete_open_table(target);
    target = -1;
    release();
    if (message != 0) (void)vm::vm_message(message, inserts);
    return message;
  }
  // Each flag or slot is cleared as it is given back, so a second call finds nothing left to
  // release. The source's lock goes before its table, because the lock slot is read from the open
  // entry.
  void release() {
    if (target_locked) (void)share::release_table_lock_by_name(target_path, share::kLetterFull);
    target_locked = false;
    sorted_target_done();
    const storage::OpenTableEntry* e = storage::open_table_entry(source);
    if (source_locked && e) (void)share::release_table_lock(e->lock_slot, source_letter);
    source_locked = false;
    if (source >= 0) (void)storage::release_table(source);
    source = -1;
  }
};

// Both paths are resolved first, so a link or another spelling of the same file still counts as
// the same table.
bool same_table(std::string_view a, std::string_view b) {
  return ::strcasecmp(sort_resolved_path(a).c_str(), sort_resolved_path(b).c_str()) == 0;
}

}  // namespace

int sort_statement(uint8_t options, uint8_t count) {
  Operands ops;
  if (pop_operands(options, count, &ops) != 0) return -1;
  Held held;
  const std::string source_path = storage::private_path(ops.source);
  if (source_path.empty() || !platform::path_exists(source_path))
    return held.finish(kMsgSortNoTable, {platform::upper_case(ops.source)});
  if (storage::open_table_default(source_path, &held.source) != storage::kOpenOk) {
    // No slot was opened, so finish() must not try to release one.
    held.source = -1;
    return held.finish(kMsgSortNoTable, {platform::upper_case(ops.source)});
  }
  const bool into_other = (options & 2) != 0;
  storage::OpenTableEntry* e = storage::open_table_entry(held.source);
  held.source_letter = into_other ? share::kLetterWrite : share::kLetterFull;
  if (share::place_table_lock(e->lock_slot, held.source_letter) != 0) return held.finish(kMsgLockedBy, {shown_name(source_path)});
  held.source_locked = true;

  storage::SortRequest rq;
  rq.source = held.source;
  // Marks the fields that already have a key, both to skip repeats and to find the fields left
  // over for the end of the key list.
  std::vector<bool> listed(e->fields.size(), false);
  auto key_of = [&](int n, bool descending) {
    const storage::FieldDescriptor& f = e->fields[size_t(n) - 1];
    return storage::SortKey{f.type, f.width, f.offset, f.rights, uint8_t(descending ? 1 : 0), 0};
  };
  for (const Listed& f : ops.fields) {
    const int n = field_number_by_name(*e, f.name);
    if (n == 0) return held.finish(kMsgSortNoField, {f.name, shown_name(source_path)});
    // The first mention of a field wins: Name descending followed by Name ascending sorts by Name
    // descending only.
    if (listed[size_t(n) - 1]) continue;
    listed[size_t(n) - 1] = true;
    rq.keys.push_back(key_of(n, f.descending));
  }
  if (into_other) {
    held.target_path = storage::private_path(ops.target);
    if (held.target_path.empty()) return held.finish(kMsgSortNoTable, {platform::upper_case(ops.target)});
    // This must come before the target is deleted below, or sorting a table onto itself would
    // destroy the source.
    if (same_table(held.target_path, e->name)) return held.finish(kMsgSortOntoItself);
    if (share::place_table_lock_by_name(held.target_path, share::kLetterFull) != 0)
      return held.finish(kMsgLockedBy, {shown_name(held.target_path)});
    held.target_locked = true;
    // A target already open here loses its images and its slot before its files are replaced.
    const int16_t open_target = storage::find_open_table(held.target_path);
    if (open_target >= 0) {
      (void)views::remove_images_of_table(open_target);
      (void)delete_open_table(open_target);
    }
    if (platform::path_exists(held.target_path) && delete_table_by_name(held.target_path) != 0)
      return held.finish(kMsgSortNoTable, {shown_name(held.target_path)});
    if (create_sorted_target(held.source, held.target_path) != 0 ||
        storage::open_table_default(held.target_path, &held.target) != storage::kOpenOk) {
      // finish() deletes only an open target, so whatever was created is removed by name here,
      // still under the full lock.
      held.target = -1;
      (void)delete_table_by_name(held.target_path);
      return held.finish(kMsgSortNoTable, {shown_name(held.target_path)});
    }
    // The new table was created from types, widths and names alone; the rights bytes are set on
    // the open entry.
    copy_field_rights(held.source, held.target);
    rq.target = held.target;
    rq.copy_memo_values = true;
  } else {
    // A key would dictate the record order, so only an unkeyed table is sorted in place. The size
    // test makes sure both bytes of the count are there to read.
    if (e->header.size() > storage::kHdrKeyFields + 1 && storage::hdr_u16(e->header.data(), storage::kHdrKeyFields) > 0)
      return held.finish(kMsgSortKeyedInPlace);
    rq.in_place = true;
  }
  // Fields not listed follow as ascending keys in field order and settle ties. With fields A, B,
  // C, D and C listed descending, the keys are C descending, A, B, D; with no list, all fields
  // ascending.
  for (size_t i = 0; i < e->fields.size(); ++i)
    if (!listed[i]) rq.keys.push_back(key_of(int(i) + 1, false));
  // Memo values are copied only where the table has a memo field.
  bool memo = false;
  for (const storage::FieldDescriptor& f : e->fields)
    memo = memo || f.type == uint8_t(storage::FieldTypeCode::Memo) || f.type == uint8_t(storage::FieldTypeCode::Blob);
  rq.copy_memo_values = rq.copy_memo_values && memo;
  // The images of a table sorted in place would keep a slot the sort closes.
  if (rq.in_place) (void)views::remove_images_of_table(held.source);
  storage::SortResult result;
  if (!storage::sort_table(rq, &result).ok()) return held.finish(0);
  if (rq.in_place) {
    // The sort closed the source's slot and opened the table again.
    held.source_locked = false;
    // From here the table is reached through result.table; the old slot number must not reach
    // release().
    held.source = -1;
    const storage::OpenTableEntry* re = storage::open_table_entry(result.table);
    // Copied because the name is needed after the table has been released.
    const std::string name = re ? re->name : std::string();
    if (re) (void)share::release_table_lock(re->lock_slot, share::kLetterFull);
    (void)storage::flush_table_header(result.table);
    (void)storage::release_table(result.table);
    held.release();
    // Shown as a view shows a table, held with a view's lock.
    if (!name.empty()) (void)views::add_table_image(name);
    return 0;
  }
  (void)storage::flush_open_table(held.target);
  (void)storage::release_table(held.target);
  (void)storage::close_table_if_open(held.target_path);
  held.target = -1;
  const std::string shown = held.target_path;
  // Only now, with the target flushed and closed, do the locks and the private directory's note
  // go. Until then a killed run leaves the note for the next start to act on.
  held.release();
  (void)views::add_table_image(shown);
  return 0;
}


}  // namespace modes
