// modes/sort_mode.cpp: the Sort command, the target's name and Sort mode
// (modes/sort_mode.h). The source is held with a 'g' lock while the user
// answers (the full lock when it is sorted in place), the new target with
// a full lock by name; every way out gives back what was taken and leaves
// neither SORTQUES.DB nor an unfinished target behind.
#include "modes/sort_mode.h"

#include <strings.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "modes/image_removal.h"
#include "modes/main_menu.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/sort_mode_internal.h"
#include "modes/table_delete.h"
#include "modes/view_table.h"
#include "platform/paths.h"
#include "platform/screen.h"
#include "storage/directories.h"
#include "storage/password_check.h"
#include "storage/record.h"
#include "storage/share/table_locks.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window_groups.h"
#include "ui/desktop_loop.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "views/fill_in_table.h"
#include "views/image_desktop.h"
#include "views/views_state.h"
#include "vm/input_loop.h"
#include "vm/vm_state.h"

namespace modes {

namespace {

namespace share = storage::share;

constexpr int kKeyEsc = 27;
constexpr int kResultF10 = 10;  // any other result of the menu is Esc
constexpr uint16_t kMessageMenuSelect = 3;
constexpr int kMenuSortWhere = 21, kMenuReplaceTarget = 36;
// Offset of the header byte that refuses a sort in place when it is not zero; headers too short to
// hold it are taken as not protected.
constexpr int kHdrWriteProtected = 56;
constexpr int kBaseMax = 8, kExtensionMax = 3;
constexpr const char* kTargetHint = "Enter name for new sorted table.";

SortModeState& st() { return sort_mode_state(); }
// The hook may be unset, and then input counts as never ended.
bool input_ended() {
  const ui::DesktopHooks& d = ui::desktop_loop().hooks;
  return d.input_ended && d.input_ended();
}

// The way out shared by the name prompts and the menus here, so that neither leaves its frames or
// levels on the screen.
void leave_prompt() {
  ui::close_ui_frames_to_ex(1, 1);
  ui::ui_levels_to_base();
}

}  // namespace

// True comes only with a name that is not empty. An empty answer gets a message and the prompt
// again, while Esc and the menu key give false, which ends the command.
bool ask_command_table(std::string* name) {
  for (;;) {
    const int r = sort_prompt_answer(kSortTableHint, name);
    if (r == kKeyEsc || r == kKeyMenu) return false;
    if (!name->empty()) return true;
    (void)views::view_msg(kMsgSortNoName);
  }
}

int sort_prompt_answer(const char* hint, std::string* out) {
  // The menu the command was chosen from comes down first, or it stays
  // drawn behind the prompt.
  ui::reset_ui_levels();
  const int r = main_menu_hooks().table_step_prompt(hint, out);
  leave_prompt();
  return r;
}

// Waits until the menu gives a choice. A menu that can't be shown and input that has ended both
// count as Esc, so callers need no separate error case and the loop can't wait for keys that will
// never come.
int sort_menu_choice(int menu) {
  if (ui::show_menu_below(menu) < 0) return kKeyEsc;
  for (;;) {
    const int c = next_menu_choice();
    if (c != -1) {
      leave_prompt();
      return c;
    }
    if (input_ended()) {
      leave_prompt();
      return kKeyEsc;
    }
  }
}

namespace {

// Refuses control characters, the blank, DEL and the listed punctuation; bytes from 0x80 up pass.
// The parameter has to be unsigned, since a negative char would fall below 0x21 and be refused.
bool valid_name_char(unsigned char c) {
  if (c < 0x21 || c == 0x7F) return false;
  for (const char* p = "\"*+,/:;<=>?[\\]|"; *p; ++p)
    if (c == static_cast<unsigned char>(*p)) return false;
  return true;
}

// Compares resolved paths without regard to case, so that two spellings of one table, such as a
// relative and a full path, count as the same file.
bool same_file(std::string_view a, std::string_view b) {
  return ::strcasecmp(sort_resolved_path(a).c_str(), sort_resolved_path(b).c_str()) == 0;
}

// The key field count takes two bytes, so the header must reach past the second one before it is
// read. A slot with no open table counts as not keyed.
bool keyed(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  return e && e->header.size() > storage::kHdrKeyFields + 1 && storage::hdr_u16(e->header.data(), storage::kHdrKeyFields) > 0;
}

bool has_memo_fields(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return false;
  for (const storage::FieldDescriptor& f : e->fields)
    if (f.type == uint8_t(storage::FieldTypeCode::Memo) || f.type == uint8_t(storage::FieldTypeCode::Blob)) return true;
  return false;
}

// The lock the source holds at this moment. It follows in_place, so that flag may change only
// together with the lock itself, or release_source() would give back the wrong letter.
uint8_t source_letter() { return st().in_place ? share::kLetterFull : share::kLetterWrite; }

// May be called again without harm: the slot is set to -1, and a second call finds nothing to
// release.
void release_source() {
  SortModeState& s = st();
  if (s.source >= 0) release_table_locked(s.source, source_letter());
  s.source = -1;
}

// The lock goes back only if target_locked says it was taken, but sorted_target_done() runs on
// every call.
void release_target_name() {
  SortModeState& s = st();
  if (s.target_locked) (void)share::release_table_lock_by_name(s.target_path, share::kLetterFull);
  s.target_locked = false;
  sorted_target_done();
}

// An unfinished target goes with its family; its name lock after it.
void drop_target() {
  // In a sort in place the target is the source's own slot, so it must not be deleted; only the
  // slot number is forgotten.
  SortModeState& s = st();
  if (!s.in_place && s.target >= 0) (void)delete_open_table(s.target);
  s.target = -1;
  release_target_name();
}

std::string questions_path() { return sort_questions_path(); }
void drop_questions() { drop_questions_table(&st().questions); }
void back_to_main() { sort_back_to_main(); }

// The target prompt's checks, the name lock and the replace question:
// 0 with the name locked, 27 back to the prompt, -68 the command ends.
int take_target_name(const std::string& path, bool* again) {
  // The outcome goes back through *again: true means the prompt must ask for another name, and
  // then no name lock is held. False means the name is locked and no table stands under it.
  SortModeState& s = st();
  *again = false;
  if (share::place_table_lock_by_name(path, share::kLetterFull) != 0) {
    (void)views::view_msg1(kMsgTableLockedBy, platform::upper_case(platform::path_base_name(path)));
    *again = true;
    return 0;
  }
  // Recorded as soon as the lock is placed, because release_target_name() works from these two
  // fields on each of the ways out below.
  s.target_path = path;
  s.target_locked = true;
  // Looked at only with the name locked, so that another user who respects the locks can't create
  // the table between this test and its creation.
  if (!platform::path_exists(path)) return 0;
  // A script playing keys replaces the table without asking.
  if (vm::vm_state().interp.run_mode != vm::kRunPlayback) {
    (void)views::view_msg1(kMsgSortTargetExists, platform::upper_case(platform::path_base_name(path)));
    if (sort_menu_choice(kMenuReplaceTarget) != kChoiceReplaceTarget) {
      release_target_name();
      *again = true;
      return 0;
    }
  }
  // An existing table is removed before the new one is created. If it can't be deleted, the name
  // is given up and the user is asked again.
  if (delete_table_by_name(path) != 0) {
    release_target_name();
    *again = true;
  }
  return 0;
}

// Needs t open with the write lock held. On -1 in_place is still false and the write lock is still
// held, so the caller's release_source() gives back the right one. The full lock is placed before
// the write lock goes, which leaves no moment with the table unlocked.
int sort_in_place_choice(int16_t t, const std::string& name) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (e->header.size() > kHdrWriteProtected && e->header[kHdrWriteProtected] != 0) {
    (void)views::view_msg1(kMsgSortWriteProtected, platform::upper_case(platform::path_base_name(name)));
    return -1;
  }
  if (storage::ask_table_password(t, storage::kAskNoticeRights) == storage::kPasswordRightsShort) return -1;
  // The 'g' lock becomes the full lock the sort in place needs.
  if (share::place_table_lock(e->lock_slot, share::kLetterFull) != 0) {
    (void)views::view_msg1(kMsgTableLockedBy, platform::upper_case(platform::path_base_name(name)));
    return -1;
  }
  (void)share::release_table_lock(e->lock_slot, share::kLetterWrite);
  // Set only after the locks are exchanged: from here source_letter() answers the full lock.
  st().in_place = true;
  return 0;
}

}  // namespace

SortModeState& sort_mode_state() { return modes_state().sort; }

// The weak form of canonical also takes a path whose last parts don't exist yet, as a new target's
// doesn't. On an error the plain full path is used.
std::string sort_resolved_path(std::string_view name) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(platform::full_path(name), ec);
  return ec ? platform::full_path(name) : p.string();
}

std::string sort_questions_path() { return storage::path_in_private_dir(kSortQuestionsTable); }

// The images go first, since they still use the slot, then the slot, then the file. The file is
// deleted even when the slot is -1, which clears a table left over or only half made.
void drop_questions_table(int16_t* slot) {
  if (*slot >= 0) {
    (void)remove_images_showing_table(*slot, true);
    (void)storage::release_table(*slot);
  }
  *slot = -1;
  (void)delete_table_by_name(sort_questions_path());
}

void sort_back_to_main() {
  (void)views::view_text("");
  sys::set_interface_mode(kMainMode);
  ui::set_mode_menu(kMainMode);
  if (views::views_state().image_count == 0) (void)ui::return_to_main_menu();
}

// Handles one event and answers -1 while nothing is decided, so callers call it in a loop. A menu
// result other than F10 becomes Esc.
int next_menu_choice() {
  const int key = ui::next_ui_event();
  const sys::EventRecord& e = sys::keyboard_state().current;
  if (key == -1 && e.kind == sys::kEventMessage && e.word[0] == kMessageMenuSelect) return ui::current_choice();
  if (e.kind == ui::kEventUiResult) return e.word[0] == kResultF10 ? kKeyMenu : kKeyEsc;
  if (sys::event_is_cancel()) return kKeyEsc;
  return -1;
}

// Answers 0 or the number of the message to show; *path is written only on 0. The checks on the
// text come before those that need the disk or the open source.
int check_sort_target_name(std::string_view answer, int16_t source, std::string* path) {
  std::string a(answer);
  while (!a.empty() && a.back() == ' ') a.pop_back();
  while (!a.empty() && a.front() == ' ') a.erase(a.begin());
  if (a.empty()) return kMsgSortNoName;
  const std::string_view file = platform::path_file_part(a);
  const size_t dot = file.rfind('.');
  // Without a dot, rfind gives npos and substr takes the whole name as the base.
  const std::string_view base = file.substr(0, dot);
  if (base.size() > size_t(kBaseMax)) return kMsgSortBaseLong;
  if (dot != std::string_view::npos) {
    const std::string_view ext = file.substr(dot + 1);
    if (ext.size() > size_t(kExtensionMax)) return kMsgSortExtensionLong;
    // Comparing three characters takes in the terminating zero, so "db" and "DB" pass while "DBF",
    // "D" and the empty extension of "name." are refused.
    if (::strncasecmp(std::string(ext).c_str(), "DB", 3) != 0) return kMsgSortExtensionGiven;
  }
  if (base.empty()) return kMsgSortBadName;
  for (char c : base)
    if (!valid_name_char(static_cast<unsigned char>(c))) return kMsgSortBadName;
  const std::string full = storage::private_path(a);
  if (full.empty()) return kMsgSortBadName;
  // The directory is what remains of the full path once the file part is cut off its end; it must
  // exist already, as it is not created here.
  const std::string dir(full.substr(0, full.size() - platform::path_file_part(full).size()));
  if (!dir.empty() && !platform::is_directory(dir)) return kMsgSortBadName;
  // A target equal to the source is refused, since replacing it would delete the table about to be
  // sorted.
  const storage::OpenTableEntry* e = storage::open_table_entry(source);
  if (e && same_file(full, e->name)) return kMsgSortOntoItself;
  *path = full;
  return 0;
}

// Answers 0 with the target created, open in s.target and its name locked, or the key that left
// the prompt, with no target lock held. Each failure between returns to the prompt.
int sort_target_prompt() {
  SortModeState& s = st();
  for (;;) {
    std::string answer, path;
    int r = sort_prompt_answer(kTargetHint, &answer);
    if (r == kKeyEsc || r == kKeyMenu) return r;
    if (r == 0) r = check_sort_target_name(answer, s.source, &path);
    if (r != 0) {
      (void)views::view_msg(r);
      continue;
    }
    bool again = false;
    (void)take_target_name(path, &again);
    if (again) continue;
    // The table is opened only if its creation succeeded. When either step fails, the file is
    // deleted while the name is still locked, and the lock goes last.
    if (create_sorted_target(s.source, path) != 0 || storage::open_table_default(path, &s.target) != storage::kOpenOk) {
      s.target = -1;
      (void)delete_table_by_name(path);
      release_target_name();
      continue;
    }
    copy_field_rights(s.source, s.target);
    return 0;
  }
}

// Only prepares the sort: it leaves the source locked and the target ready in the shared state,
// and sort_mode() does the rest once the mode has changed. Esc at a later step gives back the
// source and returns to the table prompt; the menu key ends the command.
int sort_command(int) {
  SortModeState& s = st();
  // Forgets all slots and locks recorded before, so an earlier sort must have given them back by
  // now.
  s = SortModeState{};
  for (;;) {
    std::string name;
    if (!ask_command_table(&name)) return 0;
    s.in_place = false;
    int16_t t = -1;
    if (open_table_locked(name, share::kLetterWrite, kPasswordLeft, &t) != 0) continue;
    s.source = t;
    const int p = storage::ask_table_password(t, storage::kAskPrompt);
    if (p == kKeyEsc || p == kKeyMenu || p < 0) {
      release_source();
      if (p == kKeyEsc) continue;
      return 0;
    }
    // A keyed table gets no choice of place: in_place stays false and it is always sorted into a
    // new table.
    if (!keyed(t)) {
      const int c = sort_menu_choice(kMenuSortWhere);
      if (c == kKeyEsc || c == kKeyMenu) {
        release_source();
        if (c == kKeyEsc) continue;
        return 0;
      }
      if (c == kChoiceSortInPlace && sort_in_place_choice(t, name) != 0) {
        release_source();
        continue;
      }
    }
    if (!s.in_place) {
      const int target = sort_target_prompt();
      if (target != 0) {
        release_source();
        if (target == kKeyEsc) continue;
        return 0;
      }
    } else {
      // Source and target are one slot here, which is why drop_target() tests in_place before it
      // deletes.
      s.target = t;
    }
    ui::reset_ui_levels();
    sys::set_interface_mode(kSortMode);
    return 0;
  }
}

// One alphanumeric field for each source field, under the same name and in the same order;
// sort_form_check() relies on that order to match entries to fields.
std::vector<storage::NewField> sort_form_fields(int16_t source) {
  std::vector<storage::NewField> out;
  if (const storage::OpenTableEntry* e = storage::open_table_entry(source))
    for (const storage::FieldDescriptor& f : e->fields)
      out.push_back({uint8_t(storage::FieldTypeCode::Alpha), uint8_t(kSortEntryWidth), f.name});
  return out;
}

// Passed to fill_in_table_loop() as its check. It reads the form's single record and leaves the
// finished keys in the shared state, where sort_mode() picks them up.
int sort_form_check() {
  SortModeState& s = st();
  const storage::OpenTableEntry* e = storage::open_table_entry(s.source);
  if (!e || s.questions < 0 || storage::goto_record_number(s.questions, 1) != 0) return -1;
  const uint8_t* r = storage::refresh_record_pointer(s.questions);
  if (!r) return -1;
  std::vector<std::string> entries;
  for (size_t i = 0; i < e->fields.size(); ++i) {
    // Every form field is kSortEntryWidth bytes wide, so entry i starts at i times that width. An
    // entry that fills its field has no terminating zero, hence strnlen.
    const char* p = reinterpret_cast<const char*>(r + i * kSortEntryWidth);
    entries.emplace_back(p, strnlen(p, kSortEntryWidth));
  }
  std::string insert;
  const int m = sort_keys_from_entries(*e, entries, &s.keys, &insert);
  // An empty insert tells that the message has no place for a text, as with a position given
  // twice.
  if (m != 0) {
    if (insert.empty()) (void)views::view_msg(m);
    else (void)views::view_msg1(m, insert);
    return m;
  }
  s.key_count = int(s.keys.size());
  return 0;
}

// An entry is a position, with D after it for descending. With four fields and the entries "2",
// "", "1D", "", the keys are the third field descending, the first ascending, then the second and
// fourth ascending. *keys is not touched when an entry is refused.
int sort_keys_from_entries(const storage::OpenTableEntry& e, const std::vector<std::string>& entries,
                           std::vector<storage::SortKey>* keys, std::string* insert) {
  const int n = int(e.fields.size());
  std::vector<int> position(size_t(n), 0);
  std::vector<bool> descending(size_t(n), false);
  // Indexed by position from 1, hence the extra element; -1 marks a position nobody has taken.
  std::vector<int> holder(size_t(n) + 1, -1);
  int highest = 0;
  for (int i = 0; i < n && i < int(entries.size()); ++i) {
    std::string t = entries[size_t(i)];
    while (!t.empty() && t.back() == ' ') t.pop_back();
    size_t at = 0;
    while (at < t.size() && at < size_t(kSortEntryWidth) && std::isdigit(static_cast<unsigned char>(t[at]))) ++at;
    const bool desc = at < t.size() && (t[at] == 'D' || t[at] == 'd');
    const size_t used = at + (desc ? 1 : 0);
    const int pos = at > 0 ? std::stoi(t.substr(0, at)) : 0;
    // Refuses text left over after the number and D, a position above the field count, and a D
    // without a number.
    if (used != t.size() || pos > n || (at == 0 && desc)) {
      *insert = t;
      return kMsgSortBadEntry;
    }
    // A blank entry and "0" both leave the field without a position.
    if (pos == 0) continue;
    if (holder[size_t(pos)] >= 0) {
      insert->clear();
      return kMsgSortPositionTwice;
    }
    holder[size_t(pos)] = i;
    position[size_t(i)] = pos;
    descending[size_t(i)] = desc;
    highest = std::max(highest, pos);
  }
  // Positions must run from 1 without a gap: entries 1 and 3 alone stop here with "2" as the
  // insert.
  for (int p = 1; p <= highest; ++p)
    if (holder[size_t(p)] < 0) {
      *insert = std::to_string(p);
      return kMsgSortPositionMissing;
    }
  keys->clear();
  auto key_of = [&](int i) {
    const storage::FieldDescriptor& f = e.fields[size_t(i)];
    return storage::SortKey{f.type, f.width, f.offset, f.rights, uint8_t(descending[size_t(i)] ? 1 : 0), 0};
  };
  for (int p = 1; p <= highest; ++p) keys->push_back(key_of(holder[size_t(p)]));
  // Fields without a position follow in table order, so records equal in the chosen fields are
  // still ordered by the remaining ones.
  for (int i = 0; i < n; ++i)
    if (position[size_t(i)] == 0) keys->push_back(key_of(i));
  merge_sort_keys(keys);
  return 0;
}

// Only keys whose stored bytes compare as plain bytes may be joined: an
// alphanumeric key compares by the sort order's collation, and the bytes of
// a neighbour joined to it would be collated as text.
void merge_sort_keys(std::vector<storage::SortKey>* keys) {
  auto bytewise = [](const storage::SortKey& k) {
    const storage::FieldTypeCode t = storage::FieldTypeCode(k.type);
    return t == storage::FieldTypeCode::Date || t == storage::FieldTypeCode::Short ||
           t == storage::FieldTypeCode::Currency || t == storage::FieldTypeCode::Number ||
           t == storage::FieldTypeCode::Long;
  };
  std::vector<storage::SortKey> out;
  for (const storage::SortKey& k : *keys) {
    if (!out.empty()) {
      // The keys must be neighbours in sort order and in the record alike. A key at offset 10 of
      // width 8 joins one at offset 18 of width 8 into offset 10, width 16, and a third at 26 can
      // join that. The limit of 255 is what the one-byte width can hold.
      storage::SortKey& last = out.back();
      if (bytewise(last) && bytewise(k) && last.descending == k.descending && last.active == k.active &&
          last.offset + last.width == k.offset && last.width + k.width <= 255) {
        last.width = uint8_t(last.width + k.width);
        continue;
      }
    }
    out.push_back(k);
  }
  *keys = std::move(out);
}

// Goes from the last image to the first, so that a removal doesn't shift the images still to be
// looked at. Query images stay unless through_query is set. Answers how many were removed.
int remove_images_showing_table(int16_t t, bool through_query) {
  views::ViewsState& vs = views::views_state();
  int removed = 0;
  for (int i = vs.image_count - 1; i >= 0; --i) {
    if (vs.images[size_t(i)].table_slot != t) continue;
    if (image_is_query(i) && !through_query) continue;
    (void)remove_image(i);
    ++removed;
  }
  return removed;
}

// Runs the form, the sort and the display of the result, using what sort_command() left in the
// shared state.
void sort_mode() {
  SortModeState& s = st();
  if (s.source < 0) {
    back_to_main();
    return;
  }
  // A questions table still there from before would stand in the way of the new one.
  drop_questions();
  const storage::NewTable spec{sort_form_fields(s.source), 0};
  if (!storage::table_create(questions_path(), spec).ok() ||
      storage::open_table_default(questions_path(), &s.questions) != storage::kOpenOk) {
    s.questions = -1;
    drop_questions();
    release_source();
    drop_target();
    back_to_main();
    return;
  }
  const int r = views::fill_in_table_loop(s.questions, sort_form_check, nullptr);
  // Leaving the form any other way cancels the sort: the form goes, the source is unlocked, and a
  // new target is deleted with its lock.
  if (r != views::kFillInDoIt) {
    (void)views::view_msg(kMsgSortCancelled);
    drop_questions();
    back_to_main();
    release_source();
    drop_target();
    return;
  }
  (void)views::view_msg(kMsgSortRunning);
  // A long sort fetches no event until it ends: the message is sent now.
  platform::screen_present();
  storage::SortRequest rq;
  rq.source = s.source;
  rq.target = s.target;
  rq.in_place = s.in_place;
  rq.keys = s.keys;
  // Memo values need copying only when the records go into another table.
  rq.copy_memo_values = !s.in_place && has_memo_fields(s.source);
  if (s.in_place) (void)remove_images_showing_table(s.source, true);
  else (void)remove_images_showing_table(s.target, true);
  storage::SortResult result;
  const bool sorted = storage::sort_table(rq, &result).ok();
  drop_questions();
  back_to_main();
  if (!sorted) {
    release_source();
    drop_target();
    return;
  }
  // The sorted table is shown as a view shows a table, held with a view's lock.
  if (s.in_place) {
    // The sort reopened the table in a slot of its own.
    const int16_t sorted = result.table;
    // The old slot number no longer stands for the source, so it is forgotten before anything
    // could release it.
    s.source = -1;
    storage::OpenTableEntry* e = storage::open_table_entry(sorted);
    // Copied, because the entry may not be used after release_table(), and the name is still
    // needed to show the table.
    const std::string name = e ? e->name : std::string();
    if (e) (void)share::release_table_lock(e->lock_slot, share::kLetterFull);
    (void)storage::flush_table_header(sorted);
    (void)storage::release_table(sorted);
    if (!name.empty()) (void)views::add_table_image(name);
    return;
  }
  (void)storage::flush_open_table(s.target);
  (void)storage::release_table(s.target);
  // The finished table is no longer ours to drop. Both locks are given back before the image is
  // added; target_path outlives the release, which clears only the flag.
  s.target = -1;
  release_target_name();
  release_source();
  (void)views::add_table_image(s.target_path);
}

}  // namespace modes
