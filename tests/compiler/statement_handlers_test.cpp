// tests/compiler/statement_handlers_test.cpp: the statement table's
// handlers, source to the code they write (operands last first, then the
// opcode with its flag and count bytes), their errors, and the limits of
// the counts held in one byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/compiler/statement_support.h"

namespace {

using stmt_test::compile;

class StatementHandlers : public ::testing::Test {
 protected:
  // The vocabulary is put in place before each test, as compile is called in all of them.
  void SetUp() override { stmt_test::use_built_vocabulary(); }
};

struct CodeCase {
  const char* source;
  // Hex bytes. A number is 03 and two bytes, low one first, so 80 is 03 50 00. A text is 01, a
  // length that counts the closing zero, the characters and the zero, so "t" is 01 02 74 00. A
  // variable is 08 in the same form with its name in capitals.
  const char* want;  // after the statement's 1Dh marker, without the end
};

std::string body(const std::string& source) {
  const auto r = compile(source);
  // The error text takes the place of the listing, so a source that fails to compile shows its
  // error in the comparison.
  if (!r.error.empty()) return r.error;
  // Checked before the subtraction below, which is unsigned and would wrap for fewer than nine
  // bytes. At 17 bytes size() - 9 is 8, the offset the listing starts from.
  if (r.code.size() < 17) return "short code";
  return stmt_test::listing(r.code, 8, r.code.size() - 9);
}

void expect_bodies(const std::vector<CodeCase>& cases) {
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.source);
    // An EXPECT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(body(c.source), c.want);
  }
}

TEST_F(StatementHandlers, FirstModule) {
  // CREATE shows the order: A5, B, N, A, then the table name, then 56 and the pair count 02.
  // GETEVENT keeps a count for each group: the keys 2 and 1 come first, then the mouse number 3,
  // and after B5 the mouse count 01 stands before the key count 02. PRINT writes the constant 1 as
  // the text "1". COEDITMODE followed by x = 1 must leave the next line alone, which then starts
  // with its own 1Dh.
  expect_bodies({
      {"CREATE \"t\" \"A\" : \"N\", \"B\" : \"A5\"\n", "01 03 41 35 00 01 02 42 00 01 02 4E 00 01 02 41 00 01 02 74 00 56 02"},
      {"CREATE \"t\" LIKE \"u\"\n", "01 02 75 00 01 02 74 00 57"},
      {"EDITOR EXTRACT TO v\n", "08 02 56 00 FF 01 00 00"},
      {"EDITOR EXIT\n", "FF 01 02 00"},
      {"EDITOR GOTO LINE 5\n", "03 05 00 FF 01 03 01"},
      {"EDITOR GOTO POSITION 5\n", "03 05 00 FF 01 03 00"},
      {"EDITOR INFO FULL TO v\n", "08 02 56 00 FF 01 04 01"},
      {"EDITOR REPLACE \"a\" \"b\"\n", "01 02 62 00 01 02 61 00 FF 01 09 00"},
      {"EDITOR WRITE \"f\"\n", "01 02 66 00 FF 01 0B 00"},
      {"BOX DOUBLE FROM 1, 2 TO 3, 4\n", "03 04 00 03 03 00 03 02 00 03 01 00 7B 02"},
      {"GETEVENT KEY 1, 2 MOUSE 3 TO e\n", "08 02 45 00 03 02 00 03 01 00 03 03 00 B5 01 02 00 00 00 00"},
      {"GETEVENT ALL TO e\n", "08 02 45 00 B5 00 00 00 00 01 01"},
      {"GETEVENT TO e\n", "08 02 45 00 B5 00 00 00 00 00 01"},
      {"INDEX MAINTAINED \"t\" ON \"f\"\n", "01 02 66 00 01 02 74 00 8A 01 01"},
      {"INDEX \"t\" LABEL \"i\" CASEINSENSITIVE ON \"f\", \"g\"\n", "01 02 67 00 01 02 66 00 01 02 69 00 01 02 74 00 8A 06 02"},
      {"LOCATE \"a\", \"b\"\n", "01 02 62 00 01 02 61 00 8E 00 02"},
      {"LOCATE NEXT PATTERN \"a..\"\n", "01 04 61 2E 2E 00 8E 03 01"},
      {"LOCATE INDEX BY \"a\"\n", "01 02 61 00 8E 28 01"},
      {"LOCK \"t\" WL, \"u\" PFL\n", "01 02 75 00 03 02 00 01 02 74 00 03 01 00 8F 02"},
      {"MOUSE CLICK RIGHT 1, 2\n", "03 02 00 03 01 00 95 80"},
      {"MOUSE DRAG FROM 1, 2 TO 3, 4\n", "03 04 00 03 03 00 03 02 00 03 01 00 95 02"},
      {"MOUSE HIDE\n", "95 03"},
      {"MOVETO RECORD 5\n", "03 05 00 96"},
      {"MOVETO FIELD \"f\"\n", "01 02 66 00 97"},
      {"MOVETO [t->f]\n", "01 02 66 00 01 02 74 00 A0 0E"},
      {"MOVETO 2\n", "03 02 00 A0 00"},
      {"DIALOGTRAPS PROC \"p\" KEY 1 TRIGGER \"t\"\n", "01 02 74 00 03 01 00 01 02 70 00 A1 01 00 01 00 01 00 00"},
      {"WAITTRAPS IDLE\n", "A2 00 00 00 00 00 01 00"},
      {"PAINTCANVAS BORDER FILL \"x\" REVERSE, BLINK ALL\n", "01 02 78 00 A4 8F"},
      {"PAINTCANVAS ATTRIBUTE 7 1, 2, 3, 4\n", "03 04 00 03 03 00 03 02 00 03 01 00 03 07 00 A4 10"},
      {"COEDITMODE\nx = 1\n", "A8 00 1D 24 03 01 00 24 3B 02 58 00 3A 05"},
      {"COEDITMODE MANUAL NOREFRESH\n", "A8 0C"},
      {"PRINT \"a\", 1\n", "01 02 31 00 01 02 61 00 A9 02"},
      {"PRINT FILE \"f\" \"a\"\n", "01 02 61 00 01 02 66 00 AA 01"},
  });
}

TEST_F(StatementHandlers, SecondModule) {
  // An operand left out is told by the byte after the opcode: RETURN 5 ends in BD 01, a bare
  // RETURN in BD 00. SORT puts a direction byte after each field name, 06 for DESCENDING and 07
  // without it. In WAIT the two bytes after the flags count the keys and the prompts, so one key
  // and two prompts give 01 02. WAIT with PROC goes to another opcode, E1 in place of F7. An empty
  // [] in SETFIELDS becomes 66.
  expect_bodies({
      {"RELEASE VARS a, b\n", "08 02 42 00 08 02 41 00 FD 00 02"},
      {"RELEASE PROCS ALL\n", "FD 01 00"},
      {"RETURN 5\n", "03 05 00 BD 01"},
      {"RETURN\nx = 1\n", "BD 00 1D 24 03 01 00 24 3B 02 58 00 3A 05"},
      {"SAVEVARS ALL\n", "C0 00"},
      {"SAVEVARS a, b\n", "08 02 42 00 08 02 41 00 C0 02"},
      {"SETFOCUS DEFAULT\n", "C8 00"},
      {"SETMARGIN 5\n", "03 05 00 CD 01"},
      {"SETRESTART OFF\n", "D4 00"},
      {"SETOPTION NETWORK ON\n", "CF 0A"},
      {"SHOWARRAY a b UNTIL 1, 2 KEYTO k DEFAULT \"x\" TO v\n", "08 02 56 00 01 02 78 00 08 02 4B 00 03 02 00 03 01 00 08 02 42 00 08 02 41 00 D9 07 02"},
      {"SHOWFILES NOKEYS \"d\" \"p\" TO v\n", "08 02 56 00 01 02 70 00 01 02 64 00 E6 08 00"},
      {"SHOWTABLES \"d\" \"p\" UNTIL 1 TO v\n", "08 02 56 00 03 01 00 01 02 70 00 01 02 64 00 EA 01 01"},
      {"SORT \"t\" ON \"a\", \"b\" DESCENDING, \"c\" TO \"u\"\n", "01 02 75 00 01 02 63 00 07 01 02 62 00 06 01 02 61 00 07 01 02 74 00 ED 03 03"},
      {"SORT \"t\"\n", "01 02 74 00 ED 00 00"},
      {"STYLE BLINK, ATTRIBUTE 7\n", "03 07 00 EF 05"},
      {"UNLOCK ALL\n", "F4 00"},
      {"UNLOCK \"t\" FL\n", "01 02 74 00 03 00 00 F4 01"},
      {"WAIT TABLE UNTIL 1, 2\n", "03 02 00 03 01 00 F7 04 02 00"},
      {"WAIT RECORD PROMPT \"a\", \"b\" MESSAGE \"m\" UNTIL 3\n", "03 03 00 01 02 6D 00 01 02 62 00 01 02 61 00 F7 32 01 02"},
      {"WAIT FIELD PROC \"p\" KEY 1 ENDWAIT\n", "03 01 00 01 02 70 00 E1 11 00 01 00 00 00 00"},
      {"SETFIELDS [a] WITH 1, [] 2\n", "03 02 00 66 03 01 00 01 02 61 00 FF 02 02"},
      {"SETKEY FROM v\n", "08 02 56 00 22 06 02"},
      // The token after the keyword is passed over; the rest of the line
      // after the value is a text (mode 1), or there is none (mode 0).
      {"SETKEY k 5 abc  def  \nBEEP\n", "01 09 61 62 63 20 20 64 65 66 00 03 05 00 22 06 01 1D 45"},
      {"SETKEY k 5\nBEEP\n", "03 05 00 22 06 00 1D 45"},
  });
}

TEST_F(StatementHandlers, TheTextBlock) {
  // E4 carries the number of lines passed, written or not: the empty line and abc make 02, though
  // only abc has a text. Leading blanks are kept and trailing ones dropped, so its length is 06,
  // five characters and the zero. A comment line counts too but writes nothing, and ENDTEXT is
  // found in small letters and with a comment behind it.
  expect_bodies({
      {"TEXT\n\n  abc  \nENDTEXT\n", "E3 01 06 20 20 61 62 63 00 E4 02"},
      {"TEXT\n; a comment\nendtext ; the end\nx = 1\n", "E3 E4 01 1D 24 03 01 00 24 3B 02 58 00 3A 05"},
  });
  // Without ENDTEXT the block runs into the end of the source, and the error is placed at 2, not
  // at the TEXT line.
  EXPECT_EQ(compile("TEXT\nabc\n").error, "E171  @2");
}

TEST_F(StatementHandlers, TheWindowFamily) {
  // The byte after FA picks the form of the statement. CREATE adds a flag byte for the clauses
  // present: FLOATING, AT and HEIGHT make 07, while WIDTH, ATTRIBUTES and IMAGE make 38, with no
  // bit in common. An operand appears only for a clause that has one, so HANDLE FORM DETAIL writes
  // just the variable.
  expect_bodies({
      {"WINDOW ()\n", "FA 00"},
      {"WINDOW CLOSE\n", "FA 01"},
      {"WINDOW RESTORE\n", "FA 10"},
      {"WINDOW CREATE FLOATING AT 1, 2 HEIGHT 5 TO h\n", "08 02 48 00 03 05 00 03 02 00 03 01 00 FA 02 07"},
      {"WINDOW CREATE WIDTH 9 ATTRIBUTES a IMAGE TO h\n", "08 02 48 00 08 02 41 00 03 09 00 FA 02 38"},
      {"WINDOW ECHO 1 2\n", "03 02 00 03 01 00 FA 03"},
      {"WINDOW GETATTRIBUTES 1 TO v\n", "08 02 56 00 03 01 00 FA 04"},
      {"WINDOW HANDLE IMAGE 2 TO h\n", "08 02 48 00 03 02 00 FA 06 01"},
      {"WINDOW HANDLE FORM DETAIL TO h\n", "08 02 48 00 FA 06 03"},
      {"WINDOW LIST TO v\n", "08 02 56 00 FA 07"},
      {"WINDOW MOVE 1 TO 2, 3\n", "03 03 00 03 02 00 03 01 00 FA 09"},
      {"WINDOW SETCOLORS 1 DEFAULT\n", "03 01 00 FA 0E"},
      {"WINDOW SETCOLORS 1 FROM v\n", "08 02 56 00 03 01 00 FA 0F"},
  });
  // An error reads as its number, its argument and the place after @. With no argument the two
  // blanks around it remain, as in "E156  @1". After FLOATING the word IMAGE is not taken as a
  // clause, so TO is asked for.
  const std::pair<const char*, const char*> errors[] = {
      {"WINDOW CREATE FLOATING IMAGE TO h\n", "E58 TO @1"},
      {"WINDOW SHRINK\n", "E156  @1"},
      {"WINDOW HANDLE TO h\n", "E157  @1"},
      {"WINDOW (\n", "E68  @1"},
  };
  for (const auto& [source, want] : errors) {
    SCOPED_TRACE(source);
    EXPECT_EQ(compile(source).error, want);
  }
}

TEST_F(StatementHandlers, ExtensionStatements) {
  // Most of these opcodes are two bytes, FF and a second one; READLIB has 22 05. TABLEACTION
  // repeats its whole opcode for each name, so its names stay in source order. SETMENUKEYS keeps
  // RESET in the top bit of its count: 82 is 80 plus two pairs. RESETMENUKEYS shares that opcode
  // with a count of 00. In DISABLEKEYS and ENABLEKEYS a mode byte comes first and the count
  // second, and the count is 00 when the keys come from an array or from ALL.
  expect_bodies({
      {"GETMENUCHOICE DEFAULT 2 KEYTO k TO v\n", "08 02 56 00 08 02 4B 00 03 02 00 FF 00 03"},
      {"PROMPT \"a\", \"b\"\n", "01 02 62 00 01 02 61 00 FF 08 02"},
      {"PROMPT\nx = 1\n", "FF 08 00 1D 24 03 01 00 24 3B 02 58 00 3A 05"},
      {"READLIB \"lib\" IMMEDIATE p1, p2\n", "08 03 50 32 00 08 03 50 31 00 01 04 6C 69 62 00 22 05 02"},
      {"CALCDEBUG ON \"x\"\n", "01 02 78 00 FF 0A 01"},
      {"SETPALETTE FROM d\n", "08 02 44 00 FF 0B 01"},
      {"SETPALETTE DEFAULT\n", "FF 0B 00"},
      {"ACCEPT \"N\" TO v\n", "08 02 56 00 01 02 4E 00 FF 13 00"},
      {"ACCEPT \"N\" MIN 1 MAX 9 TO v\n", "08 02 56 00 03 09 00 03 01 00 01 02 4E 00 FF 13 06"},
      {"TRAPKEYS TRAP CLEAR 1, 2\n", "03 02 00 03 01 00 FF 0C 02 C0"},
      {"TABLEINFO \"t\" TO v\n", "08 02 56 00 01 02 74 00 FF 0D 00"},
      {"TABLEINFO \"t\" FIELDS TO DYNARRAY v\n", "08 02 56 00 01 02 74 00 FF 0D 01"},
      {"TABLEINFO \"t\" FIELDS TO a, b\n", "08 02 42 00 08 02 41 00 01 02 74 00 FF 0D 03"},
      {"TABLEINFO \"t\" KEYS 2 TO v\n", "08 02 56 00 03 02 00 01 02 74 00 FF 0D 09"},
      {"ASSIGN NAMED \"a\" AS 1\n", "03 01 00 01 02 61 00 FF 0E 02"},
      {"ASSIGN \"a\" USING 2 FROM 3\n", "03 03 00 03 02 00 01 02 61 00 FF 0E 01"},
      {"SETMENUKEYS RESET 1 : \"a\", 2 : \"b\"\n", "01 02 62 00 03 02 00 01 02 61 00 03 01 00 FF 0F 82"},
      {"RESETMENUKEYS\n", "FF 0F 00"},
      {"TABLEACTION NOWAIT \"a\", \"b\"\n", "01 02 61 00 FF 11 01 01 02 62 00 FF 11 01"},
      {"TABLEACTIONKEY \"a\"\n", "01 02 61 00 FF 11 00 1A 90 FF"},
      {"FILEREAD BINARY \"f\" TO v\n", "08 02 56 00 01 02 66 00 FF 14 01"},
      {"FILEWRITE APPEND \"f\" FROM v\n", "08 02 56 00 01 02 66 00 FF 15 02"},
      {"COPYTOARRAY \"t\" 1, 2 TO DYNARRAY d\n", "08 02 44 00 03 02 00 03 01 00 01 02 74 00 FF 16 01 02"},
      {"DISABLEKEYS 1, 2\n", "03 02 00 03 01 00 FF 17 00 02"},
      {"DISABLEKEYS FROM d\n", "08 02 44 00 FF 17 01 00"},
      {"ENABLEKEYS ALL\n", "FF 18 02 00"},
      {"ENABLEKEYS SYSTEM FROM d\n", "08 02 44 00 FF 18 05 00"},
      {"SETHIGHLIGHT CURRENT RECORD OFF FIELD 5\n", "03 05 00 FF 19 1A"},
      {"SYSINFO SETTINGS FROM d\n", "08 02 44 00 FF 1A 09"},
      {"SYSINFO TO d\n", "08 02 44 00 FF 1A 00"},
      {"SETQUOTE \"'\"\n", "01 02 27 00 FF 1B"},
      {"SETMESSAGES OFF\n", "FF 27 00"},
      {"SETTEXTWIDTH 80\n", "03 50 00 FF 26"},
  });
}

TEST_F(StatementHandlers, HandlerErrors) {
  // E58 names the one word that had to follow, while E75 and E77 list the words to choose from.
  // Where a choice has two steps the list tells which one failed: SETOPTION ON lacks LOCAL or
  // NETWORK, SETOPTION LOCAL lacks ON or OFF.
  const std::pair<const char*, const char*> cases[] = {
      {"EDITOR SHOUT\n", "E262  @1"},
      {"EDITOR GOTO 5\n", "E75 LINE, POSITION @1"},
      {"BOX FROM 1, 2 3, 4\n", "E58 TO @1"},
      {"LOCK \"t\" 5\n", "E77 FL, WL, PFL, PWL @1"},
      {"MOUSE\n", "E62  @1"},
      {"LOCATE BY \"a\"\n", "E61  @1"},
      {"PAINTCANVAS 1, 2 3, 4\n", "E59  @1"},
      {"RELEASE \"a\"\n", "E63  @1"},
      {"RELEASE VARS\n", "E65  @1"},
      {"SAVEVARS\n", "E66  @1"},
      {"SETOPTION ON\n", "E75 LOCAL, NETWORK @1"},
      {"SETOPTION LOCAL\n", "E75 ON, OFF @1"},
      {"WAIT \"x\"\n", "E77 FIELD, RECORD, TABLE, WORKSPACE @1"},
      {"WAIT TABLE\n", "E58 UNTIL @1"},
      {"SETFIELDS a\n", "E218  @1"},
      {"SETMENUKEYS 1 \"a\"\n", "E633  @1"},
      {"SETHIGHLIGHT CURRENT\n", "E641  @1"},
      {"CALCDEBUG \"x\"\n", "E75 ON, OFF @1"},
      {"RETURN IF\n", "E60 IF @1"},
      {"ENDTEXT\n", "E60 ENDTEXT @1"},
      {"SHOWDIALOG \"d\"\n", "E155  @1"},  // the source ends inside the dialog
      {"QUERY\n", "E172  @1"},               // and inside the query block
      {"ACCEPT \"N\" v\n", "E58 TO @1"},
  };
  for (const auto& [source, want] : cases) {
    SCOPED_TRACE(source);
    EXPECT_EQ(compile(source).error, want);
  }
}

// The block statements compile through their own compilers from a script.
TEST_F(StatementHandlers, BlockStatementsReachTheirCompilers) {
  struct Case {
    const char* source;
    uint8_t opcode;
  };
  // Both sources are complete blocks with their closing word; the error cases above leave the same
  // two statements open.
  const Case cases[] = {
      {"QUERY\nOrders | A |\n | 1 |\n\nENDQUERY\n", 0x9D},
      {"SHOWDIALOG \"d\" @ 1, 1 HEIGHT 5 WIDTH 20\nENDDIALOG\n", 0xDA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto r = compile(c.source);
    // Stops here on an error, since the search for the opcode means something only in code that
    // compiled.
    ASSERT_EQ(r.error, "");
    // Asks only that the opcode byte occurs somewhere in the code; the bytes the block compilers
    // write around it are not compared.
    EXPECT_NE(std::find(r.code.begin(), r.code.end(), c.opcode), r.code.end());
  }
}

// n operands of a list, "1, 2, ..., n".
std::string numbers(int n) {
  std::string s;
  // Each comma is followed by a line break, so numbers(3) is "1,\n2,\n3" and the tests also rely
  // on a list going on over the line end after a comma.
  for (int i = 1; i <= n; ++i) s += (i > 1 ? ",\n" : "") + std::to_string(i);
  return s;
}

std::string pairs(int n) {
  std::string s;
  // The pair form that CREATE and SETMENUKEYS take: pairs(2) is "1 : 1,\n2 : 1".
  for (int i = 1; i <= n; ++i) s += (i > 1 ? ",\n" : "") + std::to_string(i) + " : 1";
  return s;
}

// The counts held in one byte take 255 and refuse 256 rather than wrap.
TEST_F(StatementHandlers, OneByteCountsStopAt255) {
  const struct {
    const char* name;
    // A plain function pointer is enough because none of the lambdas below captures anything.
    std::string (*source)(int n);
    // The largest count accepted and the first one refused. For the menu keys these are 127 and
    // 128, since RESET uses the top bit of the count byte and leaves seven bits for the number.
    int ok, over;
  } cases[] = {
      {"print", [](int n) { return "PRINT " + numbers(n) + "\n"; }, 255, 256},
      {"call", [](int n) { return "f(" + numbers(n) + ")\n"; }, 255, 256},
      {"create pairs", [](int n) { return "CREATE \"t\" " + pairs(n) + "\n"; }, 255, 256},
      {"lock items", [](int n) {
         // An item is a table and its lock word, two operands in the code, but the count byte goes
         // up by one for each item.
         std::string s = "LOCK ";
         for (int i = 0; i < n; ++i) s += (i ? ",\n" : "") + std::string("\"t\" FL");
         return s + "\n";
       }, 255, 256},
      {"menu keys", [](int n) { return "SETMENUKEYS " + pairs(n) + "\n"; }, 127, 128},
      {"text lines", [](int n) {
         // Here the limit is on lines, not operands: 255 lines before ENDTEXT still fit the count
         // that follows E4.
         std::string s = "TEXT\n";
         for (int i = 0; i < n; ++i) s += "a line\n";
         return s + "ENDTEXT\n";
       }, 255, 256},
      {"release", [](int n) {
         // The names differ, v0 to v254 for the accepted count, with the comma and line break set
         // before each name but the first.
         std::string s = "RELEASE VARS ";
         for (int i = 0; i < n; ++i) s += (i ? ",\nv" : "v") + std::to_string(i);
         return s + "\n";
       }, 255, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The accepted count is tried as well, so a limit set one too low is caught along with one set
    // too high.
    EXPECT_EQ(compile(c.source(c.ok)).error, "");
    const std::string over = compile(c.source(c.over)).error;
    // Either number will do, as the statements do not have to share one error. rfind with position
    // 0 tests the start of the text, and the blank after the number keeps a longer number from
    // matching.
    EXPECT_TRUE(over.rfind("E630 ", 0) == 0 || over.rfind("E634 ", 0) == 0) << over;
  }
}

}  // namespace
