// modes/housekeeping.cpp: closing the tables at shutdown.
#include "modes/housekeeping.h"

#include "modes/modes_state.h"
#include "system/startup.h"

namespace modes {

int kaHouseKeeping() {
  const TableCloseOps& ops = modes_state().close_ops;
  const int failed = ops.close_all_tables ? ops.close_all_tables() : 0;
  if (failed != 0) sys::shutdown(false, false, sys::kExitFailure);
  return 0;
}

}  // namespace modes
