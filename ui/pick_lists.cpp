// ui/pick_lists.cpp: pick-list item chains, layout and scrolling, the
// control commands of a list, incremental search and the value a list
// stores (ui/pick_lists.h; the chunk layout is written there).
#include "ui/pick_lists.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/paths.h"
#include "system/fatal_screen.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window_geometry.h"
#include "system/window_write.h"
#include "ui/command_queue.h"
#include "ui/control_values.h"
#include "ui/desktop_loop.h"
#include "ui/dialog_manager.h"
#include "ui/frames.h"
#include "ui/prompt_dialogs.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

constexpr int kContinue = kEngineContinueToo;
constexpr int16_t kCodeChosen = 211, kCodeEnter = 199, kCodeChoose = 96;
constexpr size_t kChunkRoom = kChunkLimit - 22;

// A handle is an index into this table plus one, so 0 means no chunk.
std::vector<std::vector<uint8_t>>& chunks() { return dialog_state().chunks; }

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16); }
void put16(uint8_t* p, size_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t((v >> 8) & 0xFF);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

// An empty slot is a freed chunk, so a stale handle yields null until the slot is used again. The
// pointer goes bad when new_chunk makes the table grow.
const std::vector<uint8_t>* chunk(uint32_t handle) {
  if (handle == 0 || handle > chunks().size() || chunks()[handle - 1].empty()) return nullptr;
  return &chunks()[handle - 1];
}

// Freed slots are filled first, and the table is not compacted, which keeps the handles of other
// chunks valid. The bytes must not be empty, or the slot would count as free.
uint32_t new_chunk(std::vector<uint8_t> bytes) {
  auto& c = chunks();
  for (size_t i = 0; i < c.size(); ++i)
    if (c[i].empty()) {
      c[i] = std::move(bytes);
      return uint32_t(i + 1);
    }
  c.push_back(std::move(bytes));
  return uint32_t(c.size());
}

// One chunk of texts [from, to), allocated at its full size when more follow.
std::vector<uint8_t> make_chunk(const std::vector<std::string>& texts, size_t from, size_t to, size_t max_length,
                                bool last) {
  const size_t n = to - from;
  size_t data = 0;
  for (size_t i = from; i < to; ++i) data += std::min(texts[i].size(), max_length) + 1;
  const size_t size = last ? kChunkHead + 2 * n + data + 40 : kChunkLimit;
  // The zeros supply the byte that ends each text and leave both links at 0, which marks the ends
  // of a chain.
  std::vector<uint8_t> b(size, 0);
  put16(b.data(), n);
  put16(b.data() + 2, kChunkHead + 2 * n);
  put16(b.data() + 4, std::min(size, size_t(0xFFFF)));
  size_t at = 2 * n;  // offsets count from the end of the head
  for (size_t i = from; i < to; ++i) {
    // For "ab", "c" and "def" the table takes 6 bytes, so the offsets are 6, 9 and 11: each text
    // advances at by its length and one zero byte.
    put16(b.data() + kChunkHead + 2 * (i - from), at);
    const size_t len = std::min(texts[i].size(), max_length);
    std::memcpy(b.data() + kChunkHead + at, texts[i].data(), len);
    at += len + 1;
  }
  return b;
}

DialogControl& ctl(int list) { return dialog_control(list); }
UiFrame& frame_of(int list) { return ui_frame(ctl(list)[kCwFrame]); }
bool full_line() { return menu_style() == 2; }
int visible(const DialogControl& c) { return std::max(1, int(c[kCwListRows])) * std::max(1, int(c[kCwListColumns])); }

// An empty prefix matches any text. The casts to uint8_t are needed because toupper is undefined
// for negative character values.
bool equal_prefix_blind(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(uint8_t(text[i])) != std::toupper(uint8_t(prefix[i]))) return false;
  return true;
}

bool ends_in_separator(std::string_view s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

// Two directory names for the same place: whole paths, case-blind, trailing
// separators aside (the working directory is kept in upper case).
bool same_directory(std::string_view a, std::string_view b) {
  std::string x = a.empty() ? std::string() : platform::full_path(a), y = b.empty() ? std::string() : platform::full_path(b);
  while (ends_in_separator(x) && x.size() > 1) x.pop_back();
  while (ends_in_separator(y) && y.size() > 1) y.pop_back();
  return x.size() == y.size() && equal_prefix_blind(x, y);
}

// The type-in control a prompt's file list follows, or -1.
int type_in_of(int list) {
  // The list has to come directly after the frame's first control. accept and picklist_store_value
  // take their prompt route when this finds a type-in control.
  const UiFrame& f = frame_of(list);
  if (!f.level_owned || f.first_control < 0 || list != f.first_control + 1) return -1;
  return dialog_control(f.first_control).type() == kControlTypedField ? f.first_control : -1;
}

// Full-line style: the items that fit on the screen's line from first on
// (fit_back: back from last), with the "more" marks.
int line_width() { return sys::system_state().windows.screen_cols; }

// Each item costs its text plus two blanks, and a mark costs two cells on each side where items
// are hidden. On 80 cells, items of 30 letters from 0 use 32, then 64, and a third does not fit,
// so last is 1. The first item counts even when it alone is too wide.
int fit_forward(int list, int first) {
  const int count = picklist_count(list);
  int used = first > 0 ? 2 : 0, last = first;
  for (int i = first; i < count; ++i) {
    const int w = int(picklist_text(list, i).size()) + 2;
    const int mark = i + 1 < count ? 2 : 0;
    if (i > first && used + w + mark > line_width()) break;
    used += w;
    last = i;
  }
  return last;
}

// The mirror of fit_forward, for a move past the right end: last stays put and items before it are
// added while they fit, with room kept for the left mark until item 0.
int fit_back(int list, int last) {
  const int count = picklist_count(list);
  int used = last + 1 < count ? 2 : 0, first = last;
  for (int i = last; i >= 0; --i) {
    const int w = int(picklist_text(list, i).size()) + 2;
    const int mark = i > 0 ? 2 : 0;
    if (i < last && used + w + mark > line_width()) break;
    used += w;
    first = i;
  }
  return first;
}

// Moves to an item and queues kCodeChosen, but only if the item really changes. Clearing
// prefix_length puts the cursor back at the start of the item. The index is not checked here, so
// callers pass one within the list.
void changed_to(int list, int to) {
  DialogControl& c = ctl(list);
  if (to == c[kCwListCurrent]) return;
  c[kCwListCurrent] = int16_t(to);
  c.prefix_length = 0;
  push_ui_commands({kCodeChosen, list});
}

void page_down(DialogControl& c, int count) {
  const int vis = visible(c), rows = std::max<int>(c[kCwListRows], 1);
  const int first = std::max<int>(c[kCwListFirstShown], 0);
  if (vis >= count) {
    c[kCwListCurrent] = int16_t(count - 1);
    return;
  }
  if (vis < count - first) {
    // With a full page still below, first and current both move by one page, so the current item
    // keeps its place on the screen.
    if (c[kCwListLastShown] + vis < count) {
      c[kCwListFirstShown] = int16_t(first + vis);
      c[kCwListCurrent] = int16_t(std::min(c[kCwListCurrent] + vis, count - 1));
      c[kCwListLastShown] = int16_t(c[kCwListFirstShown] + vis - 1);
    } else {
      // On the last stretch the view moves by whole columns until the last item is in it. With 5
      // rows, 2 columns, 23 items and first 10, f becomes 15 and the view 15..24, clipped to 22
      // below; current 12 drops to 10 and is then raised to 15.
      c[kCwListCurrent] = int16_t(c[kCwListCurrent] - c[kCwListCurrent] % rows);
      int f = first;
      while (f + vis - 1 < count - 1) f += rows;
      c[kCwListFirstShown] = int16_t(f);
      c[kCwListLastShown] = int16_t(f + vis - 1);
      c[kCwListCurrent] = int16_t(std::max<int>(c[kCwListCurrent], f));
    }
  } else {
    c[kCwListCurrent] = int16_t(count - 1);
  }
  c[kCwListLastShown] = int16_t(std::min<int>(c[kCwListLastShown], count - 1));
}

// Unlike page_down, this puts the current item at the top of the new page. From first 6 with 10
// visible, first and current become 0.
void page_up(DialogControl& c, int count) {
  const int vis = visible(c);
  c[kCwListFirstShown] = int16_t(std::max(0, c[kCwListFirstShown] - vis));
  c[kCwListLastShown] = int16_t(std::min(c[kCwListFirstShown] + vis - 1, count - 1));
  c[kCwListCurrent] = c[kCwListFirstShown];
}

// Incremental search: the key joins (or starts) the search text.
int search_key(int list, int key) {
  DialogControl& c = ctl(list);
  DialogState& ds = dialog_state();
  const bool fresh = ds.type_ahead < 1;
  if (ds.type_ahead < 1) ++ds.type_ahead;
  std::string text = fresh ? std::string() : ds.search_text;
  if (key < 32 || key > 255) return kContinue;
  text += char(key);
  const int count = picklist_count(list);
  int found = -1;
  for (int i = 0; i < count && found < 0; ++i)
    if (equal_prefix_blind(picklist_text(list, i), text)) found = i;
  if (found < 0) return kContinue;  // the key is not kept
  ds.search_text = text;
  c.search_length = uint8_t(std::min<size_t>(text.size(), 255));
  c.prefix_length = c.search_length;
  // found is the first match, so only items after it can make the match ambiguous. In the
  // full-line style a single match is chosen without a further key: with File, Edit and Exit, "e"
  // waits and "ex" queues kCcSpace.
  if (full_line()) {
    bool later = false;
    for (int i = found + 1; i < count && !later; ++i) later = equal_prefix_blind(picklist_text(list, i), text);
    if (!later) push_ui_commands({kCcSpace});
  }
  // The item is the same and no kCodeChosen is queued, so the list is painted here to move the
  // cursor behind the longer match.
  if (found == c[kCwListCurrent]) {
    paint_picklist(list);
    return kContinue;
  }
  c[kCwListCurrent] = int16_t(found);
  c.prefix_length = c.search_length;
  ds.current_choice_text = picklist_text(list, found);
  push_ui_commands({kCodeChosen, list});
  return kContinue;
}

int search_backspace(int list) {
  DialogControl& c = ctl(list);
  DialogState& ds = dialog_state();
  if (ds.type_ahead < 1 || ds.search_text.size() <= 1) {
    ds.search_text.clear();
    c.prefix_length = c.search_length = 0;
    changed_to(list, 0);
    return kContinue;
  }
  ds.search_text.pop_back();
  const int count = picklist_count(list);
  // A shorter text can match an earlier item, so the search starts from the top: with Edit and
  // Exit, going from "ex" to "e" moves back to Edit.
  for (int i = 0; i < count; ++i)
    if (equal_prefix_blind(picklist_text(list, i), ds.search_text)) {
      c.search_length = c.prefix_length = uint8_t(ds.search_text.size());
      if (i != c[kCwListCurrent]) {
        c[kCwListCurrent] = int16_t(i);
        push_ui_commands({kCodeChosen, list});
      }
      break;
    }
  return kContinue;
}

// Takes one of three routes: a plain list stores its value and ends, a prompt's file list opens a
// directory and goes on, or it hands a file name to the type-in control and ends.
int accept(int list) {
  DialogControl& c = ctl(list);
  UiFrame& f = frame_of(list);
  ui_engine().menu_last_key = int16_t(sys::keyboard_state().current.word[1]);
  picklist_show_current(list);
  const int type_in = type_in_of(list);
  if (type_in < 0) {
    if (f.saved_output >= 0) sys::select_output_window(f.saved_output);
    picklist_store_value(list);
    return kEngineChoiceDone;
  }
  const std::string item = picklist_text(list, c[kCwListCurrent]);
  if (ends_in_separator(item)) {
    (void)picklist_open_directory(list, item);
    return kContinue;
  }
  // The level's answer gets the path built from the item, while the type-in field gets the item
  // just as listed.
  picklist_store_value(list);
  if (dialog_state().field.set_text) dialog_state().field.set_text(type_in, item);
  if (f.saved_output >= 0) sys::select_output_window(f.saved_output);
  f.current_control = f.first_control;
  return kEngineChoiceDone;
}

}  // namespace

int64_t picklist_build_chunks(const std::vector<std::string>& texts, size_t max_length) {
  if (texts.empty()) return 0;
  if (max_length == 0) max_length = kChunkRoom / 2;
  std::vector<std::vector<uint8_t>> built;
  size_t from = 0, bytes = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    const size_t len = std::min(texts[i].size(), max_length) + 1;
    // Counts the text, its zero byte and the 2-byte offsets so far. The test i > from gives every
    // chunk at least one text, so a long one cannot leave an empty chunk behind.
    if (i > from && bytes + len + 2 * (i - from + 1) >= kChunkRoom) {
      built.push_back(make_chunk(texts, from, i, max_length, false));
      from = i;
      bytes = 0;
    }
    bytes += len;
  }
  built.push_back(make_chunk(texts, from, texts.size(), max_length, true));
  uint32_t first = 0, prev = 0;
  for (std::vector<uint8_t>& b : built) {
    // The link back is known before the chunk is stored; the link forward has to wait until the
    // next chunk has a handle, and is then written into the stored chunk through the table.
    put32(b.data() + 8, prev);
    const uint32_t h = new_chunk(std::move(b));
    if (prev) put32(chunks()[prev - 1].data() + 12, h);
    if (!first) first = h;
    prev = h;
  }
  return first;
}

std::string picklist_item_text(uint32_t chain, int n) {
  if (n < 0) {
    (void)sys::fatal_error(kFatalNoSuchIndex);
    return "";
  }
  // n becomes relative to each chunk on the way: with chunks of 100 and 50 items, item 120 is
  // number 20 of the second. A handle without a chunk and an index past the end are both fatal
  // errors.
  for (uint32_t h = chain; h;) {
    const std::vector<uint8_t>* b = chunk(h);
    if (!b) {
      (void)sys::fatal_error(kFatalLinkError);
      return "";
    }
    const int count = get16(b->data());
    if (n < count) {
      const size_t at = kChunkHead + get16(b->data() + kChunkHead + 2 * size_t(n));
      if (at >= b->size()) return "";
      return std::string(reinterpret_cast<const char*>(b->data() + at), strnlen(reinterpret_cast<const char*>(b->data() + at), b->size() - at));
    }
    n -= count;
    h = get32(b->data() + 12);
  }
  (void)sys::fatal_error(kFatalNoSuchIndex);
  return "";
}

void free_picklist_chunks(uint32_t chain) {
  // The handles are gathered first because clearing a chunk also destroys its link to the next.
  std::vector<uint32_t> order;
  for (uint32_t h = chain; h && chunk(h); h = get32(chunk(h)->data() + 12)) order.push_back(h);
  // From the last chunk back, as the chain was built.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    chunks()[*it - 1].clear();
    chunks()[*it - 1].shrink_to_fit();
  }
}

int picklist_chunk_count(uint32_t chain) {
  int n = 0;
  for (uint32_t h = chain; h && chunk(h); h = get32(chunk(h)->data() + 12)) ++n;
  return n;
}

// The buffer starts with a 4-byte offset for each name, then come the texts with a zero byte each:
// "a" and "bc" give offsets 8 and 10, and 13 bytes in all. A limit of 0 means none. Names that no
// longer fit keep offset 0, so callers need the returned count.
int pack_string_list(const std::vector<std::string>& names, size_t limit, std::vector<uint8_t>* out) {
  out->assign(4 * names.size(), 0);
  int stored = 0;
  for (const std::string& n : names) {
    if (limit && out->size() + n.size() + 1 > limit) {
      (void)ui_state().hooks.show_message(kTooManyFiles);
      break;
    }
    // The table holds offsets from the buffer start where the design kept addresses.
    put32(out->data() + 4 * size_t(stored), uint32_t(out->size()));
    out->insert(out->end(), n.begin(), n.end());
    out->push_back(0);
    ++stored;
  }
  return stored;
}

int picklist_count(int list) { return ctl(list)[kCwListCount]; }

std::string picklist_text(int list, int n) {
  const DialogControl& c = ctl(list);
  // An index outside the list gives an empty text here; passed on, it would be a fatal error.
  if (n < 0 || n >= c[kCwListCount]) return "";
  return picklist_item_text(control_handle(c, kCwListItems), n);
}

int picklist_set_items(int list, const std::vector<std::string>& texts, const std::vector<std::string>& tags,
                       int current) {
  DialogControl& c = ctl(list);
  picklist_free_items(list);
  // A list longer than a 16-bit count names shows its first 32,767 items.
  const std::vector<std::string> shown(texts.begin(), texts.begin() + std::min<size_t>(texts.size(), 32767));
  const int64_t items = picklist_build_chunks(shown, 0);
  const int64_t tag_chain = tags.empty() ? 0 : picklist_build_chunks(tags, 0);
  if (items < 0 || tag_chain < 0) {
    (void)ui_internal_error(kInternalNoItemChain);
    return -1;
  }
  set_control_handle(c, kCwListItems, uint32_t(items));
  set_control_handle(c, kCwListTags, uint32_t(tag_chain));
  c[kCwListCount] = int16_t(shown.size());
  c[kCwListCurrent] = c[kCwListShownCurrent] = int16_t(std::clamp(current, 0, std::max(0, int(shown.size()) - 1)));
  c[kCwListFirstShown] = 0;
  // A last of -1 makes picklist_show_current work out the shown range afresh.
  c[kCwListLastShown] = -1;
  picklist_show_current(list);
  // The next paint_picklist then lays the list out again for the new items.
  c[kCwPlaced] = 0;
  return 0;
}

void picklist_layout(int list) {
  DialogControl& c = ctl(list);
  // Three rows are the least that hold both arrows and a thumb.
  if (c[kCwListCount] > 3 && c[kCwListRows] < 4) c[kCwListRows] = 3;
  c[kCwListColumns] = int16_t(std::clamp<int>(c[kCwListColumns], 1, c[kCwListWidth] / 4 + 1));
  // Rounds (width + 1) / columns up; the extra cell stands for the separator the last column does
  // not need. Width 29 in 3 columns gives 10, which is 9 cells of text in each.
  const int col_width = (c[kCwListWidth] + 1 + c[kCwListColumns] - 1) / c[kCwListColumns];
  c[kCwListOptionWidth] = int16_t((c[kCwListOptionWidth] & 0xFF) | (std::min(col_width, 255) << 8));
  c[kCwPlaced] = 1;
  picklist_show_current(list);
}

void picklist_show_current(int list) {
  DialogControl& c = ctl(list);
  const int count = c[kCwListCount];
  if (count <= 0) {
    c[kCwListCurrent] = 0;
    c[kCwListFirstShown] = 0;
    c[kCwListLastShown] = -1;
    return;
  }
  int cur = std::clamp<int>(c[kCwListCurrent], 0, count - 1);
  int first = std::max<int>(c[kCwListFirstShown], 0), last = c[kCwListLastShown];
  if (full_line()) {
    if (last < first) last = fit_forward(list, first);
    if (cur < first) first = cur, last = fit_forward(list, first);
    else if (cur > last) last = cur, first = fit_back(list, last);
  } else {
    const int vis = visible(c), rows = std::max<int>(c[kCwListRows], 1);
    if (last < 0) last = first + vis - 1;
    if (vis >= count) {
      first = 0;
      last = count - 1;
    } else if (c[kCwListColumns] <= 1) {
      if (cur < first) first = cur, last = first + vis - 1;
      else if (cur > last) last = cur, first = last - vis + 1;
    } else {
      while (cur < first) first -= rows;
      while (cur > first + vis - 1) first += rows;
      // Several columns scroll by whole columns so that items keep their rows: with 5 rows, 2
      // columns and first 0, item 13 moves first to 5. Stepping back can pass 0, hence the bound.
      first = std::max(first, 0);
      last = first + vis - 1;
    }
    last = std::min(last, count - 1);
  }
  c[kCwListCurrent] = int16_t(cur);
  c[kCwListFirstShown] = int16_t(first);
  c[kCwListLastShown] = int16_t(last);
}

int picklist_command(int list, int code) {
  int16_t args[kMaxUiCommandArgWords] = {};
  // The arguments are taken off the queue before any return, or they would later be read as
  // commands.
  for (int i = 0; i < ui_command_arg_words(code); ++i) args[i] = take_ui_command();
  DialogControl& c = ctl(list);
  UiFrame& f = frame_of(list);
  const int count = c[kCwListCount];
  const int cur = c[kCwListCurrent];
  const int rows = std::max<int>(c[kCwListRows], 1);
  const bool line = full_line();
  const bool several = c[kCwListColumns] > 1;
  // The second modulo is for steps below 0, where % keeps the sign: with 5 items, -1 % 5 is -1,
  // and adding 5 gives 4.
  auto wrap = [&](int to) { return count > 0 ? (to % count + count) % count : 0; };
  // Accept, choose and space cope with an empty list; the other codes stop here, because the
  // clamps below need count - 1 to be at least 0.
  if (count == 0 && code != kCcAccept && code != kCodeChoose && code != kCcSpace) return kContinue;
  switch (code) {
    case kCcUp: changed_to(list, line ? wrap(cur - 1) : std::max(cur - 1, 0)); break;
    case kCcDown: changed_to(list, line ? wrap(cur + 1) : std::min(cur + 1, count - 1)); break;
    case kCcRight:
      if (line) changed_to(list, wrap(cur + 1));
      else if (several) changed_to(list, std::min(cur + rows, count - 1));
      break;
    case kCcLeft:
      if (line) changed_to(list, wrap(cur - 1));
      else if (several) changed_to(list, std::max(cur - rows, 0));
      break;
    case kCcPageDown:
    case kCcPageUp: {
      if (code == kCcPageDown) page_down(c, count);
      else page_up(c, count);
      // Paging has already set the current item. It is put back so that changed_to sees a
      // difference and queues kCodeChosen; the new shown range stays.
      const int to = c[kCwListCurrent];
      c[kCwListCurrent] = int16_t(cur);
      changed_to(list, to);
      break;
    }
    case kCcGoTo:
    case kCcGoToQuiet:
      // Keeps the number as asked, before clamping. The quiet form moves the current item without
      // queuing kCodeChosen.
      c[kCwListAsked] = args[0];
      if (code == kCcGoTo) changed_to(list, std::clamp<int>(args[0], 0, count - 1));
      else c[kCwListCurrent] = int16_t(std::clamp<int>(args[0], 0, count - 1));
      break;
    // Home and End stay within the shown page; the Ctrl forms go to the ends of the whole list.
    case kCcHome: changed_to(list, std::max<int>(c[kCwListFirstShown], 0)); break;
    case kCcEnd: changed_to(list, std::clamp<int>(c[kCwListLastShown], 0, count - 1)); break;
    case kCcCtrlPgUp: changed_to(list, 0); break;
    case kCcCtrlPgDn: changed_to(list, count - 1); break;
    case kCcAccept: return accept(list);
    case kCcTypedKey: return search_key(list, args[0]);
    case kCcBackspace: return search_backspace(list);
    case kCodeChoose:
      if (f.level_owned) {
        ui_engine().menu_last_key = 13;
        if (f.saved_output >= 0) sys::select_output_window(f.saved_output);
        if (line && f.window >= 0) sys::resize_window_plain(f.window, f.width, 1, false);
        picklist_store_value(list);
        return kEngineChoiceDone;
      }
      redraw_frame(c[kCwFrame]);
      break;
    case kCcSpace:
      if (count > 0) push_ui_commands({f.level_owned || f.window_kind != '$' ? kCodeEnter : kCodeChoose});
      break;
    default: break;  // 85 and the codes a list does not use
  }
  picklist_show_current(list);
  paint_picklist(list);
  return kContinue;
}

int picklist_find_value(int list, std::string_view value) {
  DialogControl& c = ctl(list);
  const int count = c[kCwListCount], type = c.type();
  if (count <= 0) return 0;
  int found = -1;
  if (type == kControlArrayList) {
    // The value is an index written in digits; text that is no number counts as 0.
    found = std::clamp(std::atoi(std::string(value).c_str()), 0, count - 1);
  } else {
    const uint32_t chain = control_handle(c, type == kControlDynTagList ? kCwListTags : kCwListItems);
    // Tries ever longer beginnings of the value and keeps the last hit; at full length only an
    // equal item counts. With Apple and Apricot, "Apri" finds Apple at "A" and "Ap", then Apricot
    // at "Apr", which stays the result.
    for (size_t k = 1; k <= value.size(); ++k) {
      const std::string_view prefix = value.substr(0, k);
      int hit = -1;
      for (int i = 0; i < count && hit < 0; ++i) {
        const std::string t = picklist_item_text(chain, i);
        const bool whole = k == value.size();
        if (whole ? (t.size() == k && equal_prefix_blind(t, prefix)) : equal_prefix_blind(t, prefix)) hit = i;
      }
      if (hit >= 0) found = hit;
      else if (type == kControlPromptList || type == kControlFileList) break;
    }
    if (found < 0 && (type == kControlDynTagList || type == kControlDynValueList || type == kControlFileList)) found = 0;
    if (found < 0) {  // types 1 and 4: the last item not above the value's first character
      const int want = value.empty() ? 0 : std::toupper(uint8_t(value[0]));
      int at = 0;
      for (int i = 0; i < count; ++i) {
        const std::string t = picklist_item_text(chain, i);
        if (!t.empty() && std::toupper(uint8_t(t[0])) <= want) at = i;
      }
      found = at < count - 1 ? at + 1 : at;
    }
  }
  // Both fields are set and no kCodeChosen is queued, so the position counts as settled at once.
  c[kCwListCurrent] = c[kCwListShownCurrent] = int16_t(found);
  picklist_show_current(list);
  paint_picklist(list);
  return found;
}

void picklist_mark_chosen(int list) {
  DialogControl& c = ctl(list);
  // changed_to moves only the current item; this lets the shown one catch up.
  c[kCwListShownCurrent] = c[kCwListCurrent];
  dialog_state().current_choice_text = picklist_text(list, c[kCwListCurrent]);
  picklist_show_current(list);
  paint_picklist(list);
}

void picklist_store_value(int list) {
  DialogControl& c = ctl(list);
  UiFrame& f = frame_of(list);
  DialogState& ds = dialog_state();
  const std::string item = picklist_text(list, c[kCwListCurrent]);
  // Lists in a frame that is not level-owned leave storing to the script hook; the rest of the
  // method fills the answer of the top level.
  if (!f.level_owned) {
    if (ds.script.store_control_value) ds.script.store_control_value(list);
    else (void)sys::hook_unfilled("dialogs.script.store_control_value");
    return;
  }
  UiLevel& req = top_ui_level();
  req.chosen_index = c[kCwListCurrent];
  auto put = [](char* to, size_t size, std::string_view t) {
    const size_t n = std::min(t.size(), size - 1);
    std::memcpy(to, t.data(), n);
    to[n] = 0;
  };
  if (type_in_of(list) < 0) {
    if (item.empty() && c[kCwListCount] == 0) {
      req.answer[0] = req.message[0] = 0;
      ds.current_choice_text.clear();
      return;
    }
    put(req.message, sizeof req.message, item);
    // Match mode 1: the first four characters, trimmed, answer the choice.
    std::string answer = c.match_mode == 1 ? item.substr(0, 4) : item;
    while (!answer.empty() && answer.back() == ' ') answer.pop_back();
    // message keeps the whole item and answer the shortened form: in match mode 1 "Yes please" is
    // cut to "Yes " and trimmed to "Yes".
    put(req.answer, sizeof req.answer, answer);
    ds.current_choice_text = item;
    return;
  }
  // An empty item or a directory is no file name, so the answer stays as it was.
  if (item.empty() || ends_in_separator(item)) return;
  const char* dir = control_pool_string(list, c[kCwListDirectory]);
  const std::string list_dir = dir ? dir : "";
  const std::string work = ds.paths.working_directory ? ds.paths.working_directory() : "";
  std::string path;
  // The item is only a name, so a directory goes before it: the list's own if it differs from the
  // working directory, else a directory already held in message.
  if (!same_directory(list_dir, work)) path = list_dir;
  else if (req.message[0] && platform::is_directory(req.message)) path = req.message;
  if (!path.empty() && !ends_in_separator(path)) path += '/';
  path += item;
  char ext[5] = {};
  std::memcpy(ext, &c.word[kCwListExtension], 4);
  const std::string e = ext;
  // The default extension is for paths without a dot: "notes" with "txt" becomes "notes.txt". A
  // wildcard is a pattern and not an ending, so it is not added.
  if (path.find('.') == std::string::npos && !e.empty() && e != "*" && e != "?") path += "." + e;
  // Completed last, so that the hook gets the name with its directory and extension.
  if (ds.paths.full_path) path = ds.paths.full_path(path);
  put(req.answer, sizeof req.answer, path);
  ds.current_choice_text = item;
}

}  // namespace ui
