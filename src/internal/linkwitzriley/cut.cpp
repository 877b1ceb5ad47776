/*
 * Designs the coefficients of a cut and runs its general sample path. configure must come first,
 * since the initial gain of 0 silences the output.
 */
#include "internal/linkwitzriley/cut.h"

#include <numbers>

namespace quarrion::linkwitzriley {

void Cut::configure(double frequency, double rate, int order, bool highpass, bool inputGain,
                    bool resetOnOrderChange) {
  // Orders beyond the sixteen sections cannot be built; keep indexing in range.
  order = order < 0 ? 0 : (order > kMaxOrder ? kMaxOrder : order);
  gain_ = 1;
  // Compares with the previous order, so it must precede the assignment below. A design at or
  // above half the rate stores order 0, so coming back down counts as a change.
  if (resetOnOrderChange && order != order_) Reset();
  order_ = order;
  unitNumerators_ = inputGain;
  s_ = highpass ? -1.0 : 1.0;
  s2_ = 2 * s_;
  if (frequency >= 0.5 * rate) {
    order_ = 0;
    pairs_ = 0;
    odd_ = false;
    if (highpass) gain_ = 0;
    return;
  }
  pairs_ = order / 2;
  odd_ = order % 2 != 0;
  const double pi = std::numbers::pi;
  const double k = std::tan(pi * frequency / rate);
  const double k2 = k * k;
  const double s = highpass ? -1.0 : 1.0;
  const int pairs = order / 2;
  for (int i = 0; i < pairs; ++i) {
    // Damping grows with i: for order 4 the sines are about 0.38 and 0.92. That is why processing
    // runs from the last pair down to the first.
    const double damping = 2 * k * std::sin((2 * i + 1) * pi / (2 * order));
    const double norm = 1 / (1 + damping + k2);
    double g = highpass ? norm : k2 * norm;
    if (inputGain) {
      gain_ *= g;
      g = 1;
    }
    biquad::Section& sec = sections_[i];
    sec.B0 = g;
    sec.B1 = 2 * s * g;
    sec.B2 = g;
    sec.A1 = 2 * (k2 - 1) * norm;
    sec.A2 = (1 + k2 - damping) * norm;
  }
  if (order & 1) {
    const double norm = 1 / (1 + k);
    double g = highpass ? norm : k * norm;
    if (inputGain) {
      gain_ *= g;
      g = 1;
    }
    biquad::Section& sec = sections_[pairs];
    // Clears B2 and A2 left by an earlier second-order use, without touching the memories.
    static_cast<biquad::Coefficients&>(sec) = {};
    sec.B0 = g;
    sec.B1 = s * g;
    sec.A1 = (k - 1) * norm;
  }
}

double Cut::processGeneral(double x) {
  x *= gain_;
  for (int i = pairs_ - 1; i >= 0; --i) x = sections_[i].ProcessSample(x);
  if (odd_) x = sections_[pairs_].ProcessFirstOrder(x);
  return guard(x);
}

}  // namespace quarrion::linkwitzriley
