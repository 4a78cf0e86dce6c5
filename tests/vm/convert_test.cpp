// tests/vm/convert_test.cpp: field values between text, native and stored
// forms (conversion family), and the text utilities.
#include "vm/convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "storage/stored_value.h"
#include "tests/support/temp_dir.h"
#include "tests/vm/vm_test_support.h"
#include "vm/dates.h"
#include "vm/numbers.h"
#include "vm/vm_state.h"

namespace {

using namespace vm;

class Convert : public vm_test::VmTest {};

struct Buf {
  char b[96] = {};
  explicit Buf(const char* text) { std::strncpy(b, text, sizeof b - 1); }
  template <typename T>
  T as() const {
    T v;
    std::memcpy(&v, b, sizeof v);
    return v;
  }
};

struct NumberParse {
  const char* name;
  const char* text;
  bool international;
  int code;
  double want;
};

constexpr NumberParse kNumberTexts[] = {
    {"parentheses are negative", "(12.50)", false, 0, -12.5},
    {"separators dropped", "1,234.5", false, 0, 1234.5},
    {"international separators", "1.234,5", true, 0, 1234.5},
    {"leading blanks", "   42", false, 0, 42},
    {"plus sign", "+7.25", false, 0, 7.25},
    {"exponent", "1.5e3", false, 0, 1500},
    {"negative", "-0.001", false, 0, -0.001},
    {"trailing letters", "12a", false, -1, 0},
    {"letters only", "abc", false, -1, 0},
    {"a lone sign", "-", false, -1, 0},
    {"two points", "1.2.3", false, -1, 0},
    {"international point is a separator", "1.5", true, 0, 15},
};

TEST_F(Convert, ParseNumberTextsForNumberAndCurrency) {
  for (int type : {kFieldNumber, kFieldCurrency}) {
    for (const auto& c : kNumberTexts) {
      SCOPED_TRACE(c.name);
      vm_state().format.number_format_setting = c.international ? 1 : 0;
      Buf b(c.text);
      EXPECT_EQ(parse_field_text(b.b, sizeof b.b, type, 1), c.code);
      if (c.code == 0) {
        EXPECT_DOUBLE_EQ(b.as<double>(), c.want);
      }
    }
  }
}

TEST_F(Convert, ParseWholeNumbers) {
  struct Row {
    const char* text;
    int type, code;
    int32_t want;
  } rows[] = {
      {"123", kFieldShort, 0, 123},        {"-32768", kFieldShort, 0, -32768}, {"32767", kFieldShort, 0, 32767},
      {"32768", kFieldShort, -1, 0},       {"12a", kFieldShort, -1, 0},        {"1.5", kFieldShort, -1, 0},
      {" -9", kFieldShort, 0, -9},         {"2147483647", kFieldLong, 0, 2147483647},
      {"2147483648", kFieldLong, -1, 0},   {"-5", kFieldLong, 0, -5},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    Buf b(r.text);
    EXPECT_EQ(parse_field_text(b.b, sizeof b.b, r.type, 1), r.code);
    if (r.code == 0) {
      EXPECT_EQ(r.type == kFieldShort ? b.as<int16_t>() : b.as<int32_t>(), r.want);
    }
  }
}

TEST_F(Convert, ParseDates) {
  Buf b("3/5/93");
  EXPECT_EQ(parse_field_text(b.b, sizeof b.b, kFieldDate, 1), 0);
  EXPECT_EQ(b.as<int32_t>(), date_from_ymd(1993, 3, 5));
  Buf e1("");
  std::memset(e1.b, 0, 8);
  EXPECT_EQ(parse_field_text(e1.b, sizeof e1.b, kFieldDate, 1), 0);
  EXPECT_EQ(e1.as<int32_t>(), 0);
  Buf e2("");
  EXPECT_EQ(parse_field_text(e2.b, sizeof e2.b, kFieldDate, 2), 0);
  EXPECT_EQ(e2.as<int32_t>(), 693960);
  EXPECT_EQ(e2.as<int32_t>(), date_from_ymd(1900, 12, 31));
  struct Bad {
    const char* text;
  } bad[] = {{"13/5/93"}, {"3/5"}, {"3/40/93"}, {"abc"}, {"3/5/93.."}};
  for (const auto& r : bad) {
    SCOPED_TRACE(r.text);
    int32_t d = 0;
    int parser = date_from_text(r.text, &d);
    Buf x(r.text);
    EXPECT_EQ(parse_field_text(x.b, sizeof x.b, kFieldDate, 1), parser - 1);
    EXPECT_LT(parse_field_text(x.b, sizeof x.b, kFieldDate, 1), 0);
  }
}

TEST_F(Convert, ParseModesAndTypesWithoutConversion) {
  Buf b("12");
  EXPECT_EQ(parse_field_text(b.b, sizeof b.b, kFieldShort, 0), 0);
  EXPECT_STREQ(b.b, "12");
  for (int t : {kFieldAlpha, kFieldVarName, kFieldMemo}) {
    EXPECT_EQ(parse_field_text(b.b, sizeof b.b, t, 1), 0);
    EXPECT_STREQ(b.b, "12");
  }
  EXPECT_TRUE(vm_test::log().numbers.empty());
  for (int t : {0, 4, 7, 13}) {
    vm_test::log().clear();
    EXPECT_EQ(parse_field_text(b.b, sizeof b.b, t, 1), 0);
    EXPECT_EQ(vm_test::log().last(), 458);
  }
  Buf s("");
  std::memcpy(s.b + 1, "\x55\x55", 2);
  EXPECT_EQ(parse_field_text(s.b, sizeof s.b, kFieldShort, 1), 0);
  EXPECT_EQ(s.b[1], 0x55);  // an empty text stays as it is in mode 1
  EXPECT_EQ(parse_field_text(s.b, sizeof s.b, kFieldShort, 2), 0);
  EXPECT_EQ(s.as<int16_t>(), 0);
}

TEST_F(Convert, ValueFromTextStoresAndEmptyIsBlank) {
  Buf b("3/5/93");
  EXPECT_EQ(value_from_text(b.b, sizeof b.b, kFieldDate, true), 0);
  uint8_t want[4];
  storage::store_long(date_from_ymd(1993, 3, 5), want);
  EXPECT_EQ(std::memcmp(b.b, want, 4), 0);
  Buf n("(2.5)");
  EXPECT_EQ(value_from_text(n.b, sizeof n.b, kFieldNumber, true), 0);
  EXPECT_EQ(storage::stored_double_value(reinterpret_cast<uint8_t*>(n.b)), -2.5);
  Buf s("-3");
  EXPECT_EQ(value_from_text(s.b, sizeof s.b, kFieldShort, true), 0);
  uint8_t ws[2];
  storage::store_short(-3, ws);
  EXPECT_EQ(std::memcmp(s.b, ws, 2), 0);
  Buf bad("x");
  EXPECT_EQ(value_from_text(bad.b, sizeof bad.b, kFieldShort, true), -1);
  for (int t : {kFieldDate, kFieldShort, kFieldNumber, kFieldCurrency, kFieldLong}) {
    SCOPED_TRACE(t);
    Buf e("   ");
    EXPECT_EQ(value_from_text(e.b, sizeof e.b, t, true), 0);
    size_t width = t == kFieldShort ? 2 : (t == kFieldNumber || t == kFieldCurrency) ? 8 : 4;
    EXPECT_TRUE(storage::stored_is_blank(reinterpret_cast<uint8_t*>(e.b), width));
  }
  Buf native("");
  int32_t v = 77;
  std::memcpy(native.b, &v, 4);
  EXPECT_EQ(value_from_text(native.b, sizeof native.b, kFieldLong, false), 0);
  EXPECT_EQ(storage::stored_long_value(reinterpret_cast<uint8_t*>(native.b)), 77);
}

struct TextRow {
  const char* name;
  int type;
  double x;
  const char* want;
};

const TextRow kTexts[] = {
    {"currency whole", kFieldCurrency, 3, "3.00"},
    {"currency one decimal", kFieldCurrency, 2.5, "2.5"},
    {"currency cut not rounded", kFieldCurrency, 2.567, "2.56"},
    {"currency cent binary misses", kFieldCurrency, 0.29, "0.29"},
    {"currency 1.15", kFieldCurrency, 1.15, "1.15"},
    {"currency negative", kFieldCurrency, -4.999, "-4.99"},
    {"number tenth", kFieldNumber, 0.1, "0.1"},
    {"number 1e79 fixed", kFieldNumber, 1e79, "1" "0000000000" "0000000000" "0000000000" "0000000000"
                                                "0000000000" "0000000000" "0000000000" "000000000"},
    {"number 1e80 exponent", kFieldNumber, 1e80, "1e+80"},
    {"number 1e-5 exponent", kFieldNumber, 1e-5, "1e-05"},
    {"number 1e-4 fixed", kFieldNumber, 1e-4, "0.0001"},
    {"number whole has no point", kFieldNumber, 42, "42"},
    {"number negative", kFieldNumber, -1.25, "-1.25"},
    {"number zero", kFieldNumber, 0, "0"},
    {"number third", kFieldNumber, 1.0 / 3, "0.333333333333333"},
    {"number infinite", kFieldNumber, 1e308 * 10, "inf"},
    {"number exponent with digits", kFieldNumber, -1.5e-7, "-1.5e-07"},
};

TEST_F(Convert, ValueToTextTable) {
  for (const auto& c : kTexts) {
    SCOPED_TRACE(c.name);
    char buf[96] = {};
    storage::store_double(c.x, reinterpret_cast<uint8_t*>(buf));
    EXPECT_EQ(value_to_text(buf, sizeof buf, c.type, 1), 0);
    EXPECT_STREQ(buf, c.want);
  }
}

TEST_F(Convert, ValueToTextOtherTypesBlanksAndRoom) {
  char buf[32] = {};
  storage::store_long(date_from_ymd(1905, 1, 5), reinterpret_cast<uint8_t*>(buf));
  EXPECT_EQ(value_to_text(buf, sizeof buf, kFieldDate, 1), 0);
  EXPECT_STREQ(buf, "1/05/5");
  storage::store_short(-12, reinterpret_cast<uint8_t*>(buf));
  EXPECT_EQ(value_to_text(buf, sizeof buf, kFieldShort, 1), 0);
  EXPECT_STREQ(buf, "-12");
  storage::store_long(-70000, reinterpret_cast<uint8_t*>(buf));
  EXPECT_EQ(value_to_text(buf, sizeof buf, kFieldLong, 1), 0);
  EXPECT_STREQ(buf, "-70000");
  storage::store_double(2.5, reinterpret_cast<uint8_t*>(buf));
  EXPECT_EQ(value_to_text(buf, sizeof buf, kFieldNumber, 0), 0);
  double x;
  std::memcpy(&x, buf, 8);
  EXPECT_EQ(x, 2.5);
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(value_to_text(buf, sizeof buf, kFieldNumber, 1), 0);
  EXPECT_TRUE(number_bytes_blank(reinterpret_cast<uint8_t*>(buf)));
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(value_to_text(buf, sizeof buf, kFieldDate, 1), 0);
  int32_t d;
  std::memcpy(&d, buf, 4);
  EXPECT_EQ(d, kBlankDate);
  char small[20] = {};
  storage::store_double(1e30, reinterpret_cast<uint8_t*>(small));
  EXPECT_EQ(value_to_text(small, sizeof small, kFieldNumber, 1), -1);
  std::memcpy(&x, small, 8);
  EXPECT_EQ(x, 1e30);
}

TEST_F(Convert, BlankByType) {
  char b[8];
  struct Row {
    int type;
    int64_t fill;
    size_t n;
    int want;
  } rows[] = {
      {kFieldShort, kBlankShort, 2, 1}, {kFieldShort, 0, 2, 0},  {kFieldDate, kBlankDate, 4, 1},
      {kFieldLong, kBlankDate, 4, 1},   {kFieldDate, 5, 4, 0},
  };
  for (const auto& r : rows) {
    std::memset(b, 0, sizeof b);
    int32_t v = static_cast<int32_t>(r.fill);
    int16_t s = static_cast<int16_t>(r.fill);
    if (r.n == 2) std::memcpy(b, &s, 2);
    else std::memcpy(b, &v, 4);
    EXPECT_EQ(value_is_blank_by_type(b, r.type), r.want) << r.type << " " << r.fill;
  }
  std::memset(b, 0xFF, 8);
  EXPECT_EQ(value_is_blank_by_type(b, kFieldNumber), 1);
  EXPECT_EQ(value_is_blank_by_type(b, kFieldCurrency), 1);
  b[3] = 0;
  EXPECT_EQ(value_is_blank_by_type(b, kFieldNumber), 0);
  EXPECT_EQ(value_is_blank_by_type("", kFieldAlpha), 1);
  EXPECT_EQ(value_is_blank_by_type("a", kFieldMemo), 0);
  EXPECT_TRUE(vm_test::log().numbers.empty());
  EXPECT_EQ(value_is_blank_by_type("a", 7), 0);
  EXPECT_EQ(vm_test::log().last(), 458);
}

TEST_F(Convert, NumberAndShortFieldConversions) {
  struct Row {
    double x;
    int code;
    int16_t want;
  } rows[] = {{32767.9, 0, 32767}, {32768.0, -1, 0}, {-32768.0, 0, -32768}, {-32768.5, 0, -32768}, {-32769.0, -1, 0},
              {-2.9, 0, -2},       {0, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.x);
    uint8_t b[8];
    storage::store_double(r.x, b);
    EXPECT_EQ(number_field_to_short(b), r.code);
    if (r.code == 0) {
      storage::stored_to_short(b);
      int16_t v;
      std::memcpy(&v, b, 2);
      EXPECT_EQ(v, r.want);
    }
  }
  uint8_t b[8];
  storage::store_double(-32768.0, b);
  ASSERT_EQ(number_field_to_short(b), 0);
  EXPECT_TRUE(storage::stored_is_blank(b, 2));  // the short -32768 is the blank short
  std::memset(b, 0, 8);
  EXPECT_EQ(number_field_to_short(b), -1);
  EXPECT_TRUE(number_bytes_blank(b));
  std::memset(b, 0, 8);
  short_field_to_number(b);
  EXPECT_EQ(storage::stored_double_value(b), -32768.0);
  storage::store_short(123, b);
  short_field_to_number(b);
  EXPECT_EQ(storage::stored_double_value(b), 123.0);
}

int64_t fixed_clock() { return 1700000000; }  // 14 November 2023, 22:13 UTC

TEST_F(Convert, TodayFromTheClock) {
  EXPECT_EQ(day_number_of_year_day(0, 0), kDayOf1900);
  EXPECT_EQ(day_number_of_year_day(100, 0), 730120);
  EXPECT_EQ(day_number_of_year_day(93, 63), date_from_ymd(1993, 3, 5));
  vm_state().format.clock = fixed_clock;
  int32_t t = today_day_number();
  EXPECT_GE(t, date_from_ymd(2023, 11, 14));
  EXPECT_LE(t, date_from_ymd(2023, 11, 15));
}

TEST_F(Convert, TextUtilities) {
  char up[] = "abc\x82Z1";
  EXPECT_STREQ(text_upper(up), "ABC\x82Z1");
  struct Row {
    const char* in;
    const char* lead;
    const char* trail;
  } rows[] = {{"  ab  ", "ab  ", "  ab"}, {"    ", "", ""}, {"", "", ""}, {"x", "x", "x"}};
  for (const auto& r : rows) {
    std::string a = r.in, b = r.in;
    strip_leading_blanks(&a);
    strip_trailing_blanks(&b);
    EXPECT_EQ(a, r.lead);
    EXPECT_EQ(b, r.trail);
  }
  struct Centre {
    const char* in;
    char fill;
    int width;
    const char* want;
  } centres[] = {{"ab", '.', 7, "..ab..."}, {"abcdef", '.', 3, "abc"}, {"ab", '-', 2, "ab"}};
  for (const auto& c : centres) {
    std::string s = c.in;
    center_text_in_width(&s, c.fill, c.width);
    EXPECT_EQ(s, c.want);
  }
  std::string wide = "x";
  center_text_in_width(&wide, ' ', 201);
  EXPECT_EQ(wide.size(), 100u + 1u + 80u);
  std::string g = "ab";
  insert_gap(&g, 3);
  EXPECT_EQ(g.substr(3), "ab");
  EXPECT_EQ(g.size(), 5u);
  EXPECT_EQ(remove_number_separators("1,234.5"), "1234.5");
  vm_state().format.number_format_setting = 1;
  EXPECT_EQ(remove_number_separators("1.234,5"), "1234.5");
  const uint8_t zeros[4] = {0, 0, 0, 0};
  const uint8_t some[4] = {0, 0, 1, 0};
  EXPECT_EQ(is_all_zero(zeros, 4), 1);
  EXPECT_EQ(is_all_zero(some, 4), 0);
  EXPECT_EQ(is_all_zero(some, 2), 1);
}

TEST_F(Convert, FileExistsOnDiskFindsRegularFilesWhateverTheCase) {
  test_support::TempDir dir;
  std::ofstream(dir.str() + "/Data.TXT") << "x";
  EXPECT_EQ(file_exists_on_disk(dir.str() + "/Data.TXT"), 1);
  EXPECT_EQ(file_exists_on_disk(dir.str() + "/DATA.txt"), 1);
  EXPECT_EQ(file_exists_on_disk(dir.str() + "/none.txt"), 0);
  EXPECT_EQ(file_exists_on_disk(dir.str()), 0);
}

}  // namespace
