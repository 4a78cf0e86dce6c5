// tests/support/fresh_state.cpp: resetting every state record between tests.
#include "tests/support/fresh_state.h"

#include "builtins/builtins_state.h"
#include "modes/modes_state.h"
#include "platform/platform_state.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "tools/tools_state.h"
#include "ui/ui_state.h"
#include "views/views_state.h"

namespace test_support {

void reset_all_states() {
  sys::cnf_close();  // it holds a descriptor besides its record
  platform::platform_reset_for_tests();
  sys::system_reset_for_tests();
  modes::modes_reset_for_tests();
  tools::tools_reset_for_tests();
  ui::ui_reset_for_tests();
  views::views_reset_for_tests();
  builtins::builtins_reset_for_tests();
}

}  // namespace test_support
