// system/hooks.h: hooks, the calls a lower layer makes up into a higher one,
// made loud. Every subsystem state that holds hooks lists them (name and
// whether filled) in a hook list beside the state; app/ fills them at
// start-up, and a test runs the product's wiring and walks every list. A
// hook not filled yet because the subsystem that fills it is still to come
// is on the one list below, kPendingHooks, with that subsystem; any other
// empty hook is a fault: calling it reports an internal error rather than
// being skipped without a word.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// Internal error of a call that reached an empty hook not on the pending list.
constexpr int kInternalUnfilledHook = 1950;

struct HookSlot {
  std::string name;  // "<state>.<hook>", e.g. "startup.init_collation"
  bool filled;       // the wiring put a routine in it
};
using HookList = std::vector<HookSlot>;

// One row of a hook list: the hook's name under its state's prefix and
// whether the field holds a routine.
#define DUV_HOOK(prefix, record, field) ::sys::HookSlot{std::string(prefix) + "." #field, (record).field != nullptr}

struct PendingHook {
  const char* name;       // "<state>.<hook>"
  const char* filled_by;  // the subsystem still to come that fills it
  bool shared_run_only = false;  // filled when the run shares its directories, empty by design otherwise
};

// The hooks left empty on purpose until a later subsystem fills them.
const std::vector<PendingHook>& pending_hooks();
bool hook_is_pending(std::string_view name);

// For a call that found its hook empty: true (the call goes on as its
// default says) when the hook is on the pending list; otherwise internal
// error kInternalUnfilledHook is reported (the hook's name on the console
// first, since the message shows only the number) and false comes back.
bool hook_unfilled(std::string_view name);

// The system layer's own hook lists: start-up and shutdown, messages,
// the window kernel's calls up, the directory changes.
HookList system_hook_list();

// The names of the hooks of lists that are empty and not pending, and of
// pending ones that are filled (the list must then lose them); "" when the
// wiring is complete.
std::string hook_wiring_faults(const std::vector<HookList>& lists);

}  // namespace sys
