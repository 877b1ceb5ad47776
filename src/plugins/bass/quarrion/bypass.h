// The soft bypass: the engine keeps running on the input while its output is
// cross-faded to the input and back, so a bypass neither clicks nor starts
// the engine from cold when it ends.
#pragma once

#include <array>
#include <cstddef>

namespace quarrion::bass {

struct bassState;

// How far the output has faded to the input, and the dry input of the piece
// being rendered (kept because processing may be in place).
struct bypassFade {
  static constexpr double kSeconds = 0.010;
  static constexpr std::size_t kPiece = 256;

  explicit bypassFade(double sampleRate);

  float mix = 0;   // the ramp: 0 plays the engine, 1 the input
  float step = 0;  // per sample, the whole fade in kSeconds
  // Whether a frame has been rendered: the first one starts the ramp where
  // Bypass is, so that an instance bypassed from its first block plays the
  // input from its first sample.
  bool started = false;
  std::array<float, kPiece> dryLeft{}, dryRight{};
};

// Audio thread. Renders n frames through the engine and its output trim
// (`outputDb`, trim.h), faded towards the input while `bypassed` (and back
// when not). Without a bypass, with no fade under way and at 0 dB this is the
// engine's render alone; once fully bypassed the output is the input, sample
// for sample, with samples that are not finite numbers as silence. Buffers
// may alias, as for render.
void renderBypassable(bassState& state, bool bypassed, double outputDb, const float* inLeft,
                      const float* inRight, float* outLeft, float* outRight, std::size_t n);

}  // namespace quarrion::bass
