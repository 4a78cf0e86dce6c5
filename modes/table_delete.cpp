// modes/table_delete.cpp: tables deleted with their families
// (modes/table_delete.h).
#include "modes/table_delete.h"

namespace modes {

int delete_table_by_name(std::string_view) { return -1; }
int delete_open_table(int16_t) { return -1; }
int delete_temp_work_tables() { return 0; }

}  // namespace modes
