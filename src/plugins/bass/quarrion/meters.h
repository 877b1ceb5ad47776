// The level and gain-reduction meters as the audio thread keeps them: peak
// levels that fall at a steady rate, and the compressor's gain reduction.
// Published once per block through read-only parameters (and, for the clip
// marks, counters), so hosts and the editor read them without a lock.
#pragma once

#include <array>
#include <cstddef>

namespace quarrion::bass {

struct bassState;

struct meterBallistics {
  // Shown peaks fall by this much per second; nothing reads below the floor.
  static constexpr double kFallPerSecond = 20;
  static constexpr double kFloor = -60;
  static constexpr double kCeiling = 6;
  static constexpr double kMaxReduction = 24;

  std::array<double, 2> level{kFloor, kFloor};  // input, output, dBFS
  double reduction = 0;                         // dB

  // One block of n frames at `rate`: its input and output peaks (linear),
  // and the compressor's reduction now.
  void update(float inputPeak, float outputPeak, double reductionDB, std::size_t n, double rate);
};

// The larger absolute sample of two channels' first n samples; samples
// that are not numbers are left out (an infinity reads as the top of the
// meters).
float blockPeak(const float* left, const float* right, std::size_t n);

// The compressor's gain reduction in dB at the end of the last block: the
// deepest of the channels the mode uses.
double gainReduction(const bassState& state);

}  // namespace quarrion::bass
