// query/query_elements.cpp: example elements: their registration with every
// occurrence, the binding occurrence that gives an element its type, and
// the checks after the rows (never bound, link classes, "!" links that
// disagree). Occurrences are QueryLinks in the element pool (layout:
// query/query_records.h).
#include <cctype>
#include <cstring>
#include <string>

#include "query/qbe_token.h"
#include "query/query_compiler_internal.h"
#include "query/query_services.h"

namespace query {

// Unpacks the ten-byte record at a pool offset. The next link is stored low byte first, so bytes
// 44 and 1 give 300; a next of 0 ends the chain.
QueryLink link_read(const uint8_t* pool, int offset) {
  const uint8_t* p = pool + offset;
  QueryLink l;
  l.table = p[0];
  l.row = p[1];
  l.field = p[2];
  l.column = p[3];
  l.type = p[4];
  l.former_field = p[5];
  l.calc_index = p[6];
  l.flags = p[7];
  l.next = int16_t(p[8] | (p[9] << 8));
  return l;
}

// Must keep the same byte order as link_read. Callers change one member by reading the whole link,
// altering it and writing it back.
void link_write(uint8_t* pool, int offset, const QueryLink& l) {
  uint8_t* p = pool + offset;
  p[0] = l.table;
  p[1] = l.row;
  p[2] = l.field;
  p[3] = l.column;
  p[4] = l.type;
  p[5] = l.former_field;
  p[6] = l.calc_index;
  p[7] = l.flags;
  p[8] = uint8_t(uint16_t(l.next) & 0xFF);
  p[9] = uint8_t(uint16_t(l.next) >> 8);
}

// The view points into the pool and runs to the name's NUL; it is not a copy.
std::string_view element_name(const CompileState& cs, int element) {
  return std::string_view(reinterpret_cast<const char*>(cs.element_pool + cs.elements[element].name));
}

// Types outside the three groups agree only with themselves. For example kTypeS and kTypeN share
// group 3 and agree, while kTypeA and kTypeN do not.
bool binding_types_agree(uint8_t a, uint8_t b) {
  auto group = [](uint8_t t) {
    switch (t) {
      case kTypeA: case kTypeMemo: return 1;
      case kTypeD: case kTypeL: return 2;
      case kTypeS: case kTypeCur: case kTypeN: return 3;
      default: return 0;
    }
  };
  // A long integer goes with a date: a number typed into a date field is one.
  return a == b || (group(a) != 0 && group(a) == group(b));
}

namespace {

// Compares table and row only, so two different fields of one row count as the same place.
bool same_place(const QueryLink& a, const QueryLink& b) { return a.table == b.table && a.row == b.row; }

// Makes a located error point at an occurrence.
void locate_at(CompileState& cs, const QueryLink& l) {
  cs.table = l.table;
  cs.row_in_image = l.row;
  // Links hold field and column counted from 0, the compile state counts them from 1.
  cs.field_number = l.field + 1;
  cs.column = l.column + 1;
}

}  // namespace

int register_occurrence(CompileState& cs, int16_t entry, uint8_t link_flags) {
  // The lexer entry starts with a flag byte, 1 for a "!" element, and the name follows it.
  const bool bang = cs.text_pool[entry] == 1;
  std::string name(reinterpret_cast<const char*>(cs.text_pool + entry + 1));
  if (bang && cs.reading_calc) query_error_text(cs, 292, "CALC", true);
  if (bang && cs.reading_changeto) query_error_text(cs, 292, "CHANGETO", true);
  if (cs.field_type == kTypeMemo || cs.field_type == kTypeBlob || cs.field_type == kType16)
    query_error(cs, 547, true);
  // The refusals above also apply to the quiet check; from here on the pool and element table
  // change, so it stops first.
  if (cs.quiet) return 0;
  // Names are stored in upper case, so "_abc" and "_ABC" are one element.
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));

  int found = -1;
  for (int i = 0; i < cs.element_count && found < 0; ++i)
    if (element_name(cs, i) == name) found = i;
  if (found < 0) {
    if (cs.element_count >= kMaxElements) query_internal_error(cs, 109);
    // Room is tested before the element is counted, with one byte more than the name for its NUL.
    if (cs.pool_length + int(name.size()) + 1 > kElementPoolBytes) query_internal_error(cs, 100);
    found = cs.element_count++;
    cs.elements[found] = ExampleElement{};
    cs.elements[found].name = int16_t(cs.pool_length);
    std::memcpy(cs.element_pool + cs.pool_length, name.c_str(), name.size() + 1);
    cs.pool_length += int(name.size()) + 1;
  }
  ExampleElement& e = cs.elements[found];

  QueryLink l;
  l.table = uint8_t(cs.table);
  l.row = uint8_t(cs.row_in_image);
  l.field = uint8_t(cs.field_number - 1);
  l.column = uint8_t(cs.column - 1);
  // An occurrence inside CALC carries type 0 instead of the field's type.
  l.type = cs.reading_calc ? 0 : cs.field_type;
  l.calc_index = cs.reading_calc ? uint8_t(cs.calc_number) : 0;
  l.flags = uint8_t(link_flags | (bang ? kLinkBang : 0) | (cs.reading_changeto ? kLinkInChangeto : 0) |
                    (cs.reading_calc ? kLinkInCalc : 0) | (cs.field_indexed ? kLinkIndexed : 0));

  // The walk refuses a second "!" on the element in the same row and leaves last at the chain's
  // tail. Appending there keeps occurrences in reading order, which check_elements needs to tell
  // first from last.
  int last = 0;
  for (int at = e.first_link; at != 0;) {
    QueryLink o = link_read(cs.element_pool, at);
    if (bang && (o.flags & kLinkBang) && same_place(o, l) && !((o.flags & kLinkInCalc) && cs.reading_calc))
      query_error_text(cs, 228, name, true);
    last = at;
    at = o.next;
  }
  if (cs.pool_length + kLinkBytes > kElementPoolBytes) query_internal_error(cs, 100);
  const int at = cs.pool_length;
  link_write(cs.element_pool, at, l);
  cs.pool_length += kLinkBytes;
  // Offset 0 can mean "no link" because a name, at least its NUL, is always stored before the
  // first link.
  if (last == 0) {
    e.first_link = int16_t(at);
  } else {
    QueryLink prev = link_read(cs.element_pool, last);
    prev.next = int16_t(at);
    link_write(cs.element_pool, last, prev);
  }
  ++cs.occurrences;
  if (bang) current_field(cs).flags |= kFieldBangElement;
  if (size_t(cs.row) < cs.row_has_element.size()) cs.row_has_element[size_t(cs.row)] = 1;
  return found;
}

void bind_occurrence(CompileState& cs, int element) {
  if (cs.quiet) return;
  ExampleElement& e = cs.elements[element];
  // Type 0 marks an unbound element. The first binding fixes type, width and place; later ones are
  // only compared with it below.
  if (e.type == 0) {
    e.type = cs.field_type;
    e.width = cs.field_width;
    e.bound_table = cs.table;
    e.bound_row = int16_t(cs.row_in_image);
    e.bound_field = int16_t(cs.field_number - 1);
  }
  // Finds this field's own occurrence, which register_occurrence must have added beforehand. With
  // several in the field the last one wins; those inside CALC never bind.
  int binding = 0;
  for (int at = e.first_link; at != 0;) {
    QueryLink l = link_read(cs.element_pool, at);
    if (l.table == uint8_t(cs.table) && l.row == uint8_t(cs.row_in_image) && l.field == uint8_t(cs.field_number - 1) &&
        !(l.flags & kLinkInCalc))
      binding = at;
    at = l.next;
  }
  if (binding == 0) query_internal_error(cs, 102);
  QueryLink l = link_read(cs.element_pool, binding);
  l.flags |= kLinkBinding;
  link_write(cs.element_pool, binding, l);
  current_field(cs).flags |= kFieldBinding;
  if (!binding_types_agree(e.type, cs.field_type)) query_error_text(cs, 227, element_name(cs, element), true);
}

void check_elements(CompileState& cs) {
  if (cs.quiet) return;
  struct Ends {
    int first_bang = 0;  // pool offset of the first "!" occurrence, 0 none
    int last_other = 0;  // of the last occurrence other than that one, 0 none
  };
  // Runs parallel to cs.elements. It is filled for every element first, because the pair check
  // further down needs the ends of two elements at once.
  std::vector<Ends> ends(size_t(cs.element_count));
  for (int i = 0; i < cs.element_count; ++i) {
    ExampleElement& e = cs.elements[i];
    // Still type 0 after all rows means no field ever bound the element; the error is placed at
    // its first occurrence.
    if (e.type == 0) {
      locate_at(cs, link_read(cs.element_pool, e.first_link));
      query_error_text(cs, 35, element_name(cs, i), true);
    }
    Ends& en = ends[size_t(i)];
    for (int at = e.first_link; at != 0;) {
      QueryLink l = link_read(cs.element_pool, at);
      // Only the first "!" link goes to first_bang; later "!" links fall to last_other like plain
      // ones. A "!" link followed by a plain one gives class 1, two "!" links give class 2, and
      // "!", "!", plain gives class 1 because only the last counts.
      if (en.first_bang == 0 && (l.flags & kLinkBang)) en.first_bang = at;
      else en.last_other = at;
      at = l.next;
    }
    // An element whose only occurrence carries "!" counts as linked one way.
    if (en.first_bang == 0) e.link_class = 0;
    else if (en.last_other != 0 && (link_read(cs.element_pool, en.last_other).flags & kLinkBang)) e.link_class = 2;
    else e.link_class = 1;
  }
  // Compares each pair of elements once. Elements without a "!" or with a single occurrence link
  // no two places and are skipped.
  for (int i = 0; i < cs.element_count; ++i) {
    const Ends& a = ends[size_t(i)];
    if (a.first_bang == 0 || a.last_other == 0) continue;
    const QueryLink fa = link_read(cs.element_pool, a.first_bang), la = link_read(cs.element_pool, a.last_other);
    for (int j = i + 1; j < cs.element_count; ++j) {
      const Ends& b = ends[size_t(j)];
      if (b.first_bang == 0 || b.last_other == 0) continue;
      const QueryLink fb = link_read(cs.element_pool, b.first_bang), lb = link_read(cs.element_pool, b.last_other);
      // Both first ends carry "!" by construction, so only the last ends can differ. If one
      // element has "!" in rows 1 and 2 of a table, and another has "!" in row 1 but is plain in
      // row 2, the two disagree and message 291 follows.
      const bool one_bang = ((la.flags & kLinkBang) != 0) != ((lb.flags & kLinkBang) != 0);
      if (same_place(fa, fb) && same_place(la, lb) && one_bang) {
        locate_at(cs, fa);
        query_error(cs, 291, true);
      }
    }
  }
}

}  // namespace query
