// system/messages.cpp: the message dispatcher and its wrappers.
//
// Routing by class (the class byte comes from the resource file):
//   class  effect
//   1      script error of kind 1: recorded for the script; shown as an alert
//          when no script runs (run_mode 0) or a script's keys play back
//   2      one-line message (an alert while alert_style_messages is set);
//          also recorded when its script error code is not 0
//   3      alert; with a script running also the error state of kind 2
//   4      the compiler's error report
//   5      the compiler's listing while it is written, otherwise as class 3
//   6      as class 2 without recording; with parameter word 220 at 0 the
//          quiet notices (message_is_quiet_notice) are not shown
//   7, 8   fatal: corner notice, shutdown phase 1, exit 1 (PELIKORA: go on)
//   10     recorded only;  11 recorded and shown as a one-line message
//   other  not a class: the program ends with exit code 1
// Before the class: numbers out of range become 295; the command-line
// compiler prints texts naming a .KVJ project and ends; in shutdown phase 2
// messages are dropped and in phase 1 the first is shown as an alert;
// stop_on_message turns any message into the end of the running operation.
#include "system/messages.h"

#include <string>

#include "platform/process.h"
#include "system/cnf.h"
#include "system/message_box.h"
#include "system/settings.h"
#include "system/startup.h"
#include "system/system_state.h"

namespace sys {
namespace {

constexpr size_t kInsertLimit = 256;
constexpr std::string_view kMarker = "#?$";

// Messages of class 6 that stay unshown while parameter word 220 is 0.
struct NumberRange {
  int first, last;
};
constexpr NumberRange kQuietNotices[] = {
    {130, 130}, {132, 132}, {134, 134}, {136, 136}, {138, 139}, {141, 142}, {144, 144},
    {148, 148}, {559, 561}, {565, 566}, {568, 571}, {573, 573},
};

void end_program(bool keep_screen, int code) {
  MessageHooks& h = system_state().messages.hooks;
  if (h.end_program) {
    h.end_program(keep_screen, code);
    return;
  }
  shutdown(keep_screen, !keep_screen, code);
}

bool script_running() { return system_state().startup.run_mode != 0; }

int show_one_line(std::string_view text) {
  return system_state().messages.alert_style_messages ? show_alert(text) : show_message(text);
}

int hand_to_hook(void (*hook)(std::string_view), std::string_view text) {
  if (!hook) return show_alert(text);
  hook(text);
  return 0;
}

int route_by_class(int n, int cls, const std::string& text) {
  MessageState& m = system_state().messages;
  switch (cls) {
    case 1:
      if (!script_running() || m.script_keystroke_playback) return show_alert(text);
      record_message_for_script(n, text);
      set_script_error_state(1);
      return 0;
    case 2: {
      int r = show_one_line(text);
      if (message_error_code(n) != 0) record_message_for_script(n, text);
      return r;
    }
    case 3: {
      int r = show_alert(text);
      if (script_running()) set_script_error_state(2);
      return r;
    }
    case 4:
      return hand_to_hook(m.hooks.compiler_error_report, text);
    case 5:
      if (m.compiler_listing_active && m.hooks.compiler_listing_line) {
        m.hooks.compiler_listing_line(text);
        return 0;
      }
      return route_by_class(n, 3, text);
    case 6:
      if (param_word(kParamNoticeHook) == 0 && message_is_quiet_notice(n)) return 0;
      return show_one_line(text);
    case 10:
      record_message_for_script(n, text);
      return 0;
    case 11:
      record_message_for_script(n, text);
      return show_message(text);
    default:
      end_program(false, kExitFailure);
      return 0;
  }
}

// Before the message table is loaded (the settings file is read first) the
// screen is not ours yet: the message goes to the console, its text read
// from the file; when even that fails, its number and texts.
int report_without_table(int n, std::initializer_list<std::string_view> texts) {
  if (std::string text = message_text(n); !text.empty()) {
    platform::console_line(message_insert(text, texts));
    return 0;
  }
  std::string line = "message " + std::to_string(n);
  const char* sep = ": ";
  for (std::string_view t : texts) {
    line += sep;
    line += t;
    sep = ", ";
  }
  platform::console_line(line);
  return 0;
}

}  // namespace

bool message_is_quiet_notice(int n) {
  for (const NumberRange& r : kQuietNotices)
    if (n >= r.first && n <= r.last) return true;
  return false;
}

std::string message_insert(std::string_view text, std::initializer_list<std::string_view> texts) {
  std::string out;
  auto next = texts.begin();
  size_t pos = 0;
  while (next != texts.end()) {
    size_t at = text.find(kMarker, pos);
    if (at == std::string_view::npos) break;
    if (out.size() + (at - pos) + next->size() > kInsertLimit) break;
    out.append(text.substr(pos, at - pos));
    out.append(*next++);
    pos = at + kMarker.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string message_format(int n, std::initializer_list<std::string_view> texts) {
  if (n < 0 || n >= message_count()) n = kMessageOutOfRange;
  return message_insert(message_text(n), texts);
}

int message_dispatch(int n, std::initializer_list<std::string_view> texts) {
  SystemState& st = system_state();
  if (message_count() == 0) return report_without_table(n, texts);
  if (n < 0 || n >= message_count()) n = kMessageOutOfRange;
  const int cls = message_class(n);
  const std::string text = message_insert(message_text(n), texts);

  if (st.messages.command_line_compiler && text.find(".KVJ") != std::string::npos) {
    platform::console_line(text);
    end_program(true, kExitFailure);
    return 0;
  }
  uint8_t& phase = st.startup.shutdown_phase;
  if (phase == 2) return 0;
  if (phase == 1) {
    phase = 2;
    return show_alert(text);
  }
  if (cls == 7 || cls == 8) {
    show_corner_notice(text);
    phase = 1;
    if (!platform::env_value("PELIKORA")) end_program(false, kExitFailure);
    return 0;
  }
  if (st.messages.stop_on_message) {
    st.messages.message_arrived = true;
    st.messages.stop_request = 1;
    return 0;
  }
  return route_by_class(n, cls, text);
}

namespace {

// The wrappers' rule: while muted nothing is shown, but an operation that
// asked to stop on a message still stops.
int wrapped_dispatch(int n, std::initializer_list<std::string_view> texts) {
  MessageState& m = system_state().messages;
  if (!m.messages_muted) return message_dispatch(n, texts);
  if (m.stop_on_message) {
    m.message_arrived = true;
    m.stop_request = 1;
  }
  return 0;
}

}  // namespace

int show_msg(int n) { return wrapped_dispatch(n, {}); }
int show_msg1(int n, std::string_view a) { return wrapped_dispatch(n, {a}); }
int show_msg2(int n, std::string_view a, std::string_view b) { return wrapped_dispatch(n, {a, b}); }
int show_msg3(int n, std::string_view a, std::string_view b, std::string_view c) {
  return wrapped_dispatch(n, {a, b, c});
}
int show_msg4(int n, std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  return wrapped_dispatch(n, {a, b, c, d});
}

void report_internal_error(int n) { show_msg1(kMessageInternalError, std::to_string(n)); }
void report_internal_error_32000(int n) { report_internal_error(n + 32000); }
void report_internal_error_32760(int n) { report_internal_error(n + 32760); }
void report_bad_statement_opcode() { show_msg(480); }
void report_bad_expression_opcode() { show_msg(481); }
void report_bad_query_opcode() { show_msg(482); }

void record_message_for_script(int n, std::string_view text) {
  MessageState& m = system_state().messages;
  m.error_code = int16_t(message_error_code(n));
  m.error_message = std::string(text.substr(0, kShownTextLimit));
}

void set_script_error_state(int kind) {
  SystemState& st = system_state();
  MessageState& m = st.messages;
  if (m.stop_request != 1 && m.stop_request != 2) m.stop_request = uint8_t(kind);
  bool statements_running = st.startup.run_mode == 1;
  st.startup.run_mode = 1;
  if (m.hooks.script_error_entered) m.hooks.script_error_entered(statements_running);
}

}  // namespace sys
