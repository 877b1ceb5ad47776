/*
 * Converts one parameter's value between its plain range, the stored 0..1 form and text. Writes in
 * either form end in SetNormalized, which stores the value before it retargets the smoother. Text
 * passes through the plain form in both directions, so custom formatters and parsers never see
 * normalized numbers.
 */
#include "framework/param/parameter.h"

#include <cmath>

#include "framework/format/format.h"

namespace tessel::param {

namespace {

// NaN fails both comparisons and comes back as NaN, so callers deal with it first.
double clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

// Below this a logarithmic factor is treated as a straight line.
constexpr double kMinCurveFactor = 2.220446049250313e-16;  // 2^-52

}  // namespace

void Parameter::SetNormalized(double n) {
  if (!std::isfinite(n)) return;
  n = clamp01(n);
  value.store(std::bit_cast<uint64_t>(n));
  if (Smoother* s = smoother.load()) s->SetTarget(Denormalize(n));
}

void Parameter::SetPlain(double plain) {
  // Needed although SetNormalized tests too: Normalize turns NaN into 0 and infinity into 1, which
  // would then be stored.
  if (!std::isfinite(plain)) return;
  SetNormalized(Normalize(plain));
}

double Parameter::Normalize(double plain) const {
  if (std::isnan(plain)) return 0;
  if (StepCount > 0) return clamp01((plain - Min) / StepCount);
  if (Max <= Min) return 0;
  const double u = clamp01((plain - Min) / (Max - Min));
  // The ends skip the curve so that Min and Max give exactly 0 and 1.
  if (logarithmicFactor > kMinCurveFactor && u > 0 && u < 1) {
    return std::log1p(u * logarithmicFactor) / logarithmicScale;
  }
  return u;
}

double Parameter::Denormalize(double n) const {
  if (std::isnan(n)) n = 0;
  n = clamp01(n);
  if (StepCount > 0) return std::round(StepCount * n) + Min;  // halves away from zero
  if (!(logarithmicFactor > 0)) return n * (Max - Min) + Min;
  if (n == 0) return Min;
  if (n == 1) return Max;
  if (logarithmicFactor > kMinCurveFactor) {
    n = clamp01(std::expm1(n * logarithmicScale) / logarithmicFactor);
  }
  // Rounding could land a hair above Max for n just below 1, so the result is capped.
  return std::fmin(n * (Max - Min) + Min, Max);
}

std::string Parameter::FormatValue(double normalized) const {
  return FormatPlain(Denormalize(normalized));
}

std::string Parameter::FormatPlain(double plain) const {
  if (formatFunc) return formatFunc(plain);
  return format::Fixed(plain, StepCount > 0 ? 0 : 2);
}

Result<double> Parameter::ParseValue(std::string_view text) const {
  Result<double> plain = ParsePlain(text);
  if (!plain) return plain;
  return Normalize(*plain);
}

Result<double> Parameter::ParsePlain(std::string_view text) const {
  return parseFunc ? parseFunc(text) : format::ParseFloat(text);
}

void Parameter::SetSmoother(std::shared_ptr<Smoother> s) {
  std::lock_guard lock(smootherMu);
  // Read the raw pointer first, because the move below empties s.
  smoother.store(s.get());
  if (s) smootherOwners.push_back(std::move(s));
}

}  // namespace tessel::param
