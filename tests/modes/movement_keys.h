// tests/modes/movement_keys.h: the cursor keys' codes and entry routines as
// the movement tests press them.
#pragma once
#include "modes/movement.h"

namespace movement_test {

// Pairs key codes with the routines that handle them, so that a test can list moves as data and
// make each one with `routine(key)`. Keys without an ASCII code are negated PC scan codes, so Up,
// scan code 72, is -72, while Tab is plain 9.
constexpr int kUp = -72, kDown = -80, kLeft = -75, kRight = -77, kPgUp = -73, kPgDn = -81, kHome = -71,
              kEnd = -79, kCtrlLeft = -115, kCtrlRight = -116, kCtrlHome = -119, kCtrlEnd = -117,
              kCtrlPgUp = -132, kCtrlPgDn = -118, kF3 = -61, kF4 = -62, kTab = 9, kShiftTab = -15;

// A key with the entry routine Main mode's key table gives it.
struct KeyCase {
  // Labels the failing case in the tests' trace messages; no move depends on it.
  const char* name;
  // Returns 0 once the key is dealt with, even by a beep; in field view Down's routine hands back
  // -80 unchanged.
  int (*routine)(int);
  int key;
};
// Tab and Shift-Tab take the routines that move the field even while Scroll Lock is on, unlike
// Right and Left.
inline const KeyCase kUpKey{"Up", modes::image_cmd_up, kUp}, kDownKey{"Down", modes::image_cmd_down, kDown},
    kLeftKey{"Left", modes::image_cmd_left, kLeft}, kRightKey{"Right", modes::image_cmd_right, kRight},
    kPgUpKey{"PgUp", modes::image_cmd_page_up, kPgUp}, kPgDnKey{"PgDn", modes::image_cmd_page_down, kPgDn},
    kHomeKey{"Home", modes::image_cmd_home, kHome}, kEndKey{"End", modes::image_cmd_end, kEnd},
    kCtrlLeftKey{"Ctrl-Left", modes::image_cmd_ctrl_left, kCtrlLeft},
    kCtrlRightKey{"Ctrl-Right", modes::image_cmd_ctrl_right, kCtrlRight},
    kCtrlHomeKey{"Ctrl-Home", modes::image_cmd_ctrl_home, kCtrlHome},
    kCtrlEndKey{"Ctrl-End", modes::image_cmd_ctrl_end, kCtrlEnd},
    kCtrlPgUpKey{"Ctrl-PgUp", modes::image_cmd_ctrl_page_up, kCtrlPgUp},
    kCtrlPgDnKey{"Ctrl-PgDn", modes::image_cmd_ctrl_page_down, kCtrlPgDn},
    kTabKey{"Tab", modes::image_cmd_right_no_scroll_lock, kTab},
    kShiftTabKey{"Shift-Tab", modes::image_cmd_left_no_scroll_lock, kShiftTab};

}  // namespace movement_test
