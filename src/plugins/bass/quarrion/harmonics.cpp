#include "plugins/bass/quarrion/harmonics.h"

#include <algorithm>
#include <numbers>

namespace quarrion::bass {
namespace {

// A 2nd-order Butterworth-family section by the bilinear transform with
// prewarping; `damping` is sin of the pole pair's angle.
biquad::Coefficients section(double frequency, double rate, double damping, bool highpass) {
  const double k = std::tan(std::numbers::pi * frequency / rate);
  const double norm = 1 / (1 + 2 * k * damping + k * k);
  const double a1 = 2 * (k * k - 1) * norm, a2 = (1 - 2 * k * damping + k * k) * norm;
  if (highpass) return {norm, -2 * norm, norm, a1, a2};
  const double g = k * k * norm;
  return {g, 2 * g, g, a1, a2};
}

}  // namespace

void harmonicGenerator::Design(double rate) {
  // At low rates the band shrinks with the rate, so that four times it stays
  // well below half the rate.
  const double top = std::min(kHarmonicsBand, rate / 16);
  band[0] = section(top, rate, std::sin(std::numbers::pi / 8), false);
  band[1] = section(top, rate, std::sin(3 * std::numbers::pi / 8), false);
  floor = section(std::min(kHarmonicsFloor, rate / 64), rate, std::numbers::sqrt2 / 2, true);
  follow = 1 - std::exp(-1 / (kHarmonicsFollowSeconds * rate));
  // a2 T2 + a3 T3 + a4 T4, with T2 = 2u^2 - 1, T3 = 4u^3 - 3u and
  // T4 = 8u^4 - 8u^2 + 1.
  const auto [a2, a3, a4] = kHarmonicWeights;
  poly = {a4 - a2, -3 * a3, 2 * a2 - 8 * a4, 4 * a3, 8 * a4};
}

void harmonicGenerator::Reset() {
  bandState = {};
  power = level = 0;
  floorState = {};
}

}  // namespace quarrion::bass
