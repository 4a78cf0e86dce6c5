// views/locate.cpp: LOCATE (views/locate.h). Mode 0 looks for equal values
// (or matching patterns) through whatever index serves, else record by
// record; modes 1 and 2 follow an index's order (2 settles on the nearest
// greater entry); 3 and 4 go to an index's first or last entry. Every
// search runs with the table's refreshes held and a shared table under its
// area lock, released on every path.
#include "views/locate.h"

#include <algorithm>
#include <cstring>

#include "storage/index_key.h"
#include "storage/index_search.h"
#include "storage/locate_index.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/secondary_index_stamps.h"
#include "storage/share/change_notice.h"
#include "storage/share/lock_area.h"
#include "storage/storage_state.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "storage/value_match_record.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/views_state.h"
#include "storage/value_match.h"
#include "vm/storage_value_text.h"
#include "vm/value_fetch.h"

namespace views {

namespace {

using storage::FieldTypeCode;
using storage::OpenTableEntry;

constexpr size_t kTextRoom = 512;

// A table without a primary index has 0 key fields, which the choosers read as unkeyed; the
// header's count is not consulted then.
int key_fields_of(const OpenTableEntry& e) {
  return e.primary_index >= 0 ? storage::hdr_u16(e.header.data(), storage::kHdrKeyFields) : 0;
}

bool has_undo(int16_t t) {
  // A hook that is not filled counts as no undo entries, so indexes stay usable.
  const storage::SearchFormHooks& f = storage::storage_state().indexes.form;
  return f.has_undo_entries && f.has_undo_entries(t);
}

// One search: the table, its field list and values.
struct Search {
  int16_t t = -1;
  const OpenTableEntry* e = nullptr;
  // Field numbers count from 1, so the code below subtracts 1 to reach the descriptor; n + 1
  // stands for the record-number column, which has no descriptor.
  std::vector<uint8_t> fields;
  const uint8_t* values = nullptr;
  bool pattern = false;
  int32_t first = 1, last = 0;  // the records the search may find (a linked detail's group)
};

// A pattern on one field that is not a memo is matched on the field's text
// as the user reads it (it may be longer than the stored width).
bool text_pattern(const Search& s) {
  // The bound is tested before the descriptor is read: in a table of 5 fields the record-number
  // column is field 6 and has no entry.
  return s.pattern && s.fields.size() == 1 && size_t(s.fields[0]) <= s.e->fields.size() &&
         s.e->fields[s.fields[0] - 1u].type != uint8_t(FieldTypeCode::Memo);
}

// Tests the record the table stands on, so callers position the table first. Patterns on one
// ordinary field compare displayed text, other patterns go to the storage engine, and plain values
// are compared field by field.
bool matches(const Search& s) {
  const int n = int(s.fields.size());
  if (text_pattern(s)) {
    // A record that cannot be fetched or shown as text counts as no match, not as an error. The
    // pattern's length is capped because it may fill its buffer without a terminator.
    const uint8_t* rec = storage::refresh_record_pointer(s.t);
    std::string shown;
    const char* p = reinterpret_cast<const char*>(s.values);
    return rec && stored_field_text(s.e->fields[s.fields[0] - 1u], rec, &shown) &&
           storage::match_pattern_with_captures(std::string_view(p, strnlen(p, kLocateValueBytes)), shown, nullptr, 0);
  }
  return s.pattern ? storage::record_matches_pattern(s.t, s.values, s.fields.data(), n)
                   : storage::record_matches_fields(s.t, s.values, s.fields.data(), n);
}

// Read afresh from the table's entry, since the walks and index moves change it; the table must be
// open.
int32_t current(const Search& s) { return storage::open_table_entry(s.t)->record_number; }

// Records from `from` walked forward (step 1) or backward (-1) within the
// range: 0 on the first match, else 1.
int walk(const Search& s, int32_t from, int step) {
  // A start outside the range is refused before the table moves, which also covers an empty range.
  if (from < s.first || from > s.last || storage::goto_record_number(s.t, from) != 0) return kLocateNotFound;
  for (int32_t n = from;; n += step) {
    if (matches(s)) return kLocateFound;
    // The limit is tested before stepping: in the range 3 to 7, a walk up from 6 tests 6 and 7 and
    // stops because 8 is past the end, leaving the table on 7.
    if (n + step < s.first || n + step > s.last) return kLocateNotFound;
    if ((step > 0 ? storage::next_record(s.t) : storage::prev_record(s.t)) != 0) return kLocateNotFound;
  }
}

// True means the field is the record-number column: the user has been told and the caller gives up
// the search.
bool record_column(const Search& s, uint8_t field) {
  if (size_t(field) != s.e->fields.size() + 1) return false;
  (void)view_msg(kMsgLocateRecordNumber);
  return true;
}

// Index searches do not keep to first and last, so callers turn such a table over to walk, which
// does.
bool restricted(const Search& s) { return storage::table_is_linked_detail(s.t) != 0; }

// The index noted by the last search and its record still hold the values:
// the search may go on from there.
bool continue_from_last(const Search& s) {
  const storage::IndexSearch& last = storage::storage_state().indexes.search;
  // A noted index of -1 marks a search made down the key or by scanning; one made through a
  // secondary index cannot be carried on that way.
  if (last.table != s.t || last.x >= 0) return false;
  return storage::record_matches_fields(s.t, s.values, s.fields.data(), int(s.fields.size()));
}

// Passing -1 for both index tables records a search in key order, which continue_from_last looks
// for.
void note_search_index(int16_t t, int16_t x, int16_t y) {
  storage::IndexSearch& n = storage::storage_state().indexes.search;
  n.table = t;
  n.x = x;
  n.y = y;
}

// Mode 0, one field.
int first_in_field(Search& s) {
  const uint8_t field = s.fields[0];
  if (record_column(s, field)) return kLocateNotFound;
  if (!s.pattern && !restricted(s)) {
    // An index is tried just for plain values on an unrestricted table; any other choice falls out
    // of the switch to the scan.
    switch (storage::choose_search_index(s.t, &field, 1)) {
      case storage::kSearchPrimary: return storage::locate_by_key_prefix(s.t, s.values, 1) == 0 ? 0 : 1;
      case storage::kSearchSecondary: return storage::index_locate_first(s.t, field, s.values) == 0 ? 0 : 1;
      default: break;
    }
  }
  // A keyed table's records stand in key order: the scan finds the first
  // matching record in key order too.
  return walk(s, s.first, 1);
}

int next_in_field(Search& s, bool primary) {
  const uint8_t field = s.fields[0];
  if (record_column(s, field)) return kLocateNotFound;
  // Starts on the current record, not after it, but never before the range.
  const int32_t from = std::max(s.first, current(s));
  if (!s.pattern && !restricted(s) && storage::choose_search_index(s.t, &field, 1) == storage::kSearchSecondary) {
    // The current record is itself a candidate: standing on record 4 with the value in it, the
    // search answers 4 without asking the index for the next entry.
    if (storage::goto_record_number(s.t, from) == 0 && matches(s)) return kLocateFound;
    return storage::index_locate_next(s.t, field, s.values) == 0 ? 0 : 1;
  }
  // Down the key the search starts one past the current record, and just when that record still
  // holds the values of the last search. Patterns and memo fields take the plain walk at the end
  // instead.
  if (primary && !s.pattern && s.e->fields[field - 1u].type != uint8_t(FieldTypeCode::Memo)) {
    if (!continue_from_last(s)) return kLocateNotFound;
    const int r = walk(s, from + 1, 1);
    // Noting the search again lets the next onward call pass continue_from_last and go on from
    // this record.
    if (r == kLocateFound) note_search_index(s.t, -1, -1);
    return r;
  }
  return walk(s, from, 1);
}

int first_in_fields(Search& s) {
  const int n = int(s.fields.size());
  if (!s.pattern && !restricted(s)) {
    switch (storage::choose_search_index(s.t, s.fields.data(), n)) {
      case storage::kSearchPrimary:
        // The key can be descended only by its leading fields; when the searched fields are not
        // such a prefix, the scan below does the work.
        if (storage::fields_are_key_prefix(s.fields.data(), n, key_fields_of(*s.e)))
          return storage::locate_by_key_prefix(s.t, s.values, n) == 0 ? 0 : 1;
        break;
      case storage::kSearchSecondary:
        return storage::index_locate_value(s.t, s.fields.data(), n, s.values, storage::kScanFirst) == 0 ? 0 : 1;
      default: break;
    }
  }
  return walk(s, s.first, 1);
}

int next_in_fields(Search& s, bool primary) {
  const int n = int(s.fields.size());
  // The same start as for one field: the current record, held to the range.
  const int32_t from = std::max(s.first, current(s));
  if (!s.pattern && !restricted(s) && storage::choose_search_index(s.t, s.fields.data(), n) == storage::kSearchSecondary) {
    if (storage::goto_record_number(s.t, from) == 0 && matches(s)) return kLocateFound;
    return storage::index_locate_value(s.t, s.fields.data(), n, s.values, storage::kScanNext) == 0 ? 0 : 1;
  }
  if (primary && !continue_from_last(s)) return kLocateNotFound;
  // With primary on record 4 the walk tests 5 first; without it, record 4 is tested again.
  const int r = walk(s, primary ? from + 1 : from, 1);
  if (r == kLocateFound && primary) note_search_index(s.t, -1, -1);
  return r;
}

// Excludes the current record. On record 1 the start is 0, which walk refuses as outside the
// range, so nothing is found.
int backward(Search& s) { return walk(s, std::min(s.last, current(s) - 1), -1); }

// The descriptor's .X positioned on the first entry not below the values:
// 0 exact, 1 greater, -1 none; the table on the entry's record.
int seek_in_index(const Search& s, const storage::IndexDescriptor& d, bool* exact) {
  // Turns the values into a key in the layout of this index, from the table's fields and the
  // index's own field list and case rule. The function returns 0 or -1; whether the entry is equal
  // or greater is told through *exact.
  storage::KeyTable kt{s.e->fields.data(), int(s.e->fields.size()), key_fields_of(*s.e)};
  storage::KeyIndex ki;
  ki.numbers = d.fields;
  ki.count = d.field_count;
  ki.maintained = d.maintained != 0;
  ki.case_sensitive = d.case_sensitive != 0;
  uint8_t buffer[kLocateValueBytes + 256];
  storage::KeyOut key;
  key.bytes = buffer;
  key.capacity = sizeof buffer;
  uint8_t used[storage::kIndexFieldsMax] = {};
  int used_count = 0;
  // When no key can be made *exact is left unwritten, so callers set it to false beforehand.
  if (!storage::index_search_key(s.values, s.fields.data(), int(s.fields.size()), kt, ki, &key, used, &used_count).ok())
    return -1;
  const int r = storage::index_btree_search(d.y_table, d.x_table, key.bytes, int(key.length));
  *exact = r == 0;
  // The search moves the index alone; this step brings the table to the entry's record and fails
  // when there is no entry to follow.
  return storage::goto_record_from_index_entry(d.x_table, s.t) == 0 ? 0 : -1;
}

int nearest(Search& s, const storage::IndexDescriptor* d, bool primary) {
  if (d) {
    bool exact = false;
    // Nothing at or above the values: the table settles on its last record and that still counts
    // as nearest.
    if (seek_in_index(s, *d, &exact) != 0) {
      (void)storage::last_record(s.t);
      return kLocateNearest;
    }
    note_search_index(s.t, d->x_table, d->y_table);
    return exact ? kLocateFound : kLocateNearest;
  }
  // With neither an index nor the key there is no order to be near in, so this is a plain search
  // for equal values.
  if (!primary) return walk(s, s.first, 1);
  int length = 0;
  // The key part compared is the total width of the fields: widths 10 and 4 give 14 bytes. With
  // primary set the fields are the leading ones in table order.
  for (uint8_t f : s.fields) length += s.e->fields[f - 1u].width;
  const int r = storage::px_descend_to_key(s.e->primary_index, s.t, s.values, length);
  if (r == storage::kPxFound) return kLocateFound;
  const int32_t count = int32_t(storage::table_record_count(s.t));
  // The descent can end outside the table, for instance past its last record, and is pulled back
  // to the last one. The count is above 0 here because locate_search turns empty tables away.
  if (current(s) > count || current(s) < 1) (void)storage::goto_record_number(s.t, count);
  return kLocateNearest;
}

int edge(Search& s, const storage::IndexDescriptor* d, bool primary, bool last) {
  if (d) {
    // The index is positioned first and the table then follows its entry; a failure of either is
    // an error, while the key branch below reports its failure as not found.
    if ((last ? storage::last_record(d->x_table) : storage::first_record(d->x_table)) != 0) return kLocateFailed;
    if (storage::goto_record_from_index_entry(d->x_table, s.t) != 0) return kLocateFailed;
    // The index covers the whole table, so its end may belong to another group of a linked detail.
    // No inner entry is tried then.
    if (storage::outside_detail_range(current(s))) return kLocateNotFound;
    note_search_index(s.t, d->x_table, d->y_table);
    return kLocateFound;
  }
  if (!primary) return kLocateNotFound;
  if ((last ? storage::last_record(s.t) : storage::first_record(s.t)) != 0) return kLocateNotFound;
  note_search_index(s.t, -1, -1);
  return kLocateFound;
}

int by_index(Search& s, int direction, const storage::IndexDescriptor* d, bool primary) {
  const bool one = s.fields.size() == 1;
  // Backward searches use no index at all.
  if (direction == kLocateBackward) return backward(s);
  if (d && !s.pattern) {
    bool exact = false;
    if (direction == kLocateFromFirst) {
      // Being equal in the index is not enough: the record itself must hold the values too before
      // it counts as found.
      if (seek_in_index(s, *d, &exact) != 0 || !exact || !matches(s)) return kLocateNotFound;
      note_search_index(s.t, d->x_table, d->y_table);
      return kLocateFound;
    }
    // Onward: equal entries stand in record order, so the first of them
    // past the current record is the next one, whatever the index was left on.
    const int32_t own = current(s);
    if (seek_in_index(s, *d, &exact) != 0 || !exact) return kLocateNotFound;
    // With equal entries for records 2, 5 and 9 and the search standing on 5, the seek lands on 2,
    // passes 2 and 5, and stops on 9. The step count is capped by the range's last record so the
    // loop ends even if the index does not advance out of the equal entries.
    for (int32_t steps = 0; steps <= s.last && matches(s); ++steps) {
      if (current(s) > own) {
        note_search_index(s.t, d->x_table, d->y_table);
        return kLocateFound;
      }
      // The index moves first and the table follows, so matches tests the record of the new entry.
      if (storage::next_record(d->x_table) != 0 || storage::goto_record_from_index_entry(d->x_table, s.t) != 0)
        return kLocateNotFound;
    }
    return kLocateNotFound;
  }
  // Reached without a secondary index, or with a pattern, which an index key cannot express.
  if (direction == kLocateFromFirst) {
    const int r = one ? first_in_field(s) : first_in_fields(s);
    // Down the key: an onward search may go on from the record found.
    if (r == kLocateFound && primary) note_search_index(s.t, -1, -1);
    return r;
  }
  // The primary flag decides whether the current record is skipped and the last search continued.
  return one ? next_in_field(s, primary) : next_in_fields(s, primary);
}

// Checks shared by every search: the values fit their buffer and their fields.
bool fields_fit(const Search& s, size_t bytes, bool valued) {
  size_t need = 0;
  for (uint8_t f : s.fields) {
    // The record-number column is allowed through but adds no width; it is refused or reported
    // later, when the search runs.
    if (f < 1 || size_t(f) > s.e->fields.size() + 1) return false;
    if (valued && size_t(f) <= s.e->fields.size()) need += s.e->fields[f - 1u].width;
  }
  // Values may be longer than the fields need but not shorter: widths 10 and 8 need 18 bytes, so
  // 17 are refused. When no value is used the need is 0 and just the upper limit applies.
  return need <= bytes && bytes <= kLocateValueBytes;
}

Search make_search(int16_t t, bool pattern, const uint8_t* values) {
  Search s;
  s.t = t;
  // Callers must have checked that the table is open, since the searches use this entry without
  // testing it.
  s.e = storage::open_table_entry(t);
  s.pattern = pattern;
  s.values = values;
  storage::table_record_range(t, &s.first, &s.last);
  return s;
}

int run_mode_zero(Search& s, int direction) {
  // An empty range, such as a linked detail without records, is answered before anything moves.
  if (s.last < s.first) return kLocateNotFound;
  if (s.fields.size() == 1) return direction == kLocateFromFirst ? first_in_field(s) : next_in_field(s, false);
  // With several fields, one the user may not read, or one past the table's last, makes the whole
  // search find nothing before a record is tested.
  for (uint8_t f : s.fields)
    if (size_t(f) > s.e->fields.size() || s.e->fields[f - 1u].rights == 0) return kLocateNotFound;
  if (direction == kLocateBackward) return backward(s);
  return direction == kLocateFromFirst ? first_in_fields(s) : next_in_fields(s, false);
}

int run_by_mode(Search& s, const LocateArgs& a) {
  storage::IndexDescriptor chosen{};
  bool primary = false;
  int got = 0;
  if (a.mode == kLocateIndexFirst || a.mode == kLocateIndexLast) {
    got = choose_edge_index(s.t, s.fields[0], a.label, &chosen, &primary);
  } else {
    // Takes the field list by pointer because the chooser rewrites it to 1 to n when several
    // fields are searched without a labelled index.
    got = choose_locate_index(s.t, &s.fields, a.count, a.label, &chosen, &primary);
  }
  if (got < 0) return kLocateFailed;
  // Tested after the index choice, so a failed index update is still reported on an empty range.
  // The caller turns this result into not found.
  if (s.last < s.first) return kLocateNoSearch;
  // 1 means a secondary index was chosen; with 0 the primary flag tells whether the key serves,
  // and if not the records are walked.
  const storage::IndexDescriptor* d = got == 1 ? &chosen : nullptr;
  // A linked detail searches its group record by record.
  if (restricted(s) && (a.mode == kLocateByIndex || a.mode == kLocateNearestMode)) {
    d = nullptr;
    primary = false;
  }
  switch (a.mode) {
    case kLocateByIndex: return by_index(s, a.direction, d, primary);
    case kLocateNearestMode: return nearest(s, d, primary);
    case kLocateIndexFirst: return edge(s, d, primary, false);
    default: return edge(s, d, primary, true);
  }
}

struct HeldRefresh {
  // The push tells whether it took hold, and the destructor pops just in that case, so the pairing
  // survives each early return.
  bool held = storage::push_no_refresh_cleared();
  ~HeldRefresh() {
    if (held) storage::pop_no_refresh();
  }
};

struct AreaLock {
  int slot = -1;
  bool ok = true;
  explicit AreaLock(int16_t t) : slot(storage::share::shared_table_slot(t)) {
    if (slot >= 0 && storage::share::table_lock_nested(slot) != 0) {
      // A refused lock clears the slot so that the destructor does not release a lock never taken.
      // An unshared table also has slot -1 but keeps ok true, so callers test ok.
      ok = false;
      slot = -1;
    }
    // Others' changes are taken in once the lock is held, before the search reads any record.
    if (slot >= 0) (void)storage::share::table_resync(t);
  }
  ~AreaLock() {
    if (slot >= 0) (void)storage::share::table_unlock_nested(slot);
  }
};

}  // namespace

bool stored_field_text(const storage::FieldDescriptor& f, const uint8_t* record, std::string* out) {
  const uint8_t* p = record + f.offset;
  if (f.type == uint8_t(FieldTypeCode::Alpha)) {
    // An alpha value that fills its field has no terminator, so the length is bounded by the
    // width: "Smith" in a field of 10 gives 5 characters.
    out->assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), f.width));
    return true;
  }
  char shown[kTextRoom] = {};
  // Other types go through their display text; a failed conversion leaves *out as it was.
  if (vm::storage_value_text(p, f.type, f.width, shown, sizeof shown) != 0) return false;
  *out = shown;
  return true;
}

// Moves the table alone: it takes no area lock, does not touch the current image or Retval, and
// does not put the table back when nothing is found.
int locate_fields(int16_t t, int direction, bool pattern, int count, const uint8_t* values) {
  const OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || count < 1) return kLocateFailed;
  Search s = make_search(t, pattern, values);
  // One field means the table's current field; more mean the first count fields in table order,
  // not those around the cursor.
  if (count == 1) s.fields = {e->current_field};
  else
    for (int i = 1; i <= count; ++i) s.fields.push_back(uint8_t(i));
  HeldRefresh hold;
  return run_mode_zero(s, direction);
}

int locate_search(const LocateArgs& a) {
  ViewsState& v = views_state();
  const int image = v.current_image_index;
  if (image < 0 || image >= v.image_count || size_t(image) >= v.images.size()) return kLocateFailed;
  ImageRecord& im = v.images[size_t(image)];
  FormInstance* form = v.form_view_flag ? form_view_state().active_form : nullptr;
  // In form view the active form's table is searched, which can differ from the image's own table.
  const int16_t t = form ? form->table : im.table_slot;
  const OpenTableEntry* e = storage::open_table_entry(t);
  const bool args_ok = e && a.count >= 1 && a.mode >= kLocateExact && a.mode <= kLocateIndexLast &&
                       a.direction >= kLocateBackward && a.direction <= kLocateOnward &&
                       a.count <= int(e->fields.size());
  if (!args_ok) return kLocateFailed;
  Search s = make_search(t, a.pattern, a.values.data());
  // The edge modes work on the current field whatever count was given.
  const bool one = a.count == 1 || a.mode == kLocateIndexFirst || a.mode == kLocateIndexLast;
  if (one) s.fields = {e->current_field};
  else
    for (int i = 1; i <= a.count; ++i) s.fields.push_back(uint8_t(i));
  // The edges of an index need no value.
  if (!fields_fit(s, a.values.size(), a.mode != kLocateIndexFirst && a.mode != kLocateIndexLast)) return kLocateFailed;
  HeldRefresh hold;
  // Answered before the lock is taken; the image's locate state keeps its old value on this path
  // and on the one for missing rights.
  if (storage::table_record_count(t) == 0) {
    (void)vm::set_retval_logical(false);
    return kLocateNotFound;
  }
  // A field the user may not read is not searched: the search finds nothing.
  const uint8_t cf = e->current_field;
  // Covers the one-field case; several fields have their rights tested in run_mode_zero. The bound
  // lets the record-number column past, as it has no rights entry.
  if (one && cf >= 1 && size_t(cf) <= e->fields.size() && e->fields[cf - 1u].rights == 0) {
    (void)view_msg(kMsgLocateNoRights);
    (void)vm::set_retval_logical(false);
    return kLocateNotFound;
  }
  int result = kLocateFailed;
  {
    // The lock lives to the end of this block, so it is released before the result is reported and
    // Retval is set.
    AreaLock lock(t);
    if (!lock.ok) {
      view_internal_error(kInternalLocateLock);
      return kLocateFailed;
    }
    const int32_t own = form ? form->current_record : im.current_record;
    // The table may stand elsewhere than the view, so it is brought to the view's record first;
    // onward and backward searches count from there.
    if (own >= 1) (void)storage::goto_record_number(t, own);
    result = a.mode == kLocateExact ? run_mode_zero(s, a.direction) : run_by_mode(s, a);
    // Must come before the next test, so that a search over an empty range also puts the table
    // back on the view's record.
    if (result == kLocateNoSearch) result = kLocateNotFound;
    if (result == kLocateNotFound && own >= 1) (void)storage::goto_record_number(t, own);
    // Another user may change the table once its lock is gone: the image
    // takes the record found while it still holds.
    if (lock.slot >= 0 && result >= 0 && result != kLocateNotFound) {
      const int32_t found = storage::open_table_entry(t)->record_number;
      im.current_record = found;
      if (form) form->current_record = found;
    }
  }
  if (result < 0) {
    view_internal_error(kInternalLocate);
    result = kLocateFailed;
  }
  // Nearest counts as located for the image, but Retval becomes true for an exact find alone.
  im.locate_state = result == kLocateFound || result == kLocateNearest ? 0 : 2;
  (void)vm::set_retval_logical(result == kLocateFound);
  return result;
}

// The common start of the index choosers: the table's entry, or null when it
// is not open or its maintained indexes cannot be brought up to date (told);
// *undo says whether Edit holds undo entries for it (no index may be used then).
static const OpenTableEntry* index_choice_start(int16_t t, bool* undo) {
  const OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return nullptr;
  *undo = has_undo(t);
  // Runs before any descriptor is read, because the choosers go by the current marks; a failure
  // ends the choice with -1.
  if (storage::update_maintained_indexes(t) != 0) {
    (void)view_msg(kMsgIndexesStale);
    return nullptr;
  }
  return e;
}

// The current index of that label on the current field, if there is one.
static bool labelled_index(int16_t t, const OpenTableEntry& e, const std::string& label, storage::IndexDescriptor* out) {
  if (label.empty()) return false;
  for (int i = 0; const storage::IndexDescriptor* d = storage::index_descriptor_at(t, i); ++i) {
    // Only the first field of the index must be the current field; further fields in it do not
    // matter, and the label is compared ignoring case.
    if (!d->current || strcasecmp(d->label, label.c_str()) != 0 || d->fields[0] != e.current_field) continue;
    *out = *d;
    return true;
  }
  return false;
}

int choose_index_for_locate(int16_t t, std::vector<uint8_t>* fields, int n, const std::string& label,
                            storage::IndexDescriptor* out) {
  bool undo = false;
  const OpenTableEntry* e = index_choice_start(t, &undo);
  if (!e) return -1;
  // With undo entries the caller's field list stays as given and no index is offered.
  if (undo) return 0;
  if (labelled_index(t, *e, label, out)) {
    fields->assign(out->fields, out->fields + out->field_count);
    // Tops the list up to n with key fields: an index on field 3 with n = 3 and a two-field key
    // gives 3, 1, 2. An index with more than n fields keeps all of its own.
    for (uint8_t k = 1; int(fields->size()) < n && k <= key_fields_of(*e); ++k) fields->push_back(k);
    return 1;
  }
  // Several fields without a labelled index always mean the first n of the table, searched without
  // an index chosen here.
  if (n > 1) {
    fields->clear();
    for (int i = 1; i <= n; ++i) fields->push_back(uint8_t(i));
    return 0;
  }
  for (int i = 0; const storage::IndexDescriptor* d = storage::index_descriptor_at(t, i); ++i) {
    // Takes just an index that is both maintained and current, while choose_locate_index also
    // accepts one that is current but not maintained.
    if (d->maintained && d->current && d->fields[0] == (*fields)[0]) {
      *out = *d;
      return 1;
    }
  }
  return 0;
}

int choose_locate_index(int16_t t, std::vector<uint8_t>* fields, int n, const std::string& label,
                        storage::IndexDescriptor* out, bool* primary) {
  *primary = false;
  bool undo = false;
  const OpenTableEntry* e = index_choice_start(t, &undo);
  if (!e) return -1;
  // The label wins over the key, but not while undo entries exist; the field list is left alone,
  // unlike in choose_index_for_locate.
  if (!undo && labelled_index(t, *e, label, out)) return 1;
  const bool keyed = key_fields_of(*e) > 0;
  if (n == 1) {
    // Field 1 of a keyed table is in key order already, so no secondary index is looked for. With
    // undo entries primary stays false and the records are walked.
    if (keyed && (*fields)[0] == 1) {
      *primary = !undo;
      return 0;
    }
    if (undo) return 0;
    for (int i = 0; const storage::IndexDescriptor* d = storage::index_descriptor_at(t, i); ++i)
      if (d->current && d->fields[0] == (*fields)[0]) {
        *out = *d;
        return 1;
      }
    return 0;
  }
  fields->clear();
  // The key serves for fields 1 to n when the table has one; 0 is returned either way and *primary
  // carries the choice.
  for (int i = 1; i <= n; ++i) fields->push_back(uint8_t(i));
  *primary = keyed && !undo;
  return 0;
}

int choose_edge_index(int16_t t, uint8_t field, const std::string& label, storage::IndexDescriptor* out,
                      bool* primary) {
  // Undo entries are not considered here, unlike in the other two choosers.
  const OpenTableEntry* e = storage::open_table_entry(t);
  *primary = false;
  if (!e) return -1;
  if (storage::update_maintained_indexes(t) != 0) {
    (void)view_msg(kMsgIndexesStale);
    return -1;
  }
  const storage::IndexDescriptor* last_on_field = nullptr;
  for (int i = 0; const storage::IndexDescriptor* d = storage::index_descriptor_at(t, i); ++i) {
    if (d->fields[0] != field || !d->current) continue;
    if (!label.empty() && strcasecmp(d->label, label.c_str()) == 0) {
      *out = *d;
      return 1;
    }
    // Remembers the last current index on the field: if label "C" is asked for and only "A" and
    // "B" stand there, in that order, "B" is taken below.
    last_on_field = d;
  }
  if (!label.empty() && last_on_field) {
    *out = *last_on_field;
    return 1;
  }
  // Comes after the label, so a labelled request on field 1 can still get a secondary index;
  // without a label the key wins.
  if (key_fields_of(*e) > 0 && field == 1) {
    *primary = true;
    return 0;
  }
  // Reached when the key does not serve; the first index that is maintained, current and led by
  // the field is taken.
  for (int i = 0; const storage::IndexDescriptor* d = storage::index_descriptor_at(t, i); ++i)
    if (d->maintained && d->current && d->fields[0] == field) {
      *out = *d;
      return 1;
    }
  return 0;
}

int current_field_number_out(int* out) {
  const ViewsState& v = views_state();
  const int image = v.current_image_index;
  *out = 0;
  // Without a valid current image both *out and the result are 0, which is no field's number.
  if (image < 0 || image >= v.image_count || size_t(image) >= v.images.size()) return 0;
  const ImageRecord& im = v.images[size_t(image)];
  // In form view the number comes from the form's table; otherwise it is the current column's
  // field, n + 1 for the record-number column.
  if (v.form_view_flag && form_view_state().active_form) {
    const OpenTableEntry* e = storage::open_table_entry(form_view_state().active_form->table);
    *out = e ? e->current_field : 0;
  } else if (size_t(im.current_column) < im.columns.size()) {
    *out = im.columns[size_t(im.current_column)].field;
  }
  return *out;
}

}  // namespace views
