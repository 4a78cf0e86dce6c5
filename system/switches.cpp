// system/switches.cpp: the program's own name and the command-line switch
// lookup that the resource file search, the settings and the directory
// set-up share.
//
// A switch is "-" and a name compared ignoring case: "-F dir" (exact form, the
// value is the next argument) or "-SYSTEMdir" (attached form, the value starts
// right after the name). Only "-" begins a switch: on Linux "/" begins every
// absolute path, and "/srv/x" would otherwise read as the S switch.
#include <cctype>

#include "platform/paths.h"
#include "platform/process.h"
#include "system/startup.h"
#include "system/system_state.h"

namespace sys {

namespace {

// The switches of the start-up itself; every settings item adds its name.
constexpr std::string_view kFixedSwitches[] = {"F", "S", "SYSTEM", "PRIVATE", "USERNAME"};

// Calls fn on every known switch name, the fixed ones first, until it answers true.
template <typename Fn>
bool any_switch_name(Fn fn) {
  for (std::string_view name : kFixedSwitches)
    if (fn(name)) return true;
  const auto& items = system_state().cnf.items;
  // Item 0 is not a setting: its name is the environment prefix.
  for (size_t i = 1; i < items.size(); ++i) {
    std::string_view name(items[i].name);
    if (!name.empty() && fn(name)) return true;
  }
  return false;
}

// True when a known name longer than name also matches arg: the argument is
// that switch ("-TABLESIZE 9" is TABLESIZE's, never TABLES with "IZE"
// attached), so it gives no attached value to the shorter one.
bool claimed_by_longer_name(std::string_view arg, std::string_view name) {
  return any_switch_name([&](std::string_view n) { return n.size() > name.size() && match_switch(arg, n) >= 0; });
}

}  // namespace

std::string program_name_from(std::string_view argv0) {
  return platform::upper_case(platform::path_base_name(argv0));
}

const std::string& program_name() { return system_state().startup.program_name; }

int match_switch(std::string_view arg, std::string_view name) {
  if (name.empty() || arg.size() < name.size() + 1 || arg[0] != '-') return -1;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(arg[i + 1]);
    if (std::toupper(c) != std::toupper(static_cast<unsigned char>(name[i]))) return -1;
  }
  return arg.size() == name.size() + 1 ? 0 : static_cast<int>(name.size() + 1);
}

const char* switch_value(std::string_view name, bool separate_only) {
  const int argc = platform::saved_argc();
  for (int i = 1; i < argc; ++i) {
    const char* arg = platform::saved_arg(i);
    int at = match_switch(arg, name);
    if (at < 0) continue;
    if (at == 0) return platform::saved_arg(i + 1);  // null when the switch is the last argument
    if (separate_only || claimed_by_longer_name(arg, name)) continue;
    return arg + at;
  }
  return nullptr;
}

int is_known_switch(std::string_view arg) {
  // Every exact form first: "-SYSTEM" is the SYSTEM switch, never S with
  // "YSTEM" attached.
  if (any_switch_name([&](std::string_view n) { return match_switch(arg, n) == 0; })) return 2;
  if (any_switch_name([&](std::string_view n) { return match_switch(arg, n) > 0; })) return 1;
  return 0;
}

}  // namespace sys
