// system/hooks.cpp: the pending-hook list, the loud empty hook and the
// system layer's hook lists (system/hooks.h).
#include "system/hooks.h"

#include "platform/process.h"
#include "system/messages.h"
#include "system/not_available.h"
#include "system/system_state.h"

namespace sys {

namespace {

// The list of every hook alive, oldest first. Hooks live in the subsystems'
// state records, made on first use, so the list is made before its first
// entry and, being two plain pointers, outlives the last.
struct HookRegistry {
  // Both ends are null while no hook is alive, and both point to the same hook when there is just
  // one.
  HookBase* head = nullptr;
  HookBase* tail = nullptr;
};
HookRegistry& registry() {
  static HookRegistry r;
  return r;
}

}  // namespace

// Appends the new hook at the tail. The list holds the object's own address, so a hook has to be
// created and destroyed through these members and never copied as raw bytes.
HookBase::HookBase(const char* name, Raw fallback) : fallback_(fallback), name_(name) {
  HookRegistry& r = registry();
  // The old tail must be read before it is replaced. For a first hook A, prev_ is null and head
  // becomes A; for a second hook B, prev_ is A, A's next_ becomes B and tail moves to B.
  prev_ = r.tail;
  (prev_ ? prev_->next_ : r.head) = this;
  r.tail = this;
}

// Delegating gives the copy its own place in the registry under the same name; only then is the
// function taken over. Two living hooks may therefore share a name.
HookBase::HookBase(const HookBase& o) : HookBase(o.name_, o.fallback_) { fn_ = o.fn_; }

// Takes over the function alone. The name, fallback and links stay, because they belong to this
// object's own place in the list.
HookBase& HookBase::operator=(const HookBase& o) {
  fn_ = o.fn_;
  return *this;
}

// Unlinks the hook so that a later walk does not meet a dead object. With A, B, C in the list,
// removing B joins A and C; at either end, head or tail moves instead, and removing the last hook
// sets both to null.
HookBase::~HookBase() {
  HookRegistry& r = registry();
  (prev_ ? prev_->next_ : r.head) = next_;
  (next_ ? next_->prev_ : r.tail) = prev_;
}

// The start of a walk with next(), oldest hook first; null when no hook is alive.
const HookBase* HookBase::first() { return registry().head; }

// The fixed 0 is the command's result; whatever show_msg returns is dropped.
int command_not_available() {
  (void)show_msg(kMessageNotAvailable);
  return 0;
}

void HookBase::reached_empty() const {
  // A hook known to be pending gives the user an ordinary message. An empty hook outside that
  // table is a wiring error and goes to hook_unfilled, which reports it as an internal error.
  if (hook_is_pending(name_)) {
    (void)command_not_available();
    return;
  }
  (void)hook_unfilled(name_);
}

// The table is built on the first call and shared afterwards, so pointers to its rows stay good
// while the checks below use them. Each name must match its hook's name exactly, or
// hook_check_faults reports the row as having no hook. A trailing true marks a shared-run row.
const std::vector<PendingHook>& pending_hooks() {
  // Each row goes when its subsystem fills the hook: the wiring test then
  // names the row as one to remove. A shared-run row stays: its hook is
  // empty in a single-user run by design.
  static const std::vector<PendingHook> kPendingHooks = {
      {"messages.compiler_error_report", "compiler: the error report of the IDE's compile"},
      {"messages.compiler_listing_line", "compiler: the listing of the IDE's compile"},
      {"layout.editor_resize_begin", "editor: editor windows"},
      {"layout.editor_resize", "editor: editor windows"},
      {"layout.editor_resize_end", "editor: editor windows"},
      {"layout.editor_window_redraw", "editor: editor windows"},
      {"layout.script_slot_window_resized", "builtins: script windows"},
      {"tables.open_lock", "storage/share: the table locks of a shared run", true},
      {"tables.open_unlock", "storage/share: the table locks of a shared run", true},
      {"tables.release_slot", "storage/share: the table locks of a shared run", true},
      {"keyed_add.append_copy_blobs", "storage: memo values copied by Add"},
      {"editor_sessions.close_window", "editor: editor windows"},
      {"window_switch.ops.wait_scope_permits", "builtins: the script's WAIT"},
      {"window_switch.ops.wait_allowed_window", "builtins: the script's WAIT"},
      {"window_switch.ops.wait_memo_field_allowed", "builtins: the script's WAIT"},
      {"window_switch.ops.ui_wait_flag", "builtins: the script's WAIT"},
      {"window_switch.ops.memo_belongs_to_window", "editor: memo editing windows"},
      {"window_switch.ops.activate_editor_window", "editor: editor windows"},
      {"window_switch.ops.restore_image_index", "views: leaving the top window for an image"},
      {"desktop.ops.free_picklist_buffers", "builtins: the desktop given back after a script"},
      {"desktop.ops.focus_menu_on_top_window", "builtins: the desktop given back after a script"},
      {"desktop.ops.free_saved_work_area", "builtins: the desktop given back after a script"},
      {"desktop.ops.read_next_event", "builtins: the desktop given back after a script"},
      {"tools.lock_ops.claim_directory", "storage/share: the directory locks of a shared run", true},
      {"tools.lock_ops.release_directory", "storage/share: the directory locks of a shared run", true},
      {"main_menu.output_command", "output: printer settings, reports and graphs"},
      {"main_menu.query_command", "query: query by example"},
      {"main_menu.editor_command", "editor: the text editor's scripts and files"},
      {"main_menu.script_command", "builtins: playing a script"},
      {"crosstab.pick_field", "tools: the crosstab of the table tools"},
      {"crosstab.build", "tools: the crosstab of the table tools"},
      {"dialogs.script.pick_menu_request", "builtins: script dialogs and their procedures"},
      {"dialogs.script.run_control_code", "builtins: script dialogs and their procedures"},
      {"dialogs.script.take_control_value", "builtins: script dialogs and their procedures"},
      {"dialogs.script.restore_saved_value", "builtins: script dialogs and their procedures"},
      {"dialogs.script.release_saved_values", "builtins: script dialogs and their procedures"},
      {"dialogs.script.script_menu_result", "builtins: script dialogs and their procedures"},
  };
  return kPendingHooks;
}

// Compares the text, not the pointers, and case counts.
bool hook_is_pending(std::string_view name) {
  for (const PendingHook& p : pending_hooks())
    if (name == p.name) return true;
  return false;
}

// True means the empty hook is expected and nothing is reported. False means it is not, whether
// the report was made now or suppressed because one was already under way.
bool hook_unfilled(std::string_view name) {
  if (hook_is_pending(name)) return true;
  // The report is a message, whose routing may reach the same empty hook.
  bool& reporting = system_state().messages.reporting_unfilled_hook;
  // A nested call stops here, which ends the recursion after one report.
  if (reporting) return false;
  reporting = true;
  // The console line comes first because it alone carries the hook's name; report_internal_error
  // gets just a number.
  platform::console_line("internal error: the hook " + std::string(name) + " was never filled");
  report_internal_error(kInternalUnfilledHook);
  // Lowered only after the report has returned, so the next unfilled hook is reported again.
  reporting = false;
  return false;
}

// Built anew from the system state on each call, so call it once the subsystems have filled their
// hooks. The prefix and member name given here have to agree with the names in pending_hooks, as
// "layout" and editor_resize do with "layout.editor_resize".
HookList system_hook_list() {
  const StartupHooks& s = system_state().startup.hooks;
  const DirectoryChangeOps& d = system_state().startup.dir_ops;
  const MessageHooks& m = system_state().messages.hooks;
  const WindowHooks& w = system_state().windows.hooks;
  const ViewHooks& v = system_state().views;
  const LayoutHooks& l = system_state().draw.hooks;
  const ShellOps& sh = system_state().shell.ops;
  // messages.end_program is no hook but a test's stand-in for shutdown.
  return {
      DUV_HOOK("startup", s, save_exception_handlers),   DUV_HOOK("startup", s, install_critical_handlers),
      DUV_HOOK("startup", s, load_screen_driver),        DUV_HOOK("startup", s, init_directories),
      DUV_HOOK("startup", s, init_interpreter),          DUV_HOOK("startup", s, init_window_system),
      DUV_HOOK("startup", s, allocate_view_arrays),      DUV_HOOK("startup", s, init_block_cache),
      DUV_HOOK("startup", s, init_collation),            DUV_HOOK("startup", s, init_compiler_tables),
      DUV_HOOK("startup", s, init_code_heap),            DUV_HOOK("startup", s, init_window_globals),
      DUV_HOOK("startup", s, reset_line_draw),           DUV_HOOK("startup", s, create_swap_file),
      DUV_HOOK("startup", s, start_compiled_program),    DUV_HOOK("startup", s, desktop_main_loop),
      DUV_HOOK("startup", s, delete_work_files),         DUV_HOOK("startup", s, close_open_tables),
      DUV_HOOK("startup", s, release_locks),             DUV_HOOK("startup", s, flush_and_close_files),
      DUV_HOOK("startup", s, delete_swap_file),          DUV_HOOK("startup", s, delete_temp_tables),
      DUV_HOOK("startup", s, restore_screen),
      DUV_HOOK("directories", d, change_working_directory), DUV_HOOK("directories", d, change_private_directory),
      DUV_HOOK("directories", d, holds_network_session),
      DUV_HOOK("messages", m, compiler_error_report),    DUV_HOOK("messages", m, compiler_listing_line),
      DUV_HOOK("messages", m, script_error_entered),
      DUV_HOOK("windows", w, draw_frame),                DUV_HOOK("windows", w, set_retval_logical),
      DUV_HOOK("views", v, table_window_of_form),        DUV_HOOK("views", v, table_window_of_raised_form),
      DUV_HOOK("views", v, image_companion_window),
      DUV_HOOK("views", v, activate_image_window),       DUV_HOOK("views", v, relayout_window_images),
      DUV_HOOK("views", v, grow_image_window),           DUV_HOOK("views", v, current_field_cursor),
      DUV_HOOK("views", v, update_current_view),         DUV_HOOK("views", v, is_current_image_window),
      DUV_HOOK("views", v, in_lookup_help),              DUV_HOOK("views", v, memo_field_in_image),
      DUV_HOOK("views", v, memo_field_of_form),          DUV_HOOK("views", v, memo_field_allowed_by_wait),
      DUV_HOOK("layout", l, repaint_dialog_window),      DUV_HOOK("layout", l, relayout_window_images),
      DUV_HOOK("layout", l, grow_image_window),          DUV_HOOK("layout", l, editor_resize_begin),
      DUV_HOOK("layout", l, editor_resize),              DUV_HOOK("layout", l, editor_resize_end),
      DUV_HOOK("layout", l, editor_window_redraw),       DUV_HOOK("layout", l, script_slot_window_resized),
      DUV_HOOK("layout", l, select_current_window),      DUV_HOOK("layout", l, update_current_view),
      DUV_HOOK("layout", l, current_field_cursor),
      DUV_HOOK("shell", sh, flush_files),                DUV_HOOK("shell", sh, close_compiler_work_file),
  };
}

// Checks the given lists against the pending table in both directions and returns one line per
// fault, or an empty string when there is none. Every line ends in a newline, which
// hook_check_faults relies on when it splits the text.
std::string hook_wiring_faults(const std::vector<HookList>& lists) {
  std::string out;
  for (const HookList& list : lists)
    for (const HookSlot& h : list) {
      const PendingHook* p = nullptr;
      for (const PendingHook& row : pending_hooks())
        if (h.name == row.name) p = &row;
      // An empty hook with a pending row is expected and passes silently.
      if (!h.filled && !p) out += "not filled: " + h.name + "\n";
      // A shared-run row may be filled or empty, so neither state is a fault.
      if (h.filled && p && !p->shared_run_only) out += "filled but listed as pending: " + h.name + "\n";
    }
  return out;
}

// Joins three checks: the given lists, the hooks alive in the registry, and the pending rows that
// match neither. Hooks enter the registry when constructed, so subsystem state not yet made adds
// no names to it.
std::string hook_check_faults(const std::vector<HookList>& lists) {
  // The lists and the registry may both hold a hook: each fault once.
  std::vector<std::string> lines;
  // Drops a line whose text is already there and keeps the order of first discovery. A filled
  // "layout.editor_resize" found both in a list and in the registry thus gives one line, provided
  // the wording here and in hook_wiring_faults stays identical.
  auto add = [&](std::string line) {
    for (const std::string& l : lines)
      if (l == line) return;
    lines.push_back(std::move(line));
  };
  // Holds views, not copies: the names belong to the caller's lists and to the living hooks, which
  // must outlast this call.
  std::vector<std::string_view> known;
  const std::string listed = hook_wiring_faults(lists);
  for (size_t at = 0; at < listed.size();) {
    // The closing newline of each line guarantees a match. Without one, end would be npos and end
    // + 1 would wrap to 0, starting the loop over.
    const size_t end = listed.find('\n', at);
    add(listed.substr(at, end - at));
    at = end + 1;
  }
  for (const HookList& list : lists)
    for (const HookSlot& h : list) known.push_back(h.name);
  for (const HookBase* h = HookBase::first(); h; h = h->next()) {
    known.push_back(h->name());
    const PendingHook* p = nullptr;
    for (const PendingHook& row : pending_hooks())
      if (row.name == std::string_view(h->name())) p = &row;
    // Unlike the list check, this one also asks has_default: an empty hook with a default to fall
    // back on is no fault.
    if (!h->filled() && !p && !h->has_default()) add(std::string("not filled: ") + h->name());
    if (h->filled() && p && !p->shared_run_only) add(std::string("filled but listed as pending: ") + h->name());
  }
  // The reverse check finds rows left behind when a hook was renamed or removed, or whose name is
  // misspelled. It must come last, once known holds the names from both sources.
  for (const PendingHook& row : pending_hooks()) {
    bool found = false;
    for (std::string_view k : known) found = found || k == row.name;
    if (!found) add(std::string("pending but no such hook: ") + row.name);
  }
  // The result stays empty when no fault was found, so a caller can test it with empty().
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace sys
