// query/query_eval.h: the query evaluator, the third bytecode interpreter
// beside the expression and statement halves of vm/, on the same value
// stack; and the routines behind its opcodes and its three entries.
//
// Code: an opcode byte and its operand, repeated, ended by the opcode FF.
// Opcodes are QbeToken codes (query/qbe_token.h); operands are little-endian:
//   word   16-bit        dword  32-bit        real  8-byte double
//   byte   one byte      counted  a length byte n and n bytes
// The one opcode table below gives each opcode's operand; the code writer of
// the step conditions writes from the same table, so the two cannot drift.
//
// Result buffer: a text's characters without a terminator, a date 4 bytes, a
// short or logical 2, a currency or number 8, a long string its 12-byte
// swap-file reference.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "query/query_records.h"

namespace query {

enum class QbeOperand : uint8_t { None, Word, Dword, Real, Byte, Counted };

// The evaluator's opcodes that are not node kinds of their own.
constexpr uint8_t kOpPushText = 1, kOpPushDate = 2, kOpPushShort = 3, kOpPushCurrency = 5, kOpPushNumber = 6,
                  kOpPushElement = 7, kOpPushPattern = 8, kOpPushLong = 9, kOpPushElementToo = 11,
                  kOpPushToday = 20, kOpPushField = 21, kOpNotEqualToo = 79, kOpPushWord = 100,
                  kOpBlankText = 101, kOpBlankDate = 102, kOpBlankShort = 103, kOpEnd = 255;
// Fast compares: the comparison kind (105 > .. 110 not equal) plus these.
constexpr uint8_t kFastStored = 6, kFastText = 12, kFastElement = 18;

// The operand of an opcode; undefined opcodes share one row.
QbeOperand qbe_opcode_operand(uint8_t op);
bool qbe_opcode_defined(uint8_t op);
// The operand's bytes at code[at], after an opcode; -1 when it would pass size.
int qbe_operand_bytes(uint8_t op, const uint8_t* code, size_t size, size_t at);
// The length of the code at code[0] up to and with its end opcode; -1 when
// no end is found within size.
int qbe_code_length(const uint8_t* code, size_t size);

// The current field's stored bytes as the fast compares read them.
struct QueryCurrentValue {
  const uint8_t* bytes = nullptr;
  int length = 0;
  int compare_length = -1;       // -1 none
  uint8_t type = 0;              // FieldTypeCode
};

constexpr int kQueryResultBytes = 256;
struct QueryResult {
  uint8_t bytes[kQueryResultBytes] = {};
  int length = 0;
};

// Result types (vm ValueType): 24 logical, 1 text, 2 date, 3 short,
// 5 currency, 6 number, 31 long string; -1 another type or a failed run.
constexpr int kResultLogical = 24, kResultFailed = -1;

// Runs code (at most size bytes) against the current value. The truth
// register and the instruction pointer are the call's own, so a nested
// evaluation never changes its caller's; the value stack is left as found.
// query_state().eval_blank is set when the result is blank.
int eval_query_code(const uint8_t* code, size_t size, const QueryCurrentValue& current, QueryResult* out);

// The three entries. Code is an arena offset (kNoCode: none).
// The truth of a condition on the context's current field.
int eval_query_condition(int32_t code);
// The value of an expression in the wanted field type: 1 when blank.
int eval_query_value(int32_t code, uint8_t wanted_type, QueryResult* out);
// The search value of an index-usable condition of a field (root node): the
// kind of the condition used (86 for a pattern prefix); -1 after internal
// error 1130 (no usable condition).
int eval_query_key(int16_t node, uint8_t field_type, QueryResult* out);

// Pushes example element e's current value.
int qbe_element_value(int e);
// The LIKE test on two texts.
bool qbe_like_match(std::string_view value, std::string_view pattern);
// The context field's value in the current record of the context's table: a
// memo by its first bytes (at most 256, under the memo value's lock), a
// blank value as length 0. The field's type; 0 when there is no record.
int qbe_context_field_value(uint8_t* out, int size, int* length);
// The value of summary code (25 to 35) from an accumulator (kAccumulatorBytes
// at acc) of a field of type: its value type (9 for counts), width and blank
// flag; 100 for code 35 when the group's values differ.
int qbe_aggregate_value(const uint8_t* acc, int code, uint8_t type, uint8_t* out, int* width, bool* blank);

// What the set opcodes need of the grouping step: the set comparison of the
// current group against an element's field; 1 true, 0 false, -1 an unknown
// operator. Null until the grouping step installs it: a set opcode then
// reports that the service is missing and the evaluation fails.
struct QueryGroupOps {
  int (*set_compare)(int16_t set_table, int set_column, int op);
};

// The answer record of a summary over no records: the answer fields' types
// and which of them hold COUNT; fills record (sum of widths) and answers 1
// when a record is to be appended, 0 when none.
struct AnswerFieldShape {
  uint8_t type;
  uint8_t width;
  bool count;
};
int qbe_empty_answer_record(const AnswerFieldShape* fields, int count, uint8_t* record, size_t size);

}  // namespace query
