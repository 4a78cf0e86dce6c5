// compiler/fixup.h: the walk over emitted statement code that compacts the
// seven-byte statement markers, shortens the jumps and marked spans that cross
// them, and visits every procedure reference (the linker's relocation). The
// instruction forms it measures are written atop compiler/fixup.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace compiler {

constexpr int kErrFixupJumpTarget = 1006;   // a jump target that is no statement start
constexpr int kErrFixupSlotType = 1063;     // a slot load of a type the walk cannot measure
constexpr int kErrFixupValueForm = 1089;    // any other form the walk cannot measure
constexpr size_t kMarkerShrink = 7;         // a marker's operand bytes; 1Ch has none

// Called for each procedure reference: a 1Fh call in statement code (modes 1
// and 2) and a 3Ch call inside an expression (mode 2). opcode_at is the call's
// opcode, ref_at its 16-bit reference. Answers 0 or a compile error number.
// Only mode 2 may change anything, so a reference is never mapped twice.
struct FixupRelocation {
  int (*fix)(void* ctx, std::span<uint8_t> code, size_t opcode_at, size_t ref_at, int mode) = nullptr;
  void* ctx = nullptr;
};

struct FixupOptions {
  bool keep_markers = false;    // a .TLN keeps full markers: nothing is changed, references are still visited
  FixupRelocation relocate;     // none outside the linker
};

// Operand bytes of a value form or a slot load (opcode at code[at]): 0 with
// *n set, or kErrFixupSlotType / kErrFixupValueForm.
int value_form_length(std::span<const uint8_t> code, size_t at, size_t* n);
int slot_value_length(std::span<const uint8_t> code, size_t at, size_t* n);

// Mode 1 (markers recorded, spans shortened) then mode 2 (compaction, jumps,
// references) over one procedure's code, in place. markers is the count the
// compiler recorded (it sizes the offset table). Answers 0 with the new
// length in *length, or an error number (the code is then in an unknown
// state and must not be used).
int fixup_procedure(std::span<uint8_t> code, uint16_t markers, const FixupOptions& options, size_t* length);

// A unit compiled in memory (EXECUTE, SAVEVARS): its one procedure
// compacted, with no relocation. 0 and the new length, or the error.
int fixup_unit(std::span<uint8_t> code, uint16_t markers, size_t* length);

}  // namespace compiler
