#include "plugins/bass/quarrion/meters.h"

#include <emmintrin.h>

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
  // maxps keeps its second operand when the first is NaN: such samples
  // never raise the peak. Four lanes at a time, the rest one by one.
  const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128 lanes = _mm_setzero_ps();
  float peak = 0;
  for (const float* ch : {left, right}) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) lanes = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(ch + i), abs), lanes);
    for (; i < n; ++i) {
      const float a = std::fabs(ch[i]);
      if (a > peak) peak = a;
    }
  }
  alignas(16) float out[4];
  _mm_store_ps(out, lanes);
  for (float v : out) peak = std::max(peak, v);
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
