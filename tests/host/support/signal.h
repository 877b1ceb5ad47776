// Test signals and their measurement, shared by the engine's unit tests and
// the tests that render through the built module.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace testhost {

inline std::vector<float> Sine(double frequency, double amplitude, double rate, std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
  return v;
}

// Amplitude of the component at `frequency` in x[from, end): a single DFT
// bin under a Hann window.
inline double Amplitude(const std::vector<float>& x, double frequency, double rate,
                        std::size_t from) {
  double re = 0, im = 0, wsum = 0;
  const std::size_t n = x.size() - from;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
    const double ph = 2 * std::numbers::pi * frequency * (from + i) / rate;
    re += w * x[from + i] * std::cos(ph);
    im += w * x[from + i] * std::sin(ph);
    wsum += w;
  }
  return 2 * std::hypot(re, im) / wsum;
}

// The gain at `frequency` of a first-order DC blocker with its corner at
// `corner` (y = x - x' + p y', p = exp(-2 pi corner / rate)), such as the one
// at the end of the engine's bass path.
inline double DcBlockerGain(double corner, double frequency, double rate) {
  const double p = std::exp(-2 * std::numbers::pi * corner / rate);
  const double w = 2 * std::numbers::pi * frequency / rate;
  // |1 - e^-jw| / |1 - p e^-jw|
  return std::sqrt((2 - 2 * std::cos(w)) / (1 + p * p - 2 * p * std::cos(w)));
}

}  // namespace testhost
