// query/query_emit.cpp: the query arena and the two steps of a compile that
// the query evaluator supplies: writing a tree's evaluator code and typing
// the CALC expressions and conditions. Until the evaluator is built a
// condition's code is its end byte alone and every query types.
#include "query/query_compiler_internal.h"
#include "query/query_services.h"

namespace query {

namespace {
constexpr uint8_t kCodeEnd = 255;
}

int32_t arena_alloc(CompileState& cs, int32_t bytes) {
  QueryContext& run = query_state().run;
  const int32_t at = (run.arena_used + 7) & ~7;
  if (bytes < 0 || int64_t(at) + bytes > int64_t(run.arena.size())) query_error(cs, 5, false);
  run.arena_used = at + bytes;
  return at;
}

void qbe_emit_condition(CompileState& cs, int16_t node) {
  (void)cs;
  (void)node;
}

int32_t qbe_emit_code(CompileState& cs, int16_t node) {
  if (cs.quiet) return kNoCode;
  QueryContext& run = query_state().run;
  const int32_t start = run.arena_used;
  qbe_emit_condition(cs, node);
  if (run.arena_used >= int32_t(run.arena.size())) query_error(cs, 5, false);
  run.arena[size_t(run.arena_used++)] = kCodeEnd;
  return start;
}

int qbe_type_query(CompileState& cs) {
  (void)cs;
  return 0;
}

}  // namespace query
