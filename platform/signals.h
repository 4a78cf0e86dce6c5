// platform/signals.h: signals standing in for the processor-exception and
// Ctrl-Break handlers. A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) writes the
// terminal's reset string and "unexpected condition, return to DOS", then
// ends the process with code 1 at once: no file is flushed. SIGINT stands for
// Ctrl-Break and only raises a flag that the main line reads and clears.
// SIGTERM and SIGHUP only raise the end flag: the main line then ends the run
// through the orderly shutdown, which cannot run inside a handler.
#pragma once
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <string_view>

namespace platform {

constexpr const char* kFaultText = "unexpected condition, return to DOS";
constexpr size_t kTerminalResetLimit = 128;
constexpr size_t kAltStackBytes = 64 * 1024;

// Part of PlatformState. The handlers touch only the flag and the reset bytes.
struct SignalState {
  volatile sig_atomic_t break_flag = 0;   // set by the SIGINT handler, cleared by the main line
  volatile sig_atomic_t end_flag = 0;     // set by the SIGTERM and SIGHUP handler, taken by the main line
  char terminal_reset[kTerminalResetLimit] = {};  // written before the fault text (screen layer sets it)
  size_t terminal_reset_length = 0;
  // The terminal's modes from before the screen took it over (raw input, no
  // echo); a fault puts them back on standard output, the terminal the
  // screen drives (tcsetattr is safe inside a handler).
  termios terminal_modes{};
  bool terminal_modes_saved = false;
  bool faults_installed = false;          // our fault handlers are in place
  bool break_installed = false;           // our SIGINT handler is in place
  // Where a fault handler runs, so that a stack overflow is caught too. Kept
  // here rather than allocated: the state lives for the whole run.
  alignas(16) unsigned char alt_stack[kAltStackBytes] = {};
};

// The bytes that bring the terminal back to a usable state (leave the
// alternate screen, show the cursor, reset attributes); cut at the limit.
void signals_set_terminal_reset(std::string_view bytes);

// The terminal modes a fault puts back on standard output; null forgets them
// (the screen gave the terminal back itself).
void signals_set_terminal_modes(const termios* modes);

// Installs the fault handlers; false when the system refused one.
bool signals_install_faults();
// SIGINT sets the break flag.
bool signals_install_break();
// SIGINT is ignored (the run time's setting before our handler is installed).
void signals_ignore_break();
// The default actions back for the faults and SIGINT ignored (around shells).
void signals_restore_defaults();

// SIGTERM and SIGHUP raise the end flag; false when the system refused one.
bool signals_install_end();
// Reads the end flag and clears it.
bool signals_take_end();

// Reads the flag and clears it.
bool signals_take_break();
bool signals_break_flag();
void signals_clear_break();

// True when the signal's disposition is one of our handlers.
bool signals_handler_is_ours(int signo);

}  // namespace platform
