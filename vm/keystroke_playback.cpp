// vm/keystroke_playback.cpp: run mode 4 over the keystroke list
// (vm/keystroke_playback.h).
//
// A control character in a printer string is played as "\" and its code in
// three digits. The digits wait in a small queue of their own ahead of the
// rest of the list instead of moving the list on inside its fixed buffer,
// so a long list cannot overflow it.
#include "vm/keystroke_playback.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "system/system_state.h"
#include "vm/code_heap.h"
#include "vm/desktop_seam.h"
#include "vm/expr_internal.h"
#include "vm/input_loop.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr uint8_t kRequestKey = 1, kRequestCommand = 5;
constexpr int16_t kCommandPickChoice = 30;
constexpr int16_t kKeyEnter = 13, kKeyBackslash = '\\';
constexpr uint8_t kMainMode = 128;
constexpr int kMsgInFieldView = 255;

KeystrokeState& ks() { return vm_state().keys; }

bool play_key(int16_t code) { return desktop_request(kRequestKey, code) != 0; }

void finish() {
  KeystrokeState& k = ks();
  k.playing = false;
  k.list.clear();
  k.at = 0;
  k.pending.clear();
  set_run_mode(kRunStatementsMode);
}

}  // namespace

bool keystrokes_begin(std::span<const uint8_t> list) {
  KeystrokeState& k = ks();
  const size_t capacity = k.capacity ? k.capacity : kKeystrokeDefault;
  if (list.size() > capacity) return false;
  k.list.assign(list.begin(), list.end());
  k.at = 0;
  k.pending.clear();
  k.playing = true;
  sys::system_state().messages.script_keystroke_playback = true;
  set_run_mode(kRunPlayback);
  return true;
}

void keystrokes_escape_controls(bool on) { ks().escape_controls = on; }
bool keystrokes_playing() { return ks().playing; }

bool keystroke_playback_step() {
  KeystrokeState& k = ks();
  if (!k.pending.empty()) {
    const char c = k.pending.front();
    k.pending.erase(0, 1);
    return play_key(static_cast<uint8_t>(c));
  }
  if (k.at >= k.list.size() || sys::system_state().messages.stop_request) {
    sys::system_state().messages.script_keystroke_playback = false;
    finish();
    return false;
  }
  const uint8_t b = k.list[k.at];
  if (b != 0) {
    ++k.at;
    if (k.escape_controls && b < 32) {
      char digits[4];
      std::snprintf(digits, sizeof digits, "%03u", unsigned(b));
      k.pending = digits;
      return play_key(kKeyBackslash);
    }
    return play_key(b);
  }
  if (k.at + 3 > k.list.size()) {  // a key code cut short: nothing more to play
    k.at = k.list.size();
    return false;
  }
  const int16_t code = static_cast<int16_t>(k.list[k.at + 1] | k.list[k.at + 2] << 8);
  k.at += 3;
  if (code != 0) return play_key(code);
  // A text: its end is its NUL, or the end of the list.
  const auto begin = k.list.begin() + static_cast<long>(k.at);
  const auto nul = std::find(begin, k.list.end(), uint8_t{0});
  const std::string text(begin, nul);
  const VmDesktopOps* d = vm_state().desktop;
  if (d && d->picklist_has_focus && d->picklist_has_focus()) {
    k.at = static_cast<size_t>(nul - k.list.begin()) + (nul == k.list.end() ? 0 : 1);
    const int item = d->picklist_find_item ? d->picklist_find_item(text) : 0;
    if (item <= 0) {
      vm_message(kMsgNotInPickList);
      return false;
    }
    ScriptRequest& r = vm_state().request;
    r = ScriptRequest{};
    r.kind = kRequestCommand;
    r.code = kCommandPickChoice;
    r.record = item - 1;
    return true;
  }
  if (nul != k.list.end()) *nul = static_cast<uint8_t>(kKeyEnter);
  return false;
}

int refuse_outside_main_mode() {
  if (sys::system_state().startup.interface_mode != kMainMode) {
    vm_message(kMsgNotInPickList);
    return 1;
  }
  if (vm_state().format.field_view_active) {
    vm_message(kMsgInFieldView);
    return 1;
  }
  return 0;
}

int exit_by_keystrokes(uint8_t, const uint8_t*, size_t) {
  if (refuse_outside_main_mode()) return 0;
  static constexpr uint8_t kExitKeys[] = {'e', 'y'};  // the main menu's Exit, then Yes
  return keystrokes_begin(kExitKeys) ? 1 : 0;
}

int play_compiled_keystrokes(uint8_t, const uint8_t* operands, size_t) {
  const uint32_t n = operands[0];
  uint32_t& ip = vm_state().code.code_ip;
  const uint32_t from = ip;
  const uint32_t take = std::min<uint32_t>(n, code_limit() - from);
  ip = from + take;
  (void)keystrokes_begin({heap_ptr(from), take});
  return 0;
}

}  // namespace vm
