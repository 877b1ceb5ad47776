/*
 * Averages the power spectra of half-overlapping windows and reports levels in dB. Samples collect
 * in two channel buffers; each time these fill, both are windowed, transformed and added to a
 * running sum, and the second half stays for the next window. Call Finish after the last samples
 * and before reading levels, since a short signal is transformed only there.
 */
#include "render/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace quarrion::render {

// Owns the buffers and the plan tied to them. Copying is deleted because two owners would free the
// same memory.
struct Spectrum::Transform {
  explicit Transform(size_t n)
      : in(fftw_alloc_real(n)),
        out(fftw_alloc_complex(n / 2 + 1)),
        // Estimated, not measured: planning stays instant for every size.
        plan(in != nullptr && out != nullptr
                 ? fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE)
                 : nullptr) {
    if (plan == nullptr) throw std::bad_alloc();
  }
  ~Transform() {
    if (plan != nullptr) fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
  }
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  double* in;
  fftw_complex* out;
  fftw_plan plan;
};

Spectrum::Spectrum(double sampleRate) : rate_(sampleRate), size_(1024) {
  // 2^18 gives 3 Hz bins up to 768 kHz; a file header can claim any rate.
  constexpr size_t kMaxSize = size_t{1} << 18;
  while (rate_ / static_cast<double>(size_) > 3.0 && size_ < kMaxSize) size_ *= 2;
  // At 48000 Hz the loop stops at 16384, where a bin is 2.93 Hz wide; 8192 would give 5.86.
  window_.resize(size_);
  for (size_t i = 0; i < size_; ++i) {
    window_[i] =
        static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                static_cast<double>(size_)));
  }
  left_.assign(size_, 0.0f);
  right_.assign(size_, 0.0f);
  power_.assign(size_ / 2 + 1, 0.0);
  fft_ = std::make_unique<Transform>(size_);
}

Spectrum::~Spectrum() = default;
Spectrum::Spectrum(Spectrum&&) noexcept = default;
Spectrum& Spectrum::operator=(Spectrum&&) noexcept = default;

void Spectrum::Add(const float* left, const float* right, size_t frames) {
  while (frames > 0) {
    // With 16000 of 16384 slots filled, 512 new frames split: 384 complete the window, and the
    // other 128 follow the retained 8192.
    const size_t take = std::min(frames, size_ - filled_);
    std::copy_n(left, take, left_.begin() + static_cast<long>(filled_));
    std::copy_n(right, take, right_.begin() + static_cast<long>(filled_));
    left += take;
    right += take;
    frames -= take;
    filled_ += take;
    if (filled_ == size_) {
      transform();
      // Half overlap: the second half becomes the next window's first.
      std::copy(left_.begin() + static_cast<long>(size_ / 2), left_.end(), left_.begin());
      std::copy(right_.begin() + static_cast<long>(size_ / 2), right_.end(), right_.begin());
      filled_ = size_ / 2;
    }
  }
}

// filled_ must not be 0 here, as the scale divides by it; both callers ensure that. A tail of 4096
// in a window of 16384 peaks at a quarter of the amplitude, so its power is multiplied by 4^2 =
// 16.
void Spectrum::transform() {
  // A full window is analysed whole; the short tail of a signal that never
  // filled one gets a Hann window of its own length, and its levels are
  // scaled to match.
  const double scale = filled_ == size_
                           ? 1.0
                           : std::pow(static_cast<double>(size_) / static_cast<double>(filled_), 2);
  accumulate(left_, scale);
  accumulate(right_, scale);
  ++frames_;
}

void Spectrum::accumulate(const std::vector<float>& samples, double scale) {
  const bool full = filled_ == size_;
  const double length = static_cast<double>(filled_);
  double* in = fft_->in;
  for (size_t i = 0; i < size_; ++i) {
    double w = 0;
    if (full) {
      w = window_[i];
    } else if (i < filled_) {
      w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / length);
    }
    in[i] = static_cast<double>(samples[i]) * w;
  }
  fftw_execute(fft_->plan);
  // The channels' powers are averaged.
  const fftw_complex* out = fft_->out;
  for (size_t k = 0; k <= size_ / 2; ++k) {
    power_[k] += 0.5 * (out[k][0] * out[k][0] + out[k][1] * out[k][1]) * scale;
  }
}

void Spectrum::Finish() {
  // Only a signal that never filled a window is transformed here; otherwise the samples left over
  // are not analysed.
  if (frames_ == 0 && filled_ > 0) transform();
}

double Spectrum::LevelDb(double lo, double hi) const {
  const std::vector<double>& p = power_;
  const double scale = frames_ > 0 ? 1.0 / static_cast<double>(frames_) : 0.0;
  // A full-scale sine under a Hann window peaks at N/4.
  const double ref = static_cast<double>(size_) / 4.0;
  auto db = [&](double power) {
    // The floor keeps silence, or a spectrum with nothing added, from taking the logarithm of 0.
    return 10 * std::log10(std::max(power * scale, 1e-30)) - 20 * std::log10(ref);
  };
  const double bin = rate_ / static_cast<double>(size_);
  const auto first = static_cast<size_t>(std::ceil(lo / bin));
  const auto last = std::min(static_cast<size_t>(std::floor(hi / bin)), p.size() - 1);
  if (first <= last) {
    double best = 0;
    for (size_t k = first; k <= last; ++k) best = std::max(best, p[k]);
    return db(best);
  }
  // No bin centre lies in the range. With 2.93 Hz bins, 100 to 101 Hz gives first 35 and last 34;
  // the middle sits at 34.3, so bins 34 and 35 weigh 0.7 and 0.3.
  const double pos = std::clamp(0.5 * (lo + hi) / bin, 0.0, static_cast<double>(p.size() - 1));
  const auto k = static_cast<size_t>(pos);
  const size_t k1 = std::min(k + 1, p.size() - 1);
  const double t = pos - static_cast<double>(k);
  return (1 - t) * db(p[k]) + t * db(p[k1]);
}

}  // namespace quarrion::render
