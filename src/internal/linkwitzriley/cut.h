// A Butterworth low-pass or high-pass cut of order 1 to 32, built from
// cascaded biquad sections. Two identical cuts in series give one
// Linkwitz-Riley crossover branch of twice the order.
#pragma once

#include <array>
#include <cmath>

#include "dsp/filter/biquad/section.h"

namespace quarrion::linkwitzriley {

class Cut {
 public:
  static constexpr int kMaxSections = 16;
  static constexpr int kMaxOrder = 2 * kMaxSections;

  // The engine's way of designing a cut: the section gains are folded into
  // one input gain (every numerator becomes (1, +-2, 1) or (1, +-1, 0)), and
  // an order change restarts the filter from rest.
  void ConfigureInputGain(double frequency, double rate, int order, bool highpass) {
    configure(frequency, rate, order, highpass, true, true);
  }

  // Designs the cut by the bilinear transform with prewarping. A frequency at
  // or above half the rate makes a low-pass pass the input unchanged and a
  // high-pass output silence. Memories are kept unless the order changes and
  // resetOnOrderChange is set, so a moving frequency does not click.
  void configure(double frequency, double rate, int order, bool highpass, bool inputGain,
                 bool resetOnOrderChange);

  // Filters one sample; see the guard below.
  double Process(double x) {
    x *= gain_;
    const int pairs = order_ / 2;
    // Most damped pole pair first.
    for (int i = pairs - 1; i >= 0; --i) x = sections_[i].ProcessSample(x);
    if (order_ & 1) x = sections_[pairs].ProcessFirstOrder(x);
    return guard(x);
  }

  // Clears the memories of all sections; coefficients, order and gain stay.
  void Reset() {
    for (auto& s : sections_) s.Reset();
  }

  int order() const { return order_; }
  double gain() const { return gain_; }
  const std::array<biquad::Section, kMaxSections>& sections() const { return sections_; }
  std::array<biquad::Section, kMaxSections>& sections() { return sections_; }

 private:
  // Residue below 1e-30 becomes an exact 0 so that silence cannot decay into
  // denormals downstream; a runaway or NaN output restarts the filter.
  double guard(double x) {
    const double m = std::fabs(x);
    if (m < 1e-30) return 0;
    if (m <= 10000) return x;
    Reset();
    return 0;
  }

  std::array<biquad::Section, kMaxSections> sections_{};
  int order_ = 0;
  double gain_ = 0;
};

}  // namespace quarrion::linkwitzriley
