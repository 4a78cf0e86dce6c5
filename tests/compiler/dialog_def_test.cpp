// tests/compiler/dialog_def_test.cpp: dialog definitions: the header, each
// control kind's operands in the order the run time pops them, wrapped
// operands, the statements a dialog holds and their span, the statement
// markers of the controls, the default button rules, the errors, and the
// bounds of the two areas and of the control count.
#include "compiler/dialog_def.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compiler/forms_run_support.h"
#include "tests/compiler/forms_test_support.h"

namespace {

// The builders and the harness of the shared support.
using namespace forms_test;  // NOLINT

// Compiles small dialog sources and compares the result with expected bytes put together from the
// shared builders B, S, T, V, W and wrap. Most tests go through compile_one, which hands back the
// code as hex text, the error as number@line, its inserted text and the token the compiler stopped
// at. The expected code keeps one layout: header, held statements, tags and their count, controls
// with their markers, then DCh. The last test also runs the compiled code with recording builders,
// so that seen() shows what each dialog instruction pops.
constexpr char kHead[] = "DIALOG \"T\" @ 1, 2 HEIGHT 3 WIDTH 4\n";
// The code of kHead: 82h, then width 4, height 3, position 2 and 1 and the title are pushed, so
// the title is popped first. The six bytes after DAh are the event counters, zero because this
// header has no procedure.
const std::string kHeadCode = B({0x82}) + S(4) + S(3) + S(2) + S(1) + T("T") + B({0xDA, 0, 0, 0, 0, 0, 0});

// The dialog, then the next statement's marker, which fills the length of
// the last marker the dialog wrote wherever that ended up.
void dialog_then_marker(compiler::CompileState& cs) {
  compiler::compile_dialog_block(cs);
  compiler::emit_statement_marker(cs, 0x1D);
}

// A statement marker of a statement at line (1-based) and column of the
// source, length bytes long.
std::string marker(std::string_view src, int line, size_t column, int length) {
  size_t offset = 0;
  for (int l = 1; l < line; ++l) offset = src.find('\n', offset) + 1;
  const size_t pos = offset + column;
  return B({0x1D, int(pos), int(pos >> 8), int(pos >> 16), length, line, line >> 8, line >> 16});
}
// The marker of a statement from the start of line to the end of end_line:
// the next statement's token was asked for there.
std::string span_marker(std::string_view src, int line, int end_line) {
  size_t offset = 0, end = 0;
  for (int l = 1; l < line; ++l) offset = src.find('\n', offset) + 1;
  // Each later search starts one past the feed found before; starting on that feed would find it
  // again and end would not move.
  for (int l = 1; l <= end_line; ++l) end = src.find('\n', l == 1 ? 0 : end + 1);
  return marker(src, line, 0, int((end - offset) & 0xFF));
}
std::string control(int kind, int flags, int number) { return B({0xDB, kind, flags, number}); }
// The same bytes as a pushed short. It lies on top of the tags, so DCh pops it first and learns
// how many tags follow.
std::string ending(int controls) { return B({0x03}) + W(controls); }

struct DialogCase {
  const char* name;
  std::string body;        // the controls' lines, each ending with a line feed
  std::string tags;        // the second area's code, before its 03h count
  std::string controls;    // the first area's code without the markers
  // Controls that take a number and a tag; a label takes neither, so its case holds 0.
  int count;
};

// One control a case; its marker's length runs to the closing line's end.
TEST(DialogDef, EachControlKindWritesItsOperandsLastFirst) {
  // The second argument of control holds option bits or, for radio buttons and check boxes, the
  // number of items. A button's DEFAULT is 4, CANCEL 2 and OK 1, so DEFAULT OK gives 5; a field's
  // LOOKUP 8 and PATTERN 1 give 9. Inside its wrap, v > 1 is 16h with the length 0Bh, which counts
  // itself and all that follows: 2 + 4 for V + 3 for the literal + 1Ah + 3Dh = 11.
  const DialogCase cases[] = {
      {"a pick list of a variable, with a filter", "PICKA @ 5, 6 HEIGHT 7 WIDTH 8 FILTER \"*\" names TO x\n",
       T(""), V("X") + V("NAMES") + T("*") + S(8) + S(7) + S(6) + S(5) + control(0, 1, 1), 1},
      {"the third pick list word, no filter", "PICKC @ 5, 6 HEIGHT 7 WIDTH 8 names TAG \"k\" TO x\n", T("k"),
       V("X") + V("NAMES") + S(8) + S(7) + S(6) + S(5) + control(2, 0, 1), 1},
      {"a pick list from an expression: kept as code, sorted, with folders",
       "PICKFILE @ 5, 6 HEIGHT 7 WIDTH 8 \"*.db\" SORTED FOLDERS TO f\n", T(""),
       V("F") + wrap(T("*.db")) + S(8) + S(7) + S(6) + S(5) + control(3, 6, 1), 1},
      {"the second list from an expression with a filter", "PICKDIR @ 5, 6 HEIGHT 7 WIDTH 8 FILTER p d TO f\n",
       T(""), V("F") + wrap(V("D")) + V("P") + S(8) + S(7) + S(6) + S(5) + control(4, 1, 1), 1},
      {"a button: default and OK, a validity kept as code",
       "BUTTON @ 5, 6 WIDTH 7 \"Go\" DEFAULT OK VALID v > 1 TAG \"g\" TO b\n", T("g"),
       V("B") + wrap(B({0x16, 0x0B, 0x00}) + V("V") + S(1) + B({0x1A, 0x3D})) + T("Go") + S(7) + S(6) + S(5) +
           control(5, 5, 1),
       1},
      {"a button without a validity keeps an empty text as code", "BUTTON @ 5, 6 WIDTH 7 \"No\" CANCEL TO b\n",
       T(""), V("B") + wrap(T("")) + T("No") + S(7) + S(6) + S(5) + control(5, 2, 1), 1},
      {"radio buttons with height 0 get the item count", "RADIO @ 5, 6 HEIGHT 0 WIDTH 9 \"a\", \"b\", \"c\" TO r\n",
       T(""), V("R") + T("c") + T("b") + T("a") + S(9) + S(3) + S(6) + S(5) + control(6, 3, 1), 1},
      {"radio buttons without a height get the item count", "RADIO @ 5, 6 WIDTH 9 \"a\", \"b\" TO r\n", T(""),
       V("R") + T("b") + T("a") + S(9) + S(2) + S(6) + S(5) + control(6, 2, 1), 1},
      {"radio buttons keep a height that is given", "RADIO @ 5, 6 HEIGHT 1 WIDTH 9 \"a\", \"b\" TO r\n", T(""),
       V("R") + T("b") + T("a") + S(9) + S(1) + S(6) + S(5) + control(6, 2, 1), 1},
      {"check boxes: the tag in the header, a variable per box, height 0 is the box count",
       "BOXES @ 5, 6 TAG \"bx\" \"one\" TO a, \"two\" TO b[2]\n", T("bx"),
       S(2) + V("B") + B({0x09}) + T("two") + V("A") + T("one") + S(2) + S(6) + S(5) + control(7, 2, 1), 1},
      {"a typed-value field: options fill slots, the first expression twice",
       "FIELD @ 5, 6 WIDTH 7 \"N\" MIN 1 MAX (9) NEEDED HIDDEN TO n\n", T(""),
       V("N") + wrap(S(9)) + wrap(S(1)) + wrap(T("N")) + T("N") + S(7) + S(6) + S(5) + control(8, 0x36, 1), 1},
      {"a typed-value field with a pattern and a lookup", "FIELD @ 5, 6 WIDTH 7 \"N\" LOOKUP \"t\" PATTERN \"#\" TO n\n",
       T(""), V("N") + wrap(T("t")) + wrap(T("#")) + wrap(T("N")) + T("N") + S(7) + S(6) + S(5) + control(8, 9, 1), 1},
      {"a slider: slots in slot order, defaults 0, 1 and 10", "SLIDER @ 5, 6 UPRIGHT MAX 100 LOW 2 TO s\n", T(""),
       V("S") + wrap(S(10)) + wrap(S(1)) + wrap(S(100)) + wrap(S(0)) + S(2) + S(6) + S(5) + control(9, 1, 1), 1},
      {"a slider with every slot given, flat", "SLIDER @ 5, 6 FLAT PAGE 5 STEP 4 MAX 3 MIN 2 LOW 1 TO s\n", T(""),
       V("S") + wrap(S(5)) + wrap(S(4)) + wrap(S(3)) + wrap(S(2)) + S(1) + S(6) + S(5) + control(9, 0, 1), 1},
      {"a label: no target, no tag, no control number", "CAPTION @ 5, 6 \"Name\" TEXT \"x\"\n", "",
       T("x") + T("Name") + S(6) + S(5) + control(10, 0, 0), 0},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = std::string(kHead) + c.body + "ENDDIALOG\nNEXT\n";
    const forms_test::Compiled r = compile_one(dialog_then_marker, src);
    // A failed ASSERT leaves the whole test, so the cases after it are not tried.
    ASSERT_EQ(r.error, "") << r.error_text;
    EXPECT_EQ(r.code, bytes(kHeadCode + c.tags + ending(c.count) + span_marker(src, 2, 3) + c.controls + B({0xDC}) +
                            marker(src, 4, 0, 0)));
    EXPECT_EQ(r.after, "NEXT");
  }
}

// Operands of the event kinds are grouped by counter, not by their place in the source: MESSAGES 1
// KEYS 2, 3 expects 2, 3, 1 with the counters 0, 2, 1.
TEST(DialogDef, TheHeaderTakesAProcedureAndItsEventKinds) {
  const struct {
    const char* name;
    const char* head;
    std::string operands;  // before the position's
    // Triggers, keys, messages and mouse operands are counted; the fifth byte is set by IDLE or
    // EVERY, the sixth by EVERY or by a procedure that names no kind.
    std::string counters;
  } cases[] = {
      {"no procedure", "DIALOG \"T\"", T("T"), B({0, 0, 0, 0, 0, 0})},
      {"a procedure with operands of two kinds, grouped in word order",
       "DIALOG \"T\" PROC \"p\" MOUSE 7 TRIGGERS \"a\", \"b\" IDLE", T("T") + T("p") + T("a") + T("b") + S(7),
       B({2, 0, 0, 1, 1, 0})},
      {"a procedure for every kind", "DIALOG \"T\" PROC \"p\" EVERY", T("T") + T("p"), B({0, 0, 0, 0, 1, 1})},
      {"a procedure without kinds", "DIALOG \"T\" PROC \"p\"", T("T") + T("p"), B({0, 0, 0, 0, 0, 1})},
      {"keys and messages", "DIALOG \"T\" PROC \"p\" MESSAGES 1 KEYS 2, 3", T("T") + T("p") + S(2) + S(3) + S(1),
       B({0, 2, 1, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = std::string(c.head) + " @ 1, 2 HEIGHT 3 WIDTH 4\nENDDIALOG\nNEXT\n";
    const forms_test::Compiled r = compile_one(compiler::compile_dialog_block, src);
    ASSERT_EQ(r.error, "") << r.error_text;
    // The operands are generated last first.
    std::vector<std::string> ops;
    const std::string all = c.operands + S(1) + S(2) + S(3) + S(4);
    std::string reversed;
    for (size_t at = 0; at < all.size();) {
      const int op = std::stoi(all.substr(at, 2), nullptr, 16);
      // The length byte of a 01h push counts the closing zero, so T("p"), 01 02 70 00, takes 2 + 2
      // = 4 bytes. Other pushes are taken as 03h and a word, 3 bytes; an operand of another form
      // would be cut in the wrong place.
      const int n = op == 0x01 ? 2 + std::stoi(all.substr(at + 3, 2), nullptr, 16) : 3;
      ops.push_back(all.substr(at, 3 * size_t(n)));
      at += 3 * size_t(n);
    }
    for (size_t i = ops.size(); i > 0; --i) reversed += ops[i - 1];
    // Without controls there are no tags and no markers, so DCh follows the count at once.
    EXPECT_EQ(r.code, bytes(B({0x82}) + reversed + B({0xDA}) + c.counters + ending(0) + B({0xDC})));
  }
}

TEST(DialogDef, HeldStatementsStandInOneSpanBeforeTheControls) {
  const std::string src = std::string(kHead) + "SHOW 5\nBUTTON @ 5, 6 WIDTH 7 \"OK\" TO b\nPAINT 6\nENDDIALOG\nNEXT\n";
  const forms_test::Compiled r = compile_one(dialog_then_marker, src);
  ASSERT_EQ(r.error, "") << r.error_text;
  const std::string held = span_marker(src, 2, 2) + S(5) + B({0x3C, 1}) + span_marker(src, 4, 5) + S(6) +
                           B({0xA4, 1});
  // This length is filled when the marker of PAINT is written, although that one goes to the held
  // span: the fill has to reach across buffers.
  const std::string button = span_marker(src, 3, 3) + V("B") + wrap(T("")) + T("OK") + S(7) + S(6) + S(5) +
                             control(5, 0, 1);
  EXPECT_EQ(r.code, bytes(kHeadCode + B({0x62}) + W(int(held.size() / 3)) + held + T("") + ending(1) + button +
                          B({0xDC}) + marker(src, 6, 0, 0)));
}

TEST(DialogDef, TheFirstDefaultButtonKeepsItsMarkAndLaterOnesCannotTakeIt) {
  // A later button is given the default bit before its options are read, so
  // its own DEFAULT is no option and its target is missing.
  const std::string two = std::string(kHead) + "BUTTON @ 1, 1 WIDTH 2 \"a\" DEFAULT TO a\n" +
                          "BUTTON @ 1, 1 WIDTH 2 \"b\" DEFAULT TO b\nENDDIALOG\n";
  const forms_test::Compiled r = compile_one(compiler::compile_dialog_block, two);
  EXPECT_EQ(r.error, "58@3");
  EXPECT_EQ(r.error_text, "TO");
  // Without its own mark the later button loses the bit.
  const std::string one = std::string(kHead) + "BUTTON @ 1, 1 WIDTH 2 \"a\" DEFAULT TO a\n" +
                          "BUTTON @ 1, 1 WIDTH 2 \"b\" OK TO b\nENDDIALOG\n";
  const forms_test::Compiled k = compile_one(compiler::compile_dialog_block, one);
  ASSERT_EQ(k.error, "");
  EXPECT_NE(k.code.find(bytes(control(5, 4, 1))), std::string::npos);
  // Only the bit of OK is left; a default bit kept by mistake would make the flags 5.
  EXPECT_NE(k.code.find(bytes(control(5, 1, 2))), std::string::npos);
}

TEST(DialogDef, MalformedDefinitionsAreErrorsAtTheirLines) {
  const struct {
    const char* name;
    std::string source;
    const char* want;       // number@line
    const char* text;       // the message's inserted text
  } cases[] = {
      {"a header without a position", "DIALOG \"T\" 1, 2 HEIGHT 3 WIDTH 4\nENDDIALOG\n", "155@1", ""},
      {"a header without a height", "DIALOG \"T\" @ 1, 2 WIDTH 4\nENDDIALOG\n", "58@1", "HEIGHT"},
      {"a header without a width: met at the next line's word", "DIALOG \"T\" @ 1, 2 HEIGHT 3\nENDDIALOG\n", "58@2",
       "WIDTH"},
      {"a control without a position", std::string(kHead) + "BUTTON 5, 6 WIDTH 7 \"x\" TO b\nENDDIALOG\n", "155@2",
       ""},
      {"a pick list without a height", std::string(kHead) + "PICKA @ 5, 6 WIDTH 8 n TO x\nENDDIALOG\n", "58@2",
       "HEIGHT"},
      {"a button without a width", std::string(kHead) + "BUTTON @ 5, 6 \"x\" TO b\nENDDIALOG\n", "58@2", "WIDTH"},
      {"OK and CANCEL on one button", std::string(kHead) + "BUTTON @ 5, 6 WIDTH 7 \"x\" OK CANCEL TO b\nENDDIALOG\n",
       "260@2", ""},
      {"CANCEL then OK", std::string(kHead) + "BUTTON @ 5, 6 WIDTH 7 \"x\" CANCEL DEFAULT OK TO b\nENDDIALOG\n",
       "260@2", ""},
      {"a control without its target", std::string(kHead) + "BUTTON @ 5, 6 WIDTH 7 \"x\"\nENDDIALOG\n", "58@3",
       "TO"},
      {"a pick list's variable that is no name", std::string(kHead) + "PICKA @ 5, 6 HEIGHT 7 WIDTH 8 5 TO x\n",
       "94@2", ""},
      {"radio buttons whose height is no literal",
       std::string(kHead) + "RADIO @ 5, 6 HEIGHT h WIDTH 9 \"a\" TO r\nENDDIALOG\n", "1095@2", ""},
      {"a slider without its low end", std::string(kHead) + "SLIDER @ 5, 6 MAX 9 TO s\nENDDIALOG\n", "58@2", "LOW"},
      {"a slider without its high end", std::string(kHead) + "SLIDER @ 5, 6 LOW 1 TO s\nENDDIALOG\n", "58@2", "MAX"},
      {"a label without its text", std::string(kHead) + "CAPTION @ 5, 6 \"a\"\nENDDIALOG\n", "58@3", "TEXT"},
      {"check boxes without a variable", std::string(kHead) + "BOXES @ 5, 6 \"one\", \"two\" TO b\nENDDIALOG\n",
       "58@2", "TO"},
      {"a statement the dialog does not hold", std::string(kHead) + "BEEP\n", "58@2", "ENDDIALOG"},
      {"the end of the source", std::string(kHead), "58@1", "ENDDIALOG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const forms_test::Compiled r = compile_one(compiler::compile_dialog_block, c.source);
    EXPECT_EQ(r.error, c.want);
    EXPECT_EQ(r.error_text, c.text);
  }
}

// A control is compiled into an area of its own, so an error in the middle of one could leave that
// area as the buffer the caller reads.
TEST(DialogDef, AnErrorInsideAControlLeavesTheMainCodeCurrent) {
  const std::string src = std::string(kHead) + "BUTTON @ 5, 6 WIDTH 7 \"x\" OK CANCEL TO b\nENDDIALOG\n";
  forms_test::Compiled r = compile_one(compiler::compile_dialog_block, src);
  EXPECT_EQ(r.error, "260@2");
  // The harness reads the main buffer up to the write position: only the
  // header is there.
  EXPECT_EQ(r.code, bytes(kHeadCode));
}

// count controls of one kind, each on its own line.
std::string many(const std::string& line, int count) {
  std::string out = kHead;
  for (int i = 0; i < count; ++i) out += line;
  return out + "ENDDIALOG\nNEXT\n";
}

// The number after DBh has one byte: 255 is the last that fits, and the 256th control raises 630
// instead of wrapping to 0.
TEST(DialogDef, TheControlNumberIsOneByte) {
  const std::string button = "BUTTON @ 1, 1 WIDTH 1 \"\" TO b\n";
  const forms_test::Compiled fits = compile_one(compiler::compile_dialog_block, many(button, 255), Source::File, 30000);
  ASSERT_EQ(fits.error, "");
  EXPECT_NE(fits.code.find(bytes(control(5, 0, 255) + B({0xDC}))), std::string::npos);
  EXPECT_NE(fits.code.find(bytes(T("") + ending(255))), std::string::npos);
  const forms_test::Compiled over = compile_one(compiler::compile_dialog_block, many(button, 256), Source::File, 30000);
  EXPECT_EQ(over.error, "630@257");
}

TEST(DialogDef, AControlTakesAtMost255Operands) {
  // Check boxes: three position operands and two a box.
  for (const int boxes : {126, 127}) {
    SCOPED_TRACE(boxes);
    std::string src = std::string(kHead) + "BOXES @ 1, 1\n";
    // 126 boxes make 3 + 2 * 126 = 255 operands, 127 make 257. The last box goes without a comma,
    // which ends the list.
    for (int i = 0; i < boxes; ++i) src += std::string("\"b\" TO v") + (i + 1 < boxes ? ",\n" : "\n");
    src += "ENDDIALOG\n";
    const forms_test::Compiled r = compile_one(compiler::compile_dialog_block, src, Source::File, 30000);
    // Only the number is compared, not the line; substr of an empty error is empty too, so one
    // check serves both outcomes.
    EXPECT_EQ(r.error.substr(0, 4), boxes == 126 ? "" : "630@");
  }
}

TEST(DialogDef, TheAreasAreBoundedAndOverflowIsTheCodeBufferError) {
  // In memory each area holds 500 bytes: four labels of 125 bytes fill the
  // first area exactly, one byte more does not fit.
  const auto labels = [](size_t last) {
    std::string out = "DIALOG \"T\" @ 1, 2 HEIGHT 3 WIDTH 4 ";
    // A label of 100 letters takes 8 bytes for its marker, 4 for "y", 103 for its text with
    // opcode, length and zero, 6 for the position and 4 for DBh: 125. Only the fourth label
    // varies, so 101 letters bring the area to 501 bytes.
    for (int i = 0; i < 4; ++i) out += "CAPTION @ 1, 1 \"" + std::string(i < 3 ? 100 : last, 'x') + "\" TEXT \"y\" ";
    return out + "ENDDIALOG NEXT";
  };
  const forms_test::Compiled fits = compile_one(compiler::compile_dialog_block, labels(100), Source::Memory, 4000);
  ASSERT_EQ(fits.error, "") << fits.error_text;
  // Header, the 3-byte count, the full area and DCh; labels add no tags. The hex text has three
  // characters a byte less the last separator.
  EXPECT_EQ(fits.code.size(), 3 * (kHeadCode.size() / 3 + 3 + 500 + 1) - 1);
  const forms_test::Compiled over = compile_one(compiler::compile_dialog_block, labels(101), Source::Memory, 4000);
  // The number depends on the source: 582 for a text in memory, 581 for the script below.
  EXPECT_EQ(over.error, "582@1");
  // A script's first area holds 20,000 bytes: 88 labels of 225 fit, the 89th
  // (line 90) is written once the token after it (line 91) is read.
  std::string big = kHead;
  // 200 letters make a label of 225 bytes: 88 take 19,800 bytes and the 89th would reach 20,025.
  for (int i = 0; i < 100; ++i) big += "CAPTION @ 1, 1 \"" + std::string(200, 'x') + "\" TEXT \"y\"\n";
  const forms_test::Compiled file = compile_one(compiler::compile_dialog_block, big + "ENDDIALOG\n", Source::File, 60000);
  EXPECT_EQ(file.error, "581@91");
}

// Options left out take no place in the list, and those given come in slot order, not source
// order: MAX (2) PATTERN "p" puts p before 2. LOOKUP with MIN gives 0Ah and MIN with DEFAULT 12h,
// so MIN is 02h, LOOKUP 08h and DEFAULT 10h. NEEDED sets a bit but adds no operand.
TEST(DialogDef, ListOptionsWithoutAPositionFillFiveSlots) {
  const struct {
    const char* source;
    std::string list;  // the operands in order, as their code
    uint16_t bits;
  } cases[] = {
      {"OPTS \"x\" TO", T("x"), 0},
      {"OPTS \"x\" MIN 1 DEFAULT 3 TO", T("x") + S(1) + S(3), 0x12},
      {"OPTS \"x\" NEEDED MAX (2) PATTERN \"p\" TO", T("x") + T("p") + S(2), 0x25},
      {"OPTS \"x\" LOOKUP \"t\" MIN 0 TO", T("x") + S(0) + T("t"), 0x0A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // Static storage lets the lambda use both without a capture. They live on from case to case,
    // hence the clear() in it, and bits left over from an earlier case would fail the check below.
    static compiler::ListOptions options;
    static compiler::OperandList list;
    const forms_test::Compiled r = compile_one(
        [](compiler::CompileState& cs) {
          list.clear();
          compiler::parse_list_options(cs, list, 0, &options);
          for (int32_t n : list) compiler::gen_expression(cs, n);
        },
        c.source);
    ASSERT_EQ(r.error, "") << r.error_text;
    EXPECT_EQ(r.code, bytes(c.list));
    EXPECT_EQ(options.bits, c.bits);
    EXPECT_EQ(options.wrap_count, 0u);
    EXPECT_EQ(r.after, "TO");
  }
}

// Dialog builders that record what each instruction finds on the stack.
int build_open(uint8_t, const uint8_t*, size_t) {
  seen().push_back("open");
  return 0;
}
std::string pop_values(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += " " + pop_value();
  return out;
}
int build_header(uint8_t, const uint8_t* counters, size_t) {
  std::string line = "dialog" + pop_values(5) + " |";
  for (int i = 0; i < 6; ++i) line += " " + std::to_string(counters[i]);
  seen().push_back(line);
  return 0;
}
// 62h and 63h: the code after the length is kept, not run.
int build_held(uint8_t, const uint8_t* length, size_t) {
  const int n = length[0] | length[1] << 8;
  seen().push_back("held " + std::to_string(n));
  // The instruction pointer already stands past the length when a builder is called, so only the n
  // held bytes are skipped.
  vm::vm_state().code.code_ip += uint32_t(n);
  return 0;
}
int build_snippet(uint8_t, const uint8_t* length, size_t) {
  const int n = length[0] | length[1] << 8;
  // One text stands in for the wrapped code, so a control still finds one value per operand, and
  // the record shows the length: 4 for the variable V, 3 for a short literal.
  vm::push_string("<code " + std::to_string(n) + ">");
  vm::vm_state().code.code_ip += uint32_t(n);
  return 0;
}
int build_control(uint8_t, const uint8_t* operands, size_t) {
  // The operands each kind of the test leaves.
  const int count = operands[0] == compiler::kDialogButton ? 6 : operands[0] == compiler::kDialogSlider ? 8 : 4;
  seen().push_back("control " + std::to_string(operands[0]) + " " + std::to_string(operands[1]) + " " +
                   std::to_string(operands[2]) + ":" + pop_values(count));
  return 0;
}
int build_end(uint8_t, const uint8_t*, size_t) {
  // Count and tags were pushed before the controls ran, so they are on top again only if each
  // control took exactly its own operands.
  const int count = std::stoi(pop_value());
  std::string line = "end " + std::to_string(count) + ":";
  for (int i = 0; i < count; ++i) line += " [" + pop_value() + "]";
  seen().push_back(line);
  return 0;
}
vm::StmtServiceOps make_builders() {
  vm::StmtServiceOps ops{};
  ops.stmt[0x82] = build_open;
  ops.stmt[0xDA] = build_header;
  ops.stmt[0x62] = build_held;
  ops.stmt[0x63] = build_snippet;
  ops.stmt[0xDB] = build_control;
  ops.stmt[0xDC] = build_end;
  return ops;
}
const vm::StmtServiceOps kBuilders = make_builders();

// googletest wants one fixture class for all tests of a suite, so the test that runs code has a
// suite apart from DialogDef.
class DialogDefRun : public vm_test::ProgramTest {};

TEST_F(DialogDefRun, EachBuilderFindsItsOperandsFirstOnTop) {
  const std::string src = std::string(kHead) + "SHOW 5\n" + "BUTTON @ 5, 6 WIDTH 7 \"Go\" VALID v TAG \"g\" TO b\n" +
                          "SLIDER @ 8, 9 LOW 0 MAX 10 TO s\n" + "CAPTION @ 1, 1 \"L\" TEXT \"x\"\nENDDIALOG\n";
  const forms_test::Compiled r = compile_one(compiler::compile_dialog_block, src);
  ASSERT_EQ(r.error, "") << r.error_text;
  EXPECT_EQ(forms_test::run_with_services(r.code, &kBuilders), 0) << "every value pushed was taken";
  // SHOW 5 is 8 + 3 + 2 = 13 held bytes. The label shows number 2, that of the slider before it,
  // because it does not count itself. Tags come off last first: the slider's empty one, then g.
  const std::vector<std::string> want = {
      "open",
      "dialog T 1 2 3 4 | 0 0 0 0 0 0",
      "held 13",
      "control 5 0 1: 5 6 7 Go <code 4> B",
      "control 9 0 2: 8 9 0 <code 3> <code 3> <code 3> <code 3> S",
      "control 10 0 2: 1 1 L x",
      "end 2: [] [g]",
  };
  EXPECT_EQ(seen(), want);
}

}  // namespace
