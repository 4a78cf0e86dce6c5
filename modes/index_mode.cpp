// modes/index_mode.cpp: Modify > Index and Index mode (modes/index_mode.h).
// The table is held under the full lock from the prompt until the mode
// ends, whatever way it ends.
#include "modes/index_mode.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "modes/modes_state.h"
#include "modes/sort_mode.h"
#include "modes/sort_mode_internal.h"
#include "modes/view_table.h"
#include "platform/screen.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/share/table_locks.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/cnf.h"
#include "system/window_groups.h"
#include "ui/ui_levels.h"
#include "views/fill_in_table.h"
#include "views/image_desktop.h"

namespace modes {

namespace {

namespace share = storage::share;

constexpr const char* kLabelName = "Index name";
constexpr int kTextIndexing = 58;  // the numbered text shown while an index is built
constexpr const char* kMaintainedName = "Maintained";
constexpr const char* kCaseName = "Case-sensitive";
constexpr int kMaintainedOffset = kIndexLabelWidth, kCaseOffset = kIndexLabelWidth + kIndexFlagWidth,
              kEntriesOffset = kIndexLabelWidth + 2 * kIndexFlagWidth;

IndexModeState& st() { return index_mode_state(); }

std::string text_at(const uint8_t* r, int offset, int width) {
  const char* p = reinterpret_cast<const char*>(r + offset);
  std::string t(p, strnlen(p, size_t(width)));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  return t;
}

bool yes(const std::string& t) { return !t.empty() && (t[0] == 'Y' || t[0] == 'y'); }

bool keyed(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  return e && e->header.size() > storage::kHdrKeyFields + 1 && storage::hdr_u16(e->header.data(), storage::kHdrKeyFields) > 0;
}

bool read_answers(IndexAnswers* a) {
  const IndexModeState& s = st();
  const storage::OpenTableEntry* e = storage::open_table_entry(s.table);
  if (!e || s.questions < 0 || storage::goto_record_number(s.questions, 1) != 0) return false;
  const uint8_t* r = storage::refresh_record_pointer(s.questions);
  if (!r) return false;
  a->label = text_at(r, 0, kIndexLabelWidth);
  a->maintained = yes(text_at(r, kMaintainedOffset, kIndexFlagWidth));
  a->case_flag = yes(text_at(r, kCaseOffset, kIndexFlagWidth));
  a->entries.clear();
  for (size_t i = 0; i < e->fields.size(); ++i)
    a->entries.push_back(text_at(r, kEntriesOffset + int(i) * kIndexEntryWidth, kIndexEntryWidth));
  return true;
}

// The fields in position order (numbers from 1); false when the positions
// 1..n are not held once each.
// The fields by position, or false with *missing the first position of
// 1..n (n the entries filled in) that no entry holds alone: with n entries
// over n positions, a position held twice or an entry that is no position
// always leaves one of them empty.
bool fields_in_order(const IndexAnswers& a, std::vector<uint8_t>* fields, int* missing = nullptr) {
  std::vector<int> holder(a.entries.size() + 1, 0);
  int used = 0;
  bool once_each = true;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const std::string& t = a.entries[i];
    if (t.empty()) continue;
    ++used;
    const bool digits = t.size() <= 4 && std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(uint8_t(c)); });
    const size_t p = digits ? size_t(std::stoi(t)) : 0;
    if (p < 1 || p >= holder.size() || holder[p] != 0) {
      once_each = false;
      continue;
    }
    holder[p] = int(i) + 1;
  }
  fields->clear();
  for (int p = 1; p <= used; ++p) {
    if (holder[size_t(p)] == 0) {
      if (missing) *missing = p;
      return false;
    }
    fields->push_back(uint8_t(holder[size_t(p)]));
  }
  return once_each;
}

void release_table_of_mode() {
  IndexModeState& s = st();
  if (s.table >= 0 && s.locked) release_table_locked(s.table, share::kLetterFull);
  s.table = -1;
  s.locked = false;
}

}  // namespace

IndexModeState& index_mode_state() { return modes_state().index; }

int modify_index_command(int) {
  IndexModeState& s = st();
  s = IndexModeState{};
  for (;;) {
    std::string name;
    if (!ask_command_table(&name)) return 0;
    int16_t t = -1;
    if (open_table_locked(name, share::kLetterFull, kPasswordAsk, &t) != 0) continue;
    s.table = t;
    s.table_name = name;
    s.locked = true;
    ui::reset_ui_levels();
    sys::set_interface_mode(kIndexMode);
    return 0;
  }
}

int16_t index_form_create(int16_t table) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) return -1;
  storage::NewTable spec;
  const uint8_t alpha = uint8_t(storage::FieldTypeCode::Alpha);
  spec.fields.push_back({alpha, uint8_t(kIndexLabelWidth), kLabelName});
  spec.fields.push_back({alpha, uint8_t(kIndexFlagWidth), kMaintainedName});
  spec.fields.push_back({alpha, uint8_t(kIndexFlagWidth), kCaseName});
  for (const storage::FieldDescriptor& f : e->fields) spec.fields.push_back({alpha, uint8_t(kIndexEntryWidth), f.name});
  int16_t q = -1;
  drop_questions_table(&q);
  if (!storage::table_create(sort_questions_path(), spec).ok() ||
      storage::open_table_default(sort_questions_path(), &q) != storage::kOpenOk)
    return -1;
  return q;
}

namespace {

// The label an index is made under: a one-field index is known by its
// field's name when it is case-sensitive, and takes that name too when no
// label was given (an index without a label could not be made nor named).
std::string index_label(int16_t table, const IndexAnswers& a, const std::vector<uint8_t>& fields) {
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e || fields.size() != 1 || fields[0] < 1 || fields[0] > e->fields.size()) return a.label;
  return a.case_flag || a.label.empty() ? std::string(e->fields[fields[0] - 1u].name) : a.label;
}

}  // namespace

int index_answers_check(int16_t table, const IndexAnswers& a, std::string* insert) {
  if (a.maintained && !keyed(table)) return kMsgIndexNeedsKey;
  int filled = 0;
  for (const std::string& t : a.entries) filled += t.empty() ? 0 : 1;
  if (filled == 0) return kMsgIndexNoFields;
  std::vector<uint8_t> fields;
  int missing = 0;
  if (!fields_in_order(a, &fields, &missing)) {
    if (insert) *insert = std::to_string(missing);
    return kMsgSortPositionMissing;
  }
  if (fields.size() > 1 && a.label.empty()) return kMsgIndexNeedsLabel;
  const std::string label = index_label(table, a, fields);
  storage::IndexDescriptor* found = nullptr;
  const int dup =
      storage::find_duplicate_index(table, label.c_str(), int(fields.size()), fields.data(), a.case_flag, &found);
  if (dup == storage::kSameLabel) return kMsgIndexSameLabel;
  if (dup == storage::kSameFields) return kMsgIndexSameFields;
  return 0;
}

int index_form_check() {
  IndexAnswers a;
  if (!read_answers(&a)) return -1;
  std::string insert;
  const int m = index_answers_check(st().table, a, &insert);
  if (m != 0) (void)(insert.empty() ? views::view_msg(m) : views::view_msg1(m, insert));
  return m;
}

int index_build_from(int16_t table, const IndexAnswers& a) {
  storage::NewIndex ix;
  if (!fields_in_order(a, &ix.fields)) return -1;
  ix.maintained = a.maintained;
  ix.case_insensitive = !a.case_flag;
  ix.label = index_label(table, a, ix.fields);
  int16_t x = -1, y = -1;
  return storage::build_secondary_index(table, ix, false, &x, &y) == storage::kBuildDone ? 0 : -1;
}

int index_build() {
  IndexAnswers a;
  if (!read_answers(&a)) return -1;
  // The build fetches no event until it ends: its message is sent now.
  (void)views::view_text(sys::numbered_text(kTextIndexing));
  platform::screen_present();
  return index_build_from(st().table, a);
}

void index_mode() {
  IndexModeState& s = st();
  if (s.table < 0) {
    sort_back_to_main();
    return;
  }
  s.questions = index_form_create(s.table);
  if (s.questions >= 0 && views::fill_in_table_loop(s.questions, index_form_check, nullptr) == views::kFillInDoIt)
    (void)index_build();
  drop_questions_table(&s.questions);
  sort_back_to_main();
  release_table_of_mode();
}

}  // namespace modes
