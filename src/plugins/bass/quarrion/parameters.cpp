#include "plugins/bass/quarrion/parameters.h"

#include <cmath>

namespace quarrion::bass {

float releaseValue(const controlSpec& spec, double normalized) {
  float u = static_cast<float>(normalized);
  if (spec.curve > 0) {
    const double scale = static_cast<float>(1 / spec.curve);
    u = static_cast<float>((std::exp(std::log(1 + spec.curve) * u) - 1) * scale);
  }
  return static_cast<float>(spec.min + (spec.max - spec.min) * u);
}

int roundHalfEven(double x) {
  const double r = std::round(x);  // halves away from zero
  if (std::fabs(x - std::trunc(x)) == 0.5) return static_cast<int>(2 * std::round(x / 2));
  return static_cast<int>(r);
}

}  // namespace quarrion::bass
