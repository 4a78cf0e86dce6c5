// query/query_emit.cpp: the query arena, and a tree's evaluator code placed
// in it with its end byte (the code writer: query/query_codegen.cpp).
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

int32_t qbe_emit_code(CompileState& cs, int16_t node) {
  if (cs.quiet) return kNoCode;
  QueryContext& run = query_state().run;
  const int32_t start = run.arena_used;
  qbe_emit_condition(cs, node);
  if (run.arena_used >= int32_t(run.arena.size())) query_error(cs, 5, false);
  run.arena[size_t(run.arena_used++)] = kCodeEnd;
  return start;
}

}  // namespace query
