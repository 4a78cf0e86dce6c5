// views/picture_compile.cpp: compiling a PICTURE into its node tree and
// printing a tree back to text. Layout: views/picture.h.
#include <algorithm>
#include <cstring>
#include <string>

#include "views/picture.h"
#include "views/picture_internal.h"

namespace views {

namespace {

// The compiler's work: nodes in creation order and the pool. Every failure
// ends the compile with 206 (`failed` set, nothing stored).
struct PictureBuild {
  std::string_view src;  // the picture enclosed in braces
  PictureNode nodes[kPictureNodeLimit];
  int count = 0;
  char pool[kPicturePoolLimit];
  size_t pool_used = 0;
  bool failed = false;
};

int new_node(PictureBuild& b, uint8_t kind, int value) {
  if (b.count >= kPictureNodeLimit) {
    b.failed = true;
    return kPictureNone;
  }
  PictureNode& n = b.nodes[b.count];
  n = PictureNode{};
  n.kind = kind;
  n.value = static_cast<int16_t>(value);
  return b.count++;
}

int new_literal(PictureBuild& b, std::string_view text) {
  if (b.pool_used + text.size() + 1 >= kPicturePoolLimit) {
    b.failed = true;
    return kPictureNone;
  }
  const size_t at = b.pool_used;
  text.copy(b.pool + at, text.size());
  b.pool[at + text.size()] = '\0';
  b.pool_used += text.size() + 1;
  return new_node(b, kPicLiteral, static_cast<int>(at));
}

// The end of a picture character that starts at i (';' takes the next one).
size_t char_end(std::string_view s, size_t i) { return s[i] == ';' ? i + 2 : i + 1; }

// The index of the bracket closing the one at `open`, or npos: '[' and '{'
// nest together, and an escaped character never counts.
size_t closing_bracket(std::string_view s, size_t open, size_t end) {
  int depth = 0;
  for (size_t i = open; i < end; i = char_end(s, i)) {
    const char c = s[i];
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') {
      if (--depth == 0) return i;
    }
  }
  return std::string_view::npos;
}

void link_children(PictureBuild& b, int parent, int first) {
  for (int c = first; c != kPictureNone; c = b.nodes[c].next) b.nodes[c].parent = static_cast<uint8_t>(parent);
}

int parse_sequence(PictureBuild& b, size_t begin, size_t end);

// A group or optional part at `open`; kPictureNone when it has no non-empty
// alternative. *after is set past its closing bracket.
int parse_group(PictureBuild& b, size_t open, size_t end, size_t* after) {
  const size_t close = closing_bracket(b.src, open, end);
  if (close == std::string_view::npos) {
    b.failed = true;
    return kPictureNone;
  }
  *after = close + 1;
  int first_alt = kPictureNone, last_alt = kPictureNone;
  // Each non-empty comma-separated part becomes an alternative.
  auto add_part = [&](size_t begin, size_t part_end) {
    if (part_end == begin || b.failed) return;
    const int seq = parse_sequence(b, begin, part_end);
    if (b.failed) return;
    const int alt = new_node(b, kPicAlternative, seq);
    if (b.failed) return;
    link_children(b, alt, seq);
    if (last_alt == kPictureNone) first_alt = alt; else b.nodes[last_alt].next = static_cast<uint8_t>(alt);
    last_alt = alt;
  };
  size_t part = open + 1;
  int depth = 0;
  for (size_t i = open + 1; i < close; i = char_end(b.src, i)) {
    const char c = b.src[i];
    if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 0) {
      add_part(part, i);
      part = i + 1;
    }
  }
  add_part(part, close);
  if (b.failed || first_alt == kPictureNone) return kPictureNone;
  const int group = new_node(b, b.src[open] == '[' ? kPicOptional : kPicGroup, first_alt);
  if (!b.failed) link_children(b, group, first_alt);
  return group;
}

// "*", an optional count, then one item.
int parse_repeat(PictureBuild& b, size_t star, size_t end, size_t* after) {
  size_t i = star + 1;
  int count = -1;
  if (i < end && b.src[i] >= '0' && b.src[i] <= '9') {
    long n = 0;
    for (; i < end && b.src[i] >= '0' && b.src[i] <= '9'; ++i) n = std::min(n * 10 + (b.src[i] - '0'), 32767L);
    count = static_cast<int>(n);
  }
  if (i >= end) {
    b.failed = true;
    return kPictureNone;
  }
  const int count_node = new_node(b, kPicCount, count);
  int item = kPictureNone;
  if (b.src[i] == '[' || b.src[i] == '{') {
    item = parse_group(b, i, end, after);
  } else {
    const size_t e = char_end(b.src, i);
    if (e > end) {
      b.failed = true;
      return kPictureNone;
    }
    item = new_literal(b, b.src.substr(i, e - i));
    *after = e;
  }
  if (b.failed) return kPictureNone;
  b.nodes[count_node].next = static_cast<uint8_t>(item);
  const int rep = new_node(b, kPicRepeat, count_node);
  if (!b.failed) link_children(b, rep, count_node);
  return rep;
}

// Items from begin to end, chained as siblings; the first of them.
int parse_sequence(PictureBuild& b, size_t begin, size_t end) {
  int first = kPictureNone, last = kPictureNone;
  size_t i = begin;
  while (i < end && !b.failed) {
    int item = kPictureNone;
    const char c = b.src[i];
    if (c == '*') {
      item = parse_repeat(b, i, end, &i);
    } else if (c == '[' || c == '{') {
      item = parse_group(b, i, end, &i);
    } else {
      size_t j = i;
      while (j < end && b.src[j] != '*' && b.src[j] != '[' && b.src[j] != '{') j = char_end(b.src, j);
      if (j > end) {  // a ';' escaping the part's end
        b.failed = true;
        break;
      }
      item = new_literal(b, b.src.substr(i, j - i));
      i = j;
    }
    if (b.failed) break;
    if (item == kPictureNone) continue;  // an empty group
    if (last == kPictureNone) first = item; else b.nodes[last].next = static_cast<uint8_t>(item);
    last = item;
  }
  if (!b.failed && first == kPictureNone) first = new_literal(b, "");
  return b.failed ? kPictureNone : first;
}

}  // namespace

int picture_compile(std::string_view text, uint8_t* buffer, size_t size, size_t* length) {
  if (text.size() > kPictureTextLimit) return kMsgPictureSyntax;
  PictureBuild b;
  int root = 0;
  if (text != "{}") {
    const std::string wrapped = "{" + std::string(text) + "}";
    b.src = wrapped;
    // A closing bracket of the text's own that ends the outer group early
    // leaves brackets unbalanced.
    if (closing_bracket(b.src, 0, wrapped.size()) != wrapped.size() - 1) return kMsgPictureSyntax;
    root = parse_sequence(b, 0, wrapped.size());
    if (b.failed) return kMsgPictureSyntax;
    b.nodes[root].parent = kPictureNone;
  }
  const size_t total = 4 + 5 * static_cast<size_t>(b.count) + b.pool_used;
  if (total + 10 > size) return kPictureBufferTooSmall;
  picture_write_i16(buffer, b.count);
  picture_write_i16(buffer + 2, root);
  for (int i = 0; i < b.count; ++i) {
    uint8_t* p = buffer + 4 + 5 * i;
    p[0] = b.nodes[i].kind;
    p[1] = b.nodes[i].parent;
    picture_write_i16(p + 2, b.nodes[i].value);
    p[4] = b.nodes[i].next;
  }
  std::memcpy(buffer + 4 + 5 * b.count, b.pool, b.pool_used);
  if (length) *length = total;
  return 0;
}

int picture_compile_for_accept(std::string_view text, uint8_t (&buffer)[kAcceptPictureBufferSize], size_t* length) {
  const int r = picture_compile(text, buffer, sizeof buffer, length);
  return r == 0 ? 0 : kMsgPictureSyntax;
}

bool picture_tree_read(const uint8_t* compiled, PictureTree* t) {
  t->count = picture_read_i16(compiled);
  t->root = picture_read_i16(compiled + 2);
  if (t->count < 0 || t->count > kPictureNodeLimit) return false;
  if (t->count > 0 && (t->root < 0 || t->root >= t->count)) return false;
  t->pool = reinterpret_cast<const char*>(compiled + 4 + 5 * t->count);
  size_t pool_end = 0;
  for (int i = 0; i < t->count; ++i) {
    const uint8_t* p = compiled + 4 + 5 * i;
    PictureNode& n = t->nodes[i];
    n.kind = p[0];
    n.parent = p[1];
    n.value = picture_read_i16(p + 2);
    n.next = p[4];
    if (n.kind < kPicGroup || n.kind > kPicAlternative) return false;
    if (n.next != kPictureNone && n.next >= t->count) return false;
    const bool has_child = n.kind == kPicGroup || n.kind == kPicOptional || n.kind == kPicRepeat ||
                           n.kind == kPicAlternative;
    if (has_child && (n.value < 0 || n.value >= t->count)) return false;
    if (n.kind == kPicLiteral) {
      if (n.value < 0 || static_cast<size_t>(n.value) >= kPicturePoolLimit) return false;
      pool_end = std::max(pool_end, static_cast<size_t>(n.value) + 1);
    }
  }
  // Every literal must end inside the pool, which is under 256 bytes.
  for (int i = 0; i < t->count; ++i) {
    if (t->nodes[i].kind != kPicLiteral) continue;
    const char* s = t->pool + t->nodes[i].value;
    if (::strnlen(s, kPicturePoolLimit - t->nodes[i].value) >= kPicturePoolLimit - t->nodes[i].value) return false;
  }
  t->pool_size = pool_end;
  return true;
}

namespace {

void print_node(const PictureTree& t, int n, bool outer, std::string* out, int depth);

void print_children(const PictureTree& t, int first, std::string* out, int depth) {
  for (int c = first; c != kPictureNone; c = t.nodes[c].next) print_node(t, c, false, out, depth);
}

void print_node(const PictureTree& t, int n, bool outer, std::string* out, int depth) {
  if (depth > kPictureNodeLimit) return;  // only a damaged tree loops
  const PictureNode& node = t.nodes[n];
  switch (node.kind) {
    case kPicGroup:
    case kPicOptional:
      if (!outer) out->push_back(node.kind == kPicGroup ? '{' : '[');
      for (int a = node.value; a != kPictureNone; a = t.nodes[a].next) {
        if (a != node.value) out->push_back(',');
        print_children(t, t.nodes[a].value, out, depth + 1);
      }
      if (!outer) out->push_back(node.kind == kPicGroup ? '}' : ']');
      break;
    case kPicRepeat: {
      const PictureNode& count = t.nodes[node.value];
      out->push_back('*');
      if (count.value != -1) out->append(std::to_string(count.value));
      if (count.next != kPictureNone) {
        print_node(t, count.next, false, out, depth + 1);
      } else {
        out->append("{}");  // a repetition of a group that held nothing
      }
      break;
    }
    case kPicLiteral:
      out->append(picture_literal(t, node));
      break;
    case kPicAlternative:
      print_children(t, node.value, out, depth + 1);
      break;
    default:
      break;
  }
}

}  // namespace

std::string picture_print(const uint8_t* compiled) {
  PictureTree t;
  if (!picture_tree_read(compiled, &t) || t.count == 0) return "{}";
  std::string out;
  // The outer group is the root's first item; anything chained after it
  // (a stray closing bracket read as a literal) follows it.
  for (int n = t.root; n != kPictureNone; n = t.nodes[n].next) print_node(t, n, n == t.root, &out, 0);
  return out;
}

}  // namespace views
