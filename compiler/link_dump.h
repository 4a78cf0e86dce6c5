// compiler/link_dump.h: the developers' listing "linkout" of a linked program
// just written: header, procedure table, name index and pool, every
// procedure's code instruction by instruction, and the embedded objects.
// Written only when CHECKMEMORYFILE is "1". Formats: atop compiler/link_dump.cpp.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace compiler {

constexpr int kErrDumpPosition = 600;  // the file's layout disagrees with its header
constexpr char kDumpFileName[] = "linkout";

// The listing of the program image at base inside file. 0, or compile error
// 92 (a read past the file) or 600 (an offset that does not follow the one
// before); what was listed until then stays in *out.
int dump_linked_program(std::span<const uint8_t> file, uint32_t base, std::string* out);
// One procedure's plain code; position is added to every printed offset.
void dump_procedure_ir(std::string_view name, std::span<const uint8_t> code, uint32_t position, std::string* out);

// With the setting on, lists the program file into "linkout" in the current
// directory (never through a symbolic link); a dump that cannot be made is
// skipped. Answers the dump's error, 0 when none or skipped.
int link_dump_file(const std::string& program_path, uint32_t base);

}  // namespace compiler
