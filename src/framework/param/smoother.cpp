/*
 * Keeps a smoother's values as double bits in atomic words, and on a retarget stores the new
 * target before raising the flag that reports it.
 */
#include "framework/param/smoother.h"

#include <cmath>

namespace tessel::param {

Smoother::Smoother(SmoothingType type, double rateValue, double thresholdValue, double initial)
    : smoothingType(type),
      target(std::bit_cast<uint64_t>(initial)),
      current(std::bit_cast<uint64_t>(initial)),
      rate(std::bit_cast<uint64_t>(rateValue)),
      threshold(std::bit_cast<uint64_t>(thresholdValue)) {}

void Smoother::SetTarget(double t) {
  if (!std::isfinite(t)) return;
  // Measured from the target, not the current value. With a threshold of 0.5, a move of 0.2 is
  // dropped and one of exactly 0.5 is taken.
  if (load(threshold) > std::fabs(t - load(target))) return;
  store(target, t);
  smoothing.store(true);
}

}  // namespace tessel::param
