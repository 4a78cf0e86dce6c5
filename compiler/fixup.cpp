// compiler/fixup.cpp: the fix-up walk over one procedure's statement code.
// Interface: compiler/fixup.h. Opcode operand lengths: vm/stmt_opcodes.cpp
// (statement code) and vm/expr_opcodes.cpp (expression code).
//
// How an instruction's extent is measured (bytes after the opcode):
//   01h-15h, 18h, 1Bh  value forms (vm/operands.cpp)
//   16h                expression: u16 n counting itself, then n - 2 bytes
//   24h                slot load: type byte, then the value by type
//   FAh                window family: sub-command, one more for 2 and 6
//   FFh                extension: the sub-opcode's length, which counts the
//                      sub-opcode byte
//   other              the statement operand-length table
//
// Forms the walk changes:
//   1Dh, 64h  marker: 3 bytes source position, 1 byte length, 3 bytes line;
//             compacted to the one byte 1Ch
//   62h       marked span: u16 length of the span after the operand
//   34h 87h 88h 68h 78h C1h F8h  forward jumps; 35h 65h backward jumps: a u16
//             distance first, counted from the end of the instruction
//   1Fh       procedure call: count byte, u16 reference
//   3Ch       (inside 16h) user function call: count byte, u16 reference
#include "compiler/fixup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/little_endian.h"
#include "vm/expr_opcodes.h"
#include "vm/operands.h"
#include "vm/stmt_opcodes.h"

namespace compiler {

namespace {

constexpr uint8_t kOpCompactMarker = 0x1C;
constexpr uint8_t kOpMarker = 0x1D;
constexpr uint8_t kOpMarkerDialog = 0x64;
constexpr uint8_t kOpExpression = 0x16;
constexpr uint8_t kOpCall = 0x1F;
constexpr uint8_t kOpEndfile = 0x21;
constexpr uint8_t kOpSpan = 0x62;
constexpr uint8_t kOpUserCall = 0x3C;
constexpr uint8_t kOpEndExpression = 0x3D;
constexpr uint8_t kLastValueForm = 0x15;
constexpr size_t kCallRefOffset = 2;  // opcode, count byte, then the reference

bool is_marker(uint8_t op) { return op == kOpMarker || op == kOpMarkerDialog; }

enum class JumpDir : uint8_t { None, Forward, Backward };

JumpDir jump_direction(uint8_t op) {
  switch (op) {
    case 0x34: case 0x68: case 0x78: case 0x87: case 0x88: case 0xC1: case 0xF8: return JumpDir::Forward;
    case 0x35: case 0x65: return JumpDir::Backward;
    default: return JumpDir::None;
  }
}

uint16_t get16(std::span<const uint8_t> code, size_t at) { return platform::le_get_u16(code.data() + at); }
void put16(std::span<uint8_t> code, size_t at, uint16_t v) { platform::le_put_u16(code.data() + at, v); }

// The whole instruction at code[at] (opcode included), inside the code.
int instruction_length(std::span<const uint8_t> code, size_t at, size_t* n) {
  const uint8_t op = code[at];
  size_t operands = 0;
  if ((op >= 0x01 && op <= kLastValueForm) || op == 0x18 || op == 0x1B) {
    if (int e = value_form_length(code, at, &operands)) return e;
  } else if (op == vm::kOpSlotLoad) {
    if (int e = slot_value_length(code, at, &operands)) return e;
  } else if (!vm::stmt_operand_bytes(code, at, &operands)) {
    return kErrFixupValueForm;
  }
  if (operands > code.size() - at - 1) return kErrFixupValueForm;
  *n = 1 + operands;
  return 0;
}

struct Walk {
  std::span<uint8_t> code;
  const FixupOptions& options;
  std::vector<uint16_t> markers;  // offsets of every marker, in code order (mode 1)
};

int relocate(Walk& w, size_t opcode_at, int mode) {
  if (!w.options.relocate.fix) return 0;
  return w.options.relocate.fix(w.options.relocate.ctx, w.code, opcode_at, opcode_at + kCallRefOffset, mode);
}

// Mode 2, inside one 16h instruction at code[at]: every 3Ch call relocated.
int expression_relocate(Walk& w, size_t at, size_t end) {
  size_t p = at + 3;  // opcode and the u16 length
  while (p < end) {
    const uint8_t op = w.code[p];
    if (op == kOpEndExpression) return 0;
    size_t n = 0;
    if (op >= 0x01 && op <= kLastValueForm) {
      if (int e = value_form_length(w.code.first(end), p, &n)) return e;
    } else {
      n = vm::expr_operand_bytes(op);
    }
    if (op == kOpUserCall)
      if (int e = relocate(w, p, 2)) return e;
    p += 1 + n;
  }
  return kErrFixupValueForm;  // no end of expression inside its length
}

struct OpenSpan {
  size_t operand;   // offset of the span's u16 length
  size_t end;       // first offset after the span
  uint16_t inside;  // markers met inside it
};

void close_spans(Walk& w, std::vector<OpenSpan>& open, size_t at) {
  while (!open.empty() && open.back().end <= at) {
    const OpenSpan s = open.back();
    open.pop_back();
    if (!w.options.keep_markers)
      put16(w.code, s.operand, uint16_t(get16(w.code, s.operand) - kMarkerShrink * s.inside));
  }
}

int mode1(Walk& w) {
  std::vector<OpenSpan> open;
  size_t at = 0;
  while (at < w.code.size()) {
    close_spans(w, open, at);
    size_t n = 0;
    if (int e = instruction_length(w.code, at, &n)) return e;
    const uint8_t op = w.code[at];
    if (is_marker(op)) {
      w.markers.push_back(uint16_t(at));
      for (OpenSpan& s : open) ++s.inside;
    } else if (op == kOpSpan) {
      open.push_back({at + 1, at + n + get16(w.code, at + 1), 0});
    } else if (op == kOpCall) {
      if (int e = relocate(w, at, 1)) return e;
    }
    at += n;
  }
  close_spans(w, open, SIZE_MAX);
  return 0;
}

// Mode 2's patch of the jump at code[at] of n bytes.
int jump_patch(Walk& w, size_t at, size_t n, JumpDir dir, size_t markers_before) {
  const size_t end = at + n;
  const uint16_t d = get16(w.code, at + 1);
  size_t f = 0;
  if (dir == JumpDir::Forward) {
    const size_t target = end + d;
    if (target < w.code.size() && w.code[target] == kOpEndfile) {
      f = w.markers.size();
    } else {
      auto it = std::lower_bound(w.markers.begin(), w.markers.end(), target);
      if (it == w.markers.end() || *it != target) return kErrFixupJumpTarget;
      f = size_t(it - w.markers.begin());
    }
  } else {
    if (d > end) return kErrFixupJumpTarget;
    const size_t target = end - d;
    auto it = std::lower_bound(w.markers.begin(), w.markers.end(), target);
    if (it == w.markers.end() || *it != target) return kErrFixupJumpTarget;
    f = size_t(it - w.markers.begin());
  }
  const size_t crossed = dir == JumpDir::Forward ? f - markers_before : markers_before - f;
  if (crossed * kMarkerShrink > d) return kErrFixupJumpTarget;
  put16(w.code, at + 1, uint16_t(d - crossed * kMarkerShrink));
  return 0;
}

int mode2(Walk& w, size_t* length) {
  size_t at = 0, out = 0, markers_before = 0;
  while (at < w.code.size()) {
    size_t n = 0;
    if (int e = instruction_length(w.code, at, &n)) return e;
    const uint8_t op = w.code[at];
    if (is_marker(op)) ++markers_before;
    const JumpDir dir = jump_direction(op);
    if (dir != JumpDir::None && !w.options.keep_markers) {
      if (n < 3) return kErrFixupValueForm;
      if (int e = jump_patch(w, at, n, dir, markers_before)) return e;
    } else if (op == kOpCall) {
      if (int e = relocate(w, at, 2)) return e;
    } else if (op == kOpExpression) {
      if (int e = expression_relocate(w, at, at + n)) return e;
    }
    if (is_marker(op) && !w.options.keep_markers) {
      w.code[out++] = kOpCompactMarker;
    } else {
      std::memmove(w.code.data() + out, w.code.data() + at, n);
      out += n;
    }
    at += n;
  }
  *length = out;
  return 0;
}

}  // namespace

int value_form_length(std::span<const uint8_t> code, size_t at, size_t* n) {
  if (code[at] == vm::kOpExtension) return kErrFixupValueForm;
  if (code[at] == vm::kOpSlotLoad) return slot_value_length(code, at, n);
  if ((code[at] >= 0x01 && code[at] <= kLastValueForm) || code[at] == 0x18 || code[at] == 0x1B)
    return vm::operand_length(code, at + 1, n).ok() ? 0 : kErrFixupValueForm;
  const uint8_t len = vm::stmt_operand_length(code[at]);
  if (len == vm::kVariableLength) return kErrFixupValueForm;
  *n = len;
  return 0;
}

int slot_value_length(std::span<const uint8_t> code, size_t at, size_t* n) {
  return vm::operand_slot_length(code, at + 1, n).ok() ? 0 : kErrFixupSlotType;
}

int fixup_procedure(std::span<uint8_t> code, uint16_t markers, const FixupOptions& options, size_t* length) {
  Walk w{code, options, {}};
  w.markers.reserve(markers);
  if (int e = mode1(w)) return e;
  return mode2(w, length);
}

int fixup_unit(std::span<uint8_t> code, uint16_t markers, size_t* length) {
  return fixup_procedure(code, markers, FixupOptions{}, length);
}

}  // namespace compiler
