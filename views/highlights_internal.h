// views/highlights_internal.h: what the highlights and the mouse's hit tests
// of forms read of a form file's pages (layout: views/form_file.h).
#pragma once
#include <cstdint>
#include <vector>

#include "views/form_instances.h"

namespace views {

// One place of a page as the highlight and the hit test see it.
struct FormPlaceView {
  int row = 0, first_column = 0, last_column = 0, lines = 1;
  uint8_t attr = 0;   // the colour attribute of the place
  int entry = 0;      // the field entry (from 1) of a data place; 0 a calculated place
};
// The places of page (from 1) in file order; empty for a page the form lacks.
std::vector<FormPlaceView> form_page_places(const FormInstance& f, int page);

// The multi-record region (layout bytes 46 to 50).
struct FormRegion {
  int slots = 0;  // below 2: one record
  int first_row = 0, first_column = 0, last_row = 0, last_column = 0;
  int height = 1;
};
FormRegion form_region(const FormInstance& f);

}  // namespace views
