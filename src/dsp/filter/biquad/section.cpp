/*
 * Clears a filter section's two delay values; its coefficients stay unchanged.
 */
#include "dsp/filter/biquad/section.h"

namespace quarrion::biquad {

void Section::Reset() {
  d0 = 0;
  d1 = 0;
}

}  // namespace quarrion::biquad
