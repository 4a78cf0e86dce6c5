// vm/event_dynarray.cpp: an event handed to a script as a dynarray
// (event_record_to_dynarray, vm/script_events.h). The element names and
// values by event kind:
//   mouse    BUTTONS (LEFT, RIGHT, BOTH, NONE), DOUBLECLICK, ROW, COL,
//            ACTION (DOWN, UP, MOVE, AUTO), TYPE "MOUSE"
//   key      SCANCODE, KEYCODE, TYPE "KEY"
//   message  KEYCODE and SCANCODE (menu key), MESSAGE (CLOSE, MAXIMIZE,
//            NEXT, MENUSELECT, MENUKEY), MENUTAG (menu select), TYPE "MESSAGE"
//   idle     TYPE "IDLE"
// Keys are stored without regard to case, as every dynarray's are. The
// shift-state elements belong to the built-in commands and are not added.
#include <string>

#include "vm/arrays.h"
#include "vm/script_events.h"
#include "vm/value_cell.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr int kErrBadKind = 40, kErrBadAction = 41, kErrBadMessage = 42;
constexpr uint16_t kMenuSelect = 3, kMenuKey = 4;

struct Filler {
  std::string_view name;
  int16_t level;
  bool failed = false;
  void text(std::string_view key, std::string_view value) {
    const std::string v(value);
    failed |= dynarray_set_element(name, key, level, kTypeText, v.c_str(), false) != 0;
  }
  void shrt(std::string_view key, int16_t value) {
    failed |= dynarray_set_element(name, key, level, kTypeShort, &value, false) != 0;
  }
  void logical(std::string_view key, bool value) {
    const int16_t v = value ? 1 : 0;
    failed |= dynarray_set_element(name, key, level, kTypeLogical, &v, false) != 0;
  }
};

std::string_view buttons_name(uint16_t b) {
  switch (b) {
    case 1: return "LEFT";
    case 2: return "RIGHT";
    case 3: return "BOTH";
    default: return "NONE";
  }
}

}  // namespace

std::string_view event_kind_name(uint8_t kind) {
  switch (kind) {
    case sys::kEventMouse: return "MOUSE";
    case sys::kEventKey: return "KEY";
    case sys::kEventMessage: return "MESSAGE";
    case sys::kEventIdle: return "IDLE";
    default: vm_internal_error(32000 + kErrBadKind); return {};
  }
}

int event_record_to_dynarray(std::string_view name, int16_t level, const sys::EventRecord& e) {
  if (e.kind > sys::kEventIdle) return 0;
  if (dynarray_create(name, level) != 0) return 1;
  Filler f{name, level};
  switch (e.kind) {
    case sys::kEventMouse: {
      static constexpr std::string_view kActions[] = {"DOWN", "UP", "MOVE", "AUTO", "MOVE"};
      f.text("BUTTONS", buttons_name(e.word[3]));
      f.logical("DOUBLECLICK", e.word[4] == 2);
      f.shrt("ROW", static_cast<int16_t>(e.word[2]));
      f.shrt("COL", static_cast<int16_t>(e.word[1]));
      if (e.word[0] < std::size(kActions)) f.text("ACTION", kActions[e.word[0]]);
      else vm_internal_error(32000 + kErrBadAction);
      break;
    }
    case sys::kEventKey:
      f.shrt("SCANCODE", static_cast<int16_t>(e.word[0] >> 8));
      f.shrt("KEYCODE", static_cast<int16_t>(e.word[1]));
      break;
    case sys::kEventMessage: {
      static constexpr std::string_view kMessages[] = {"CLOSE", "MAXIMIZE", "NEXT", "MENUSELECT", "MENUKEY"};
      if (e.word[0] == kMenuKey) {
        f.shrt("KEYCODE", static_cast<int16_t>(e.word[4]));
        f.shrt("SCANCODE", static_cast<int16_t>(e.word[3]));
      }
      if (e.word[0] < std::size(kMessages)) f.text("MESSAGE", kMessages[e.word[0]]);
      else vm_internal_error(32000 + kErrBadMessage);
      if (e.word[0] == kMenuSelect) f.text("MENUTAG", sys::event_text(e.text));
      break;
    }
    default: break;
  }
  f.text("TYPE", event_kind_name(e.kind));
  return f.failed ? 1 : 0;
}

}  // namespace vm
