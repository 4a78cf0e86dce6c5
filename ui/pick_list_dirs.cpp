// ui/pick_list_dirs.cpp: file and table lists read from a directory (the
// listing, the file filter, the private directory's temporary tables merged
// into a table prompt's list, opening directories), the dialogs that hold a
// list (the type-in with its file list, the list choice, the general list
// dialog) and the pick-list body record (ui/pick_lists.h).
//
// Paths are the platform resolver's: "/" and "\" both separate and a name
// is found whatever its case. A directory item ends in "/". Names are shown
// as the directory holds them, so the name chosen is the name opened.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "system/system_state.h"
#include "system/window.h"
#include "system/window_order.h"
#include "system/window_geometry.h"
#include "system/window_write.h"
#include "ui/command_queue.h"
#include "ui/control_values.h"
#include "ui/desktop_loop.h"
#include "ui/dialog_manager.h"
#include "ui/focus.h"
#include "ui/frames.h"
#include "ui/pick_lists.h"
#include "ui/prompt_dialogs.h"
#include "ui/ui_command_args.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace ui {

namespace {

// Fills list controls from directories and builds the dialogs that hold them. Names run from
// list_directory through prompt_list_refill or file_list_refill into picklist_set_items; the first
// takes a directory and stores it with the list, the second works from a typed path or pattern.
// The dialog builders set up a frame and add controls to it in an order that later code counts on,
// above all the type-in directly before its list. install_pick_list_bodies hands the list routines
// to the dialog state, through which paints, commands, refreshes and values reach them.
constexpr size_t kDirEntryLimit = 255;  // the 256-byte directory and value entries
constexpr int16_t kCodeRefocus = 200;
constexpr char kTableExtension[] = "db";

bool ends_in_separator(std::string_view s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = char(std::tolower(uint8_t(ch)));
  return out;
}

bool iequal(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

// The text of a pool entry of the list, "" when none.
std::string entry_text(int list, int entry) {
  const char* t = control_pool_string(list, entry);
  return t ? t : "";
}

// A path into a 256-byte entry; a longer one is refused, never cut.
bool put_entry_text(int list, int entry, std::string_view text) {
  char* to = control_pool_string(list, entry);
  // The limit of 255 leaves the last byte for the terminating zero; a text of 256 characters is
  // refused and the old entry stays.
  if (!to || text.size() > kDirEntryLimit) return false;
  std::memcpy(to, text.data(), text.size());
  to[text.size()] = 0;
  return true;
}

std::string list_extension(const DialogControl& c) {
  // A four-letter extension fills its four bytes and leaves no terminator; the fifth byte here
  // supplies one.
  char ext[5] = {};
  std::memcpy(ext, &c.word[kCwListExtension], 4);
  return ext;
}

void set_list_extension(DialogControl& c, std::string_view ext) {
  // Shorter extensions are padded with zeros, which list_extension reads as the end: "db" is
  // stored as d, b, 0, 0. Anything past four characters is cut.
  char e[4] = {};
  std::memcpy(e, ext.data(), std::min<size_t>(ext.size(), 4));
  std::memcpy(&c.word[kCwListExtension], e, 4);
}

bool is_temp_table(std::string_view name) {
  // The hook is given the bare file name. Without a hook no table counts as temporary.
  const DialogPathOps& p = dialog_state().paths;
  return p.is_temp_table && p.is_temp_table(platform::path_base_name(name)) != 0;
}

int option_byte(const DialogControl& c) { return c[kCwListOptionWidth] & 0xFF; }

// The name with its extension cut, on the file-name part only.
std::string strip_extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  // Cuts at the last dot, so "a.b.db" becomes "a.b"; a name whose sole dot comes first is kept
  // whole.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

bool system_file_kind(std::string_view ext) {
  const std::string e = lower(ext);
  // rfind from position 0 tests for a prefix, so a longer extension such as "dbx" counts as well.
  for (const char* p : {"exe", "com", "obj", "sc2", "db", "mb", "val", "set", "px"})
    if (e.rfind(p, 0) == 0) return true;
  if (e == "t" || e == "g") return true;
  // Without an extension e[0] is the terminating zero and the result is false. The letters f and r
  // count alone or numbered 1 to 14: "f9" and "r14" match, "f0" and "r15" do not.
  if ((e[0] == 'f' || e[0] == 'r')) {
    if (e.size() == 1) return true;
    if (e.size() == 2 && e[1] >= '1' && e[1] <= '9') return true;
    if (e.size() == 3 && e[1] == '1' && e[2] >= '0' && e[2] <= '4') return true;
  }
  return false;
}

// Puts files first and subdirectories after them, the latter with a trailing "/", an order that
// prompt_list_refill's merge depends on. The output is cleared at the start, so a return of -1
// leaves it empty.
int list_directory(std::vector<std::string>* out, std::string_view dir, std::string_view name, std::string_view ext,
                   bool strip, bool hide, bool sort, bool dir_flag, bool subdirs) {
  out->clear();
  const std::string e = ext.empty() ? "*" : std::string(ext.substr(0, 3));
  const std::string n = name.empty() ? "*" : std::string(name);
  std::string d = dir.empty() ? std::string(".") : std::string(dir);
  if (!platform::is_directory(d)) return -1;
  d = platform::resolve_path(d);
  if (!ends_in_separator(d)) d += '/';
  std::vector<platform::DosFound> found;
  const int r = platform::dos_find(d + n + "." + e, platform::kAttrDirectory, &found);
  // Finding no match is a result, not a failure: a directory without matching files goes on to
  // list its subdirectories.
  if (r < 0 && r != -platform::kDosNoMoreFiles) return -1;
  std::vector<std::string> files, dirs;
  for (const platform::DosFound& f : found) {
    if (f.attributes & platform::kAttrDirectory) continue;
    // System files can be hidden only when the pattern takes any extension; asking for "db" by
    // name still shows the tables.
    if (e == "*" && hide && dir_flag && system_file_kind(platform::path_extension(f.name))) continue;
    files.push_back(strip ? strip_extension(f.name) : f.name);
  }
  if (subdirs && menu_style() == 0) {
    // A second search with "*", so that the directories are not narrowed by the name and extension
    // asked for the files.
    std::vector<platform::DosFound> all;
    (void)platform::dos_find(d + "*", platform::kAttrDirectory, &all);
    for (const platform::DosFound& f : all)
      if ((f.attributes & platform::kAttrDirectory) && f.name != ".") dirs.push_back(f.name + "/");
    if (std::find(dirs.begin(), dirs.end(), "../") == dirs.end()) dirs.insert(dirs.begin(), "../");
  }
  if (sort) {
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
  }
  for (std::string& s : files) out->push_back(std::move(s));
  for (std::string& s : dirs) out->push_back(std::move(s));
  // Cut after joining, so the directories at the end are the first to go; the call still succeeds
  // with the shortened list.
  if (out->size() > size_t(kDirectoryNameLimit)) {
    (void)ui_state().hooks.show_message(kTooManyFiles);
    out->resize(size_t(kDirectoryNameLimit));
  }
  return 0;
}

void split_list_path(std::string_view path, std::string_view list_ext, std::string* dir, std::string* name,
                     std::string* ext) {
  // "data/ab.set" splits into "data/", "ab" and "set"; "data/" with the list extension "db" gives
  // "data/", "*" and "db". A dot at the very end counts as no extension, so the list's own is
  // used.
  const std::string_view file = platform::path_file_part(path);
  *dir = std::string(path.substr(0, path.size() - file.size()));
  if (dir->empty()) *dir = "./";
  const size_t dot = file.rfind('.');
  *name = std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
  if (name->empty()) *name = "*";
  if (dot != std::string_view::npos && dot + 1 < file.size()) *ext = std::string(file.substr(dot + 1, 3));
  else if (!list_ext.empty()) *ext = std::string(list_ext.substr(0, 3));
  else *ext = "*";
}

int prompt_list_refill(int list, std::string_view path, std::string_view ext, bool hide) {
  DialogControl& c = dialog_control(list);
  const std::string dir = path.empty() ? platform::current_directory() + "/" : std::string(path);
  (void)picklist_set_items(list, {}, {}, 0);
  // The items were cleared just before, so a failure from here on leaves an empty list, not the
  // names of the old directory.
  if (!put_entry_text(list, c[kCwListDirectory], dir)) return -1;
  std::vector<std::string> names;
  if (list_directory(&names, dir, "*", ext, option_byte(c) & 1, hide, true, true,
                     (c.flags & kControlSubdirectories) != 0) < 0)
    return -1;
  if (iequal(ext, kTableExtension)) {
    // The private directory's temporary tables stand in the list as if
    // they were here, in place of any of the same name here.
    const DialogPathOps& p = dialog_state().paths;
    const std::string priv = p.private_directory ? p.private_directory() : "";
    // There is nothing to merge when the list already shows the private directory; both the full
    // and the resolved paths must differ.
    if (!priv.empty() && platform::is_directory(priv) &&
        platform::full_path(priv) != platform::full_path(dir.empty() ? "." : dir) &&
        platform::resolve_path(priv) != platform::resolve_path(dir)) {
      std::vector<std::string> kept, temps, merged;
      for (std::string& n : names)
        if (ends_in_separator(n) || !is_temp_table(n)) kept.push_back(std::move(n));
      std::vector<std::string> in_private;
      if (list_directory(&in_private, priv, "*", ext, option_byte(c) & 1, hide, true, true, false) == 0)
        for (std::string& n : in_private)
          if (is_temp_table(n)) temps.push_back(std::move(n));
      // std::merge needs sorted ranges, so it gets the files alone; the directories are sorted
      // apart and are added after it. Files a and m and directory x/ here, with a private f, give
      // a, f, m, x/.
      auto files_end = std::find_if(kept.begin(), kept.end(), [](const std::string& n) { return ends_in_separator(n); });
      std::merge(kept.begin(), files_end, temps.begin(), temps.end(), std::back_inserter(merged));
      merged.insert(merged.end(), files_end, kept.end());
      names = std::move(merged);
    }
  }
  return picklist_set_items(list, names, {}, 0);
}

int file_list_refill(int list, bool repaint) {
  DialogControl& c = dialog_control(list);
  if (!(c.flags & kControlChanged)) return 0;
  const std::string value = entry_text(list, c[kCwListValueText]);
  std::string dir = value, name = "*", ext = list_extension(c);
  // A value that names a directory lists its files by the list's extension; anything else is taken
  // apart as a pattern, so "data/a*" looks for "a*" in "data/".
  if (!platform::is_directory(value)) split_list_path(value, list_extension(c), &dir, &name, &ext);
  std::vector<std::string> names;
  const int r = list_directory(&names, dir, name, ext, option_byte(c) & 1, false, true, false,
                               (c.flags & kControlSubdirectories) != 0);
  (void)picklist_set_items(list, names, {}, 0);
  // Cleared even when the listing failed: a bad path leaves an empty list and is not read again
  // until the flag is set anew.
  c.flags &= uint16_t(~kControlChanged);
  if (repaint) (void)refresh_control(list);
  return r;
}

int picklist_open_directory(int list, std::string_view item) {
  DialogControl& c = dialog_control(list);
  std::string dir = entry_text(list, c[kCwListDirectory]);
  if (!ends_in_separator(dir)) dir += '/';
  if (item == "../" || item == "..\\") {
    // Up one level; the root stays the root.
    std::string up = platform::full_path(dir + "..");
    dir = up;
  } else {
    dir = platform::full_path(dir + std::string(item));
  }
  if (!ends_in_separator(dir)) dir += '/';
  const UiFrame& f = ui_frame(c[kCwFrame]);
  const bool hide = list_extension(c) == "*" || (f.flags & kFrameOption);
  if (prompt_list_refill(list, dir, list_extension(c), hide) < 0 || picklist_count(list) == 0) {
    (void)ui_state().hooks.show_msg(kMsgDirectoryEmpty);
    // Done before kCodeRefocus is pushed below, which would otherwise be dropped with the rest.
    drop_queued_commands();
  }
  picklist_show_current(list);
  paint_picklist(list);
  const int type_in = list - 1;
  // A list at index 0, or after a control that is no typed field, has no type-in to update.
  if (type_in >= 0 && dialog_control(type_in).type() == kControlTypedField) {
    if (dialog_state().field.set_text) dialog_state().field.set_text(type_in, dir);
    store_typed_field(type_in);
    paint_control(type_in);
  }
  push_ui_commands({kCodeRefocus});
  return 0;
}

// ---- dialogs that hold a list ----

// A list control at the top frame: its index, or -1.
int add_pick_list(ControlType type, int col, int row, int width, int rows, int columns, int current,
                  const std::vector<std::string>& texts, const std::vector<std::string>& tags,
                  std::string_view extension, int option, bool subdirs, int match_mode) {
  const int i = control_begin(type);
  if (i < 0) return -1;
  DialogControl& c = dialog_control(i);
  c[kCwCol] = int16_t(col);
  c[kCwRow] = int16_t(row);
  c[kCwListWidth] = int16_t(std::max(width, 1));
  c[kCwListRows] = int16_t(std::max(rows, 1));
  c[kCwListColumns] = int16_t(std::max(columns, 1));
  c[kCwListOptionWidth] = int16_t(option & 0xFF);
  c[kCwListFirstShown] = -1;
  c[kCwBoundName] = -1;
  c.match_mode = uint8_t(match_mode);
  if (subdirs) c.flags |= kControlSubdirectories;
  set_list_extension(c, extension);
  // Each allocation is tried only if the one before worked, so a negative tag stands for a failure
  // of any of the three and one test is enough.
  const int value = control_pool_alloc(i, kAnswerEntrySize);
  const int dir = value < 0 ? -1 : control_pool_alloc(i, kAnswerEntrySize);
  const int tag = dir < 0 ? -1 : control_pool_add_text(i, type == kControlPromptList ? "pl" : "list");
  if (tag < 0) {
    (void)ui_state().hooks.show_msg(kMsgNoMemoryForText);
    return -1;
  }
  c[kCwListValueText] = int16_t(value);
  c[kCwListDirectory] = int16_t(dir);
  c[kCwTag] = int16_t(tag);
  if (add_control_count() < 0) return -1;
  frame_note_control(c[kCwFrame], 0);
  dialog_state().type_ahead = -1;
  if (picklist_set_items(i, texts, tags, current) < 0) return -1;
  return i;
}

namespace {

void start_level_frame(int frame) {
  set_ui_focus(kFocusDialogOwned);
  frame_stack().depth = int16_t(frame);
  // The frame number may have been used before; the slot is reset to a blank UiFrame so that no
  // old field carries over into the new dialog.
  frame_stack().frames[frame] = UiFrame{};
  frame_clear_controls();
}

}  // namespace

namespace {

// In the working directory the table the top window shows is the list's
// current item (its window title, trailing blanks cut, names it).
void preselect_shown_table(int list) {
  const DialogPathOps& p = dialog_state().paths;
  const std::string dir = entry_text(list, dialog_control(list)[kCwListDirectory]);
  if (!p.working_directory || dir.empty()) return;
  // The working directory is kept in upper case: the same place case-blind.
  std::string a = platform::full_path(dir), b = platform::full_path(p.working_directory());
  while (a.size() > 1 && ends_in_separator(a)) a.pop_back();
  while (b.size() > 1 && ends_in_separator(b)) b.pop_back();
  // The shown table is looked for in the working directory alone; in another directory an item of
  // the same name would be a different table.
  if (!iequal(a, b)) return;
  const sys::WindowDescriptor* d = sys::window_descriptor(sys::top_window());
  if (!d || d->kind != sys::kKindTable) return;
  std::string title = d->a.title;
  while (!title.empty() && title.front() == ' ') title.erase(title.begin());
  while (!title.empty() && title.back() == ' ') title.pop_back();
  if (title.empty() || title.find('\\') != std::string::npos || title.find('/') != std::string::npos) return;
  for (int i = 0; i < picklist_count(list); ++i)
    if (iequal(picklist_text(list, i), title)) {
      dialog_control(list)[kCwListCurrent] = dialog_control(list)[kCwListShownCurrent] = int16_t(i);
      picklist_show_current(list);
      return;
    }
}

}  // namespace

int prompt_with_picklist_dialog(int frame) {
  const UiLevel& req = top_ui_level();
  start_level_frame(frame);
  top_ui_level().chosen_index = req.chosen_index;
  const bool line = menu_style() == 2;
  const int cols = sys::system_state().windows.screen_cols;
  const int label_len = int(std::strlen(req.label));
  frame_construct(line ? 0 : -1, line ? 0 : -1, line ? cols : 64, line ? 2 : 13, '$', req.title, 1, req.options);
  UiFrame& f = ui_frame(frame);
  if (req.hint[0] && req.hint[0] != ' ') {
    // A hint that finds no room is left out and the dialog still opens, while
    // picklist_ok_cancel_dialog gives up in that case.
    const int e = frame_pool_alloc(frame, std::strlen(req.hint) + 1);
    if (e >= 0) std::memcpy(frame_pool_entry(frame, e), req.hint, std::strlen(req.hint));
    f.hint_entry = int16_t(e);
  }
  // A label of 6 characters puts the boxed field at column 10 with width 51, so it ends at column
  // 61, as it does for other labels that leave it room. On a line of 80 columns it starts at 7 and
  // is 73 wide, up to the screen's edge.
  const int field_col = line ? label_len + 1 : label_len + 4;
  const int field_width = line ? cols - label_len - 1 : 57 - label_len;
  // Must be added directly before the list: picklist_open_directory looks for the type-in at the
  // list's index minus one.
  if (add_typed_field(field_col, line ? 0 : 1, std::max(field_width, 1), req.answer, "typein", req.prompt_option) < 0)
    return -1;
  const int list = add_pick_list(kControlPromptList, line ? 0 : 1, line ? 1 : 3, line ? cols : 59, line ? 1 : 5,
                                 line ? 1 : 4, 0, {}, {}, req.extension, req.options & 0xFF, true, 0);
  if (list < 0) return -1;
  const int button_row = line ? -9 : 9;
  if (add_button(line ? -20 : 20, button_row, kPromptButtonWidth, "OK", -1, "", kRoleAccept, true, "OK", "YES", "") < 0 ||
      add_button(line ? -32 : 32, button_row, kPromptButtonWidth, "Cancel", -1, "", kRoleCancel, false, "Cancel", "NO",
                 "") < 0)
    return -1;
  if (add_label(1, 1, req.label, -1, "00000000000000000000", "typein") < 0) return -1;
  f.current_control = f.first_control;
  const std::string ext = req.extension;
  const bool hide = ext == "*" || (f.flags & kFrameOption);
  std::string start = req.answer;
  // An answer that is no directory gives no place to start; the empty start makes
  // prompt_list_refill use the current directory.
  if (start.empty() || !platform::is_directory(start)) start.clear();
  (void)prompt_list_refill(list, start, ext, hide);
  // Searches the list's items, so it has to follow the refill.
  preselect_shown_table(list);
  return 0;
}

int picklist_ok_cancel_dialog(int frame, int col, int row, int height, uint8_t window_kind, int list_type,
                              std::string_view hint, int current, const std::vector<std::string>& texts,
                              const std::vector<std::string>& tags, std::string_view extension, int option,
                              bool level_owned, bool subdirs, int style, int match_mode) {
  if (level_owned) start_level_frame(frame);
  else {
    frame_stack().depth = int16_t(frame);
    frame_stack().frames[frame] = UiFrame{};
    frame_clear_controls();
  }
  const int count = int(texts.size());
  size_t longest = 0;
  for (const std::string& t : texts) longest = std::max(longest, t.size());
  const int widest = int(longest) + 2;
  const int cols = sys::system_state().windows.screen_cols;
  int h, w, list_col, list_row, list_width, list_rows;
  if (style == 1) {
    // Five items give 7 rows, 5 of them for the list; beyond 12 items the height stays at 14 and
    // the list gets 12.
    h = std::min(count + 2, 14), w = std::max(widest, 1) + 2;
    list_col = 0, list_row = 0, list_width = widest - 1, list_rows = h - 2;
  } else if (style == 2) {
    // The line form replaces the caller's position and spans the screen from its top left cell,
    // with the list on the last of its rows.
    h = height, w = cols, col = 0, row = 0;
    list_col = 0, list_row = h - 1, list_width = cols, list_rows = 1;
  } else {
    // With 20 items of at most 10 characters this gives 14 rows, 8 of them for the list, which is
    // 19 wide in a window of 24.
    h = std::min(count + 6, 14), w = std::max(widest, 19) + 5;
    list_col = 1, list_row = 1, list_width = std::max(widest, 19), list_rows = h - 6;
  }
  if (level_owned) top_ui_level().chosen_index = int16_t(current);
  frame_construct(col, row, w, h, window_kind, "", level_owned ? 1 : 0, 0);
  UiFrame& f = ui_frame(frame);
  if (!level_owned) f.flags |= kFrameClosing;  // no focus shown while a script's menu is built
  if (!hint.empty()) {
    if (hint.size() + 1 > frame_pool_room(frame)) {
      (void)ui_state().hooks.show_msg(kMsgNoMemoryForText);
      return -1;
    }
    const int e = frame_pool_alloc(frame, hint.size() + 1);
    std::memcpy(frame_pool_entry(frame, e), hint.data(), hint.size());
    f.hint_entry = int16_t(e);
  }
  // An empty list would come out with 0 rows in styles 0 and 1, so it is given at least one.
  const int list = add_pick_list(ControlType(list_type), list_col, list_row, list_width, std::max(list_rows, 1), 1,
                                 current, texts, tags, extension, option, subdirs, match_mode);
  if (list < 0) return -1;
  // file_list_refill returns at once without this flag, so it is set for the first reading.
  dialog_control(list).flags |= kControlChanged;
  // In styles 1 and 2 the buttons are placed below the window's last row: they exist for their
  // accept and cancel roles, outside the frame.
  const int button_row = style == 1 || style == 2 ? h + 6 : h - 4;
  const int ok_col = (w - 22) / 2 - 1;
  if (add_button(ok_col, button_row, kPromptButtonWidth, "OK", -1, "", kRoleAccept, true, "OK", "YES", "") < 0 ||
      add_button(ok_col + 12, button_row, kPromptButtonWidth, "Cancel", -1, "", kRoleCancel, false, "Cancel", "NO",
                 "") < 0)
    return -1;
  f.current_control = int16_t(list);
  return 0;
}

int list_choice_dialog(int frame, int col, int row, int count, const char* const* texts, int current,
                       int match_mode) {
  std::vector<std::string> items;
  // A null array gives an empty list; a null entry becomes an empty item, which keeps the indexes
  // of the others.
  for (int i = 0; i < count && texts; ++i) items.emplace_back(texts[i] ? texts[i] : "");
  return picklist_ok_cancel_dialog(frame, col, row, 1, '#', kControlPromptList, "", current, items, {}, "", 1, true,
                                   false, menu_style(), match_mode);
}

// ---- the body record ----

namespace {

int body_refresh(int list) {
  const DialogControl& c = dialog_control(list);
  // Lists in a level-owned frame are left as they are; the script hooks serve the others.
  if (ui_frame(c[kCwFrame]).level_owned) return 0;
  const DialogScriptOps& s = dialog_state().script;
  if (c.type() <= kControlDynValueList) {
    std::vector<std::string> texts, tags;
    if (!s.fill_from_array) return sys::hook_unfilled("dialogs.script.fill_from_array"), 0;
    if (s.fill_from_array(list, &texts, &tags) >= 0)
      (void)picklist_set_items(list, texts, c.type() == kControlDynTagList ? tags : std::vector<std::string>{}, 0);
  }
  if (!s.bound_value_text) return sys::hook_unfilled("dialogs.script.bound_value_text"), 0;
  // Here -1 means that the bound value was not found among the items.
  return picklist_find_value(list, s.bound_value_text(list)) >= 0 ? 0 : -1;
}

int body_command(int list, int code) {
  switch (code) {
    // The dialog codes come with their word taken already.
    case 132:
      (void)picklist_open_directory(list, picklist_text(list, dialog_control(list)[kCwListCurrent]));
      return kEngineContinueToo;
    case 155:
    case 202:
      (void)file_list_refill(list, code == 202);
      // Code 202 paints whether or not the refill had work to do; code 155 asks for no paint.
      if (code == 202) paint_picklist(list);
      return kEngineContinueToo;
    case 159: (void)body_refresh(list); return kEngineContinueToo;
    default: return picklist_command(list, code);
  }
}

void body_apply(int list) {
  picklist_mark_chosen(list);
  picklist_store_value(list);
}

std::string body_value(int list) {
  // An array list answers with its current index, a tag list with the current item's tag, and
  // other lists with the text shown.
  const DialogControl& c = dialog_control(list);
  const int cur = c[kCwListCurrent];
  if (c.type() == kControlArrayList) return std::to_string(cur);
  if (c.type() == kControlDynTagList) return picklist_item_text(control_handle(c, kCwListTags), cur);
  return picklist_text(list, cur);
}

}  // namespace

void picklist_free_items(int list) {
  DialogControl& c = dialog_control(list);
  free_picklist_chunks(control_handle(c, kCwListItems));
  free_picklist_chunks(control_handle(c, kCwListTags));
  // Zeroed after the release so that the control no longer refers to freed chunks; the count goes
  // with them.
  set_control_handle(c, kCwListItems, 0);
  set_control_handle(c, kCwListTags, 0);
  c[kCwListCount] = 0;
}

void install_pick_list_bodies() {
  ControlBodyOps& b = dialog_state().pick_list;
  b.paint = paint_picklist;
  b.command = body_command;
  b.refresh = body_refresh;
  b.apply = body_apply;
  b.store = picklist_store_value;
  b.value = body_value;
  b.mark_chosen = picklist_mark_chosen;
  b.hot_key = nullptr;  // lists take letters as a search, not as hot keys
}

}  // namespace ui
