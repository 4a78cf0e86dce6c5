// compiler/lexer_state.h: the lexer's record (the current token, the line
// buffer and the token text pool) and the token codes. The reading rules
// are written atop compiler/lexer.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace compiler {

struct BuiltinNames;

// Token codes are compared with the expression opcodes of built-ins (64 to
// 241) and with the node kinds of the expression parser: never renumber.
enum TokenCode : uint16_t {
  kTokEnd = 0,
  kTokString = 1,  // a quoted string, or a number written as a word
  kTokShort = 3,   // digits only, 0 to 32,767
  kTokNumber = 4,  // floating
  kTokDate = 5,    // a day number
  kTokTrue = 6,
  kTokFalse = 7,
  kTokWord = 8,  // identifier or keyword (upper-cased), also "?", "??", "@"
  kTokPlus = 22,
  kTokMinus = 23,
  kTokTimes = 24,
  kTokDivide = 25,
  kTokGreater = 26,
  kTokGreaterEqual = 27,
  kTokLess = 28,
  kTokLessEqual = 29,
  kTokEqual = 30,
  kTokNotEqual = 31,
  kTokAnd = 32,
  kTokOr = 33,
  kTokNot = 34,
  kTokFirstBuiltin = 64,  // 64..241: a built-in name followed by "("
  kTokLastBuiltin = 241,
  kTokArrow = 257,
  kTokClose = 258,
  kTokOpen = 259,
  kTokComma = 260,
  kTokBracketOpen = 261,
  kTokBracketClose = 262,
  kTokColon = 263,
  kTokBrace = 264,
  // "#" outside a bracketed name has no use in the language; a code of its
  // own lets the parsers refuse it instead of seeing the previous token twice.
  kTokHash = 266,
};

// Where the source text comes from.
enum class SourceKind : uint8_t {
  File = 1,    // a script file, read line by line
  Memory = 2,  // a text in memory: one buffer, no further lines
  Saved = 3,   // a file compiled into a code buffer in memory
};

// Characters of one source line: room for the longest text literal (255
// characters, each of them perhaps an escape) with the statement around it.
// A comment past this is dropped rather than refused.
constexpr size_t kLineMax = 1023;
constexpr size_t kWordMax = 255;           // characters of a word or string
constexpr size_t kDigitsMax = 199;         // digits before a number's point
constexpr size_t kFilePoolSize = 16000;    // token text pool of a file compile
constexpr size_t kMemoryPoolSize = 256;    // token text pool of a memory compile
constexpr size_t kBracketNameMax = 127;    // characters of a bracketed name
constexpr int kLookaheadDepthMax = 32;     // nested argument-kind-3 look-aheads

// The compile errors the lexer raises (numbered messages).
constexpr int kErrNumberTooLong = 74;
constexpr int kErrBracketCharacter = 81;
// A bracketed name not closed on its line: "Expected ]" (58 with "]"); the
// resource file's 87 is the table-name message, whose text misnames it.
constexpr int kErrBracketNotClosed = 58;
constexpr int kErrTextTooLong = 88;
constexpr int kErrTokenPoolFull = 630;

struct LexState {
  // The source.
  SourceKind kind = SourceKind::Memory;  // set by lex_begin
  bool linefeeds_are_blanks = false;      // the memory-source byte: set by lex_begin for EXECUTE texts
  std::string_view stream;                // the whole file (kinds 1, 3); read by lex_read_line
  size_t stream_pos = 0;                  // next unread byte of stream
  bool stream_ended = false;              // a Ctrl-Z or a read error ended the stream early
  std::string memory;                     // kind 2: the text with a NUL after it

  // The current line.
  char line[kLineMax + 2] = {};  // kinds 1, 3: the line without its line end, NUL-terminated
  size_t pos = 0;                // scan position, from the line start (line, or memory for kind 2)
  int line_number = 0;           // every line read counts, empty ones too
  uint32_t line_offset = 0;      // sum of the counted lengths of the lines before
  uint16_t counted_length = 0;   // counted length of the current line
  bool line_read = false;        // set by lex_read_line, cleared by lex_next_token

  // The current token.
  uint16_t token = kTokEnd;      // lex_token
  uint32_t request_offset = 0;   // source offset when the token was asked for
  uint16_t column = 0;           // the token's column (after blanks)
  int token_line = 0;            // the line the token stands on
  uint16_t text_offset = 0;      // codes 1 and 8: the text in the pool
  uint16_t text_length = 0;
  int16_t short_value = 0;       // code 3
  double number = 0;             // code 4
  int32_t day = 0;               // code 5

  // Flags shared with the parsers.
  bool operator_seen = false;     // set at + - * / and built-ins; cleared by the parsers
  bool inside_expression = false; // set by the expression compiler, cleared by lex_number
  uint8_t argument_kind = 1;      // set by the argument parser; 3 turns lone numbers into words
  int lookahead_depth = 0;        // argument-kind-3 look-aheads in progress

  // The token text pool, emptied before every statement.
  std::string pool;        // capacity bytes, allocated by lex_begin
  size_t pool_used = 0;    // bump allocation count

  const BuiltinNames* builtins = nullptr;  // resource entry 2; none: no built-in is recognised
};

}  // namespace compiler
