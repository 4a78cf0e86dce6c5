// app/message_uses_main.cpp: writes the numbered messages the code names,
// one "number<TAB>name" a line, into the file its argument names (through
// a temporary name), for the resource builder to check that each
// has a row (resources/cnf_build.cpp). The table names the code's own
// message constants, so a constant added without its row stops the build.
// Internal error numbers (1000 and above) are no rows: they go through
// message 4.
#include <cstdio>
#include <string>

#include "compiler/build.h"
#include "compiler/dialog_def.h"
#include "compiler/emit.h"
#include "compiler/expr.h"
#include "compiler/ide_commands.h"
#include "compiler/lexer_state.h"
#include "compiler/link_dump.h"
#include "compiler/linker.h"
#include "compiler/menu_def.h"
#include "compiler/program_header_check.h"
#include "compiler/project.h"
#include "compiler/query_block.h"
#include "compiler/statement.h"
#include "system/keyboard.h"
#include "system/messages.h"
#include "ui/command_queue.h"
#include "views/field_editor.h"
#include "views/must_alloc.h"
#include "views/typed_value.h"
#include "vm/expr_opcodes.h"
#include "vm/keystroke_playback.h"
#include "vm/operators.h"
#include "vm/stmt_opcodes.h"

namespace {

// Turns a table fixed at compile time into a text listing. main takes the output path, walks the
// table once from top to bottom and writes each entry to a temporary file next to the output. Only
// when every write and the close have succeeded does that file take the output's name, so a failed
// write never leaves a half-written listing there. One flag carries success through writing,
// closing and renaming, and in the end decides the exit code.
struct MessageUse {
  // Taken from the constant itself, so a message renumbered in its header is listed under its new
  // number at the next compile, with no edit here.
  int number;
  // The same constant's qualified name, typed by hand as a literal. The compiler does not compare
  // it with the number beside it, so when a constant is renamed both halves of its entry must be
  // changed. It points at a string literal, which lives as long as the program and is not freed.
  const char* name;
};

// Every entry pairs a constant with its own spelling. A constant removed from its header stops the
// compile here, but a new one goes unnoticed by the compiler and is missing from the listing until
// an entry is added by hand, with its header included above. Entries come out in this order,
// neither sorted nor merged: two constants sharing a number give two lines, told apart by their
// names.
constexpr MessageUse kMessageUses[] = {
    {sys::kMessageOutOfRange, "sys::kMessageOutOfRange"},
    {sys::kMessageInternalError, "sys::kMessageInternalError"},
    {vm::kMsgBadExpressionOpcode, "vm::kMsgBadExpressionOpcode"},
    {vm::kMsgBuiltinNotAvailable, "vm::kMsgBuiltinNotAvailable"},
    {vm::kMsgUnassignedArgument, "vm::kMsgUnassignedArgument"},
    {vm::kMsgNotInPickList, "vm::kMsgNotInPickList"},
    {vm::kMsgBadStatementOpcode, "vm::kMsgBadStatementOpcode"},
    {vm::kMsgIncompatible, "vm::kMsgIncompatible"},
    {vm::kMsgLogicalInArithmetic, "vm::kMsgLogicalInArithmetic"},
    {vm::kMsgTextJoin, "vm::kMsgTextJoin"},
    {vm::kMsgNotNumericMinus, "vm::kMsgNotNumericMinus"},
    {vm::kMsgBlankOperand, "vm::kMsgBlankOperand"},
    {vm::kMsgNoSwapRoom, "vm::kMsgNoSwapRoom"},
    {compiler::kErrOutOfMemory, "compiler::kErrOutOfMemory"},
    {compiler::kErrWordMissing, "compiler::kErrWordMissing"},
    {compiler::kErrCommaMissing, "compiler::kErrCommaMissing"},
    {compiler::kErrUnexpectedWord, "compiler::kErrUnexpectedWord"},
    {compiler::kErrOptionOrder, "compiler::kErrOptionOrder"},
    {compiler::kErrChoiceMissing, "compiler::kErrChoiceMissing"},
    {compiler::kErrListEmpty, "compiler::kErrListEmpty"},
    {compiler::kErrNotAVariable, "compiler::kErrNotAVariable"},
    {compiler::kErrDuplicateProc, "compiler::kErrDuplicateProc"},
    {compiler::kErrBraceMissing, "compiler::kErrBraceMissing"},
    {compiler::kErrNotAStatement, "compiler::kErrNotAStatement"},
    {compiler::kErrOneOfTwo, "compiler::kErrOneOfTwo"},
    {compiler::kErrOneOfFour, "compiler::kErrOneOfFour"},
    {compiler::kErrNameExpected, "compiler::kErrNameExpected"},
    {compiler::kErrTempCodeWrite, "compiler::kErrTempCodeWrite"},
    {compiler::kErrTooManyOperands, "compiler::kErrTooManyOperands"},
    {compiler::kErrQueryBlock, "compiler::kErrQueryBlock"},
    {compiler::kMsgUnknownCommand, "compiler::kMsgUnknownCommand"},
    {compiler::kMsgCompileAllOn, "compiler::kMsgCompileAllOn"},
    {compiler::kMsgCompileAllOff, "compiler::kMsgCompileAllOff"},
    {compiler::kMsgNoSuchFile, "compiler::kMsgNoSuchFile"},
    {compiler::kErrNumberTooLong, "compiler::kErrNumberTooLong"},
    {compiler::kErrBracketCharacter, "compiler::kErrBracketCharacter"},
    {compiler::kErrBracketNotClosed, "compiler::kErrBracketNotClosed"},
    {compiler::kErrTextTooLong, "compiler::kErrTextTooLong"},
    {compiler::kErrTokenPoolFull, "compiler::kErrTokenPoolFull"},
    {compiler::kErrLinkMemory, "compiler::kErrLinkMemory"},
    {compiler::kErrCannotCreate, "compiler::kErrCannotCreate"},
    {compiler::kErrWrite, "compiler::kErrWrite"},
    {compiler::kErrRead, "compiler::kErrRead"},
    {compiler::kMsgNotDefined, "compiler::kMsgNotDefined"},
    {compiler::kErrDefinedTwice, "compiler::kErrDefinedTwice"},
    {compiler::kErrFileNotFound, "compiler::kErrFileNotFound"},
    {compiler::kErrBadLibraryHeader, "compiler::kErrBadLibraryHeader"},
    {compiler::kErrForeignObject, "compiler::kErrForeignObject"},
    {compiler::kErrEmbeddedMissing, "compiler::kErrEmbeddedMissing"},
    {compiler::kErrDumpPosition, "compiler::kErrDumpPosition"},
    {compiler::kErrCloseMissing, "compiler::kErrCloseMissing"},
    {compiler::kErrImageNumber, "compiler::kErrImageNumber"},
    {compiler::kErrArrowMissing, "compiler::kErrArrowMissing"},
    {compiler::kErrFieldReference, "compiler::kErrFieldReference"},
    {compiler::kErrTooFewArguments, "compiler::kErrTooFewArguments"},
    {compiler::kErrOpenMissing, "compiler::kErrOpenMissing"},
    {compiler::kErrBracketMissing, "compiler::kErrBracketMissing"},
    {compiler::kErrOperandExpected, "compiler::kErrOperandExpected"},
    {compiler::kMsgProcedureMissing, "compiler::kMsgProcedureMissing"},
    {compiler::kErrNoSuchProcedure, "compiler::kErrNoSuchProcedure"},
    {compiler::kErrCallNotAllowed, "compiler::kErrCallNotAllowed"},
    {compiler::kMsgNoSuchReportField, "compiler::kMsgNoSuchReportField"},
    {compiler::kMsgUpToDate, "compiler::kMsgUpToDate"},
    {compiler::kMsgBuildDone, "compiler::kMsgBuildDone"},
    {compiler::kMsgBuildHasErrors, "compiler::kMsgBuildHasErrors"},
    {compiler::kMsgObjectWritten, "compiler::kMsgObjectWritten"},
    {compiler::kMsgObjectNotWritten, "compiler::kMsgObjectNotWritten"},
    {compiler::kMsgBuildHasWarnings, "compiler::kMsgBuildHasWarnings"},
    {compiler::kErrSourceNotOpened, "compiler::kErrSourceNotOpened"},
    {compiler::kErrStaleObject, "compiler::kErrStaleObject"},
    {compiler::kErrColonMissing, "compiler::kErrColonMissing"},
    {compiler::kErrPositionMissing, "compiler::kErrPositionMissing"},
    {compiler::kErrButtonKinds, "compiler::kErrButtonKinds"},
    {compiler::kErrCodeFullScript, "compiler::kErrCodeFullScript"},
    {compiler::kErrCodeFullMemory, "compiler::kErrCodeFullMemory"},
    {compiler::kMsgFullPath, "compiler::kMsgFullPath"},
    {compiler::kMsgCannotRead, "compiler::kMsgCannotRead"},
    {compiler::kMsgNoFileNodes, "compiler::kMsgNoFileNodes"},
    {compiler::kMsgProjectSection, "compiler::kMsgProjectSection"},
    {compiler::kMsgUnknownSetting, "compiler::kMsgUnknownSetting"},
    {compiler::kMsgMissingEquals, "compiler::kMsgMissingEquals"},
    {compiler::kMsgUnknownSort, "compiler::kMsgUnknownSort"},
    {compiler::kMsgUnknownNetType, "compiler::kMsgUnknownNetType"},
    {compiler::kMsgProgramHeaderShort, "compiler::kMsgProgramHeaderShort"},
    {compiler::kMsgTooManyProcedures, "compiler::kMsgTooManyProcedures"},
    {compiler::kMsgNameAreaTooLarge, "compiler::kMsgNameAreaTooLarge"},
    {compiler::kMsgTooManyObjects, "compiler::kMsgTooManyObjects"},
    {compiler::kMsgBuildStampDiffers, "compiler::kMsgBuildStampDiffers"},
    {ui::kMsgUiQueueFull, "ui::kMsgUiQueueFull"},
    {views::kMsgOutOfMemory, "views::kMsgOutOfMemory"},
    {views::kMsgBadTypeText, "views::kMsgBadTypeText"},
    {views::kMsgNotInLookup, "views::kMsgNotInLookup"},
    {views::kMsgBelowMin, "views::kMsgBelowMin"},
    {views::kMsgAboveMax, "views::kMsgAboveMax"},
    {views::kMsgDateLimit, "views::kMsgDateLimit"},
    {views::kMsgOutOfRange, "views::kMsgOutOfRange"},
    {views::kMsgValueRequired, "views::kMsgValueRequired"},
    {views::kMsgNotShort, "views::kMsgNotShort"},
    {views::kMsgNotDate, "views::kMsgNotDate"},
    {views::kErrNotString, "views::kErrNotString"},
    {views::kErrNotNumber, "views::kErrNotNumber"},
    {views::kErrNoTable, "views::kErrNoTable"},
    {views::kErrNoWindow, "views::kErrNoWindow"},
    {views::kMsgDittoNeedsEmpty, "views::kMsgDittoNeedsEmpty"},
    {views::kMsgFieldFull, "views::kMsgFieldFull"},
    {views::kMsgNoPictureMatch, "views::kMsgNoPictureMatch"},
    {views::kMsgReadOnlyField, "views::kMsgReadOnlyField"},
    {views::kMsgNotInFieldView, "views::kMsgNotInFieldView"},
    {views::kMsgNotHere, "views::kMsgNotHere"},
    {views::kMsgNoCurrentImage, "views::kMsgNoCurrentImage"},
    {views::kMsgNotInFieldViewToo, "views::kMsgNotInFieldViewToo"},
    {views::kMsgPromptNoDitto, "views::kMsgPromptNoDitto"},
    {views::kMsgCtrlGHere, "views::kMsgCtrlGHere"},
    {views::kMsgCtrlLHere, "views::kMsgCtrlLHere"},
    {views::kMsgAtFieldStart, "views::kMsgAtFieldStart"},
};

}  // namespace

int main(int argc, char** argv) {
  // argc counts the program's own name too, so 2 means exactly one argument. A missing or extra
  // one ends the run before any file is touched, with a code of its own, 2, apart from the 1 of a
  // file failure.
  if (argc != 2) {
    std::fprintf(stderr, "usage: message_uses OUTPUT\n");
    return 2;
  }
  // The suffix goes after the whole argument, extension included: out/uses.txt is written as
  // out/uses.txt.tmp. Both names are thus in the same directory, and the later rename need not
  // move data between file systems.
  const std::string temp = std::string(argv[1]) + ".tmp";
  // Mode "w" empties a file left under this name by an interrupted run, so old lines cannot mix
  // with the new ones.
  std::FILE* f = std::fopen(temp.c_str(), "w");
  // With no file opened there is nothing to close or remove, and a listing from an earlier run
  // stays as it was.
  if (!f) return 1;
  bool ok = true;
  // fprintf gives the number of characters written, or a negative value on an error; 12 with the
  // name a::b gives 2 + 1 + 4 + 1 = 8, which passes. Standing left of the &&, the call is made for
  // every entry even after a failure, and the old value on the right keeps ok false once it has
  // become so.
  for (const MessageUse& u : kMessageUses) ok = std::fprintf(f, "%d\t%s\n", u.number, u.name) > 0 && ok;
  // Output is buffered, so a full disk may show only when fclose flushes the rest; its result
  // counts as much as the writes do. It also stands left of the &&, so the file is closed even
  // after a failed write, before it is renamed or removed.
  ok = std::fclose(f) == 0 && ok;
  // Here the step must be skipped after a failure, hence the if: an incomplete file may not take
  // the output's name.
  if (ok) ok = std::rename(temp.c_str(), argv[1]) == 0;
  // Reached by a failed write, close or rename alike. The result of remove is ignored, since the
  // run already reports failure; after a successful rename the temporary name is gone and needs no
  // removal.
  if (!ok) std::remove(temp.c_str());
  return ok ? 0 : 1;
}
