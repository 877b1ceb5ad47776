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
  [[gnu::always_inline]] double Process(double x) {
    if (!unitNumerators_) return processGeneral(x);
    // With the section gains folded into the input gain, every numerator is
    // (1, 2s, 1) or (1, s, 0): the multiplications by 1 and by +-2 are left
    // out. Both are exact, so the results equal the general form's.
    x *= gain_;
    biquad::Section* const first = sections_.data();
    biquad::Section* q = first + pairs_;
    const double s2 = s2_;
    // Most damped pole pair first.
    while (q != first) {
      --q;
      const double y = x + q->d0;
      q->d0 = s2 * x - q->A1 * y + q->d1;
      q->d1 = x - q->A2 * y;
      x = y;
    }
    if (odd_) {
      biquad::Section& f = sections_[pairs_];
      const double y = x + f.d0;
      f.d0 = s_ * x - f.A1 * y;
      x = y;
    }
    return guard(x);
  }

  // True when every memory the current order uses is zero. A zero input then
  // gives exact zeros and leaves the cut at rest.
  bool AtRest() const {
    for (int i = 0; i < pairs_; ++i)
      if (sections_[i].d0 != 0 || sections_[i].d1 != 0) return false;
    return !odd_ || sections_[pairs_].d0 == 0;
  }

  // Clears the memories of all sections; coefficients, order and gain stay.
  void Reset() {
    for (auto& s : sections_) s.Reset();
  }

  int order() const { return order_; }
  double gain() const { return gain_; }
  // The sections, for inspection. After an input-gain design the numerators
  // are fixed by the design and not read from the sections; the denominators
  // and memories are.
  const std::array<biquad::Section, kMaxSections>& sections() const { return sections_; }
  std::array<biquad::Section, kMaxSections>& sections() { return sections_; }

 private:
  template <int P, int O>
  friend class CutPair;
  template <int P, int O>
  friend class CutQuad;

  double processGeneral(double x);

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
  // Derived from the order: second-order sections in use, and whether a
  // first-order one follows them.
  int pairs_ = 0;
  bool odd_ = false;
  // Set by an input-gain design: every numerator is (1, 2s, 1) or (1, s, 0),
  // with s = +1 for a low-pass and -1 for a high-pass.
  bool unitNumerators_ = false;
  double s_ = 1;
  double s2_ = 2;
};

}  // namespace quarrion::linkwitzriley
