// compiler/linker.h: joining a build's object files into one linked program
// (.TLN, .DLM) or a stand-alone executable (.EXE with the image appended, or
// with a .DLM beside it) and its configuration file. The image layout is atop
// vm/program_image.cpp; the executable and KVC.LB layouts atop
// compiler/link_exe.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/build_state.h"

namespace compiler {

constexpr int kErrLinkMemory = 3;
constexpr int kErrCannotCreate = 90;
constexpr int kErrWrite = 91;
constexpr int kErrRead = 92;
constexpr int kMsgNotDefined = 93;
constexpr int kErrDefinedTwice = 272;
constexpr int kErrFileNotFound = 275;
constexpr int kErrBadLibraryHeader = 613;
constexpr int kErrForeignObject = 643;
constexpr int kErrEmbeddedMissing = 221;
constexpr int kInternalNoMain = 1004;
constexpr int kInternalSizeMismatch = 1005;
constexpr int kInternalExternalForm = 1017;
constexpr int kExitExternals = 101;
constexpr uint16_t kExternalBit = 0x8000;

struct LinkRequest {
  std::vector<std::string> objects;   // .OB paths in source order (fileno 0 first)
  std::string main_name;              // the first script's file name with extension, upper case
  uint8_t kind = kKindLinked;         // OutputKind: 0, 2, 3 or 4
  const ProjectRecord* project = nullptr;  // null for a single-script build
  std::string output;                 // the .TLN, .DLM or .EXE
  std::string dlm_output;             // kind 3: the .DLM beside the .EXE
  std::string cnf_output;             // kinds 2 and 3
  std::string runtime_library;        // the run-time image, found (kinds 2 and 3)
  std::string config_library;         // KVC.LB, found (kinds 2 and 3)
  uint32_t build_stamp = 0;
  bool dump = false;                  // write "linkout"
};

struct LinkResult {
  std::vector<std::string> externals;  // in order of creation; non-empty means exit 101
  uint32_t image_offset = 0;           // kind 2: where the image starts in the .EXE
};

// 0 when the outputs are written; otherwise the build error that stopped it
// (already reported; every output of the link deleted).
int link_program(const LinkRequest& request, LinkResult* result);

// The procedure with this name in a sorted name table, or -1.
int link_find_procedure(const std::vector<std::string>& names, std::string_view name);

}  // namespace compiler
