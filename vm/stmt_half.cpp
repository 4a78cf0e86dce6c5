// vm/stmt_half.cpp: the statement half of the interpreter: its opcode and
// extension tables (one row per opcode; the numbers are part of the compiled
// code format: never renumber), the fetch loop, the exit kinds, and the
// handlers whose work is the interpreter's own: literals, the hand-over to
// the expression half, statement markers, jumps, operand slots, library
// commands, calls and returns. Every other row calls its command service.
//
// Operands (little-endian) after the opcode, as the length column counts
// them; 15 is a length the operand itself gives:
//   01h, 02h, 08h     as in expressions (atop vm/operands.cpp)
//   16h               u16 length of the expression code that follows
//   1Dh, 64h          3-byte source position, a byte, 3-byte line number
//   24h               selector (slot in bits 5-7, type in 0-4), then the value
//   34h, 35h, 83h, 84h, 87h, 88h, F8h   u16 distance from the operand's end
//   1Fh, 20h          byte count, u16 procedure or function number
//   22h               byte library command, byte count
//   FAh               byte sub-command (2 and 6: one more byte, read by the service)
//   FFh               extension number, then the extension's operands
#include <cstring>
#include <iterator>

#include "system/handlers.h"
#include "system/system_state.h"
#include "vm/calls.h"
#include "vm/code_heap.h"
#include "vm/decoded_code.h"
#include "vm/expr_internal.h"
#include "vm/frames.h"
#include "vm/operands.h"
#include "vm/program_loader.h"
#include "vm/script_end.h"
#include "vm/stmt_opcodes.h"
#include "vm/text_handle.h"
#include "vm/udf.h"
#include "vm/value_fetch.h"
#include "vm/value_stack.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace vm {

namespace {

constexpr int kGoOn = -1;  // a handler's answer: fetch the next opcode
constexpr uint8_t kRunStatements = 1;
constexpr uint8_t kRunExpression = 2;
constexpr uint16_t kNoProcedure = 0xFFFF;

using StmtHandler = int (*)(uint32_t at);

struct StmtRow {
  uint8_t op;
  uint8_t length;  // stmt_operand_lengths
  StmtExit exit;
  StmtHandler run;
};

int run_s_none(uint32_t at);
int run_s_service(uint32_t at);
int run_s_ext_service(uint32_t at);
int run_s_expression(uint32_t at);
int run_s_marker(uint32_t at);
int run_s_jump_forward(uint32_t at);
int run_s_jump_back(uint32_t at);
int run_s_jump_if(uint32_t at);
int run_s_invert(uint32_t at);
int run_s_jump_unless(uint32_t at);
int run_s_slot(uint32_t at);
int run_s_assign(uint32_t at);
int run_s_library(uint32_t at);
int run_s_call(uint32_t at);
int run_s_external_udf(uint32_t at);
int run_s_return(uint32_t at);
int run_s_enter(uint32_t at);
int run_s_extension(uint32_t at);

// The pushers are the expression half's; a damaged operand there has shown
// 481 and ended the statement.
template <ExprHandler H>
int from_expr(uint32_t at) {
  return H(at) ? 0 : kGoOn;
}
constexpr StmtHandler run_s_short_string = from_expr<run_short_string>;
constexpr StmtHandler run_s_long_string = from_expr<run_long_string>;
constexpr StmtHandler run_s_short = from_expr<run_short>;
constexpr StmtHandler run_s_number = from_expr<run_number>;
constexpr StmtHandler run_s_date = from_expr<run_date>;
constexpr StmtHandler run_s_true = from_expr<run_true>;
constexpr StmtHandler run_s_false = from_expr<run_false>;
constexpr StmtHandler run_s_variable_ref = from_expr<run_variable_ref>;
constexpr StmtHandler run_s_element_ref = from_expr<run_element_ref>;
constexpr StmtHandler run_s_field_value = from_expr<run_field_value>;

constexpr StmtRow kStmtRows[] = {
    // op   length exit         handler
    {0x00, 0, StmtExit::G, run_s_none},  // no handler
    {0x01, 15, StmtExit::G, run_s_short_string},  // push_string_literal
    {0x02, 15, StmtExit::G, run_s_long_string},  // push_long_literal
    {0x03, 2, StmtExit::G, run_s_short},  // push_short
    {0x04, 8, StmtExit::G, run_s_number},  // push_number
    {0x05, 4, StmtExit::G, run_s_date},  // push_date
    {0x06, 0, StmtExit::G, run_s_true},  // push_logical
    {0x07, 0, StmtExit::G, run_s_false},  // push_logical
    {0x08, 15, StmtExit::G, run_s_variable_ref},  // push_variable_ref
    {0x09, 0, StmtExit::G, run_s_element_ref},  // push_element_ref
    {0x0A, 0, StmtExit::G, run_s_field_value},  // push_field_value
    {0x0B, 0, StmtExit::G, run_s_field_value},  // push_field_value
    {0x0C, 0, StmtExit::G, run_s_field_value},  // push_field_value
    {0x0D, 0, StmtExit::G, run_s_field_value},  // push_field_value
    {0x0E, 0, StmtExit::G, run_s_field_value},  // push_field_value
    {0x0F, 0, StmtExit::G, run_s_field_value},  // push_field_value
    {0x10, 0, StmtExit::G, run_s_field_value},  // push_field_value
    {0x11, 0, StmtExit::G, run_s_field_value},  // push_field_value
    {0x12, 0, StmtExit::G, run_s_field_value},  // push_field_value
    {0x13, 0, StmtExit::G, run_s_field_value},  // push_field_value
    {0x14, 0, StmtExit::G, run_s_field_value},  // push_field_value
    {0x15, 0, StmtExit::G, run_s_field_value},  // push_field_value
    {0x16, 15, StmtExit::R0, run_s_expression},  // enter the expression half: skip the length, run mode 2
    {0x17, 2, StmtExit::Y, run_s_service},  // select_menu_choice_by_number
    {0x18, 15, StmtExit::Y, run_s_service},  // select_menu_choice
    {0x19, 1, StmtExit::R, run_s_service},  // feed_key_to_desktop
    {0x1A, 2, StmtExit::R, run_s_service},  // feed_key_to_desktop
    {0x1B, 15, StmtExit::R0, run_s_service},  // play_compiled_keystrokes
    {0x1C, 0, StmtExit::G, run_s_marker},  // call_errorproc
    {0x1D, 7, StmtExit::G, run_s_marker},  // debug_marker_service
    {0x1E, 0, StmtExit::G, run_s_none},  // no handler
    {0x1F, 3, StmtExit::G, run_s_call},  // call_procedure
    {0x20, 3, StmtExit::G, run_s_external_udf},  // call_external_udf
    {0x21, 0, StmtExit::P, run_s_return},  // return_from_procedure
    {0x22, 2, StmtExit::G, run_s_library},  // drop_clause_values
    {0x23, 0, StmtExit::G, run_s_none},  // no handler
    {0x24, 15, StmtExit::G, run_s_slot},  // load an operand slot
    {0x25, 0, StmtExit::G, run_s_service},  // pop_store_to_reference
    {0x26, 0, StmtExit::A, run_s_service},  // store_field_request
    {0x27, 0, StmtExit::A, run_s_service},  // store_field_request
    {0x28, 0, StmtExit::A, run_s_service},  // store_field_request
    {0x29, 0, StmtExit::A, run_s_service},  // store_field_request
    {0x2A, 0, StmtExit::A, run_s_service},  // store_field_request
    {0x2B, 0, StmtExit::A, run_s_service},  // store_field_request
    {0x2C, 0, StmtExit::A, run_s_service},  // store_field_request
    {0x2D, 0, StmtExit::A, run_s_service},  // store_field_request
    {0x2E, 0, StmtExit::G, run_s_none},  // no handler
    {0x2F, 1, StmtExit::A, run_s_service},  // append_array_action
    {0x30, 0, StmtExit::G, run_s_none},  // no handler
    {0x31, 1, StmtExit::G, run_s_service},  // table_lock_hold_statement
    {0x32, 0, StmtExit::G, run_s_none},  // no handler
    {0x33, 0, StmtExit::G, run_s_none},  // no handler
    {0x34, 2, StmtExit::J, run_s_jump_forward},  // jump forward
    {0x35, 2, StmtExit::J, run_s_jump_back},  // jump back
    {0x36, 0, StmtExit::G, run_s_service},  // skip_jump_and_marker
    {0x37, 0, StmtExit::G, run_s_service},  // value_drop
    {0x38, 1, StmtExit::G, run_s_service},  // debug_statement
    {0x39, 0, StmtExit::G, run_s_none},  // no handler
    {0x3A, 1, StmtExit::G, run_s_assign},  // assign_value
    {0x3B, 0, StmtExit::G, run_s_none},  // no handler
    {0x3C, 1, StmtExit::G, run_s_service},  // print_newline_values_statement
    {0x3D, 1, StmtExit::G, run_s_service},  // print_values_statement
    {0x3E, 0, StmtExit::G, run_s_service},  // at_cursor_statement
    {0x3F, 0, StmtExit::G, run_s_service},  // drop_value_statement
    {0x40, 0, StmtExit::G, run_s_service},  // mark_dialog_state_one
    {0x41, 0, StmtExit::Y, run_s_service},  // zir_menu_table_command
    {0x42, 0, StmtExit::G, run_s_none},  // no handler
    {0x43, 0, StmtExit::A, run_s_service},  // queue_coedit_action
    {0x44, 0, StmtExit::G, run_s_service},  // array_statement
    {0x45, 0, StmtExit::G, run_s_service},  // beep
    {0x46, 1, StmtExit::G, run_s_service},  // select_system_menu_statement
    {0x47, 0, StmtExit::G, run_s_service},  // mark_dialog_state_two
    {0x48, 0, StmtExit::R, run_s_service},  // cancel_menu_statement
    {0x49, 1, StmtExit::G, run_s_service},  // show_or_hide_current_window
    {0x4A, 1, StmtExit::G, run_s_service},  // clear_window_area_statement
    {0x4B, 0, StmtExit::G, run_s_service},  // remove_program_menu
    {0x4C, 0, StmtExit::G, run_s_none},  // no handler
    {0x4D, 0, StmtExit::G, run_s_none},  // no handler
    {0x4E, 0, StmtExit::G, run_s_none},  // no handler
    {0x4F, 0, StmtExit::G, run_s_service},  // flag_word_off
    {0x50, 0, StmtExit::G, run_s_service},  // open_table_names_to_array
    {0x51, 0, StmtExit::Y, run_s_service},  // zir_menu_table_command
    {0x52, 0, StmtExit::Y, run_s_service},  // copy_form_or_report_statement
    {0x53, 0, StmtExit::A, run_s_service},  // desktop_action_2
    {0x54, 0, StmtExit::Y, run_s_service},  // copy_form_or_report_statement
    {0x55, 0, StmtExit::G, run_s_service},  // record_to_array_statement
    {0x56, 1, StmtExit::Y, run_s_service},  // create_table_statement
    {0x57, 0, StmtExit::Y, run_s_service},  // create_table_borrowing_statement
    {0x58, 1, StmtExit::G, run_s_service},  // cursor_shape_statement
    {0x59, 0, StmtExit::J, run_s_service},  // set the frame-mark word to 1
    {0x5A, 0, StmtExit::Y, run_s_service},  // zir_menu_table_command
    {0x5B, 0, StmtExit::G, run_s_none},  // no handler
    {0x5C, 0, StmtExit::G, run_s_none},  // no handler
    {0x5D, 0, StmtExit::G, run_s_service},  // dynarray_statement
    {0x5E, 1, StmtExit::G, run_s_service},  // canvas_statement
    {0x5F, 0, StmtExit::A, run_s_service},  // table_action_23
    {0x60, 1, StmtExit::A, run_s_service},  // desktop_action_19
    {0x61, 0, StmtExit::G, run_s_none},  // no handler
    {0x62, 2, StmtExit::G, run_s_service},  // store_dialog_code_block
    {0x63, 2, StmtExit::G, run_s_service},  // push_code_snippet
    {0x64, 7, StmtExit::G, run_s_marker},  // error_marker_service
    {0x65, 2, StmtExit::G, run_s_service},  // jump_back_if_false
    {0x66, 0, StmtExit::G, run_s_service},  // push_current_field_name
    {0x67, 1, StmtExit::A, run_s_service},  // scan_loop_next
    {0x68, 3, StmtExit::G, run_s_service},  // for_loop_test
    {0x69, 1, StmtExit::G, run_s_service},  // for_loop_step
    {0x6A, 0, StmtExit::A, run_s_service},  // store_field_request
    {0x6B, 0, StmtExit::A, run_s_service},  // store_field_request
    {0x6C, 0, StmtExit::A, run_s_service},  // store_field_request
    {0x6D, 0, StmtExit::Y, run_s_service},  // zir_menu_table_command
    {0x6E, 0, StmtExit::G, run_s_service},  // zir_errorinfo
    {0x6F, 0, StmtExit::A, run_s_service},  // play_event_record_statement
    {0x70, 0, StmtExit::G, run_s_service},  // call_procedure_by_name
    {0x71, 0, StmtExit::G, run_s_service},  // execute_string
    {0x72, 0, StmtExit::Y, run_s_service},  // exit_by_keystrokes
    {0x73, 0, StmtExit::G, run_s_none},  // no handler
    {0x74, 0, StmtExit::G, run_s_none},  // no handler
    {0x75, 0, StmtExit::G, run_s_service},  // lock_image_window_maximized
    {0x76, 0, StmtExit::A, run_s_service},  // store_field_request
    {0x77, 0, StmtExit::G, run_s_none},  // no handler
    {0x78, 3, StmtExit::G, run_s_service},  // foreach_step
    {0x79, 0, StmtExit::G, run_s_service},  // foreach_end
    {0x7A, 0, StmtExit::G, run_s_service},  // zir_formtables
    {0x7B, 1, StmtExit::G, run_s_service},  // draw_box_statement
    {0x7C, 0, StmtExit::G, run_s_service},  // get_colours_into_dynarray
    {0x7D, 0, StmtExit::G, run_s_service},  // get_keyboard_state_statement
    {0x7E, 0, StmtExit::G, run_s_none},  // no handler
    {0x7F, 0, StmtExit::G, run_s_none},  // no handler
    {0x80, 0, StmtExit::G, run_s_none},  // no handler
    {0x81, 0, StmtExit::G, run_s_none},  // no handler
    {0x82, 0, StmtExit::A, run_s_service},  // request_internal_command_32
    {0x83, 2, StmtExit::G, run_s_jump_if},  // jump when `cond_flag` is 0
    {0x84, 2, StmtExit::G, run_s_jump_if},  // jump when `cond_flag` is 1
    {0x85, 0, StmtExit::G, run_s_invert},  // invert `cond_flag`
    {0x86, 0, StmtExit::G, run_s_none},  // no handler
    {0x87, 2, StmtExit::G, run_s_jump_unless},  // cond_jump_if_false
    {0x88, 2, StmtExit::J, run_s_jump_forward},  // jump forward (as 34h)
    {0x89, 1, StmtExit::G, run_s_service},  // image_statement_3593
    {0x8A, 2, StmtExit::R, run_s_service},  // desktop_action_3
    {0x8B, 0, StmtExit::G, run_s_none},  // no handler
    {0x8C, 0, StmtExit::Y, run_s_service},  // key_statement_mode3
    {0x8D, 0, StmtExit::G, run_s_service},  // convert_mouse_event_to_window
    {0x8E, 2, StmtExit::A, run_s_service},  // desktop_action_4
    {0x8F, 1, StmtExit::A, run_s_service},  // queue_record_action
    {0x90, 0, StmtExit::A, run_s_service},  // queue_coedit_action
    {0x91, 0, StmtExit::G, run_s_none},  // no handler
    {0x92, 0, StmtExit::G, run_s_service},  // menu_item_enable
    {0x93, 0, StmtExit::G, run_s_service},  // menu_item_enable
    {0x94, 1, StmtExit::G, run_s_service},  // message_box_statement
    {0x95, 1, StmtExit::Y, run_s_service},  // script_mouse_statement
    {0x96, 0, StmtExit::A, run_s_service},  // desktop_action_5
    {0x97, 0, StmtExit::A, run_s_service},  // move_to_field_action
    {0x98, 0, StmtExit::A, run_s_service},  // desktop_action_36
    {0x99, 0, StmtExit::G, run_s_service},  // record_to_dynarray_statement
    {0x9A, 4, StmtExit::G, run_s_service},  // push_clause_marker
    {0x9B, 1, StmtExit::G, run_s_service},  // show_or_hide_current_window
    {0x9C, 0, StmtExit::A, run_s_service},  // moveto_field_statement
    {0x9D, 0, StmtExit::G, run_s_service},  // remove_leading_query_images
    {0x9E, 0, StmtExit::G, run_s_none},  // no handler
    {0x9F, 0, StmtExit::G, run_s_none},  // no handler
    {0xA0, 1, StmtExit::A, run_s_service},  // move_to_image_action
    {0xA1, 7, StmtExit::G, run_s_service},  // set_dialog_procedure_and_traps
    {0xA2, 7, StmtExit::G, run_s_service},  // setup_wait_level_traps
    {0xA3, 0, StmtExit::G, run_s_service},  // flag_word_on
    {0xA4, 1, StmtExit::G, run_s_service},  // write_text_area_statement
    {0xA5, 1, StmtExit::G, run_s_service},  // password_statement
    {0xA6, 0, StmtExit::A, run_s_service},  // form_action_statement
    {0xA7, 0, StmtExit::G, run_s_service},  // play_script
    {0xA8, 1, StmtExit::A, run_s_service},  // coedit_flags_action
    {0xA9, 1, StmtExit::G, run_s_service},  // print_values_to_printer
    {0xAA, 1, StmtExit::G, run_s_service},  // printer_file_statement
    {0xAB, 1, StmtExit::G, run_s_service},  // set_printer_echo
    {0xAC, 1, StmtExit::G, run_s_service},  // add_temp_table_names
    {0xAD, 4, StmtExit::G, run_s_enter},  // procedure_enter
    {0xAE, 0, StmtExit::G, run_s_service},  // convert_mouse_event_to_screen
    {0xAF, 0, StmtExit::Y, run_s_service},  // password_table_keystrokes
    {0xB0, 1, StmtExit::Z, run_s_service},  // end_of_run_step
    {0xB1, 0, StmtExit::G, run_s_none},  // no handler
    {0xB2, 0, StmtExit::A, run_s_service},  // select_control_statement
    {0xB3, 0, StmtExit::R1, run_s_service},  // request_command_19
    {0xB4, 0, StmtExit::Y, run_s_service},  // zir_menu_table_command
    {0xB5, 6, StmtExit::Y, run_s_service},  // get_event_statement
    {0xB6, 0, StmtExit::R1, run_s_service},  // request_command_20
    {0xB7, 0, StmtExit::Y, run_s_service},  // report_output_keystrokes
    {0xB8, 0, StmtExit::G, run_s_service},  // zir_formtables
    {0xB9, 1, StmtExit::G, run_s_service},  // set_image_checks_waived
    {0xBA, 0, StmtExit::R, run_s_service},  // request_command_25
    {0xBB, 0, StmtExit::G, run_s_service},  // refresh_control_statement
    {0xBC, 0, StmtExit::R1, run_s_service},  // request_command_20_refreshed
    {0xBD, 1, StmtExit::P, run_s_return},  // return_from_procedure
    {0xBE, 1, StmtExit::G, run_s_service},  // run_command_statement
    {0xBF, 0, StmtExit::G, run_s_service},  // flush_statement
    {0xC0, 1, StmtExit::G, run_s_service},  // zir_savevars
    {0xC1, 3, StmtExit::A, run_s_service},  // scan_loop_start
    {0xC2, 0, StmtExit::G, run_s_none},  // no handler
    {0xC3, 0, StmtExit::K, run_s_service},  // key_request_statement
    {0xC4, 0, StmtExit::Y, run_s_service},  // select_menu_choice_statement
    {0xC5, 0, StmtExit::A, run_s_service},  // request_control_command_36
    {0xC6, 0, StmtExit::G, run_s_service},  // set_autosave_statement
    {0xC7, 0, StmtExit::G, run_s_service},  // stmt_noop2
    {0xC8, 1, StmtExit::G, run_s_service},  // set_focus_window_statement
    {0xC9, 0, StmtExit::G, run_s_service},  // split_file_name_statement
    {0xCA, 0, StmtExit::R, run_s_service},  // set_directory_by_keystrokes
    {0xCB, 0, StmtExit::G, run_s_none},  // no handler
    {0xCC, 0, StmtExit::G, run_s_none},  // no handler
    {0xCD, 1, StmtExit::G, run_s_service},  // set_margin_statement
    {0xCE, 0, StmtExit::G, run_s_service},  // set_rounded_size_parameter
    {0xCF, 1, StmtExit::G, run_s_service},  // set_code_from_option_bits
    {0xD0, 0, StmtExit::G, run_s_service},  // printer_port_statement
    {0xD1, 0, StmtExit::R, run_s_service},  // set_private_directory_by_keystrokes
    {0xD2, 1, StmtExit::G, run_s_service},  // set_query_order
    {0xD3, 0, StmtExit::A, run_s_service},  // desktop_action_14
    {0xD4, 1, StmtExit::G, run_s_service},  // set_restart_count
    {0xD5, 0, StmtExit::G, run_s_service},  // set_retry_period
    {0xD6, 1, StmtExit::G, run_s_service},  // set_ui_mode
    {0xD7, 0, StmtExit::R1, run_s_service},  // set_user_name_statement
    {0xD8, 0, StmtExit::Y, run_s_service},  // key_translate_statement
    {0xD9, 2, StmtExit::A, run_s_service},  // script_menu_statement_cmd4
    {0xDA, 6, StmtExit::G, run_s_service},  // showdialog_statement
    {0xDB, 3, StmtExit::G, run_s_service},  // add_dialog_control_statement
    {0xDC, 0, StmtExit::A, run_s_service},  // end_dialog_statement
    {0xDD, 1, StmtExit::G, run_s_service},  // push_clause_marker
    {0xDE, 0, StmtExit::G, run_s_service},  // push_clause_marker
    {0xDF, 0, StmtExit::G, run_s_service},  // push_clause_marker
    {0xE0, 0, StmtExit::G, run_s_service},  // push_clause_marker
    {0xE1, 7, StmtExit::W, run_s_service},  // wait_proc_statement
    {0xE2, 0, StmtExit::G, run_s_service},  // push_clause_marker
    {0xE3, 0, StmtExit::G, run_s_service},  // push_short_one
    {0xE4, 1, StmtExit::G, run_s_service},  // print_lines_statement
    {0xE5, 1, StmtExit::G, run_s_service},  // query_table_statement
    {0xE6, 2, StmtExit::A, run_s_service},  // script_menu_statement_cmd3
    {0xE7, 2, StmtExit::A, run_s_service},  // script_menu_default_statement
    {0xE8, 2, StmtExit::A, run_s_service},  // script_menu_at_statement
    {0xE9, 2, StmtExit::A, run_s_service},  // install_program_menu_statement
    {0xEA, 2, StmtExit::A, run_s_service},  // script_menu_statement_cmd5
    {0xEB, 1, StmtExit::A, run_s_service},  // desktop_action_15
    {0xEC, 0, StmtExit::G, run_s_service},  // delay_statement
    {0xED, 2, StmtExit::G, run_s_service},  // sort_statement
    {0xEE, 0, StmtExit::G, run_s_service},  // sound_statement
    {0xEF, 1, StmtExit::G, run_s_service},  // window_style_statement
    {0xF0, 0, StmtExit::Y, run_s_service},  // zir_menu_table_command
    {0xF1, 0, StmtExit::G, run_s_service},  // set_cursor_from_window_statement
    {0xF2, 0, StmtExit::G, run_s_none},  // no handler
    {0xF3, 0, StmtExit::Y, run_s_service},  // typein_statement
    {0xF4, 1, StmtExit::A, run_s_service},  // queue_record_action
    {0xF5, 1, StmtExit::G, run_s_service},  // password_statement
    {0xF6, 1, StmtExit::G, run_s_service},  // push_events_statement
    {0xF7, 3, StmtExit::W, run_s_service},  // wait_statement
    {0xF8, 2, StmtExit::G, run_s_jump_unless},  // cond_jump_if_false
    {0xF9, 0, StmtExit::G, run_s_none},  // no handler
    {0xFA, 15, StmtExit::R, run_s_service},  // zir_window_command
    {0xFB, 0, StmtExit::P, run_s_return},  // return_from_procedure
    {0xFC, 0, StmtExit::G, run_s_service},  // set_keyboard_state_from_dynarray
    {0xFD, 2, StmtExit::G, run_s_service},  // release_statement
    {0xFE, 0, StmtExit::R0, run_s_service},  // play_keystroke_text
    {0xFF, 0, StmtExit::G, run_s_extension},  // extension prefix
};

constexpr StmtRow kExtRows[] = {
    // ext  length (number byte included)
    {0x00, 2, StmtExit::A, run_s_ext_service},  // program_menu_choice_statement
    {0x01, 3, StmtExit::X, run_s_ext_service},  // editor_statement
    {0x02, 2, StmtExit::A, run_s_ext_service},  // replace_fields_action
    {0x03, 2, StmtExit::G, run_s_ext_service},  // extension_noop
    {0x04, 1, StmtExit::G, run_s_none},  // no handler
    {0x05, 1, StmtExit::G, run_s_none},  // no handler
    {0x06, 1, StmtExit::G, run_s_none},  // no handler
    {0x07, 1, StmtExit::G, run_s_none},  // no handler
    {0x08, 2, StmtExit::G, run_s_ext_service},  // prompt_statement
    {0x09, 1, StmtExit::G, run_s_none},  // no handler
    {0x0A, 2, StmtExit::G, run_s_ext_service},  // set_calc_error_text_statement
    {0x0B, 2, StmtExit::G, run_s_ext_service},  // set_colours_from_dynarray
    {0x0C, 3, StmtExit::G, run_s_ext_service},  // key_trap_list_statement
    {0x0D, 2, StmtExit::G, run_s_ext_service},  // table_info_statement
    {0x0E, 2, StmtExit::G, run_s_ext_service},  // assign_by_name_statement
    {0x0F, 2, StmtExit::G, run_s_ext_service},  // set_menu_line_keys_statement
    {0x10, 1, StmtExit::G, run_s_none},  // no handler
    {0x11, 2, StmtExit::A, run_s_ext_service},  // table_action_22
    {0x12, 1, StmtExit::G, run_s_none},  // no handler
    {0x13, 2, StmtExit::G, run_s_ext_service},  // accept_statement
    {0x14, 2, StmtExit::G, run_s_ext_service},  // read_file_into_variable_statement
    {0x15, 2, StmtExit::G, run_s_ext_service},  // write_variable_to_file_statement
    {0x16, 3, StmtExit::G, run_s_ext_service},  // table_to_array_statement
    {0x17, 3, StmtExit::G, run_s_ext_service},  // key_disable_statement
    {0x18, 3, StmtExit::G, run_s_ext_service},  // key_enable_statement
    {0x19, 2, StmtExit::G, run_s_ext_service},  // set_image_highlights_statement
    {0x1A, 2, StmtExit::G, run_s_ext_service},  // zir_sysinfo
    {0x1B, 1, StmtExit::G, run_s_ext_service},  // set_ascii_quote_char_statement
    {0x1C, 1, StmtExit::G, run_s_ext_service},  // set_ascii_separator_statement
    {0x1D, 2, StmtExit::G, run_s_ext_service},  // set_ascii_quote_nonstrings
    {0x1E, 2, StmtExit::G, run_s_ext_service},  // set_zero_fill_flag
    {0x1F, 1, StmtExit::G, run_s_ext_service},  // set_number_picture_statement
    {0x20, 1, StmtExit::G, run_s_ext_service},  // set_date_format_statement
    {0x21, 1, StmtExit::G, run_s_ext_service},  // set_ascii_decimal_point_statement
    {0x22, 2, StmtExit::G, run_s_ext_service},  // set_blankzero
    {0x23, 2, StmtExit::G, run_s_ext_service},  // set_maintained_index_setting
    {0x24, 2, StmtExit::G, run_s_ext_service},  // set_setting_3_or_2
    {0x25, 2, StmtExit::G, run_s_ext_service},  // set_setting_2_or_1
    {0x26, 1, StmtExit::G, run_s_ext_service},  // set_text_setting_80
    {0x27, 2, StmtExit::G, run_s_ext_service},  // set_message_mode
};

static_assert(std::size(kStmtRows) == 256, "one row per statement opcode");
static_assert(std::size(kExtRows) == kExtensionCount, "one row per extension number");
consteval bool rows_in_order(const StmtRow* rows, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (rows[i].op != i) return false;
  return true;
}
static_assert(rows_in_order(kStmtRows, std::size(kStmtRows)), "statement rows in opcode order");
static_assert(rows_in_order(kExtRows, std::size(kExtRows)), "extension rows in number order");

InterpState& ip_state() { return vm_state().interp; }
uint32_t& code_ip() { return vm_state().code.code_ip; }
bool stop_requested() { return sys::system_state().messages.stop_request != 0; }

int apply_exit(StmtExit kind, int answer) {
  switch (kind) {
    case StmtExit::G:
    case StmtExit::J: return kGoOn;
    case StmtExit::Y: return answer ? 0 : kGoOn;
    case StmtExit::A: return answer ? answer : kGoOn;
    case StmtExit::R: return answer;
    case StmtExit::R0: return 0;
    case StmtExit::R1: return 1;
    case StmtExit::P: return answer ? 0 : 1;
    case StmtExit::W: return answer == 0 ? kGoOn : (answer == 2 ? 0 : answer);
    case StmtExit::X: return answer == 0 ? 0 : (answer == 2 ? 2 : kGoOn);
    case StmtExit::Z: return answer == 2 ? 0 : (answer ? answer : kGoOn);
    case StmtExit::K: return answer == 2 ? 1 : (answer ? 0 : kGoOn);
  }
  return kGoOn;
}

bool operands_fit(uint32_t at, uint32_t n) { return uint64_t(at) + 1 + n <= code_limit(); }

// Nothing more of this code can run: the script stops and the desktop takes
// over (run mode 0), or the input loop would meet the same end again.
void abandon_code() {
  code_ip() = code_limit();
  set_run_mode(0);
}

// Damaged code: message 480 and nothing more of this code runs.
int bad_code() {
  vm_message(kMsgBadStatementOpcode);
  abandon_code();
  return 0;
}

const StmtServiceOps* commands() { return ip_state().commands; }

int missing_service() {
  vm_message(kMsgBuiltinNotAvailable);
  return 0;
}

// Runs the service of a row whose n operand bytes start at from.
int call_service(StmtService f, const StmtRow& row, uint8_t op, uint32_t from, uint32_t n) {
  if (uint64_t(from) + n > code_limit()) return bad_code();
  code_ip() = from + n;
  const int answer = f ? f(op, heap_ptr(from), n) : missing_service();
  return apply_exit(row.exit, answer);
}

// No further opcode of the damaged statement runs: on to the next marker,
// where the error road starts, or to the end when no skipper is set.
int run_s_none(uint32_t) {
  vm_message(kMsgBadStatementOpcode);
  if (ip_state().skip_to_statement) ip_state().skip_to_statement();
  else if (!code_skip_to_statement()) abandon_code();
  return 0;
}

int run_s_service(uint32_t at) {
  const uint8_t op = *heap_ptr(at);
  const StmtRow& row = kStmtRows[op];
  const uint32_t n = row.length == kVariableLength ? 1 : row.length;  // FAh: the sub-command
  StmtService f = commands() ? commands()->stmt[op] : nullptr;
  return call_service(f ? f : stmt_core_service(op), row, op, at + 1, n);
}

int run_s_extension(uint32_t at) {
  if (!operands_fit(at, 1)) return bad_code();
  const uint8_t ext = *heap_ptr(at + 1);
  code_ip() = at + 2;
  if (ext >= kExtensionCount) return run_s_none(at);
  return kExtRows[ext].run(at + 1);
}

// at is the extension number's address.
int run_s_ext_service(uint32_t at) {
  const uint8_t ext = *heap_ptr(at);
  const StmtRow& row = kExtRows[ext];
  StmtService f = commands() ? commands()->ext[ext] : nullptr;
  return call_service(f ? f : ext_core_service(ext), row, ext, at + 1, row.length - 1u);
}

int run_s_expression(uint32_t at) {
  if (!operands_fit(at, 2)) return bad_code();
  code_ip() = at + 3;
  set_run_mode(kRunExpression);
  return 0;
}

int run_s_marker(uint32_t at) {
  const uint8_t op = *heap_ptr(at);
  InterpState& s = ip_state();
  s.script_keys = false;
  s.prev_stmt_mark = s.stmt_mark;
  s.stmt_mark = at;
  if (op != 0x1C) {
    if (!operands_fit(at, 7)) return bad_code();
    code_ip() = at + 8;
  }
  const bool own_errorproc = commands() && commands()->call_errorproc;
  if (!stop_requested()) {
    // Without a stop request a marker only tells the debugger its line.
    if (op == 0x1D && s.lines_to_debugger && !own_errorproc) debug_marker_service(at + 1);
    return kGoOn;
  }
  // An evaluation for another subsystem is abandoned here; it puts the
  // error state back itself.
  if (vm_state().end.sync_depth > 0) return 0;
  if (own_errorproc) {
    commands()->call_errorproc();
  } else if (op == 0x1C) {
    (void)call_errorproc();
  } else if (op == 0x1D) {
    debug_marker_service(at + 1);
  } else {
    error_marker_service(at + 1);
  }
  return kGoOn;
}

bool read_distance(uint32_t at, uint16_t* d) {
  if (!operands_fit(at, 2)) return false;
  *d = heap_u16(at + 1);
  code_ip() = at + 3;
  return true;
}

int jump_by(int64_t delta) {
  const int64_t to = int64_t(code_ip()) + delta;
  const CodeBounds b = code_bounds();
  if (to < int64_t(b.start) || to > int64_t(b.limit)) return bad_code();
  code_ip() = static_cast<uint32_t>(to);
  return kGoOn;
}

int run_s_jump_forward(uint32_t at) {
  uint16_t d = 0;
  return read_distance(at, &d) ? jump_by(d) : bad_code();
}

int run_s_jump_back(uint32_t at) {
  uint16_t d = 0;
  return read_distance(at, &d) ? jump_by(-int64_t(d)) : bad_code();
}

int run_s_jump_if(uint32_t at) {
  uint16_t d = 0;
  if (!read_distance(at, &d)) return bad_code();
  const int16_t want = *heap_ptr(at) == 0x83 ? 0 : 1;
  return ip_state().cond_flag == want ? jump_by(d) : kGoOn;
}

int run_s_invert(uint32_t) {
  int16_t& f = ip_state().cond_flag;
  f = f == 1 ? 0 : 1;
  return kGoOn;
}

// cond_flag -1: the condition is the logical the expression half left.
int run_s_jump_unless(uint32_t at) {
  uint16_t d = 0;
  if (!read_distance(at, &d)) return bad_code();
  int16_t& f = ip_state().cond_flag;
  bool jump = false;
  if (f == -1) {
    ValueCell c{};
    if (pop_logical_arg(&c) != 0) return kGoOn;  // the marker takes the error road
    jump = cell_get<int16_t>(c) == 0;
  } else {
    jump = f == 0;
    f = -1;
  }
  return jump ? jump_by(d) : kGoOn;
}

// A slot (a name or a text: a count byte, then the bytes; a number, short,
// date or logical: its fixed bytes) that lies inside the code is measured
// here, since nearly every assignment and comparison loads one; every fault
// goes by the general rule.
bool slot_fits(const CodeBounds& b, uint32_t at, size_t* len) {
  if (at >= b.start && uint64_t(at) + 2 < b.limit) {
    const uint8_t type = *heap_ptr(at + 1) & 0x1F;
    const size_t n = 1 + size_t(*heap_ptr(at + 2));
    if ((type == kTypeVarRef || type == kTypeText) && n <= b.limit - (at + 2)) {
      *len = 1 + n;
      return true;
    }
    if (const int fixed = slot_fixed_value_bytes(type); fixed >= 0 && size_t(fixed) <= b.limit - (at + 2)) {
      *len = 1 + size_t(fixed);
      return true;
    }
  }
  const std::span<const uint8_t> code{heap_ptr(b.start), b.limit - b.start};
  return operand_slot_length(code, at + 1 - b.start, len).ok();
}

int run_s_slot(uint32_t at) {
  const CodeBounds b = code_bounds();
  size_t len = 0;
  if (!slot_fits(b, at, &len)) return bad_code();
  const uint8_t selector = *heap_ptr(at + 1);
  const uint8_t slot = selector >> 5;
  const uint8_t type = selector & 0x1F;
  InterpState& s = ip_state();
  s.slot_types[slot] = type;
  // A counted value's slot points at its text, past the count byte.
  s.slot_values[slot] = at + 2 + ((type == kTypeText || type == kTypeVarRef) ? 1 : 0);
  code_ip() = at + 1 + static_cast<uint32_t>(len);
  return kGoOn;
}

int run_s_assign(uint32_t at) {
  if (!operands_fit(at, 1)) return bad_code();
  code_ip() = at + 2;
  (void)assign_value(*heap_ptr(at + 1));
  return kGoOn;
}

// Library commands do nothing at run time but drop their arguments.
int run_s_library(uint32_t at) {
  if (!operands_fit(at, 2)) return bad_code();
  const uint8_t command = *heap_ptr(at + 1);
  const uint8_t count = *heap_ptr(at + 2);
  code_ip() = at + 3;
  enum : uint8_t { kWriteLib, kCreateLib, kInfoLib, kConvertLib, kSetSwap, kReadLib, kSetKey };
  int drop = 1;
  switch (command) {
    case kWriteLib:
    case kReadLib: drop += count; break;
    case kCreateLib: drop += count != 0; break;
    case kConvertLib: drop += 1; break;
    case kSetKey: drop += count == 1; break;
    default: break;
  }
  for (int i = 0; i < drop && value_depth() > 0; ++i) value_drop();
  return kGoOn;
}

int run_s_call(uint32_t at) {
  uint8_t count = 0;
  uint16_t proc = 0;
  if (!count_and_number(at, &count, &proc)) return bad_code();
  (void)call_into_procedure(kFrameCall, count, kRunStatements, proc);
  return kGoOn;
}

int run_s_external_udf(uint32_t at) {
  uint8_t count = 0;
  uint16_t number = 0;
  if (!count_and_number(at, &count, &number)) return bad_code();
  const StmtServiceOps* s = commands();
  (s && s->external_udf) ? s->external_udf(count, number, false) : call_external_udf(count, number, false);
  return kGoOn;
}

int run_s_enter(uint32_t at) {
  if (!operands_fit(at, 4)) return bad_code();
  const uint8_t* b = heap_ptr(at + 1);
  code_ip() = at + 5;
  (void)procedure_enter(b[0], b[1], b[2], b[3] != 0);
  return kGoOn;
}

// The return position, procedure and run mode come from the frame the return
// pops; code is reloaded, since it may have been unloaded meanwhile.
int run_s_return(uint32_t at) {
  const uint8_t op = *heap_ptr(at);
  bool with_value = false;
  if (op == 0xBD) {
    if (!operands_fit(at, 1)) return bad_code();
    with_value = *heap_ptr(at + 1) != 0;
    code_ip() = at + 2;
  }
  // A failed return has no marker after it, so the error road starts here,
  // with the RETURN as the failing statement and the code after it as the
  // place to go on: resuming at the RETURN's own marker would fail again.
  const auto error_road_here = [] {
    InterpState& s = ip_state();
    s.prev_stmt_mark = s.stmt_mark;
    s.stmt_mark = code_ip();
    (void)call_errorproc();
    return kGoOn;
  };
  // Its expression failed: what the stack holds is not its value.
  if (stop_requested()) return error_road_here();
  int frame = vm_state().stack.frame_top;
  uint8_t head[10] = {}, record[kCallFrameSize] = {};
  if (frame >= 0) frame_copy(frame, head, record);
  // The last return ends the program through the canned sequence.
  const int ended = return_from_procedure(with_value);
  if (ended == 2) return kGoOn;
  if (ended != 0) return error_road_here();
  uint32_t back = 0;
  bool retry = false;
  if (head[0] == kFrameErrorProc && !errorproc_returned(&retry)) return kGoOn;
  if (head[0] == kFrameExecute || head[0] == kFrameSnippet) snippet_frame_returned();
  uint16_t proc = 0;
  std::memcpy(&back, record + (retry ? kFrameExtra : 0), 4);
  std::memcpy(&proc, record + 4, 2);
  if (proc != kNoProcedure) {
    if (procedure_load(proc) != 0) return 1;
    back += code_start();
  } else {
    // Back into code outside the procedures (a snippet): absolute, used in place.
    vm_state().code.cur_proc = kNoProcedure;
    vm_state().stack.literals_in_place = true;
  }
  code_ip() = back;
  set_run_mode(record[11]);
  return 0;
}

}  // namespace

void stmt_set_service_ops(const StmtServiceOps* ops) { ip_state().commands = ops; }

uint8_t stmt_operand_length(uint8_t op) { return kStmtRows[op].length; }
uint8_t ext_operand_length(uint8_t ext) { return ext < kExtensionCount ? kExtRows[ext].length : 1; }
StmtExit stmt_opcode_exit(uint8_t op) { return kStmtRows[op].exit; }
StmtExit ext_opcode_exit(uint8_t ext) { return ext < kExtensionCount ? kExtRows[ext].exit : StmtExit::G; }
bool stmt_opcode_handled(uint8_t op) { return kStmtRows[op].run != run_s_none; }
bool ext_opcode_handled(uint8_t ext) { return ext < kExtensionCount && kExtRows[ext].run != run_s_none; }

int run_statement_code() {
  InterpState& s = ip_state();
  for (;;) {
    // An end request (SIGTERM, SIGHUP) ends the run here too, so a script
    // that loops without reading a key still ends in order.
    sys::end_if_asked();
    const uint32_t at = code_ip();
    if (at >= code_limit()) return bad_code();
    if (s.step_budget && --s.step_budget == 0) {
      abandon_code();
      return 0;
    }
    if (run_decoded_ops()) continue;
    code_ip() = at + 1;
    const int answer = kStmtRows[*heap_ptr(at)].run(at);
    if (answer != kGoOn) return answer;
  }
}

}  // namespace vm
