/*
 * Checks parameters built through New: linear, stepped and logarithmic mapping, clamping, text in
 * both directions, and retargeting of an attached smoother. Two helpers build a stepped and a
 * curved parameter, and tests that need another shape build it in place. Expected values are
 * worked out by hand from the range, so a change to a formula shows up as a wrong number.
 */
#include "framework/param/parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/param/builder.h"
#include "framework/param/errors.h"

namespace tessel::param {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 31 steps over 1..32 give 32 whole values one apart, so the plain value is the step index plus 1.
std::shared_ptr<Parameter> Stepped() {
  auto [p, err] = New(1, "Order").Range(1, 32).Steps(31).Default(1).TryBuild();
  EXPECT_FALSE(err) << err.Message();
  return p;
}

std::shared_ptr<Parameter> Logarithmic() {
  auto [p, err] = New(0, "Split").Range(20, 20000).Logarithmic(10000).Default(70).TryBuild();
  EXPECT_FALSE(err) << err.Message();
  return p;
}

TEST(Parameter, NewStartsWithTheDocumentedFields) {
  auto [p, err] = New(7, "Ratio").TryBuild();
  EXPECT_FALSE(err);
  EXPECT_EQ(p->ID, 7u);
  EXPECT_EQ(p->Name, "Ratio");
  EXPECT_EQ(p->ShortName, "Ratio");
  EXPECT_EQ(p->Unit, "");
  EXPECT_EQ(p->Min, 0);
  EXPECT_EQ(p->Max, 1);
  EXPECT_EQ(p->StepCount, 0);
  EXPECT_EQ(p->Flags, CanAutomate);
  EXPECT_EQ(p->UnitID, 0);
  EXPECT_EQ(p->DefaultValue, 0);
  EXPECT_EQ(p->GetSmoother(), nullptr);
}

TEST(Parameter, SteppedValuesNormalizeLinearlyAndRoundHalvesAwayFromZero) {
  auto p = Stepped();
  EXPECT_DOUBLE_EQ(p->Normalize(3), 2.0 / 31);
  EXPECT_EQ(p->Normalize(0), 0);           // below Min clamps
  EXPECT_EQ(p->Normalize(40), 1);          // above Max clamps
  EXPECT_EQ(p->Normalize(3.4), 2.4 / 31);  // no snapping
  EXPECT_EQ(p->Denormalize(0.5), 17);      // 15.5 rounds to 16, plus 1
  EXPECT_EQ(p->Denormalize(2.5 / 31), 4);  // 2.5 rounds to 3
  // NaN counts as 0 and so gives Min; the two calls after it clamp to 0 and 1, giving 1 and 32.
  EXPECT_EQ(p->Denormalize(kNaN), 1);
  EXPECT_EQ(p->Denormalize(-3), 1);
  EXPECT_EQ(p->Denormalize(7), 32);
}

TEST(Parameter, LogarithmicCurveMapsEndsExactly) {
  auto p = Logarithmic();
  // The linear position is 50 / 19980, about 0.0025. Times 10000 that is about 25.03, and
  // ln(26.03) is about 3.259, which over a scale of about 9.21 gives 0.3538.
  EXPECT_NEAR(p->Normalize(70), 0.3538, 5e-5);
  EXPECT_EQ(p->Normalize(20), 0);
  EXPECT_EQ(p->Normalize(20000), 1);
  EXPECT_EQ(p->Denormalize(0), 20);
  EXPECT_EQ(p->Denormalize(1), 20000);
  // The tolerance is relative to the value because log1p and expm1 each round a little.
  for (double plain : {21.0, 70.0, 150.0, 999.0, 19999.0}) {
    EXPECT_NEAR(p->Denormalize(p->Normalize(plain)), plain, plain * 1e-12) << plain;
  }
  // The largest double below 1 misses the shortcut for n == 1, so it runs through the curve and
  // tests the cap at Max.
  EXPECT_LE(p->Denormalize(std::nextafter(1.0, 0.0)), 20000);
  // Default was given the plain value 70, while the field holds its normalized form.
  EXPECT_EQ(p->DefaultValue, p->Normalize(70));
}

TEST(Parameter, ContinuousLinearMappingAndDegenerateRange) {
  auto [lin, err] = New(2, "Mix").Range(-10, 10).TryBuild();
  EXPECT_FALSE(err);
  EXPECT_EQ(lin->Normalize(0), 0.5);
  EXPECT_EQ(lin->Normalize(kNaN), 0);
  // Infinity is not caught by the NaN test; it stays infinite through the division and clamps to
  // 1.
  EXPECT_EQ(lin->Normalize(kInf), 1);
  EXPECT_EQ(lin->Denormalize(0.25), -5);

  // The builder reports the bad range yet still hands back a parameter, so the guard against
  // dividing by Max - Min = 0 can be tested.
  auto [flat, flatErr] = New(3, "Flat").Range(5, 5).TryBuild();
  EXPECT_TRUE(Is(flatErr, ErrInvalidRange()));
  for (double v : {-1.0, 5.0, 100.0}) EXPECT_EQ(flat->Normalize(v), 0) << v;
}

TEST(Parameter, SetNormalizedClampsAndIgnoresNonFiniteInput) {
  auto [p, err] = New(4, "Gain").TryBuild();
  p->SetNormalized(1.5);
  EXPECT_EQ(p->GetNormalized(), 1);
  p->SetNormalized(-0.5);
  EXPECT_EQ(p->GetNormalized(), 0);
  p->SetNormalized(0.25);
  // 0.25 is stored beforehand so that a bad value turned into 0 or 1 would be noticed.
  for (double bad : {kNaN, kInf, -kInf}) {
    p->SetNormalized(bad);
    EXPECT_EQ(p->GetNormalized(), 0.25);
    p->SetPlain(bad);
    EXPECT_EQ(p->GetNormalized(), 0.25);
  }
  auto [q, qErr] = New(5, "Thr").Range(-60, 0).TryBuild();
  q->SetPlain(-15);
  // (-15 + 60) / 60 = 0.75.
  EXPECT_EQ(q->GetNormalized(), 0.75);
  EXPECT_EQ(q->GetPlain(), -15);
}

TEST(Parameter, DefaultTextFormatsAndParsing) {
  auto [cont, err] = New(6, "Level").Range(0, 100).TryBuild();
  EXPECT_EQ(cont->FormatValue(0.5), "50.00");
  EXPECT_EQ(Stepped()->FormatValue(2.0 / 31), "3");
  EXPECT_EQ(*cont->ParseValue("25"), 0.25);
  // 1000 lies above Max, so the normalized result clamps to 1 instead of failing.
  EXPECT_EQ(*cont->ParseValue("1e3"), 1);
  EXPECT_FALSE(cont->ParseValue(" 25").has_value());  // no trimming
  EXPECT_EQ(cont->ParseValue("abc").error().Message(), R"(parsing "abc": invalid syntax)");
}

TEST(Parameter, CustomFormatterAndParserAreUsedWithPlainValues) {
  auto [p, err] =
      New(8, "Ratio")
          .Range(1, 20)
          .Formatter([](double v) { return std::to_string(static_cast<int>(v)) + ":1"; },
                     [](std::string_view t) -> Result<double> {
                       if (t == "max") return 20.0;
                       return Fail(Error::New("no"));
                     })
          .TryBuild();
  // The argument is normalized: 1 becomes plain 20 before the formatter runs. The parser's 20
  // travels the other way and comes back as 1.
  EXPECT_EQ(p->FormatValue(1), "20:1");
  EXPECT_EQ(*p->ParseValue("max"), 1);
  EXPECT_EQ(p->ParseValue("x").error().Message(), "no");
}

TEST(Parameter, SmootherIsRetargetedWithPlainValuesOutsideItsThreshold) {
  auto [p, err] = New(9, "Drive").Range(0, 10).TryBuild();
  auto s = std::make_shared<Smoother>(SmoothingType::LinearSmoothing, 0.01, 0.5, 0);
  p->SetSmoother(s);
  p->SetNormalized(0.02);  // 0.2 from the target: inside the threshold
  EXPECT_EQ(s->Target(), 0);
  EXPECT_FALSE(s->Smoothing());
  // 0.4 of the range 0..10 is plain 4, which is 4 away from the target and past the threshold of
  // 0.5.
  p->SetNormalized(0.4);
  EXPECT_EQ(s->Target(), 4);
  EXPECT_TRUE(s->Smoothing());
  s->SetTarget(kNaN);
  EXPECT_EQ(s->Target(), 4);
  // Once detached, the smoother keeps its last target, although the parameter itself moves to 1.
  p->SetSmoother(nullptr);
  p->SetNormalized(1);
  EXPECT_EQ(s->Target(), 4);
}

}  // namespace
}  // namespace tessel::param
