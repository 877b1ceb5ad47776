// The constant path for processors with AVX2 and fused multiply-adds.
//
// Only steady.h's own code is built for those instructions, inside the
// region below; all of it has internal linkage, apart from CutQuad, which
// only this file uses. Every header it includes comes first and is built
// for the baseline, as in any other file: an inline function of a shared
// header built here for AVX2 could otherwise be merged by the linker with
// the baseline's copy and run on a processor without AVX2. The compiler
// fuses multiplications with the additions that follow them here (its
// default for C++), which is where most of the gain comes from.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "internal/linkwitzriley/cut.h"
#include "internal/linkwitzriley/cut_pair.h"
#include "plugins/bass/quarrion/dsp.h"
#include "plugins/bass/quarrion/power.h"

#define QUARRION_AVX2_REGION
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#include "internal/linkwitzriley/cut_quad.h"
#include "plugins/bass/quarrion/steady.h"

namespace quarrion::bass {

void renderSteadyFma(bassState& state, const float* inLeft, const float* inRight, float* outLeft,
                     float* outRight, std::size_t n) {
  renderSteady(state, inLeft, inRight, outLeft, outRight, n);
}

}  // namespace quarrion::bass

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
