// Parameter: an identified value with a plain range, the normalized 0..1
// form the host sees, an optional step count or logarithmic curve, and text
// conversion both ways. Build one with New() or Choice() (builder.h).
//
// The descriptive fields are written only while the parameter is built and
// registered and are read-only afterwards. The current value is one atomic
// 64-bit word, so every thread (controller, audio, editor) reads and writes
// it without a lock and without allocating.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/errors/error.h"
#include "framework/param/smoother.h"

namespace tessel::param {

// Plain value -> display text.
using FormatFunc = std::function<std::string(double plain)>;
// Display text -> plain value.
using ParseFunc = std::function<Result<double>(std::string_view text)>;

class Builder;

class Parameter {
 public:
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  uint32_t ID = 0;
  std::string Name;
  std::string ShortName;
  std::string Unit;
  double Min = 0;
  double Max = 1;
  double DefaultValue = 0;  // normalized
  int32_t StepCount = 0;    // 0 = continuous; n > 0 = n + 1 discrete values
  uint32_t Flags = 0;
  int32_t UnitID = 0;

  // Any thread, lock-free, no allocation.
  double GetNormalized() const { return std::bit_cast<double>(value.load()); }
  // Any thread, lock-free, no allocation. Ignores NaN and infinities,
  // clamps to 0..1 and retargets an attached smoother.
  void SetNormalized(double n);
  double GetPlain() const { return Denormalize(GetNormalized()); }
  // Ignores a non-finite plain value.
  void SetPlain(double plain);

  double Normalize(double plain) const;
  double Denormalize(double normalized) const;

  // Display text of a normalized value (allocates: not for the audio thread).
  std::string FormatValue(double normalized) const;
  // Normalized value of a display text.
  Result<double> ParseValue(std::string_view text) const;
  // The same conversions on plain values, as the custom formatter and
  // parser see them.
  std::string FormatPlain(double plain) const;
  Result<double> ParsePlain(std::string_view text) const;

  bool IsLogarithmic() const { return logarithmicFactor > 0; }
  double LogarithmicFactor() const { return logarithmicFactor; }

  // Attaches (or with nullptr detaches) a smoother. Main thread; a replaced
  // smoother is kept alive with the parameter because another thread may
  // still be retargeting it.
  void SetSmoother(std::shared_ptr<Smoother> s);
  Smoother* GetSmoother() const { return smoother.load(); }

 private:
  friend class Builder;
  Parameter() = default;

  std::atomic<uint64_t> value{0};
  std::atomic<Smoother*> smoother{nullptr};
  double logarithmicFactor = 0;
  double logarithmicScale = 0;
  FormatFunc formatFunc;
  ParseFunc parseFunc;

  std::mutex smootherMu;  // guards smootherOwners (attachers only)
  std::vector<std::shared_ptr<Smoother>> smootherOwners;
};

}  // namespace tessel::param
