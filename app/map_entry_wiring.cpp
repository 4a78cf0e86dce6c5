// app/map_entry_wiring.cpp: multi-table entry's hooks (app/map_entry_wiring.h).
#include "app/map_entry_wiring.h"

#include "modes/image_removal.h"
#include "modes/main_menu.h"
#include "modes/map_entry.h"
#include "modes/modes_state.h"
#include "modes/table_delete.h"
#include "modes/undo_log.h"
#include "tools/data_entry.h"
#include "tools/map_records.h"
#include "tools/operation.h"
#include "tools/table_creation.h"
#include "tools/tools_menu.h"
#include "tools/tools_state.h"
#include "views/image_desktop.h"

namespace app {

const char* const kMapEntrySeams[] = {
    "qbe_submit_forms",             // the query engine: the query forms submitted in check mode
    "map_tables_from_query_forms",  // ... the map and source tables made from the forms' marks
    "post_single_table_entry",      // the table tools: DataEntry's posting of one entry table
};
const int kMapEntrySeamCount = int(sizeof kMapEntrySeams / sizeof kMapEntrySeams[0]);

namespace {

// The query engine is not there to accept any form.
constexpr int kQueryRefused = -1;

int16_t create_table_like(std::string_view path, int16_t t) {
  int16_t out = -1;
  return tools::create_table_file(path, tools::fields_of_table(t), 0, &out) == tools::kCreateDone ? out
                                                                                                 : int16_t(-1);
}

}  // namespace

void wire_map_entry() {
  modes::MapEntryHooks& h = modes::modes_state().map_entry.hooks;
  h.create_temp_like_table = tools::create_temp_like_table;
  h.create_table_like = create_table_like;
  h.add_entry_table_image = tools::add_entry_table_image;
  h.map_target_table_path = tools::map_target_table_path;
  h.find_field_by_name = tools::find_field_by_name;
  h.record_field_text = tools::record_field_text;
  h.map_field_positions = tools::map_field_positions;
  h.map_entry_record = tools::map_entry_record;
  h.target_key_exists = tools::target_key_exists;
  h.copy_mapped_memos = tools::copy_mapped_memos;
  h.write_target_record = tools::write_target_record;
  h.qbe_submit_forms = [](int) { return kQueryRefused; };
  h.map_tables_from_query_forms = [](std::string_view, std::string_view) { return -1; };

  modes::MainMenuHooks& menu = modes::main_menu_hooks();
  menu.tools_menu = tools::dispatch_tools_menu;
  menu.table_step_prompt = tools::command_table_prompt;
}

}  // namespace app
