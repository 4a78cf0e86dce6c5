// tests/storage/coedit_driver.cpp: the share driver's CoEdit commands (see
// coedit_driver.h). Tables are keyed on an Id of 10 characters followed by
// a long Qty: 14-byte records.
#include "tests/storage/coedit_driver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <vector>

#include "modes/coedit_mode.h"
#include "modes/coedit_states.h"
#include "modes/main_mode.h"
#include "platform/files.h"
#include "storage/block_cache.h"
#include "storage/keyed_add.h"
#include "storage/logical_file.h"
#include "storage/primary_index.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/coedit.h"
#include "storage/share/form_locks.h"
#include "storage/share/image_position.h"
#include "storage/share/keyed_add_locks.h"
#include "storage/share/lock_area.h"
#include "storage/share/open_table_locks.h"
#include "storage/share/share_state.h"
#include "storage/storage_state.h"
#include "storage/stored_value.h"
#include "storage/undo_replay.h"
#include "tests/storage/failing_ops.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/table_check.h"
#include "storage/table_create.h"
#include "storage/table_open.h"
#include "system/messages.h"
#include "system/system_state.h"
#include "views/images.h"
#include "views/views_state.h"

namespace share = storage::share;

namespace {

constexpr size_t kKeyBytes = 10;
constexpr size_t kRecordBytes = 14;

std::vector<uint8_t> make_record(const std::string& key, int32_t qty) {
  std::vector<uint8_t> r(kRecordBytes, 0);
  std::memcpy(r.data(), key.data(), std::min(key.size(), kKeyBytes));
  storage::store_long(qty, r.data() + kKeyBytes);
  return r;
}
std::string key_of(const uint8_t* r) { return std::string(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), kKeyBytes)); }
int32_t qty_of(const uint8_t* r) { return storage::stored_long_value(r + kKeyBytes); }

// The secondary-index hook of this member: every call, for the stress run to
// compare with what it posted.
struct HookCall { std::string old_key, new_key; int32_t new_qty; };
std::vector<HookCall>& hook_calls() {
  static std::vector<HookCall> calls;
  return calls;
}
int record_hook(int16_t, const uint8_t* old_record, const uint8_t* record) {
  hook_calls().push_back({old_record ? key_of(old_record) : "", record ? key_of(record) : "", record ? qty_of(record) : 0});
  return 0;
}

// "failindex": the next change's index upkeep fails, as a full disk would.
int fail_once(int16_t, const uint8_t*, const uint8_t*) {
  share::share_state().coedit.observe_secondary = record_hook;
  return -1;
}

// "vundo IMAGE": the desktop's Undo (Ctrl-U in CoEdit) of the image's last
// posted change, run by this member as the desktop runs it: the desk's
// image 0 takes the member's image, its record in hand the posted change
// (the posted copy in its edit buffer, the record as it was before in its
// prior buffer). CoEdit's answer: 0 taken back, 1 or 100 refused.
int desktop_undo(int image) {
  share::CoeditImage* ci = share::coedit_image(image);
  if (!ci || ci->record_held || ci->posted_record <= 0) return -1;
  views::ViewsState& vs = views::views_state();
  if (vs.images.empty()) vs.images.resize(1);
  views::ImageRecord& d = vs.images[0];
  d = views::ImageRecord{};
  d.table_slot = ci->table;
  d.lock_entry = int16_t(image);
  d.current_record = ci->posted_record;
  d.first_shown = 1;
  d.record_state = modes::kRecExisting;
  d.record_in_hand = ci->posted_record;
  d.edit_buffer = ci->edit;
  d.prior_buffer = ci->saved;
  d.key_view_buffer.assign(ci->edit.size(), 0);
  d.seen_stamps[0] = int32_t(ci->stamp1);
  d.seen_stamps[1] = int32_t(ci->stamp2);
  vs.image_count = 1;
  vs.current_image_index = 0;
  sys::system_state().startup.interface_mode = modes::kCoEditMode;
  return modes::coedit_undo();
}

// The driver has already written the "= " of the post's answer line.
void pause_forever() {
  std::cout << "777" << std::endl;
  for (;;) ::pause();
}

int pause_after_writes = -1;  // "pausewrite N": the write-back stops after N table writes

void pause_at_write(int writes_done) {
  if (writes_done == pause_after_writes) pause_forever();
}

// The image on the record with the key, the table re-read first: its
// number, 0 when there is none (the image then stays where it was).
int find(int image, const std::string& key) {
  share::CoeditImage* im = share::coedit_image(image);
  if (!im) return -1;
  int slot = share::shared_table_slot(im->table);
  if (slot >= 0 && share::table_lock_nested(slot) != 0) return -1;
  int32_t at = 0;
  std::vector<uint8_t> probe = make_record(key, 0);
  int r = share::table_resync(im->table) < 0 ? -1 : share::coedit_find_key(im->table, probe.data(), &at);
  if (r == 1) r = share::coedit_show_record(image, at) == 0 ? at : -1;
  if (r == 0 && at <= static_cast<int32_t>(storage::table_record_count(im->table))) (void)share::coedit_show_record(image, at);
  if (slot >= 0) (void)share::table_unlock_nested(slot);
  return r;
}

void abandon(int image) {
  share::CoeditImage* im = share::coedit_image(image);
  if (!im) return;
  im->record_held = false;
  im->key_clash = false;
  im->key_state = 0;
  (void)share::coedit_unlock_record(image);
}

// Whether the stored record of the held edit is still the one read when it
// was locked: another user's write in between would be a lost update.
bool held_record_untouched(int image) {
  share::CoeditImage* im = share::coedit_image(image);
  int slot = share::shared_table_slot(im->table);
  if (share::table_lock_nested(slot) != 0) return false;
  int32_t at = 0;
  bool ok = share::table_resync(im->table) >= 0 && share::coedit_find_key(im->table, im->saved.data(), &at) == 1;
  const uint8_t* stored = ok ? storage::refresh_record_pointer(im->table) : nullptr;
  ok = stored && std::memcmp(stored, im->saved.data(), kRecordBytes) == 0;
  (void)share::table_unlock_nested(slot);
  return ok;
}

// A stress run that has not made its least number of posts when its time is
// up goes on for at most this long: on a machine busy with other work each
// post waits for the disk several times, and a run that posts too little
// tests nothing.
constexpr uint64_t kStressGraceMs = 30000;

// Posts random changes to random records of table t for millis, and on
// until at least min_posts were made (within kStressGraceMs more); each post
// is logged "stamp kind old-key new-key qty". The answer is the number of
// posts, or minus 1,000,000 plus the number of faults seen on the way.
int stress(int16_t t, const std::string& log_path, int millis, unsigned seed, int min_posts) {
  std::mt19937 rng(seed);
  std::ofstream log(log_path);
  int image = share::coedit_add_image(t);
  if (image < 0) return -2000000;
  int posts = 0, faults = 0;
  const uint64_t end = share::share_state().clock.now_ms() + static_cast<uint64_t>(millis);
  const auto going_on = [&] {
    const uint64_t now = share::share_state().clock.now_ms();
    return now < end || (posts < min_posts && now < end + kStressGraceMs);
  };
  while (going_on()) {
    char key[8];
    std::snprintf(key, sizeof key, "K%02u", static_cast<unsigned>(rng() % 24));
    int32_t qty = static_cast<int32_t>(rng() % 100000);
    unsigned kind = rng() % 10;
    int at = find(image, key);
    if (at < 0) { ++faults; continue; }
    share::CoeditImage* im = share::coedit_image(image);
    std::string old_key, new_key = key;
    char op = 'N';
    if (at > 0) {
      if (share::coedit_lock_record_quiet(image) != 0) continue;
      ::usleep(rng() % 300);
      if (!held_record_untouched(image)) ++faults;
      op = 'U';
      old_key = key;
      if (kind < 3) {
        char other[8];
        std::snprintf(other, sizeof other, "K%02u", static_cast<unsigned>(rng() % 24));
        new_key = other;
        op = 'R';
      }
      std::vector<uint8_t> rec = make_record(new_key, qty);
      std::memcpy(im->edit.data(), rec.data(), kRecordBytes);
      im->edit_flag = true;
    } else {
      std::vector<uint8_t> rec = make_record(key, qty);
      share::coedit_begin_new_record(image, rec.data());
    }
    hook_calls().clear();
    if (share::post_current_record(image, 0, 0, 1) != share::kPostDone) {
      abandon(image);
      continue;
    }
    // The index hook saw exactly this change.
    bool renamed = op == 'R' && old_key != new_key;
    size_t want_calls = renamed ? 2 : 1;
    const std::vector<HookCall>& calls = hook_calls();
    if (calls.size() != want_calls || calls.back().new_key != new_key || calls.back().new_qty != qty ||
        (renamed && (calls[0].old_key != old_key || !calls[0].new_key.empty())))
      ++faults;
    ++posts;
    log << share::table_change_stamp(t) << ' ' << op << ' ' << (old_key.empty() ? "-" : old_key) << ' ' << new_key << ' '
        << qty << '\n';
    log.flush();
  }
  share::coedit_remove_image(image);
  return faults ? -1000000 + faults : posts;
}

// The increment stress: for millis, adds one to the Qty of a random record
// C00..C07 of the table at path, each change locked, read and posted; every
// so often the table is released and opened again. The log has "I key"
// before each post and "A key" when it was acknowledged or "X key" when it
// was refused, so a member killed part way leaves at most one "I" open.
// The answer is the number of acknowledged posts, or minus 1,000,000 plus
// the faults seen.
int increment(const std::string& path, const std::string& log_path, int millis, unsigned seed) {
  std::mt19937 rng(seed);
  std::ofstream log(log_path);
  int16_t t = -1;
  int image = -1;
  auto open = [&] {
    if (storage::open_table_default(path, &t) != 0) return false;
    image = share::coedit_add_image(t);
    return image >= 0;
  };
  auto close = [&] {
    share::coedit_remove_image(image);
    (void)storage::release_table(t);
  };
  if (!open()) return -2000000;
  int acks = 0, faults = 0;
  const uint64_t end = share::share_state().clock.now_ms() + static_cast<uint64_t>(millis);
  while (share::share_state().clock.now_ms() < end) {
    ::usleep(rng() % 3000);  // a user's pause between changes, holding nothing
    if (rng() % 16 == 0) {
      close();
      if (!open()) return -2000000 - acks;
    }
    char key[8];
    std::snprintf(key, sizeof key, "C%02u", static_cast<unsigned>(rng() % 8));
    if (find(image, key) <= 0) {
      ++faults;
      continue;
    }
    if (share::coedit_lock_record_quiet(image) != 0) continue;
    share::CoeditImage* im = share::coedit_image(image);
    std::vector<uint8_t> rec = make_record(key, qty_of(im->record.data()) + 1);
    std::memcpy(im->edit.data(), rec.data(), kRecordBytes);
    im->edit_flag = true;
    log << "I " << key << std::endl;
    if (share::post_current_record(image, 0, 0, 1) == share::kPostDone) {
      log << "A " << key << std::endl;
      ++acks;
    } else {
      log << "X " << key << std::endl;
      abandon(image);
    }
  }
  close();
  return faults ? -1000000 + faults : acks;
}

int dump(int16_t t, const std::string& path) {
  int slot = share::shared_table_slot(t);
  if (slot >= 0 && share::table_lock_nested(slot) != 0) return -1;
  int r = share::table_resync(t) < 0 ? -1 : 0;
  std::ofstream out(path);
  int n = 0;
  for (int m = r == 0 ? storage::first_record(t) : -1; m == 0; m = storage::next_record(t)) {
    const uint8_t* rec = storage::refresh_record_pointer(t);
    if (!rec) { r = -1; break; }
    out << key_of(rec) << ' ' << qty_of(rec) << '\n';
    ++n;
  }
  if (slot >= 0) (void)share::table_unlock_nested(slot);
  return r == 0 ? n : -1;
}

std::string field_text(const uint8_t* rec, const storage::FieldDescriptor& f) {
  static const char* const kHex = "0123456789abcdef";
  const uint8_t* p = rec + f.offset;
  if (f.type == 1) return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), f.width));
  std::string hex;
  for (int k = 0; k < f.width; ++k) hex += {kHex[p[k] >> 4], kHex[p[k] & 15]};
  return hex;
}

int row_text(int16_t t, int32_t n, const std::string& path) {
  int slot = share::shared_table_slot(t);
  if (slot >= 0 && share::table_lock_nested(slot) != 0) return -1;
  int r = share::table_resync(t) < 0 || n < 1 || n > static_cast<int32_t>(storage::table_record_count(t)) ||
                  storage::goto_record_number(t, n) != 0
              ? -1
              : 0;
  const uint8_t* rec = r == 0 ? storage::refresh_record_pointer(t) : nullptr;
  std::ofstream out(path);
  if (rec) {
    const std::vector<storage::FieldDescriptor>& fields = storage::open_table_entry(t)->fields;
    for (size_t k = 0; k < fields.size(); ++k) out << (k ? "|" : "") << field_text(rec, fields[k]);
  }
  if (slot >= 0) (void)share::table_unlock_nested(slot);
  return rec ? 0 : -1;
}

int set_alpha_field(share::CoeditImage& im, int field, std::string text) {
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table);
  if (!im.record_held || !e || field < 0 || static_cast<size_t>(field) >= e->fields.size()) return -1;
  const storage::FieldDescriptor& f = e->fields[static_cast<size_t>(field)];
  std::replace(text.begin(), text.end(), '_', ' ');
  std::fill(im.edit.begin() + f.offset, im.edit.begin() + f.offset + f.width, uint8_t(0));
  std::memcpy(im.edit.data() + f.offset, text.data(), std::min<size_t>(text.size(), f.width));
  im.edit_flag = true;
  return 0;
}

int check(int16_t t) {
  int slot = share::shared_table_slot(t);
  if (slot >= 0 && share::table_lock_nested(slot) != 0) return -1;
  storage::TableCheckReport report;
  int r = share::table_resync(t) < 0 ? -2 : storage::table_check(t, &report).ok() ? static_cast<int>(report.records) : -3;
  if (slot >= 0) (void)share::table_unlock_nested(slot);
  if (r < 0) std::cerr << "check: " << report.detail << std::endl;
  return r;
}

// Opens and releases the table for millis while others post: the opens,
// or minus the number that registered fewer than its two maintained
// indexes (or one of them stale).
int open_loop(const std::string& path, int millis) {
  int opens = 0, short_opens = 0;
  const uint64_t end = share::share_state().clock.now_ms() + static_cast<uint64_t>(millis);
  while (share::share_state().clock.now_ms() < end) {
    int16_t t = -1;
    if (storage::open_table_default(path, &t) != 0) return -1000000;
    ++opens;
    int current = 0;
    for (int n = 0; const storage::IndexDescriptor* d = storage::index_descriptor_at(t, n); ++n)
      current += d->maintained && d->current ? 1 : 0;
    if (current != 2) ++short_opens;
    (void)storage::release_table(t);
  }
  return short_opens ? -short_opens : opens;
}

// "slowindex MS": opening an index file (.X?? or .Y??) takes MS longer, as
// on a slow disk, so that a post of another user falls between the open of
// a table and the open of its indexes.
int slow_index_ms = 0;
platform::FileOps slow_ops;
int slow_open(std::string_view name, int flags, int share_mode, int permission) {
  int h = platform::posix_file_ops().open(name, flags, share_mode, permission);
  const size_t n = name.size();
  if (n > 4 && name[n - 4] == '.' && (name[n - 3] == 'X' || name[n - 3] == 'Y')) ::usleep(static_cast<useconds_t>(slow_index_ms) * 1000);
  return h;
}

// Another user's Del on the image's record: under the table's area lock on
// the table as it stands, the other users' windows and record locks told,
// written back at once under new stamps. 0, or -1 when the record is gone.
int delete_shown(int image) {
  share::CoeditImage* im = share::coedit_image(image);
  if (!im || im->current_record < 1) return -1;
  const int slot = share::shared_table_slot(im->table);
  if (slot < 0 || share::table_lock_nested(slot) != 0) return -1;
  int r = share::table_resync(im->table) < 0 ? -1 : storage::delete_matching_record(im->table, im->record.data());
  if (r == 0) {
    r = share::notice_record_deleted_others(image, static_cast<uint32_t>(im->current_record));
    (void)share::bump_change_stamp(im->table);
    (void)share::bump_second_stamp(im->table);
    im->stamp1 = share::table_change_stamp(im->table);
    im->stamp2 = share::table_change_stamp2(im->table);
    if (storage::flush_open_table(im->table) != 0) r = -1;
  }
  (void)share::table_unlock_nested(slot);
  return r == 0 ? 0 : -1;
}

share::CoeditImage* image_arg(std::istringstream& in, int* image) {
  in >> *image;
  return share::coedit_image(*image);
}

}  // namespace

void coedit_driver_setup() {
  storage::logical_files_init(60);
  storage::open_tables_init(20);
  storage::block_cache_setup(256 * 1024);
  share::share_state().coedit.observe_secondary = record_hook;
}

void coedit_driver_joined() {
  share::install_open_table_locks();
  share::install_keyed_add_locks();  // as the program's wiring does after the join
}

bool coedit_command(const std::string& cmd, std::istringstream& in, int* out) {
  std::string w1, w2;
  int i = 0, a = 0, b = 0, c = 0;
  share::CoeditImage* im = nullptr;
  if (cmd == "create") {  // create PATH [KEYS]: keyed on Id unless KEYS is 0
    in >> w1;
    if (!(in >> a)) a = 1;
    storage::NewTable spec{{{1, 10, "Id"}, {2, 4, "Qty"}}, a};
    *out = storage::table_create(w1, spec).ok() ? 0 : -1;
  } else if (cmd == "open") {
    in >> w1;
    int16_t t = -1;
    int r = storage::open_table_default(w1, &t);
    *out = r == 0 ? t : -100 - r;
  } else if (cmd == "image") {
    in >> a;
    *out = share::coedit_add_image(static_cast<int16_t>(a));
  } else if (cmd == "link") {  // link DETAIL MASTER BYTES FIRST COUNT
    im = image_arg(in, &i);
    in >> a >> b >> c;
    int count = 0;
    in >> count;
    if (!im) { *out = -1; return true; }
    im->master = static_cast<int16_t>(a);
    im->link_bytes = static_cast<uint16_t>(b);
    im->group_first = c;
    im->group_count = count;
    *out = 0;
  } else if (cmd == "lockdet") {
    in >> i;
    *out = share::lock_linked_detail_records(i);
  } else if (cmd == "release") {
    in >> i >> a;
    *out = share::coedit_release_record(i, a);
  } else if (cmd == "inuse") {
    in >> i;
    *out = share::coedit_record_in_use(i);
  } else if (cmd == "lockact") {
    in >> i;
    *out = share::lock_record_action(i);
  } else if (cmd == "unlockact") {
    in >> i;
    *out = share::unlock_record_action(i);
  } else if (cmd == "scripterr") {  // code * 1000 + 1 "Record has been locked by", 2 "Master ..."
    sys::MessageState& m = sys::system_state().messages;
    int which = m.error_message.rfind("Record has been locked by user", 0) == 0   ? 1
                : m.error_message.rfind("Master has been locked by user", 0) == 0 ? 2
                                                                                   : 0;
    *out = m.error_code * 1000 + which;
    m.error_code = 0;
    m.error_message.clear();
    m.stop_request = 0;
  } else if (cmd == "notice") {
    *out = share::share_state().coedit.notice.empty() ? 0 : 1;
    share::share_state().coedit.notice.clear();
  } else if (cmd == "comaster") {
    im = image_arg(in, &i);
    in >> a;
    *out = im ? (im->master = static_cast<int16_t>(a), 0) : -1;
  } else if (cmd == "find") {
    in >> i >> w1;
    *out = find(i, w1);
  } else if (cmd == "show") {  // the table re-read first, as a view does before it shows
    in >> i >> a;
    im = share::coedit_image(i);
    int slot = im ? share::shared_table_slot(im->table) : -1;
    if (slot >= 0 && share::table_lock_nested(slot) != 0) { *out = -2; return true; }
    *out = im && share::table_resync(im->table) >= 0 ? share::coedit_show_record(i, a) : -2;
    if (slot >= 0) (void)share::table_unlock_nested(slot);
  } else if (cmd == "fastclock") {  // retries without pauses: a lock's tries run out at once
    share::share_state().clock.sleep_ms = [](int) {};
    *out = 0;
  } else if (cmd == "colock") {
    in >> i;
    *out = share::coedit_lock_record(i);
  } else if (cmd == "colockq") {
    in >> i;
    *out = share::coedit_lock_record_quiet(i);
  } else if (cmd == "ilock") {
    in >> i;
    *out = share::image_lock_record(i);
  } else if (cmd == "unlockrec") {
    in >> i;
    *out = share::coedit_unlock_record(i);
  } else if (cmd == "set") {  // set IMAGE KEY QTY: the held edit
    im = image_arg(in, &i);
    in >> w1 >> a;
    if (!im || !im->record_held) { *out = -1; return true; }
    std::vector<uint8_t> rec = make_record(w1, a);
    std::memcpy(im->edit.data(), rec.data(), kRecordBytes);
    im->edit_flag = true;
    *out = 0;
  } else if (cmd == "new") {  // new IMAGE KEY QTY
    in >> i >> w1 >> a;
    std::vector<uint8_t> rec = make_record(w1, a);
    share::coedit_begin_new_record(i, rec.data());
    *out = share::coedit_image(i) ? 0 : -1;
  } else if (cmd == "post") {
    in >> i >> a >> b >> c;
    *out = share::post_current_record(i, a, b, c);
  } else if (cmd == "del") {  // del IMAGE: the image's record deleted, as another user's Del
    in >> i;
    *out = delete_shown(i);
  } else if (cmd == "abandon") {
    in >> i;
    abandon(i);
    *out = 0;
  } else if (cmd == "add") {  // add T KEY QTY: Add's keyed write, as the Add command makes it
    in >> a >> w1 >> b;
    std::vector<uint8_t> rec = make_record(w1, b);
    int16_t keyviol = storage::kNoSideTable, changed = storage::kNoSideTable;
    // On a shared table the command works under the area lock on the table
    // as it stands, and ends with it written back under new change stamps,
    // for the other users to read.
    const int16_t t = static_cast<int16_t>(a);
    const int slot = share::shared_table_slot(t);
    if (slot >= 0 && (share::table_lock_nested(slot) != 0 || share::table_resync(t) < 0)) { *out = -1; return true; }
    *out = storage::keyed_add_record(t, rec.data(), &keyviol, &changed, -1);
    if (slot >= 0) {
      (void)share::bump_change_stamp(t);
      (void)share::bump_second_stamp(t);
    }
    if (storage::flush_open_table(t) != 0) *out = -1;
    if (slot >= 0) (void)share::table_unlock_nested(slot);
  } else if (cmd == "blockend") {  // blockend T N: 1 when record N is the last of its data block, 0 when not
    in >> a >> b;
    storage::BlockInfo info;
    const int16_t t = static_cast<int16_t>(a);
    *out = share::table_resync(t) >= 0 && storage::goto_record_number(t, b) == 0 &&
                   storage::cursor_block_info(t, &info) == 0
               ? (info.offset == info.last ? 1 : 0)
               : -1;
  } else if (cmd == "delete") {  // delete T KEY: the record with the key deleted by a keyed write, as a script's
                                 // deletion makes it, with the other users' record locks moved down
    in >> a >> w1;
    const int16_t t = static_cast<int16_t>(a);
    const int slot = share::shared_table_slot(t);
    if (slot >= 0 && (share::table_lock_nested(slot) != 0 || share::table_resync(t) < 0)) { *out = -1; return true; }
    std::vector<uint8_t> rec = make_record(w1, 0);
    int32_t at = 0;
    *out = share::coedit_find_key(t, rec.data(), &at) == 1 && storage::delete_matching_record(t, rec.data()) == 0 ? 0 : -1;
    if (*out == 0 && slot >= 0) (void)share::shift_record_locks(slot, static_cast<uint32_t>(at + 1), -1);
    if (slot >= 0) {
      (void)share::bump_change_stamp(t);
      (void)share::bump_second_stamp(t);
    }
    if (storage::flush_open_table(t) != 0) *out = -1;
    if (slot >= 0) (void)share::table_unlock_nested(slot);
  } else if (cmd == "delrec") {  // delrec IMAGE N: record N of the image's table (without a key) deleted,
                                 // the other users' windows told
    im = image_arg(in, &i);
    in >> a;
    const int16_t t = im ? im->table : -1;
    const int slot = im ? share::shared_table_slot(t) : -1;
    if (!im || (slot >= 0 && (share::table_lock_nested(slot) != 0 || share::table_resync(t) < 0))) { *out = -1; return true; }
    *out = storage::goto_record_number(t, a) == 0 && storage::delete_record(t) == 0 &&
                   share::notice_record_deleted(i, static_cast<uint32_t>(a)) == 0
               ? 0
               : -1;
    if (slot >= 0) {
      (void)share::bump_change_stamp(t);
      (void)share::bump_second_stamp(t);
    }
    if (storage::flush_open_table(t) != 0) *out = -1;
    if (slot >= 0) (void)share::table_unlock_nested(slot);
  } else if (cmd == "qty") {
    im = image_arg(in, &i);
    *out = im ? qty_of(im->record.data()) : -1;
  } else if (cmd == "cur") {
    im = image_arg(in, &i);
    *out = im ? im->current_record : -1;
  } else if (cmd == "state") {
    in >> i >> a;
    *out = share::current_record_state_query(i, a);
  } else if (cmd == "msg") {
    *out = storage::storage_state().last_message;
    storage::storage_state().last_message = 0;
  } else if (cmd == "ierr") {
    *out = storage::storage_state().last_internal_error;
  } else if (cmd == "index") {  // index T: maintained indexes on Qty and on Qty with Id
    in >> a;
    int16_t x = -1, y = -1;
    bool ok = true;
    for (std::vector<uint8_t> fields : {std::vector<uint8_t>{2}, std::vector<uint8_t>{2, 1}}) {
      storage::NewIndex ix;
      ix.fields = fields;
      ix.maintained = true;
      if (fields.size() > 1) ix.label = "QtyId";
      const int r = storage::build_secondary_index(static_cast<int16_t>(a), ix, false, &x, &y);
      if (r != storage::kBuildDone) std::cerr << "index: " << r << " " << storage::storage_state().last_failure.what << std::endl;
      ok = ok && r == storage::kBuildDone;
    }
    *out = ok ? 0 : -1;
  } else if (cmd == "indexes") {  // indexes T: how many indexes the check held to the records; -1 any stale
    in >> a;
    storage::TableCheckReport report;
    const bool ok = share::table_resync(static_cast<int16_t>(a)) >= 0 &&
                    storage::table_check(static_cast<int16_t>(a), &report).ok();
    *out = !ok || report.stale != 0 ? -1 : static_cast<int>(report.indexes);
  } else if (cmd == "check") {
    in >> a;
    *out = check(static_cast<int16_t>(a));
  } else if (cmd == "dump") {
    in >> a >> w1;
    *out = dump(static_cast<int16_t>(a), w1);
  } else if (cmd == "rowtext") {  // rowtext T N PATH: record N read afresh, its fields joined by '|' (alpha as
                                   // text, the others in hex); 0, -1 none
    in >> a >> b >> w1;
    *out = row_text(static_cast<int16_t>(a), b, w1);
  } else if (cmd == "textat") {  // textat IMAGE FIELD TEXT: an alpha field (from 0) of the held edit; '_' a blank
    im = image_arg(in, &i);
    in >> a >> w1;
    *out = im ? set_alpha_field(*im, a, w1) : -1;
  } else if (cmd == "newblank") {  // newblank IMAGE: a new record of zeros in hand
    im = image_arg(in, &i);
    if (!im) { *out = -1; return true; }
    std::vector<uint8_t> rec(storage::table_record_size(im->table), 0);
    share::coedit_begin_new_record(i, rec.data());
    *out = 0;
  } else if (cmd == "refresh") {
    in >> i;
    share::RefreshFlags f;
    int r = share::refresh_current_shared_image(i, &f);
    *out = r * 8 + (f.refreshed ? 1 : 0) + (f.changed ? 2 : 0) + (f.deleted ? 4 : 0);
  } else if (cmd == "rows") {  // rows IMAGE N: the rows the image shows
    im = image_arg(in, &i);
    in >> a;
    *out = im ? (im->rows_shown = static_cast<uint8_t>(a), 0) : -1;
  } else if (cmd == "first") {
    im = image_arg(in, &i);
    *out = im ? im->first_shown : -1;
  } else if (cmd == "igoto") {
    in >> i >> a;
    *out = share::image_goto_record(i, a);
  } else if (cmd == "tabqty") {  // the Qty under the table's cursor, the table's record number times 1,000,000 added
    im = image_arg(in, &i);
    const uint8_t* rec = im ? storage::refresh_record_pointer(im->table) : nullptr;
    *out = rec ? storage::open_table_entry(im->table)->record_number * 1000000 + qty_of(rec) : -1;
  } else if (cmd == "repos") {  // as a refresh does: the headers brought up to date under the lock first
    in >> i;
    im = share::coedit_image(i);
    int slot = im ? share::shared_table_slot(im->table) : -1;
    if (slot < 0 || share::table_lock_nested(slot) != 0) { *out = -2; return true; }
    *out = share::table_resync(im->table) >= 0 ? share::reposition_image_record(i) : -2;
    (void)share::table_unlock_nested(slot);
  } else if (cmd == "openloop") {  // openloop PATH MILLIS
    in >> w1 >> a;
    *out = open_loop(w1, a);
  } else if (cmd == "formlock") {  // formlock IMAGE OBJECT LETTER
    in >> i >> a >> w1;
    *out = share::image_form_lock(i, a, w1 == "0" ? 0 : static_cast<uint8_t>(w1[0]));
  } else if (cmd == "formrelease") {
    in >> i;
    *out = share::image_release_form_lock(i);
  } else if (cmd == "formof") {  // formof IMAGE OBJECT: the form the image shows
    im = image_arg(in, &i);
    in >> a;
    *out = im ? (im->form_object = static_cast<uint8_t>(a), 0) : -1;
  } else if (cmd == "objlock") {
    in >> a >> b;
    *out = share::lock_table_object(static_cast<int16_t>(a), b);
  } else if (cmd == "objunlock") {
    in >> a >> b;
    *out = share::unlock_table_object(static_cast<int16_t>(a), b);
  } else if (cmd == "detlock") {  // detlock MASTER EDIT
    in >> i >> a;
    *out = share::lock_form_details_for_view(i, a != 0);
  } else if (cmd == "detrelease") {
    in >> i >> a;
    *out = share::release_form_detail_locks(i, a != 0);
  } else if (cmd == "leaverec") {  // leaverec IMAGE FROM_MASTER CHANGES
    in >> i >> a >> b;
    *out = share::coedit_leave_record(i, a != 0, b != 0);
  } else if (cmd == "memoedit") {
    in >> i;
    *out = share::begin_memo_record_edit(i);
  } else if (cmd == "clear") {
    share::release_image_tables_on_clear();
    *out = 0;
  } else if (cmd == "slowindex") {
    in >> slow_index_ms;
    slow_ops = platform::posix_file_ops();
    slow_ops.open = slow_open;
    storage::storage_state().os = &slow_ops;
    *out = 0;
  } else if (cmd == "idxcount") {  // the indexes registered on the open table
    in >> a;
    *out = storage::index_descriptor_count(static_cast<int16_t>(a));
  } else if (cmd == "failindex") {
    share::share_state().coedit.observe_secondary = fail_once;
    *out = 0;
  } else if (cmd == "vundo") {
    in >> a;
    *out = desktop_undo(a);
  } else if (cmd == "pausepost") {
    share::share_state().coedit.post_pause = pause_forever;
    *out = 0;
  } else if (cmd == "pausewrite") {
    in >> pause_after_writes;
    share::share_state().journal.write_pause = pause_at_write;
    *out = 0;
  } else if (cmd == "failwrite") {  // failwrite N: the Nth write from now fails, as on a full disk
    in >> a;
    storage_test::plan() = storage_test::FaultPlan{storage_test::Fault::Write, a, 0, false};
    storage::storage_state().os = &storage_test::failing_file_ops();
    *out = 0;
  } else if (cmd == "fired") {  // whether the planned fault fired; the disk is whole again
    *out = storage_test::plan().fired ? 1 : 0;
    storage::storage_state().os = &platform::posix_file_ops();
  } else if (cmd == "pausejournal") {
    share::share_state().journal.entry_pause = pause_forever;
    *out = 0;
  } else if (cmd == "increment") {  // increment PATH LOG MILLIS SEED
    unsigned seed = 0;
    in >> w1 >> w2 >> a >> seed;
    *out = increment(w1, w2, a, seed);
  } else if (cmd == "coedit_stress") {  // coedit_stress TABLE LOG MILLIS SEED [MIN_POSTS]
    unsigned seed = 0;
    in >> a >> w1 >> b >> seed;
    if (!(in >> c)) c = 0;
    *out = stress(static_cast<int16_t>(a), w1, b, seed, c);
  } else {
    return false;
  }
  return true;
}
