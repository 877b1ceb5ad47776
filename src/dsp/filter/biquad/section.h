// One biquad filter section in transposed direct form II, double precision.
#pragma once

namespace quarrion::biquad {

// Numerator and denominator of one section, a0 normalised to 1.
struct Coefficients {
  double B0 = 0;
  double B1 = 0;
  double B2 = 0;
  double A1 = 0;
  double A2 = 0;
};

struct Section : Coefficients {
  double d0 = 0;
  double d1 = 0;

  // The second-order step.
  double ProcessSample(double x) {
    const double y = B0 * x + d0;
    d0 = B1 * x - A1 * y + d1;
    d1 = B2 * x - A2 * y;
    return y;
  }

  // The first-order step: only B0, B1, A1 and d0 take part; d1 is left alone,
  // so whatever it holds from an earlier second-order use does not leak in.
  double ProcessFirstOrder(double x) {
    const double y = B0 * x + d0;
    d0 = B1 * x - A1 * y;
    return y;
  }

  void Reset();
};

}  // namespace quarrion::biquad
