// compiler/program_header_check.cpp: the IDE's header check (see
// compiler/program_header_check.h; the header layout is atop
// vm/program_image.cpp).
#include "compiler/program_header_check.h"

#include "compiler/compiler_state.h"

namespace compiler {

using vm::program_header_decode;

// Decodes a program's header and holds its counts against the loader's capacities, reporting only
// the first excess. A differing stamp is shown before those checks and refuses nothing itself. The
// caller's header is written only on success.
int program_read_header(std::span<const uint8_t> bytes, std::string_view file_name, uint32_t build_stamp,
                        const LoaderCapacities& capacities, ProgramHeader* out) {
  const CompilerShowMsg show = compiler_state().show_msg;
  ProgramHeader h;
  if (!program_header_decode(bytes, &h).ok()) {
    show(kMsgProgramHeaderShort, {});
    return kProgramHeaderRefused;
  }
  if (h.build_stamp != build_stamp) show(kMsgBuildStampDiffers, {file_name});
  int refused = 0;
  // The name area takes two bytes per procedure plus the pool: 100 procedures and 900 pool bytes
  // need 1100.
  if (h.numProc > capacities.procedures)
    refused = kMsgTooManyProcedures;
  else if (2 * uint64_t(h.numProc) + h.name_pool_size > capacities.name_area)
    refused = kMsgNameAreaTooLarge;
  else if (h.object_count > capacities.objects)
    refused = kMsgTooManyObjects;
  if (refused) {
    show(refused, {});
    return kProgramHeaderRefused;
  }
  *out = h;
  return 0;
}

}  // namespace compiler
