// tools/object_names.cpp: object kinds, name helpers and the name prompts
// of an operation's steps (tools/object_names.h).
#include "tools/object_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/logical_file.h"
#include "storage/storage_state.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "system/desktop_services.h"
#include "system/system_state.h"
#include "tools/operation.h"
#include "tools/tool_services.h"
#include "ui/ui_levels.h"
#include "views/form_instances.h"
#include "views/image_desktop.h"
#include "views/table_view.h"
#include "views/views_state.h"
#include "vm/keystroke_playback.h"

namespace tools {

namespace {

// Turns the names typed in an operation's steps into object paths. An object kind selects an
// extension, a missing-object message and a prompt kind through small tables, and the prompt kind
// selects the labels. Each op_ask routine runs its prompt through ask_answer, hands the letter to
// op_step_answer and then checks the name. A good name moves op_step on; a refused one usually
// sets op_failed and leaves the prompt up, so the next try starts from resume_text, which
// op_step_reset must have filled in between. Path comparisons, image refreshing and the release of
// open files are helpers around that path.
struct ObjectKindRow {
  int kind;
  // Kept with its dot, unlike list_ext in PromptRow, so it can be appended to a name as it stands.
  const char* extension;
  // With 0 here op_ask_object_name reports no error and only closes the prompt.
  int missing;
};
// Kinds 29, 33 and 34 have no row. The two table variants are folded into kObjectTable before the
// lookup; a pattern finds nothing and so gets "" and 0.
constexpr ObjectKindRow kObjectKinds[] = {
    {kObjectTable, ".DB", 297},  {kObjectScript, ".SC", 310},   {kObjectForm, ".F", 0},
    {kObjectGraph, ".G", 301},   {kObjectReport, ".R", 0},      {kObjectAnyFile, ".TXT", 310},
    {kObjectSettings, ".SET", 0}, {kObjectValChecks, ".VAL", 0}, {kObjectTextFile, ".TXT", 210},
};
// Null for a kind without a row, so a caller has to test the result before reading it.
const ObjectKindRow* kind_row(int kind) {
  for (const ObjectKindRow& r : kObjectKinds)
    if (r.kind == kind) return &r;
  return nullptr;
}

struct PromptRow {
  int kind;
  // The pick-list prompt and the typed prompt can name one kind differently: kPromptDirectory
  // shows "Table" over a list but "Directory" when typed.
  const char* list_label;
  const char* list_ext;
  const char* typed_label;
};
constexpr PromptRow kPrompts[] = {
    {kPromptTable, "Table", "DB", "Table"},           {kPromptGraph, "Graph", "G", "Graph"},
    {kPromptScript, "Script", "SC", "Script"},        {kPromptFileName, "File name", "TXT", "File name"},
    {kPromptDirectory, "Table", "DB", "Directory"},   {kPromptPattern, "Table", "DB", "Pattern"},
    {kPromptInterval, "Table", "DB", "Interval"},     {kPromptSourceTable, "Source table", "DB", "Source table"},
    {kPromptTargetTable, "Target table", "DB", "Table"}, {kPromptMapTable, "Map table", "DB", "Map table"},
    {kPromptSource, "Source", "DB", "Table"},         {kPromptMap, "Map", "DB", "Table"},
    {kPromptName, "Table", "DB", "Name"},             {kPromptAnyFile, "File name", "TXT", "File name"},
};
// The reference is to a static row, so the labels taken from it stay valid after the call.
const PromptRow& prompt_row(int kind) {
  for (const PromptRow& r : kPrompts)
    if (r.kind == kind) return r;
  return kPrompts[0];  // every kind not listed asks for a table
}

// is_device_name compares these with an upper-cased name, so a new entry has to be in capitals to
// match.
constexpr const char* kDeviceNames[] = {"COM1", "COM2", "LPT1", "LPT2", "AUX", "NUL"};
constexpr int kCoEditMode = 130;
constexpr int kModeMain = 128;

bool is_separator(char c) { return c == '\\' || c == '/'; }
// kObjectPattern is left out, so patterns skip the device-name check in op_ask_file_name.
bool is_table_object(int kind) {
  return kind == kObjectTable || kind == kObjectSourceTable || kind == kObjectMapTable;
}
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return platform::upper_case(a) == platform::upper_case(b);
}

// The answer's name typed with an extension equal to the prompt's loses it.
std::string without_prompt_extension(std::string answer, std::string_view ext) {
  // The extension comes back without its dot, hence the extra 1 in the cut: "sales.db" with "DB"
  // is 8 - 2 - 1 = 5 characters, "sales". An empty ext matches no typed extension, so nothing is
  // stripped then.
  const std::string_view got = platform::path_extension(answer);
  if (!got.empty() && equal_ignoring_case(got, ext)) answer.resize(answer.size() - got.size() - 1);
  return answer;
}

// A record being changed in CoEdit through a form holds every prompt's answer back.
int coedit_refusal() {
  // Returns the message number to show, or 0 when the answer may be taken. The index is tested
  // against image_count before images is read, since there may be no current image.
  if (sys::system_state().startup.interface_mode != kCoEditMode) return 0;
  const views::ViewsState& vs = views::views_state();
  if (!vs.form_view_flag || vs.current_image_index < 0 || vs.current_image_index >= vs.image_count) return 0;
  const views::ImageRecord& im = vs.images[size_t(vs.current_image_index)];
  if (!im.record_held) return 0;
  const auto* form = static_cast<const views::FormInstance*>(im.form);
  // A form with detail tables gets message 683; a form without them, or no form instance at all,
  // gets 602.
  return form && !form->details.empty() ? kMsgCoEditFormDetails : kMsgCoEditRecordChanging;
}

// One prompt's answer: the prompt (pushed by `push`) waited on, refused
// and asked again as the Part's rules say, the accepted answer stored.
// One prompt's answer: the prompt (pushed by `push`) waited on, refused and
// asked again as the rules below say, the accepted answer stored under the
// step. The accepted prompt stays up: a check that fails takes it down, and
// the failed step's prompt comes again in its place with the old answer.
template <typename Push>
int ask_answer(std::string_view ext, bool extension_allowed, std::string_view default_answer, std::string* out,
               int level, Push push) {
  // A failed earlier try left its accepted prompt on the UI stack. It is closed only if the top
  // level is of this prompt's kind, so another level is not taken down by mistake.
  OperationState& s = op();
  std::string answer(default_answer);
  if (s.op_failed) {
    answer = s.resume_text;
    if (ui::top_ui_level().kind == level) ui::pop_ui_level_close();
  }
  // Cleared before asking, so that op_failed afterwards speaks of this try alone; op_pop_if_ok
  // relies on that.
  s.op_failed = 0;
  for (;;) {
    // A failed push left no level of its own, so this return does not pop one.
    if (push(answer) < 0) return kAnswerEsc;
    int unused = 0;
    const int r = op_wait_answer(level, &unused);
    if (r != kAnswerEntered) {
      // Only Esc needs the pop. For an ending key op_wait_answer has already reset all UI levels
      // through leave_with.
      if (r == kAnswerEsc) ui::pop_ui_level_close();
      return r;
    }
    char buffer[256];
    const int too_long = ui::take_prompt_file_name(buffer, sizeof buffer);
    // The typed text is kept before any check, so a refused answer is offered again for editing
    // instead of the default.
    answer = buffer;
    if (too_long) {
      ui::pop_ui_level_close();
      continue;
    }
    // Checked after the wait, not before the prompt, because op_wait_answer can dispatch workspace
    // commands in the meantime and these may change the current image or its record.
    if (const int n = coedit_refusal()) {
      (void)views::view_msg(n);
      ui::pop_ui_level_close();
      continue;
    }
    // Works on the buffer and leaves answer as typed. With ext "DB", "sales.db" becomes "sales"
    // and passes, while "sales.txt" keeps its extension and is refused with message 296 unless
    // extensions are allowed.
    std::string taken = without_prompt_extension(buffer, ext);
    if (!extension_allowed && !platform::path_extension(taken).empty()) {
      (void)views::view_msg(kMsgExtensionTyped);
      ui::pop_ui_level_close();
      // During playback the question is not asked again, as the next keystrokes would be taken as
      // its answer. op_abandon makes op_check_abandon end the operation.
      if (vm::keystrokes_playing()) {
        s.op_abandon = 1;
        return kAnswerLeave;
      }
      continue;
    }
    *out = taken;
    // The stored copy is what a retry of this step shows; it may be shorter than *out, since
    // op_store_answer cuts it to kOpNameBytes - 1 characters.
    op_store_answer(*out);
    return kAnswerEntered;
  }
}

}  // namespace

// Source and map tables are looked up as plain tables, giving ".DB". The view points at a literal,
// so it outlives the call.
std::string_view object_extension(int kind) {
  const ObjectKindRow* r = kind_row(is_table_object(kind) ? kObjectTable : kind);
  return r ? r->extension : "";
}
int object_missing_message(int kind) {
  const ObjectKindRow* r = kind_row(is_table_object(kind) ? kObjectTable : kind);
  return r ? r->missing : 0;
}
std::string_view list_prompt_label(int prompt_kind) { return prompt_row(prompt_kind).list_label; }
std::string_view list_prompt_extension(int prompt_kind) { return prompt_row(prompt_kind).list_ext; }
std::string_view typed_prompt_label(int prompt_kind) {
  if (prompt_kind <= kPromptTable) return "Table";
  return prompt_row(prompt_kind).typed_label;
}

// The pattern, source and map kinds get their own label only in the typed prompt; over a pick list
// they are asked for as "Table". Forms, reports and the other kinds not listed fall to the table
// prompt too.
int prompt_kind_of_object(int kind, bool for_file) {
  switch (kind) {
    case kObjectScript: return kPromptScript;
    case kObjectGraph: return kPromptGraph;
    case kObjectAnyFile: return kPromptAnyFile;
    case kObjectTextFile: return kPromptFileName;
    case kObjectPattern: return for_file ? kPromptPattern : kPromptTable;
    case kObjectSourceTable: return for_file ? kPromptSourceTable : kPromptTable;
    case kObjectMapTable: return for_file ? kPromptMapTable : kPromptTable;
    default: return kPromptTable;
  }
}

// Adds the extension, lets private_path place the name, then cuts as many characters off the end
// as were added. For a form, "sales" is looked up as "sales.F" and the result loses its last 2
// characters.
bool family_member_path(std::string* name, int kind) {
  const std::string ext(object_extension(kind));
  std::string with = *name;
  // Kind 25 may have any extension of its own, so ".TXT" is added only when there is none, and it
  // stays on the result. The other kinds get theirs added whatever was typed.
  if (kind == kObjectAnyFile) {
    if (platform::path_extension(with).empty()) with += ext;
  } else {
    with += ext;
  }
  std::string full = storage::private_path(with);
  // Returning before *name is written keeps the typed name for the caller's error message.
  if (full.empty()) return false;
  if (kind != kObjectAnyFile && !ext.empty() && full.size() > ext.size()) full.resize(full.size() - ext.size());
  *name = full;
  return true;
}

std::string text_file_path(std::string_view name) {
  // Only the part after the directory is searched, so a dot in a directory name does not count as
  // an extension.
  const bool dotless = std::string_view(platform::path_file_part(name)).find('.') == std::string_view::npos;
  std::string full = storage::private_path(dotless ? std::string(name) + ".TXT" : std::string(name));
  // 4 is the length of the ".TXT" added above; the size test also leaves an empty result empty.
  if (dotless && full.size() > 4) full.resize(full.size() - 4);
  return full;
}

// The extension is dropped before the comparison, so "nul.txt" counts as a device just as "NUL"
// does.
int is_device_name(std::string_view name) {
  const std::string part = platform::upper_case(platform::path_base_name(name));
  return std::any_of(std::begin(kDeviceNames), std::end(kDeviceNames), [&](const char* d) { return part == d; }) ? 1
                                                                                                                : 0;
}

// *path is written only on success. After -1 or -2 it still holds the caller's text, which
// op_ask_file_name shows in its message.
int check_directory_path(std::string* path) {
  std::string p = *path;
  if (p.empty()) return -1;
  const bool drive = platform::path_has_drive(p);
  if (drive && p.size() == 2) return 0;  // a bare drive names its current directory
  // "C:\data\" becomes "C:\data", but "C:\" and a lone "\" keep their separator, because without
  // it they would name something else or nothing.
  if (p.size() > 1 && is_separator(p.back()) && !(drive && p.size() == 3)) p.pop_back();
  const std::string full = platform::full_path(p);
  // The length limit is tested before the disk is asked, and both failures give -1.
  if (!platform::check_path_fits(full, storage::kFullPathLimit).ok() || !platform::path_exists(full)) return -1;
  if (!platform::is_directory(full)) return -2;
  *path = full;
  return 0;
}

std::string path_directory_part(std::string_view path) {
  size_t cut = 0;
  // cut ends one past the last separator: "C:\a\b" gives 5, so "C:\a\". A colon counts only at
  // index 1, as a drive's, so "C:notes" gives "C:".
  for (size_t i = 0; i < path.size(); ++i)
    if (is_separator(path[i]) || (i == 1 && path[i] == ':')) cut = i + 1;
  return std::string(path.substr(0, cut));
}

std::string strip_directory(std::string_view name) { return std::string(platform::path_file_part(name)); }
std::string name_part_of_path(std::string_view name) { return std::string(platform::path_base_name(name)); }

std::string case_fold_copy(std::string_view text, size_t n) { return platform::upper_case(text.substr(0, n)); }

// "SALES" becomes "Sales", and a first letter typed small stays small. An n beyond the end takes
// the whole text. The cast to unsigned char matters because tolower is undefined for negative
// values.
std::string display_name_copy(std::string_view text, size_t n) {
  std::string out(text.substr(0, n));
  for (size_t i = 1; i < out.size(); ++i) out[i] = char(std::tolower(static_cast<unsigned char>(out[i])));
  return out;
}

// Both names get a default ".db" and a full path before the comparison, so "sales" and "SALES.DB"
// in the current directory match. Zero means the same, as with strcmp.
int same_table_name(std::string_view a, std::string_view b) {
  auto as_table = [](std::string_view n) {
    std::string s(n);
    if (platform::path_extension(s).empty()) s += ".db";
    return platform::upper_case(platform::full_path(s));
  };
  return as_table(a) == as_table(b) ? 0 : 1;
}

// Compares the raw text, so names differing only in case count as different; same_table_name is
// the one that ignores case.
int same_name_check(std::string_view a, std::string_view b, int n) {
  const int c = a.compare(b);
  if (c == 0) {
    op_error(n);
    // Stepping back with op_failed set makes the previous step ask again, with its stored answer
    // offered.
    --op().op_step;
  }
  return c;
}

// Any typed extension gives way: "sales.txt" is opened as "sales.db". The slot number is not
// handed on, and any failure code is reduced to 1.
int op_open_quiet(std::string_view name) {
  std::string path(name);
  const std::string_view ext = platform::path_extension(path);
  if (!ext.empty()) path.resize(path.size() - ext.size() - 1);
  path += ".db";
  int16_t t = -1;
  return op_open_table(path, &t, kReportQuiet) == 0 ? 0 : 1;
}

int forget_open_family_file(std::string_view file_name) {
  if (file_name.size() < 3) return -1;
  const std::string ext = platform::upper_case(platform::path_extension(file_name));
  // Only the extension's letters are cut and the dot stays, so "sales.MB" becomes "sales." and
  // then "sales.DB", the name its table is searched by.
  std::string db(file_name.substr(0, file_name.size() - ext.size()));
  db += "DB";
  const int16_t t = storage::find_open_table(db);
  if (t >= 0) {
    // The memo file is closed only when it is itself the file concerned, but the operation's
    // records of the table are blanked for any family file, so no record keeps pointing at that
    // slot.
    if (ext == "MB") (void)storage::blob_file_close(t);
    for (OpFileRecord& f : op().op_file_records)
      if (f.table == t) f = OpFileRecord{};
  }
  (void)storage::close_table_if_open(file_name);
  return 0;
}

namespace {
// Every image of the table is refreshed, but only the lowest-numbered one becomes current. With
// add false, a table without an image changes nothing.
void show_result(int16_t table, bool add) {
  views::ViewsState& vs = views::views_state();
  int first = -1;
  for (int i = 0; i < vs.image_count; ++i) {
    if (vs.images[size_t(i)].table_slot != table) continue;
    views::update_image_view(i);
    if (first < 0) first = i;
  }
  if (first < 0) {
    if (add) (void)views::add_image(table);
    return;
  }
  // The index is set first because update_current_view works on the current image. A negative
  // window means there is none to bring forward.
  vs.current_image_index = int16_t(first);
  if (vs.images[size_t(first)].window >= 0) sys::bring_window_forward(vs.images[size_t(first)].window);
  views::update_current_view();
}
}  // namespace

void show_table_result(int16_t table) { show_result(table, false); }
void show_table_result_or_add(int16_t table) { show_result(table, true); }

// After the separator is added the comparison is exact, so case and the sort of slash count:
// "data" matches "data/" but not "data\".
int dir_equals(std::string_view directory, std::string_view path) {
  std::string d(directory);
  if (d.empty() || !is_separator(d.back())) d += '/';
  return d == path ? 1 : 0;
}

int outside_main_mode() { return sys::system_state().startup.interface_mode != kModeMain ? 1 : 0; }

std::string copy_working_dir() { return storage::storage_state().dirs.working_dir; }

int ask_name_with_list(int prompt_kind, std::string_view hint, std::string_view default_answer, std::string* out) {
  // Copied into strings because the prompt takes C strings and a view need not end in a zero byte.
  // The lambda refers to these copies, which live until ask_answer returns.
  const std::string label(list_prompt_label(prompt_kind)), ext(list_prompt_extension(prompt_kind)), h(hint);
  const std::string shown = label + ":";
  return ask_answer(ext, prompt_kind == kPromptAnyFile, default_answer, out, ui::kLevelPickPrompt,
                    [&](const std::string& answer) {
                      return ui::prompt_file_name(answer.c_str(), shown.c_str(), h.c_str(), ext.c_str());
                    });
}

// ask_answer gets an empty extension here, so nothing is stripped: "sales.db" typed at a table
// prompt is refused, where the pick-list prompt would accept it as "sales".
int ask_typed_name(int prompt_kind, std::string_view hint, std::string_view default_answer, std::string* out) {
  const std::string label = std::string(typed_prompt_label(prompt_kind)) + ":", h(hint);
  const bool extension_allowed = prompt_kind == kPromptPattern || prompt_kind == kPromptAnyFile;
  return ask_answer("", extension_allowed, default_answer, out, ui::kLevelTypeIn, [&](const std::string& answer) {
    return ui::prompt_typed_value(answer.c_str(), label.c_str(), h.c_str(), kPromptWidth, 0);
  });
}

namespace {
std::string hint_text(int text_number) {
  std::string hint = load_text_by_number(text_number);
  if (hint.empty()) views::view_internal_error(text_number);
  return hint;
}

// A name completed for its kind: kind 25 takes ".TXT" when it has no
// extension and its path; the others as family members.
bool complete_name(std::string* name, int kind) {
  // Unlike family_member_path this branch overwrites *name even when no path results, so callers
  // pass a copy and keep the typed text.
  if (kind == kObjectAnyFile) {
    std::string with = *name;
    if (platform::path_extension(with).empty()) with += ".TXT";
    *name = storage::private_path(with);
    return !name->empty();
  }
  return family_member_path(name, kind);
}

bool member_exists(const std::string& path, int kind) {
  // Paths of the other kinds come without their extension, so it has to be put back before the
  // disk is asked.
  return platform::path_exists(kind == kObjectAnyFile ? path : path + std::string(object_extension(kind)));
}
}  // namespace

int op_ask_object_name(int text_number, std::string* out, int kind) {
  const int r = ask_name_with_list(prompt_kind_of_object(kind, false), hint_text(text_number), "", out);
  // Called before the return, because this is what moves op_step back for Esc or to kStepLeave for
  // an ending key.
  op_step_answer(r);
  if (r != kAnswerEntered) return r;
  std::string name = *out;
  if (complete_name(&name, kind) && member_exists(name, kind)) {
    *out = name;
    ++op().op_step;
    return r;
  }
  // The message shows *out, still as typed. A kind without a message, such as a form, only has its
  // prompt closed; op_step stays where it is.
  if (const int n = object_missing_message(kind)) {
    op_error_name(n, *out);
  } else {
    (void)op_pop_if_ok(0);
  }
  // The letter is kAnswerEntered even when the check failed; whether the name held shows in
  // op_step and op_failed.
  return r;
}

int op_ask_file_name(int text_number, int empty_message, std::string* out, int kind) {
  const int r = ask_typed_name(prompt_kind_of_object(kind, true), hint_text(text_number), "", out);
  op_step_answer(r);
  if (r != kAnswerEntered) return r;
  // With empty_message 0 no check is made at all, and *out stays the text as typed, possibly
  // empty.
  if (empty_message != 0) {
    if (out->empty()) {
      op_error(empty_message);
      return r;
    }
    // The directory is checked by itself so that a missing one and a plain file in its place get
    // different messages. The file itself need not exist, since the name may be for a new one.
    std::string dir = path_directory_part(*out);
    if (!dir.empty()) {
      const int c = check_directory_path(&dir);
      if (c == -1) {
        op_error(kMsgBadPath);
        return r;
      }
      if (c == -2) {
        op_error_name(kMsgNotADirectory, dir);
        return r;
      }
    }
    std::string name = *out;
    if (!complete_name(&name, kind == kObjectSourceTable || kind == kObjectMapTable ? kObjectTable : kind)) {
      op_error(kMsgBadPath);
      return r;
    }
    if (is_table_object(kind) && is_device_name(*out)) {
      op_error_name(kMsgDeviceName, *out);
      return r;
    }
    *out = name;
  }
  ++op().op_step;
  return r;
}

namespace {
// Shared end of the table prompts: *out becomes a full path without ".DB" only if the table is on
// disk; otherwise it stays as typed and message 297 names it.
int existing_table(int r, std::string* out) {
  op_step_answer(r);
  if (r != kAnswerEntered) return r;
  std::string name = *out;
  if (!family_member_path(&name, kObjectTable) || !member_exists(name, kObjectTable)) {
    op_error_name(kMsgNoTableNamed, *out);
    return r;
  }
  *out = name;
  ++op().op_step;
  return r;
}
}  // namespace

int op_ask_existing_table(std::string_view hint, std::string* out, int prompt_kind) {
  // The prompt runs while the arguments are evaluated, so *out already holds the answer when
  // existing_table reads it.
  return existing_table(ask_name_with_list(prompt_kind, hint, "", out), out);
}

int op_ask_family_member(int text_number, std::string* out, int prompt_kind) {
  return existing_table(ask_name_with_list(prompt_kind, hint_text(text_number), "", out), out);
}

namespace {
int directory_answer(int r, int empty_message, std::string* out) {
  op_step_answer(r);
  if (r != kAnswerEntered) return r;
  // With empty_message 0 an empty answer goes on to check_directory_path, which returns -1, so it
  // is told as a bad path instead.
  if (out->empty() && empty_message != 0) {
    op_error(empty_message);
    return r;
  }
  std::string p = *out;
  if (p.size() != 1 && p.size() != 3 && p.size() > 1 && is_separator(p.back())) p.pop_back();
  if (p == "..") p = "..\\";
  const int c = check_directory_path(&p);
  if (c == -1) {
    op_error(kMsgBadPath);
    return r;
  }
  if (c == -2) {
    // Shows the answer as typed, not the trimmed copy that was checked.
    op_error_name(kMsgNotADirectory, *out);
    return r;
  }
  *out = p;
  ++op().op_step;
  return r;
}
}  // namespace

int op_ask_directory(std::string_view hint, std::string_view default_answer, std::string* out) {
  return directory_answer(ask_typed_name(kPromptDirectory, hint, default_answer, out), 0, out);
}

int op_ask_directory_required(int text_number, std::string_view default_answer, int empty_message, std::string* out) {
  return directory_answer(ask_typed_name(kPromptDirectory, hint_text(text_number), default_answer, out),
                          empty_message, out);
}

}  // namespace tools
