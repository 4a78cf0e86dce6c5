// compiler/control_block.cpp: the control-block stack and the structured
// statements compiled with it: conditionals, switches, the four loops,
// loop-continue and loop-exit, and procedure definitions.
//
// Every distance is u16, counted from the end of its instruction. The code
// each statement writes (1Dh and 64h are statement markers, d a distance
// patched when the closer comes):
//   IF c THEN      c 87h d               (block 1; lands after the else's 88h, or on the ENDIF's marker)
//   ELSE           1Dh 88h d             (block 1 again; lands on the ENDIF's marker)
//   ENDIF          1Dh
//   SWITCH         36h [mark] 64h 34h d  (block 3: the one exit jump, landed at ENDSWITCH)
//   CASE c:        64h 35h back (closing the arm before), 1Dh c 87h d (block 4)
//   OTHERWISE:     the same closing, 1Dh               (block 5, no jump)
//   WHILE c        [mark] 1Dh c F8h d    (block 2; loop start = the marker)
//   FOR v ...      [i] [s] [l] v 68h d0 (f+80h), 64h, 34h d2, [mark] 64h,
//                  [i] [l] v 69h (f&3), 64h, 68h d1 0   (blocks 6; d2 lands here)
//   FOREACH v IN c c v 78h d0 0, 64h, 78h d1 1, [mark] 64h, c v 78h d2 2   (blocks 7; d1 lands here)
//   SCAN [FOR c]   C1h d0 0, 64h, 34h d2, [mark] 64h, 67h 01h, 67h 02h, 64h, C1h d1 1,
//                  [marker c 64h 65h back]              (blocks 8)
//   a loop's end   35h back to the mark; both blocks and the loop's exits land after it
//   LOOP           35h back to the innermost loop's start
//   QUITLOOP       34h d (landed by the loop's end)
//   PROC n(p)      64h 08h n 37h in the enclosing code; the procedure's own
//                  code: 1Dh, names (08h) last first, ADh with the counts
//   ENDPROC        FBh; the code goes to the temporary code file
//
// Block kinds: 1 conditional, 2 WHILE, 3 switch, 4 CASE arm, 5 OTHERWISE
// arm, 6 counting loop, 7 element loop, 8 scan loop, 9 procedure, 53 a mark
// (the offset a loop's end or a switch arm jumps back to).
#include <algorithm>
#include <cstring>

#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "compiler/statement.h"
#include "vm/stmt_opcodes.h"

namespace compiler {

namespace {

constexpr uint16_t kBlockIf = 1, kBlockWhile = 2, kBlockSwitch = 3, kBlockCase = 4, kBlockOtherwise = 5;
constexpr uint16_t kBlockFor = 6, kBlockForeach = 7, kBlockScan = 8, kBlockProc = 9, kBlockMark = 53;

constexpr uint8_t kOpMarker = 0x1D, kOpSilentMarker = 0x64;
constexpr uint8_t kOpJump = 0x34, kOpBackJump = 0x35, kOpSkip = 0x36, kOpDefineProc = 0x37;
constexpr uint8_t kOpEndScript = 0x21, kOpJumpUnless = 0x87, kOpElseJump = 0x88, kOpWhile = 0xF8;
constexpr uint8_t kOpForTest = 0x68, kOpForStep = 0x69, kOpForEnd = 0x77, kOpForeach = 0x78, kOpForeachEnd = 0x79;
constexpr uint8_t kOpScanStart = 0xC1, kOpScanNext = 0x67, kOpScanCondition = 0x65, kOpScanEnd = 0xC2;
constexpr uint8_t kOpEnter = 0xAD, kOpEndProc = 0xFB, kOpName = 0x08;

constexpr int kWordClosed = 15, kWordFrom = 43, kWordIn = 53, kWordFor = 41, kWordPrivate = 94;
constexpr int kWordStep = 115, kWordThen = 118, kWordTo = 119, kWordUseVars = 124;
constexpr int kWordEndScan = 185, kWordEndIf = 186, kWordEndWhile = 187, kWordEndSwitch = 188;
constexpr int kWordEndProc = 189, kWordEndFor = 190, kWordEndForeach = 191;

constexpr int kErrBlocksFull = 618;
constexpr int kErrColonMissing = 70;
constexpr int kErrProcName = 67;
constexpr int kErrOpenParen = 68;
constexpr int kErrCloseParen = 69;
constexpr int kErrNoLoop = 529;
constexpr int kErrBadBlock = 612;
constexpr int kErrProcInMemory = 201;
constexpr int kErrBrokenBlocks = 1000;
constexpr int kMaxParameters = 256;

StmtState& st(CompileState& cs) { return cs.stmt; }
uint16_t here(const CompileState& cs) { return uint16_t(cs.emit.write); }

void set_distance(CompileState& cs, uint16_t at, long distance) {
  cs.emit.code[at] = uint8_t(distance);
  cs.emit.code[size_t(at) + 1] = uint8_t(distance >> 8);
}

void push_entry(CompileState& cs, ControlBlock b) {
  if (st(cs).blocks.size() >= kMaxBlocks) compile_error(cs, kErrBlocksFull);
  b.saved_exits = uint16_t(st(cs).loop_exits.size());
  st(cs).blocks.push_back(std::move(b));
}

// The word a closer names when it finds the wrong block open.
std::string_view closer_word(CompileState& cs, uint16_t kind, uint8_t closer_opcode) {
  switch (kind) {
    case kBlockIf: return closer_opcode == 0 ? "ENDIF" : keyword_of_opcode(cs, closer_opcode);
    case kBlockWhile: return "ENDWHILE";
    case kBlockSwitch: return "ENDSWITCH";
    case kBlockCase: return "CASE";
    case kBlockOtherwise: return "OTHERWISE";
    default: return keyword_of_opcode(cs, closer_opcode);
  }
}

// The reserved word that names a block left open.
int open_block_word(uint16_t kind) {
  switch (kind) {
    case kBlockIf: return kWordEndIf;
    case kBlockWhile: return kWordEndWhile;
    case kBlockSwitch:
    case kBlockCase:
    case kBlockOtherwise: return kWordEndSwitch;
    case kBlockFor: return kWordEndFor;
    case kBlockForeach: return kWordEndForeach;
    case kBlockScan: return kWordEndScan;
    case kBlockProc: return kWordEndProc;
    default: return -1;
  }
}

void patch_jump_here(CompileState& cs, uint16_t at, uint8_t opcode) {
  set_distance(cs, at, long(cs.emit.write) - at - vm::stmt_operand_length(opcode));
}

ControlBlock pop_mark(CompileState& cs) {
  if (st(cs).blocks.empty() || st(cs).blocks.back().kind != kBlockMark) compile_error(cs, kErrBrokenBlocks);
  ControlBlock m = std::move(st(cs).blocks.back());
  st(cs).blocks.pop_back();
  return m;
}

// 35h with the distance back to an earlier offset.
void emit_back_jump(CompileState& cs, uint8_t op, uint16_t to) {
  ir_emit_op_word(cs, op, uint16_t(cs.emit.write + 3 - to));
}

// 34h d2, then a mark and a marker: the loop's first pass jumps over the
// step part to the body; returns d2's offset.
uint16_t emit_loop_entry_jump(CompileState& cs) {
  ir_emit_op_word(cs, kOpJump, 0);
  const uint16_t d2 = uint16_t(here(cs) - 2);
  block_push_mark(cs, kBlockMark);
  emit_statement_marker(cs, kOpSilentMarker);
  return d2;
}

// Lands every loop exit recorded since base, newest first.
void land_loop_exits(CompileState& cs, size_t base) {
  std::vector<uint16_t>& exits = st(cs).loop_exits;
  while (exits.size() > base) {
    patch_jump_here(cs, exits.back(), kOpJump);
    exits.pop_back();
  }
}

void close_loop(CompileState& cs, uint16_t kind, uint8_t closer_opcode, int trailing) {
  ir_emit_op_word(cs, kOpBackJump, 0);
  const uint16_t back = uint16_t(here(cs) - 2);
  size_t exits_base = st(cs).blocks.empty() ? 0 : st(cs).blocks.back().saved_exits;
  block_close(cs, kind, closer_opcode, trailing);
  const ControlBlock mark = pop_mark(cs);
  set_distance(cs, back, long(back) + 2 - mark.offset);
  if (kind != kBlockWhile) {
    if (!st(cs).blocks.empty()) exits_base = st(cs).blocks.back().saved_exits;
    block_close(cs, kind, closer_opcode, trailing);
  }
  land_loop_exits(cs, exits_base);
}

// The loop variable: a name or a field value.
int32_t parse_loop_variable(CompileState& cs) {
  const int32_t v = parse_expression_fresh(cs, 1);
  const uint16_t k = cs.emit.nodes[size_t(v)].kind;
  if (k != kTokWord && !(k >= 10 && k <= 21)) compile_error(cs, kErrNotAVariable);
  return v;
}

const ControlBlock& find_enclosing_loop(CompileState& cs) {
  const std::vector<ControlBlock>& b = st(cs).blocks;
  for (size_t i = b.size(); i-- > 1;) {
    const uint16_t k = b[i].kind;
    if (k == kBlockWhile || k == kBlockFor || k == kBlockForeach || k == kBlockScan) return b[i];
  }
  compile_error(cs, kErrNoLoop);
}

void close_switch_arm(CompileState& cs) {
  std::vector<ControlBlock>& b = st(cs).blocks;
  if (b.empty()) compile_error(cs, kErrUnexpectedWord, "CASE");
  const uint16_t top = b.back().kind;
  if (top == kBlockSwitch) return;
  if (top != kBlockCase && top != kBlockOtherwise) compile_error(cs, kErrUnexpectedWord, "CASE");
  if (b.size() < 3 || b[b.size() - 2].kind != kBlockSwitch || b[b.size() - 3].kind != kBlockMark)
    compile_error(cs, kErrBrokenBlocks);
  const uint16_t mark = b[b.size() - 3].offset;
  emit_statement_marker(cs, kOpSilentMarker);
  emit_back_jump(cs, kOpBackJump, mark);
  block_close(cs, top, 0, 0);
}

void expect_colon(CompileState& cs) {
  if (cs.lex.token != kTokColon) compile_error(cs, kErrColonMissing);
  lex_next_token(cs);
}

void write_temp_code(CompileState& cs, std::span<const uint8_t> bytes) {
  StmtState& s = st(cs);
  const bool ok = s.temp_write ? s.temp_write(cs, bytes) : (s.temp_code.insert(s.temp_code.end(), bytes.begin(),
                                                                                bytes.end()),
                                                            true);
  if (!ok) compile_error(cs, kErrTempCodeWrite, kTempCodeFileName);
}

void proc_write_code(CompileState& cs, int proc) {
  const size_t size = cs.emit.write;
  write_temp_code(cs, cs.emit.code.subspan(0, size));
  ProcRecord& r = st(cs).procs[size_t(proc)];
  r.code_size = uint16_t(size);
  r.statement_count = uint16_t(cs.emit.statement_count);
  r.file_offset = st(cs).temp_offset;
  st(cs).temp_offset += uint32_t(size);
}

// A new record in the sorted list; the index of the records after it moves,
// so blocks refer to procedures by name order only while they are open.
int proc_record_new(CompileState& cs, std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  std::vector<ProcRecord>& procs = st(cs).procs;
  const auto at = std::lower_bound(procs.begin(), procs.end(), name,
                                   [](const ProcRecord& r, const std::string& n) { return r.name < n; });
  if (at != procs.end() && at->name == name) compile_error(cs, kErrDuplicateProc, name);
  ProcRecord r;
  r.name = name;
  r.line = uint32_t(cs.lex.line_number);
  r.source_position = cs.lex.line_offset + cs.lex.column;
  const long index = at - procs.begin();
  procs.insert(at, std::move(r));
  for (ControlBlock& b : st(cs).blocks)
    if (b.proc >= index) ++b.proc;
  return int(index);
}

void proc_block_push(CompileState& cs, const std::string& name) {
  if (st(cs).blocks.size() >= kMaxBlocks) compile_error(cs, kErrBlocksFull);
  ControlBlock b;
  b.kind = kBlockProc;
  b.saved_code.assign(cs.emit.code.begin(), cs.emit.code.begin() + long(cs.emit.write));
  b.offset = uint16_t(cs.emit.write);
  b.saved_statements = cs.emit.statement_count;
  b.saved_marker = cs.emit.marker;
  b.proc = proc_record_new(cs, name);
  push_entry(cs, std::move(b));
  cs.emit.marker = -1;
  cs.emit.statement_count = 0;
  cs.emit.write = 0;
}

}  // namespace

void block_push(CompileState& cs, uint8_t opcode, uint16_t kind) {
  if (st(cs).blocks.size() >= kMaxBlocks) compile_error(cs, kErrBlocksFull);
  if (kind != kBlockOtherwise) ir_emit_byte(cs, opcode);
  ControlBlock b;
  b.kind = kind;
  b.offset = here(cs);
  push_entry(cs, std::move(b));
  if (kind != kBlockOtherwise) ir_emit_word(cs, 0);
}

void block_push_mark(CompileState& cs, uint16_t kind) {
  ControlBlock b;
  b.kind = kind;
  b.offset = here(cs);
  push_entry(cs, std::move(b));
}

void block_push_loop(CompileState& cs, uint8_t opcode, int extra, uint16_t loop_start, uint16_t kind) {
  if (st(cs).blocks.size() >= kMaxBlocks) compile_error(cs, kErrBlocksFull);
  ir_emit_byte(cs, opcode);
  ControlBlock b;
  b.kind = kind;
  b.offset = here(cs);
  b.loop_start = loop_start;
  push_entry(cs, std::move(b));
  ir_emit_word(cs, 0);
  if (extra != -1) ir_emit_byte(cs, uint8_t(extra));
}

void block_close(CompileState& cs, uint16_t kind, uint8_t closer_opcode, int trailing) {
  std::vector<ControlBlock>& b = st(cs).blocks;
  if (b.empty() || b.back().kind != kind) compile_error(cs, kErrUnexpectedWord, closer_word(cs, kind, closer_opcode));
  const uint16_t at = b.back().offset;
  b.pop_back();
  if (kind != kBlockOtherwise) set_distance(cs, at, long(cs.emit.write) - at - 2 - trailing);
}

void block_check_closed(CompileState& cs) {
  const std::vector<ControlBlock>& b = st(cs).blocks;
  if (b.empty()) return;
  uint16_t kind = b.back().kind;
  if (kind == kBlockMark && b.size() >= 2) kind = b[b.size() - 2].kind;
  const int word = open_block_word(kind);
  if (word < 0) compile_error(cs, kErrBadBlock);
  error_naming_word(cs, kErrWordMissing, word);
}

void compile_end_of_script(CompileState& cs, std::string_view name) {
  if (st(cs).scan_depth > 0) error_naming_word(cs, kErrWordMissing, kWordEndScan);
  emit_statement_marker(cs, kOpSilentMarker);
  ir_emit_byte(cs, kOpEndScript);
  proc_write_code(cs, proc_record_new(cs, std::string(name)));
}

void stmt_if(CompileState& cs) {
  compile_condition(cs, parse_expression_fresh(cs, 1));
  if (!token_is_reserved_word(cs, kWordThen)) error_naming_word(cs, kErrWordMissing, kWordThen);
  block_push(cs, kOpJumpUnless, kBlockIf);
  lex_next_token(cs);
}

void stmt_else(CompileState& cs) {
  emit_statement_marker(cs, kOpMarker);
  block_close(cs, kBlockIf, kOpElseJump, -3);  // lands after the jump written next
  block_push(cs, kOpElseJump, kBlockIf);
  lex_next_token(cs);
}

void stmt_endif(CompileState& cs) {
  block_close(cs, kBlockIf, 0, 0);
  emit_statement_marker(cs, kOpMarker);
  lex_next_token(cs);
}

void stmt_switch(CompileState& cs) {
  ir_emit_byte(cs, kOpSkip);
  block_push_mark(cs, kBlockMark);
  emit_statement_marker(cs, kOpSilentMarker);
  block_push(cs, kOpJump, kBlockSwitch);
  lex_next_token(cs);
}

void stmt_case(CompileState& cs) {
  close_switch_arm(cs);
  emit_statement_marker(cs, kOpMarker);
  compile_condition(cs, parse_expression_fresh(cs, 1));
  expect_colon(cs);
  block_push(cs, kOpJumpUnless, kBlockCase);
}

void stmt_otherwise(CompileState& cs) {
  close_switch_arm(cs);
  emit_statement_marker(cs, kOpMarker);
  lex_next_token(cs);
  expect_colon(cs);
  block_push(cs, 0, kBlockOtherwise);
}

void stmt_endswitch(CompileState& cs) {
  close_switch_arm(cs);
  block_close(cs, kBlockSwitch, 0, 0);
  pop_mark(cs);
  lex_next_token(cs);
}

void stmt_while(CompileState& cs) {
  const uint16_t start = here(cs);
  block_push_mark(cs, kBlockMark);
  emit_statement_marker(cs, kOpMarker);
  compile_condition(cs, parse_expression_fresh(cs, 1));
  block_push_loop(cs, kOpWhile, -1, start, kBlockWhile);
}

void stmt_endwhile(CompileState& cs) {
  close_loop(cs, kBlockWhile, 0, 0);
  lex_next_token(cs);
}

void stmt_for(CompileState& cs) {
  const int32_t var = parse_loop_variable(cs);
  int32_t start = -1, limit = -1, step = -1;
  uint8_t flags = 0;
  if (take_word(cs, kWordFrom)) {
    start = parse_expression(cs, 0);
    flags |= 4;
  }
  if (take_word(cs, kWordTo)) {
    limit = parse_expression(cs, 0);
    flags |= 1;
  }
  if (take_word(cs, kWordStep)) {
    step = parse_expression(cs, 0);
    flags |= 2;
    gen_expression(cs, step);
  }
  for (int32_t part : {start, limit, var})
    if (part >= 0) gen_expression(cs, part);
  block_push_loop(cs, kOpForTest, flags + 0x80, 0, kBlockFor);
  emit_statement_marker(cs, kOpSilentMarker);
  const uint16_t d2 = emit_loop_entry_jump(cs);
  for (int32_t part : {step, limit, var})
    if (part >= 0) gen_expression(cs, part);
  ir_emit_op_byte(cs, kOpForStep, flags & 3);
  emit_statement_marker(cs, kOpSilentMarker);
  block_push_loop(cs, kOpForTest, 0, uint16_t(d2 + 2), kBlockFor);
  patch_jump_here(cs, d2, kOpJump);
}

void stmt_endfor(CompileState& cs) {
  close_loop(cs, kBlockFor, kOpForEnd, 1);
  lex_next_token(cs);
}

void stmt_foreach(CompileState& cs) {
  const int32_t var = parse_loop_variable(cs);
  if (!token_is_reserved_word(cs, kWordIn)) error_naming_word(cs, kErrWordMissing, kWordIn);
  const int32_t collection = parse_expression(cs, 1);
  gen_expression(cs, collection);
  gen_expression(cs, var);
  block_push_loop(cs, kOpForeach, 0, 0, kBlockForeach);
  emit_statement_marker(cs, kOpSilentMarker);
  ir_emit_op_word(cs, kOpForeach, 0);
  const uint16_t d1 = uint16_t(here(cs) - 2);
  ir_emit_byte(cs, 1);
  const uint16_t loop_start = here(cs);
  block_push_mark(cs, kBlockMark);
  emit_statement_marker(cs, kOpSilentMarker);
  gen_expression(cs, collection);
  gen_expression(cs, var);
  block_push_loop(cs, kOpForeach, 2, loop_start, kBlockForeach);
  patch_jump_here(cs, d1, kOpForeach);
}

void stmt_endforeach(CompileState& cs) {
  close_loop(cs, kBlockForeach, kOpForeachEnd, 1);
  // The exits and both blocks landed on this marker, so the loop's level
  // is left however the loop ends.
  emit_statement_marker(cs, kOpSilentMarker);
  ir_emit_byte(cs, kOpForeachEnd);
  lex_next_token(cs);
}

void stmt_scan(CompileState& cs) {
  const int line = cs.lex.token_line;
  ++st(cs).scan_depth;
  block_push_loop(cs, kOpScanStart, 0, 0, kBlockScan);
  emit_statement_marker(cs, kOpSilentMarker);
  const uint16_t d2 = emit_loop_entry_jump(cs);
  ir_emit_op_byte(cs, kOpScanNext, 1);
  ir_emit_op_byte(cs, kOpScanNext, 2);
  emit_statement_marker(cs, kOpSilentMarker);
  block_push_loop(cs, kOpScanStart, 1, uint16_t(d2 + 2), kBlockScan);
  patch_jump_here(cs, d2, kOpJump);
  lex_next_token(cs);
  if (token_is_reserved_word(cs, kWordFor)) {
    emit_statement_marker(cs, cs.lex.token_line == line ? kOpSilentMarker : kOpMarker);
    compile_expression(cs, 1);
    emit_statement_marker(cs, kOpSilentMarker);
    emit_back_jump(cs, kOpScanCondition, uint16_t(d2 + 2));
  }
  if (cs.lex.token == kTokColon) lex_next_token(cs);
}

void stmt_endscan(CompileState& cs) {
  if (--st(cs).scan_depth < 0) {
    st(cs).scan_depth = 0;
    error_naming_word(cs, kErrUnexpectedWord, kWordEndScan);
  }
  close_loop(cs, kBlockScan, kOpScanEnd, 1);
  lex_next_token(cs);
}

void stmt_loop(CompileState& cs) {
  emit_back_jump(cs, kOpBackJump, find_enclosing_loop(cs).loop_start);
  lex_next_token(cs);
}

void stmt_quitloop(CompileState& cs) {
  find_enclosing_loop(cs);
  // A pending exit that cannot be recorded would be left with distance 0
  // and fall into the loop body: refuse it.
  if (st(cs).loop_exits.size() >= kMaxLoopExits) compile_error(cs, kErrBlocksFull);
  ir_emit_op_word(cs, kOpJump, 0);
  st(cs).loop_exits.push_back(uint16_t(here(cs) - 2));
  lex_next_token(cs);
}

void stmt_proc(CompileState& cs) {
  if (st(cs).in_memory || cs.lex.kind != SourceKind::File) compile_error(cs, kErrProcInMemory);
  lex_next_token(cs);
  const bool closed = take_word(cs, kWordClosed);
  emit_statement_marker(cs, kOpSilentMarker);
  if (cs.lex.token != kTokWord) compile_error(cs, kErrProcName);
  const std::string name(lex_token_text(cs));
  ir_emit_string(cs, kOpName, name);
  ir_emit_byte(cs, kOpDefineProc);
  proc_block_push(cs, name);
  emit_statement_marker(cs, kOpMarker);
  lex_next_token(cs);
  if (cs.lex.token != kTokOpen) compile_error(cs, kErrOpenParen);
  OperandList names;
  lex_next_token(cs);
  int params = 0, usevars = 0, privates = 0;
  constexpr int kNameKind = 2 | 0x8000;
  if (cs.lex.token != kTokClose)
    params = parse_expression_list(cs, 1, 3, kNameKind, &names, kErrCloseParen, kMaxParameters);
  if (cs.lex.token != kTokClose) compile_error(cs, kErrCloseParen);
  lex_next_token(cs);
  if (token_is_reserved_word(cs, kWordUseVars)) {
    if (!closed) compile_error(cs, kErrNotAStatement);
    usevars = parse_expression_list(cs, 0, 0, kNameKind, &names, 0, kMaxParameters);
  }
  if (token_is_reserved_word(cs, kWordPrivate))
    privates = parse_expression_list(cs, 0, 0, kNameKind, &names, 0, kMaxParameters);
  gen_operands_reversed(cs, names);
  ir_emit_byte(cs, kOpEnter);
  ir_emit_byte(cs, uint8_t(privates));
  ir_emit_byte(cs, uint8_t(usevars));
  ir_emit_byte(cs, uint8_t(params));
  ir_emit_byte(cs, closed ? 1 : 0);
}

void stmt_endproc(CompileState& cs) {
  ir_emit_byte(cs, kOpEndProc);
  std::vector<ControlBlock>& b = st(cs).blocks;
  if (b.empty() || b.back().kind != kBlockProc)
    compile_error(cs, kErrUnexpectedWord, keyword_of_opcode(cs, kOpEndProc));
  ControlBlock proc = std::move(b.back());
  b.pop_back();
  // This statement's own marker is the procedure's last: it covers the
  // seven bytes up to the end of its code.
  if (cs.emit.marker >= 0) cs.emit.code[size_t(cs.emit.marker) + 3] = 7;
  cs.emit.marker = -1;
  proc_write_code(cs, proc.proc);
  std::memcpy(cs.emit.code.data(), proc.saved_code.data(), proc.saved_code.size());
  cs.emit.write = proc.saved_code.size();
  cs.emit.statement_count = proc.saved_statements;
  cs.emit.marker = proc.saved_marker;
  lex_next_token(cs);
}

}  // namespace compiler
