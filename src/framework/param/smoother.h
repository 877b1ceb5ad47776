// An optional per-parameter value smoother. The parameter retargets it on
// every value change; the stepping towards the target belongs to whoever
// attaches one (nothing in this plug-in does).
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

namespace tessel::param {

enum class SmoothingType : int32_t {
  LinearSmoothing = 0,
  ExponentialSmoothing = 1,
  LogarithmicSmoothing = 2,
};

class Smoother {
 public:
  // A smoother resting at `initial` (a plain value). A retarget closer than
  // `threshold` to the current target is ignored.
  Smoother(SmoothingType type, double rate, double threshold, double initial);

  // Any thread. Ignores a non-finite target and one within the threshold.
  void SetTarget(double target);

  SmoothingType Type() const { return smoothingType; }
  double Target() const { return load(target); }
  double Current() const { return load(current); }
  double Rate() const { return load(rate); }
  double Threshold() const { return load(threshold); }
  bool Smoothing() const { return smoothing.load(); }

 private:
  static double load(const std::atomic<uint64_t>& w) { return std::bit_cast<double>(w.load()); }
  static void store(std::atomic<uint64_t>& w, double v) { w.store(std::bit_cast<uint64_t>(v)); }

  SmoothingType smoothingType;
  std::atomic<uint64_t> target;
  std::atomic<uint64_t> current;
  std::atomic<uint64_t> rate;
  std::atomic<uint64_t> threshold;
  std::atomic<bool> smoothing{false};
  // The per-sample stepping (and its audio-thread state) is left to a
  // plug-in that attaches a smoother; nothing in this one does.
};

}  // namespace tessel::param
