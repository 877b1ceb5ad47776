/*
 * Checks that the builder reports mistakes with their exact text, keeps earlier values when a
 * setter refuses a new one, and fills the parameter. Messages are compared whole, so their
 * wording, order and number format are part of what is tested.
 */
#include "framework/param/builder.h"

#include <gtest/gtest.h>

#include <limits>

#include "framework/param/errors.h"

namespace tessel::param {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Builder, ValidationJoinsEveryProblemInOrder) {
  // The first three calls are refused and recorded in call order; the later Range, Steps and
  // Logarithmic calls are accepted but conflict, so validate adds the rest. The span is 1 - 5 =
  // -4, not 3, which is why the steps message appears as well.
  auto [p, err] = New(1, "")
                      .Default(kNaN)
                      .Steps(-2)
                      .Logarithmic(0)
                      .Range(5, 1)
                      .Steps(3)
                      .Logarithmic(10)
                      .TryBuild();
  ASSERT_TRUE(p);
  EXPECT_EQ(err.Message(),
            "default value NaN: invalid number\n"
            "step count -2: invalid step count\n"
            "factor 0: invalid logarithmic curve factor\n"
            "parameter name must not be empty\n"
            "\"\": min 5, max 1: parameter max must be greater than min\n"
            "\"\": range 5..1 does not span 3 steps: invalid step count\n"
            "\"\": logarithmic normalization requires a continuous parameter: invalid step count");
  // The joined error must still match each cause it contains, and none that did not occur.
  for (const Error* e : {&ErrInvalidNumber(), &ErrInvalidStepCount(), &ErrInvalidCurveFactor(),
                         &ErrMissingName(), &ErrInvalidRange()}) {
    EXPECT_TRUE(Is(err, *e)) << e->Message();
  }
  EXPECT_FALSE(Is(err, ErrNoOptions()));
}

TEST(Builder, FailedSettersKeepThePreviousValues) {
  auto [p, err] =
      New(2, "Gain").Range(0, 10).Default(4).Default(kInf).Steps(10).Steps(-1).TryBuild();
  EXPECT_EQ(p->StepCount, 10);
  // 4 / 10: the refused infinite default left 4 in place.
  EXPECT_EQ(p->DefaultValue, 0.4);
  EXPECT_EQ(p->GetNormalized(), 0.4);
  EXPECT_EQ(err.Message(), "default value +Inf: invalid number\nstep count -1: invalid step count");
}

TEST(Builder, RangeAndCurveMessages) {
  // Factor 0 means that Logarithmic is not called. In the last row max is above min, but their
  // difference overflows to infinity, so only the finite-span check fails.
  const struct {
    double min, max, factor;
    const char* text;
  } cases[] = {
      {0, 1e6, 1e-7, ""},
      {0, 1e6, -1e-7, "factor -1e-07: invalid logarithmic curve factor"},
      {-1.5e-5, -1.5e-5, 0,
       "\"Q\": min -1.5e-05, max -1.5e-05: parameter max must be greater than min"},
      {-std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), 2,
       "\"Q\": logarithmic normalization requires a finite range span: parameter max must be "
       "greater than min"},
  };
  for (const auto& c : cases) {
    auto b = New(3, "Q").Range(c.min, c.max);
    if (c.factor != 0) b.Logarithmic(c.factor);
    EXPECT_EQ(b.TryBuild().err.Message(), c.text);
  }
}

TEST(Builder, SettersFillTheParameter) {
  auto [p, err] = New(4, "Threshold")
                      .ShortName("Thr")
                      .Unit("dB")
                      .Range(-60, 0)
                      .Default(-12)
                      .AddFlags(IsHidden)
                      .AddFlags(IsBypass)
                      .TryBuild();
  EXPECT_FALSE(err);
  EXPECT_EQ(p->ShortName, "Thr");
  EXPECT_EQ(p->Unit, "dB");
  EXPECT_EQ(p->Flags, CanAutomate | IsHidden | IsBypass);
  // -12 lies 48 above the minimum of a range 60 wide: 48 / 60 = 0.8.
  EXPECT_DOUBLE_EQ(p->DefaultValue, 0.8);
}

}  // namespace
}  // namespace tessel::param
