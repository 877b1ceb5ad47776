// Control moves without clicks. While controls stand still the engine runs
// its constant path on the settings that configure derives; when one moves,
// those settings become the targets and the moving path below takes over
// until the move is done: gains, weights and the split frequency glide, and
// changes of Mode and Split Order cross-fade between the old and the new
// structure. It runs sample by sample on the engine's per-sample steps, and
// only while something moves.
#pragma once

#include <cstddef>

#include "plugins/bass/quarrion/dsp.h"

namespace quarrion::bass {

// Gains and weights glide over 20 ms: short enough to follow a drag, long
// enough that a full-scale step leaves no click. The split frequency glides
// over 80 ms: opening the cuts raises the bass level, and the compressor's
// fast attack answers a rise spread over less than a few periods of the
// sub-octave with a bump. Changes of Mode and Split Order cross-fade over
// 10 ms. The moving cuts are redesigned every sample: a redesign steps the
// output's slope, and steps every few samples already showed as clicks in a
// fast sweep.
inline constexpr double kGlideSeconds = 0.02;
inline constexpr double kFrequencyGlideSeconds = 0.08;
inline constexpr double kFadeSeconds = 0.01;

// Called by configure when the controls moved, before `target` replaces the
// state's settings: starts a move from where the engine is now, or turns
// the one under way towards the new target.
void retarget(bassState& state, const settings& target);

// Renders frames while a move is under way and returns how many it took:
// n, or fewer when the move ended on the way (the state is then exactly at
// its targets, and the constant path renders the rest).
std::size_t renderMoving(bassState& state, const float* inLeft, const float* inRight,
                         float* outLeft, float* outRight, std::size_t n);

}  // namespace quarrion::bass
