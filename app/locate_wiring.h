// app/locate_wiring.h: fills what the table engine's searches ask of the
// desktop (storage::SearchFormHooks): the linked detail the form view shows,
// whose searches stay within its group, and whether Edit holds undo entries
// for a table, which keeps its indexes out of the searches.
#pragma once

namespace app {

void wire_locate();

}  // namespace app
