// system/window_create.cpp: the window table, the slot rover, building
// windows by kind, destruction and the start-up windows. Kind-table columns
// are listed in system/window_kinds.cpp.
#include "system/window.h"

#include <algorithm>
#include <cstring>

#include "system/messages.h"
#include "system/screen_compose.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window_colours.h"
#include "system/window_kinds.h"
#include "system/window_order.h"
#include "system/window_switch.h"

namespace sys {

namespace {

constexpr int kMsgNoFreeSlot = 631;
constexpr int kMsgFormExists = 654;
constexpr int kErrFormTableKind = 855;
constexpr int kErrFormLink = 858;
// Window colour-table blocks (offsets into the colour table at configuration byte 18).

WindowState& ws() { return system_state().windows; }

// The low four bits choose the row, so letters 16 apart share one: 'R' (52h) and '\"' (22h) both
// use row 2.
const WindowKindInfo& kind_row(uint8_t kind) { return ws().kinds[kind & 15]; }

void copy_colours(WindowDescriptor& d, int block, int count) {
  std::memcpy(d.colours, system_state().cnf.config_record + kCfgColourTable + block, size_t(count));
}

void copy_text(char* out, size_t cap, const std::string& text) {
  size_t n = std::min(text.size(), cap - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// The limit and the length after cutting differ: with 77 and 76, a text of 77 characters stays
// whole and one of 78 is cut to 76.
std::string cut_text(const char* text, size_t whole, size_t cut) {
  std::string t = text ? text : "";
  if (t.size() > whole) t.resize(cut);
  return t;
}

// Every builder begins here.
void descriptor_reset(WindowDescriptor& d, uint8_t kind) {
  // Everything from an earlier use is wiped, so flags and sizes must be set after this. The marker
  // starts equal to the kind, and the window counts as off screen until put_window_on.
  d = WindowDescriptor{};
  d.owner_window = -1;
  d.cursor_shape = d.saved_cursor_shape = 3;
  d.kind = d.marker = kind;
  if (kind_is_data(kind)) d.flags |= kFlagDataWindow;
  d.flags |= kFlagOffScreen;
}

// Reads hasframe and the canvas size from the attributes, so both must be set before the call, and
// it must be called again when either changes. A framed 80 by 25 window gets an interior of 78 by
// 23.
void set_sizes(WindowDescriptor& d, int width, int height) {
  d.a.width = int16_t(width);
  d.a.height = int16_t(height);
  int frame = d.a.hasframe ? 2 : 0;
  d.inner_width = int16_t(width - frame);
  d.inner_height = int16_t(height - frame);
  d.canvas_inner_width = int16_t(d.a.canvaswidth - frame);
  d.canvas_inner_height = int16_t(d.a.canvasheight - frame);
}

bool alloc_buffers(WindowSlot& s, int stride, int rows, bool canvas) {
  // The sides are checked before anything is changed, so a refusal leaves the old buffers and
  // stride in place. It also keeps both sides within the 16-bit fields they are stored in.
  if (stride > kMaxBufferSide || rows > kMaxBufferSide || stride <= 0 || rows <= 0) return false;
  WindowDescriptor& d = *s.descriptor;
  d.stride = int16_t(stride);
  d.buffer_rows = int16_t(rows);
  size_t n = size_t(stride) * size_t(rows);
  s.chars.assign(n, ' ');
  // Earlier contents are lost: characters become blanks and attributes 0, so a fill has to follow.
  s.attrs.assign(n, 0);
  if (canvas) {
    s.canvas_chars.assign(n, ' ');
    s.canvas_attrs.assign(n, 0);
  }
  return true;
}

int clamp_min(int v, int lo) { return v < lo ? lo : v; }

// The builders: each fills the descriptor and allocates the buffers; false
// when the kind cannot be built.
bool build_dialog(WindowSlot& s, int width, int height, const char* title) {
  WindowDescriptor& d = *s.descriptor;
  const WindowKindInfo& k = kind_row(kKindDialog);
  // All dialog letters become the one dialog kind here; the letter asked for survives in marker.
  d.kind = kKindDialog;
  WindowAttributes& a = d.a;
  a.canclose = 1, a.canmove = 1, a.canvas = 1, a.echo = 1, a.floating = 1, a.hasframe = 1, a.hasshadow = 1;
  a.style = k.b[kKbStyle];
  copy_text(a.title, sizeof a.title, format_window_title(title));
  height = clamp_min(height, k.b[kKbMinHeightFramed]);
  width = clamp_min(width, k.b[kKbMinWidthFramed]);
  a.canvaswidth = int16_t(width);
  a.canvasheight = int16_t(height);
  d.flags &= ~uint32_t(kFlagCanvasHolds | kFlagPlainBox);
  set_sizes(d, width, height);
  copy_colours(d, kDialogColourBlock, 32);
  // The buffers are at least as large as the screen, so a row is as long as the stride, not as the
  // dialog is wide. Cells must be indexed by stride.
  if (!alloc_buffers(s, std::max(width, ws().screen_cols), std::max(height, ws().screen_rows), false)) return false;
  // Uses the slot's level, which build_window therefore sets before the builder runs. Other
  // dialogs have an empty map.
  if (d.marker == kMarkerCanvas && s.level == 0) s.layer_map.assign(s.chars.size(), 0);
  return true;
}

bool build_message_box(WindowSlot& s, int width, int height, const char* title, const char* text) {
  WindowDescriptor& d = *s.descriptor;
  WindowAttributes& a = d.a;
  a.canvas = 1, a.echo = 1, a.hasshadow = 1;
  a.style = ws().message_colour;
  width = clamp_min(width, 2);
  height = clamp_min(height, 1);
  // A box of two or more rows is always 72 wide, whatever was asked. The text is copied in one run
  // with the width as stride, so its character 72 (counted from 0) opens the second row.
  if (height >= 2) width = 72;
  a.canvaswidth = int16_t(width);
  a.canvasheight = int16_t(height);
  set_sizes(d, width, height);
  if (!alloc_buffers(s, width, height, false)) return false;
  std::fill(s.attrs.begin(), s.attrs.end(), a.style);
  // The text is cut to the cells of the box, and a null text copies nothing.
  size_t n = text ? std::min(std::strlen(text), s.chars.size()) : 0;
  std::memcpy(s.chars.data(), text, n);
  size_t m = title ? std::strlen(title) : 0;  // the unwrapped message, kept for the message code
  // Here canvas_chars holds a message, not cells: its size is the length of the message and has
  // nothing to do with the box.
  s.canvas_chars.assign(title, title + m);
  return true;
}

bool build_menu(WindowSlot& s, int col, int row, int width, int height, const char* title) {
  WindowDescriptor& d = *s.descriptor;
  WindowAttributes& a = d.a;
  copy_colours(d, kMenuColourBlock, 8);
  a.canvas = 1, a.echo = 1;
  // A menu bar in the top row over the full screen width gets neither frame, shadow nor title; at
  // another place or size it is built as a framed menu.
  if (d.kind == kKindMenuBar && col == 0 && row == 0 && width == ws().screen_cols && height == 1) {
    a.style = ws().menu_bar_colour;
  } else {
    a.hasframe = 1, a.hasshadow = 1;
    d.flags |= kFlagEchoRequested;
    a.style = system_state().cnf.config_record[kCfgColourTable];
    copy_text(a.title, sizeof a.title, cut_text(title, 78, 76));
    // The least height depends on the menu line layout: 1 in layout 2, otherwise 3, which leaves
    // one row inside the frame.
    height = clamp_min(height, ws().menu_line_layout == 2 ? 1 : 3);
    width = clamp_min(width, 2);
  }
  a.canvaswidth = int16_t(width);
  a.canvasheight = int16_t(height);
  set_sizes(d, width, height);
  return alloc_buffers(s, width, height, false);
}

bool kind_loses_frame_in_layout(uint8_t k) {
  return k == 'R' || k == 'T' || k == 'W' || k == 'Y' || k == '[' || k == '\\';
}

bool build_desktop(WindowSlot& s, int* col, int* row, int width, int height, const char* title,
                   const char* bottom) {
  WindowState& st = ws();
  WindowDescriptor& d = *s.descriptor;
  WindowAttributes& a = d.a;
  const WindowKindInfo& k = kind_row(d.kind);
  a.canclose = 1, a.canmove = 1, a.canvas = 1, a.echo = 1, a.hasshadow = 1;
  // Bit 1 of the byte allows maximizing and bit 0 resizing: 3 allows both, 1 only resizing.
  a.canmaximize = (k.b[kKbBoxes] >> 1) & 1;
  a.canresize = k.b[kKbBoxes] & 1;
  // The frame is settled before the sizes because the minimum size and the interior both depend on
  // it. Some kinds go without one as soon as a menu line layout other than 0 is set.
  a.hasframe = !(st.menu_line_layout != 0 && kind_loses_frame_in_layout(d.kind));
  a.style = k.b[kKbStyle];
  copy_text(a.title, sizeof a.title, format_window_title(title));
  copy_text(d.bottom_text1, sizeof d.bottom_text1, " " + cut_text(bottom, 22, 22) + " ");
  if (d.kind == kKindScriptSlot) d.hidden = 1;
  int min_h, min_w;
  if (d.kind == kKindScriptSlot) min_h = min_w = 2;
  else if (a.hasframe) min_h = k.b[kKbMinHeightFramed], min_w = k.b[kKbMinWidthFramed];
  else min_h = k.b[kKbMinHeightPlain], min_w = k.b[kKbMinWidthPlain];
  d.min_height = uint16_t(min_h);
  d.min_width = uint16_t(min_w);
  // The default size applies only when both are 0. With width 0 and height 10 the width becomes
  // the kind's minimum instead.
  if (width || height) {
    width = clamp_min(width, min_w);
    height = clamp_min(height, min_h);
  } else {
    width = k.b[kKbDefaultWidth];
    height = k.b[kKbDefaultHeight];
  }
  if (k.b[kKbVScroll]) d.flags |= kFlagVScroll;
  if (k.b[kKbHScrollStart]) d.flags |= kFlagHScroll;
  bool script = d.kind == kKindScript;
  if (script) {
    // A script window starts with a canvas the size of the screen less two rows: 80 by 23 on a
    // screen of 80 by 25. create_window_from_attributes replaces it with the canvas asked for.
    a.canvaswidth = int16_t(st.screen_cols);
    a.canvasheight = int16_t(st.screen_rows - 2);
    d.flags |= kFlagCanvasHolds;
  } else {
    a.canvaswidth = int16_t(width);
    a.canvasheight = int16_t(height);
    d.flags &= ~uint32_t(kFlagCanvasHolds);
  }
  set_sizes(d, width, height);
  copy_colours(d, kDesktopColourBlock, 8);
  // A column and row of -1 ask for a place. This waits until the size is final, because
  // default_window_origin tests whether the window fits, and the answer goes back through the
  // pointers.
  if (*col == -1 && *row == -1) {
    default_window_origin(width, height);
    *col = st.default_col;
    *row = st.default_row;
  }
  // The buffers cover the canvas and at least the screen. Of the desktop kinds, only kKindScript
  // gets canvas buffers beside the view.
  return alloc_buffers(s, std::max<int>(a.canvaswidth, st.screen_cols), std::max<int>(a.canvasheight, st.screen_rows),
                       script);
}


void fill_all(WindowSlot& s, uint8_t attr) {
  std::fill(s.chars.begin(), s.chars.end(), ' ');
  std::fill(s.attrs.begin(), s.attrs.end(), attr);
}

// The range of the letter picks the builder, and for a message box the bottom text is the text
// shown. A letter no builder takes gives false, and build_window then frees the slot.
bool build_by_kind(WindowSlot& s, int* col, int* row, int width, int height, const char* title,
                   const char* bottom) {
  uint8_t k = s.descriptor->kind;
  if (k >= '!' && k <= '%') return build_dialog(s, width, height, title);
  if (k == kKindMessageBox) return build_message_box(s, width, height, title, bottom);
  if (k >= '+' && k <= '0') return build_menu(s, *col, *row, width, height, title);
  if (kind_is_desktop(k)) return build_desktop(s, col, row, width, height, title, bottom);
  return false;
}

// A slot_id of -1 is what marks a slot free for alloc_window_slot. The window must be off the
// screen and the stacks by now, since descriptor and buffers go here.
void release_slot(WindowSlot& s) {
  s.descriptor.reset();
  s.chars.clear(), s.attrs.clear(), s.canvas_chars.clear(), s.canvas_attrs.clear(), s.layer_map.clear();
  s.cell_links.clear();
  s.slot_id = -1;
  s.pseudo = 0;
  s.z_pos = 0;
  s.link = -1;
}

// After a window is gone: the new top gets its active frame and the contexts follow it.
void settle_after_destroy(bool repaint_edges) {
  // The desktop stack is asked first and the floating stack only when that is empty.
  int16_t top = top_desktop_window();
  if (top < 0) top = top_floating_window();
  if (top >= 0) {
    WindowSlot& t = ws().slots[size_t(top)];
    set_frame_active(top, true);
    // The window moved under a hidden or 'Z' window above the destroyed one
    // was taken off the screen for its next raise; as the active window it
    // must show now.
    if ((t.descriptor->flags & kFlagOffScreen) && !t.descriptor->hidden) {
      t.descriptor->flags &= ~uint32_t(kFlagRepaintOnRaise);
      put_window_on(top, true);
    } else if (t.descriptor->flags & kFlagRepaintOnRaise) {
      t.descriptor->flags &= ~uint32_t(kFlagRepaintOnRaise);
      refresh_window_rect(top, 0, 0, t.descriptor->a.width - 1, t.descriptor->a.height - 1);
    } else if (repaint_edges) {
      repaint_window_edges(top);
    }
  }
  int16_t out = top_window();
  // With no window left, output goes to slot 1, the script canvas.
  set_output_window(out >= 0 ? out : 1);
  if (repaint_edges && top < 0) cursor_off();
}

}  // namespace

// With the blanks at both ends a title is at most 79 characters long, and an empty or null text
// gives two blanks.
std::string format_window_title(const char* text) { return " " + cut_text(text, 77, 76) + " "; }

platform::Status window_tables_init(int window_count) {
  WindowState& st = ws();
  // Tested before anything is stored, so a refused count leaves the tables as they were.
  if (window_count < 0 || window_count + kExtraWindowSlots > kMaxWindowSlots)
    return platform::fail(platform::Code::Invalid, "Too many windows, the max No. of windows is 1694");
  st.window_count_config = window_count;
  const uint8_t* cfg = system_state().cnf.config_record;
  st.desktop_char = cfg[kCfgDesktopFillChar];
  st.desktop_attr = cfg[kCfgDesktopFillAttr];
  st.default_attr = cfg[kCfgDefaultAttribute];
  st.message_colour = cfg[kCfgMessageColour];
  st.menu_bar_colour = cfg[kCfgMenuBarColour];
  // Clearing first drops every window of an earlier table, so pointers to slots or descriptors do
  // not outlive this call.
  st.slots.clear();
  st.slots.resize(size_t(window_count + kExtraWindowSlots));
  for (int r = 0; r < 16; ++r) st.kinds[r] = window_kind_constant(r);
  set_kind_bar_characters();
  // Empty places hold -1; 10 windows give 4 * 10 + 405 = 445 places. Place 0 and the two stack
  // headers are then set to their own positions.
  st.z_order.assign(size_t(4 * window_count + 405), -1);
  st.z_order[0] = 0;
  st.z_order[size_t(system_stack_header())] = int16_t(system_stack_header());
  st.z_order[size_t(float_stack_header())] = int16_t(float_stack_header());
  st.slot_rover = st.first_user_slot = kFirstUserSlot;
  st.desktop_top_pos = st.float_top_pos = st.focus_pos = st.cycle_pos = -1;
  st.output_window = st.focus_window = kNoWindow;
  compose_init(st.screen_rows);
  return {};
}

WindowSlot* window_slot(int slot) { return compose_slot_ptr(slot); }

// Null for a placeholder as well as for a bad or free slot. Code that must tell these apart, or
// needs a placeholder's link, uses window_slot.
WindowDescriptor* window_descriptor(int slot) {
  WindowSlot* s = window_slot(slot);
  return s && !s->pseudo ? s->descriptor.get() : nullptr;
}

// Searches from the rover to the end, then from first_user_slot up to the rover. The slot is not
// marked as taken: slot_id stays -1 until alloc_pseudo_slot or enter_new_window sets it, and
// meanwhile the moved rover leads the next search elsewhere.
int16_t alloc_window_slot() {
  WindowState& st = ws();
  int n = int(st.slots.size());
  auto take = [&](int i) {
    // After the last slot the rover starts over: with 20 slots, taking slot 19 sets it to
    // kFirstUserSlot.
    st.slot_rover = int16_t(i + 1 >= n ? kFirstUserSlot : i + 1);
    return int16_t(i);
  };
  for (int i = st.slot_rover; i < n; ++i)
    if (st.slots[size_t(i)].slot_id == -1) return take(i);
  for (int i = st.first_user_slot; i < st.slot_rover && i < n; ++i)
    if (st.slots[size_t(i)].slot_id == -1) return take(i);
  show_msg(kMsgNoFreeSlot);
  return -1;
}

int16_t alloc_pseudo_slot() {
  int16_t s = alloc_window_slot();
  if (s < 0) return -1;
  WindowSlot& w = ws().slots[size_t(s)];
  // A placeholder has a slot number and a link but no descriptor, buffers or place on a stack. It
  // counts as taken at once, since no enter_new_window follows.
  w.pseudo = 1, w.link = -1, w.frame_active = 1, w.level = 1, w.z_pos = 0, w.slot_id = s;
  return s;
}

// Raises the point where the second search of alloc_window_slot begins to the first slot free now.
// With no free slot it stays as it was.
void reserve_first_user_slot() {
  for (size_t i = kFirstUserSlot; i < ws().slots.size(); ++i)
    if (ws().slots[i].slot_id == -1) {
      ws().first_user_slot = int16_t(i);
      return;
    }
}

// Frees the memory without touching the screen or the z-order; a window that has entered them goes
// through destroy_window_slot. Slots below kFirstUserSlot are kept.
void free_window_buffers(int slot) {
  WindowSlot* s = window_slot(slot);
  if (s && slot >= kFirstUserSlot) release_slot(*s);
}

namespace {

// Creation steps 1 to 3: the slot taken, the descriptor and buffers built by
// kind, the options applied. The window is on no stack yet, so its size may
// still change; -1 when no slot or the kind cannot be built.
int16_t build_window(int slot, int col, int row, int width, int height, int hscroll_range, int vscroll_range,
                     uint8_t kind, int level, const char* title, const char* bottom_text, bool hasframe,
                     bool hasshadow, bool canresize, bool canmaximize) {
  if (slot == -1) slot = alloc_window_slot();
  WindowSlot* s = window_slot(slot);
  // A given slot must be free or a placeholder: a live window's links would be lost.
  if (!s || (s->slot_id != -1 && !s->pseudo) || slot < kFirstUserSlot) return -1;
  // Set before the builder runs, because build_dialog reads the level to decide on the layer map.
  s->level = uint8_t(level);
  s->pseudo = 0;
  s->descriptor = std::make_unique<WindowDescriptor>();
  WindowDescriptor& d = *s->descriptor;
  descriptor_reset(d, kind);
  if (!build_by_kind(*s, &col, &row, width, height, title, bottom_text)) {
    release_slot(*s);
    return -1;
  }
  s->link = -1;
  s->frame_active = 1;
  d.hscroll_range = hscroll_range;
  d.vscroll_range = vscroll_range;
  // The builder counted a frame into the interior, so taking it off means computing the sizes
  // again: a width of 40 now has an interior of 40 instead of 38.
  if (d.a.hasframe && !hasframe) {
    d.a.hasframe = 0;
    set_sizes(d, d.a.width, d.a.height);
  }
  // The options can only take something away. A kind whose builder gave no shadow or resizing does
  // not get it by passing true.
  if (!hasshadow) d.a.hasshadow = 0;
  if (!canresize) d.a.canresize = 0;
  if (!canmaximize) d.a.canmaximize = 0;
  d.level = uint8_t(level);
  // col and row may no longer be the arguments: build_desktop puts the default origin in place of
  // -1, -1.
  set_window_clip(d, col, row);
  return int16_t(slot);
}

// Step 4: the fill by kind; desktop kinds wait for their contents unless painted now.
void fill_new_window(WindowSlot& s, bool paint) {
  WindowDescriptor& d = *s.descriptor;
  // Dialogs are filled with colour 5 of their own block, while a message box keeps the text its
  // builder wrote.
  if (d.kind == kKindDialog) fill_all(s, d.colours[5]);
  else if (d.kind == kKindMessageBox) {
  } else if (!kind_is_desktop(d.kind) || d.kind == kKindScriptSlot) fill_all(s, d.a.style);
  else if (d.kind == kKindEditor || d.kind == kKindMemo) {
    // Editors and memos are blanked even when not painted now; other desktop kinds in that case
    // are only marked suspended and keep the blank cells of attribute 0.
    fill_all(s, d.a.style);
    if (!paint) d.flags |= kFlagSuspended;
  } else if (paint) fill_all(s, d.a.style);
  else d.flags |= kFlagSuspended;
}

// Steps 5 to 7: the frame drawn when asked, the window entered into the
// z-order and linked into the screen at the size it has now; -1 (slot
// freed) when the stack is full.
int16_t enter_new_window(int slot, bool draw_frame, bool paint) {
  WindowState& st = ws();
  WindowSlot& s = st.slots[size_t(slot)];
  WindowDescriptor& d = *s.descriptor;
  // The saved place and size start equal to the present ones, so they are valid before anything
  // else sets them.
  d.saved_col = d.a.origincol, d.saved_row = d.a.originrow, d.saved_width = d.a.width, d.saved_height = d.a.height;
  if (draw_frame && st.hooks.draw_frame && d.a.hasframe) st.hooks.draw_frame(int16_t(slot));
  compose_reset_links(slot);
  // The z-order is the last step that can fail. It comes before the window is put on the screen,
  // so a failure needs no more than the slot to be released.
  if (enter_z_order(slot) != 0) {
    release_slot(s);
    return -1;
  }
  put_window_on(slot, paint);
  // From here on the slot counts as live; until now destroy_window_slot would have ignored it.
  s.slot_id = int16_t(slot);
  d.created_mode = d.kind == kKindScript   ? -1
                   : d.kind == kKindDialog ? -2
                                           : int16_t(system_state().startup.interface_mode);
  // Menus, dialogs and message boxes do not become focus or output window by being created.
  if (kind_is_desktop(d.kind)) make_focus_or_output(slot);
  if (d.kind != kKindMessageBox) cursor_off();
  update_visibility_flags();
  return int16_t(slot);
}

}  // namespace

int16_t create_window_in_slot(int slot, int col, int row, int width, int height, int hscroll_range,
                              int vscroll_range, uint8_t kind, int level, const char* title,
                              const char* bottom_text, bool hasframe, bool hasshadow, bool canresize,
                              bool canmaximize, bool paint) {
  slot = build_window(slot, col, row, width, height, hscroll_range, vscroll_range, kind, level, title, bottom_text,
                      hasframe, hasshadow, canresize, canmaximize);
  if (slot < 0) return -1;
  fill_new_window(ws().slots[size_t(slot)], paint);
  return enter_new_window(slot, true, paint);
}

int16_t create_window_in(int slot, int col, int row, int width, int height, int hscroll_range, int vscroll_range,
                         uint8_t kind, int level, const char* title, const char* bottom_text, bool paint) {
  // Allows every option, so frame, shadow and boxes are as the builder of the kind sets them.
  return create_window_in_slot(slot, col, row, width, height, hscroll_range, vscroll_range, kind, level, title,
                               bottom_text, true, true, true, true, paint);
}

int16_t create_window(int col, int row, int width, int height, int hscroll_range, int vscroll_range, uint8_t kind,
                      int level, const char* title, const char* bottom_text, bool paint) {
  // Slot -1 has build_window pick a free one.
  return create_window_in(-1, col, row, width, height, hscroll_range, vscroll_range, kind, level, title,
                          bottom_text, paint);
}

// Works in three stages: the size is settled from the record, build_window makes a window of that
// size, and then the record's canvas, style and flags replace what the builder chose. Only after
// that is the window entered into the z-order and the screen.
int16_t create_window_from_attributes(const WindowAttributes& a, uint32_t given_mask, uint8_t kind, int level,
                                      bool draw_frame, bool paint) {
  WindowState& st = ws();
  const WindowKindInfo& k = kind_row(kind);
  bool framed = a.hasframe != 0;
  int min_h = kind == kKindScriptSlot ? 2 : framed ? k.b[kKbMinHeightFramed] : k.b[kKbMinHeightPlain];
  int min_w = kind == kKindScriptSlot ? 2 : framed ? k.b[kKbMinWidthFramed] : k.b[kKbMinWidthPlain];
  // The top bit is masked off, so 8050h counts as 80.
  int width = a.width & 0x7FFF, height = a.height & 0x7FFF;
  // One given side is enough to use the record for both; the other is then raised to its minimum
  // if it is too small.
  if (given_mask & (kGivenWidth | kGivenHeight)) {
    // A floating window may use all the screen rows, others two fewer: 23 of 25.
    height = std::min(clamp_min(height, min_h), a.floating ? st.screen_rows : st.screen_rows - 2);
    width = std::min(clamp_min(width, min_w), st.screen_cols);
  } else {
    width = k.b[kKbDefaultWidth];
    height = k.b[kKbDefaultHeight];
  }
  int frame = framed ? 2 : 0;
  // The window is made no larger than its canvas with the frame: width 80 over a canvas of 40
  // becomes 42. The minimum is applied last and wins over a smaller canvas.
  width = clamp_min(std::min(width, a.canvaswidth + frame), min_w);
  height = clamp_min(std::min(height, a.canvasheight + frame), min_h);
  int16_t slot = build_window(-1, a.origincol, a.originrow, width, height, 0, 0, kind, level, a.title, "", framed,
                              a.hasshadow, a.canresize, a.canmaximize);
  if (slot < 0) return -1;
  WindowSlot& s = st.slots[size_t(slot)];
  WindowDescriptor& d = *s.descriptor;
  // The window takes its asked size before it is linked into the screen: the
  // owner map must never hold a size the descriptor does not.
  d.a.canclose = a.canclose, d.a.canmove = a.canmove, d.a.echo = a.echo, d.a.margin = a.margin;
  d.a.style = a.style;
  // For a framed script window the record gives the canvas without the frame. Adding 2 turns 80
  // into 82, and set_sizes takes it off again for a canvas interior of 80.
  d.a.canvaswidth = int16_t(kind == kKindScript && framed ? a.canvaswidth + 2 : a.canvaswidth);
  d.a.canvasheight = int16_t(kind == kKindScript && framed ? a.canvasheight + 2 : a.canvasheight);
  d.min_width = uint16_t(min_w);
  d.min_height = uint16_t(min_h);
  // Repeated because the canvas size has changed since the builder ran; the clip after it follows
  // from these sizes.
  set_sizes(d, width, height);
  set_window_clip(d, d.a.origincol, d.a.originrow);
  // The buffers hold the whole canvas; a canvas past what they can hold is refused.
  int stride = std::max<int>(d.a.canvaswidth, st.screen_cols), rows = std::max<int>(d.a.canvasheight, st.screen_rows);
  // New buffers are made only when the sides differ. A framed script canvas of 132 columns on an
  // 80 column screen needs a stride of 134. The contents are filled in further down, so nothing is
  // lost.
  if ((stride != d.stride || rows != d.buffer_rows) && !alloc_buffers(s, stride, rows, kind == kKindScript)) {
    release_slot(s);
    return -1;
  }
  if (kind == kKindScript) {
    // Canvas and width both count the frame here, so it cancels out: 82 over 42 gives 41
    // positions.
    d.hscroll_range = d.a.canvaswidth > width ? d.a.canvaswidth - width + 1 : 1;
    d.vscroll_range = d.a.canvasheight > height ? d.a.canvasheight - height + 1 : 1;
    // The builder set the scroll flags by kind; a script window gets them by whether its canvas
    // really is larger than its interior.
    d.flags &= ~uint32_t(kFlagVScroll | kFlagHScroll);
    if (d.inner_width < d.canvas_inner_width) d.flags |= kFlagHScroll;
    if (d.inner_height < d.canvas_inner_height) d.flags |= kFlagVScroll;
  }
  fill_new_window(s, paint);
  // Unpainted windows are blanked in their style all the same, so the buffers never show attribute
  // 0. A dialog's fill is replaced too in that case.
  if (!paint) fill_all(s, d.a.style);
  if (enter_new_window(slot, draw_frame, paint) < 0) return -1;
  // Built on the desktop stack like every desktop kind, then lifted to the floating stack.
  if (a.floating) make_window_floating(slot);
  return slot;
}

int16_t create_script_window(const WindowAttributes& a, uint32_t given_mask) {
  return create_window_from_attributes(a, given_mask, kKindScript, 1, true, true);
}

int16_t open_image_window(const char* title, bool real) {
  // A table without a real window gets a placeholder, so it still has a slot number and can be
  // linked to a form.
  if (!real) return alloc_pseudo_slot();
  leave_top_window_for_image();  // the top desktop window may have to be left first
  return create_window(-1, -1, 0, 0, 0, 0, kKindTable, 0, title, "", true);
}
int16_t create_editor_window(const char* title) { return create_window(-1, -1, 0, 0, 0, 0, kKindEditor, 0, title, "", true); }
int16_t open_editor_window_at(int col, int row, int inner_width, int inner_height, const char* title) {
  // The caller gives the size of the interior, and 2 is added each way for the frame.
  return create_window(col, row, inner_width + 2, inner_height + 2, 0, 0, kKindEditor, 0, title, "", true);
}
int16_t create_structure_window(const char* title) {
  leave_top_window_for_image();
  return create_window(-1, -1, 0, 0, 0, 0, kKindStructure, 0, title, "", true);
}
int16_t create_preview_window(const char* title, const char* bottom_text) {
  return create_window(-1, -1, 0, 0, 0, 0, kKindPreview, 0, title, bottom_text, true);
}
int16_t create_second_form_window(const char* title, const char* bottom_text) {
  leave_top_window_for_image();
  return create_window(-1, -1, 0, 0, 0, 0, kKindSecondForm, 0, title, bottom_text, true);
}

int16_t create_query_window(const char* title) {
  WindowState& st = ws();
  int h = st.kinds[kKindQuery & 15].b[kKbDefaultHeight];
  leave_top_window_for_image();
  // Query windows are stacked down the screen in four places. With a default height of 5 they open
  // at rows 1, 6, 11 and 16, and the fifth is at row 1 again.
  int16_t s = create_window(0, 1 + (st.query_form_count % 4) * h, 0, 0, 0, 0, kKindQuery, 0, title, "", true);
  // Counted only when the window was made; destroy_window counts down again when a query window
  // closes.
  if (s >= 0) st.query_form_count++;
  return s;
}

int16_t create_memo_window(const char* title, int window) {
  int16_t s = create_window(-1, -1, 0, 0, 0, 0, kKindMemo, 0, title, "", true);
  if (s < 0) return -1;
  const WindowDescriptor* from = window_descriptor(window);
  WindowSlot* fs = window_slot(window);
  // A memo opened from a form is linked to what the form is linked to and remembers the form as
  // its owner. From another window it is linked to that window itself, and its owner stays -1.
  if (from && from->kind == kKindForm) {
    ws().slots[size_t(s)].link = fs->link;
    ws().slots[size_t(s)].descriptor->owner_window = int16_t(window);
  } else {
    ws().slots[size_t(s)].link = int16_t(window);
  }
  return s;
}

int16_t create_form_window(const char* title, const char* bottom_text, int width, int height, int table_window) {
  WindowSlot* table = window_slot(table_window);
  if (!table) return -1;
  int16_t s = create_window(-1, -1, width, height, 0, 0, kKindForm, 0, title, bottom_text, true);
  if (s < 0) return -1;
  // A placeholder is accepted as the table, as is a kKindTable window; other kinds are reported,
  // but the form stays.
  if (!table->pseudo && !(table->descriptor && table->descriptor->kind == kKindTable))
    report_internal_error(kErrFormTableKind);
  if (table->link != -1) show_msg(kMsgFormExists);
  // The link runs both ways, form to table and table to form, and destroy_window relies on that to
  // free the table when the form closes.
  ws().slots[size_t(s)].link = int16_t(table_window);
  table->link = s;
  return s;
}

void destroy_window_slot(int slot, bool refresh) {
  WindowSlot* s = window_slot(slot);
  // A slot_id that differs from the slot means no live window. Placeholders have no descriptor and
  // end here too; destroy_window releases those.
  if (!s || s->slot_id != slot || !s->descriptor) return;
  // The window leaves the screen and the stacks while its descriptor and buffers still exist,
  // because release_slot drops them.
  take_window_off(slot, refresh);
  leave_z_order(slot);
  // The slots below kFirstUserSlot keep their descriptor and buffers and are only marked as not in
  // use.
  if (slot >= kFirstUserSlot) release_slot(*s);
  else s->slot_id = -1;
}

void destroy_window_repaint(int slot) { destroy_window_slot(slot, true); }

// The full way to close a window: it undoes focus, form link and query count around
// destroy_window_slot, then lets the next window take over.
void destroy_window(int slot, bool repaint_edges) {
  WindowState& st = ws();
  WindowSlot* s = window_slot(slot);
  if (!s || s->slot_id == -1) return;
  // A placeholder was never on the screen or a stack, so releasing the slot is all there is to do.
  if (s->pseudo) {
    release_slot(*s);
    return;
  }
  WindowDescriptor& d = *s->descriptor;
  if (d.kind == kKindDialog) return;  // dialogs belong to the interactive engine
  if (d.kind == kKindScript && st.focus_window == slot) set_focus(-1);
  if (d.kind == kKindForm) {
    WindowSlot* table = window_slot(s->link);
    // The table is freed for another form only if it still points to this one.
    if (table && table->link == slot) table->link = -1;
    else if (table && table->link != -1) report_internal_error(kErrFormLink);
  }
  // Read now, since the descriptor behind d is gone after the next line.
  bool query = d.kind == kKindQuery;
  destroy_window_slot(slot, true);
  if (query && st.query_form_count > 0) st.query_form_count--;
  // Cleared before settle_after_destroy picks the new output window, so the number of a destroyed
  // window is not left standing.
  if (st.output_window == slot) st.output_window = kNoWindow;
  settle_after_destroy(repaint_edges);
}

void close_window(int slot) { destroy_window(slot, true); }

// Widens the box passed in, so the caller sets its start values and can call this for several
// windows in turn. A slot without a descriptor leaves the box alone.
void window_bounding_box(int slot, int* left, int* top, int* right, int* bottom) {
  const WindowDescriptor* d = window_descriptor(slot);
  if (!d) return;
  *left = std::min<int>(*left, d->a.origincol);
  *top = std::min<int>(*top, d->a.originrow);
  *right = std::max<int>(*right, d->a.origincol + d->a.width - 1);
  *bottom = std::max<int>(*bottom, d->a.originrow + d->a.height - 1);
}

// The answer is left in default_col and default_row. Without a menu line layout the window is
// placed one column and row past the top desktop window, if it fits there.
void default_window_origin(int width, int height) {
  WindowState& st = ws();
  st.default_col = 0;
  st.default_row = int16_t(st.menu_line_layout == 2 ? 2 : 1);
  if (st.menu_line_layout != 0) return;
  const WindowDescriptor* top = window_descriptor(top_desktop_or_desktop());
  if (!top || !kind_is_desktop(top->kind)) return;
  int col = top->a.origincol + 1, row = top->a.originrow + 1;
  // With the top window at 5, 3 on an 80 by 25 screen, a 40 by 10 window goes to 6, 4, as 46 is
  // within 79 and 14 within 23. Otherwise the origin stays at column 0 and row 1.
  if (col >= 0 && col + width <= st.screen_cols - 1 && row + height <= st.screen_rows - 2) {
    st.default_col = int16_t(col);
    st.default_row = int16_t(row);
  }
}

// Gives -1 both for a free slot and for one outside the table.
int16_t window_slot_id(int slot) {
  WindowSlot* s = window_slot(slot);
  return s ? s->slot_id : int16_t(-1);
}

void fill_window_rect(int slot, int left, int top, int right, int bottom, uint8_t attr, uint8_t ch) {
  WindowSlot* s = window_slot(slot);
  if (!s || s->pseudo || !s->descriptor || right < left || bottom < top) return;
  const WindowDescriptor& d = *s->descriptor;
  left = std::max(left, 0), top = std::max(top, 0);
  // The rectangle is cut to the buffer, not to the window, so it can reach cells past the window's
  // right or bottom edge. Coordinates count from the frame's corner.
  right = std::min(right, d.stride - 1), bottom = std::min(bottom, d.buffer_rows - 1);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      size_t i = size_t(y) * d.stride + size_t(x);
      s->chars[i] = ch;
      s->attrs[i] = attr;
    }
  // In a script window the whole canvas takes the fill, not just the rectangle.
  if (d.kind == kKindScript) {
    std::fill(s->canvas_chars.begin(), s->canvas_chars.end(), ch);
    std::fill(s->canvas_attrs.begin(), s->canvas_attrs.end(), attr);
  }
}

}  // namespace sys
