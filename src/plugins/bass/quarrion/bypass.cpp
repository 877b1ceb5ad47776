#include "plugins/bass/quarrion/bypass.h"

#include <algorithm>
#include <cmath>

#include "plugins/bass/quarrion/dsp.h"

namespace quarrion::bass {

bypassFade::bypassFade(double sampleRate)
    : step(static_cast<float>(1 / std::max(1.0, std::round(kSeconds * sampleRate)))) {}

void renderBypassable(bassState& state, bool bypassed, double outputDb, const float* inLeft,
                      const float* inRight, float* outLeft, float* outRight, std::size_t n) {
  bypassFade& f = state.bypass;
  const float target = bypassed ? 1.0f : 0.0f;
  if (!f.started && n > 0) {
    f.mix = target;
    f.started = true;
  }
  if (f.mix == 0 && target == 0) {
    render(state, inLeft, inRight, outLeft, outRight, n);
    state.trim.Apply(outputDb, outLeft, outRight, n);
    return;
  }
  for (std::size_t at = 0; at < n; at += bypassFade::kPiece) {
    const std::size_t m = std::min(bypassFade::kPiece, n - at);
    // The input as it is, but for samples that are not numbers or infinite:
    // a bypass passes sound, never a broken sample the engine would not.
    const auto dry = [](float x) { return std::isfinite(x) ? x : 0.0f; };
    std::transform(inLeft + at, inLeft + at + m, f.dryLeft.begin(), dry);
    std::transform(inRight + at, inRight + at + m, f.dryRight.begin(), dry);
    render(state, inLeft + at, inRight + at, outLeft + at, outRight + at, m);
    state.trim.Apply(outputDb, outLeft + at, outRight + at, m);
    for (std::size_t i = 0; i < m; ++i) {
      f.mix = target > f.mix ? std::min(target, f.mix + f.step) : std::max(target, f.mix - f.step);
      float* l = outLeft + at + i;
      float* r = outRight + at + i;
      if (f.mix == 1) {
        *l = f.dryLeft[i];
        *r = f.dryRight[i];
      } else {
        // A smoothstep of the ramp: no corner where the fade starts or ends,
        // which a linear fade between two different signals would click on.
        const float g = f.mix * f.mix * (3 - 2 * f.mix);
        *l = *l * (1 - g) + f.dryLeft[i] * g;
        *r = *r * (1 - g) + f.dryRight[i] * g;
      }
    }
  }
}

}  // namespace quarrion::bass
