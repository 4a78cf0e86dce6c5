// tests/compiler/control_block_test.cpp: the structured statements: the
// order in which their statements are reached under chosen outcomes (a
// jump simulator over the compiled code), the code the closers and loops
// write, procedures set aside and written to the temporary code file, and
// the block errors with their words and lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compiler/statement_support.h"

namespace {

using stmt_test::compile;
using stmt_test::visits;

// Each test starts by installing the vocabulary, since the sources are compiled from their words.
class ControlBlock : public ::testing::Test {
 protected:
  void SetUp() override { stmt_test::use_built_vocabulary(); }
};

// Each statement stands on its own line, so a visited marker names the
// statement by its line.
struct FlowCase {
  // The outcomes are used up in order, one for each test the simulator meets. For IF, CASE and
  // WHILE, true means the condition holds; for the counting, element and scan loops, true means
  // the loop is finished.
  const char* name;
  const char* source;
  std::vector<bool> outcomes;
  std::vector<int> want;
};

TEST_F(ControlBlock, ControlFlowReachesTheStatementsItShould) {
  const FlowCase cases[] = {
      {"if taken", "IF a THEN\nx = 1\nENDIF\ny = 2\n", {true}, {1, 2, 3, 4}},
      {"if not taken lands on the ENDIF marker", "IF a THEN\nx = 1\nENDIF\ny = 2\n", {false}, {1, 3, 4}},
      {"else skipped", "IF a THEN\nx = 1\nELSE\nx = 2\nENDIF\n", {true}, {1, 2, 3, 5}},
      {"else taken lands after its jump", "IF a THEN\nx = 1\nELSE\nx = 2\nENDIF\n", {false}, {1, 4, 5}},
      {"nested if", "IF a THEN\nIF b THEN\nx = 1\nENDIF\ny = 1\nENDIF\n", {true, false}, {1, 2, 4, 5, 6}},
      {"switch first arm", "SWITCH\nCASE a = 1:\nx = 1\nCASE a = 2:\nx = 2\nOTHERWISE:\nx = 3\nENDSWITCH\ny = 1\n",
       {true}, {1, 2, 3, 9}},
      {"switch second arm", "SWITCH\nCASE a = 1:\nx = 1\nCASE a = 2:\nx = 2\nOTHERWISE:\nx = 3\nENDSWITCH\ny = 1\n",
       {false, true}, {1, 2, 4, 5, 9}},
      {"switch otherwise", "SWITCH\nCASE a = 1:\nx = 1\nCASE a = 2:\nx = 2\nOTHERWISE:\nx = 3\nENDSWITCH\ny = 1\n",
       {false, false}, {1, 2, 4, 6, 7, 9}},
      {"switch without arms", "SWITCH\nENDSWITCH\ny = 1\n", {}, {1, 3}},
      {"while twice", "WHILE a\nx = 1\nENDWHILE\ny = 1\n", {true, true, false}, {1, 2, 3, 1, 2, 3, 1, 4}},
      {"while never", "WHILE a\nx = 1\nENDWHILE\ny = 1\n", {false}, {1, 4}},
      {"loop goes back to the condition", "WHILE a\nIF b THEN\nLOOP\nENDIF\nx = 1\nENDWHILE\ny = 1\n",
       {true, true, true, false, false}, {1, 2, 3, 1, 2, 4, 5, 6, 1, 7}},
      {"quitloop leaves the loop", "WHILE a\nIF b THEN\nQUITLOOP\nENDIF\nx = 1\nENDWHILE\ny = 1\n", {true, true},
       {1, 2, 3, 7}},
      {"quitloop inside a switch leaves the loop",
       "WHILE a\nSWITCH\nCASE b:\nQUITLOOP\nENDSWITCH\nx = 1\nENDWHILE\ny = 1\n", {true, true}, {1, 2, 3, 4, 8}},
      {"quitloop of the inner loop only", "WHILE a\nWHILE b\nQUITLOOP\nENDWHILE\nx = 1\nENDWHILE\ny = 1\n",
       {true, true, false}, {1, 2, 3, 5, 6, 1, 7}},
      {"for loop twice", "FOR i FROM 1 TO 3\nx = i\nENDFOR\ny = 1\n", {false, false, false, true}, {1, 2, 3, 2, 3, 2, 3, 4}},
      {"for loop done at once", "FOR i FROM 1 TO 0\nx = i\nENDFOR\ny = 1\n", {true}, {1, 4}},
      {"for loop exit", "FOR i FROM 1 TO 3\nQUITLOOP\nENDFOR\ny = 1\n", {false}, {1, 2, 4}},
      {"element loop", "FOREACH k IN d\nx = k\nENDFOREACH\ny = 1\n", {false, false, true}, {1, 2, 3, 2, 3, 4}},
      {"element loop exit", "FOREACH k IN d\nQUITLOOP\nENDFOREACH\ny = 1\n", {false}, {1, 2, 4}},
      {"scan loop", "SCAN\nx = 1\nENDSCAN\ny = 1\n", {false, false, true}, {1, 2, 3, 2, 3, 4}},
      {"scan loop with a condition on its own line", "SCAN\nFOR a\nx = 1\nENDSCAN\n", {false, true, false, true},
       {1, 2, 3, 4, 2, 3, 4}},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = compile(c.source);
    // A source that does not compile ends the whole test, as its code would be of no use to the
    // simulator.
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(visits(r.code, c.outcomes), c.want);
  }
}

// The element loop's exits and both of its jumps land on the 64h before
// 79h, so the loop's level is always left.
TEST_F(ControlBlock, ElementLoopEndsThroughItsEndOpcode) {
  const auto r = compile("FOREACH k IN d\nQUITLOOP\nENDFOREACH\n");
  ASSERT_EQ(r.error, "");
  const auto& code = r.code;
  size_t end_op = 0;
  // Steps from opcode to opcode by their operand sizes, so a 79h inside an operand is not mistaken
  // for the end opcode.
  for (size_t at = 0; at < code.size(); at += 1 + stmt_test::operand_bytes(code, at))
    if (code[at] == 0x79) end_op = at;
  // The marker before 79h takes eight bytes; a smaller offset would make the subtraction below
  // wrap around.
  ASSERT_GT(end_op, 8u);
  const size_t landing = end_op - 8;
  ASSERT_EQ(code[landing], 0x64);
  std::vector<size_t> targets;
  for (size_t at = 0; at < code.size(); at += 1 + stmt_test::operand_bytes(code, at)) {
    if (code[at] != 0x34 && code[at] != 0x78) continue;
    // The distance is two bytes, low byte first, and counts from the end of the jump: three bytes
    // on for 34h, four for 78h, which has a kind byte after its distance.
    const size_t d = size_t(code[at + 1] | code[at + 2] << 8);
    if (code[at] == 0x34) targets.push_back(at + 3 + d);
    // Kind 1 is the jump that enters the loop and is left out. ENDFOREACH jumps back with 35h and
    // is not collected either.
    if (code[at] == 0x78 && code[at + 3] != 1) targets.push_back(at + 4 + d);
  }
  // The loop-entry jump is no exit: it goes to the body.
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0], landing) << "the start test";
  EXPECT_EQ(targets[1], landing) << "the next-key test";
  EXPECT_EQ(targets[2], landing) << "the exit";
}

// The listing prints a marker as its opcode alone, although it takes eight bytes in the code, so
// jump distances cannot be checked by counting the printed bytes.
struct CodeCase {
  const char* name;
  const char* source;
  const char* want;  // the listing of the main code without its end
};

// In the WHILE case, LOOP's 35h jumps back 1Dh = 29 bytes: two markers (16), the condition (7),
// the F8h jump (3) and the 35h jump itself (3), which reaches the WHILE marker. ENDWHILE has one
// more marker and jump behind it and so jumps 28h = 40. In the counting loop, the 34h after the
// start skips the step, so the first round runs with the FROM value.
TEST_F(ControlBlock, StatementsWriteTheirLayouts) {
  const CodeCase cases[] = {
      {"switch with no arms: the exit jump is 0", "SWITCH\nENDSWITCH\n", "1D 36 64 34 00 00"},
      {"counting loop: entry, step and end test",
       "FOR i FROM 1 TO 9 STEP 2\nENDFOR\n",
       "1D 03 02 00 03 01 00 03 09 00 08 02 49 00 68 36 00 87 64 34 20 00 64 03 02 00 03 09 00 08 02 49 00 69 03 64 "
       "68 0B 00 00 1D 35 2B 00"},
      {"counting loop without parts", "FOR i\nENDFOR\n",
       "1D 08 02 49 00 68 30 00 80 64 34 1A 00 64 08 02 49 00 69 00 64 68 0B 00 00 1D 35 25 00"},
      {"element loop", "FOREACH k IN d\nENDFOREACH\n",
       "1D 08 02 44 00 08 02 4B 00 78 2B 00 00 64 78 14 00 01 64 08 02 44 00 08 02 4B 00 78 0B 00 02 1D 35 1F 00 64 79"},
      {"scan loop", "SCAN\nENDSCAN\n",
       "1D C1 2E 00 00 64 34 18 00 64 67 01 67 02 64 C1 0B 00 01 1D 35 23 00"},
      {"while loop continues at its marker", "WHILE a\nLOOP\nENDWHILE\n",
       "1D 24 1B 02 41 00 3A 74 F8 16 00 1D 35 1D 00 1D 35 28 00"},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = compile(c.source);
    ASSERT_EQ(r.error, "");
    // The end: a 64h marker and 21h.
    ASSERT_GE(r.code.size(), 9u);
    // Cuts off the nine bytes of the end, the eight-byte marker and 21h, which are the same for
    // each case.
    EXPECT_EQ(stmt_test::listing(r.code, 0, r.code.size() - 9), c.want);
  }
}

// An error without a text leaves its place empty, which is why such entries have two blanks before
// the @.
struct ErrorCase {
  const char* name;
  const char* source;
  const char* want;  // "E<number> <text> @<line>"
};

TEST_F(ControlBlock, BlockErrorsNameTheirWordsAtTheirLines) {
  const ErrorCase cases[] = {
      {"endif without if", "x = 1\nENDIF\n", "E60 ENDIF @2"},
      {"else without if", "ELSE\n", "E60 ELSE @1"},
      {"endwhile with an open case", "WHILE a\nSWITCH\nCASE b:\nENDWHILE\n", "E60 ENDWHILE @4"},
      {"endswitch inside an if", "IF a THEN\nENDSWITCH\n", "E60 CASE @2"},
      {"endfor closing a while", "WHILE a\nENDFOR\n", "E60 ENDFOR @2"},
      {"endforeach closing an if", "IF a THEN\nENDFOREACH\n", "E60 ENDFOREACH @2"},
      {"endscan without scan", "ENDSCAN\n", "E60 ENDSCAN @1"},
      {"endproc without proc", "ENDPROC\n", "E60 ENDPROC @1"},
      {"open if at the end", "IF a THEN\nx = 1\n", "E58 ENDIF @2"},
      {"open while at the end", "WHILE a\n", "E58 ENDWHILE @1"},
      {"open switch at the end", "SWITCH\nCASE a:\n", "E58 ENDSWITCH @2"},
      {"open for at the end", "FOR i\n", "E58 ENDFOR @1"},
      {"open foreach at the end", "FOREACH k IN d\n", "E58 ENDFOREACH @1"},
      {"open scan at the end", "SCAN\n", "E58 ENDSCAN @1"},
      {"missing endproc", "PROC p()\nx = 1\n", "E58 ENDPROC @2"},
      {"if without then", "IF a\nx = 1\nENDIF\n", "E58 THEN @2"},
      {"foreach without in", "FOREACH k d\n", "E58 IN @1"},
      {"loop outside a loop", "LOOP\n", "E529  @1"},
      {"quitloop inside a switch outside a loop", "SWITCH\nCASE a:\nQUITLOOP\n", "E529  @3"},
      {"case without colon", "SWITCH\nCASE a\nx = 1\n", "E70  @3"},
      {"otherwise without colon", "SWITCH\nOTHERWISE\nx = 1\n", "E70  @3"},
      {"case outside a switch", "IF a THEN\nCASE b:\n", "E60 CASE @2"},
      {"loop variable no name", "FOR 3 FROM 1\n", "E71  @1"},
      {"duplicate procedure", "PROC p()\nENDPROC\nPROC P()\nENDPROC\n", "E72 P @3"},
      {"procedure name missing", "PROC 5()\n", "E67  @1"},
      {"procedure without open paren", "PROC p\nx = 1\n", "E68  @2"},
      {"procedure without close paren", "PROC p(a, b\nx = 1\n", "E69  @2"},
      {"usevars in a procedure that is not closed", "PROC p() USEVARS a\nENDPROC\n", "E74  @1"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compile(c.source).error, c.want);
  }
}

// The second argument has the text compiled from memory rather than as a file, and there a
// procedure is refused.
TEST_F(ControlBlock, ProcedureInATextCompiledInMemoryIs201) {
  EXPECT_EQ(compile("PROC p() ENDPROC", true).error, "E201  @1");
}

TEST_F(ControlBlock, OneHundredOpenBlocksAreTheLimit) {
  std::string ok, over;
  // The ENDIFs are needed too: without them the text would end in error 58, not in success.
  for (int i = 0; i < 100; ++i) ok += "IF a THEN\n";
  for (int i = 0; i < 100; ++i) ok += "ENDIF\n";
  EXPECT_EQ(compile(ok).error, "");
  for (int i = 0; i < 101; ++i) over += "IF a THEN\n";
  EXPECT_EQ(compile(over).error, "E618  @101");
  // A loop takes a mark and a block, or two blocks and a mark.
  std::string loops;
  for (int i = 0; i < 50; ++i) loops += "WHILE a\n";
  EXPECT_EQ(compile(loops + "IF a THEN\n").error, "E618  @51");
}

TEST_F(ControlBlock, ExitsBeyondWhatCanBeRecordedAreRefused) {
  std::string exits = "WHILE a\n";
  for (int i = 0; i < 511; ++i) exits += "QUITLOOP\n";
  EXPECT_EQ(compile(exits + "ENDWHILE\n").error, "");
  EXPECT_EQ(compile(exits + "QUITLOOP\nENDWHILE\n").error, "E618  @513");
}

// ALPHA is defined inside ZETA, so its code must be set aside while ZETA's is still being written,
// and ZETA's while the main script's is.
TEST_F(ControlBlock, ProceduresAreSetAsideAndWrittenInNameOrder) {
  const char* source =
      "x = 1\n"
      "PROC zeta(a, b)\n"
      "  PROC CLOSED alpha() USEVARS x PRIVATE t, u\n"
      "    RETURN 1\n"
      "  ENDPROC\n"
      "  RETURN a\n"
      "ENDPROC\n"
      "y = 2\n";
  const auto r = compile(source);
  ASSERT_EQ(r.error, "");
  const auto& st = compiler::compiler_state().compile.stmt;
  ASSERT_EQ(st.procs.size(), 3u);
  // The list is ordered by name, not by place in the source or in the temporary file, so UNIT.SC
  // stands between the two procedures.
  EXPECT_EQ(st.procs[0].name, "ALPHA");
  EXPECT_EQ(st.procs[1].name, "UNIT.SC");  // the main script, under its file name with the extension
  EXPECT_EQ(st.procs[2].name, "ZETA");
  EXPECT_EQ(st.procs[0].line, 3u);
  // The line recorded is that of the PROC statement: 2 for ZETA and 3 for ALPHA.
  EXPECT_EQ(st.procs[2].line, 2u);
  // The inner procedure is written first, then the outer, then the main script.
  EXPECT_EQ(st.procs[0].file_offset, 0u);
  // Offsets follow the order of writing, and each is the sum of the sizes already written.
  EXPECT_EQ(st.procs[2].file_offset, st.procs[0].code_size);
  EXPECT_EQ(st.procs[1].file_offset, uint32_t(st.procs[0].code_size + st.procs[2].code_size));
  // The three sizes add up to the whole temporary code, so there are no gaps between the pieces.
  EXPECT_EQ(st.temp_code.size(), size_t(st.procs[0].code_size + st.procs[1].code_size + st.procs[2].code_size));
  // The main code around the definition is whole: marker, x = 1; the
  // definition's 64h, 08h ZETA, 37h; marker, y = 2.
  EXPECT_EQ(stmt_test::listing(r.code, 0, r.code.size() - 9),
            "1D 24 03 01 00 24 3B 02 58 00 3A 05 64 08 05 5A 45 54 41 00 37 1D 24 03 02 00 24 3B 02 59 00 3A 05");
  // ALPHA's offset is 0, so its code is the first code_size bytes.
  const std::vector<uint8_t> alpha(st.temp_code.begin(), st.temp_code.begin() + st.procs[0].code_size);
  // Its marker, the names last first, ADh (privates 2, usevars 1, no
  // parameters, closed), the RETURN, and the end with its marker length 7.
  EXPECT_EQ(stmt_test::listing(alpha),
            "1D 08 02 55 00 08 02 54 00 08 02 58 00 AD 02 01 00 01 1D 03 01 00 BD 01 1D FB");
  // A procedure ends in an eight-byte marker and FBh, so size - 1 - 8 is the marker's start and
  // the byte four further on is its length.
  EXPECT_EQ(alpha[alpha.size() - 1 - 8 + 4], 7) << "the last marker's length";
  // The main script ends in 21h where a procedure ends in FBh.
  EXPECT_EQ(r.code.back(), 0x21);
}

TEST_F(ControlBlock, AShortWriteOfTheTemporaryCodeFileIs91) {
  // Stands in for the writer and reports failure at once, without looking at the code it is given.
  const auto fails = [](compiler::CompileState&, std::span<const uint8_t>) { return false; };
  compiler::compiler_state().temp_write = fails;
  EXPECT_EQ(compile("PROC p()\nENDPROC\n").error, "E91 !!comp.tmp @2");
  // The hook lies in the shared compiler state, so it is taken out again. The check above is an
  // EXPECT, so this line runs even when it fails.
  compiler::compiler_state().temp_write = nullptr;
}

}  // namespace
