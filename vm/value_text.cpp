// vm/value_text.cpp: values as text. A date takes the date-format setting's
// style, trimmed; numbers take their general forms (vm/number_text.h), which
// no locale touches.
#include "vm/value_text.h"

#include <charconv>
#include <cstring>

#include "vm/format_date.h"
#include "vm/number_text.h"
#include "vm/swap_file.h"
#include "vm/value_stack.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

// Turns cells and raw native values into text. cell_to_text deals with blanks, texts and long
// strings itself and passes other types' payloads to typed_value_to_text, which picks a form by
// type. Long strings are read from the swap file, at most 255 bytes and only up to the first NUL;
// a failed read gives an empty text, not an error.
std::string long_string_head(int32_t pos, uint32_t length) {
  uint32_t n = length < 255 ? length : 255;
  std::string t(n, '\0');
  if (swapfile_read(pos, t.data(), n) != 0) return {};
  t.resize(std::strlen(t.c_str()));
  return t;
}

}  // namespace

const char* logical_to_text(int style, bool v) {
  if (style == 2) return v ? "On" : "Off";
  if (style == 1) return v ? "Yes" : "No";
  return v ? "True" : "False";
}

int typed_value_to_text(uint16_t type, const void* raw, bool blank, std::string* out) {
  out->clear();
  // A blank returns before raw is read, whatever the type.
  if (blank) return 0;
  const uint8_t* r = static_cast<const uint8_t*>(raw);
  switch (type) {
    case kTypeText:
    case kTypeVarName: *out = static_cast<const char*>(raw); return 0;
    case kTypeDate: {
      int32_t d;
      std::memcpy(&d, r, 4);
      // Any failure of the date conversion is reduced to 1, without a message from here.
      return date_to_text_trimmed(d, out, vm_state().format.date_format_setting) == 0 ? 0 : 1;
    }
    case kTypeShort: {
      int16_t v;
      std::memcpy(&v, r, 2);
      short_to_text(v, out);
      return 0;
    }
    case kTypeCurrency:
    case kTypeNumber: {
      double v;
      std::memcpy(&v, r, 8);
      if (type == kTypeCurrency) currency_to_text_general(v, out); else number_to_text_general(v, out);
      return 0;
    }
    case kTypeLogical: {
      int16_t v;
      // Two bytes are read, so a raw logical must be supplied at its full stored width.
      std::memcpy(&v, r, 2);
      *out = logical_to_text(0, v != 0);
      return 0;
    }
    case kTypeLongString: {
      int32_t pos;
      uint32_t len;
      std::memcpy(&pos, r, 4);
      std::memcpy(&len, r + 4, 4);
      *out = long_string_head(pos, len);
      return 0;
    }
    default: vm_message(458); return 1;
  }
}

int cell_to_text(const ValueCell& c, const char* buf, bool cut, std::string* out) {
  out->clear();
  if (cell_is_blank(c)) return 0;
  switch (c.type) {
    case kTypeText:
    case kTypeVarName:
    case kTypeMemo: {
      const char* t = cell_text(c, buf);
      *out = t ? t : "";
      if (cut && out->size() > 255) out->resize(255);
      return 0;
    }
    case kTypeLongString:
      if (cut) {
        *out = long_string_head(cell_get<int32_t>(c, 0), cell_get<uint32_t>(c, 4));
      } else {
        // Uncut, the result is the raw 12-byte triple of position, length and slack, not
        // characters. It may contain NULs, so callers must go by the string's size.
        out->assign(reinterpret_cast<const char*>(c.payload), 12);
      }
      return 0;
    // Blanks were answered above, so the payload always holds a value here.
    default: return typed_value_to_text(c.type, c.payload, false, out);
  }
}

}  // namespace vm
