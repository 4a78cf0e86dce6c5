// modes/sort_mode_crosstab.cpp: the crosstab commands (modes/sort_mode.h):
// the fields of the crosstab taken from the current image, by three picks
// or (Alt-X) by their places, and the table tools' build of the crosstab,
// reached through SortModeState.crosstab.
#include <string>

#include "modes/image_removal.h"
#include "modes/modes_state.h"
#include "modes/sort_mode.h"
#include "storage/table_open.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "views/image_desktop.h"
#include "views/views_state.h"

namespace modes {

namespace {

constexpr int kFirstCrosstabChoice = 422;  // 423 gives kind 1 ... 426 kind 4
constexpr int kPickSteps = 3;

CrosstabHooks& hk() { return sort_mode_state().crosstab; }

// The current image's table; -1 after message 321 when there is none.
int16_t crosstab_table() {
  const views::ViewsState& vs = views::views_state();
  if (vs.current_image_index < 0 || vs.current_image_index >= vs.image_count) {
    (void)views::view_msg(kMsgCrosstabNoImage);
    return -1;
  }
  return vs.images[size_t(vs.current_image_index)].table_slot;
}

// Builds the crosstab; a build that fails is the internal error given.
int build(int kind, int16_t table, const int fields[kPickSteps], int internal) {
  ui::reset_ui_levels();
  const int r = ui::call_service(hk().build, kind, table, fields[0], fields[1], fields[2]);
  if (r != 0) ui::ui_internal_error(internal);
  return 0;
}

}  // namespace

int crosstab_pick_step(int step, int* field) {
  *field = 0;
  return ui::call_service(hk().pick_field, step, field);
}

int crosstab_command(int code) {
  const int kind = code - kFirstCrosstabChoice;
  const int16_t table = crosstab_table();
  if (table < 0) return 0;
  int fields[kPickSteps] = {};
  for (int step = 0; step < kPickSteps;) {
    const int r = crosstab_pick_step(step, &fields[step]);
    if (r == kCrosstabPicked) {
      ++step;
    } else if (r == kCrosstabBack) {
      if (step == 0) return 0;
      --step;
    } else {
      return r;  // a key that ends the command is handed back
    }
  }
  return build(kind, table, fields, kInternalCrosstabBuild);
}

int quick_crosstab() {
  const int16_t table = crosstab_table();
  if (table < 0) return 0;
  FieldInfo current;
  const storage::OpenTableEntry* e = storage::open_table_entry(table);
  const int n = e ? int(e->fields.size()) : 0;
  if (!image_current_field_info(views::views_state().current_image_index, &current) || n < 2) {
    (void)views::view_msg(kMsgCrosstabNoImage);
    return 0;
  }
  const int fields[kPickSteps] = {current.field, n - 1, n};
  return build(1, table, fields, kInternalQuickCrosstab);
}

}  // namespace modes
