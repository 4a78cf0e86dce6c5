// modes/image_menu.cpp: the Image menu (modes/image_menu.h). The commands
// read their own events: the movement keys move through the image while a
// field is picked, the keys that end a command go back to the mode loop,
// and a cancel or a menu event leaves the command with the image as it was
// (TableSize and ColumnSize put the old size back).
#include "modes/image_menu.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "modes/coedit_states.h"
#include "modes/image_removal.h"
#include "modes/locate_view_order.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "modes/movement.h"
#include "modes/zoom.h"
#include "platform/paths.h"
#include "platform/screen.h"
#include "storage/locate_index.h"
#include "storage/record.h"
#include "storage/share/change_notice.h"
#include "storage/share/form_locks.h"
#include "storage/share/table_locks.h"
#include "storage/table_open.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "system/window_geometry.h"
#include "system/window.h"
#include "ui/desktop_loop.h"
#include "ui/menus.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "views/family_names.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/image_settings.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"

namespace modes {

namespace {

using namespace main_keys;
using storage::FieldTypeCode;

constexpr int kCancelled = kImageMenuCancelled;
constexpr int kResultF10 = 10;
constexpr uint16_t kMessageMenuSelect = 3;
constexpr int kRequestEndsPick = 43;
constexpr int kMinRows = 3;
constexpr int kColumnGap = 5;        // from one column's last character to the next one's first
constexpr int kMenuLineWindow = 3;
constexpr int kPromptWidth = 46;
constexpr int kMaxDecimals = 15;
// A choice code is the menu's number times 400 plus the item's position, so subtracting the base
// gives the style directly: base + 2 is stored as format_code 2.
constexpr int kChoiceNumberStyles = kMenuNumberFormat * 400, kChoiceDateStyles = kMenuDateFormat * 400;
constexpr int kStyles = 4;

const std::string kEnter = "\x11\xD9";

views::ViewsState& vs() { return views::views_state(); }
// The index is not checked here. It must already have passed current_image or a comparison with
// image_count.
views::ImageRecord& image_at(int i) { return vs().images[size_t(i)]; }

// Keys that leave a command and are handed back to the mode loop. Esc is among them, but several
// commands test for it first, because there it only goes one step back.
bool ends_command(int key) {
  return key == kKeyEsc || key == kKeyF10 || key == kKeyF3 || key == kKeyF4 || key == kKeyF8 || key == kKeyAltF8;
}

// The current image, refused with its message when there is none or it is
// a query image where a table is needed.
int current_image(const char* query_refusal) {
  const int i = vs().current_image_index;
  // The count and the vector's size are checked separately, since image_at indexes the vector
  // without a check of its own.
  if (i < 0 || i >= vs().image_count || size_t(i) >= vs().images.size()) {
    (void)views::view_text(kTextNoImages);
    return -1;
  }
  // Form numbers above 100 mark query images. A caller that passes a null refusal lets them
  // through and has to deal with them itself, as image_pick_form does with its own message.
  if (query_refusal && image_at(i).form_number > 100) {
    (void)views::view_text(query_refusal);
    return -1;
  }
  return i;
}

// Commands that work on the table view only.
int table_view_image() {
  const int i = current_image(kTextNeedsTable);
  if (i < 0) return -1;
  // Column and row layout means nothing in form view, so the command is refused there with a beep
  // and no message.
  if (vs().form_view_flag) {
    ui::ui_beep();
    return -1;
  }
  return i;
}

void menu_line(const std::string& text) {
  const sys::WindowSlot* s = sys::window_slot(kMenuLineWindow);
  // The attribute is the menu window's own first one; 0x70 stands in while that window does not
  // exist or has no attributes.
  const uint8_t attribute = s && !s->attrs.empty() ? s->attrs[0] : 0x70;
  ui::show_menu_line_text(attribute, text.c_str(), 1);
}

// The next key of a command's own loop: a script's action request is done
// on the way (43 ends the command as a cancel does); Scroll Lock is read
// again after every event.
int next_key() {
  const ui::DesktopHooks& d = ui::desktop_loop().hooks;
  for (;;) {
    const int key = ui::next_ui_event();
    views::wait_state().scroll_lock_state = int16_t(sys::scroll_lock_on() ? 1 : 0);
    // Anything but kKeyEvent is a real key and goes straight to the caller. For kKeyEvent the
    // details are in the keyboard state's current record.
    if (key != kKeyEvent) return key;
    const sys::EventRecord& e = sys::keyboard_state().current;
    if (e.kind == sys::kEventAction) {
      // Tested before the dispatch, so that this request ends the command instead of being carried
      // out as an action.
      if ((e.word[0] & 0xFF) == kRequestEndsPick) return kCancelled;
      (void)main_command_dispatch();
      continue;
    }
    // Menu messages, level results and cancels all come back as kCancelled, so the commands need
    // only one test for them. Other events are dropped and the loop waits for the next one.
    if (e.kind == sys::kEventMessage || e.kind == ui::kEventUiResult || sys::event_is_cancel()) return kCancelled;
    // Without this test a command would go on waiting for keys after the input has run out.
    if (d.input_ended && d.input_ended()) return kCancelled;
  }
}

// Passes the key to the movement command and returns its answer; -1 tells pick_image_field that
// the key is no movement key. Tab and Shift-Tab go to the variants that leave Scroll Lock aside,
// unlike Right and Left.
int move_in_image(int key) {
  switch (key) {
    case kKeyLeft: return image_cmd_left(key);
    case kKeyRight: return image_cmd_right(key);
    case kKeyUp: return image_cmd_up(key);
    case kKeyDown: return image_cmd_down(key);
    case kKeyPgUp: return image_cmd_page_up(key);
    case kKeyPgDn: return image_cmd_page_down(key);
    case kKeyHome: return image_cmd_home(key);
    case kKeyEnd: return image_cmd_end(key);
    case kKeyCtrlLeft: return image_cmd_ctrl_left(key);
    case kKeyCtrlRight: return image_cmd_ctrl_right(key);
    case kKeyTab: return image_cmd_right_no_scroll_lock(key);
    case kKeyShiftTab: return image_cmd_left_no_scroll_lock(key);
    default: return -1;
  }
}

char type_letter(uint8_t type) {
  switch (type) {
    case uint8_t(FieldTypeCode::Alpha): return 'A';
    case uint8_t(FieldTypeCode::Date): return 'D';
    case uint8_t(FieldTypeCode::Short): return 'S';
    case uint8_t(FieldTypeCode::Currency): return '$';
    case uint8_t(FieldTypeCode::Number): return 'N';
    case uint8_t(FieldTypeCode::Memo): return 'M';
    default: return 'B';
  }
}

// The table and field (0 the record-number column) the current image stands on.
int16_t current_field(int image, int* field) {
  FieldInfo info;
  *field = image_current_field_info(image, &info) ? info.field : 0;
  // In form view the field comes from the active form's table, which may be a detail's and not the
  // image's own, so both the table and the field found through the image are replaced.
  const views::FormInstance* f = vs().form_view_flag ? views::form_view_state().active_form : nullptr;
  const int16_t t = f ? f->table : image_at(image).table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (f && e) *field = e->current_field;
  // Whatever does not name a field of an open table becomes 0. Callers may therefore index
  // fields[field - 1] once they have seen that the field is not 0.
  if (!e || *field < 1 || size_t(*field) > e->fields.size()) *field = 0;
  return t;
}

// The menu line's text shown and a field picked. The instruction goes
// before the bar comes back: the bar draws only its items, and would leave
// the instruction's letters between them.
int pick_with_text(const std::string& text, PickedField* out) {
  menu_line(text);
  // Returns 0 with the field filled in, otherwise the key that ended the pick or kCancelled. The
  // image itself is left standing on the place picked, and most callers read the position from
  // there.
  const int r = pick_image_field_unclamped(out);
  menu_line("");
  ui::restore_menu_frames(1);
  return r;
}

// --- answers of the UI levels ------------------------------------------------

void close_levels() {
  ui::close_ui_frames_to_ex(1, 1);
  ui::ui_levels_to_base();
}

// The answer of the level put up last: 0 once given, else the key that
// left it (Esc, F10 and keys the level does not take) or kCancelled.
int await_answer() {
  const ui::DesktopHooks& d = ui::desktop_loop().hooks;
  for (;;) {
    const int key = ui::next_ui_event();
    const sys::EventRecord& e = sys::keyboard_state().current;
    if (key != kKeyEvent) return key;
    // The answer still lies in the top level at this point. The caller has to read it before it
    // closes the levels.
    if (e.kind == ui::kEventDialogResult) return 0;
    // A level that was left reports a result and not a key, so it is turned back into the key it
    // stands for: kResultF10 into F10, any other result into Esc.
    if (e.kind == ui::kEventUiResult) return e.word[0] == kResultF10 ? kKeyF10 : kKeyEsc;
    if (e.kind == sys::kEventMessage || sys::event_is_cancel() || (d.input_ended && d.input_ended())) return kCancelled;
  }
}

// A prompt put up and answered: 0 with the text, else as await_answer.
int ask_text(const char* label, const char* hint, const std::string& answer, std::string* out) {
  (void)ui::prompt_typed_value(answer.c_str(), label, hint, kPromptWidth, 0);
  const int r = await_answer();
  if (r == 0) {
    const ui::UiLevel& top = ui::top_ui_level();
    // Copied before close_levels takes the level down. strnlen keeps the read inside the buffer
    // even when the answer fills it without a terminator.
    out->assign(top.answer, strnlen(top.answer, sizeof top.answer));
  }
  // Runs for refused and cancelled prompts as well, so no path leaves the level on the screen.
  close_levels();
  return r;
}

// A pick list put up: 0 with the entry chosen, else as await_answer.
int ask_list(const std::vector<std::string>& texts, int* chosen) {
  // The list gets pointers into the caller's strings, so texts must stay unchanged until the
  // answer is in.
  std::vector<const char*> p;
  for (const std::string& t : texts) p.push_back(t.c_str());
  if (ui::choose_from_list(int(p.size()), p.data()) < 0) return kCancelled;
  const int r = await_answer();
  // The index counts from 0 and is read before the level is closed. On any other result *chosen
  // keeps the caller's value, which is why callers start it at -1.
  if (r == 0) *chosen = ui::top_ui_level().chosen_index;
  close_levels();
  return r;
}

// A menu of the resource file (its item `item` the default when not
// negative): 0 with its choice code, else as ask_list.
int ask_menu(int menu, int* choice, int item = -1) {
  if (item >= 0) ui::set_menu_default_item(menu, item);
  if (ui::show_menu(menu) < 0) return kCancelled;
  const ui::DesktopHooks& d = ui::desktop_loop().hooks;
  for (;;) {
    const int key = ui::next_ui_event();
    const sys::EventRecord& e = sys::keyboard_state().current;
    // This test must come first: here the menu-select message is the answer, while await_answer
    // takes every message for a cancel.
    if (key == kKeyEvent && e.kind == sys::kEventMessage && e.word[0] == kMessageMenuSelect) {
      *choice = ui::current_choice();
      // Closed only after the choice has been read, and closed on each of the other ways out too,
      // so the menu never outlasts the call.
      close_levels();
      return 0;
    }
    if (e.kind == ui::kEventUiResult) {
      close_levels();
      return e.word[0] == kResultF10 ? kKeyF10 : kKeyEsc;
    }
    if (key != kKeyEvent) {
      close_levels();
      return key;
    }
    if (sys::event_is_cancel() || (d.input_ended && d.input_ended())) {
      close_levels();
      return kCancelled;
    }
  }
}

// --- TableSize -----------------------------------------------------------------

struct WindowRows {
  int slot = -1;
  int frame = 2;  // rows of the window outside its interior
};

WindowRows rows_of(const views::ImageRecord& im) {
  WindowRows w;
  w.slot = im.window;
  const sys::WindowSlot* s = sys::window_slot(im.window);
  // The frame is measured from the window itself: a height of 12 with 10 inner rows gives 2. The
  // default of 2 is used only when there is no descriptor to measure.
  if (s && s->descriptor) w.frame = s->descriptor->a.height - s->descriptor->inner_height;
  return w;
}

// The desktop is the screen less its menu line and status line; an image
// may take it less its window's frame.
int desktop_rows_limit() { return platform::screen().rows - 2 - 2; }

// Resizes the window first and then copies the size back from its descriptor into the image, so
// that the two agree. TableSize reads rows_shown again after each key for the same reason.
void set_rows(int image, int rows) {
  views::ImageRecord& im = image_at(image);
  const WindowRows w = rows_of(im);
  const sys::WindowSlot* s = sys::window_slot(w.slot);
  if (!s || !s->descriptor) return;
  // The window is sized by its outer height, so the frame is added to the rows wanted: 10 rows in
  // a frame of 2 make a window 12 high. The width stays as it is.
  sys::set_window_size(w.slot, s->descriptor->a.width, rows + w.frame);
  // The size is the user's now: the image takes it as the window has it.
  im.width = s->descriptor->inner_width;
  // rows_shown is a single byte, hence the clamp to 255.
  im.rows_shown = uint8_t(std::clamp<int>(s->descriptor->inner_height, 0, 255));
  views::redraw_image_if_open(image);
  views::update_image_view(image);
}

// One of the shown rows carries no record: an image of 6 rows shows 5. The result is never below
// 1, so the sums built on it stay valid for a very small image.
int records_in_rows(const views::ImageRecord& im) { return std::max(1, int(im.rows_shown) - 1); }

}  // namespace

int image_table_size() {
  const int image = table_view_image();
  if (image < 0) return 0;
  ui::reset_ui_levels();
  menu_line("Use \x18\x19 to change table size, then press " + kEnter);
  views::ImageRecord& im = image_at(image);
  // Rows, first record and current record are noted together, because growing and shrinking can
  // change all three and a cancel has to put all of them back.
  const int old_rows = im.rows_shown;
  const int32_t old_first = im.first_shown, old_current = im.current_record;
  // On a screen of 25 rows the limit is 25 - 2 - 2 = 21. The lower bound keeps the limit from
  // falling under kMinRows on a very small screen.
  const int limit = std::max(kMinRows, desktop_rows_limit());
  const int32_t count = views::image_record_count(image);
  main_mode().pick_field = 1;
  int result = 0;
  bool keep = false;
  while (!keep) {
    const int key = next_key();
    const int rows = im.rows_shown;
    // With first_shown 5 and 6 rows the last record shown is 5 + 5 - 1 = 9.
    const int32_t last_shown = im.first_shown + records_in_rows(im) - 1;
    if (key == kKeyDown && rows < limit) {
      // When the cursor stands on the last record shown and more follow, it moves down with the
      // new row. Anywhere else it stays on its record.
      const bool follows = im.current_record == last_shown && last_shown < count;
      set_rows(image, rows + 1);
      if (follows) ++im.current_record;
    } else if (key == kKeyUp && rows > kMinRows) {
      set_rows(image, rows - 1);
      // The row taken away may have held the cursor, so the cursor is pulled up to the last record
      // still shown. The first record shown does not change.
      im.current_record = std::min(im.current_record, im.first_shown + records_in_rows(im) - 1);
    } else if (key == kKeyHome) {
      set_rows(image, kMinRows);
      im.current_record = std::min(im.current_record, im.first_shown + records_in_rows(im) - 1);
    } else if (key == kKeyEnd) {
      set_rows(image, limit);
      // The records below the first shown one do not fill it: it moves back.
      im.first_shown = std::max<int32_t>(1, std::min<int32_t>(im.first_shown, count - records_in_rows(im) + 1));
    } else if (key == kKeyEnter) {
      keep = true;
      continue;
    } else if (ends_command(key) || key == kCancelled) {
      // The size goes back first, since set_rows redraws, and then the two positions. The redraw
      // after the loop shows the restored state, as the break skips the one at the loop's end.
      set_rows(image, old_rows);
      im.first_shown = old_first;
      im.current_record = old_current;
      // A cancel is finished here and answers 0; a key such as F10 is returned so that the mode
      // loop can act on it.
      result = key == kCancelled ? 0 : key;
      break;
    } else {
      ui::ui_beep();
      // Reached also by Down at the limit and Up at kMinRows, since their conditions fail above.
      // Nothing has changed, so the redraw is skipped.
      continue;
    }
    // End raises first_shown to at least 1, but an image without records has no first record to
    // show.
    if (count == 0) im.first_shown = 0;
    views::draw_image_rows(image, im.first_shown, 0);
    views::update_image_view(image);
  }
  // Both ways out of the loop, Enter and the ending keys, pass through here, so the flag set
  // before the loop does not stay on.
  main_mode().pick_field = 0;
  views::draw_image_rows(image, im.first_shown, 0);
  views::update_current_view();
  ui::restore_menu_frames(1);
  return result;
}

// --- ColumnSize --------------------------------------------------------------------

namespace {

int name_needs(int16_t t, const views::ImageColumn& c) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || c.field < 1 || c.field > e->fields.size()) return 1;
  // The span must hold the name less 3 characters: a name of 10 asks for 7. At least 1 is asked
  // for, also when the column has no valid field.
  return std::max(1, int(strlen(e->fields[c.field - 1u].name)) - 3);
}

// Columns after `column` moved by d positions.
void shift_after(views::ImageRecord& im, size_t column, int d) {
  for (size_t i = column + 1; i < im.columns.size(); ++i) {
    im.columns[i].first = int16_t(im.columns[i].first + d);
    im.columns[i].last = int16_t(im.columns[i].last + d);
  }
}

// The column's span (first to last) made to fit its value display width.
void fit_span(views::ImageRecord& im, size_t column) {
  views::ImageColumn& c = im.columns[column];
  // Example: value_width 4 and a name needing 7 make want 7. For a column from 10 to 21 (12 wide)
  // d is -5, last becomes 16, and the columns after it move 5 to the left.
  const int want = std::max(int(c.value_width), name_needs(im.table_slot, c));
  const int d = want - (c.last - c.first + 1);
  c.last = int16_t(c.last + d);
  shift_after(im, column, d);
}

}  // namespace

int image_column_size() {
  const int image = table_view_image();
  if (image < 0) return 0;
  ui::reset_ui_levels();
  views::ImageRecord& im = image_at(image);
  for (;;) {
    PickedField picked;
    const int r = pick_with_text("Move to the column you want to resize, then press " + kEnter + "...", &picked);
    if (r != 0) {
      ui::restore_menu_frames(1);
      return r == kCancelled ? 0 : r;
    }
    const size_t column = size_t(im.current_column);
    // Column 0 is the record-number column and has no width to set, so the beep leads back to the
    // pick.
    if (column == 0 || column >= im.columns.size()) {
      ui::ui_beep();
      continue;
    }
    // The whole vector is saved, not just the one column, because fit_span also shifts the columns
    // after it.
    const std::vector<views::ImageColumn> before = im.columns;
    const uint8_t noted_width = im.columns[column].column_width;
    menu_line("Now use -\x10\x11- to change width, then press " + kEnter);
    for (;;) {
      const int key = next_key();
      views::ImageColumn& c = im.columns[column];
      if (key == kKeyRight) {
        // While the values are narrower than the column, only value_width grows: 8 in a column of
        // 10 becomes 9. Once they are equal both grow, 10 to 11, up to 255, the most their bytes
        // hold.
        if (c.value_width >= c.column_width) c.column_width = uint8_t(std::min(255, c.column_width + 1));
        c.value_width = uint8_t(std::min<int>(c.column_width, c.value_width + 1));
      } else if (key == kKeyLeft && c.value_width > 1) {
        --c.value_width;
      } else if (key == kKeyHome) {
        c.value_width = 1;
      } else if (key == kKeyEnd) {
        c.column_width = noted_width;
        // End returns to the width the column had when it was picked, undoing also any growth of
        // column_width by Right.
        c.value_width = noted_width;
      } else if (key == kKeyEnter) {
        views::update_current_view();
        ui::restore_menu_frames(1);
        return 0;
      } else if (key == kKeyEsc) {
        // Esc gives up this column only: the saved layout returns and the outer loop asks for
        // another column. The other ending keys below restore the layout too, but leave the
        // command.
        im.columns = before;
        views::redraw_image_if_open(image);
        break;
      } else if (ends_command(key) || key == kCancelled) {
        im.columns = before;
        views::redraw_image_if_open(image);
        ui::restore_menu_frames(1);
        return key == kCancelled ? 0 : key;
      } else {
        ui::ui_beep();
        continue;
      }
      // Runs after each accepted key, so the positions on the screen always follow from the
      // widths. The beep branch continues before it, as nothing changed there.
      fit_span(im, column);
      views::redraw_image_if_open(image);
      views::update_image_view(image);
    }
  }
}

// --- Format -------------------------------------------------------------------------

namespace {

// The decimals asked for until the answer is a whole number 0..15: 0 with
// it, else the key or kCancelled.
int ask_decimals(int current, int* out) {
  std::string answer = std::to_string(current);
  for (;;) {
    std::string text;
    const int r = ask_text("Number of decimal places:", "Enter number of digits to show (15 max) after decimal.",
                           answer, &text);
    if (r != 0) return r;
    // At most two digits, so the conversion cannot overflow: "07" gives 7 and "15" passes, while
    // "16", "-1" and "007" are refused.
    const bool digits = !text.empty() && text.size() <= 2 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && std::stoi(text) <= kMaxDecimals) {
      *out = std::stoi(text);
      return 0;
    }
    (void)views::view_text(kTextDecimalsRange);
    // The refused text is offered again for correction, not the number the prompt began with.
    answer = text;
  }
}

void redraw_values(int image) {
  if (vs().form_view_flag && views::form_view_state().active_form)
    views::redraw_form_values(*views::form_view_state().active_form, 1);
  else
    views::redraw_image_if_open(image);
  views::update_current_view();
}

}  // namespace

int image_format_field() {
  const int image = current_image(kTextNeedsTable);
  if (image < 0) return 0;
  ui::reset_ui_levels();
  const bool form = vs().form_view_flag != 0;
  const std::string text = std::string(form ? "Move to the field you want to reformat, then press "
                                            : "Move to the column you want to reformat, then press ") +
                           kEnter + "...";
  for (;;) {
    PickedField picked;
    const int r = pick_with_text(text, &picked);
    if (r != 0) {
      ui::restore_menu_frames(1);
      return r == kCancelled ? 0 : r;
    }
    int field = 0;
    const int16_t t = current_field(image, &field);
    const storage::OpenTableEntry* e = storage::open_table_entry(t);
    // Field 0, the record-number column, has no descriptor; type 0 is used for it instead of
    // reading before the first field.
    const uint8_t type = field ? e->fields[size_t(field) - 1].type : 0;
    const bool number = type == uint8_t(FieldTypeCode::Number) || type == uint8_t(FieldTypeCode::Currency);
    // Short numbers are refused here like text and memos; the message is shown and the pick starts
    // over.
    if (!number && type != uint8_t(FieldTypeCode::Date)) {
      (void)views::view_text(kTextOnlyNumbersAndDates);
      continue;
    }
    views::ImageRecord& im = image_at(image);
    // Searched by field number and not by position, since image_move_column can put the columns in
    // another order than the table's fields. Form view uses the same column's format.
    auto column = std::find_if(im.columns.begin(), im.columns.end(),
                               [&](const views::ImageColumn& c) { return c.field == field; });
    if (column == im.columns.end()) return 0;
    int choice = 0;
    // The column's format is the menu's default (its items are the styles in order).
    const int m = ask_menu(number ? kMenuNumberFormat : kMenuDateFormat, &choice,
                           std::min<int>(column->format_code, kStyles - 1));
    // Esc goes back from the menu to the pick; any other key that is not an answer leaves the
    // command.
    if (m == kKeyEsc) continue;
    if (m != 0) {
      ui::restore_menu_frames(1);
      return m == kCancelled ? 0 : m;
    }
    if (number && choice >= kChoiceNumberStyles && choice < kChoiceNumberStyles + kStyles) {
      int decimals = 0;
      const int d = ask_decimals(column->decimals, &decimals);
      // The decimals are asked for before anything is stored, so Esc here returns to the pick with
      // both the old style and the old decimals in place.
      if (d == kKeyEsc) continue;
      if (d != 0) return d == kCancelled ? 0 : d;
      column = im.columns.begin() + (column - im.columns.begin());
      column->format_code = uint8_t(choice - kChoiceNumberStyles);
      column->decimals = uint8_t(decimals);
    } else if (!number && choice >= kChoiceDateStyles && choice < kChoiceDateStyles + kStyles) {
      column->format_code = uint8_t(choice - kChoiceDateStyles);
    } else {
      (void)views::view_text("Unknown tag in kaimage " + std::to_string(kInternalUnknownTag));
      return 0;
    }
    redraw_values(image);
    return 0;
  }
}

// --- Zoom ---------------------------------------------------------------------------

int zoom_field() {
  const int image = current_image(kTextNeedsTable);
  if (image < 0) return 0;
  const int16_t t = vs().form_view_flag && views::form_view_state().active_form
                        ? views::form_view_state().active_form->table
                        : image_at(image).table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return 0;
  std::vector<std::string> names;
  // Listed in the table's own order, so the chosen index plus 1 is the field's number.
  for (const storage::FieldDescriptor& f : e->fields) names.emplace_back(f.name);
  int chosen = -1;
  const int r = ask_list(names, &chosen);
  if (r != 0) return r == kCancelled ? 0 : r;
  ui::reset_ui_levels();
  if (chosen < 0 || size_t(chosen) >= names.size()) return 0;
  if (vs().form_view_flag) {
    views::goto_image_field(t, chosen + 1, image);
    redraw_values(image);
    return 0;
  }
  // In table view the column must exist before the image can go to the field; a field without a
  // column is reported as an internal error and the image stays put.
  if (views::set_current_column(image, chosen + 1) != 0) {
    ui::ui_internal_error(kInternalZoomFieldMissing);
    return 0;
  }
  views::goto_image_field(t, chosen + 1, image);
  views::update_current_view();
  return 0;
}

int zoom_record() {
  const int image = current_image(kTextNeedsTable);
  if (image < 0) return 0;
  views::FormInstance* form = vs().form_view_flag ? views::form_view_state().active_form : nullptr;
  const int16_t t = form ? form->table : image_at(image).table_slot;
  int32_t first = 1, last = 0;
  storage::table_record_range(t, &first, &last);
  // The numbers run within the range the table offers, which need not start at 1. An empty range,
  // with last below first, gives 0 and not a negative count.
  const int32_t count = std::max<int32_t>(0, last - first + 1);
  std::string answer;
  int32_t n = 0;
  for (;;) {
    std::string text;
    const int r = ask_text("Record Number:", "Enter record number to move to.", answer, &text);
    if (r != 0) return r == kCancelled ? 0 : r;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The whole text has to be a number from 1 to count: "12a" and an empty answer are asked
    // again, and a number too large for strtol comes back as its maximum and fails the upper
    // bound. With a count of 0 no number passes, and only a leaving key ends the prompt.
    if (!text.empty() && end && *end == '\0' && v >= 1 && v <= count) {
      n = int32_t(v);
      break;
    }
    (void)views::view_text(kTextRecordRange + std::to_string(count));
    answer = text;
  }
  ui::reset_ui_levels();
  // Asked before any position changes, so when it answers 0 the image still stands on its old
  // record.
  if (!zoom_post_first(image)) return 0;
  // The typed number is turned into a record of the table: in a range from 41 to 50, typing 3 goes
  // to record 43.
  const int32_t record = first + n - 1;
  if (form) {
    form->current_record = record;
    // The form and its image each hold a current record, and both have to name the same one.
    image_at(image).current_record = record;
    views::form_scroll_to_current_record(*form);
    views::redraw_form_values(*form, 1);
  } else {
    views::ImageRecord& im = image_at(image);
    im.current_record = record;
    // The rows are drawn again only if the image had to scroll; a record already in view needs
    // just the view update below.
    if (views::scroll_to_current_record(image)) views::draw_image_rows(image, im.first_shown, 0);
  }
  position_table_on_image(kCurrentImage);
  views::update_current_view();
  return 0;
}

int zoom_value() {
  const int image = current_image(kTextNeedsTableOrForm);
  if (image < 0) return 0;
  ui::reset_ui_levels();
  PickedField picked;
  const int r = pick_with_text("Move to the column you want to search in, then press " + kEnter + "...", &picked);
  // Done before the result is looked at, so the menu line is in order on every way out. The picked
  // details are not read: what counts is the position the pick left for zoom_command.
  ui::restore_menu_frames(1);
  if (r != 0) return r == kCancelled ? 0 : r;
  // Zoom itself: the field's rights, the "Value:" prompt with the value
  // kept for the field, the type check, CoEdit's post and the search.
  return zoom_command();
}

// --- Move ---------------------------------------------------------------------------

namespace {

// The columns laid out again from the record-number column on, each
// kColumnGap after the one before it.
void relay_columns(views::ImageRecord& im) {
  for (size_t i = 1; i < im.columns.size(); ++i) {
    views::ImageColumn& c = im.columns[i];
    const int span = c.last - c.first;
    // Example: a column ending at 16 puts the next one at 21; with a span of 6 that one ends at
    // 27. Each step needs the final last of the column before, so the loop must run from left to
    // right.
    c.first = int16_t(im.columns[i - 1].last + kColumnGap);
    c.last = int16_t(c.first + span);
  }
}

}  // namespace

int image_move_column() {
  const int image = table_view_image();
  if (image < 0) return 0;
  views::ImageRecord& im = image_at(image);
  const storage::OpenTableEntry* e = storage::open_table_entry(im.table_slot);
  if (!e) return 0;
  std::vector<std::string> names;
  for (const storage::FieldDescriptor& f : e->fields) names.emplace_back(f.name);
  for (;;) {
    int chosen = -1;
    const int r = ask_list(names, &chosen);
    if (r != 0) return r == kCancelled ? 0 : r;
    ui::reset_ui_levels();
    // The name chosen is looked up among the shown columns.
    size_t from = 0;
    // Starts at 1 to pass over the record-number column, which leaves 0 free to mean that the
    // field has no column in this image.
    for (size_t i = 1; i < im.columns.size(); ++i)
      if (chosen >= 0 && size_t(chosen) < names.size() && strcasecmp(e->fields[im.columns[i].field - 1u].name,
                                                                     names[size_t(chosen)].c_str()) == 0)
        from = i;
    if (from == 0) return 0;
    PickedField picked;
    const int p = pick_with_text("Now move to the new position for the field, then press " + kEnter, &picked);
    // Esc returns to the list of names, so another field can be chosen.
    if (p == kKeyEsc) continue;
    ui::restore_menu_frames(1);
    if (p != 0) return p == kCancelled ? 0 : p;
    // Position 0 belongs to the record-number column; a pick made there puts the field right after
    // it.
    const size_t to = std::max<size_t>(1, size_t(im.current_column));
    if (to >= im.columns.size()) return 0;
    const views::ImageColumn moved = im.columns[from];
    im.columns.erase(im.columns.begin() + std::ptrdiff_t(from));
    // The column ends up exactly at index to, in either direction: in R A B C D, A moved to 3
    // gives R B C A D, and D moved to 2 gives R A D B C. As to was below the old size, it is at
    // most the end of the shortened vector.
    im.columns.insert(im.columns.begin() + std::ptrdiff_t(to), moved);
    // The moved entry still carries the screen positions of its old place, so all of them are
    // computed again before the redraw.
    relay_columns(im);
    im.current_column = int16_t(to);
    views::redraw_image_if_open(image);
    views::update_current_view();
    return 0;
  }
}

// --- PickForm -----------------------------------------------------------------------

std::vector<std::string> form_list(int16_t table) {
  std::vector<std::string> out;
  const std::string family = views::table_file_name(table, "", 0);
  // Entry 0 is always listed, as the standard form when it has no file; other numbers without a
  // file are passed over. A position in the list is therefore not the form's number.
  for (int n = 0; n <= kLastFormNumber; ++n) {
    const std::string name = views::form_file_name(family, n);
    if (name.empty() || !platform::path_exists(name)) {
      if (n == 0) out.emplace_back(kTextStandardFormEntry);
      continue;
    }
    std::ifstream in(platform::resolve_path(name), std::ios::binary);
    char description[kFormDescriptionBytes + 1] = {};
    in.seekg(kFormDescriptionOffset);
    in.read(description, kFormDescriptionBytes);
    // Only the bytes really read count, up to the first zero: a file too short to hold a
    // description is listed with an empty one.
    std::string entry = (n == 0 ? std::string("F") : std::to_string(n)) + " - " +
                        std::string(description, strnlen(description, size_t(in.gcount() > 0 ? in.gcount() : 0)));
    if (entry.size() > size_t(kFormListEntryMax)) entry.resize(size_t(kFormListEntryMax));
    out.push_back(entry);
  }
  return out;
}

namespace {

// Another user's lock on the form forbids showing it: message 671 naming the file.
bool form_locked_by_other(int16_t t, int form_number) {
  const int mode = sys::system_state().startup.interface_mode;
  if (mode != kMainMode && mode != kEditMode && mode != kCoEditMode) return false;
  if (storage::share::shared_table_slot(t) < 0) return false;
  const int object = views::form_lock_code(form_number);
  // Only codes strictly between kObjectTable and kObjectCount name a lock of their own; a form
  // outside that range is taken as not locked.
  if (object <= storage::share::kObjectTable || object >= storage::share::kObjectCount) return false;
  // The lock is tried only to learn whether someone else has it. When it is granted it is given
  // back at once, so this user holds no lock on the form afterwards.
  const int r = storage::share::lock_table_object(t, object);
  if (r == 0) {
    (void)storage::share::unlock_table_object(t, object);
    return false;
  }
  // A negative answer is a failed attempt, not another user's lock, and does not keep the form
  // from being shown.
  if (r < 0) return false;
  (void)views::view_msg1(kMsgFormLocked, views::form_file_name(views::table_file_name(t, "", 0), form_number));
  return true;
}

}  // namespace

int image_pick_form() {
  const int image = current_image(nullptr);
  if (image < 0) return 0;
  views::ImageRecord& im = image_at(image);
  const views::FormInstance* active = views::form_view_state().active_form;
  // A detail inside a multi-table form cannot change the form; that belongs to the master's image.
  const bool detail = vs().form_view_flag && active && active->detail_number != 0;
  if (im.form_number > 100 || detail || views::image_record_count(image) == 0) {
    (void)views::view_text(kTextNoFormToggle);
    return 0;
  }
  // A changed record still held in a master with details has to be dealt with first, because
  // leaving the form view would take its details away from it.
  if (vs().form_view_flag && im.record_held && im.record_changed && active && active->detail_count > 0) {
    (void)views::view_msg(kMsgMasterHeld);
    return 0;
  }
  const std::vector<std::string> forms = form_list(im.table_slot);
  int chosen = -1;
  const int r = ask_list(forms, &chosen);
  if (r != 0) return r == kCancelled ? 0 : r;
  ui::reset_ui_levels();
  if (chosen < 0 || size_t(chosen) >= forms.size()) return 0;
  const std::string& entry = forms[size_t(chosen)];
  // The number is read from the entry's text, since the list has gaps: with F, 2 and 5 listed, the
  // third entry is form 5. atoi stops at the blank in "12 - ".
  const int form_number = entry[0] == 'F' ? 0 : std::atoi(entry.c_str());
  // Asked before the present form is left, so a refusal leaves the screen as it was.
  if (form_locked_by_other(im.table_slot, form_number)) return 0;
  if (vs().form_view_flag) views::leave_form_view_mode(0);
  // Set after the old form is left and before the new one is entered, because enter_form_view gets
  // only the image and no form number.
  image_at(image).form_number = uint8_t(form_number);
  if (sys::system_state().startup.interface_mode == kDataEntryMode)
    ui::show_mode_menu(sys::system_state().startup.interface_mode);
  (void)views::enter_form_view(image);
  return 0;
}

// --- KeepSet ------------------------------------------------------------------------

namespace {

// The full table lock of the writing, given back on every path.
class FullTableLock {
 public:
  explicit FullTableLock(int16_t t) {
    const storage::OpenTableEntry* e = storage::open_table_entry(t);
    slot_ = e ? e->lock_slot : -1;
    // A table without a lock slot needs no lock and counts as held; otherwise held_ tells whether
    // the lock was granted.
    held_ = slot_ < 0 || storage::share::place_table_lock(slot_, storage::share::kLetterFull) == 0;
  }
  ~FullTableLock() {
    // Releases only what the constructor took: nothing when the lock was refused or the table has
    // no slot.
    if (held_ && slot_ >= 0) (void)storage::share::release_table_lock(slot_, storage::share::kLetterFull);
  }
  // A copy would release the same lock a second time.
  FullTableLock(const FullTableLock&) = delete;
  FullTableLock& operator=(const FullTableLock&) = delete;
  bool held() const { return held_; }

 private:
  int slot_ = -1;
  bool held_ = false;
};

}  // namespace

int keep_settings() {
  const int image = current_image(kTextNeedsTable);
  if (image < 0) return 0;
  const int16_t t = image_at(image).table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e) return 0;
  if (!(e->table_rights & kSettingsRight)) {
    (void)views::view_text("Access rights not sufficient \xC4\xC4 see \"auxiliary passwords\" in help index");
    return 0;
  }
  ui::reset_ui_levels();
  int result = views::kKeepWriteFailed;
  {
    // The inner block bounds the lock to the writing itself; it is released before the message and
    // the redraw that follow.
    const FullTableLock lock(t);
    if (!lock.held()) return 0;
    result = views::keep_image_settings(image);
  }
  if (result != views::kKeepDone) return 0;
  (void)views::view_text(kTextSettingsRecorded);
  views::update_current_view();
  return 0;
}

// --- the field pick and the accessors -------------------------------------------------

int pick_image_field(PickedField* out, std::initializer_list<int> also) {
  for (;;) {
    const int key = next_key();
    if (key == kCancelled) return kCancelled;
    // Keys listed in also end the pick just as the usual ones do; the caller tells them apart by
    // the returned key. *out is filled only on Enter.
    if (ends_command(key) || std::find(also.begin(), also.end(), key) != also.end()) return key;
    if (key == kKeyEnter) {
      const int image = vs().current_image_index;
      FieldInfo info;
      if (image < 0 || !image_current_field_info(image, &info)) return kCancelled;
      out->type = type_letter(info.type);
      out->width = info.width;
      out->decimals = info.decimals;
      return 0;
    }
    // A negative answer covers both a key that moves nothing and a movement command that returned
    // one.
    if (move_in_image(key) < 0) ui::ui_beep();
  }
}

int pick_image_field_unclamped(PickedField* out, std::initializer_list<int> also) {
  MainModeState& m = main_mode();
  // The earlier value is put back rather than 0, so a pick started while the flag is already set
  // leaves it set.
  const uint8_t before = m.pick_field;
  m.pick_field = 1;
  const int r = pick_image_field(out, also);
  m.pick_field = before;
  return r;
}

int pick_field_active() { return main_mode().pick_field ? 1 : 0; }

// Turns a position into a field number. In form view n indexes the active form's entries, in table
// view the image's columns; without an image or outside the range the answer is -1.
int image_column_field(int n) {
  const int i = vs().current_image_index;
  if (i < 0 || i >= vs().image_count) return -1;
  const views::FormInstance* f = vs().form_view_flag ? views::form_view_state().active_form : nullptr;
  if (f) return n >= 0 && size_t(n) < f->entries.size() ? f->entries[size_t(n)].field : -1;
  const views::ImageRecord& im = image_at(i);
  return n >= 0 && size_t(n) < im.columns.size() ? im.columns[size_t(n)].field : -1;
}

int current_field_index() {
  const int i = vs().current_image_index;
  if (i < 0 || i >= vs().image_count) return -1;
  int field = 0;
  (void)current_field(i, &field);
  // Counts from 0, so the record-number column and a field that cannot be determined both answer
  // -1.
  return field - 1;
}

// Takes the first image that shows the table, makes it current and puts it on record n, in the
// record-number column. n is stored as given, so the caller must pass a record that exists.
// Answers -1 when no image shows the table.
int set_image_record_for_table(int16_t table, int32_t n) {
  for (int i = 0; i < vs().image_count; ++i) {
    views::ImageRecord& im = image_at(i);
    if (im.table_slot != table) continue;
    vs().current_image_index = int16_t(i);
    im.current_record = n;
    im.current_column = 0;
    if (views::scroll_to_current_record(i)) views::draw_image_rows(i, im.first_shown, 0);
    views::update_image_view(i);
    return 0;
  }
  return -1;
}

int image_menu_list(const std::vector<std::string>& texts, int* chosen) { return ask_list(texts, chosen); }
int image_menu_choice(int menu, int* choice) { return ask_menu(menu, choice); }
void image_menu_line(const std::string& text) { menu_line(text); }

// --- the menu's rows ---------------------------------------------------------------------

int image_menu_command(int code) {
  // The items of the Main bar's Image menu and, at their own places, of the
  // Edit (800), CoEdit (2800) and DataEntry (3200) bars.
  static constexpr int (*kMainItems[])() = {zoom_field, zoom_record, zoom_value};
  static constexpr int (*kBarItems[])() = {zoom_field,        zoom_record,       zoom_value,     image_table_size,
                                           image_column_size, image_format_field, image_move_column, image_pick_form,
                                           keep_settings};
  // 418, 419 and 420 are zoom_field, zoom_record and zoom_value.
  if (code >= 418 && code <= 420) return kMainItems[code - 418]();
  // The rest of the Main bar's items continue the same order after the three Zoom entries: 433 is
  // index 3, image_table_size, and 438 is index 8, keep_settings.
  if (code >= 433 && code <= 438) return kBarItems[code - 433 + 3]();
  for (int base : {800, 2800, 3200}) {
    // The other bars number their items without a gap from their base: 2805 is index 5,
    // image_format_field. The order of kBarItems therefore has to match the menus.
    if (code >= base && code < base + int(std::size(kBarItems))) return kBarItems[code - base]();
  }
  // A code that belongs to none of the ranges does nothing and answers 0, like a command that is
  // finished; commands return a key only when the mode loop is to act on it.
  return 0;
}

}  // namespace modes
