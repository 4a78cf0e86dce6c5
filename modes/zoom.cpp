// modes/zoom.cpp: Zoom and Zoom next (modes/zoom.h). Zoom reads the
// events of its "Value:" prompt itself: a key ends it and goes back to the
// mode loop, an accepted value is checked against the field's type and
// searched, a cancel or a menu event leaves it.
#include "modes/zoom.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modes/coedit_states.h"
#include "modes/image_removal.h"
#include "modes/locate_column.h"
#include "modes/main_mode.h"
#include "modes/modes_state.h"
#include "storage/locate_index.h"
#include "storage/record.h"
#include "storage/table_open.h"
#include "storage/value_match.h"
#include "system/keyboard.h"
#include "system/system_state.h"
#include "ui/desktop_loop.h"
#include "ui/ui_engine.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "views/form_instances.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "views/wait_levels.h"
#include "vm/convert.h"

namespace modes {

namespace {

constexpr int kPromptWidth = 46;
constexpr int kFullRights = 3;
constexpr int kShortMax = 32767;
constexpr int kPendingZoom = 521;
constexpr int kFinalActions[] = {524, 523, 521};  // pushed in this order once Zoom ends under a WAIT
constexpr int kNoKey = -1;

views::ViewsState& vs() { return views::views_state(); }

// What Zoom works on: the current image, its table (the form's in form
// view) and field (0 the record-number column).
struct Target {
  int image = -1;
  int16_t t = -1;
  int field = 0;
  views::FormInstance* form = nullptr;
};

bool query_image(const views::ImageRecord& im) { return im.form_number > 100; }

// The current image and field, refusals shown: false when Zoom may not go on.
bool zoom_target(Target* z, const char* record_column_text) {
  views::ViewsState& v = vs();
  z->image = v.current_image_index;
  views::ImageRecord& im = v.images[size_t(z->image)];
  if (query_image(im)) {
    (void)views::view_text(kTextZoomNeedsTable);
    return false;
  }
  views::hide_record_marker();
  position_table_on_image(kCurrentImage);
  z->form = v.form_view_flag ? views::form_view_state().active_form : nullptr;
  z->t = z->form ? z->form->table : im.table_slot;
  const storage::OpenTableEntry* e = storage::open_table_entry(z->t);
  if (!e) return false;
  if (z->form) {
    z->field = e->current_field;
  } else {
    FieldInfo info;
    if (image_current_field_info(z->image, &info)) z->field = info.field;
  }
  if (z->field < 1 || size_t(z->field) > e->fields.size()) {
    (void)views::view_text(record_column_text);
    return false;
  }
  if (e->fields[size_t(z->field) - 1].rights != kFullRights) {
    (void)views::view_msg(kMsgNoFieldRights);
    return false;
  }
  return true;
}

bool has_image() {
  const int i = vs().current_image_index;
  return i >= 0 && i < vs().image_count && size_t(i) < vs().images.size();
}

std::string stored_value(const views::ImageRecord& im, int field) {
  if (im.work_block.size() < size_t(kSearchValueBytes) || im.work_block[0] != field) return "";
  const char* text = reinterpret_cast<const char*>(im.work_block.data() + 1);
  return std::string(text, strnlen(text, kSearchTextMax));
}

void store_value(views::ImageRecord& im, int field, const std::string& text) {
  im.work_block.assign(kSearchValueBytes, 0);
  im.work_block[0] = uint8_t(field);
  std::memcpy(im.work_block.data() + 1, text.data(), std::min(text.size(), size_t(kSearchTextMax)));
}

// The typed text refused with its message (479 for a short number out of
// range, the type message for a text that is no value of the field), or
// accepted: patterns are matched as text.
bool value_acceptable(const Target& z, const std::string& text) {
  if (storage::is_pattern(text)) return true;
  const storage::FieldDescriptor& f = storage::open_table_entry(z.t)->fields[size_t(z.field) - 1];
  if (f.type == uint8_t(storage::FieldTypeCode::Short) && vm::is_number_text(text.c_str()) &&
      std::strtod(text.c_str(), nullptr) > kShortMax) {
    (void)views::view_msg(kMsgZoomShortRange);
    return false;
  }
  std::vector<uint8_t> stored;
  if (!views::validity_stored_from_text(f, text, &stored)) {
    (void)views::view_text(kTextZoomWrongType);
    return false;
  }
  return true;
}

// The search's answer shown: the image on the record found, or "Match not
// found". 0 found, 1 not.
int show_result(const Target& z, int found) {
  const storage::OpenTableEntry* e = storage::open_table_entry(z.t);
  const int32_t record = e ? e->record_number : 0;
  if (found != kLocateFound || record < 1) {
    (void)views::view_text(kTextMatchNotFound);
    views::update_current_view();
    position_table_on_image(kCurrentImage);
    return 1;
  }
  if (z.form) {
    // A linked detail shows only its master's group.
    if (storage::outside_detail_range(record)) {
      (void)views::view_text(kTextMatchNotFound);
      position_table_on_image(kCurrentImage);
      return 1;
    }
    z.form->current_record = record;
    if (z.form->image >= 0 && size_t(z.form->image) < vs().images.size())
      vs().images[size_t(z.form->image)].current_record = record;
    views::form_scroll_to_current_record(*z.form);
    views::redraw_form_values(*z.form, 1);
  } else {
    views::ImageRecord& im = vs().images[size_t(z.image)];
    im.current_record = record;
    const int32_t rows = std::max(1, int(im.rows_shown) - 1);
    if (record < im.first_shown || record > im.first_shown + rows - 1) {
      im.first_shown = record;
      views::draw_image_rows(z.image, im.first_shown, 0);
    }
    views::update_current_view();
  }
  views::flash_current_field("");
  views::update_current_view();
  return 0;
}

// CoEdit posts the record in hand before the view may leave it.
bool post_first(const Target& z) { return zoom_post_first(z.image); }

void close_prompt() {
  ui::close_ui_frames_to_ex(1, 1);
  ui::ui_levels_to_base();
}

void push_prompt(const std::string& answer) {
  (void)ui::prompt_typed_value(answer.c_str(), kZoomLabel, kZoomHint, kPromptWidth, 0);
  (void)views::wait_push_pending_code(kPendingZoom);
}

int zoom_events(const Target& z) {
  push_prompt(stored_value(vs().images[size_t(z.image)], z.field));
  const ui::DesktopHooks& d = ui::desktop_loop().hooks;
  for (;;) {
    const int key = ui::next_ui_event();
    views::wait_state().scroll_lock_state = int16_t(sys::scroll_lock_on() ? 1 : 0);
    if (key != kNoKey) {
      ui::reset_ui_levels();
      views::update_current_view();
      return key;
    }
    const sys::EventRecord& e = sys::keyboard_state().current;
    if (e.kind == ui::kEventDialogResult) {
      const std::string text(ui::top_ui_level().answer,
                             strnlen(ui::top_ui_level().answer, sizeof ui::top_ui_level().answer));
      close_prompt();
      if (!value_acceptable(z, text)) {
        push_prompt(text);
        continue;
      }
      // The image is taken again: the events may have moved the image list.
      if (size_t(z.image) >= vs().images.size()) return 0;
      store_value(vs().images[size_t(z.image)], z.field, text);
      ui::reset_ui_levels();
      (void)show_result(z, locate_in_column(0, text));
      return 0;
    }
    // A cancel, a menu or any other event gives the keys back; so does the
    // end of a headless run's input.
    if (e.kind == ui::kEventUiResult || e.kind == sys::kEventMessage || sys::event_is_cancel() ||
        (d.input_ended && d.input_ended())) {
      close_prompt();
      return 0;
    }
  }
}

}  // namespace

bool zoom_post_first(int image) {
  if (sys::system_state().startup.interface_mode != kCoEditMode) return true;
  const MovementHooks& m = modes_state().movement;
  if (m.post_current && m.post_current(image, -1, 0) == kStatusRefused) return false;
  views::ImageRecord& im = vs().images[size_t(image)];
  // Standing on no record after the post, the image is offered a blank one again.
  if (views::image_record_count(image) == 0 || im.current_record < 1) (void)coedit_offer_blank_record();
  im.current_record = std::min<int32_t>(im.current_record, views::image_record_count(image));
  position_table_on_image(kCurrentImage);
  return true;
}

int zoom_command() {
  if (wait_scope_floor() < 3) {
    ui::ui_beep();
    return 0;
  }
  if (!has_image()) {
    ui::ui_beep();
    return 0;
  }
  Target z;
  if (!zoom_target(&z, kTextZoomRecordColumn) || !post_first(z)) return 0;
  const int result = zoom_events(z);
  for (int code : kFinalActions) (void)views::push_action_if_waiting(code);
  return result;
}

int zoom_next_command() {
  if (wait_scope_floor() < 3) {
    ui::ui_beep();
    return 1;
  }
  if (!has_image()) return -1;
  Target z;
  if (!zoom_target(&z, kTextZoomNextRecordColumn)) return 1;
  const std::string text = stored_value(vs().images[size_t(z.image)], z.field);
  if (text.empty()) {
    (void)views::view_text(kTextNoSearchValue);
    return 1;
  }
  if (!post_first(z)) return 1;
  return show_result(z, locate_in_column(1, text));
}

}  // namespace modes
