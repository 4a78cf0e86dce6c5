// system/hooks.h: hooks, the calls a lower layer makes up into a higher one,
// made loud. A hook is a Hook<Signature> member of a subsystem's state
// record, named when it is declared; app/ fills it at start-up. Every hook
// registers itself, so the wiring check walks all of them. Called empty, a
// hook runs the default declared beside it; a hook not filled yet because
// the subsystem that fills it is still to come is on the one list below,
// pending_hooks(), with that subsystem, and says the command is not
// available; any other empty hook reports an internal error with its name
// rather than being skipped without a word.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace sys {

// Internal error of a call that reached an empty hook not on the pending list.
constexpr int kInternalUnfilledHook = 1950;
// What a pending hook reached by the user's command or key shows: the
// command comes with later work, and nothing else happens.
constexpr int kMessageNotAvailable = 623;

// The untyped part of a hook: its name, its routine and its default, and its
// place on the list of every hook alive. A copy registers itself as well;
// assigning one hook to another copies the routine only.
class HookBase {
 public:
  const char* name() const { return name_; }
  bool filled() const { return fn_ != nullptr; }
  bool has_default() const { return fallback_ != nullptr; }
  explicit operator bool() const { return fn_ != nullptr; }
  friend bool operator==(const HookBase& h, std::nullptr_t) { return h.fn_ == nullptr; }

  // The registry, oldest first; for the wiring check.
  static const HookBase* first();
  const HookBase* next() const { return next_; }

 protected:
  using Raw = void (*)();
  HookBase(const char* name, Raw fallback);
  HookBase(const HookBase& o);
  HookBase& operator=(const HookBase& o);
  ~HookBase();
  // Called empty with no default: the not-available message when pending,
  // else internal error kInternalUnfilledHook with the name on the console.
  void reached_empty() const;

  Raw fn_ = nullptr;
  Raw fallback_ = nullptr;

 private:
  const char* name_;
  HookBase* prev_ = nullptr;
  HookBase* next_ = nullptr;
};

template <typename Sig>
class Hook;

// A call up through a hook: `h = routine;` fills it, `h(args)` calls it as
// a plain pointer would be called, `if (h)` asks whether it is filled.
template <typename R, typename... A>
class Hook<R(A...)> : public HookBase {
 public:
  using Fn = R (*)(A...);
  explicit Hook(const char* name, Fn fallback = nullptr) : HookBase(name, reinterpret_cast<Raw>(fallback)) {}
  Hook(const Hook&) = default;
  Hook& operator=(const Hook&) = default;
  Hook& operator=(Fn f) {
    fn_ = reinterpret_cast<Raw>(f);
    return *this;
  }
  Fn get() const { return reinterpret_cast<Fn>(fn_); }
  friend bool operator==(const Hook& h, Fn f) { return h.get() == f; }
  friend bool operator==(const Hook& h, std::nullptr_t) { return h.fn_ == nullptr; }

  R operator()(A... a) const {
    if (fn_) return reinterpret_cast<Fn>(fn_)(std::forward<A>(a)...);
    if (fallback_) return reinterpret_cast<Fn>(fallback_)(std::forward<A>(a)...);
    reached_empty();
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// A seam through which tests inject faults or watch (a pause, a write
// watch): empty in the product by design, so no hook and never checked.
template <typename Sig>
using TestSeam = Sig*;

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

// The check of DUVHOOKCHECK: the faults of the lists and of every hook alive
// now, each once: an empty hook neither pending nor given a default ("not
// filled: <name>"), a pending one that is filled ("filled but listed as
// pending: <name>") and a pending row that names no hook ("pending but no
// such hook: <name>"); "" when the wiring is complete.
std::string hook_check_faults(const std::vector<HookList>& lists);

}  // namespace sys
