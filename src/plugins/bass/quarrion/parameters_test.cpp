/*
 * Checks the controls from three sides: the engine's single-precision reading, the parameter
 * objects built from the table, and the texts they show and accept. Most cases go through
 * newControl, so they cover the framework's curve and callbacks along with this plugin's
 * functions. Expected normalized values are written out by hand rather than computed with the code
 * under test. Bypass, Output, Harmonics, Listen and the meters are not built here.
 */
#include "plugins/bass/quarrion/parameters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/param/flags.h"

namespace quarrion::bass {
namespace {

// Linear rows can be checked by hand: Split Order at 2/31 is 1 + 31 · 2/31 = 3. The rows at 1 on
// logarithmic controls show that the curve still ends on the maximum.
TEST(ReleaseValue, ReadsEachControlInSinglePrecision) {
  struct Case {
    int id;
    double normalized;
    float plain;
  };
  const Case cases[] = {
      {kSplitFrequency, 0, 20},
      {kSplitFrequency, 1, 20000},
      {kSplitOrder, 0, 1},
      {kSplitOrder, 1, 32},
      {kSplitOrder, 2.0 / 31, 3},
      {kDivider, 0.5, 50},
      {kThreshold, 0, -60},
      {kThreshold, 1, 1},
      {kRatio, 1, 1000},
      {kAttack, 1, 1000000},
      {kBalance, 0, -100},
      {kBalance, 0.5, 0},
      {kMode, 1, 3},
      {kMode, 1.0 / 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << controlSpecs[c.id].name << " at " << c.normalized);
    EXPECT_FLOAT_EQ(releaseValue(controlSpecs[c.id], c.normalized), c.plain);
  }
  // The logarithmic defaults come back close to their plain values.
  EXPECT_NEAR(releaseValue(controlSpecs[kSplitFrequency], 0.353844), 70, 0.01);
  // 1001^0.259467 is about 6.005; less 1 and over 1000 that is 0.005005, and 1 + 999 times it is
  // about 6. The position has only six digits, hence a tolerance instead of float equality.
  EXPECT_NEAR(releaseValue(controlSpecs[kRatio], 0.259467), 6, 0.001);
  EXPECT_NEAR(releaseValue(controlSpecs[kAttack], 0.283162), 50, 0.01);
  EXPECT_NEAR(releaseValue(controlSpecs[kRelease], 0.424749), 50, 0.01);
}

// Halfway along Split Order is 1 + 31 · 0.5 = 16.5; turning that into a whole order is left to
// roundHalfEven.
TEST(ReleaseValue, DoesNotClampOrRound) {
  EXPECT_FLOAT_EQ(releaseValue(controlSpecs[kDivider], 1.5), 150);
  EXPECT_FLOAT_EQ(releaseValue(controlSpecs[kSplitOrder], 0.5), 16.5f);
}

TEST(Controls, FreshControlsHoldTheDefaultProgram) {
  // Positions of program 0 in control-ID order. Threshold is (-20 + 60) / 61 and Mode is 3/3; the
  // six-digit entries lie on logarithmic curves. Changing a default or a range in the table means
  // changing its entry here.
  const double want[kControlCount] = {0.353844, 2.0 / 31, 0.5, 0.5, 40.0 / 61, 0.259467,
                                      0.283162, 0.424749, 0.5, 0.5, 1};
  for (std::uint32_t id = 0; id < kControlCount; ++id) {
    const auto p = newControl(id, controlSpecs[id]);
    SCOPED_TRACE(p->Name);
    EXPECT_EQ(p->ID, id);
    EXPECT_EQ(p->Name, controlSpecs[id].name);
    EXPECT_NEAR(p->DefaultValue, want[id], 1e-6);
    EXPECT_EQ(p->GetNormalized(), p->DefaultValue);
    EXPECT_EQ(p->Min, controlSpecs[id].min);
    EXPECT_EQ(p->Max, controlSpecs[id].max);
    EXPECT_EQ(p->StepCount, controlSpecs[id].steps);
    EXPECT_TRUE(p->Flags & tessel::param::CanAutomate);
    // Far tighter than the check of the position above, so a default rounded to six digits on its
    // way through the curve would fail.
    EXPECT_NEAR(p->GetPlain(), factoryValues[id], 1e-9);
  }
}

TEST(Controls, TitlesAndUnits) {
  const auto attack = newControl(kAttack, controlSpecs[kAttack]);
  EXPECT_EQ(attack->ShortName, "Attack");
  EXPECT_EQ(attack->Unit, "µs");
  const auto mix = newControl(kCompressionMix, controlSpecs[kCompressionMix]);
  EXPECT_EQ(mix->ShortName, "Mix");
  EXPECT_EQ(mix->Unit, "%");
  const auto order = newControl(kSplitOrder, controlSpecs[kSplitOrder]);
  EXPECT_EQ(order->Unit, "");
}

// With four options the positions are thirds. Name to position and position to name are both
// checked, so a reordered list shows up even if it is consistent with itself.
TEST(Controls, ModeIsAListOfFourNamedOptions) {
  const auto mode = newControl(kMode, controlSpecs[kMode]);
  EXPECT_TRUE(mode->Flags & tessel::param::IsList);
  EXPECT_EQ(mode->StepCount, 3);
  EXPECT_EQ(mode->FormatValue(mode->GetNormalized()), "Light Mid Only");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mode->FormatValue(i / 3.0), modeNames[i]);
    auto parsed = mode->ParseValue(modeNames[i]);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_DOUBLE_EQ(*parsed, i / 3.0);
  }
}

TEST(Controls, ControlTexts) {
  struct Case {
    int id;
    double normalized;
    const char* text;
  };
  // Position 1 of Ratio must come back from the curve as exactly 1000, since formatRatio compares
  // with the maximum without a tolerance. Frequencies carry their unit in the text; percent and dB
  // values do not.
  const Case cases[] = {
      {kSplitFrequency, 0.353844, "70.0 Hz"},
      {kSplitFrequency, 1, "20.00 kHz"},
      {kSplitOrder, 2.0 / 31, "6"},
      {kSplitOrder, 0, "2"},
      {kSplitOrder, 1, "64"},
      {kRatio, 1, "1 : oo"},
      {kRatio, 0, "1 : 1"},
      {kDivider, 0.5, "50.00"},
      {kThreshold, 40.0 / 61, "-20.00"},
      {kBalance, 0.5, "0.00"},
  };
  for (const Case& c : cases) {
    const auto p = newControl(c.id, controlSpecs[c.id]);
    EXPECT_EQ(p->FormatValue(c.normalized), c.text) << p->Name;
  }
}

// Calls formatRatio directly, so the values around 999.5 arrive exact instead of passing through
// the logarithmic curve.
TEST(Controls, RatioTextForms) {
  struct Case {
    double plain;
    const char* text;
  };
  for (const Case& c :
       {Case{6, "1 : 6"}, Case{31.607, "1 : 31.6"}, Case{999.5, "1 : 1000"}, Case{999.4, "1 : 999"},
        Case{1000, "1 : oo"}, Case{4, "1 : 4"}, Case{1.5, "1 : 1.5"}}) {
    EXPECT_EQ(formatRatio(c.plain), c.text);
  }
}

TEST(Controls, ParsingTexts) {
  struct Case {
    int id;
    const char* text;
    double plain;
  };
  const Case cases[] = {
      {kRatio, "1 : oo", 1000},
      {kRatio, "oo", 1000},
      {kRatio, "1 : 4", 4},
      {kRatio, "  1 : 4  ", 4},
      {kRatio, "4", 4},
      {kRatio, "1 :4", 4},
      {kSplitOrder, "6", 3},
      {kSplitOrder, "8", 4},
      {kSplitFrequency, "1.5 kHz", 1500},
      {kSplitFrequency, "250 Hz", 250},
      {kSplitFrequency, "250", 250},
      {kRatio, "1:6", 6},
      {kRatio, "1: 8", 8},
      {kThreshold, "-20 dB", -20},
      {kThreshold, "-20dB", -20},
      {kThreshold, "-20", -20},
      {kThreshold, "+0.5 db", 0.5},
      {kAttack, "500 µs", 500},
      {kAttack, "500 us", 500},
      {kAttack, "1.2 ms", 1200},
      {kAttack, "0.5 s", 500000},
      {kRelease, "80 ms", 80},
      {kRelease, "2 s", 2000},
      {kRelease, "2s", 2000},
      {kRelease, "5000 µs", 5},
      {kDivider, "25%", 25},
      {kCompressionMix, "75 %", 75},
      {kBalance, "-10%", -10},
  };
  for (const Case& c : cases) {
    const auto p = newControl(c.id, controlSpecs[c.id]);
    SCOPED_TRACE(testing::Message() << p->Name << " " << c.text);
    const auto n = p->ParseValue(c.text);
    ASSERT_TRUE(n.has_value()) << n.error().Message();
    // The text is parsed to a position and brought back through the curve, which costs a few last
    // digits. The tolerance grows with the value because the cases run from 0.5 to 500000.
    EXPECT_NEAR(p->Denormalize(*n), c.plain, 1e-9 * std::fabs(c.plain) + 1e-12);
  }
  // The displayed text of every ratio reads back.
  const auto ratio = newControl(kRatio, controlSpecs[kRatio]);
  // 4 fits in the three digits shown, so it returns unchanged; 31.607 would come back as 31.6.
  const auto back = ratio->ParseValue(ratio->FormatValue(ratio->Normalize(4)));
  ASSERT_TRUE(back.has_value());
  EXPECT_NEAR(ratio->Denormalize(*back), 4, 1e-9);
}

// Each text fails for its own reason: "-20 dBm" ends in no known unit, "dB" has no number, "5 kms"
// would need a word split, and "25 %%" still has a percent sign after one is removed.
TEST(Controls, UnreadableTextsFail) {
  for (auto [id, text] :
       {std::pair{kRatio, "1 : many"}, std::pair{kRatio, ""}, std::pair{kSplitOrder, "six"},
        std::pair{kThreshold, "-20 dBm"}, std::pair{kThreshold, "dB"}, std::pair{kAttack, "1.5 m"},
        std::pair{kAttack, "5 kms"}, std::pair{kDivider, "25 %%"}, std::pair{kRelease, "fast"}}) {
    const auto p = newControl(id, controlSpecs[id]);
    EXPECT_FALSE(p->ParseValue(text).has_value()) << text;
  }
}

TEST(RoundHalfEven, RoundsHalvesToTheEvenNeighbour) {
  struct Case {
    double x;
    int want;
  };
  // 2.4999 and 2.5001 lie just beside a tie and must round the ordinary way; -2.5 shows that the
  // even rule holds below zero.
  for (const Case& c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{16.5, 16}, Case{2.4999, 2},
                        Case{2.5001, 3}, Case{-2.5, -2}, Case{3.0000002, 3}}) {
    EXPECT_EQ(roundHalfEven(c.x), c.want) << c.x;
  }
}

}  // namespace
}  // namespace quarrion::bass
