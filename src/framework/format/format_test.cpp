/*
 * Pins the exact output of the formatters, the set of texts ParseFloat takes, and the Unicode
 * trimming, lower-casing and case-insensitive comparison. Most tests run a table of inputs and
 * expected results, printing the failing case as the message. The tables lean towards borders:
 * where Value changes form, where rounding carries, and where bytes stop being valid UTF-8.
 */
#include "framework/format/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/format/text.h"

namespace tessel::format {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The switch depends on the decimal exponent: 999999.5 has exponent 5 and stays plain, while 1e6
// has 6 and changes form. At the small end 0.0001 (-4) is plain and 1e-05 is not.
TEST(Format, ValuePrintsShortestDigitsAndSwitchesToExponentOutsideItsRange) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {70, "70"},
      {-20.25, "-20.25"},
      {123456, "123456"},
      {999999.5, "999999.5"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {1.5e-05, "1.5e-05"},
      {1e-05, "1e-05"},
      {1e100, "1e+100"},
      {-2.5e-300, "-2.5e-300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {0.1 + 0.2, "0.30000000000000004"},
      {kNaN, "NaN"},
      {kInf, "+Inf"},
      {-kInf, "-Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.v), c.text) << c.text;
}

// Rounding works on the stored binary value: 1.005 is stored slightly below 1.005, so two places
// give "1.00". 999.96 carries into a new digit, and -0.001 keeps its sign although its digits
// round to zero.
TEST(Format, FixedRoundsCorrectly) {
  const struct {
    double v;
    int prec;
    const char* text;
  } cases[] = {
      {50, 2, "50.00"},      {3, 0, "3"},          {2.5, 0, "2"},  // halves of exact values go even
      {0.125, 2, "0.12"},    {1.005, 2, "1.00"},   {0.999, 2, "1.00"},
      {999.96, 1, "1000.0"}, {-0.001, 2, "-0.00"}, {1e21, 0, "1000000000000000000000"},
      {kNaN, 2, "NaN"},      {kInf, 1, "+Inf"},    {-kInf, 0, "-Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fixed(c.v, c.prec), c.text) << c.text;
}

TEST(Format, QuoteEscapesQuotesControlsAndInvalidBytes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", R"("")"},
      {"Split", R"("Split")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"tab\tnew\nline\r", R"("tab\tnew\nline\r")"},
      {"\a\b\f\v", R"("\a\b\f\v")"},
      {"\x1b[0m\x7f", R"("\x1b[0m\x7f")"},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      {"nb\xc2\xa0sp", R"("nb\u00a0sp")"},
      {"bad \xff byte", R"("bad \xff byte")"},
      {"cut \xe2\x82", R"("cut \xe2\x82")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.out) << c.in;
  // The length is passed because a view made from a plain C string would end at the NUL.
  EXPECT_EQ(Quote(std::string_view("a\0b", 3)), R"("a\x00b")");
}

TEST(Format, Hex08PrintsEightUpperCaseDigitsOfTheBitPattern) {
  EXPECT_EQ(Hex08(uint32_t{3}), "0x00000003");
  // Takes the signed overload, which casts to the same 32 bits without changing them.
  EXPECT_EQ(Hex08(int32_t{-1}), "0xFFFFFFFF");
  EXPECT_EQ(Hex08(uint32_t{0xDEADBEEF}), "0xDEADBEEF");
  EXPECT_EQ(Int(-2147483648LL), "-2147483648");
  EXPECT_EQ(Uint(67108865), "67108865");
}

TEST(Format, ParseFloatAcceptsWholeDecimalNumbersOnly) {
  const struct {
    const char* in;
    double want;
  } good[] = {{"0", 0},      {"1.5", 1.5},  {"-20", -20},        {"+3", 3},
              {".5", 0.5},   {"5.", 5},     {"1e3", 1000},       {"2.5E-3", 0.0025},
              {"1e-400", 0}, {"Inf", kInf}, {"-infinity", -kInf}};
  for (const auto& c : good) {
    auto r = ParseFloat(c.in);
    // ASSERT leaves the test here on failure, so the next line never dereferences a result that
    // holds an error.
    ASSERT_TRUE(r.has_value()) << c.in << ": " << r.error().Message();
    EXPECT_EQ(*r, c.want) << c.in;
  }
  // NaN compares unequal to itself, so it can't go in the table above.
  EXPECT_TRUE(std::isnan(*ParseFloat("NaN")));

  // Surrounding spaces, a second sign, a missing exponent and a decimal comma must all fail;
  // "0x10" fails because parsing stops at the "x".
  const char* bad[] = {"", " 1", "1 ", "abc", "1.2.3", "++1", "+-1", "+", "-", "1e", "0x10", "1,5"};
  for (const char* in : bad) {
    auto r = ParseFloat(in);
    ASSERT_FALSE(r.has_value()) << in;
    EXPECT_TRUE(Is(r.error(), ErrSyntax())) << in;
  }
  EXPECT_EQ(ParseFloat(" 1").error().Message(), R"(parsing " 1": invalid syntax)");
  auto huge = ParseFloat("-1e400");
  ASSERT_FALSE(huge.has_value());
  EXPECT_TRUE(Is(huge.error(), ErrRange()));
  // The message quotes the whole input, its sign included.
  EXPECT_EQ(huge.error().Message(), R"(parsing "-1e400": value out of range)");
}

TEST(Text, TrimSpaceLowerAndFold) {
  EXPECT_EQ(TrimSpace("  1.5 kHz \t\n"), "1.5 kHz");
  // The bytes are a no-break space (U+00A0) before the x and an ideographic space (U+3000) after
  // it.
  EXPECT_EQ(TrimSpace("\xc2\xa0x\xe3\x80\x80"), "x");
  EXPECT_EQ(TrimSpace("   "), "");
  // A stray byte at the end isn't a space, so trimming stops there and keeps it.
  EXPECT_EQ(TrimSpace("a\xff"), "a\xff");
  EXPECT_EQ(ToLower("Mid ONLY \xc3\x89t\xc3\xa9"), "mid only \xc3\xa9t\xc3\xa9");
  EXPECT_TRUE(EqualFold("Stereo", "sTEREO"));
  EXPECT_TRUE(EqualFold("\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9"));  // ÉTÉ / été
  EXPECT_TRUE(EqualFold("\xce\xa3\xce\xb9", "\xcf\x82\xce\x99"));    // Σι / ςΙ
  EXPECT_FALSE(EqualFold(" Stereo", "Stereo"));
  EXPECT_FALSE(EqualFold("Stereo", "Stere"));
  // Both bytes are invalid UTF-8; they would match only if they were the same byte.
  EXPECT_FALSE(EqualFold("\xff", "\xfe"));
}

}  // namespace
}  // namespace tessel::format
