// Averaged magnitude spectrum of a stereo signal (Welch's method: Hann
// windows with half overlap), fed block by block. The transforms are FFTW's.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quarrion::render {

class Spectrum {
 public:
  // The window is the smallest power of two giving bins of at most 3 Hz, for
  // rates up to 768 kHz; beyond, the bins widen.
  // FFTW plans are made here and in the destructor: one thread at a time.
  explicit Spectrum(double sampleRate);
  ~Spectrum();
  Spectrum(Spectrum&&) noexcept;
  Spectrum& operator=(Spectrum&&) noexcept;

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
  // Adds the power of one channel's windowed samples to power_.
  void accumulate(const std::vector<float>& samples, double scale);

  double rate_;
  size_t size_;
  std::vector<float> window_;
  std::vector<float> left_, right_;
  size_t filled_ = 0;
  std::vector<double> power_;
  size_t frames_ = 0;
  // FFTW's real-to-complex transform of size_ samples with its buffers.
  struct Transform;
  std::unique_ptr<Transform> fft_;
};

}  // namespace quarrion::render
