// app/locate_wiring.cpp: the searches' desktop hooks (app/locate_wiring.h).
#include "app/locate_wiring.h"

#include "modes/undo_log.h"
#include "storage/storage_state.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/images.h"
#include "views/views_state.h"

namespace app {

void wire_locate() {
  storage::SearchFormHooks& h = storage::storage_state().indexes.form;
  h.linked_detail = [](int16_t* table, int32_t* first, int32_t* count) {
    const views::FormInstance* f = views::views_state().form_view_flag ? views::form_view_state().active_form : nullptr;
    if (!f || f->detail_number == 0 || f->link_count == 0) return false;
    *table = f->table;
    *first = f->group_first;
    *count = f->group_count;
    return true;
  };
  h.has_undo_entries = [](int16_t table) { return modes::has_undo_entries(table) != 0; };
  // An index that goes away is one no image may go on reading through.
  storage::IndexImageHooks& images = storage::storage_state().indexes.images;
  images.drop_index_link = views::image_drop_index_link;
  images.index_in_use = views::index_in_use_by_image;
}

}  // namespace app
