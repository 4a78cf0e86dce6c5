// compiler/project.h: reading a project file (.KVJ): the scripts of a build,
// the files to embed, the names of outside functions and modules, and the
// settings for an executable's configuration file. The text format is
// written atop compiler/project.cpp.
#pragma once
#include <string>
#include <string_view>

#include "compiler/build_state.h"

namespace compiler {

constexpr int kMsgFullPath = 89;
constexpr int kMsgCannotRead = 223;
constexpr int kMsgNoFileNodes = 268;
constexpr int kMsgProjectSection = 269;
constexpr int kMsgUnknownSetting = 661;
constexpr int kMsgMissingEquals = 662;
constexpr int kMsgUnknownSort = 664;
constexpr int kMsgUnknownNetType = 665;
constexpr size_t kProjectLineLimit = 199;

// Reads the project into *out for a build of the given output kind (only
// executables read the sections other than SCRIPT). ".KVJ" is added to a name
// without an extension. True on success; false after its message was shown,
// with *out holding no lists.
bool project_read(std::string_view name, uint8_t kind, size_t file_nodes, ProjectRecord* out);

// The same over a project file's text; path is the project's full path.
bool project_read_text(std::string_view text, std::string_view path, uint8_t kind, size_t file_nodes,
                       ProjectRecord* out);

// The DBOBJECT count of the build's project (0 when the build has none).
size_t project_dbobject_count(const ProjectRecord& p);

// For the program prompt: 1 when name.KVJ exists (and was read), or when
// name.SC exists; else 0.
int project_or_script_exists(std::string_view name, uint8_t kind, size_t file_nodes, ProjectRecord* out);

}  // namespace compiler
