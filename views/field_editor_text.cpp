// views/field_editor_text.cpp: the field editor's text helpers: word wrap of
// long fields (also the form views' and reports' wrapped values), the
// example elements of query forms and the characters that can be typed.
#include <algorithm>
#include <string>

#include "views/field_editor.h"

namespace views {

// 1. Take n = min(remaining, width). 2. A newline ends the line after it.
// 3. With more text to come, break after the nearest blank left of the
// last cell, else after a hyphen, else at width; a line whose last cell is
// a blank followed by a word takes the whole width. 4. Pad with blanks.
int word_wrap_line(const char* text, int remaining, std::string* line, int width) {
  const int n = std::max(0, std::min(remaining, width));
  int taken = n;
  bool newline = false;
  for (int i = 0; i < n; ++i)
    if (text[i] == '\n') {
      taken = i + 1;
      newline = true;
      break;
    }
  if (!newline && width > 0 && width < remaining) {
    const bool last_blank = text[width - 1] == ' ', next_blank = text[width] == ' ';
    if (last_blank && !next_blank) {
      taken = width;
    } else {
      int from = width - 2;
      if (last_blank && next_blank) {
        from = width - 1;  // over the blanks at the line's end first
        while (from >= 0 && text[from] == ' ') --from;
      }
      int hyphen = -1, blank = -1;
      for (int i = from; i >= 0 && blank < 0; --i) {
        if (text[i] == ' ') blank = i;
        else if (text[i] == '-' && hyphen < 0) hyphen = i;
      }
      taken = blank >= 0 ? blank + 1 : hyphen >= 0 ? hyphen + 1 : width;
    }
  }
  if (line) {
    line->assign(text, size_t(taken));
    if (newline) line->back() = ' ';
    if (int(line->size()) < width) line->append(size_t(width - int(line->size())), ' ');
  }
  return taken;
}

bool text_fits_wrapped(std::string_view text, int width, int lines) {
  if (width <= 0) return text.empty();
  int at = 0, used = 0;
  const int length = int(text.size());
  while (at < length) {
    if (++used > lines) return false;
    at += word_wrap_line(text.data() + at, length - at, nullptr, width);
  }
  return true;
}

bool is_example_char(uint8_t c) { return (c >= 176 && c <= 218) || (c >= 1 && c <= 26); }

uint8_t drawing_char_to_letter(uint8_t c) {
  if (c >= 176 && c <= 218) return uint8_t(c - 128);
  if (c >= 1 && c <= 26) return uint8_t(c + 96);
  return c;
}

uint8_t letter_to_drawing_char(uint8_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return uint8_t(c + 128);
  if (c >= 'a' && c <= 'z') return uint8_t(c - 96);
  return c;
}

bool is_printable_char(int c) { return (c >= 32 && c <= 126) || (c >= 128 && c <= 255); }

std::string escape_drawing_chars(std::string_view text) {
  std::string out;
  bool in_run = false;
  for (char ch : text) {
    const uint8_t c = uint8_t(ch);
    const bool example = is_example_char(c);
    if (example && !in_run) out += '_';
    in_run = example;
    out += char(example ? drawing_char_to_letter(c) : c);
  }
  return out;
}

}  // namespace views
