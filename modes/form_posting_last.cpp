// modes/form_posting_last.cpp: Undo of a multi-table form's last change,
// whichever of its tables it belonged to, and Cancel of the form's changes
// through the same chain (modes/form_posting.h).
//
// A master's change, or a detail's change still pending, is replayed onto
// the data blocks as any other Undo. A detail's posted change went through
// the primary index: it is taken back through the index too, and the
// records it replaced ('K') are written back.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modes/form_posting.h"
#include "modes/form_posting_internal.h"
#include "modes/undo_log.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "storage/table_state.h"
#include "storage/undo_replay.h"
#include "ui/ui_services.h"
#include "views/form_links.h"
#include "views/image_desktop.h"
#include "views/form_view.h"
#include "views/images.h"
#include "views/views_state.h"

namespace modes {

using namespace post;

namespace {

void show(int announce, const std::string& text) {
  if (announce) (void)views::view_text(text);
}
std::string changes_undone(int32_t n) { return "Changes for record " + std::to_string(n) + " undone"; }

// The form of the table made active (the master when none of its details).
views::FormInstance* activate_form_of(views::FormInstance& master, int16_t t) {
  views::FormViewState& fv = views::form_view_state();
  if (master.table == t) {
    master.active_detail = 0;
    fv.active_form = &master;
    return &master;
  }
  int n = 0;
  for (views::FormInstance& d : master.details) {
    if (d.detail_page == master.current_page) ++n;
    if (d.table != t) continue;
    master.active_detail = uint8_t(d.detail_page == master.current_page ? n : 0);
    fv.active_form = &d;
    return &d;
  }
  return nullptr;
}

int32_t cursor_record(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  return e ? e->record_number : 0;
}

void follow_cursor(views::FormInstance& f) {
  f.current_record = storage::table_record_count(f.table) > 0 ? cursor_record(f.table) : 0;
  if (f.image >= 0 && size_t(f.image) < views::views_state().images.size())
    views::views_state().images[size_t(f.image)].current_record = f.current_record;
}

// A detail's pending change replayed: its group follows by hand (the index
// does not know the pending records yet).
void pending_detail_undone(views::FormInstance& d, uint8_t letter, int announce) {
  const int32_t at = cursor_record(d.table);
  const int32_t n = d.group_count == 0 ? 1 : at - d.group_first + 1;
  switch (letter) {
    case storage::kUndoDelete:
    case storage::kUndoDeleteNext:
      if (d.group_count == 0) d.group_first = at;
      if (d.group_count < INT16_MAX) ++d.group_count;
      show(announce, "Record " + std::to_string(n) + " inserted");
      break;
    case storage::kUndoInsert:
    case storage::kUndoInsertSplit:
    case storage::kUndoInsertGroup:
      if (d.group_count > 0) --d.group_count;
      if (d.group_count == 0) d.group_first = 0;
      show(announce, "Record " + std::to_string(n) + " deleted");
      break;
    default:
      show(announce, changes_undone(n));
      break;
  }
  if (d.group_count == 0) {
    d.current_record = 0;
  } else {
    d.current_record = std::clamp<int32_t>(at, d.group_first, d.group_first + d.group_count - 1);
  }
  if (d.image >= 0 && size_t(d.image) < views::views_state().images.size())
    views::views_state().images[size_t(d.image)].current_record = d.current_record;
}

// The following 'K' entries of the table whose key equals the removed
// record's written back and dropped.
int restore_same_key(int16_t t, const uint8_t* removed, int image) {
  const int16_t undo = undo_table_of(t);
  const int length = key_length(t);
  while (undo >= 0 && storage::table_record_count(undo) > 0) {
    Entry k;
    const int32_t n = int32_t(storage::table_record_count(undo));
    if (!entry_at(t, n, &k) || k.tr.operation != storage::kUndoReplaced ||
        storage::px_compare_keys(t, k.bytes.data(), removed, length) != 0)
      return 0;
    set_last_logged_table(image, byte_to_table(k.tr.state));
    if (!keyed_write_ok(t, k.bytes.data()) || !drop_entry_at(t, n)) return fail(kInternalUndoReplacedKey);
  }
  return 0;
}

// A detail's posted change taken back through the index. The entry is the
// log's last.
int undo_posted_entry(views::FormInstance& master, int16_t t, int image, int announce) {
  const int16_t undo = undo_table_of(t);
  const int32_t n = int32_t(storage::table_record_count(undo));
  Entry e;
  if (!entry_at(t, n, &e)) return fail(kInternalUndoLetter);
  set_last_logged_table(image, byte_to_table(e.tr.state));
  const std::string record = std::to_string(e.tr.record);
  bool removed = false;
  switch (e.tr.operation) {
    case storage::kUndoNewImage: {
      if (storage::delete_matching_record_keep_blobs(t, e.bytes.data()) != 0) return fail(kInternalUndoChangeDelete);
      removed = true;
      if (!drop_entry_at(t, n)) return fail(kInternalUndoChangeDelete);
      Entry old;
      if (n > 1 && entry_at(t, n - 1, &old) && old.tr.operation == storage::kUndoOldImage) {
        set_last_logged_table(image, byte_to_table(old.tr.state));
        if (!keyed_write_ok(t, old.bytes.data()) || !drop_entry_at(t, n - 1)) return fail(kInternalUndoChangeWrite);
      }
      show(announce, "Changes for record " + record + " undone");
      break;
    }
    case storage::kUndoDelete:
      if (!keyed_write_ok(t, e.bytes.data()) || !drop_entry_at(t, n)) return fail(kInternalUndoDelete);
      show(announce, "Record " + record + " reinserted");
      break;
    case storage::kUndoInsert:
    case storage::kUndoInsertSplit: {
      const bool split = e.tr.operation == storage::kUndoInsertSplit;
      if (storage::delete_matching_record_keep_blobs(t, e.bytes.data()) != 0)
        return fail(split ? kInternalUndoSplit : kInternalUndoInsert);
      removed = true;
      if (!drop_entry_at(t, n)) return fail(split ? kInternalUndoSplit : kInternalUndoInsert);
      // A split's 'i' and 'd' before it go with it.
      for (int32_t k = n - 1; split && k >= std::max<int32_t>(1, n - 2); --k) {
        Entry part;
        if (!entry_at(t, k, &part) ||
            (part.tr.operation != storage::kUndoInsertGroup && part.tr.operation != storage::kUndoDeleteNext))
          break;
        if (!drop_entry_at(t, k)) return fail(kInternalUndoSplit);
      }
      show(announce, "Record " + record + " deleted");
      break;
    }
    case storage::kUndoMark:
      // A change a failed post never wrote: nothing to take back.
      if (!drop_entry_at(t, n)) return fail(kInternalUndoLetter);
      break;
    case storage::kUndoBlankInsert:
    case storage::kUndoBlankDelete:
      if (!drop_entry_at(t, n)) return fail(kInternalUndoLetter);
      show(announce, e.tr.operation == storage::kUndoBlankInsert ? kTextUndoBlankIgnored : kTextUndoBlankDeleteIgnored);
      break;
    default:
      return fail(kInternalUndoLetter);
  }
  if (removed && restore_same_key(t, e.bytes.data(), image) != 0) return -1;
  // The master goes back to the record the change was made on.
  if (e.tr.master_record >= 1 && uint32_t(e.tr.master_record) <= storage::table_record_count(master.table)) {
    master.current_record = e.tr.master_record;
    if (master.image >= 0 && size_t(master.image) < views::views_state().images.size())
      views::views_state().images[size_t(master.image)].current_record = master.current_record;
  }
  for (views::FormInstance& d : master.details)
    if (linked(d)) (void)views::link_detail_form(master, d);
  return 0;
}

// The table's last entry replayed for good (a master's change, a detail's
// pending one, or the change before a written-back 'K' chain): its letter,
// or -1 after internal error 5278.
int replay_last(int16_t t, uint8_t* letter) {
  const int16_t undo = undo_table_of(t);
  Entry e;
  if (undo < 0 || !entry_at(t, int32_t(storage::table_record_count(undo)), &e)) return fail(kInternalUndoReplay);
  *letter = e.tr.operation;
  if (storage::undo_replay(t, undo, true) < 0) return fail(kInternalUndoReplay);
  return 0;
}

bool detail_pending_last(int16_t t) {
  const int16_t undo = undo_table_of(t);
  return undo >= 0 && storage::table_record_count(undo) > 0 &&
         storage::last_record(undo) == storage::kMoveDone && undo_entry_pending(undo);
}

int cancel_chain(int image);

}  // namespace

int undo_last_change(int image, int announce) {
  views::FormInstance* master = form_master(image);
  const int16_t t = last_logged_table(image);
  if (!master || t < 0 || !storage::open_table_entry(t)) {
    if (announce) ui::ui_beep();
    return 0;
  }
  const int16_t undo = undo_table_of(t);
  if (undo < 0) return 0;
  views::FormInstance* form = activate_form_of(*master, t);
  if (!form) return 0;
  if (storage::table_record_count(undo) == 0) {
    set_last_logged_table(image, -1);
    return 0;
  }
  if (t == master->table || detail_pending_last(t)) {
    // A pending detail change that empties its group goes on to the next
    // while the table still has records; bounded by the log.
    for (uint32_t left = storage::table_record_count(undo); left > 0; --left) {
      uint8_t letter = 0;
      if (replay_last(t, &letter) != 0) return -1;
      if (form == master) {
        show(announce, changes_undone(cursor_record(t)));
        follow_cursor(*master);
        for (views::FormInstance& d : master->details)
          if (linked(d)) (void)views::link_detail_form(*master, d);
        break;
      }
      pending_detail_undone(*form, letter, announce);
      if (form->group_count > 0 || storage::table_record_count(t) == 0 || !detail_pending_last(t)) break;
    }
    if (storage::table_record_count(t) == 0) form = activate_form_of(*master, master->table);
  } else {
    const int restored = restore_replaced_records();
    if (restored < 0) return -1;
    if (restored == 1) {
      if (undo_posted_entry(*master, t, image, announce) != 0) return -1;
    } else {
      const int16_t now = last_logged_table(image);
      if (now >= 0 && storage::open_table_entry(now) && undo_table_of(now) >= 0 &&
          storage::table_record_count(undo_table_of(now)) > 0) {
        uint8_t letter = 0;
        if (replay_last(now, &letter) != 0) return -1;
        show(announce, changes_undone(cursor_record(now)));
        if (views::FormInstance* f = activate_form_of(*master, now)) {
          form = f;
          if (f == master) follow_cursor(*master);
        }
      }
      for (views::FormInstance& d : master->details)
        if (linked(d)) (void)views::link_detail_form(*master, d);
    }
  }
  if (refill_empty_table(form->table) != 0) return -1;
  if (form == master) follow_cursor(*master);
  const uint8_t page_before = master->current_page;
  if (form != master && form->detail_page >= 1) {
    // The master shows the page of the detail the change was in, from that
    // page's first field.
    int first = 1;
    for (int p = 1; p < form->detail_page; ++p) first += views::form_page_field_count(*master, p);
    master->current_page = form->detail_page;
    master->current_field = uint8_t(first);
  }
  if (announce) {
    views::redraw_form(*master, master->current_page != page_before ? 1 : 0);
    if (form != master) (void)views::update_form_view(*form, 0);
  }
  return 0;
}

int cancel_form_changes(int image) {
  UndoLogState& u = undo_log_state();
  const bool before = u.cancel_in_progress;
  u.cancel_in_progress = true;
  // The hooks of the replay act on the current image: this one meanwhile.
  int16_t& current = views::views_state().current_image_index;
  const int16_t current_before = current;
  current = int16_t(image);
  const int result = cancel_chain(image);
  current = current_before;
  u.cancel_in_progress = before;
  return result;
}

int cancel_all_form_changes() {
  int result = 0;
  for (int i = 0; i < views::views_state().image_count; ++i)
    if (cancel_form_changes(i) != 0) result = -1;
  return result;
}

namespace {

int cancel_chain(int image) {
  views::FormInstance* master = form_master(image);
  if (!master || master->details.empty()) return 0;
  std::vector<int16_t> tables{master->table};
  for (const views::FormInstance& d : master->details)
    if (linked(d)) tables.push_back(d.table);
  auto entries = [&] {
    uint32_t n = 0;
    for (int16_t t : tables)
      if (storage::open_table_entry(t) && undo_table_of(t) >= 0) n += storage::table_record_count(undo_table_of(t));
    return n;
  };
  int result = 0;
  // Each step takes at least one entry, or the chain has ended (entries
  // logged outside the form are the tables' own Cancel's).
  for (uint32_t left = entries(); left > 0; --left) {
    const uint32_t was = entries();
    if (was == 0 || last_logged_table(image) < 0) break;
    if (undo_last_change(image, 0) != 0) {
      result = -1;
      break;
    }
    if (entries() >= was) break;
  }
  return result;
}

}  // namespace

int undo_form_change(int16_t table) {
  const int image = form_image();
  // Where the chain has ended while the table still has entries (logged
  // before its word was kept), the table's own last change is next.
  const int16_t chained = last_logged_table(image);
  const int16_t undo = chained >= 0 && storage::open_table_entry(chained) ? undo_table_of(chained) : int16_t(-1);
  const views::FormInstance* master = form_master(image);
  bool in_form = master && master->table == chained;
  for (size_t i = 0; master && !in_form && i < master->details.size(); ++i) in_form = master->details[i].table == chained;
  if (undo < 0 || storage::table_record_count(undo) == 0 || !in_form) set_last_logged_table(image, table);
  return undo_last_change(image, undo_log_state().cancel_in_progress ? 0 : 1);
}

}  // namespace modes
