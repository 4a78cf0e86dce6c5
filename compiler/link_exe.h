// compiler/link_exe.h: the linker's outputs: the embedded DBOBJECT files, the
// executables made from a run-time image, the configuration file copied from
// KVC.LB and patched with the project's settings, the output names, and the
// library headers of our own. Layouts atop compiler/link_exe.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/build_state.h"

namespace compiler {

struct LinkRequest;
struct LinkResult;

constexpr size_t kLibraryHeaderSize = 128;
constexpr char kRuntimeMagic[4] = {'D', 'V', 'R', 'T'};
constexpr char kConfigMagic[4] = {'D', 'V', 'C', 'F'};

// Settings placed in the configuration file: word numbers of the parameter
// block and the configuration record's fields (system/cnf.h's entry 25, laid
// out in resources/src/config.tsv).
constexpr int kParamSortCode = 47;
constexpr int kParamNetCode = 51;
constexpr size_t kConfigUserName = 544, kConfigUserNameSize = 40;
constexpr size_t kConfigPrivateDir = 584, kConfigPrivateDirSize = 144;
constexpr size_t kConfigSystemDir = 728, kConfigSystemDirSize = 144;

// The DBOBJECT records and bytes of an executable build; 0 or the error
// reported (1000 a file gone since the project was read, 221, 92).
int embed_dbobjects(const LinkRequest& r, std::vector<uint8_t>* out, uint16_t* count);
// Writes the .TLN/.DLM, or the executable (and .DLM) and the .CNF; 0 or the
// error reported (90, 91, 92, 275, 613).
int write_outputs(const LinkRequest& r, std::span<const uint8_t> image, LinkResult* result);

// A copy of a configuration file's bytes with the project's settings put in
// place; false when the file is too short for the places (error 613).
bool cnf_patch_settings(const ProjectRecord& p, std::vector<uint8_t>* cnf);
bool project_has_settings(const ProjectRecord& p);

// Library files of our own: a header, then the payload (the run-time
// executable; or the two configuration blocks).
std::vector<uint8_t> runtime_library_encode(std::span<const uint8_t> executable, uint32_t build_stamp);
std::vector<uint8_t> config_library_encode(std::span<const uint8_t> block1, std::span<const uint8_t> block2);

// Output names: kind 0 the build's output (.TLN, .DLM or .EXE by the output
// kind), 1 .CNF, 2 .ERR, 3 no extension, 4 .DLM, 5 .EXE. base is the -X name,
// the single script or the project file; out_dir the -D directory or "".
std::string link_output_name(std::string_view base, uint8_t output_kind, int name_kind, std::string_view out_dir);
// "KVCL.LB" and its siblings from the switch word; "" for a model past 3.
std::string link_runtime_library_name(uint16_t switch_word);
// The first of the directories holding the file (any case); "" when none does.
std::string link_find_library(const std::vector<std::string>& dirs, std::string_view file);

}  // namespace compiler
