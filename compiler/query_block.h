// compiler/query_block.h: the query block statement, raw source lines that
// draw query images with "|" between their columns, compiled into the
// statements that place each image and type its contents. The source layout
// and the code written: atop compiler/query_block.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/compile.h"

namespace compiler {

constexpr int kErrQueryBlock = 172;

// The work area of one image. Its code part and its name part are guarded:
// an image that does not fit is compile error 172, never an overrun.
constexpr size_t kQueryCodeRoom = 16000;
constexpr size_t kQueryNameRoom = 4000;  // the names with a NUL each
// The place-image opcode's count byte holds the names plus the table name.
constexpr size_t kQueryNamesMax = 254;

// Key codes the block types (two-byte key statement 1Ah).
constexpr int16_t kQueryKeyUp = -72;
constexpr int16_t kQueryKeyDown = -80;
constexpr int16_t kQueryKeyFirstColumn = -119;
// The keys of the check words r176 to r179, in that order.
constexpr int16_t kQueryCheckKeys[4] = {-64, -109, -99, -89};

// The handler of the query block: the current token is the block's keyword;
// the token after the closing word is left current.
void compile_query_block(CompileState& cs);

// One column cut from the scan position of the current raw line: 0 when no
// "|" follows (the scan position is left at the line's end when a comment
// follows), 2 for an empty column, 1 for a text (in *out, trailing blanks
// and tabs removed).
int split_query_line(CompileState& cs, std::string* out);
// Reads the next raw line: 0 when it is empty or a comment, else 1; the end
// of the source is compile error 172.
int query_next_line(CompileState& cs);
// Opcode 1Ah and the 16-bit key code.
void emit_key2(CompileState& cs, int16_t code);
// A leading check word (r176 to r179, any case): its key code, 0 for none;
// *rest gets what is left to be typed ("" for nothing).
int16_t query_check_word(const CompileState& cs, std::string_view text, std::string* rest);

}  // namespace compiler
