// system/keyboard_disabled.cpp: the keys scripts disable, as a list and a
// state: 0 none, 1 all, 2 the listed ones, 3 all but the listed ones
// (system/keyboard.h).
#include <algorithm>

#include "system/fatal_screen.h"
#include "system/keyboard.h"

namespace sys {

namespace {

KeyboardState& ks() { return keyboard_state(); }

// Codes are stored as 16-bit words, so negative ones are cast before comparing: -5 is looked up as
// 0xFFFB.
bool list_has(int code) {
  const std::vector<uint16_t>& l = ks().disabled;
  return std::find(l.begin(), l.end(), uint16_t(code)) != l.end();
}

// A code already listed, or one arriving when the list is full, is dropped silently.
void list_add(int code) {
  if (!list_has(code) && int(ks().disabled.size()) < kDisabledKeyLimit) ks().disabled.push_back(uint16_t(code));
}

void list_remove(int code) {
  std::vector<uint16_t>& l = ks().disabled;
  auto at = std::find(l.begin(), l.end(), uint16_t(code));
  if (at == l.end()) return;
  l.erase(at);
  // After one erase the code must be gone; finding it again means the no-duplicates rule was
  // broken.
  if (list_has(code)) (void)fatal_error("Duplicated disable key, pelik");
}

// The walk order of every key code: 1 to 255, then 0 to -166.
int walk_code(int i) { return i <= kKeyCodeMax - 1 ? i + 1 : kKeyCodeMax - i; }

}  // namespace

void key_list_clear_enabled() {
  ks().disabled.clear();
  ks().disabled_state = 0;
}

void key_list_clear_disabled() {
  ks().disabled.clear();
  ks().disabled_state = 1;
}

// In state 3 the list holds the keys still allowed, so disabling one takes it off the list.
void disable_key(int code) {
  switch (ks().disabled_state) {
    case 0: ks().disabled_state = 2; list_add(code); break;
    case 2: list_add(code); break;
    case 1: break;
    case 3: list_remove(code); break;
    default: (void)fatal_error("Invalid disable key mode, pelik"); break;
  }
}

void enable_key(int code) {
  switch (ks().disabled_state) {
    case 0: break;
    // From all disabled, the first enabled key turns the list into exceptions: enabling 13 leaves
    // every other key disabled.
    case 1: ks().disabled_state = 3; list_add(code); break;
    case 3: list_add(code); break;
    case 2: list_remove(code); break;
    default: (void)fatal_error("Invalid disable key mode, pelik"); break;
  }
}

int key_is_disabled(int code) {
  switch (ks().disabled_state) {
    // State 1 shares this line because its list is kept empty, so no code is found and each counts
    // as disabled.
    case 1: case 3: return list_has(code) ? 0 : 1;
    case 2: return list_has(code) ? 1 : 0;
    default: return 0;
  }
}

int disabled_key_count() {
  int n = int(ks().disabled.size());
  switch (ks().disabled_state) {
    case 1: return kKeyCodeCount;
    case 2: return n;
    // Two exceptions leave 420 disabled. The sum assumes that listed codes lie within the key code
    // range.
    case 3: return kKeyCodeCount - n;
    default: return 0;
  }
}

void disabled_key_list_expand(std::vector<int16_t>* out) {
  int state = ks().disabled_state;
  if (state == 0) return;
  int limit = disabled_key_count();
  // Index 0 is left for the caller, and a vector that is already larger is not shrunk.
  if (out->size() < size_t(limit) + 1) out->resize(size_t(limit) + 1);
  int written = 0;
  // Two passes as the walk order has two runs; each names its own conflict.
  static const char* const kConflict[] = {"Conflict disable number of keys, pelik",
                                          "Conflict disable number of keys,pelik"};
  for (int i = 0; i < kKeyCodeCount; ++i) {
    // Index 254 gives code 255, 255 gives 0 and 421 gives -166.
    int code = walk_code(i);
    if (!key_is_disabled(code)) continue;
    // The walk can find more keys than were counted, for instance when an exception lies outside
    // the range; stopping here keeps writes inside out.
    if (written >= limit) {
      (void)fatal_error(kConflict[i < kKeyCodeMax ? 0 : 1]);
      return;
    }
    (*out)[size_t(++written)] = int16_t(code);
  }
}

}  // namespace sys
