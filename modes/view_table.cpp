// modes/view_table.cpp: viewing a table (modes/view_table.h).
#include "modes/view_table.h"

#include <string>

#include "modes/main_mode.h"
#include "platform/paths.h"
#include "storage/password_check.h"
#include "storage/share/table_locks.h"
#include "storage/table_open.h"
#include "system/window_groups.h"
#include "ui/ui_levels.h"
#include "views/image_desktop.h"
#include "views/image_helpers.h"
#include "vm/input_loop.h"
#include "vm/vm_state.h"

namespace modes {

namespace {

constexpr int kPasswordEsc = 27, kPasswordMenuKey = -68;

bool statements_running() {
  const uint8_t m = vm::vm_state().interp.run_mode;
  return m == vm::kRunStatementsMode || m == vm::kRunExpressionMode;
}

// The 'w' lock goes first and comes off last: the table is held while the
// password is asked, and nothing of it stays when the user gives up.
}  // namespace

void release_table_for_view(int16_t t) { release_table_locked(t, storage::share::kLetterPreventFull); }

void release_table_locked(int16_t t, uint8_t letter) {
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (e) {
    (void)storage::share::release_table_lock(e->lock_slot, letter);
    e->view_lock_state = 0;
  }
  (void)storage::release_table(t);
}

int open_table_for_view(std::string_view name, bool interactive, int16_t* table) {
  return open_table_locked(name, storage::share::kLetterPreventFull, interactive ? kPasswordAsk : kPasswordKnown,
                           table);
}

int open_table_locked(std::string_view name, uint8_t letter, int password, int16_t* table) {
  *table = -1;
  int16_t t = -1;
  const int r = storage::open_table_default(name, &t);
  if (r == storage::kOpenLockRefused) {
    (void)views::view_msg1(kMsgTableLockedBy, std::string(name));
    return -1;
  }
  // A damaged table has told the user already; a missing one has not.
  if (r == storage::kOpenMissingOrInvalid && !platform::path_exists(name) &&
      !platform::path_exists(std::string(name) + ".DB")) {
    (void)views::view_msg1(kMsgNoSuchTable, platform::upper_case(platform::path_base_name(name)));
    return -1;
  }
  if (r != storage::kOpenOk || t < 0) return -1;
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  const std::string shown = views::table_file_name(t, "", 3);
  if (storage::share::place_table_lock(e->lock_slot, letter) != 0) {
    (void)views::view_msg1(kMsgTableLockedBy, shown);
    (void)storage::release_table(t);
    return -1;
  }
  e->view_lock_state = views::kViewLockOfImage;
  if (password == kPasswordLeft) {
    *table = t;
    return 0;
  }
  // While statements run no prompt may come up: a password not given yet
  // refuses the table.
  const bool ask = password == kPasswordAsk && !statements_running();
  const int p = storage::ask_table_password(t, ask ? storage::kAskPrompt : storage::kAskNever);
  if (p == kPasswordEsc || p == kPasswordMenuKey || p < 0) {
    if (!ask) (void)views::view_msg1(kMsgPasswordRefused, shown);
    release_table_locked(t, letter);
    return -1;
  }
  *table = t;
  return 0;
}

int view_table_action() {
  int16_t t = -1;
  // The password is asked unless statements are running (then a password
  // not given yet refuses the table).
  if (open_table_for_view(vm::vm_state().events.event_text, true, &t) != 0) return -1;
  ui::reset_ui_levels();
  sys::set_interface_mode(kMainMode);
  if (views::add_image(t) != views::kAddDone) {
    release_table_for_view(t);
    return -1;
  }
  return 0;
}

}  // namespace modes
