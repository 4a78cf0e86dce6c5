// modes/locate_view_order.cpp: the view in a secondary index's order
// (modes/locate_view_order.h), a few steps with Esc going back one: the
// field (from the menu only), the index among those led by the field (or
// the field's name, for an index still to build), then the view follows
// the index from the record it stood on.
#include "modes/locate_view_order.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modes/image_menu.h"
#include "modes/image_removal.h"
#include "modes/main_mode.h"
#include "storage/record.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/share/table_locks.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "system/cnf.h"
#include "ui/menus.h"
#include "ui/ui_levels.h"
#include "ui/ui_services.h"
#include "views/form_instances.h"
#include "views/form_view.h"
#include "views/image_desktop.h"
#include "views/locate.h"
#include "views/table_view.h"
#include "views/views_state.h"

namespace modes {

namespace {

using namespace main_keys;

constexpr int kTextPickField = 55, kTextPickIndex = 56;
constexpr int kInternalViewIndex = 331, kInternalDetailViewIndex = 5566;
constexpr size_t kLabelWidth = 26;
constexpr int kChoiceConfirmBuild = 31201;
constexpr const char* kTextF6NotHere = "F6 check not relevant in current context";

enum class Step { Field, Index, Done };

views::ViewsState& vs() { return views::views_state(); }

struct Order {
  int image = -1;
  int16_t t = -1;
  int field = 0;
  int32_t kept = 0;  // the record the view stays on
  bool from_menu = false;
};

bool keyed(int16_t t) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  return e && e->primary_index >= 0;
}

// The image the order may change, with its refusals; false to end.
bool order_image(Order* o) {
  const int i = vs().current_image_index;
  if (i < 0 || i >= vs().image_count) return false;
  views::ImageRecord& im = vs().images[size_t(i)];
  const views::FormInstance* f = vs().form_view_flag ? views::form_view_state().active_form : nullptr;
  if (im.form_number > 100 || (f && f->detail_number != 0)) {
    (void)views::view_msg(kMsgOrderContext);
    return false;
  }
  o->image = i;
  o->t = im.table_slot;
  o->kept = f ? f->current_record : im.current_record;
  return true;
}

// The labels offered for a field: the usable maintained indexes it leads,
// and its own name when none of them carries it; sorted, at most 50 (the
// first ones met).
std::vector<std::string> labels_of(int16_t t, int field) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  const std::string name = e->fields[size_t(field) - 1].name;
  std::vector<std::string> out;
  bool named = false;
  for (int i = 0; const storage::IndexDescriptor* d = storage::index_descriptor_at(t, i); ++i) {
    if (!d->maintained || !d->current || d->fields[0] != field) continue;
    std::string label = d->label[0] ? d->label : name;
    if (label.size() > kLabelWidth) label.resize(kLabelWidth);
    named = named || strcasecmp(label.c_str(), name.c_str()) == 0;
    if (out.size() < size_t(kOrderLabelsMax)) out.push_back(label);
  }
  if (!named && out.size() < size_t(kOrderLabelsMax)) out.push_back(name);
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  return out;
}

// The index of the label: an existing one, or none.
const storage::IndexDescriptor* existing_index(int16_t t, int field, const std::string& label) {
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  for (int i = 0; const storage::IndexDescriptor* d = storage::index_descriptor_at(t, i); ++i) {
    if (!d->maintained || !d->current || d->fields[0] != field) continue;
    const std::string own = d->label[0] ? d->label : e->fields[size_t(field) - 1].name;
    if (strcasecmp(own.c_str(), label.c_str()) == 0) return d;
  }
  return nullptr;
}

// The view index set on the table, the image and (in the form view) the form.
bool set_view_index(const Order& o, int16_t x) {
  storage::OpenTableEntry* e = storage::open_table_entry(o.t);
  views::FormInstance* f = vs().form_view_flag ? views::form_view_state().active_form : nullptr;
  if (f && f->detail_number != 0) {
    ui::ui_internal_error(kInternalDetailViewIndex);
    return false;
  }
  e->active_index = x;
  vs().images[size_t(o.image)].view_index = x;
  if (f) f->view_index = x;
  return true;
}

// The table put on the kept record in the order it shows now (the index
// list and a build move its cursor).
void position_on_kept(const Order& o) {
  const int32_t count = int32_t(storage::table_record_count(o.t));
  if (count > 0) (void)storage::goto_record_number(o.t, std::min(std::max<int32_t>(1, o.kept), count));
}

// The view on the kept record in the new order: the table stands on it, its
// place in the index's order is taken.
void show_in_order(const Order& o) {
  storage::OpenTableEntry* e = storage::open_table_entry(o.t);
  views::ImageRecord& im = vs().images[size_t(o.image)];
  const int32_t count = int32_t(storage::table_record_count(o.t));
  if (count > 0) {
    if (e->active_index >= 0) storage::sync_index_position(o.t, -2);
    else e->record_number = e->position;
  }
  const int32_t record = std::min<int32_t>(e->record_number, count);
  im.current_record = record;
  views::FormInstance* f = vs().form_view_flag ? views::form_view_state().active_form : nullptr;
  if (f) {
    f->current_record = record;
    f->first_shown = record;
    views::redraw_form_values(*f, 1);
  } else {
    const int32_t rows = std::max(1, int(im.rows_shown) - 1);
    im.first_shown = record > rows ? record : (count > 0 ? 1 : 0);
    views::redraw_image_if_open(o.image);
  }
  views::update_current_view();
}

// A new maintained single-field index under the field's name, built under
// the table's lock: its .X, or -1 (the messages shown).
int16_t build_index(const Order& o, const std::string& label) {
  const storage::OpenTableEntry* e = storage::open_table_entry(o.t);
  const int slot = e->lock_slot;
  if (slot >= 0 && storage::share::place_table_lock(slot, storage::share::kLetterPreventWrite) != 0) {
    (void)views::view_msg(kMsgIndexBuildLocked);
    return -1;
  }
  storage::NewIndex ix;
  ix.fields = {uint8_t(o.field)};
  ix.maintained = true;
  ix.label = label;
  int16_t x = -1, y = -1;
  const int r = storage::build_secondary_index(o.t, ix, false, &x, &y);
  if (slot >= 0) (void)storage::share::release_table_lock(slot, storage::share::kLetterPreventWrite);
  return r == storage::kBuildDone ? x : int16_t(-1);
}

// The index step: Step::Field when Esc asks for the field again.
Step choose_and_apply(Order& o) {
  if (storage::update_maintained_indexes(o.t) != 0) {
    (void)views::view_msg(views::kMsgIndexesStale);
    return Step::Done;
  }
  for (;;) {
    const std::vector<std::string> labels = labels_of(o.t, o.field);
    image_menu_line(sys::message_text(kTextPickIndex));
    int chosen = -1;
    const int r = image_menu_list(labels, &chosen);
    if (r == kKeyEsc) return o.from_menu ? Step::Field : Step::Done;
    if (r != 0 || chosen < 0 || size_t(chosen) >= labels.size()) return Step::Done;
    ui::reset_ui_levels();
    const std::string& label = labels[size_t(chosen)];
    int16_t x = -1;
    if (const storage::IndexDescriptor* d = existing_index(o.t, o.field, label)) {
      storage::OpenTableEntry* e = storage::open_table_entry(o.t);
      e->current_field = uint8_t(o.field);
      std::vector<uint8_t> fields{uint8_t(o.field)};
      storage::IndexDescriptor found{};
      const int c = views::choose_index_for_locate(o.t, &fields, 1, d->label[0] ? d->label : label, &found);
      if (c < 0) {
        ui::ui_internal_error(kInternalViewIndex);
        return Step::Done;
      }
      x = c == 1 ? found.x_table : d->x_table;
    } else {
      int choice = 0;
      if (image_menu_choice(kMenuConfirmIndex, &choice) != 0 || choice == kChoiceConfirmBack) continue;
      if (choice != kChoiceConfirmBuild) return Step::Done;
      x = build_index(o, label);
      if (x < 0) return Step::Done;
    }
    position_on_kept(o);
    if (set_view_index(o, x)) show_in_order(o);
    return Step::Done;
  }
}

// The field the order is wanted on, refused with its message: false.
bool field_allowed(const Order& o) {
  const storage::OpenTableEntry* e = storage::open_table_entry(o.t);
  if (o.field < 1 || size_t(o.field) > e->fields.size()) {
    (void)views::view_msg(kMsgOrderRecordColumn);
    return false;
  }
  if (e->fields[size_t(o.field) - 1].type == uint8_t(storage::FieldTypeCode::Memo)) {
    (void)views::view_msg1(kMsgOrderMemo, e->fields[size_t(o.field) - 1].name);
    return false;
  }
  return true;
}

int field_of_image(const Order& o) {
  FieldInfo info;
  if (vs().form_view_flag) return storage::open_table_entry(o.t)->current_field;
  return image_current_field_info(o.image, &info) ? info.field : 0;
}

}  // namespace

int view_by_index_command() {
  if (vs().current_image_index < 0 || vs().current_image_index >= vs().image_count) {
    (void)views::view_msg(kMsgNoImageForOrder);
    return 0;
  }
  Order o;
  if (!order_image(&o)) return 0;
  o.from_menu = true;
  ui::reset_ui_levels();
  for (;;) {
    PickedField picked;
    image_menu_line(sys::message_text(kTextPickField));
    const int r = pick_image_field_unclamped(&picked, {kKeyF6, kKeyF9});
    if (r == kKeyEsc || r == kImageMenuCancelled) {
      ui::restore_menu_frames(1);
      return 0;
    }
    if (r == kKeyF6) {
      (void)views::view_text(kTextF6NotHere);
      continue;
    }
    if (r != 0) return r;
    if (!keyed(o.t)) {
      (void)views::view_msg(kMsgNoPrimaryKey);
      return 0;
    }
    o.field = field_of_image(o);
    if (!field_allowed(o)) continue;
    if (choose_and_apply(o) == Step::Done) return 0;
  }
}

int view_by_index_of_field() {
  if (vs().current_image_index < 0 || vs().current_image_index >= vs().image_count) return 0;
  Order o;
  if (!order_image(&o)) return 0;
  o.field = field_of_image(o);
  if (!field_allowed(o)) return 0;
  if (!keyed(o.t)) {
    (void)views::view_msg(kMsgNoPrimaryKey);
    return 0;
  }
  (void)choose_and_apply(o);
  return 0;
}

}  // namespace modes
