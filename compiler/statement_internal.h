// compiler/statement_internal.h: what the statement compiler's handlers share:
// the numbers of the reserved words they read (spelled in
// resources/src/reserved.tsv; the numbers are fixed by the compiled
// statements and never change) and the handlers that live in files of
// their own.
#pragma once
#include <cstdint>

#include "compiler/compile.h"

namespace compiler {

namespace w {
// Gives handlers names for the reserved words they test and declares the handlers the statement
// table calls. A handler passes a word number to helpers such as take_word or expect_word, which
// compare the current token with that word's text. The number after each handler is its table
// entry; from 61 on, entries are reached by adding the keyword record's opcode to 61. ALL has
// number 0, so 0 is a real word and cannot mean that no word was found.
constexpr int kAll = 0;
constexpr int kAppend = 1;
constexpr int kAttribute = 2;
// One of the five words parse_word_choice tries, in the order 141, 142, 2, 4, 143; an expression
// follows number 2 alone.
constexpr int kNormal = 4;
constexpr int kBy = 6;
constexpr int kBinary = 8;
constexpr int kBorder = 9;
constexpr int kBoth = 10;
constexpr int kCentered = 12;
constexpr int kClick = 13;
constexpr int kClose = 14;
constexpr int kClosed = 15;
constexpr int kFull = 17;
constexpr int kCreate = 18;
constexpr int kLocal = 19;
constexpr int kCurrent = 20;
constexpr int kDescending = 21;
constexpr int kDefault = 22;
constexpr int kDetail = 23;
constexpr int kDisabled = 24;
constexpr int kDouble = 25;
constexpr int kDoubleClick = 26;
constexpr int kDrag = 28;
constexpr int kEndDialog = 29;
constexpr int kExtract = 32;
// A different word from kFields (193): stmt_highlight asks for this one, stmt_table_info for the
// plural. The same care applies to kKey and kKeys, kFile and kFiles, kForm and kForms, kTable and
// kTables.
constexpr int kField = 34;
constexpr int kFile = 35;
constexpr int kFill = 36;
constexpr int kFind = 37;
constexpr int kExit = 38;
constexpr int kFloating = 40;
constexpr int kFor = 41;
constexpr int kForm = 42;
constexpr int kFrom = 43;
constexpr int kGetAttributes = 44;
constexpr int kGoto = 45;
constexpr int kHandle = 46;
constexpr int kHide = 47;
constexpr int kHeight = 48;
constexpr int kIdle = 49;
constexpr int kImage = 50;
constexpr int kImmediate = 52;
constexpr int kIn = 53;
constexpr int kUsing = 54;
constexpr int kIndex = 55;
constexpr int kInfo = 56;
constexpr int kInsert = 57;
constexpr int kKey = 58;
// One word of its own, not KEY followed by TO: a handler takes it with a single take_word and
// still expects the separate word TO later.
constexpr int kKeyTo = 59;
constexpr int kLast = 60;
constexpr int kNoRefresh = 61;
constexpr int kLeft = 62;
constexpr int kLike = 63;
constexpr int kLine = 64;
constexpr int kList = 65;
constexpr int kMaintained = 67;
constexpr int kMax = 69;
constexpr int kMaximize = 70;
constexpr int kMessage = 71;
constexpr int kMin = 74;
// The list is not strictly sorted, as 79 stands before 75 here. Search for the number before
// adding a word, since two names with one number would compile and match the same text.
constexpr int kNoExt = 79;
constexpr int kMouse = 75;
constexpr int kMove = 76;
constexpr int kNext = 77;
constexpr int kNew = 78;
constexpr int kNetwork = 84;
// parse_on_off turns OFF and ON into 0 and 1; those values, not 85 and 86, are what
// stmt_calc_error and stmt_setting_on_off write.
constexpr int kOff = 85;
constexpr int kOn = 86;
constexpr int kOpen = 87;
constexpr int kValue = 88;
constexpr int kPosition = 91;
constexpr int kPattern = 92;
constexpr int kPrivate = 94;
constexpr int kProc = 95;
constexpr int kVars = 96;
constexpr int kPrompt = 97;
constexpr int kRead = 98;
constexpr int kRecord = 100;
constexpr int kReplace = 101;
constexpr int kReport = 102;
constexpr int kResize = 104;
constexpr int kRight = 106;
constexpr int kSelect = 107;
constexpr int kSetAttributes = 108;
constexpr int kShow = 109;
constexpr int kSingle = 110;
constexpr int kAs = 111;
constexpr int kStep = 115;
constexpr int kTable = 116;
constexpr int kThen = 118;
constexpr int kTo = 119;
constexpr int kTrigger = 120;
constexpr int kUntil = 121;
constexpr int kUseVars = 124;
constexpr int kProcs = 125;
constexpr int kWidth = 126;
constexpr int kWorkspace = 127;
constexpr int kWrite = 128;
constexpr int kEcho = 129;
constexpr int kAttributes = 130;
constexpr int kAt = 131;
constexpr int kFullLock = 132;
constexpr int kWriteLock = 133;
constexpr int kPreventFull = 134;
constexpr int kPreventWrite = 135;
constexpr int kLabel = 136;
constexpr int kCaseInsensitive = 137;
constexpr int kStart = 138;
constexpr int kFirst = 139;
constexpr int kBlink = 141;
constexpr int kReverse = 142;
// Comes last in the order of parse_word_choice, so a caller that passes a count below 5 does not
// offer it.
constexpr int kIntense = 143;
constexpr int kAutoPost = 144;
constexpr int kManual = 145;
constexpr int kPickFile = 146;
constexpr int kPickTable = 147;
constexpr int kPickDirectory = 148;
constexpr int kPickArray = 149;
constexpr int kPickDynarray = 150;
constexpr int kPushButton = 151;
constexpr int kRadioButtons = 152;
constexpr int kCheckBoxes = 153;
constexpr int kAccept = 154;
constexpr int kSlider = 155;
constexpr int kColumns = 156;
constexpr int kTag = 157;
constexpr int kOk = 158;
constexpr int kCancel = 159;
constexpr int kButtonValue = 160;
constexpr int kLength = 162;
constexpr int kArrowStep = 163;
constexpr int kPageStep = 164;
constexpr int kVertical = 165;
constexpr int kHorizontal = 166;
constexpr int kGetColors = 167;
constexpr int kScroll = 168;
constexpr int kSetColors = 169;
constexpr int kEndMenu = 170;
constexpr int kSubMenu = 171;
constexpr int kEndSubMenu = 172;
constexpr int kSeparator = 173;
constexpr int kEndText = 174;
constexpr int kEndWait = 175;
constexpr int kCheck = 176;
constexpr int kCheckPlus = 177;
constexpr int kCheckDescending = 178;
constexpr int kGroupBy = 179;
constexpr int kEndQuery = 182;
constexpr int kDialog = 183;
constexpr int kWith = 184;
// The closing words from here to 191 are keywords as well, with entries of their own: 31, 12, 55,
// 49, 24, 3 and 5 in this order.
constexpr int kEndScan = 185;
constexpr int kEndIf = 186;
constexpr int kEndWhile = 187;
constexpr int kEndSwitch = 188;
constexpr int kEndProc = 189;
constexpr int kEndFor = 190;
constexpr int kEndForeach = 191;
// Read by stmt_trap_keys after TRAP; the two words in the other order are not both taken as
// options.
constexpr int kClear = 192;
constexpr int kFields = 193;
constexpr int kStructure = 194;
constexpr int kDynarray = 195;
constexpr int kIndexes = 196;
constexpr int kFamily = 197;
constexpr int kKeys = 198;
constexpr int kForms = 199;
constexpr int kReset = 200;
constexpr int kNoWait = 201;
constexpr int kRestore = 202;
constexpr int kTrap = 204;
constexpr int kSystem = 205;
// The numbers 206 to 209 do not reach the code: stmt_sysinfo writes the position in its own list,
// 1 to 4.
constexpr int kSettings = 206;
constexpr int kFiles = 207;
constexpr int kTables = 208;
constexpr int kMemory = 209;
constexpr int kNamed = 210;
constexpr int kCanvas = 211;
constexpr int kNoKeys = 212;
constexpr int kWhen = 213;
constexpr int kTriggers = 214;
constexpr int kCompatible = 215;
constexpr int kStandard = 216;
constexpr int kFullScreen = 217;
constexpr int kEol = 218;
constexpr int kEos = 219;
constexpr int kBox = 220;
constexpr int kSize = 221;
}  // namespace w

// Built-in names a statement reads as its word when "(" follows them and
// the lexer has made them built-in tokens.
constexpr uint16_t kBuiltinFieldToken = 0x6C;
// A token code, not a word number: it is compared with cs.lex.token directly, as field_word does
// with 6Ch, and must not be passed to take_word.
constexpr uint16_t kBuiltinFillToken = 0x74;

// The table entry a record's value names (59 and 60: 61 + its opcode).
int statement_table_entry(int value, uint8_t opcode);

// Table items each followed by one of the four lock words, as opcode op
// with the item count (entries 15 and 52); the current token is the first.
void compile_lock_items(CompileState& cs, uint8_t op);

// The second module (compiler/statement_second.cpp).
void stmt_release(CompileState& cs);     // 27
void stmt_return(CompileState& cs);      // 28
void stmt_savevars(CompileState& cs);    // 29
void stmt_setfocus(CompileState& cs);    // 32
void stmt_setkey(CompileState& cs);      // 33
void stmt_setmargin(CompileState& cs);   // 34
void stmt_setoption(CompileState& cs);   // 35
void stmt_setrestart(CompileState& cs);  // 36
void stmt_showarray(CompileState& cs);   // 37
void stmt_showfiles(CompileState& cs);   // 39
void stmt_showtables(CompileState& cs);  // 43
void stmt_sort(CompileState& cs);        // 44
void stmt_style(CompileState& cs);       // 45
void stmt_text(CompileState& cs);        // 50
// Entry 15 takes the same lock items; compile_lock_items serves both, and the opcode passed to it
// tells the two apart.
void stmt_unlock(CompileState& cs);      // 52
void stmt_wait(CompileState& cs);        // 53
void stmt_window(CompileState& cs);      // 56
// Reached through a record with value 59 and opcode 2: 61 + 2 = 63.
void stmt_setfields(CompileState& cs);   // 63

// The extension statements (compiler/statement_ext.cpp).
void stmt_menu_choice(CompileState& cs);         // 61
// Entries 64 to 68 share extension 03h; the byte after it is the entry minus 64, so their order
// matters.
void stmt_ext3_to_variable(CompileState& cs);    // 64
void stmt_ext3_from_variable(CompileState& cs);  // 65
void stmt_ext3_to_value(CompileState& cs);       // 66
void stmt_ext3_plain3(CompileState& cs);         // 67
void stmt_ext3_plain4(CompileState& cs);         // 68
void stmt_prompt(CompileState& cs);              // 69
// Writes the ordinary opcode 22h with the bytes 5 and the count, not an extension.
void stmt_readlib(CompileState& cs);             // 70
void stmt_calc_error(CompileState& cs);          // 71
void stmt_palette(CompileState& cs);             // 72
void stmt_trap_keys(CompileState& cs);           // 73
void stmt_table_info(CompileState& cs);          // 74
void stmt_assign(CompileState& cs);              // 75
void stmt_menu_keys(CompileState& cs);           // 76
// Shares extension 0Fh with entry 76 and writes a pair count of 0, so its byte is 00h or 80h.
void stmt_menu_keys_reset(CompileState& cs);     // 77
void stmt_table_action(CompileState& cs);        // 78
void stmt_table_action_keyed(CompileState& cs);  // 79
void stmt_file_read(CompileState& cs);           // 81
void stmt_file_write(CompileState& cs);          // 82
void stmt_copy_to_array(CompileState& cs);       // 83
void stmt_keys_disable(CompileState& cs);        // 84
void stmt_keys_enable(CompileState& cs);         // 85
void stmt_highlight(CompileState& cs);           // 86
void stmt_sysinfo(CompileState& cs);             // 87
// One function serves several entries and works out its extension from cs.stmt.entry, so it cannot
// be called outside the dispatch. With the next handler it covers 88 to 100 without overlap. The
// extension equals the entry minus 61, which is the record's opcode: entry 88 gives 27, or 1Bh.
void stmt_setting_value(CompileState& cs);       // 88, 89, 92-94, 99
void stmt_setting_on_off(CompileState& cs);      // 90, 91, 95-98, 100

// Compiled by the query-block, dialog and menu compilers once they are
// wired in (compiler/statement_foreign.cpp); until then each is a compile
// error naming the keyword.
void stmt_query_block(CompileState& cs);   // 25
void stmt_dialog(CompileState& cs);        // 38
// Forwards to compile_menu_choice_statement, which is not the stmt_menu_choice of entry 61 despite
// the like name.
void stmt_menu_default(CompileState& cs);  // 40
void stmt_menu_at(CompileState& cs);       // 41
void stmt_program_menu(CompileState& cs);  // 42
// Parses the options before TO and its variable but generates the variable first. The extension is
// 13h, again the entry minus 61.
void stmt_accept(CompileState& cs);        // 80 (the list control's options)

}  // namespace compiler
