// system/menu_resource_fuzz.cpp: fuzz preset only. Outside bytes checked as
// a menu resource; one that passes is read item by item and written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "system/menu_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sys::MenuTree tree;
  if (!sys::menu_resource_decode(data, size, &tree).ok()) return 0;
  const std::vector<uint8_t> res(data, data + size);
  for (int t = 0; t < sys::menu_resource_table_count(res); ++t) {
    const int c = sys::menu_resource_item_count(res, t);
    sys::MenuItem it;
    for (int i = 0; i < c; ++i)
      if (!sys::menu_resource_item(res, t, i, &it)) std::abort();  // a checked resource reads whole
  }
  const std::vector<uint8_t> again = sys::menu_resource_encode(tree);
  sys::MenuTree back;
  if (!sys::menu_resource_decode(again.data(), again.size(), &back).ok()) std::abort();
  return 0;
}
