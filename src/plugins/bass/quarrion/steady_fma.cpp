// The constant path for processors with AVX2 and fused multiply-adds. The
// build compiles this file alone with those instructions enabled and
// contraction of a * b + c into one fused operation allowed; everything it
// includes from steady.h has internal linkage, so no code built for these
// instructions can reach a caller on a processor without them.
#include "plugins/bass/quarrion/steady.h"

#if !defined(__AVX2__) || !defined(__FMA__)
#error "steady_fma.cpp must be compiled with AVX2 and FMA enabled"
#endif

namespace quarrion::bass {

void renderSteadyFma(bassState& state, const float* inLeft, const float* inRight, float* outLeft,
                     float* outRight, std::size_t n) {
  renderSteady(state, inLeft, inRight, outLeft, outRight, n);
}

}  // namespace quarrion::bass
