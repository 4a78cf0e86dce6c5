// query/qbe_token.cpp: the token table. A code stands for the same thing in
// the lexer, the node trees and the evaluator's code, so its row is the one
// place that says what it is.
#include "query/qbe_token.h"

#include <iterator>

namespace query {
namespace {

// A name does not lead back to one code: "AVERAGE" stands in the rows of 25 and 26, and "-" in
// those of kTokMinus and kTokNegate. The character column is not the spelling either: '(' is the
// byte of kTokPlainRow, while the typed parenthesis, kTokOpen, has the character 'L' because its
// code is 76.
constexpr QbeTokenRow kTokens[] = {
    // code              char  name          node only
    {kTokEnd,            0,    "",           false},
    {kTokText,           0,    "",           false},
    {kTokDate,           0,    "",           false},
    {kTokShort,          0,    "",           false},
    {kTokCurrency,       0,    "",           false},
    {kTokNumber,         0,    "",           false},
    {kTokElement,        0,    "",           false},
    {kTokPattern,        0,    "",           false},
    {kTokLong,           0,    "",           false},
    {kTokBlank,          0,    "BLANK",      false},
    {kTokToday,          0,    "TODAY",      false},
    {kTokField,          0,    "",           true},
    {kTokAverage,        0,    "AVERAGE",    false},
    {kTokAverageUnique,  0,    "AVERAGE",    false},
    {kTokCount,          0,    "COUNT",      false},
    {kTokCountAll,       0,    "COUNT",      false},
    {kTokMax,            0,    "MAX",        false},
    {kTokMaxAll,         0,    "MAX",        false},
    {kTokMin,            0,    "MIN",        false},
    {kTokMinAll,         0,    "MIN",        false},
    {kTokSum,            0,    "SUM",        false},
    {kTokSumUnique,      0,    "SUM",        false},
    {kTokGroupCount,     0,    "ONLY",       true},
    {kTokPlainRow,       '(',  "",           false},
    {kTokInsert,         ')',  "INSERT",     false},
    {kTokDelete,         '*',  "DELETE",     false},
    {kTokFind,           '+',  "FIND",       false},
    {kTokChangeto,       ',',  "CHANGETO",   false},
    {kTokCalc,           '-',  "CALC",       false},
    {kTokAs,             '.',  "AS",         false},
    {kTokAnd,            '/',  ",",          false},
    {kTokOr,             '0',  "OR",         false},
    {kTokPlus,           '1',  "+",          false},
    {kTokMinus,          '2',  "-",          false},
    {kTokTimes,          '3',  "*",          false},
    {kTokDivide,         '4',  "/",          false},
    {kTokLike,           '9',  "LIKE",       false},
    {kTokNotLike,        ':',  "NOT LIKE",   true},
    {kTokNot,            '<',  "NOT",        false},
    {kTokSet,            '=',  "SET",        false},
    {kTokNo,             '>',  "NO",         false},
    {kTokOnly,           '?',  "ONLY",       false},
    {kTokEvery,          '@',  "EVERY",      false},
    {kTokExactly,        'A',  "EXACTLY",    false},
    {kTokNegate,         'F',  "-",          true},
    {kTokElementSummary, 'H',  "",           true},
    {kTokAll,            'J',  "ALL",        false},
    {kTokUnique,         'K',  "UNIQUE",     false},
    {kTokOpen,           'L',  "(",          false},
    {kTokClose,          'M',  ")",          false},
    {kTokNotNo,          'R',  "NO",         true},
    {kTokNotOnly,        'S',  "ONLY",       true},
    {kTokNotEvery,       'T',  "EVERY",      true},
    {kTokNotExactly,     'U',  "EXACTLY",    true},
    {kTokMatch,          'V',  "",           true},
    {kTokBlankAlpha,     'e',  "BLANK",      true},
    {kTokBlankDate,      'f',  "BLANK",      true},
    {kTokBlankNumber,    'g',  "BLANK",      true},
    {kTokGreater,        'i',  ">",          false},
    {kTokLess,           'j',  "<",          false},
    {kTokGreaterEqual,   'k',  ">=",         false},
    {kTokLessEqual,      'l',  "<=",         false},
    {kTokEqual,          'm',  "=",          false},
    {kTokNotEqual,       'n',  "<>",         true},
};

// The comparison is strict, so a repeated code fails as well as a misplaced one. Gaps pass, as
// from 3 to 5, which means that an enumerator left without a row is not detected here.
consteval bool rows_in_code_order() {
  for (size_t i = 1; i < std::size(kTokens); ++i)
    if (kTokens[i - 1].code >= kTokens[i].code) return false;
  return true;
}
// A new row has to go in at the place its code gives it; appending a lower code at the end stops
// the build.
static_assert(rows_in_code_order(), "token rows must be in code order");

// Where a code has a character, the character is the code: the evaluator and
// the compiled rows store operations as those bytes.
consteval bool chars_match_codes() {
  // Rows with character 0 are skipped, so a code whose character was left out passes this test.
  // For a filled one the byte values must agree: '(' is 40, the value of kTokPlainRow, and 'n' is
  // 110, that of kTokNotEqual.
  for (const QbeTokenRow& r : kTokens)
    if (r.ch != 0 && uint8_t(r.ch) != r.code) return false;
  return true;
}
// Changing an enumerator from 40 upwards therefore means changing its row's character too.
static_assert(chars_match_codes(), "a token's character is its code");

}  // namespace

// The count is written without a test, so the pointer must not be null. The rows are static and
// stay valid for the whole run; the caller does not free them.
const QbeTokenRow* qbe_token_rows(int* count) {
  *count = int(std::size(kTokens));
  return kTokens;
}

// Searches by value because the gaps keep a code from serving as an index: kTokCurrency is 5 but
// stands at index 4. The parameter is an int, so -1 or 300 matches no row instead of wrapping
// round to a valid byte.
const QbeTokenRow* qbe_token_row(int code) {
  // The loop variable must stay a reference, since its address is returned and has to point into
  // the table, not at a local copy.
  for (const QbeTokenRow& r : kTokens)
    if (r.code == code) return &r;
  return nullptr;
}

// The result is never null and can go straight into a message. An empty string does not prove the
// code unknown, because constants such as kTokText have an empty name in their own row; use
// qbe_token_row to tell the two apart.
const char* qbe_token_name(int code) {
  const QbeTokenRow* r = qbe_token_row(code);
  return r ? r->name : "";
}

}  // namespace query
