// modes/structure_checks.cpp: the structure table's type text and the name
// typed over a row in Restructure (modes/structure_checks.h).
#include "modes/structure_checks.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "modes/modes_state.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "ui/ui_state.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes {

namespace {

constexpr int kAlphaWidthMax = 255;
constexpr int kMemoWidthMax = 240;

int refuse(int n) {
  (void)ui::ui_state().hooks.show_msg(n);
  return -1;
}

// The width after the letter: 1 to limit, else 0 (digits only; a number too
// long to hold is out of range all the same).
int width_of(std::string_view digits, int limit) {
  if (digits.empty() || digits.size() > 4) return 0;
  int n = 0;
  for (char c : digits) {
    if (!std::isdigit(uint8_t(c))) return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= limit ? n : 0;
}

// Names compared as the structure table holds them: NUL-padded, without
// regard to case.
bool same_name(const uint8_t* a, const uint8_t* b, size_t n) {
  return strncasecmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), n) == 0;
}

// The name as the record holds it: NUL-padded to its 25 bytes.
std::array<uint8_t, kStructNameBytes> padded_name(std::string_view name) {
  std::array<uint8_t, kStructNameBytes> out{};
  std::memcpy(out.data(), name.data(), std::min(name.size(), out.size()));
  return out;
}

// The first other record (from 1) whose name is name; 0 when none.
int32_t record_named(int16_t table, const uint8_t* name, int32_t current) {
  int32_t n = 1;
  for (int r = storage::first_record(table); r == storage::kMoveDone; r = storage::next_record(table), ++n) {
    const uint8_t* rec = storage::refresh_record_pointer(table);
    if (!rec || n == current) continue;
    if (std::all_of(rec, rec + kStructRowKeptBytes, [](uint8_t c) { return c == 0; })) continue;
    if (same_name(rec, name, kStructNameBytes)) return n;
  }
  return 0;
}

// A former field's entry of the name list takes the new name.
void rename_former_field(const uint8_t* old_name, const std::array<uint8_t, kStructNameBytes>& name) {
  for (std::array<char, kRestructureNameEntry>& entry : restructure_names().names) {
    if (!same_name(reinterpret_cast<const uint8_t*>(entry.data()), old_name, kStructNameBytes)) continue;
    entry.fill(0);
    std::memcpy(entry.data(), name.data(), name.size());
    return;
  }
}

int last_image() { return views::views_state().image_count - 1; }

}  // namespace

RestructureNameList& restructure_names() { return modes_state().restructure_names; }

int check_structure_type_text(std::string_view text) {
  if (text.empty()) return refuse(kMsgNotAFieldType);
  const std::string_view rest = text.substr(1);
  switch (std::toupper(uint8_t(text[0]))) {
    case '$':
    case 'D':
    case 'N':
    case 'S': return 0;
    case 'A':
      if (rest.empty()) return refuse(kMsgAlphaNeedsWidth);
      return width_of(rest, kAlphaWidthMax) ? 0 : refuse(kMsgAlphaWidthRange);
    case 'M':
      if (rest.empty()) return refuse(kMsgMemoNeedsWidth);
      if (rest.find('*') != std::string_view::npos) return refuse(kMsgMemoNoStar);
      return width_of(rest, kMemoWidthMax) ? 0 : refuse(kMsgMemoWidthRange);
    default: return refuse(kMsgNotAFieldType);
  }
}

int restructure_name_field(int16_t table, std::string_view name) {
  storage::OpenTableEntry* e = storage::open_table_entry(table);
  if (!e) return -1;
  const int32_t current = e->record_number;
  const std::array<uint8_t, kStructNameBytes> typed = padded_name(name);
  const int32_t other = record_named(table, typed.data(), current);

  if (other == 0) {
    if (storage::goto_record_number(table, current) != storage::kMoveDone) return -1;
    uint8_t* rec = storage::refresh_record_pointer(table);
    if (!rec) return -1;
    rename_former_field(rec, typed);
    std::memcpy(rec, typed.data(), typed.size());
    return storage::note_record_update(table) < 0 ? -1 : 0;
  }

  // The field of that name moves to the current row: its row goes, and the
  // current row takes its name and type.
  if (storage::goto_record_number(table, other) != storage::kMoveDone) return -1;
  const uint8_t* moved = storage::refresh_record_pointer(table);
  if (!moved) return -1;
  uint8_t kept[kStructRowKeptBytes];
  std::memcpy(kept, moved, sizeof kept);
  if (storage::delete_record(table) < 0) return -1;
  const int32_t now = other < current ? current - 1 : current;
  if (storage::goto_record_number(table, now) != storage::kMoveDone) return -1;
  views::ViewsState& vs = views::views_state();
  const int image = last_image();
  if (image >= 0 && size_t(image) < vs.images.size()) vs.images[size_t(image)].current_record = now;
  uint8_t* rec = storage::refresh_record_pointer(table);
  if (!rec) return -1;
  std::memcpy(rec, kept, sizeof kept);
  if (storage::note_record_update(table) < 0) return -1;
  const std::string shown(reinterpret_cast<const char*>(kept), strnlen(reinterpret_cast<const char*>(kept), kStructNameBytes));
  (void)ui::ui_state().hooks.show_message(std::string(kTextMovingField) + shown + kTextMovingFieldEnd);
  if (image >= 0) {
    views::redraw_image(image);
    views::update_image_view(image);
  }
  return 0;
}

}  // namespace modes
