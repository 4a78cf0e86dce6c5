// compiler/build.h: the build loop shared by the command-line compiler and
// the IDE: which sources are stale, compiling them into object files, and
// linking when the output is out of date. The statement compiler is reached
// through BuildState::compile_source.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/build_state.h"

namespace compiler {

constexpr int kMsgUpToDate = 270;
constexpr int kMsgBuildDone = 271;
constexpr int kMsgBuildHasErrors = 583;
constexpr int kMsgObjectWritten = 584;
constexpr int kMsgObjectNotWritten = 585;
constexpr int kMsgBuildHasWarnings = 679;
constexpr int kErrSourceNotOpened = 221;
constexpr int kErrStaleObject = 275;
constexpr int kErrNotWired = 1901;       // no statement compiler in this program
constexpr int kInternalNoSource = 1008;
constexpr int kInternalObjectHead = 1091;

// 0 current; a positive size: compile it; -1 missing; -2 an object given
// directly that another build wrote. A current object raises the newest
// object time and adds to the object total.
int64_t object_file_is_current(const std::string& name);
// True when the output must be linked now; message 270 when it need not be.
bool output_is_current(int sources_compiled);

// The object file's name of a source (its extension replaced by ".OB").
std::string object_name_of(std::string_view source);
// The build's output base: the -X name, the single script or the project.
std::string build_output_base();

// The first line of a script file: the number n of ";MODE n" (any case,
// blanks allowed), or -1 when the line is no MODE clause. The compiler emits
// 9Bh n before the first statement for it.
int mode_clause_value(std::string_view first_line);

// Runs one build with the current settings; false when it had an error. The
// externals the link left (exit code 101 for the command line) are in *externals.
bool compile_all_ide(std::vector<std::string>* externals);

// Writes the object file beside the script: 0, or the compile error reported.
int write_object_file(const std::string& source, const ObjectFile& unit);

}  // namespace compiler
