// views/form_links.h: the detail forms of a multi-table form. Each detail is
// shown through an image (the desktop image of its table, or a hidden slot
// above the desktop images); a linked detail shows only the group of its
// records whose leading fields match the master's current record (a
// contiguous range in primary-key order). Here too: which instance of the
// page is active, and the rule that keeps a table from being edited both
// directly and as a detail. The instances: views/form_instances.h.
#pragma once
#include <cstdint>
#include <string_view>

#include "system/hooks.h"
#include "views/form_instances.h"

namespace views {

// Edit states of an image (ImageRecord::edit_state; never renumber).
constexpr uint8_t kEditStateNone = 0, kEditStateDirect = 1, kEditStateDetail = 2, kEditStateMaster = 3;

// Messages of the multi-table rules (texts in the resource file).
constexpr int kMsgDetailRecordHeld = 600;   // outside CoEdit
constexpr int kMsgDetailRecordHeldCo = 601; // in CoEdit
constexpr int kMsgPostDetailFirst = 602;
constexpr int kMsgEditedAsDetail = 603;
constexpr int kInternalLinkPosition = 5572;
constexpr const char* kTextResyncOnlyMaster = "Only relevant when editing master table in a multi-table form";

// What the links and the start of field edits ask of the modes and the
// sharing engine above them; filled by app/ (the routines still to come are
// seams there).
struct FormLinkHooks {
  // Takes an image's form entry out of the lock-control pages (its window
  // is hidden: the image serves a detail now).
  void (*remove_lock_entry)(int image) = nullptr;
  // CoEdit: 1 when the key may touch the current image's record.
  int (*coedit_touch_record)(int key) = nullptr;
  // Del on a memo field: the field of the record emptied with its undo entry.
  void (*store_field_with_undo)(int16_t table, int32_t record, int field) = nullptr;
  // The memo editor sessions of a table's field show its stored value again.
  void (*refresh_memo_sessions)(int16_t table, int field) = nullptr;
  // Ditto (Ctrl-D) on the current field.
  void (*ditto_command)() = nullptr;
  // An edit of a form field ended with result (not 0): the form's change
  // handling.
  void (*form_field_changed)(int result) = nullptr;
};
FormLinkHooks& form_link_hooks();
sys::HookList form_link_hook_list();

// Gives every detail of the current form an image and links it.
void set_up_detail_images();
// Positions the detail on the group of the master's current record: 1 when
// the detail is linked, else 0.
int link_detail_form(FormInstance& master, FormInstance& detail);
// link_detail_form for every detail of the current image's form (form view only).
void relink_detail_forms();
// The command: re-links the details of a multi-table form edited from its master.
void resync_linked_forms();
// Clears buffer over the detail's record size and fills the detail's link
// fields from the master's current record: 1 when filled.
int fill_link_fields(FormInstance& master, const FormInstance& detail, uint8_t* buffer);
// Counts a record just added to a linked detail's group.
void detail_count_record(FormInstance& detail);
// Current record non-zero and a non-empty group.
int detail_has_records(const FormInstance* form);
// One-to-many and group-many links: 1 with no current record or on the
// group's last record; 0 for other kinds.
int detail_at_group_end(const FormInstance* form);
inline int link_is_1_1(const FormInstance& f) { return f.link_kind == kLinkOneToOne; }
inline int link_is_1_m(const FormInstance& f) { return f.link_kind == kLinkOneToMany; }
inline int link_is_group_1(const FormInstance& f) { return f.link_kind == kLinkGroup; }
inline int link_is_group_m(const FormInstance& f) { return f.link_kind == kLinkGroupPartial; }
// The master instance of a detail (the form itself for a master); null for
// a detail no image's form holds.
FormInstance* master_form_of(FormInstance* form);
// A form exists and is not a detail.
int form_is_master(const FormInstance* form);
// Details of the current form on its current page, and the index of the last.
void count_details_on_page(int* count_out, int* last_out);
// The instance active on the current page: the master, or the n-th detail
// of the page (255 the last, which then becomes its number); null (with a
// beep) when detail is asked of a page without details.
FormInstance* current_detail_form();
// Makes the form whose table is the current table the active form.
void activate_form_of_current_table();
// In an edit session, 1 when the active form is a master or a linked detail.
int form_record_editable();
// 1 after its message when the image may not be edited this way (directly
// while edited as a detail, or as a master while a detail is edited
// directly), else 0; sets the edit states of the image and its details.
int multi_table_edit_check(int image);
// 1 when all key fields of the image's current record are zero bytes.
int image_record_key_blank(int image);
// The current field (or text in its place) flashed: drawn reversed with
// bit 7, then after 300 ms as before.
void flash_current_field(std::string_view text);
// The current field drawn in the marked attribute, the cursor after its text.
void show_current_field_marked(std::string_view text);

}  // namespace views
