// Averaged magnitude spectrum of a stereo signal (Welch's method: Hann
// windows with half overlap), fed block by block.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace quarrion::render {

class Spectrum {
 public:
  // The window is the smallest power of two giving bins of at most 3 Hz, for
  // rates up to 768 kHz; beyond, the bins widen.
  explicit Spectrum(double sampleRate);

  void Add(const float* left, const float* right, size_t frames);
  // Ends the signal: one that is shorter than a window still gets one
  // zero-padded transform.
  void Finish();

  // The level in dB (a full-scale sine reads 0 dB) between lo and hi Hz: the
  // strongest bin in the range, or the level interpolated between the two
  // nearest bins when no bin falls inside.
  double LevelDb(double lo, double hi) const;

  double sampleRate() const { return rate_; }
  size_t size() const { return size_; }

 private:
  void transform();

  double rate_;
  size_t size_;
  std::vector<float> window_;
  std::vector<float> left_, right_;
  size_t filled_ = 0;
  std::vector<std::complex<double>> work_;
  std::vector<double> power_;
  size_t frames_ = 0;
  std::vector<std::complex<double>> twiddle_;
};

}  // namespace quarrion::render
