// vm/expr_opcodes.cpp: the expression opcode table, one row per opcode byte.
// The opcode numbers are part of the compiled-code format: never renumber.
//
// Inline operands (little-endian, right after the opcode):
//   01h-15h    value forms, measured as written atop vm/operands.cpp
//   20h, 21h   u16 distance to the end of the AND/OR chain
//   3Bh, 84h   u16 forward distance, counted from the end of the operand
//   3Ch, F2h   byte argument count, u16 procedure or function number
//   3Eh, 3Fh   byte accumulator or calculated-field number
//   E3h        byte field-reference form (0: the value's own type)
//   ACh, D9h, ECh, EDh   byte argument count (attribute bit 7)
#include <iterator>

#include "vm/expr_internal.h"

namespace vm {

namespace {

constexpr ExprRow kExprRows[] = {
    // op   attrs operands exit            handler
    {0x00, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x01, 0, 0, ExprExit::Loop, run_short_string},  // short string
    {0x02, 0, 0, ExprExit::Loop, run_long_string},  // long string
    {0x03, 0, 0, ExprExit::Loop, run_short},  // short
    {0x04, 0, 0, ExprExit::Loop, run_number},  // number
    {0x05, 0, 0, ExprExit::Loop, run_date},  // date
    {0x06, 0, 0, ExprExit::Loop, run_true},  // TRUE
    {0x07, 0, 0, ExprExit::Loop, run_false},  // FALSE
    {0x08, 0, 0, ExprExit::Loop, run_variable_ref},  // variable reference
    {0x09, 0, 0, ExprExit::Loop, run_element_ref},  // element reference
    {0x0A, 0, 0, ExprExit::Loop, run_field_value},  // field value, form 10
    {0x0B, 0, 0, ExprExit::Loop, run_field_value},  // field value, form 11
    {0x0C, 0, 0, ExprExit::Loop, run_field_value},  // field value, form 12
    {0x0D, 0, 0, ExprExit::Loop, run_field_value},  // field value, form 13
    {0x0E, 0, 0, ExprExit::Loop, run_field_value},  // field value, form 14
    {0x0F, 0, 0, ExprExit::Loop, run_field_value},  // field value, form 15
    {0x10, 0, 0, ExprExit::Loop, run_field_value},  // field value, form 16
    {0x11, 0, 0, ExprExit::Loop, run_field_value},  // field value, form 17
    {0x12, 0, 0, ExprExit::Loop, run_field_value},  // field value, form 18
    {0x13, 0, 0, ExprExit::Loop, run_field_value},  // field value, form 19
    {0x14, 0, 0, ExprExit::Loop, run_field_value},  // field value, form 20
    {0x15, 0, 0, ExprExit::Loop, run_field_value},  // field value, form 21
    {0x16, 0, 0, ExprExit::Loop, run_arithmetic},  // +
    {0x17, 0, 0, ExprExit::Loop, run_arithmetic},  // -
    {0x18, 0, 0, ExprExit::Loop, run_arithmetic},  // *
    {0x19, 0, 0, ExprExit::Loop, run_arithmetic},  // /
    {0x1A, 0, 0, ExprExit::Loop, run_compare},  // comparison >
    {0x1B, 0, 0, ExprExit::Loop, run_compare},  // comparison >=
    {0x1C, 0, 0, ExprExit::Loop, run_compare},  // comparison <
    {0x1D, 0, 0, ExprExit::Loop, run_compare},  // comparison <=
    {0x1E, 0, 0, ExprExit::Loop, run_compare},  // comparison =
    {0x1F, 0, 0, ExprExit::Loop, run_compare},  // comparison <>
    {0x20, 0, 2, ExprExit::Loop, run_and},  // AND, distance
    {0x21, 0, 2, ExprExit::Loop, run_or},  // OR, distance
    {0x22, 0, 0, ExprExit::Loop, run_not},  // NOT
    {0x23, 0, 0, ExprExit::Loop, run_negate},  // unary minus
    {0x24, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x25, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x26, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x27, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x28, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x29, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x2A, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x2B, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x2C, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x2D, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x2E, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x2F, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x30, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x31, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x32, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x33, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x34, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x35, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x36, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x37, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x38, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x39, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x3A, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0x3B, 0, 2, ExprExit::Loop, run_jump},  // jump forward
    {0x3C, 0, 3, ExprExit::Call, run_user_function},  // user function: count, procedure
    {0x3D, 0, 0, ExprExit::Leave, run_end},  // end of expression
    {0x3E, 0, 1, ExprExit::Loop, run_report_summary},  // report summary accumulator
    {0x3F, 0, 1, ExprExit::Loop, run_calc_field},  // calculated field
    {0x40, 1, 0, ExprExit::Loop, run_builtin},  // ABS builtin_abs
    {0x41, 1, 0, ExprExit::Loop, run_builtin},  // ACOS builtin_acos
    {0x42, 1, 0, ExprExit::Loop, run_builtin},  // ARRAYSIZE builtin_arraysize
    {0x43, 1, 0, ExprExit::Loop, run_builtin},  // ASC builtin_asc
    {0x44, 1, 0, ExprExit::Loop, run_builtin},  // ASIN builtin_asin
    {0x45, 1, 0, ExprExit::Loop, run_builtin},  // ATAN builtin_atan
    {0x46, 2, 0, ExprExit::Loop, run_builtin},  // ATAN2 builtin_atan2
    {0x47, 0, 0, ExprExit::Loop, run_builtin},  // ATFIRST builtin_atfirst
    {0x48, 0, 0, ExprExit::Loop, run_builtin},  // ATLAST builtin_atlast
    {0x49, 0, 0, ExprExit::Loop, run_builtin},  // BANDINFO builtin_bandinfo
    {0x4A, 0, 0, ExprExit::Loop, run_builtin},  // BLANKDATE builtin_blankdate
    {0x4B, 0, 0, ExprExit::Loop, run_builtin},  // BLANKNUM builtin_blanknum
    {0x4C, 0, 0, ExprExit::Loop, run_builtin},  // builtin_refused_642
    {0x4D, 0, 0, ExprExit::Loop, run_builtin},  // BOT builtin_bot
    {0x4E, 2, 0, ExprExit::Loop, run_builtin},  // CAVERAGE builtin_caverage
    {0x4F, 2, 0, ExprExit::Loop, run_builtin},  // CCOUNT builtin_ccount
    {0x50, 0, 0, ExprExit::Loop, run_builtin},  // CHARWAITING builtin_charwaiting
    {0x51, 0, 0, ExprExit::Loop, run_builtin},  // CHECKMARKSTATUS builtin_checkmarkstatus
    {0x52, 1, 0, ExprExit::Loop, run_builtin},  // CHR builtin_chr
    {0x53, 2, 0, ExprExit::Loop, run_builtin},  // CMAX builtin_cmax
    {0x54, 2, 0, ExprExit::Loop, run_builtin},  // CMIN builtin_cmin
    {0x55, 3, 0, ExprExit::Loop, run_builtin},  // CNPV builtin_cnpv
    {0x56, 0, 0, ExprExit::Loop, run_builtin},  // COL builtin_col
    {0x57, 0, 0, ExprExit::Loop, run_builtin},  // COLNO builtin_colno
    {0x58, 1, 0, ExprExit::Loop, run_builtin},  // COS builtin_cos
    {0x59, 2, 0, ExprExit::Loop, run_builtin},  // CSTD builtin_cstd
    {0x5A, 2, 0, ExprExit::Loop, run_builtin},  // CSUM builtin_csum
    {0x5B, 0, 0, ExprExit::Loop, run_error_stub},  // CURSORCHAR builtin_error_stub
    {0x5C, 0, 0, ExprExit::Loop, run_error_stub},  // CURSORLINE builtin_error_stub
    {0x5D, 2, 0, ExprExit::Loop, run_builtin},  // CVAR builtin_cvar
    {0x5E, 1, 0, ExprExit::Loop, run_builtin},  // DATEVAL builtin_dateval
    {0x5F, 1, 0, ExprExit::Loop, run_builtin},  // DAY builtin_day
    {0x60, 0, 0, ExprExit::Loop, run_builtin},  // DIRECTORY builtin_directory
    {0x61, 1, 0, ExprExit::Loop, run_builtin},  // DIREXISTS builtin_direxists
    {0x62, 1, 0, ExprExit::Loop, run_builtin},  // DOW builtin_dow
    {0x63, 1, 0, ExprExit::Loop, run_builtin},  // DRIVESPACE builtin_drivespace
    {0x64, 1, 0, ExprExit::Loop, run_builtin},  // DRIVESTATUS builtin_drivestatus
    {0x65, 1, 0, ExprExit::Loop, run_builtin},  // builtin_dynarraysize
    {0x66, 0, 0, ExprExit::Loop, run_builtin},  // EOT builtin_eot
    {0x67, 0, 0, ExprExit::Loop, run_builtin},  // ERRORCODE builtin_errorcode
    {0x68, 0, 0, ExprExit::Loop, run_builtin},  // ERRORMESSAGE builtin_errormessage
    {0x69, 0, 0, ExprExit::Loop, run_builtin},  // ERRORUSER builtin_erroruser
    {0x6A, 1, 0, ExprExit::Loop, run_builtin},  // EXP builtin_exp
    {0x6B, 2, 0, ExprExit::Loop, run_builtin},  // builtin_table_rights_letter
    {0x6C, 0, 0, ExprExit::Loop, run_builtin},  // builtin_current_field_name
    {0x6D, 0, 0, ExprExit::Loop, run_builtin},  // builtin_refused_16
    {0x6E, 2, 0, ExprExit::Loop, run_builtin},  // FIELDNO builtin_fieldno
    {0x6F, 3, 0, ExprExit::Loop, run_builtin},  // FIELDRIGHTS builtin_fieldrights
    {0x70, 0, 0, ExprExit::Loop, run_builtin},  // FIELDTYPE builtin_fieldtype
    {0x71, 0, 0, ExprExit::Loop, run_builtin},  // FIELDSTR builtin_fieldstr
    {0x72, 1, 0, ExprExit::Loop, run_builtin},  // FILESIZE builtin_filesize
    {0x73, 1, 0, ExprExit::Loop, run_builtin},  // builtin_table_version
    {0x74, 2, 0, ExprExit::Loop, run_builtin},  // FILL builtin_fill
    {0x75, 0, 0, ExprExit::Loop, run_builtin},  // FORM builtin_form
    {0x76, 2, 0, ExprExit::Loop, run_builtin},  // FORMAT builtin_format
    {0x77, 1, 0, ExprExit::Loop, run_builtin},  // FORMTYPE builtin_formtype
    {0x78, 3, 0, ExprExit::Loop, run_builtin},  // FV builtin_fv
    {0x79, 0, 0, ExprExit::Loop, run_builtin},  // builtin_current_window_number
    {0x7A, 0, 0, ExprExit::Mode8, run_getchar},  // GETCHAR builtin_getchar
    {0x7B, 1, 0, ExprExit::Loop, run_builtin},  // builtin_table_family_size
    {0x7C, 1, 0, ExprExit::Loop, run_builtin},  // builtin_full_file_name
    {0x7D, 1, 0, ExprExit::Loop, run_builtin},  // builtin_table_on_desktop
    {0x7E, 0, 0, ExprExit::Loop, run_builtin},  // builtin_top_window_number
    {0x7F, 0, 0, ExprExit::Loop, run_builtin},  // GRAPHTYPE builtin_graphtype
    {0x80, 1, 0, ExprExit::Loop, run_builtin},  // builtin_procedure_exists
    {0x81, 1, 0, ExprExit::Loop, run_builtin},  // builtin_is_blank_text
    {0x82, 0, 0, ExprExit::Loop, run_builtin},  // HELPMODE builtin_helpmode
    {0x83, 1, 0, ExprExit::Loop, run_builtin},  // builtin_key_name
    {0x84, 3, 2, ExprExit::Loop, run_condition_jump},  // pop_condition_jump
    {0x85, 0, 0, ExprExit::Loop, run_builtin},  // IMAGECAVERAGE builtin_imagecaverage
    {0x86, 0, 0, ExprExit::Loop, run_builtin},  // IMAGECCOUNT builtin_imageccount
    {0x87, 0, 0, ExprExit::Loop, run_builtin},  // IMAGECMAX builtin_imagecmax
    {0x88, 0, 0, ExprExit::Loop, run_builtin},  // IMAGECMIN builtin_imagecmin
    {0x89, 0, 0, ExprExit::Loop, run_builtin},  // IMAGECSUM builtin_imagecsum
    {0x8A, 0, 0, ExprExit::Loop, run_builtin},  // IMAGENO builtin_imageno
    {0x8B, 0, 0, ExprExit::Loop, run_builtin},  // IMAGETYPE builtin_imagetype
    {0x8C, 1, 0, ExprExit::Loop, run_builtin},  // INT builtin_int
    {0x8D, 1, 0, ExprExit::Loop, run_builtin},  // builtin_trim_leading
    {0x8E, 1, 0, ExprExit::Loop, run_builtin},  // ISASSIGNED builtin_isassigned
    {0x8F, 1, 0, ExprExit::Loop, run_builtin},  // ISBLANK builtin_isblank
    {0x90, 0, 0, ExprExit::Loop, run_builtin},  // ISBLANKZERO builtin_isblankzero
    {0x91, 1, 0, ExprExit::Loop, run_builtin},  // ISEMPTY builtin_isempty
    {0x92, 1, 0, ExprExit::Loop, run_builtin},  // ISENCRYPTED builtin_isencrypted
    {0x93, 0, 0, ExprExit::Loop, run_builtin},  // ISFIELDVIEW builtin_isfieldview
    {0x94, 1, 0, ExprExit::Loop, run_builtin},  // ISFILE builtin_isfile
    {0x95, 0, 0, ExprExit::Loop, run_builtin},  // ISFORMVIEW builtin_isformview
    {0x96, 0, 0, ExprExit::Loop, run_builtin},  // builtin_current_form_image
    {0x97, 0, 0, ExprExit::Loop, run_builtin},  // INSERTMODE builtin_insertmode
    {0x98, 1, 0, ExprExit::Loop, run_builtin},  // builtin_escape_text
    {0x99, 1, 0, ExprExit::Loop, run_builtin},  // builtin_relative_file_name
    {0x9A, 0, 0, ExprExit::Loop, run_builtin},  // ISLINKLOCKED builtin_islinklocked
    {0x9B, 2, 0, ExprExit::Loop, run_builtin},  // builtin_is_table_password
    {0x9C, 2, 0, ExprExit::Loop, run_builtin},  // ISMULTIFORM builtin_ismultiform
    {0x9D, 2, 0, ExprExit::Loop, run_builtin},  // ISMULTIREPORT builtin_ismultireport
    {0x9E, 0, 0, ExprExit::Loop, run_push_true},  // ISRUNTIME push_true
    {0x9F, 1, 0, ExprExit::Loop, run_builtin},  // ISSHARED builtin_isshared
    {0xA0, 1, 0, ExprExit::Loop, run_builtin},  // ISTABLE builtin_istable
    {0xA1, 0, 0, ExprExit::Loop, run_builtin},  // ISVALID builtin_isvalid
    {0xA2, 1, 0, ExprExit::Loop, run_builtin},  // builtin_is_window
    {0xA3, 1, 0, ExprExit::Loop, run_builtin},  // builtin_trim_trailing
    {0xA4, 1, 0, ExprExit::Loop, run_builtin},  // builtin_trim_both
    {0xA5, 0, 0, ExprExit::Loop, run_push_false},  // push_false
    {0xA6, 1, 0, ExprExit::Loop, run_builtin},  // LEN builtin_len
    {0xA7, 0, 0, ExprExit::Loop, run_builtin},  // LINKTYPE builtin_linktype
    {0xA8, 1, 0, ExprExit::Loop, run_builtin},  // LN builtin_ln
    {0xA9, 2, 0, ExprExit::Loop, run_builtin},  // LOCKSTATUS builtin_lockstatus
    {0xAA, 1, 0, ExprExit::Loop, run_builtin},  // LOG builtin_log
    {0xAB, 1, 0, ExprExit::Loop, run_builtin},  // LOWER builtin_lower
    {0xAC, 0x82, 1, ExprExit::Loop, run_builtin},  // MATCH builtin_match
    {0xAD, 1, 0, ExprExit::Loop, run_drop_push_false},  // drop_push_false
    {0xAE, 2, 0, ExprExit::Loop, run_builtin},  // MAX builtin_max
    {0xAF, 0, 0, ExprExit::Loop, run_builtin},  // MEMLEFT builtin_memleft
    {0xB0, 0, 0, ExprExit::Loop, run_builtin},  // MENUCHOICE builtin_menuchoice
    {0xB1, 0, 0, ExprExit::Loop, run_builtin},  // builtin_dialog_control_text
    {0xB2, 2, 0, ExprExit::Loop, run_builtin},  // MIN builtin_min
    {0xB3, 2, 0, ExprExit::Loop, run_builtin},  // MOD builtin_mod
    {0xB4, 0, 0, ExprExit::Loop, run_builtin},  // MONITOR builtin_monitor
    {0xB5, 1, 0, ExprExit::Loop, run_builtin},  // MONTH builtin_month
    {0xB6, 1, 0, ExprExit::Loop, run_builtin},  // MOY builtin_moy
    {0xB7, 0, 0, ExprExit::Loop, run_builtin},  // NETTYPE builtin_nettype
    {0xB8, 1, 0, ExprExit::Loop, run_builtin},  // NFIELDS builtin_nfields
    {0xB9, 0, 0, ExprExit::Loop, run_builtin},  // NIMAGERECORDS builtin_nimagerecords
    {0xBA, 0, 0, ExprExit::Loop, run_builtin},  // NIMAGES builtin_nimages
    {0xBB, 1, 0, ExprExit::Loop, run_builtin},  // NKEYFIELDS builtin_nkeyfields
    {0xBC, 0, 0, ExprExit::Loop, run_builtin},  // NPAGES builtin_npages
    {0xBD, 1, 0, ExprExit::Loop, run_builtin},  // NRECORDS builtin_nrecords
    {0xBE, 0, 0, ExprExit::Loop, run_builtin},  // NROWS builtin_nrows
    {0xBF, 1, 0, ExprExit::Loop, run_builtin},  // NUMVAL builtin_numval
    {0xC0, 0, 0, ExprExit::Loop, run_builtin},  // PAGENO builtin_pageno
    {0xC1, 0, 0, ExprExit::Loop, run_error_stub},  // PAGEWIDTH builtin_error_stub
    {0xC2, 0, 0, ExprExit::Loop, run_builtin},  // PI builtin_pi
    {0xC3, 3, 0, ExprExit::Loop, run_builtin},  // PMT builtin_pmt
    {0xC4, 2, 0, ExprExit::Loop, run_builtin},  // POW builtin_pow
    {0xC5, 0, 0, ExprExit::Loop, run_builtin},  // PRINTERSTATUS builtin_printerstatus
    {0xC6, 0, 0, ExprExit::Loop, run_builtin},  // PRIVDIR builtin_privdir
    {0xC7, 3, 0, ExprExit::Loop, run_builtin},  // PV builtin_pv
    {0xC8, 0, 0, ExprExit::Loop, run_builtin},  // QUERYORDER builtin_queryorder
    {0xC9, 0, 0, ExprExit::Loop, run_builtin},  // RAND builtin_rand
    {0xCA, 0, 0, ExprExit::Loop, run_builtin},  // RECNO builtin_recno
    {0xCB, 1, 0, ExprExit::Loop, run_builtin},  // RECORDSTATUS builtin_recordstatus
    {0xCC, 0, 0, ExprExit::Loop, run_builtin},  // RETRYPERIOD builtin_retryperiod
    {0xCD, 0, 0, ExprExit::Loop, run_builtin},  // RMEMLEFT builtin_rmemleft
    {0xCE, 2, 0, ExprExit::Loop, run_builtin},  // ROUND builtin_round
    {0xCF, 0, 0, ExprExit::Loop, run_builtin},  // ROW builtin_row
    {0xD0, 0, 0, ExprExit::Loop, run_builtin},  // ROWNO builtin_rowno
    {0xD1, 0, 0, ExprExit::Loop, run_builtin},  // SDIR builtin_sdir
    {0xD2, 2, 0, ExprExit::Loop, run_builtin},  // SEARCH builtin_search
    {0xD3, 2, 0, ExprExit::Loop, run_builtin},  // builtin_text_until_char
    {0xD4, 3, 0, ExprExit::Loop, run_builtin},  // builtin_search_from
    {0xD5, 1, 0, ExprExit::Loop, run_builtin},  // SIN builtin_sin
    {0xD6, 0, 0, ExprExit::Loop, run_builtin},  // SORTORDER builtin_sortorder
    {0xD7, 1, 0, ExprExit::Loop, run_builtin},  // SPACES builtin_spaces
    {0xD8, 1, 0, ExprExit::Loop, run_builtin},  // SQRT builtin_sqrt
    {0xD9, 0x81, 1, ExprExit::Loop, run_builtin},  // STRVAL builtin_strval_list
    {0xDA, 3, 0, ExprExit::Loop, run_builtin},  // SUBSTR builtin_substr
    {0xDB, 1, 0, ExprExit::Loop, run_builtin},  // SYSCOLOR builtin_syscolor
    {0xDC, 0, 0, ExprExit::Loop, run_builtin},  // SYSMODE builtin_sysmode
    {0xDD, 0, 0, ExprExit::Loop, run_builtin},  // TABLE builtin_table
    {0xDE, 2, 0, ExprExit::Loop, run_builtin},  // TABLERIGHTS builtin_tablerights
    {0xDF, 1, 0, ExprExit::Loop, run_builtin},  // TAN builtin_tan
    {0xE0, 0, 0, ExprExit::Loop, run_builtin},  // builtin_time_ms
    {0xE1, 0, 0, ExprExit::Loop, run_builtin},  // TIME builtin_time
    {0xE2, 0, 0, ExprExit::Loop, run_push_today},  // TODAY push_today
    {0xE3, 1, 1, ExprExit::Loop, run_type_of},  // TYPE builtin_type
    {0xE4, 1, 0, ExprExit::Loop, run_builtin},  // UPPER builtin_upper
    {0xE5, 1, 0, ExprExit::Loop, run_builtin},  // builtin_date_text
    {0xE6, 0, 0, ExprExit::Loop, run_builtin},  // USERNAME builtin_username
    {0xE7, 0, 0, ExprExit::Loop, run_builtin},  // VERSION builtin_version
    {0xE8, 0, 0, ExprExit::Loop, run_builtin},  // WINDOW builtin_message_text
    {0xE9, 2, 0, ExprExit::Loop, run_builtin},  // builtin_window_at
    {0xEA, 1, 0, ExprExit::Loop, run_builtin},  // YEAR builtin_year
    {0xEB, 1, 0, ExprExit::Loop, run_builtin},  // builtin_window_kind
    {0xEC, 0x91, 1, ExprExit::Dialog, run_dialog_value},  // dialog_control_value
    {0xED, 0x91, 1, ExprExit::Loop, run_builtin},  // push_reference_by_name
    {0xEE, 1, 0, ExprExit::Loop, run_identity},  // builtin_identity
    {0xEF, 0, 0, ExprExit::Loop, run_builtin},  // builtin_current_index_name
    {0xF0, 1, 0, ExprExit::Loop, run_identity},  // builtin_identity
    {0xF1, 0, 0, ExprExit::Loop, run_push_true},  // push_true
    {0xF2, 0, 3, ExprExit::Loop, run_external_udf},  // external function: count, number
    {0xF3, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0xF4, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0xF5, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0xF6, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0xF7, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0xF8, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0xF9, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0xFA, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0xFB, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0xFC, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0xFD, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0xFE, 0, 0, ExprExit::Stop, run_invalid},  // invalid
    {0xFF, 0, 0, ExprExit::Stop, run_invalid},  // invalid
};

static_assert(std::size(kExprRows) == 256, "one row per opcode byte");
consteval bool rows_in_order() {
  for (size_t i = 0; i < std::size(kExprRows); ++i)
    if (kExprRows[i].op != i) return false;
  return true;
}
static_assert(rows_in_order(), "rows in opcode order");
consteval bool counted_rows_carry_their_count() {
  for (const ExprRow& r : kExprRows)
    if ((r.attrs & kAttrVariable) && r.operand_bytes != 1) return false;
  return true;
}
static_assert(counted_rows_carry_their_count(), "a variable count is one operand byte");

}  // namespace

const ExprRow& expr_row(uint8_t op) { return kExprRows[op]; }
uint8_t expr_opcode_attrs(uint8_t op) { return kExprRows[op].attrs; }
uint8_t expr_operand_bytes(uint8_t op) { return kExprRows[op].operand_bytes; }
ExprExit expr_opcode_exit(uint8_t op) { return kExprRows[op].exit; }
bool expr_opcode_valid(uint8_t op) { return kExprRows[op].run != run_invalid; }

}  // namespace vm
