// system/handlers.cpp: handler installation, the break flag, the developer
// switches and the network user name.
#include "system/handlers.h"

#include <string_view>

#include "platform/process.h"
#include "platform/signals.h"
#include "platform/speaker.h"
#include "system/startup.h"
#include "system/system_state.h"

namespace sys {
namespace {

// The last resort of net_user_name, so that a caller there gets a name even when neither the
// configuration nor the network supplies one.
constexpr const char* kFixedUserName = "KOVALITH";

// Tests presence only: the value is not looked at, so a switch set to "0" still counts as set.
bool env_set(const char* name) { return platform::env_value(name) != nullptr; }

// Text written where the first screen row would be when installing failed.
void report_install_failure(const char* text) {
  platform::beep_short();
  platform::console_line(text);
}

// The two installs stand alone: a failure is reported and the run goes on, with the matching flag
// left false for reinstall_system_handlers and ctrl_break_pressed to see.
void install_fault_and_break() {
  HandlerState& h = system_state().handlers;
  h.handlers_installed = platform::signals_install_faults();
  if (!h.handlers_installed) report_install_failure("can not set err handler, pelik");
  h.ctrl_break_installed = platform::signals_install_break();
  if (!h.ctrl_break_installed) report_install_failure("can not set err handler, pelik");
}

}  // namespace

void handlers_read_developer_switches() {
  HandlerState& h = system_state().handlers;
  const char* forus = platform::env_value("RKFORUS");
  // RKFORUS must be exactly "1", while PELIKORA need only exist. PK without developer mode leaves
  // event recording off.
  h.developer_mode = forus && std::string_view(forus) == "1" && env_set("PELIKORA");
  h.event_recording_enabled = h.developer_mode && env_set("PK");
}

void install_critical_error_handler() { platform::signals_ignore_break(); }

void install_system_handlers() {
  HandlerState& h = system_state().handlers;
  // Environment names are case-sensitive on Linux, hence both spellings.
  h.memory_locked = env_set("DOS4GVM") || env_set("dos4gvm");
  // Not a fault or Ctrl-Break handler, so QVNOTRAP leaves it: a run told to
  // end still ends in order.
  h.end_installed = platform::signals_install_end();
  // Returning here leaves both install flags as they were. While they are false,
  // reinstall_system_handlers installs nothing and ctrl_break_pressed answers 0.
  if (env_set("QVNOTRAP")) return;
  install_fault_and_break();
}

void restore_system_handlers() { platform::signals_restore_defaults(); }

void reinstall_system_handlers() {
  HandlerState& h = system_state().handlers;
  // Only what was in place before is put back, which keeps QVNOTRAP in force. The result
  // overwrites the flag, so after one failed reinstall later calls no longer try.
  if (h.handlers_installed) h.handlers_installed = platform::signals_install_faults();
  if (h.ctrl_break_installed) h.ctrl_break_installed = platform::signals_install_break();
}

int ctrl_break_pressed() {
  // Leaves before the take, so a break flag raised elsewhere stays untouched.
  if (!system_state().handlers.ctrl_break_installed) return 0;
  return platform::signals_take_break() ? 1 : 0;
}

void end_if_asked() {
  if (!platform::signals_take_end()) return;
  shutdown(false, false, kExitNormal);
}

int ctrl_break_flag() { return platform::signals_break_flag() ? 1 : 0; }
void clear_ctrl_break() { platform::signals_clear_break(); }

std::optional<std::string> network_user_name(int net_type) {
  switch (net_type) {
    case 1: case 3: case 5: case 6: case 7: break;
    default: return std::nullopt;
  }
  const NetworkNameOps& ops = system_state().handlers.ops;
  std::string name = ops.account_name ? ops.account_name() : platform::account_user_name();
  // A refused query becomes nullopt, which sends net_user_name on to the fixed name.
  if (name.empty()) return std::nullopt;
  return name;
}

std::string net_user_name(std::string_view configured, int net_type) {
  if (!configured.empty()) return std::string(configured);
  // Reached only without a configured name. Net type 2, for example, has no query, so the result
  // is kFixedUserName.
  if (auto name = network_user_name(net_type)) return *name;
  return kFixedUserName;
}

}  // namespace sys
