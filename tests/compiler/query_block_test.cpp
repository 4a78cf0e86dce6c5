// tests/compiler/query_block_test.cpp: query blocks compiled into the
// statements that place query images and type their contents: the bytes of
// each layout, the check words, the errors with their lines, the guarded
// work area, and a run on the machine with a desktop that records what the
// block asks of it.
#include "compiler/query_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compiler/forms_run_support.h"
#include "tests/compiler/forms_test_support.h"

namespace {

using forms_test::B;
using forms_test::bytes;
using forms_test::compile_one;
using forms_test::K;
using forms_test::Source;
using forms_test::T;

// Compiles query blocks and compares their code with statements built by hand, then runs one block
// against a desktop that only records. query joins the code and the word left after the block into
// one text, or gives the error with its line. place, field and typed build the three statements
// that put up an image, move to a column and type into it, with K for the keys between them. Later
// tests fill the name and code room exactly and go past it.
std::string query(std::string_view source, Source kind = Source::File, size_t room = 4000) {
  forms_test::Compiled r = compile_one(compiler::compile_query_block, source, kind, room);
  if (!r.error.empty()) return "error " + r.error;
  return r.code + " | " + r.after;
}

// Names, table, E5h count.
std::string place(std::initializer_list<std::string_view> names_last_first, std::string_view table) {
  std::string out;
  for (std::string_view n : names_last_first) out += T(n);
  // The count takes in the table as well as the names, so two columns give 3.
  return out + T(table) + B({0xE5, int(names_last_first.size() + 1)});
}
std::string field(std::string_view name) { return T(name) + B({0x9C}); }
std::string typed(std::string_view text) { return T(text) + B({0xFE}); }

struct QueryCase {
  const char* name;
  const char* source;
  std::string want;  // hex of the code
};

TEST(QueryBlock, CompilesEachLayoutToItsStatements) {
  const std::string clear = B({0x9D});
  // A block starts with 9Dh, even if it draws nothing. Key -119 closes the rows of each header and
  // also comes before text typed in the first column. Each -80 between two rows is matched by one
  // -72 at the end. Empty columns write nothing.
  const QueryCase cases[] = {
      {"one image, one row: the check word and a typed text",
       "QUERY\nOrders | Order No | Amount |\n       | TICK     | > 100  |\n\nENDQUERY\nNEXT\n",
       clear + place({"Amount", "Order No"}, "Orders") + field("Order No") + K(-64) + field("Amount") +
           typed("> 100") + K(-119)},
      {"two rows: one key down between them, one key up at the end",
       "QUERY\nOrders | A | B |\n | TICK | 5 |\n |  | 7 |\n\nENDQUERY\nNEXT\n",
       clear + place({"B", "A"}, "Orders") + field("A") + K(-64) + field("B") + typed("5") + K(-80) + field("B") +
           typed("7") + K(-119) + K(-72)},
      {"a second header of the same table continues the image",
       "QUERY\nOrders | A |\n | 1 |\n\norders | B |\n | 2 |\n | 3 |\n\nENDQUERY\nNEXT\n",
       clear + place({"B", "A"}, "Orders") + field("A") + typed("1") + K(-119) + field("B") + typed("2") + K(-80) +
           field("B") + typed("3") + K(-119) + K(-72)},
      {"another table starts the next image after the first one's code",
       "QUERY\nOrders | A |\n | 1 |\n | 2 |\n\nItems | C |\n | x |\n\nENDQUERY\nNEXT\n",
       clear + place({"A"}, "Orders") + field("A") + typed("1") + K(-80) + field("A") + typed("2") + K(-119) +
           K(-72) + place({"C"}, "Items") + field("C") + typed("x") + K(-119)},
      {"text in the first column of a row",
       "QUERY\nOrders | A |\nfind | 1 |\n\nENDQUERY\nNEXT\n",
       clear + place({"A"}, "Orders") + K(-119) + typed("find") + field("A") + typed("1") + K(-119)},
      {"a comment line ends the rows; a comment after a header's last bar",
       "QUERY\nOrders | A | ; the key\n | 1 |\n; done\nOrders | B |\n | 2 |\n\nENDQUERY\nNEXT\n",
       clear + place({"B", "A"}, "Orders") + field("A") + typed("1") + K(-119) + field("B") + typed("2") +
           K(-119)},
      {"empty header columns are names; a ';' before a '|' is text",
       "QUERY\nOrders | A | | B |\n | a;b | | ; |\n\nENDQUERY\nNEXT\n",
       clear + place({"B", "", "A"}, "Orders") + field("A") + typed("a;b") + field("B") + typed(";") + K(-119)},
      {"a header without rows", "QUERY\nOrders | A |\n\nENDQUERY\nNEXT\n",
       clear + place({"A"}, "Orders") + K(-119)},
      {"a block that draws nothing places no query", "QUERY\n\n; nothing\nENDQUERY\nNEXT\n", clear},
      {"the rest of the keyword's line is passed over",
       "QUERY anything | here |\nOrders | A |\n | 1 |\n\nendquery NEXT\n",
       clear + place({"A"}, "Orders") + field("A") + typed("1") + K(-119)},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(query(c.source), bytes(c.want) + " | NEXT");
  }
}

TEST(QueryBlock, CheckWordsInAnyCaseWriteTheirKeys) {
  const struct {
    const char* column;
    std::string want;  // after the field's name and 9Ch
  } cases[] = {
      {"TICK", K(-64)},
      {"tick", K(-64)},
      {"TickPlus", K(-109)},
      {"tickdown", K(-99)},
      {"GROUPING", K(-89)},
      {"TICK 5", K(-64) + typed("5")},
      {"tick5", K(-64) + typed("5")},
      {"Tick   > 3", K(-64) + typed("> 3")},
      {"ticker", typed("ticker")},
      {"5 tick", typed("5 tick")},
      {"TICKPLUS, 7", K(-109) + typed(", 7")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const std::string source = std::string("QUERY\nT | A |\n | ") + c.column + " |\n\nENDQUERY\nNEXT\n";
    EXPECT_EQ(query(source), bytes(B({0x9D}) + place({"A"}, "T") + field("A") + c.want + K(-119)) + " | NEXT");
  }
}

TEST(QueryBlock, TextInMemoryReadsItsLinesAtLineEnds) {
  const std::string want = bytes(B({0x9D}) + place({"A"}, "T") + field("A") + typed("1") + K(-119)) + " | NEXT";
  EXPECT_EQ(query("QUERY\nT | A |\n | 1 |\n\nENDQUERY NEXT", Source::Memory), want);
  EXPECT_EQ(query("QUERY\r\nT | A |\r\n | 1 |\r\n\r\nENDQUERY NEXT", Source::Memory), want);
  // The lines are divided by zero bytes here, so the length is given explicitly; a view made from
  // the pointer alone would stop after QUERY. The 1 taken off is the literal's own final zero.
  constexpr char kNulLines[] = "QUERY\0T | A |\0 | 1 |\0\0ENDQUERY NEXT";
  EXPECT_EQ(query(std::string_view(kNulLines, sizeof kNulLines - 1), Source::Memory), want);
  EXPECT_EQ(query("QUERY\nT | A |\n | 1 |\n", Source::Memory), "error 172@1");
}

TEST(QueryBlock, MalformedBlocksAreErrorsAtTheirLines) {
  const struct {
    const char* name;
    const char* source;
    const char* want;
  } cases[] = {
      {"text after a header's last bar", "QUERY\nT | A | junk\n | 1 |\n\nENDQUERY\n", "error 172@2"},
      {"the end of the source inside the rows", "QUERY\nT | A |\n | 1 |\n", "error 172@3"},
      {"the end of the source before the closing line", "QUERY\nT | A |\n\n", "error 172@3"},
      {"a closing line without the closing word", "QUERY\nT | A |\n | 1 |\n\nSTOP\n", "error 172@5"},
      {"a closing line right after a row", "QUERY\nT | A |\n | 1 |\nENDQUERY\n", "error 172@4"},
      {"a row with fewer columns than names", "QUERY\nT | A | B |\n | 1 |\n\nENDQUERY\n", "error 172@3"},
      {"a row without any bar", "QUERY\nT | A |\n 1\n\nENDQUERY\n", "error 172@3"},
      {"a header with an empty first column", "QUERY\n | A |\n | 1 |\n\nENDQUERY\n", "error 172@2"},
      {"a row after a comment line is a header without a table",
       "QUERY\nT | A |\n | 1 |\n; done\n | 2 |\n\nENDQUERY\n", "error 172@5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls compile_one directly, because query drops the code when there is an error and the code
    // is checked here as well.
    const forms_test::Compiled r = compile_one(compiler::compile_query_block, c.source);
    EXPECT_EQ("error " + r.error, c.want);
    // The enclosing code is left as it was before the work area was taken.
    EXPECT_EQ(r.code, "9D");
  }
}

TEST(QueryBlock, AnErrorInALaterImageKeepsTheImagesWrittenBefore) {
  const forms_test::Compiled r =
      compile_one(compiler::compile_query_block, "QUERY\nT | A |\n | 1 |\n\nU | B | x\n\nENDQUERY\n");
  EXPECT_EQ(r.error, "172@5");
  EXPECT_EQ(r.code, bytes(B({0x9D}) + place({"A"}, "T") + field("A") + typed("1") + K(-119)));
}

// Header lines of one table holding names names of the given length, at most
// per_line a line.
std::string wide_header(size_t names, size_t length, size_t per_line) {
  // The blank line after each header ends its rows, so the next line is read as a header again. As
  // the table is the same, its names join the same image.
  std::string out;
  for (size_t i = 0; i < names; i += per_line) {
    out += "T |";
    for (size_t j = i; j < names && j < i + per_line; ++j) out += " " + std::string(length, 'a') + " |";
    out += "\n\n";
  }
  return out;
}

TEST(QueryBlock, NameCountsAndNameRoomAreGuarded) {
  const struct {
    const char* name;
    size_t names, length;
    bool fits;
  } cases[] = {
      {"254 names", 254, 1, true},
      {"255 names would wrap the count byte", 255, 1, false},
      {"names filling the name room", 250, 15, true},
      {"one name past the name room", 251, 15, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Twelve names a line keep the lines short: with 15 letters each, a line is 3 + 12 * 18 = 219
    // characters.
    const std::string source = "QUERY\n" + wide_header(c.names, c.length, 12) + "ENDQUERY\nNEXT\n";
    const forms_test::Compiled r = compile_one(compiler::compile_query_block, source, Source::File, 30000);
    if (!c.fits) {
      EXPECT_EQ(r.error.substr(0, 4), "172@");
      continue;
    }
    ASSERT_EQ(r.error, "");
    // 9Dh, the texts, then E5h and the count.
    const size_t e5 = 3 * (1 + c.names * (c.length + 3) + 4);
    ASSERT_GT(r.code.size(), e5 + 5);
    EXPECT_EQ(r.code.substr(e5, 5), bytes(B({0xE5, int(c.names + 1)})));
  }
}

// Rows under one name "a": 71 of 200 characters and three of `last`; the
// image's code is then exactly 16,000 bytes for last = 231.
std::string long_rows(size_t last) {
  // A row takes 5 bytes for the field and 4 more than its characters for the text. That makes 71 *
  // 209 + 3 * 240 = 15,559 bytes for last = 231. The keys add 3 bytes each: 73 between the rows,
  // one to close them and 73 back, 441 in all, which gives 16,000.
  std::string out = "QUERY\nT | a |\n";
  for (int i = 0; i < 74; ++i) out += "|" + std::string(i < 71 ? 200 : last, 'x') + "|\n";
  return out + "\nENDQUERY\nNEXT\n";
}

TEST(QueryBlock, AnImageFillingTheCodeRoomFitsAndOneByteMoreIsRefused) {
  const forms_test::Compiled fits = compile_one(compiler::compile_query_block, long_rows(231), Source::File, 20000);
  ASSERT_EQ(fits.error, "");
  // Ahead of the image's code stand 9Dh, 4 bytes each for the name and the table, and E5h with its
  // count. The last byte has no blank after it, hence the 1 taken off.
  EXPECT_EQ(fits.code.size(), 3 * (1 + 4 + 4 + 2 + compiler::kQueryCodeRoom) - 1);
  // One more character in each of the three last rows makes 16,003 bytes.
  const forms_test::Compiled over = compile_one(compiler::compile_query_block, long_rows(232), Source::File, 20000);
  EXPECT_EQ(over.error.substr(0, 4), "172@");
  // The image is still in its work area when it is refused, so nothing of it reaches the enclosing
  // code.
  EXPECT_EQ(over.code, "9D");
}

TEST(QueryBlock, EnclosingCodeThatIsFullIsTheCodeBufferError) {
  const forms_test::Compiled r =
      compile_one(compiler::compile_query_block, "QUERY\nT | A |\n | 1 |\n\nENDQUERY\n", Source::File, 12);
  EXPECT_EQ(r.error, "581@5");
}

// A desktop that records what the block asks of it.
using forms_test::pop_value;
using forms_test::seen;
int desk_clear(uint8_t, const uint8_t*, size_t) {
  seen().push_back("clear");
  return 0;
}
int desk_place(uint8_t, const uint8_t* operands, size_t) {
  // The table was pushed last, so it is popped first, and the names then come off in column order.
  // The loop starts at 1 because the count includes the table.
  std::string line = "place " + pop_value() + ":";
  for (int i = 1; i < operands[0]; ++i) line += " " + pop_value();
  seen().push_back(line);
  return 0;
}
int desk_move(uint8_t, const uint8_t*, size_t) {
  seen().push_back("move " + pop_value());
  return 0;
}
int desk_type(uint8_t, const uint8_t*, size_t) {
  seen().push_back("type " + pop_value());
  return 0;
}
int desk_key(uint8_t, const uint8_t* operands, size_t) {
  // The key is a signed 16-bit number, low byte first; without the cast the negative keys would
  // show as large positive ones.
  seen().push_back("key " + std::to_string(int16_t(operands[0] | operands[1] << 8)));
  return 0;
}
vm::StmtServiceOps make_desk() {
  // Starts out zeroed, so only the five statements a query block writes have a service. The index
  // is the opcode.
  vm::StmtServiceOps ops{};
  ops.stmt[0x9D] = desk_clear;
  ops.stmt[0xE5] = desk_place;
  ops.stmt[0x9C] = desk_move;
  ops.stmt[0xFE] = desk_type;
  ops.stmt[0x1A] = desk_key;
  return ops;
}
const vm::StmtServiceOps kDesk = make_desk();

class QueryBlockRun : public vm_test::ProgramTest {};

TEST_F(QueryBlockRun, TheDesktopIsAskedForEachImageAndEachColumnInOrder) {
  forms_test::Compiled r = compile_one(
      compiler::compile_query_block,
      "QUERY\nOrders | No | Amount |\n find | TICK | > 100 |\n | | < 5 |\n\nItems | Part |\n | TICKPLUS x |\n\n"
      "ENDQUERY\n");
  ASSERT_EQ(r.error, "");
  // Besides the order of requests, this shows that each statement popped just what was pushed for
  // it.
  EXPECT_EQ(forms_test::run_with_services(r.code, &kDesk), 0) << "every value pushed was taken";
  // "find" stands in the first column, so key -119 precedes it and no move is made. The second row
  // has two empty columns and goes straight to Amount. Key -72 comes before the second table is
  // placed.
  const std::vector<std::string> want = {
      "clear",       "place Orders: No Amount", "key -119",  "type find",   "move No",
      "key -64",     "move Amount",             "type > 100", "key -80",    "move Amount",
      "type < 5",    "key -119",                "key -72",   "place Items: Part", "move Part",
      "key -109",    "type x",                  "key -119",
  };
  EXPECT_EQ(seen(), want);
}

}  // namespace
