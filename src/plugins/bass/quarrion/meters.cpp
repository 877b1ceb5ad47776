#include "plugins/bass/quarrion/meters.h"

#include <algorithm>
#include <cmath>

#include "plugins/bass/quarrion/dsp.h"

namespace quarrion::bass {

namespace {

double toDB(float peak) {
  return peak > 0 ? 20 * std::log10(static_cast<double>(peak)) : meterBallistics::kFloor;
}

}  // namespace

void meterBallistics::update(float inputPeak, float outputPeak, double reductionDB, std::size_t n,
                             double rate) {
  const double fall = rate > 0 ? kFallPerSecond * static_cast<double>(n) / rate : 0;
  const std::array<double, 2> peaks = {toDB(inputPeak), toDB(outputPeak)};
  for (std::size_t i = 0; i < 2; ++i) {
    level[i] = std::clamp(std::max(peaks[i], level[i] - fall), kFloor, kCeiling);
  }
  reduction = std::clamp(std::isfinite(reductionDB) ? reductionDB : 0.0, 0.0, kMaxReduction);
}

float blockPeak(const float* left, const float* right, std::size_t n) {
  float peak = 0;
  for (const float* ch : {left, right}) {
    for (std::size_t i = 0; i < n; ++i) {
      const float a = std::fabs(ch[i]);
      // NaN fails the comparison and is left out; infinities are not.
      if (a > peak && a <= 3.4e38f) peak = a;
    }
  }
  return peak;
}

double gainReduction(const bassState& s) {
  const bool mid = s.mode == kModeMidOnly || s.mode == kModeLightMidOnly;
  double envelope = 0;
  for (std::size_t i = 0; i < (mid ? 1u : 2u); ++i)
    envelope = std::max(envelope, s.channels[i].peak);
  if (!(envelope > s.threshold) || !(s.threshold > 0)) return 0;
  // The gain above the threshold is envelope^exponent against makeup =
  // threshold^exponent below it.
  return -20 * s.exponent * std::log10(envelope / s.threshold);
}

}  // namespace quarrion::bass
