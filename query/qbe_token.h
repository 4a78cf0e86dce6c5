// query/qbe_token.h: the one code space of the query language: the field
// lexer's tokens, the compiler's node kinds and (for most kinds) the
// evaluator's opcodes. The codes never change: the lexer, the compiler and
// the evaluator all read this table, whose order is checked when compiled.
#pragma once
#include <cstdint>

namespace query {

enum QbeToken : uint8_t {
  kTokEnd = 0,
  kTokText = 1,
  kTokDate = 2,
  kTokShort = 3,
  kTokCurrency = 5,
  kTokNumber = 6,
  kTokElement = 7,
  kTokPattern = 8,          // text with ".." or "@", or a text built from a "~" variable
  kTokLong = 9,             // a number typed into a date field
  kTokBlank = 10,
  kTokToday = 20,
  kTokField = 21,           // the current field (node only)
  kTokAverage = 25,
  kTokAverageUnique = 26,
  kTokCount = 27,
  kTokCountAll = 28,
  kTokMax = 29,
  kTokMaxAll = 30,
  kTokMin = 31,
  kTokMinAll = 32,
  kTokSum = 33,
  kTokSumUnique = 34,
  kTokGroupCount = 35,      // the group count used by ONLY (node only)
  kTokPlainRow = 40,        // '(' : the operation of a row without one
  kTokInsert = 41,
  kTokDelete = 42,
  kTokFind = 43,
  kTokChangeto = 44,
  kTokCalc = 45,            // also FAST
  kTokAs = 46,
  kTokAnd = 47,             // the comma between conditions
  kTokOr = 48,
  kTokPlus = 49,
  kTokMinus = 50,
  kTokTimes = 51,
  kTokDivide = 52,
  kTokLike = 57,
  kTokNotLike = 58,         // node only
  kTokNot = 60,
  kTokSet = 61,
  kTokNo = 62,
  kTokOnly = 63,
  kTokEvery = 64,
  kTokExactly = 65,
  kTokNegate = 70,          // unary minus (node only)
  kTokElementSummary = 72,  // a summary applied to an example element (node only)
  kTokAll = 74,
  kTokUnique = 75,
  kTokOpen = 76,
  kTokClose = 77,
  kTokNotNo = 82,           // negated set operators (node only)
  kTokNotOnly = 83,
  kTokNotEvery = 84,
  kTokNotExactly = 85,
  kTokMatch = 86,           // pattern match (node only)
  kTokBlankAlpha = 101,     // BLANK by the field's type (node only)
  kTokBlankDate = 102,
  kTokBlankNumber = 103,
  kTokGreater = 105,
  kTokLess = 106,
  kTokGreaterEqual = 107,
  kTokLessEqual = 108,
  kTokEqual = 109,
  kTokNotEqual = 110,       // node only: a negated =
};

struct QbeTokenRow {
  QbeToken code;
  char ch;                  // the code as a character where it has one, else 0
  const char* name;         // the word shown in messages ("" for constants)
  bool node_only;
};

// One row per code, in code order.
const QbeTokenRow* qbe_token_rows(int* count);
// The row of a code; nullptr for a code that is not in the table.
const QbeTokenRow* qbe_token_row(int code);
// The name a message shows for the code ("INSERT", "SUM", ...).
const char* qbe_token_name(int code);

}  // namespace query
