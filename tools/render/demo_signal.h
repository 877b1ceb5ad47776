// The demo's bass line: two bars of eighth notes around A1 with a quiet
// hi-hat above, so that both the new sub-octave and the untouched highs show.
#pragma once

#include <vector>

namespace quarrion::render {

inline constexpr int kDemoRate = 44100;

// Mono samples at kDemoRate, peaking at half of full scale.
std::vector<float> DemoBassLine();

}  // namespace quarrion::render
