// builtins/opcode_table.cpp: the rows of builtins/opcode_table.h. The opcode
// numbers are those the compiler emits and the resource file's built-in and
// keyword records name: never renumber.
#include "builtins/opcode_table.h"

#include <iterator>

#include "builtins/canvas_output.h"
#include "builtins/small_statements.h"
#include "modes/sort_mode.h"
#include "views/typed_value.h"
#include "vm/desktop_seam.h"

namespace builtins {

namespace {

constexpr uint8_t kRequestKey = 1;

// The operand byte holds ACCEPT's option bits.
int accept_service(uint8_t, const uint8_t* operands, size_t n) {
  // The result of accept_statement becomes the statement's own, unlike sort_service, which drops
  // its result. A missing byte counts as no options.
  return views::accept_statement(n > 0 ? operands[0] : 0);
}

// The operand bytes: the option bits, then the listed fields' count.
int sort_service(uint8_t, const uint8_t* operands, size_t n) {
  (void)modes::sort_statement(n > 0 ? operands[0] : 0, n > 1 ? operands[1] : 0);
  // The result of sort_statement is discarded, so the statement answers 0 whatever the sort
  // returned. Each operand byte is tested on its own, so a statement with one byte sorts with
  // those options and a count of 0.
  return 0;
}

// A key of the script given to the desktop as if typed (19h a one-byte
// code, 1Ah a 16-bit one).
int feed_key_service(uint8_t op, const uint8_t* operands, size_t n) {
  // Stays 0 when the statement carries too few bytes for its opcode; the request below is then
  // still made, with key code 0.
  int16_t code = 0;
  // The one-byte form gives codes 0 to 255 and is never negative. The two-byte form has its low
  // byte first: 0x34 then 0x12 make 0x1234. A high byte of 0x80 or more gives a negative code, so
  // 0xFF 0xFF becomes -1.
  if (op == 0x19 && n >= 1) code = operands[0];
  else if (n >= 2) code = int16_t(operands[0] | operands[1] << 8);
  return vm::desktop_request(kRequestKey, code);
}

// The stores to field references: the desktop stores the value the script
// left on its stack (the request's action 0).
struct StoreForm {
  // The statement opcode as the interpreter passes it to store_field_service, and the key of the
  // search there.
  uint8_t op;
  // The number handed to vm::store_field_request, which is how one handler serves several store
  // opcodes.
  uint8_t form;
};
// The forms run from 10 to 21 with each used once, but they do not follow the opcodes: 0x26 is
// form 10 and 0x27 is form 12, while form 11 belongs to 0x6A. That is why the pairs are listed and
// not computed. A further store opcode needs a pair here and a row in kCommandRows that names
// store_field_service; with the row alone it would store nothing and still answer 0.
constexpr StoreForm kStoreForms[] = {{0x26, 10}, {0x27, 12}, {0x28, 13}, {0x29, 14}, {0x2A, 16}, {0x2B, 17},
                                     {0x2C, 19}, {0x2D, 20}, {0x6A, 11}, {0x6B, 15}, {0x6C, 18}, {0x76, 21}};
int store_field_service(uint8_t op, const uint8_t*, size_t) {
  // The first pair with the opcode decides, and the result of its request is the statement's
  // result: 0x2A finds form 16. The value itself is not touched here, since it waits on the
  // script's stack for the desktop.
  for (const StoreForm& f : kStoreForms)
    if (f.op == op) return vm::store_field_request(f.form);
  // Reached only by an opcode without a pair. The store rows of kCommandRows and the pairs above
  // name the same twelve opcodes, so none of those rows ends here.
  return 0;
}

// One row for each opcode from 0x40 to 0xF1 without a gap, 178 in all, so a row's place is its
// opcode less 0x40. The asserts below stop the build if that breaks. Names are no key:
// builtin_error_stub stands at 0x5B, 0x5C and 0xC1, and builtin_identity at 0xEE and 0xF0. A row
// with a function supplies the entry that expr_service_ops installs; a null one leaves that entry
// null.
constexpr ExprRow kExprRows[] = {
    {0x40, "ABS", Family::Numbers, nullptr, false},
    {0x41, "ACOS", Family::Numbers, nullptr, false},
    {0x42, "ARRAYSIZE", Family::SystemInfo, nullptr, false},
    {0x43, "ASC", Family::Strings, nullptr, false},
    {0x44, "ASIN", Family::Numbers, nullptr, false},
    {0x45, "ATAN", Family::Numbers, nullptr, false},
    {0x46, "ATAN2", Family::Numbers, nullptr, false},
    {0x47, "ATFIRST", Family::ImageInfo, nullptr, false},
    {0x48, "ATLAST", Family::ImageInfo, nullptr, false},
    {0x49, "builtin_error_stub_546", Family::Calls, builtin_error_stub_546, false},
    {0x4A, "BLANKDATE", Family::Dates, nullptr, false},
    {0x4B, "BLANKNUM", Family::Numbers, nullptr, false},
    {0x4C, "builtin_error_stub_642", Family::Calls, builtin_error_stub_642, false},
    {0x4D, "BOT", Family::ImageInfo, nullptr, false},
    {0x4E, "CAVERAGE", Family::Aggregates, nullptr, false},
    {0x4F, "CCOUNT", Family::Aggregates, nullptr, false},
    {0x50, "CHARWAITING", Family::SystemInfo, nullptr, false},
    {0x51, "check_mark_status", Family::ImageInfo, nullptr, false},
    {0x52, "CHR", Family::Strings, nullptr, false},
    {0x53, "CMAX", Family::Aggregates, nullptr, false},
    {0x54, "CMIN", Family::Aggregates, nullptr, false},
    {0x55, "CNPV", Family::Aggregates, nullptr, false},
    {0x56, "COL", Family::SystemInfo, nullptr, false},
    {0x57, "COLNO", Family::ImageInfo, nullptr, false},
    {0x58, "COS", Family::Numbers, nullptr, false},
    {0x59, "CSTD", Family::Aggregates, nullptr, false},
    {0x5A, "CSUM", Family::Aggregates, nullptr, false},
    {0x5B, "builtin_error_stub", Family::Calls, nullptr, true},
    {0x5C, "builtin_error_stub", Family::Calls, nullptr, true},
    {0x5D, "CVAR", Family::Aggregates, nullptr, false},
    {0x5E, "DATEVAL", Family::Dates, nullptr, false},
    {0x5F, "DAY", Family::Dates, nullptr, false},
    {0x60, "DIRECTORY", Family::SystemInfo, nullptr, false},
    {0x61, "DIREXISTS", Family::SystemInfo, nullptr, false},
    {0x62, "DOW", Family::Dates, nullptr, false},
    {0x63, "DRIVESPACE", Family::SystemInfo, nullptr, false},
    {0x64, "DRIVESTATUS", Family::SystemInfo, nullptr, false},
    {0x65, "dynarray_size", Family::SystemInfo, nullptr, false},
    {0x66, "EOT", Family::ImageInfo, nullptr, false},
    {0x67, "ERRORCODE", Family::SystemInfo, nullptr, false},
    {0x68, "ERRORMESSAGE", Family::SystemInfo, nullptr, false},
    {0x69, "ERRORUSER", Family::SystemInfo, nullptr, false},
    {0x6A, "EXP", Family::Numbers, nullptr, false},
    {0x6B, "family_rights", Family::Rights, nullptr, false},
    {0x6C, "current_field_name", Family::ImageInfo, nullptr, false},
    {0x6D, "builtin_error_stub_16", Family::Calls, builtin_error_stub_16, false},
    {0x6E, "FIELDNO", Family::TablesByName, nullptr, false},
    {0x6F, "FIELDRIGHTS", Family::Rights, nullptr, false},
    {0x70, "FIELDSTR", Family::ImageInfo, nullptr, false},
    {0x71, "FIELDTYPE", Family::ImageInfo, nullptr, false},
    {0x72, "FILESIZE", Family::SystemInfo, nullptr, false},
    {0x73, "table_version", Family::TablesByName, nullptr, false},
    {0x74, "FILL", Family::Strings, nullptr, false},
    {0x75, "FORM", Family::ImageInfo, nullptr, false},
    {0x76, "FORMAT", Family::Strings, nullptr, false},
    {0x77, "FORMTYPE", Family::ImageInfo, nullptr, false},
    {0x78, "FV", Family::Numbers, nullptr, false},
    {0x79, "current_window_handle", Family::SystemInfo, nullptr, false},
    {0x7A, "GETCHAR", Family::SystemInfo, nullptr, false},
    {0x7B, "family_size", Family::TablesByName, nullptr, false},
    {0x7C, "full_path", Family::SystemInfo, nullptr, false},
    {0x7D, "table_on_workspace", Family::ImageInfo, nullptr, false},
    {0x7E, "top_window_handle", Family::SystemInfo, nullptr, false},
    {0x7F, "GRAPHTYPE", Family::SystemInfo, nullptr, false},
    {0x80, "procedure_exists", Family::SystemInfo, nullptr, false},
    {0x81, "is_blank_text", Family::Strings, nullptr, false},
    {0x82, "HELPMODE", Family::SystemInfo, nullptr, false},
    {0x83, "key_name", Family::Strings, nullptr, false},
    {0x84, "short_circuit_step", Family::Calls, nullptr, true},
    {0x85, "IMAGECAVERAGE", Family::Aggregates, nullptr, false},
    {0x86, "IMAGECCOUNT", Family::Aggregates, nullptr, false},
    {0x87, "IMAGECMAX", Family::Aggregates, nullptr, false},
    {0x88, "IMAGECMIN", Family::Aggregates, nullptr, false},
    {0x89, "IMAGECSUM", Family::Aggregates, nullptr, false},
    {0x8A, "IMAGENO", Family::ImageInfo, nullptr, false},
    {0x8B, "IMAGETYPE", Family::ImageInfo, nullptr, false},
    {0x8C, "INT", Family::Numbers, nullptr, false},
    {0x8D, "strip_leading_blanks", Family::Strings, nullptr, false},
    {0x8E, "ISASSIGNED", Family::SystemInfo, nullptr, false},
    {0x8F, "ISBLANK", Family::SystemInfo, nullptr, false},
    {0x90, "ISBLANKZERO", Family::SystemInfo, nullptr, false},
    {0x91, "ISEMPTY", Family::TablesByName, nullptr, false},
    {0x92, "ISENCRYPTED", Family::Rights, nullptr, false},
    {0x93, "ISFIELDVIEW", Family::ImageInfo, nullptr, false},
    {0x94, "ISFILE", Family::SystemInfo, nullptr, false},
    {0x95, "ISFORMVIEW", Family::ImageInfo, nullptr, false},
    {0x96, "form_image_number", Family::ImageInfo, nullptr, false},
    {0x97, "INSERTMODE", Family::SystemInfo, nullptr, false},
    {0x98, "escape_text", Family::Strings, nullptr, false},
    {0x99, "relative_path", Family::SystemInfo, nullptr, false},
    {0x9A, "link_state", Family::ImageInfo, nullptr, false},
    {0x9B, "is_table_password", Family::Rights, nullptr, false},
    {0x9C, "ISMULTIFORM", Family::TablesByName, nullptr, false},
    {0x9D, "ISMULTIREPORT", Family::TablesByName, nullptr, false},
    {0x9E, "ISRUNTIME", Family::SystemInfo, nullptr, true},
    {0x9F, "ISSHARED", Family::Rights, nullptr, false},
    {0xA0, "ISTABLE", Family::TablesByName, nullptr, false},
    {0xA1, "ISVALID", Family::ImageInfo, nullptr, false},
    {0xA2, "is_window_handle", Family::SystemInfo, nullptr, false},
    {0xA3, "strip_trailing_blanks", Family::Strings, nullptr, false},
    {0xA4, "remove_blanks", Family::Strings, nullptr, false},
    {0xA5, "false_constant", Family::SystemInfo, nullptr, true},
    {0xA6, "LEN", Family::Strings, nullptr, false},
    {0xA7, "LINKTYPE", Family::ImageInfo, nullptr, false},
    {0xA8, "LN", Family::Numbers, nullptr, false},
    {0xA9, "LOCKSTATUS", Family::TablesByName, nullptr, false},
    {0xAA, "LOG", Family::Numbers, nullptr, false},
    {0xAB, "LOWER", Family::Strings, nullptr, false},
    {0xAC, "MATCH", Family::Strings, nullptr, false},
    {0xAD, "drop_false", Family::SystemInfo, nullptr, true},
    {0xAE, "MAX", Family::Numbers, nullptr, false},
    {0xAF, "MEMLEFT", Family::SystemInfo, nullptr, false},
    {0xB0, "MENUCHOICE", Family::SystemInfo, nullptr, false},
    {0xB1, "dialog_control_text", Family::SystemInfo, nullptr, false},
    {0xB2, "MIN", Family::Numbers, nullptr, false},
    {0xB3, "MOD", Family::Numbers, nullptr, false},
    {0xB4, "MONITOR", Family::SystemInfo, nullptr, false},
    {0xB5, "MONTH", Family::Dates, nullptr, false},
    {0xB6, "MOY", Family::Dates, nullptr, false},
    {0xB7, "NETTYPE", Family::SystemInfo, nullptr, false},
    {0xB8, "NFIELDS", Family::TablesByName, nullptr, false},
    {0xB9, "image_record_total", Family::ImageInfo, nullptr, false},
    {0xBA, "NIMAGES", Family::ImageInfo, nullptr, false},
    {0xBB, "NKEYFIELDS", Family::TablesByName, nullptr, false},
    {0xBC, "NPAGES", Family::ImageInfo, nullptr, false},
    {0xBD, "NRECORDS", Family::TablesByName, nullptr, false},
    {0xBE, "NROWS", Family::ImageInfo, nullptr, false},
    {0xBF, "NUMVAL", Family::Numbers, nullptr, false},
    {0xC0, "PAGENO", Family::ImageInfo, nullptr, false},
    {0xC1, "builtin_error_stub", Family::Calls, nullptr, true},
    {0xC2, "PI", Family::Numbers, nullptr, false},
    {0xC3, "PMT", Family::Numbers, nullptr, false},
    {0xC4, "POW", Family::Numbers, nullptr, false},
    {0xC5, "PRINTERSTATUS", Family::SystemInfo, nullptr, false},
    {0xC6, "PRIVDIR", Family::SystemInfo, nullptr, false},
    {0xC7, "PV", Family::Numbers, nullptr, false},
    {0xC8, "QUERYORDER", Family::SystemInfo, nullptr, false},
    {0xC9, "RAND", Family::Numbers, nullptr, false},
    {0xCA, "RECNO", Family::ImageInfo, nullptr, false},
    {0xCB, "RECORDSTATUS", Family::ImageInfo, nullptr, false},
    {0xCC, "RETRYPERIOD", Family::SystemInfo, nullptr, false},
    {0xCD, "RMEMLEFT", Family::SystemInfo, nullptr, false},
    {0xCE, "ROUND", Family::Numbers, nullptr, false},
    {0xCF, "ROW", Family::SystemInfo, nullptr, false},
    {0xD0, "ROWNO", Family::ImageInfo, nullptr, false},
    {0xD1, "SDIR", Family::SystemInfo, nullptr, false},
    {0xD2, "SEARCH", Family::Strings, nullptr, false},
    {0xD3, "remove_characters", Family::Strings, nullptr, false},
    {0xD4, "search_from", Family::Strings, nullptr, false},
    {0xD5, "SIN", Family::Numbers, nullptr, false},
    {0xD6, "SORTORDER", Family::SystemInfo, nullptr, false},
    {0xD7, "SPACES", Family::Strings, nullptr, false},
    {0xD8, "SQRT", Family::Numbers, nullptr, false},
    {0xD9, "STRVAL", Family::Strings, nullptr, false},
    {0xDA, "SUBSTR", Family::Strings, nullptr, false},
    {0xDB, "SYSCOLOR", Family::SystemInfo, nullptr, false},
    {0xDC, "SYSMODE", Family::SystemInfo, nullptr, false},
    {0xDD, "TABLE", Family::ImageInfo, nullptr, false},
    {0xDE, "TABLERIGHTS", Family::Rights, nullptr, false},
    {0xDF, "TAN", Family::Numbers, nullptr, false},
    {0xE0, "milliseconds_today", Family::Dates, nullptr, false},
    {0xE1, "TIME", Family::Dates, nullptr, false},
    {0xE2, "TODAY", Family::Machine, nullptr, true},
    {0xE3, "TYPE", Family::SystemInfo, nullptr, true},
    {0xE4, "UPPER", Family::Strings, nullptr, false},
    {0xE5, "date_text_long_year", Family::Dates, nullptr, false},
    {0xE6, "USERNAME", Family::SystemInfo, nullptr, false},
    {0xE7, "VERSION", Family::SystemInfo, nullptr, false},
    {0xE8, "WINDOW", Family::SystemInfo, nullptr, false},
    {0xE9, "window_at", Family::SystemInfo, nullptr, false},
    {0xEA, "YEAR", Family::Dates, nullptr, false},
    {0xEB, "window_title", Family::SystemInfo, nullptr, false},
    {0xEC, "dialog_control_value", Family::Statements, nullptr, true},
    {0xED, "push_reference_by_name", Family::Statements, push_reference_by_name, false},
    {0xEE, "builtin_identity", Family::Calls, nullptr, true},
    {0xEF, "index_name", Family::ImageInfo, nullptr, false},
    {0xF0, "builtin_identity", Family::Calls, nullptr, true},
    {0xF1, "true_constant", Family::SystemInfo, nullptr, true},
};
// Catches a row added or dropped at the end of the table, which the order check cannot see: a
// table that stopped at 0xF0 would still be in order.
static_assert(std::size(kExprRows) == vm::kBuiltinCount, "one row per built-in opcode");
// Being consteval, this can run only while compiling, so the check costs nothing at run time and a
// misplaced row cannot get into a built program.
consteval bool expr_rows_in_order() {
  // Each row has to hold exactly the first opcode plus its index, which rules out gaps and
  // duplicates as well as swaps. With the rows for 0x41 and 0x42 exchanged, index 1 holds 0x42
  // where 0x41 is due, and the answer is false.
  for (size_t i = 0; i < std::size(kExprRows); ++i)
    if (kExprRows[i].op != vm::kFirstBuiltin + i) return false;
  return true;
}
// Together with the size check this makes place and opcode interchangeable, so a reader of
// expr_rows() may take row op - vm::kFirstBuiltin without searching.
static_assert(expr_rows_in_order(), "rows in opcode order");

// The statement opcodes that have a handler here; unlike the built-ins they are sparse, so a row
// cannot be found by its place. The numbers are a separate space from the built-ins': 0xEF is
// index_name above and window_style_statement here. The flag after the opcode picks the extension
// table, as for ACCEPT. No assert guards these rows, so keep each pair of opcode and flag unique:
// stmt_service_ops lets a later row replace an earlier one. Several opcodes may share a handler,
// as 0x49 and 0x9B do.
constexpr CommandRow kCommandRows[] = {
    {0x13, true, "ACCEPT", Family::Views, accept_service},
    {0x19, false, "feed_key_to_desktop", Family::Desktop, feed_key_service},
    {0x1A, false, "feed_key_to_desktop", Family::Desktop, feed_key_service},
    {0x25, false, "pop_store_to_reference", Family::Statements, pop_store_to_reference},
    {0x26, false, "store_field_value", Family::Desktop, store_field_service},
    {0x27, false, "store_field_value", Family::Desktop, store_field_service},
    {0x28, false, "store_field_value", Family::Desktop, store_field_service},
    {0x29, false, "store_field_value", Family::Desktop, store_field_service},
    {0x2A, false, "store_field_value", Family::Desktop, store_field_service},
    {0x2B, false, "store_field_value", Family::Desktop, store_field_service},
    {0x2C, false, "store_field_value", Family::Desktop, store_field_service},
    {0x2D, false, "store_field_value", Family::Desktop, store_field_service},
    {0x3C, false, "print_newline_values_statement", Family::Canvas, print_newline_values_statement},
    {0x3D, false, "print_values_statement", Family::Canvas, print_values_statement},
    {0x3E, false, "at_cursor_statement", Family::Canvas, at_cursor_statement},
    {0x44, false, "array_statement", Family::Statements, array_statement},
    {0x46, false, "select_system_menu_statement", Family::Statements, select_system_menu_statement},
    {0x49, false, "show_or_hide_current_window", Family::Canvas, show_or_hide_current_window},
    {0x4A, false, "clear_window_area_statement", Family::Canvas, clear_window_area_statement},
    {0x58, false, "cursor_shape_statement", Family::Canvas, cursor_shape_statement},
    {0x5D, false, "dynarray_statement", Family::Statements, dynarray_statement},
    {0x5E, false, "canvas_statement", Family::Canvas, canvas_statement},
    {0x6A, false, "store_field_value", Family::Desktop, store_field_service},
    {0x6B, false, "store_field_value", Family::Desktop, store_field_service},
    {0x6C, false, "store_field_value", Family::Desktop, store_field_service},
    {0x76, false, "store_field_value", Family::Desktop, store_field_service},
    {0x7B, false, "draw_box_statement", Family::Canvas, draw_box_statement},
    {0x9B, false, "show_or_hide_current_window", Family::Canvas, show_or_hide_current_window},
    {0xA4, false, "write_text_area_statement", Family::Canvas, write_text_area_statement},
    {0xC7, false, "stmt_noop2", Family::Statements, stmt_noop},
    {0xC8, false, "set_focus_window_statement", Family::Canvas, set_focus_window_statement},
    {0xCA, false, "set_directory_by_keystrokes", Family::Statements, set_directory_by_keystrokes},
    {0xCD, false, "set_margin_statement", Family::Canvas, set_margin_statement},
    {0xD1, false, "set_private_directory_by_keystrokes", Family::Statements, set_private_directory_by_keystrokes},
    {0xD2, false, "set_query_order", Family::Statements, set_query_order},
    {0xD5, false, "set_retry_period", Family::Statements, set_retry_period},
    {0xD6, false, "set_ui_mode", Family::Statements, set_ui_mode_statement},
    {0xE3, false, "push_short_one", Family::Statements, push_short_one},
    {0xE4, false, "print_lines_statement", Family::Canvas, print_lines_statement},
    {0xED, false, "SORT", Family::Modes, sort_service},
    {0xEF, false, "window_style_statement", Family::Canvas, window_style_statement},
    {0xFC, false, "set_keyboard_state_from_dynarray", Family::Statements, set_keyboard_state_from_dynarray},
};

}  // namespace

// The span looks straight at the constant table, which lasts as long as the program, so callers
// may keep it and nothing is copied.
std::span<const ExprRow> expr_rows() { return kExprRows; }
// Also a view of a constant table and good for the program's life. To find a statement compare
// both the opcode and the extension flag, since the same number can mean one thing in each table.
std::span<const CommandRow> command_rows() { return kCommandRows; }

// Built from the rows on the first call and kept from then on. Later calls return the same object,
// so its address can be handed out and stays valid.
const vm::ExprServiceOps& expr_service_ops() {
  static const vm::ExprServiceOps ops = [] {
    // The braces clear the whole structure first, so that an entry no row fills is empty and not a
    // stray value.
    vm::ExprServiceOps o{};
    // The array starts at the first built-in opcode, hence the subtraction:
    // push_reference_by_name, opcode 0xED, lands at 0xED - 0x40 = 173. Rows without a function
    // write a null over a null. The subtraction stays inside 0 to 177 because the asserts fix the
    // opcodes of the rows.
    for (const ExprRow& r : kExprRows) o.builtin[r.op - vm::kFirstBuiltin] = r.run;
    return o;
  }();
  return ops;
}

// The statement counterpart of expr_service_ops, with the same single build on first use. It fills
// two arrays, one for plain opcodes and one for extension opcodes.
const vm::StmtServiceOps& stmt_service_ops() {
  static const vm::StmtServiceOps ops = [] {
    // Clearing matters more here than for the built-ins, as most opcodes have no row and their
    // entries must read as empty.
    vm::StmtServiceOps o{};
    for (const CommandRow& r : kCommandRows) {
      // Both arrays are indexed by the opcode itself, with nothing subtracted. ACCEPT goes to
      // ext[0x13] and leaves stmt[0x13] empty; mixing up the flag would put a handler under an
      // unrelated statement of the same number.
      if (r.extension) o.ext[r.op] = r.run;
      else o.stmt[r.op] = r.run;
    }
    return o;
  }();
  return ops;
}

// Joins the handlers of this table to the interpreter. It passes addresses and not contents, so
// the tables have to outlive the interpreter's use of them, which the static objects behind both
// calls do. Calling it again passes the same two addresses, and the order of the calls does not
// matter because neither table depends on the other.
void install_service_tables() {
  vm::expr_set_service_ops(&expr_service_ops());
  vm::stmt_set_service_ops(&stmt_service_ops());
}

}  // namespace builtins
