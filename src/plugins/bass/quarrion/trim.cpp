/*
 * Scales stereo blocks in place by a decibel gain that travels along a cubic when its target
 * changes. Apply takes in the target first and then walks the frames. The position `at` outlives
 * the call, so one glide can span several blocks, and each object serves one stream.
 */
#include "plugins/bass/quarrion/trim.h"

#include <algorithm>
#include <cmath>

#include "plugins/bass/quarrion/glide.h"

namespace quarrion::bass {
namespace {

double gainOf(double decibels) { return std::pow(10.0, decibels / 20); }

void scale(float* left, float* right, std::size_t i, double gain) {
  left[i] = static_cast<float>(left[i] * gain);
  right[i] = static_cast<float>(right[i] * gain);
}

}  // namespace

// At least one sample, because Apply divides by length.
outputTrim::outputTrim(double sampleRate)
    : length(std::max(1, static_cast<int>(std::lround(kGlideSeconds * sampleRate)))) {}

void outputTrim::Apply(double decibels, float* left, float* right, std::size_t n) {
  // The glide's value and slope `at` samples in.
  const auto value = [this] {
    if (at >= length) return to;
    const double x = static_cast<double>(at) / length;
    return from + (to - from) * x * x * (3 - 2 * x) + length * slope * x * (1 - x) * (1 - x);
  };
  const auto slopeNow = [this] {
    if (at >= length) return 0.0;
    const double x = static_cast<double>(at) / length;
    return (to - from) * 6 * x * (1 - x) / length + slope * (1 - x) * (3 * x - 1);
  };
  if (!started) {
    from = to = decibels;
    slope = 0;
    at = length;
    started = true;
  }
  if (decibels != to) {
    // Onwards from where the glide is, at the slope it has.
    const double now = value(), leaning = slopeNow();
    from = now;
    slope = leaning;
    to = decibels;
    at = 0;
  }
  std::size_t i = 0;
  // With 100 glide samples left and n = 256, frames 0 to 99 each get their own gain and 100 to 255
  // share one.
  for (; i < n && at < length; ++i, ++at) scale(left, right, i, gainOf(value()));
  if (to == 0) return;
  const double gain = gainOf(to);
  for (; i < n; ++i) scale(left, right, i, gain);
}

}  // namespace quarrion::bass
