// The output trim: a gain in decibels on the engine's output, which glides
// as the controls do (glide.h), so that a move does not click.
#pragma once

#include <cstddef>

namespace quarrion::bass {

struct outputTrim {
  explicit outputTrim(double sampleRate);

  // Audio thread. Scales n frames in place by the trim on its way to
  // `decibels`. The first call starts there, as the engine starts at its
  // first controls; at 0 dB and at rest the samples are left as they are.
  void Apply(double decibels, float* left, float* right, std::size_t n);

  // The glide: a cubic from `from` with slope `slope` (dB per sample) to
  // `to` with slope 0 over `length` samples, `at` of them done.
  double from = 0, slope = 0, to = 0;
  int at = 0, length;
  bool started = false;
};

}  // namespace quarrion::bass
