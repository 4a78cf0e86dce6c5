// tests/views/picture_test.cpp: PICTUREs compiled, printed and matched as a
// user types, and the standard pictures of the system's own fields.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/platform_state.h"
#include "system/cnf.h"
#include "system/system_state.h"
#include "tests/support/fresh_state.h"
#include "views/picture.h"
#include "views/std_pictures.h"
#include "views/view_startup.h"
#include "views/views_state.h"
#include "vm/vm_state.h"

namespace {

std::vector<uint8_t> compile(std::string_view text) {
  std::vector<uint8_t> buf(4000);
  size_t length = 0;
  EXPECT_EQ(views::picture_compile(text, buf.data(), buf.size(), &length), 0) << text;
  buf.resize(length);
  return buf;
}

int64_t g_today = 0;
int64_t fixed_today() { return g_today; }

int64_t local_noon(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

class Picture : public test_support::FreshState {
 protected:
  void SetUp() override {
    FreshState::SetUp();
    ASSERT_TRUE(sys::cnf_open(DUV_CNF_PATH).ok());
    ASSERT_TRUE(sys::cnf_load_tables(0).ok());
    set_today(1994, 12, 25);
  }
  void TearDown() override {
    sys::cnf_close();
    FreshState::TearDown();
  }
  void set_today(int y, int m, int d) {
    g_today = local_noon(y, m, d);
    vm::vm_state().format.clock = fixed_today;
    ASSERT_TRUE(views::build_std_pictures());
  }

  // Types keys through the field editor's entry and answers the field's text
  // with the result of the last key.
  struct Typed {
    std::string text;
    int last = -1;
    std::vector<int> results;
  };
  Typed type(const uint8_t* compiled, std::string_view keys, int kind = 1, bool auto_complete = false) {
    views::picture_begin_match(compiled, kind, auto_complete);
    Typed t;
    for (char k : keys) {
      const int c = k == '\n' ? 13 : k == '\b' ? 8 : static_cast<uint8_t>(k);
      t.last = views::picture_edit_key(&t.text, c);
      t.results.push_back(t.last);
    }
    return t;
  }
  Typed type(std::string_view picture, std::string_view keys, int kind = 1, bool auto_complete = false) {
    picture_bytes_ = compile(picture);
    return type(picture_bytes_.data(), keys, kind, auto_complete);
  }
  int beeps() const { return platform::platform_state().speaker.tones; }

  std::vector<uint8_t> picture_bytes_;
};

TEST_F(Picture, CompiledLayoutOfTwoAlternatives) {
  const std::vector<uint8_t> got = compile("Yes,No");
  // Children are numbered before their parents; the outer group comes last.
  const std::vector<uint8_t> want = {
      5, 0, 4, 0,                    // five nodes, root 4
      4, 1, 0, 0, 255,               // 0: literal "Yes" in alternative 1
      6, 4, 0, 0, 3,                 // 1: alternative, first child 0, next 3
      4, 3, 4, 0, 255,               // 2: literal "No" at pool offset 4
      6, 4, 2, 0, 255,               // 3: alternative, first child 2
      1, 255, 1, 0, 255,             // 4: the outer group, first alternative 1
      'Y', 'e', 's', 0, 'N', 'o', 0};
  EXPECT_EQ(got, want);
}

TEST_F(Picture, RepetitionHoldsItsCountThenItsItem) {
  const std::vector<uint8_t> got = compile("*3#");
  ASSERT_GE(got.size(), 4u + 5 * 5);
  // count node (kind 5, count 3) and the item follow each other under the repetition
  EXPECT_EQ(got[4], views::kPicCount);
  EXPECT_EQ(int16_t(got[6] | got[7] << 8), 3);
  EXPECT_EQ(got[8], 1);                 // next: the item, node 1
  EXPECT_EQ(got[9], views::kPicLiteral);
  EXPECT_EQ(got[14], views::kPicRepeat);
  EXPECT_EQ(got[5], 2);                 // the count's parent is the repetition
  EXPECT_EQ(int16_t(got[16] | got[17] << 8), 0);
}

TEST_F(Picture, PrintsBackWhatItCompiled) {
  struct Case { const char* text; const char* printed; };
  const Case cases[] = {
      {"###-####", "###-####"},
      {"&*?", "&*?"},
      {"*3#", "*3#"},
      {"*3[#]", "*3[#]"},
      {"Yes,No", "Yes,No"},
      {"{}", "{}"},
      {"{,a,}", "{a}"},            // empty parts make no alternative
      {"a{}b", "ab"},              // nor does an empty group
      {"*{]", "*{}"},              // a repetition of nothing stays one
      {";*;[x", ";*;[x"},          // escapes are kept
      {"[-]#*#[.*#]{E[+,-]}[#*#]", "[-]#*#[.*#]{E[+,-]}[#*#]"},
      {"{F,V,R,S}*3[F,V,R,S]", "{F,V,R,S}*3[F,V,R,S]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<uint8_t> once = compile(c.text);
    const std::string printed = views::picture_print(once.data());
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(views::picture_print(compile(printed).data()), printed);  // printing is stable
  }
}

TEST_F(Picture, RefusesBadPictures) {
  struct Case { const char* name; std::string text; int want; };
  std::string many_groups;
  for (int i = 0; i < 84; ++i) many_groups += "{a}";  // three nodes each: past 250
  const Case cases[] = {
      {"star at the end", "#*", 206},
      {"star before a part's end", "{#*}", 206},
      {"open optional", "[#", 206},
      {"open group", "{#", 206},
      {"escape of the end", "ab;", 206},
      {"stray closing bracket", "#]x", 206},
      {"stray closing brace before a star", "/-]%*", 206},
      {"too many nodes", many_groups, 206},
      {"pool of 256 bytes", std::string(255, 'x'), 206},
      {"text over 255 characters", std::string(256, '#'), 206},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t buf[4000];
    size_t length = 0;
    EXPECT_EQ(views::picture_compile(c.text, buf, sizeof buf, &length), c.want);
  }
  uint8_t small[20];
  size_t length = 0;
  EXPECT_EQ(views::picture_compile("###-####", small, sizeof small, &length), views::kPictureBufferTooSmall);
  // the same in a buffer just large enough: count x 5 + pool + 10
  uint8_t fits[4 + 5 * 3 + 9 + 10];
  EXPECT_EQ(views::picture_compile("###-####", fits, sizeof fits, &length), 0);
  EXPECT_EQ(length, 4u + 5 * 3 + 9);
  uint8_t accept[views::kAcceptPictureBufferSize];
  EXPECT_EQ(views::picture_compile_for_accept("[#", accept, &length), 206);
  EXPECT_EQ(views::picture_compile_for_accept("#[#]", accept, &length), 0);
}

TEST_F(Picture, TypingFollowsThePicture) {
  struct Case { const char* picture; const char* keys; const char* text; int last; };
  const Case cases[] = {
      {"###-####", "123", "123-", 1},        // the literal is filled after the third digit
      {"###-####", "1234567", "123-4567", 1},
      {"###-####", "12a", "12", 0},          // a letter where a digit goes
      {"&*?", "abc", "Abc", 1},
      {"&*?", "a1", "A", 0},
      {"*3#", "123", "123", 1},
      {"*3#", "1234", "123", 208},           // nothing can follow
      {"*3#", "12\n", "12", 207},            // three are required
      {"*3#", "123\n", "123", 1},
      {"*3[#]", "12\n", "12", 1},            // up to three
      {"*3[#]", "1234", "123", 208},
      {"Yes,No", "y", "Yes", 1},
      {"Yes,No", "n", "No", 1},
      {"Yes,No", "x", "", 0},
      {"Yes,No", "yx", "Yes", 208},
      {"{}", "a", "", 0},
      {"{}", "\n", "", 1},
      {"!!", "ab", "AB", 1},
      {";#", "#", "#", 1},
      {";#", "1", "", 0},
      {"*[#]", "123\n", "123", 1},            // a round that can match empty never loops
      {"*{[#]}x", "12x", "12x", 1},
      {"{#[#]}{/}{#[#]}", "1 2", "1/2", 1},   // a blank where a literal goes types it
      {"(###)", "(123", "(123)", 1},
      {"ABC", "a", "ABC", 1},                 // literal letters take the picture's case
      {"A#b", "a1", "A1b", 1},
      {"a,ab", "ab\n", "ab", 1},              // backtracking into the second alternative
      {"[#]#", "1\n", "1", 1},                // the optional part gives way at the end
      {"#*3-", "1-", "1---", 1},              // a repetition of one literal is filled once begun
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " <- " + c.keys);
    const Typed t = type(c.picture, c.keys);
    EXPECT_EQ(t.text, c.text);
    EXPECT_EQ(t.last, c.last);
  }
}

TEST_F(Picture, RefusedCharactersBeepAndChangeNothing) {
  const int before = beeps();
  const Typed t = type("###", "12x");
  EXPECT_EQ(t.text, "12");
  EXPECT_EQ(t.results, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(beeps(), before + 1);
}

TEST_F(Picture, AutoCompleteSaysWhenThePictureCanEnd) {
  EXPECT_EQ(type("###", "123", 1, true).results, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(type("#[#]", "1", 1, true).last, 2);
  EXPECT_EQ(type("Yes,No", "y", 1, true).last, 2);
  EXPECT_EQ(type("###-####", "123", 1, true).last, 1);
}

TEST_F(Picture, EditKeysClearAndTakeBack) {
  Typed t = type("###-####", "1234");
  EXPECT_EQ(t.text, "123-4");
  EXPECT_EQ(views::picture_edit_key(&t.text, 8), 1);
  EXPECT_EQ(t.text, "123-");
  EXPECT_EQ(views::picture_edit_key(&t.text, '9'), 1);
  EXPECT_EQ(t.text, "123-9");
  EXPECT_EQ(views::picture_edit_key(&t.text, 127), 1);  // Del clears the field
  EXPECT_EQ(t.text, "");
  EXPECT_EQ(views::picture_edit_key(&t.text, '5'), 1);
  EXPECT_EQ(t.text, "5");
  // text the caller put in the field is matched again from the start
  std::string field = "12";
  EXPECT_EQ(views::picture_edit_key(&field, '3'), 1);
  EXPECT_EQ(field, "123-");
}

TEST_F(Picture, CheckTextCompletesOrRefusesAWholeText) {
  struct Case { const char* picture; const char* text; int want; const char* result; };
  const Case cases[] = {
      {"Yes,No", "n", 1, "No"},
      {"###-####", "123-4567", 1, "123-4567"},
      {"###-####", "123", 0, "123"},
      {"#*3[#] kg", "12", 1, "12 kg"},   // a literal without classes is filled at the end
      {"*3#", "1234", 0, "1234"},
      {"###-####", "", 1, ""},           // an empty text is a blank value: it always passes
      {"{}", "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " / " + c.text);
    const std::vector<uint8_t> p = compile(c.picture);
    views::picture_begin_match(p.data(), 1, false);
    std::string text = c.text;
    EXPECT_EQ(views::picture_check_text(&text), c.want);
    EXPECT_EQ(text, c.result);
  }
}

TEST_F(Picture, WithoutAPictureOnlyAnEmptyEnterIsTaken) {
  views::picture_begin_match(nullptr, 1, false);
  EXPECT_EQ(views::picture_match_char(13), 1);
  EXPECT_EQ(views::picture_match_char('a'), 0);
}

TEST_F(Picture, BacktrackingIsBounded) {
  // Nested repetitions that can split a run of digits in very many ways: a
  // letter at the end is refused after a bounded search, never a hang.
  const std::vector<uint8_t> p = compile("*{*{*{*#}}}x");
  std::string keys(60, '7');
  keys += 'y';
  const Typed t = type(p.data(), keys);
  EXPECT_EQ(t.last, 0);
  EXPECT_EQ(t.text, std::string(60, '7'));
}

TEST_F(Picture, SavedStateComesBackAfterANestedPrompt) {
  views::PictureMatcher& m = views::views_state().picture;
  const std::vector<uint8_t> outer = compile("###-####");
  const std::vector<uint8_t> inner = compile("Yes,No");
  m.matching_on = true;
  views::picture_begin_match(outer.data(), 1, false);
  for (char c : std::string("1234")) views::picture_match_char(c);
  views::PictureMatchState saved;
  views::picture_save_state(&saved);
  views::picture_begin_match(inner.data(), 1, false);
  views::picture_match_char('y');
  views::picture_restore_state(saved);
  EXPECT_EQ(m.compiled, outer.data());
  EXPECT_EQ(m.text, "123-4");
  EXPECT_EQ(views::picture_match_char('5'), 1);
  EXPECT_EQ(m.text, "123-45");
  // a state saved without a picture ends the matching
  views::picture_restore_state(views::PictureMatchState{});
  EXPECT_EQ(m.compiled, nullptr);
  // with matching switched off both do nothing
  m.matching_on = false;
  views::picture_begin_match(outer.data(), 1, false);
  views::PictureMatchState untouched;
  views::picture_save_state(&untouched);
  EXPECT_EQ(untouched.compiled, nullptr);
  views::picture_restore_state(views::PictureMatchState{});
  EXPECT_EQ(m.compiled, outer.data());
}

TEST_F(Picture, StandardPicturesAllCompile) {
  for (int n = 0; n < views::kStdPictureCount; ++n) {
    SCOPED_TRACE(n);
    ASSERT_NE(views::std_picture_slot(n), nullptr);
  }
  // 10, 11 and 13 start as one picture, 12 is the other grouping
  EXPECT_EQ(views::std_picture_slot(10), views::std_picture_slot(11));
  EXPECT_EQ(views::std_picture_slot(10), views::std_picture_slot(13));
  EXPECT_NE(views::std_picture_slot(10), views::std_picture_slot(12));
  EXPECT_EQ(views::picture_print(views::std_picture_slot(4)), "Yes,No");
}

TEST_F(Picture, StandardPicturesTakeTheirEntries) {
  struct Case { int slot; const char* keys; const char* text; int last; };
  const Case cases[] = {
      {9, "12\n", "12", 1},
      {9, "12D\n", "12D", 1},
      {9, "3a\n", "3A", 1},
      {1, "a25*", "A25*", 1},
      {1, "a25**", "A25*", 208},
      {1, "m3", "M3", 1},
      {0, "smith", "Smith", 1},
      {6, "r", "ReadOnly", 1},
      {6, "i", "InsDel", 1},
      {7, "fvrsx", "FVRS", 208},
      {3, "-12", "-12", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot) + " <- " + c.keys);
    const Typed t = type(views::std_picture_slot(c.slot), c.keys);
    EXPECT_EQ(t.text, c.text);
    EXPECT_EQ(t.last, c.last);
  }
}

TEST_F(Picture, NumberPicturesFollowTheGroupingInUse) {
  auto check = [&](const char* text) {
    views::picture_begin_match(views::std_picture_for_type(5), 5, false);
    std::string s = text;
    return views::picture_check_text(&s);
  };
  views::std_number_pictures_select(1);
  EXPECT_EQ(check("1.234,56"), 1);
  EXPECT_EQ(check("1,234.56"), 0);
  views::std_number_pictures_select(0);
  EXPECT_EQ(check("1,234.56"), 1);
  EXPECT_EQ(check("1.234,56"), 0);
  EXPECT_EQ(check("(12.5)"), 1);
  EXPECT_EQ(check("-3"), 1);
  EXPECT_EQ(check("1.5E-3"), 1);
}

TEST_F(Picture, BlanksInNumberAndShortFields) {
  // a blank is the decimal point in a number field and refused in a short one
  EXPECT_EQ(type(views::std_picture_for_type(6), "12 5", 6).text, "12.5");
  const Typed s = type(views::std_picture_for_type(3), "1 ", 3);
  EXPECT_EQ(s.text, "1");
  EXPECT_EQ(s.last, 0);
}

TEST_F(Picture, DateBlanksTypeTodaysDate) {
  struct Case { int style; const char* keys; const char* text; };
  const Case cases[] = {
      {0, "   ", "12/25/94"},
      {0, "3/ ", "3/25/"},
      {1, "   ", "25-Dec-94"},
      {2, "   ", "25.12.94"},
      {3, "   ", "94.12.25"},
      {0, "12/25\n", "12/25/94"},   // Enter finishes a date that has its day
      {0, "12 25", "12/25"},        // a blank after digits types the separator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " <- " + c.keys);
    views::picture_set_date_style_once(c.style);
    EXPECT_EQ(type(views::std_picture_for_type(2), c.keys, 2).text, c.text);
  }
}

TEST_F(Picture, DatesFromTwoThousandOnTypeTheWholeYear) {
  set_today(2026, 3, 7);
  views::picture_set_date_style_once(0);
  EXPECT_EQ(type(views::std_picture_for_type(2), "   ", 2).text, "3/7/2026");
  views::picture_set_date_style_once(1);
  EXPECT_EQ(type(views::std_picture_for_type(2), "   ", 2).text, "7-Mar-2026");
}

TEST_F(Picture, DateStyleIsTakenOnce) {
  views::picture_set_date_style_once(2);
  EXPECT_EQ(type(views::std_picture_for_type(2), " ", 2).text, "25.");
  EXPECT_EQ(type(views::std_picture_for_type(2), " ", 2).text, "12/");  // back to style 0
}

TEST_F(Picture, BadSlotsAndTypesAreInternalErrors) {
  auto last_box = [] { return sys::system_state().box.last_box.lines.empty() ? std::string()
                                                                             : sys::system_state().box.last_box.lines[0]; };
  EXPECT_EQ(views::std_picture_for_type(1), views::std_picture_slot(0));
  EXPECT_EQ(last_box(), "Internal error 1025");
  views::picture_begin_std(14);
  EXPECT_EQ(last_box(), "Internal error 1026");
  views::picture_begin_std(4);
  EXPECT_EQ(views::views_state().picture.compiled, views::std_picture_slot(4));
}

TEST_F(Picture, TheStartUpStepBuildsThem) {
  views::views_reset_for_tests();
  EXPECT_EQ(views::std_picture_slot(2), nullptr);
  views::init_compiler_and_pictures();
  EXPECT_TRUE(views::views_state().pictures_ready);
  EXPECT_NE(views::std_picture_slot(2), nullptr);
}

}  // namespace
