// system/handlers.h: what stands in for the DOS, DPMI and interrupt layer:
// installing the fault and Ctrl-Break handlers (not under QVNOTRAP), the
// break flag, developer mode and event recording, and the network user name.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace sys {

// Swap point for the account query behind the network user name.
struct NetworkNameOps {
  std::string (*account_name)();  // "" when the query is refused
};

// Part of SystemState.
struct HandlerState {
  NetworkNameOps ops{};            // null: the account of the running user (getpwuid)
  bool handlers_installed = false; // fault handlers installed (QVNOTRAP not set)
  bool ctrl_break_installed = false;  // SIGINT raises the break flag
  bool end_installed = false;      // SIGTERM and SIGHUP raise the end flag
  bool memory_locked = false;      // DOS4GVM was set: nothing to lock on Linux, the flag is kept
  bool developer_mode = false;     // RKFORUS is "1" and PELIKORA is set
  bool event_recording_enabled = false;  // developer mode and PK set
};

// Reads RKFORUS, PELIKORA and PK (start-up).
void handlers_read_developer_switches();
// Makes the run time ignore Ctrl-Break; I/O errors already come back as
// return codes, so there is no critical-error handler to install.
void install_critical_error_handler();
// The window system's start-up step: the DOS4GVM flag, then, unless
// QVNOTRAP is set, the fault handlers and the Ctrl-Break handler.
void install_system_handlers();
// Around the DOS shells and the graph view: default actions back, and again.
void restore_system_handlers();
void reinstall_system_handlers();

// 1 when the handlers are installed and the flag is set (clearing it), else 0.
int ctrl_break_pressed();
int ctrl_break_flag();
// When SIGTERM or SIGHUP arrived, the orderly shutdown with exit code 0
// (work files removed, locks given back, the terminal restored). Called
// where the main line waits for input, never from a handler.
void end_if_asked();
void clear_ctrl_break();

// The user name the network software gives for a network type (1 NetWare,
// 3 IBM, 5 Banyan, 6 LAN Manager, 7 DEC): on Linux the account name. Empty
// when the type has no query or the query is refused. It only labels lock
// holders for other users; it never grants a right.
std::optional<std::string> network_user_name(int net_type);
// The name this user is known by: the configured USERNAME when not empty,
// else the network's name, falling back to the configured one, and to the
// fixed name "KOVALITH" when that is empty too.
std::string net_user_name(std::string_view configured, int net_type);

}  // namespace sys
