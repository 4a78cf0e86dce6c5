// compiler/expression_services.h: what the desktop's other subsystems ask of
// the script compiler: a calculated field's or a report's expression compiled
// on its own into bare code (ended by 3Dh), and the names of keys.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace compiler {

// A calculated field's text compiled into buffer (size bytes): the code's
// length, 0 when the text does not compile (its error has been shown) or
// does not fit. Field references are resolved when the code runs, against
// the record it is shown with; table names the table the field belongs to.
size_t compile_expression_for_display(std::string_view text, int16_t table, uint8_t* buffer, size_t size);
// A report expression in buffer (NUL-ended text, size bytes of room):
// compiled with its square-bracketed field references resolved in open
// table `table`; the code is copied over the start of the buffer and its
// length answered; 0 when it does not compile.
size_t report_compile_expression(uint8_t* buffer, size_t size, int16_t table);
// The key names of the loaded vocabulary: F1-F10 -59..-68, F11-F40
// -84..-113, others by the keyword table; 0 when not a key name.
int key_code_from_name(std::string_view name);
// "" when the code has no name.
std::string_view key_name_from_code(int code);

}  // namespace compiler
