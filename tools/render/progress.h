// A one-line progress bar on standard error, shown only on a terminal and
// only for renders long enough to need one.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quarrion::render {

class Progress {
 public:
  // `total` frames at `rate`; shown when standard error is a terminal and
  // the audio lasts at least kMinSeconds.
  Progress(std::string label, int64_t total, double rate);
  ~Progress();

  void Update(int64_t done);
  // Clears the bar.
  void Finish();

  static constexpr double kMinSeconds = 30;

 private:
  void draw(int64_t done);
  std::string label_;
  int64_t total_;
  bool shown_ = false;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace quarrion::render
