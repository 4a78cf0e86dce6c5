// system/messages.h: numbered messages. Every failure the user or a script
// sees travels as a message number; its class (from the resource file)
// decides whether it reaches the status line, a box, the script's error
// state, the compiler's listing or a fatal exit. The routing is written atop
// system/messages.cpp.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace sys {

constexpr size_t kShownTextLimit = 255;  // a shown or recorded text is cut to this
constexpr int kMessageOutOfRange = 295;  // shown for a number outside the table
constexpr int kMessageInternalError = 4;

// Work of higher subsystems that some classes hand over to. A null entry
// means that subsystem is not there: the message is then shown as an alert
// (classes 4 and 5) or the step is skipped.
struct MessageHooks {
  void (*compiler_error_report)(std::string_view text);  // class 4
  void (*compiler_listing_line)(std::string_view text);  // class 5 while the listing is written
  // Entering the script error state: with statements running, the interpreter
  // skips to the next marker; the abandon byte and cond_flag are reset.
  void (*script_error_entered)(bool statements_running);
  // Ends the program through shutdown; tests record the call instead.
  void (*end_program)(bool keep_screen, int exit_code);
};

// The dispatcher's switches and records; part of SystemState.
struct MessageState {
  MessageHooks hooks{};
  bool messages_muted = false;          // the wrappers show nothing (scripts set it)
  bool stop_on_message = false;         // a message ends the running operation instead of showing
  bool message_arrived = false;         // set when stop_on_message caught a message
  bool alert_style_messages = false;    // one-line messages are shown as alerts
  bool script_keystroke_playback = false;  // keys of a script are being played back
  bool compiler_listing_active = false; // the compiler is writing its listing
  bool command_line_compiler = false;   // the command-line compiler is running
  bool reporting_unfilled_hook = false; // hook_unfilled's report runs: an empty hook it reaches stays quiet
  uint8_t stop_request = 0;             // 0 normal, 1 or 2 a script error of that kind; the interpreter reads it
  int16_t error_code = 0;               // the script error code of the last recorded message
  std::string error_message;            // its text, at most 255 characters
  std::string pending_message;          // the last one-line message, at most 255 characters
  bool pending_flag = false;            // the canvas state when it was set: its box is on screen
};

// Shows message n with up to four texts put in place of its "#?$" markers, in
// order, and acts by the message's class. Answers the window slot of a box it
// showed, -1 when a box could not be shown, 0 otherwise.
int message_dispatch(int n, std::initializer_list<std::string_view> texts = {});
int show_msg(int n);
int show_msg1(int n, std::string_view a);
int show_msg2(int n, std::string_view a, std::string_view b);
int show_msg3(int n, std::string_view a, std::string_view b, std::string_view c);
int show_msg4(int n, std::string_view a, std::string_view b, std::string_view c, std::string_view d);

// Consistency failures: message 4 with the decimal text of n.
void report_internal_error(int n);
void report_internal_error_32000(int n);
void report_internal_error_32760(int n);
// Handlers of unused opcodes: messages 480, 481 and 482.
void report_bad_statement_opcode();
void report_bad_expression_opcode();
void report_bad_query_opcode();

// The text of message n with its markers filled, without acting on it.
std::string message_format(int n, std::initializer_list<std::string_view> texts = {});
// The insertion rule alone: each "#?$" takes the next text while texts remain
// and the result is shorter than 256 characters; the rest stays as it is.
std::string message_insert(std::string_view text, std::initializer_list<std::string_view> texts);

void record_message_for_script(int n, std::string_view text);
void set_script_error_state(int kind);

// True for the class-6 notices left unshown while parameter word 220 is 0.
bool message_is_quiet_notice(int n);

}  // namespace sys
