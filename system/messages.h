// system/messages.h: numbered messages. Every failure the user or a script
// sees travels as a message number; its class (from the resource file)
// decides whether it reaches the status line, a box, the script's error
// state, the compiler's listing or a fatal exit.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace sys {

// Shows message n with up to four texts put in place of its "#?$" markers, in
// order, and acts by the message's class. Answers what the class's action
// answers (0 when nothing was shown).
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

// The text of message n with its markers filled, without acting on it.
std::string message_format(int n, std::initializer_list<std::string_view> texts = {});

}  // namespace sys
