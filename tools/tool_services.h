// tools/tool_services.h: small services of the table tools that the lower
// subsystems call: internal errors, the message line, deleting files with
// retries, flushing every table and the numbered texts.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tools {

constexpr size_t kMessagePartLimit = 80;    // a piece of a message-line text
constexpr size_t kMessageLineLimit = 256;   // the whole text
constexpr int kDeleteTries = 5;

// Reports internal error n through the internal-error message; does not return.
[[noreturn]] void report_internal_error_u16(uint16_t n);

// The pieces joined, each cut to 80 bytes and the whole to 256, and shown on
// the message line; answers the text shown.
std::string show_message_parts(std::initializer_list<std::string_view> parts);

// Deletes a file, selecting its drive first when it names another one (and
// the former drive again afterwards), trying up to 5 times. 0 when the file
// is gone; -1 when its drive is not ready ("Drive not ready" is shown) or
// every try failed.
int delete_file_retry(std::string_view file_name);

// Flushes every open table, releases this session's directory lock entries
// and cuts the temporary-name list back to the resource file's names.
void flush_all_tables();

// Text n of the numbered texts, at most 255 characters (it fills a 256-byte buffer).
std::string load_text_by_number(int n);

}  // namespace tools
