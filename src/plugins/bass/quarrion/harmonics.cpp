#include "plugins/bass/quarrion/harmonics.h"

#include <algorithm>
#include <numbers>

namespace quarrion::bass {

void harmonicGenerator::Design(double rate) {
  // At low rates the band shrinks with the rate, so that four times it stays
  // well below half the rate.
  const double top = std::min(kHarmonicsBand, rate / 16);
  const double k = std::tan(std::numbers::pi * top / rate);
  // The 3rd-order Butterworth's pole pair (damping sin(pi/6) = 1/2) and its
  // real pole, the sections' gains folded into one.
  const double norm = 1 / (1 + k + k * k);
  a1 = 2 * (k * k - 1) * norm;
  a2 = (1 - k + k * k) * norm;
  b1 = (k - 1) / (k + 1);
  gain = k * k * norm * (k / (1 + k));
  // y[n] = v[n] - v[n-1] + floor y[n-1], with the pole of the bilinear
  // transform's one-pole high-pass.
  const double f = std::tan(std::numbers::pi * std::min(kHarmonicsFloor, rate / 64) / rate);
  floor = (1 - f) / (1 + f);
  follow = 1 - std::exp(-1 / (kHarmonicsFollowSeconds * rate));
  keep = 1 - follow;
  // The level a little above the note's amplitude (by 1 / kHarmonicsMargin):
  // u then reaches the clamp only where the level's ripple at twice the
  // note, about 2.5 %, would have taken it past 1, and the clamp's corners
  // stay out of the harmonics.
  twiceFollow = 2 * follow / (kHarmonicsMargin * kHarmonicsMargin);
  floorShare = kTiny * follow;
  // a2 T2 + a3 T3 + a4 T4, with T2 = 2u^2 - 1, T3 = 4u^3 - 3u and
  // T4 = 8u^4 - 8u^2 + 1.
  const auto [w2, w3, w4] = kHarmonicWeights;
  poly = {w4 - w2, -3 * w3, 2 * w2 - 8 * w4, 4 * w3, 8 * w4};
}

void harmonicGenerator::Reset() {
  x1 = x2 = y1 = y2 = z1 = 0;
  power = level = 0;
  floorIn = floorOut = 0;
}

}  // namespace quarrion::bass
