/*
 * Checks choice parameters and the frequency formatter and parser. Mode supplies a valid
 * four-option parameter for the tests of normal behaviour; the other choice tests build faulty
 * ones to see what TryBuild still returns. Tables pair an input with its expected text or value,
 * with several inputs right at the edge of a rule.
 */
#include <gtest/gtest.h>

#include "framework/param/builder.h"
#include "framework/param/errors.h"

namespace tessel::param {
namespace {

std::shared_ptr<Parameter> Mode(std::vector<std::string> lightAliases = {}) {
  auto [p, err] = Choice(10, "Mode",
                         {{0, "Stereo", {}},
                          {1, "Mid only", {}},
                          {2, "Light", std::move(lightAliases)},
                          {3, "Light Mid Only", {}}})
                      .TryBuild();
  EXPECT_FALSE(err) << err.Message();
  return p;
}

TEST(Choice, BuildsAListParameterOverItsOptions) {
  auto p = Mode();
  EXPECT_EQ(p->Min, 0);
  EXPECT_EQ(p->Max, 3);
  EXPECT_EQ(p->StepCount, 3);
  EXPECT_EQ(p->Flags, CanAutomate | IsList);
  EXPECT_EQ(p->ShortName, "Mode");
  EXPECT_EQ(p->DefaultValue, 0);
  // With three steps, normalized 1/3 is plain 1 and 2/3 is plain 2.
  EXPECT_EQ(p->FormatValue(1.0 / 3), "Mid only");
  EXPECT_EQ(p->FormatValue(1), "Light Mid Only");
  EXPECT_EQ(*p->ParseValue("light"), 2.0 / 3);
}

TEST(Choice, FormatterNamesExactTruncatedAndUnknownValues) {
  auto p = Mode();
  // An exact value wins; others are cut toward zero, so 2.999 is still option 2 and -0.5 is option
  // 0. -1, 4 and above match no index.
  const struct {
    double plain;
    const char* text;
  } cases[] = {{0, "Stereo"},         {1.7, "Mid only"}, {2.999, "Light"},
               {3, "Light Mid Only"}, {7, "Unknown"},    {-0.5, "Stereo"},
               {-1, "Unknown"},       {4, "Unknown"},    {1e300, "Unknown"}};
  for (const auto& c : cases) EXPECT_EQ(p->FormatPlain(c.plain), c.text) << c.plain;
}

TEST(Choice, ParserComparesNamesUntrimmedAndAliasesTrimmed) {
  auto p = Mode({"Lite", "soft"});
  // The alias "Lite" forgives the blanks around "lite", while "Stereo" with a blank on either side
  // fails below because a name is compared as typed.
  const struct {
    const char* text;
    double plain;
  } good[] = {{"stereo", 0},  {"STEREO", 0}, {"mid ONLY", 1},      {"Light", 2},
              {"  lite ", 2}, {"SOFT", 2},   {"light mid only", 3}};
  for (const auto& c : good) {
    auto r = p->ParsePlain(c.text);
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_EQ(*r, c.plain) << c.text;
  }
  for (const char* bad : {" Stereo", "Loud", "", "Stereo "}) {
    auto r = p->ParsePlain(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_TRUE(Is(r.error(), ErrUnknownOption()));
    EXPECT_EQ(r.error().Message(), std::string("unknown option: ") + bad);
  }
}

TEST(Choice, WithoutOptionsFormatsEmptyAndReportsTheError) {
  auto [p, err] = Choice(5, "Empty", {}).TryBuild();
  ASSERT_TRUE(p);
  EXPECT_EQ(err.Message(), "\"Empty\": choice parameter requires at least one option");
  EXPECT_TRUE(Is(err, ErrNoOptions()));
  // The range stays 0..1 and IsList is not set, because Choice returns before it fills these.
  EXPECT_EQ(p->Max, 1);
  EXPECT_EQ(p->Flags, CanAutomate);
  for (double n : {0.0, 0.5, 1.0}) EXPECT_EQ(p->FormatValue(n), "");
  EXPECT_EQ(*p->ParseValue("0.5"), 0.5);  // no parser: plain numbers
}

TEST(Choice, NonConsecutiveValuesFailValidation) {
  // Two options mean one step, but the values 0 and 2 span two.
  auto [p, err] = Choice(6, "Gaps", {{0, "a", {}}, {2, "b", {}}}).TryBuild();
  EXPECT_EQ(err.Message(), "\"Gaps\": range 0..2 does not span 1 steps: invalid step count");
}

TEST(Frequency, FormatterSwitchesToKilohertzAtOneThousand) {
  // 999.96 would round to 1000.0 at one decimal, yet it must show as kHz; 999.94 still rounds to
  // 999.9.
  const struct {
    double hz;
    const char* text;
  } cases[] = {{70, "70.0 Hz"},      {999.96, "1.00 kHz"}, {999.94, "999.9 Hz"}, {1000, "1.00 kHz"},
               {1234.5, "1.23 kHz"}, {20000, "20.00 kHz"}, {0, "0.0 Hz"}};
  for (const auto& c : cases) EXPECT_EQ(FrequencyFormatter(c.hz), c.text) << c.hz;
}

TEST(Frequency, ParserAcceptsTheTwoKilohertzSpellingsAndHertz) {
  // "2khzkHz" passes but "2kHzkhz" further down does not, so the order of the two suffixes
  // matters.
  const struct {
    const char* text;
    double hz;
  } good[] = {{"  1.5 kHz  ", 1500}, {"1.5khz", 1500}, {"250hz", 250},
              {"250 Hz", 250},       {"\t80\n", 80},   {"2khzkHz", 2000}};
  for (const auto& c : good) {
    auto r = FrequencyParser(c.text);
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().Message();
    EXPECT_EQ(*r, c.hz) << c.text;
  }
  for (const char* bad : {"1 KHz", "1 KHZ", "kHz", "", "fast", "2kHzkhz"}) {
    EXPECT_FALSE(FrequencyParser(bad).has_value()) << bad;
  }
  // The quoted text shows that "Hz" was taken off and "1 K" was then read as a number.
  EXPECT_EQ(FrequencyParser("1 KHz").error().Message(), R"(parsing "1 K": invalid syntax)");
}

}  // namespace
}  // namespace tessel::param
