// views/validity_define.cpp: the ValCheck commands: the Define dialog (a
// field picked, the ValCheck menu, the value, table and picture prompts and
// the yes-and-no menus), the lookup table's checks, and the removal of one
// field's or all checks. Menus and choice codes: the resource file's menus
// 37 to 46 and 81.
#include <strings.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "storage/table_header.h"
#include "storage/table_open.h"
#include "views/val_file.h"
#include "views/validity.h"
#include "views/validity_internal.h"

namespace views {

namespace {

// Menu 81 takes the place of menu 37 when the picked field is a memo; 32400 is the one kChoices
// code that belongs to it.
constexpr int kMenuValCheck = 37, kMenuValCheckMemo = 81;
constexpr int kMenuLookupWhat = 44, kMenuLookupCurrent = 45, kMenuLookupAll = 46;
constexpr int kChoiceJustCurrent = 17600, kChoiceAllFields = 17601;
constexpr int kChoiceCurrentNoHelp = 18000, kChoiceCurrentHelp = 18001, kChoiceAllNoHelp = 18400, kChoiceAllHelp = 18401;
constexpr int kMsgNameTooLong = 87, kMsgExtensionTooLong = 402, kMsgNoExtension = 296, kMsgBadPath = 377,
              kMsgCannotOpen = 297;
constexpr size_t kNamePartLimit = 8, kExtensionLimit = 3;

enum class Ask : uint8_t { Value, Table, Picture, Menu };

// One choice of the ValCheck menus. A menu row records `kind` for its yes
// choice and `no_kind` (or the flag byte 0 when equal) for its no choice.
struct ChoiceRow {
  int choice;
  Ask ask;
  int kind;
  const char* label;  // prompts
  const char* hint;
  // Prompt rows leave these four at 0; only ask_yes_no reads them.
  int menu, yes, no, no_kind;  // menus
};

// 14808 and 32400 are the same required question reached from two menus, so a change to one row
// belongs in the other too.
constexpr ChoiceRow kChoices[] = {
    {14803, Ask::Value, kCheckLow, "Value:", "Enter the lowest acceptable value for this field.", 0, 0, 0, 0},
    {14804, Ask::Value, kCheckHigh, "Value:", "Enter the highest acceptable value for this field.", 0, 0, 0, 0},
    {14805, Ask::Value, kCheckDefault, "Value:", "Enter the value to insert if field is left blank.", 0, 0, 0, 0},
    {14806, Ask::Table, kCheckLookup, "Table:", "", 0, 0, 0, 0},
    {14807, Ask::Picture, kCheckPicture, "Picture:", "Enter a ZIR picture format (e.g., ###-##-####).", 0, 0, 0, 0},
    {14808, Ask::Menu, kCheckRequired, "", "", 38, 15201, 15200, kCheckNotRequired},
    {32400, Ask::Menu, kCheckRequired, "", "", 38, 15201, 15200, kCheckNotRequired},
    {14800, Ask::Menu, kCheckAutoFill, "", "", 39, 15601, 15600, kCheckAutoFill},
    {14801, Ask::Menu, kCheckAutoPicture, "", "", 40, 16001, 16000, kCheckAutoPicture},
    {14802, Ask::Menu, kCheckAutoLookup, "", "", 41, 16401, 16400, kCheckAutoLookup},
};

// Null for a code without a row of its own, which includes the yes and no codes of the menus 38 to
// 41.
const ChoiceRow* choice_row(int choice) {
  for (const ChoiceRow& r : kChoices)
    if (r.choice == choice) return &r;
  return nullptr;
}

// Asks a prompt again until its answer is recorded: 0 recorded, 1 Esc.
int ask_value(int16_t t, int field, const ChoiceRow& r) {
  // The answer starts as the current setting and lives outside the loop, so a refused text is
  // offered again for correction.
  std::string answer;
  (void)field_check_value_text(t, field, &answer, r.kind);
  for (;;) {
    if (!validity_hooks().ask_text(r.label, r.hint, &answer)) return 1;
    if (r.ask == Ask::Value) {
      if (value_check_answer(t, field, answer) != 0) continue;
    } else if (answer.empty()) {
      validity_show_msg(kMsgEnterPicture);
      continue;
    }
    const int code = record_field_check(t, answer, r.kind);
    if (code == 0) return 0;
    // A positive code is the picture's compile error, which doubles as its message number; nothing
    // was recorded, so the prompt comes back.
    if (r.ask == Ask::Picture && code > 0) validity_show_msg(code);
  }
}

int ask_table(int16_t t, int field) {
  std::string answer;
  // The lookup setting's text carries the lookup kind in its first character, the layout recorded
  // below; only the name belongs in the prompt.
  if (field_check_value_text(t, field, &answer, kCheckLookup)) answer.erase(0, 1);
  for (;;) {
    if (!validity_hooks().ask_table(&answer)) return 1;
    std::string full;
    if (valcheck_lookup_table(t, field, answer, &full) != 0) continue;
    // A temporary check holds the table open just for the menus below. The recorded setting
    // receives only the name and kind, so the probe is closed before recording.
    FieldCheck probe;
    probe.lookup_name = full;
    const int16_t lookup = validity_open_lookup(&probe);
    if (lookup < 0) {
      validity_show_msg1(kMsgCannotOpen, answer);
      continue;
    }
    // Stays -1 when a menu is left or filling all fields is refused; the command then returns 1
    // with nothing recorded.
    int kind = -1;
    const int what = validity_hooks().ask_menu(kMenuLookupWhat, kChoiceJustCurrent);
    if (what == kChoiceJustCurrent) {
      const int m = validity_hooks().ask_menu(kMenuLookupCurrent, 0);
      // Bit 0 of the kind fills all fields and bit 1 gives help: 18000 makes 0 and 18001 makes 2,
      // while the all-fields menu makes 1 for 18400 and 3 for 18401.
      if (m == kChoiceCurrentNoHelp || m == kChoiceCurrentHelp) kind = m == kChoiceCurrentHelp ? 2 : 0;
    } else if (what == kChoiceAllFields && lookup_fill_all_allowed(t, lookup) == 0) {
      const int m = validity_hooks().ask_menu(kMenuLookupAll, 0);
      if (m == kChoiceAllNoHelp || m == kChoiceAllHelp) kind = m == kChoiceAllHelp ? 3 : 1;
    }
    validity_close_lookup(&probe);
    if (kind < 0) return 1;
    // Kind 0 puts a NUL in front of the name, so the text must travel with its length and never as
    // a C string.
    return record_field_check(t, std::string(1, char(kind)) + full, kCheckLookup) == 0 ? 0 : 1;
  }
}

int ask_yes_no(int16_t t, int field, const ChoiceRow& r) {
  std::string now;
  const int set = field_check_value_text(t, field, &now, r.kind == kCheckRequired ? kCheckRequired : r.kind);
  // The menu opens on the answer in force now. Esc and the menu key match neither code and change
  // nothing.
  const int m = validity_hooks().ask_menu(r.menu, set ? r.yes : r.no);
  if (m != r.yes && m != r.no) return 1;
  // Required has a separate kind for each answer (5 yes, 6 no) and an empty text. The auto
  // settings keep one kind and send a byte: 15601 records kind 7 with 1, 15600 kind 7 with 0.
  if (r.kind == kCheckRequired) return record_field_check(t, "", m == r.yes ? r.kind : r.no_kind) == 0 ? 0 : 1;
  return record_field_check(t, std::string(1, char(m == r.yes ? 1 : 0)), r.kind) == 0 ? 0 : 1;
}

// A field picked for a ValCheck command: 1, or 0 to leave.
int pick_field(int16_t* t, int* field, int* attempt) {
  for (;;) {
    // The counter belongs to the caller, so it keeps rising when one command comes back for
    // another field.
    const int r = validity_hooks().pick_field((*attempt)++, t, field);
    if (r != 1) return 0;
    if (validity_field(*t, *field)) return 1;
    validity_show_msg(kMsgNoCurrentField);
  }
}

}  // namespace

const std::vector<ValCheckChoice>& valcheck_menu_choices() {
  static const std::vector<ValCheckChoice> rows = [] {
    std::vector<ValCheckChoice> r;
    for (const ChoiceRow& c : kChoices) {
      r.push_back({c.choice, c.choice == 32400 ? kMenuValCheckMemo : kMenuValCheck});
      // The yes and no codes of menu 38 are already listed with 14808; taking them from 32400 as
      // well would list them twice.
      if (c.ask == Ask::Menu && c.choice != 32400) r.insert(r.end(), {{c.yes, c.menu}, {c.no, c.menu}});
    }
    r.insert(r.end(), {{kChoiceJustCurrent, kMenuLookupWhat}, {kChoiceAllFields, kMenuLookupWhat},
                       {kChoiceCurrentNoHelp, kMenuLookupCurrent}, {kChoiceCurrentHelp, kMenuLookupCurrent},
                       {kChoiceAllNoHelp, kMenuLookupAll}, {kChoiceAllHelp, kMenuLookupAll}});
    return r;
  }();
  return rows;
}

int valcheck_lookup_table(int16_t t, int field, std::string_view name, std::string* full_name) {
  const storage::FieldDescriptor* f = validity_field(t, field);
  if (!f) return kMsgNoCurrentField;
  const std::string_view file = platform::path_file_part(name);
  const size_t dot = file.find('.');
  const std::string_view stem = file.substr(0, dot);
  int refused = 0;
  // The stem is judged before the extension: ORDERLIST.DB has nine characters and gets 87,
  // ORDERS.DBFX gets 402, and ORDERS.DB gets 296, because .DB is appended later and must not be
  // typed.
  if (stem.empty() || stem.size() > kNamePartLimit)
    refused = kMsgNameTooLong;
  else if (dot != std::string_view::npos)
    refused = file.size() - dot - 1 > kExtensionLimit ? kMsgExtensionTooLong : kMsgNoExtension;
  std::string full = refused ? std::string() : platform::full_path(name);
  // The limit applies to the full path without .DB, which is the form the check keeps.
  if (!refused && (full.empty() || full.size() > kLookupNameLimit)) refused = kMsgBadPath;
  if (refused) {
    validity_show_msg(refused);
    return refused;
  }
  if (!platform::path_exists(lookup_table_file(full))) {
    validity_show_msg1(kMsgCannotOpen, name);
    return kMsgCannotOpen;
  }
  const storage::OpenTableEntry* e = storage::open_table_entry(t);
  // Full paths are compared without regard to case, so another spelling of the edited table's own
  // name is still recognised.
  if (strcasecmp(platform::full_path(lookup_table_file(full)).c_str(), e->name.c_str()) == 0) {
    refused = kMsgLookupItself;
  } else {
    FieldCheck probe;
    probe.lookup_name = full;
    // A table that cannot be opened leaves this null and is refused with 213, like a first field
    // of another type. The descriptor is used only before the probe closes.
    const storage::FieldDescriptor* first = validity_field(validity_open_lookup(&probe), 1);
    if (!first || first->type != f->type) refused = kMsgLookupFirstFieldType;
    validity_close_lookup(&probe);
  }
  if (refused) {
    validity_show_msg(refused);
    validity_show_text("First field of the lookup table is out of the appropriate type");
    return refused;
  }
  *full_name = full;
  return 0;
}

int valcheck_run_choice(int16_t t, int field, int choice) {
  const ChoiceRow* r = choice_row(choice);
  if (!r) {
    validity_show_msg(kMsgCannotBeDoneHere);
    return 1;
  }
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  if (!e || !validity_field(t, field)) return -1;
  // record_field_check works on the table's current field, so this must be set before any prompt
  // records.
  e->current_field = uint8_t(field);
  switch (r->ask) {
    case Ask::Value:
    case Ask::Picture: return ask_value(t, field, *r);
    case Ask::Table: return ask_table(t, field);
    case Ask::Menu: return ask_yes_no(t, field, *r);
  }
  return 1;
}

void valcheck_define() {
  int16_t t = -1;
  int field = 0, attempt = 0;
  if (!pick_field(&t, &field, &attempt)) return;
  const bool memo = validity_field(t, field)->type == uint8_t(storage::FieldTypeCode::Memo);
  for (;;) {
    const int choice = validity_hooks().ask_menu(memo ? kMenuValCheckMemo : kMenuValCheck, 0);
    // Esc and the menu key both leave without a redraw.
    if (choice <= 0) return;
    const int r = valcheck_run_choice(t, field, choice);
    if (r < 0) return;
    if (r == 0) {
      validity_hooks().redraw_current_view();
      return;
    }
  }
}

int valcheck_clear_field_of(int16_t t, int field) {
  // Only this field's checks go; the .VAL file is not touched here, unlike in valcheck_clear_all.
  if (free_field_check(t, field)) {
    validity_show_text("Validity checks removed from field");
    return 1;
  }
  validity_show_text("No validity checks have been defined for this field");
  return 0;
}

void valcheck_clear_field() {
  // The checks in memory belong to an edit session: outside one there is
  // nothing to clear, and the field is not asked for.
  if (!validity_in_edit_session()) return;
  int16_t t = -1;
  int field = 0, attempt = 0;
  // A field without checks shows its notice and another is asked for; the command ends at the
  // first removal or when the pick is left.
  while (pick_field(&t, &field, &attempt))
    if (valcheck_clear_field_of(t, field)) return;
}

void valcheck_clear_all(int16_t t) {
  // Freeing also closes the lookup tables; the new array then leaves the table with checks
  // allocated but none set.
  free_field_checks(t);
  (void)alloc_field_checks(t);
  const std::string name = val_file_name(t);
  if (!name.empty() && platform::path_exists(name)) (void)platform::dos_delete(name);
  validity_show_text("All validity checks removed; deleting .VAL file ...");
}

}  // namespace views
