// vm/whole_text.cpp: whole texts of cells. Long strings (type 31) hold a
// swap-file position and a length in their payload (vm/value_cell.h).
#include "vm/whole_text.h"

#include "vm/swap_file.h"
#include "vm/value_stack.h"
#include "vm/value_text.h"

namespace vm {

bool cell_is_text_class(const ValueCell& c) { return c.type == kTypeText || c.type == kTypeLongString; }

int cell_whole_text(const ValueCell& c, const char* buf, std::string* out) {
  out->clear();
  if (cell_is_blank(c)) return 0;
  if (c.type == kTypeLongString) {
    uint32_t n = cell_get<uint32_t>(c, 4);
    std::string t(n, '\0');
    if (n != 0 && swapfile_read(cell_get<int32_t>(c, 0), t.data(), n) != 0) return 1;
    size_t end = t.find('\0');
    if (end != std::string::npos) t.resize(end);
    *out = std::move(t);
    return 0;
  }
  if (c.type == kTypeText || c.type == kTypeVarName || c.type == kTypeMemo) {
    const char* t = cell_text(c, buf);
    *out = t ? t : "";
    return 0;
  }
  return cell_to_text(c, buf, false, out);
}

}  // namespace vm
