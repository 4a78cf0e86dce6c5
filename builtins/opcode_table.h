// builtins/opcode_table.h: the tables that give every built-in function
// opcode and every command statement its routine: one row per expression
// opcode 40h-F1h (its name, its family, its routine; null until the family
// is built, which the interpreter answers with error 15) and one row per
// statement or extension command that has a routine. The interpreter's
// service tables are made from them and installed at start-up.
#pragma once
#include <cstdint>
#include <span>

#include "vm/expr_opcodes.h"
#include "vm/stmt_opcodes.h"

namespace builtins {

// The family of built-ins a row belongs to.
enum class Family : uint8_t {
  Calls,         // the calling contract's own rows
  Numbers,
  Strings,
  Dates,
  SystemInfo,    // system and variable information
  ImageInfo,     // image, form and field information
  Aggregates,    // column and image aggregates
  Rights,        // rights keywords and table access
  InfoArrays,    // information dynarrays and arrays
  TablesByName,  // tables, forms and reports by name
  Machine,       // the interpreter's own
  Statements,    // assignment and the small statements
  Canvas,        // canvas output
  Desktop,       // keys and actions handed to the desktop
  Views,         // statements of the table and form views
  Modes,         // statements of the desktop modes
};

struct ExprRow {
  uint8_t op;
  const char* name;  // the function's name as the opcode list gives it
  Family family;
  vm::BuiltinService run;  // null: not built yet
  bool in_vm;              // the interpreter runs it without a service
};

struct CommandRow {
  uint8_t op;  // the statement opcode, or the extension number
  bool extension;
  const char* name;
  Family family;
  vm::StmtService run;
};

std::span<const ExprRow> expr_rows();  // 40h..F1h in order
std::span<const CommandRow> command_rows();

const vm::ExprServiceOps& expr_service_ops();
const vm::StmtServiceOps& stmt_service_ops();
// Both service tables into the interpreter.
void install_service_tables();

}  // namespace builtins
