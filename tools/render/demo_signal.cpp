/*
 * Synthesizes a mono test signal note by note: a decaying harmonic tone with a short noise burst
 * at each onset. The whole buffer is then scaled so that its largest magnitude is 0.5.
 */
#include "render/demo_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace quarrion::render {

std::vector<float> DemoBassLine() {
  // MIDI notes, one per eighth at 120 BPM; played twice.
  constexpr int kNotes[] = {33, 33, 45, 33, 36, 36, 38, 40, 31, 31, 43, 31, 38, 38, 36, 35};
  constexpr double kEighth = 0.25;
  constexpr int kRepeats = 2;
  // 0.25 s at 44100 Hz is 11025 frames; 16 notes played twice give 352800 samples, or 8 seconds.
  const auto noteFrames = static_cast<size_t>(kEighth * kDemoRate);
  std::vector<float> out(noteFrames * std::size(kNotes) * kRepeats, 0.0f);

  uint32_t noise = 0x9E3779B9u;  // fixed seed: the demo is the same every run
  double lastNoise = 0;
  for (size_t n = 0; n < std::size(kNotes) * kRepeats; ++n) {
    const double hz = 440.0 * std::pow(2.0, (kNotes[n % std::size(kNotes)] - 69) / 12.0);
    for (size_t i = 0; i < noteFrames; ++i) {
      const double t = static_cast<double>(i) / kDemoRate;
      const double left = kEighth - t;
      // The 4 ms rise and 15 ms fall bring the tone close to zero at both ends of a note, so
      // neighbours join without a click.
      const double env = std::min({1.0, t / 0.004, left / 0.015}) * std::exp(-t / 0.35);
      double tone = 0;
      // The highest note, 45, is 110 Hz, so its 40th harmonic is 4400 Hz, well below half the
      // sample rate.
      for (int k = 1; k <= 40; ++k) {
        tone += std::sin(2 * std::numbers::pi * k * hz * t) / std::pow(k, 1.6);
      }
      noise = noise * 1664525u + 1013904223u;
      const double white = static_cast<double>(noise >> 8) / double(1u << 24) * 2 - 1;
      const double hat = (white - lastNoise) * std::exp(-t / 0.03) * 0.25;  // differenced: bright
      lastNoise = white;
      out[n * noteFrames + i] = static_cast<float>(0.6 * env * tone + hat);
    }
  }
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::abs(v));
  for (float& v : out) v *= 0.5f / peak;
  return out;
}

}  // namespace quarrion::render
