// tests/modes/coedit_form_support.h: a master form of image 0 with one
// detail of image 1 linked one-to-many on its first field, as the form
// view sets them up, for the CoEdit tests of detail records.
#pragma once
#include <cstdint>

#include "views/form_instances.h"
#include "views/views_state.h"

namespace modes_test {

// The form shows image 0's table (master) on record 1; its detail is image
// 1's table, whose Id takes the master's Id. The form is image 0's.
inline views::FormInstance& link_one_to_many(views::FormInstance& form) {
  views::ViewsState& vs = views::views_state();
  form.table = vs.images[0].table_slot;
  form.image = 0;
  form.current_record = 1;
  form.details.emplace_back();
  views::FormInstance& d = form.details[0];
  d.table = vs.images[1].table_slot;
  d.image = 1;
  d.detail_number = 1;
  d.link_count = 1;
  d.link_kind = views::kLinkOneToMany;
  d.link_map = {1, 0, 0};
  form.detail_count = 1;
  vs.images[0].form = &form;
  vs.form_view_flag = 1;
  return d;
}

}  // namespace modes_test
