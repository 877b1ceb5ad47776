#include "render/spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quarrion::render {

namespace {

// In-place iterative radix-2 FFT.
void fft(std::vector<std::complex<double>>& a, const std::vector<std::complex<double>>& tw) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t step = n / len;
    for (size_t i = 0; i < n; i += len) {
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> t = tw[k * step] * a[i + k + len / 2];
        a[i + k + len / 2] = a[i + k] - t;
        a[i + k] += t;
      }
    }
  }
}

}  // namespace

Spectrum::Spectrum(double sampleRate) : rate_(sampleRate), size_(1024) {
  // 2^18 gives 3 Hz bins up to 768 kHz; a file header can claim any rate.
  constexpr size_t kMaxSize = size_t{1} << 18;
  while (rate_ / static_cast<double>(size_) > 3.0 && size_ < kMaxSize) size_ *= 2;
  window_.resize(size_);
  for (size_t i = 0; i < size_; ++i) {
    window_[i] =
        static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                static_cast<double>(size_)));
  }
  left_.assign(size_, 0.0f);
  right_.assign(size_, 0.0f);
  work_.resize(size_);
  power_.assign(size_ / 2 + 1, 0.0);
  twiddle_.resize(size_ / 2);
  for (size_t k = 0; k < size_ / 2; ++k) {
    twiddle_[k] = std::polar(
        1.0, -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size_));
  }
}

void Spectrum::Add(const float* left, const float* right, size_t frames) {
  while (frames > 0) {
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

void Spectrum::transform() {
  // A full window uses the stored Hann window; the short tail of a signal
  // that never filled one gets a Hann window of its own length, and its
  // levels are scaled to match.
  const bool full = filled_ == size_;
  const double length = static_cast<double>(filled_);
  for (size_t i = 0; i < size_; ++i) {
    double w = 0;
    if (full) {
      w = window_[i];
    } else if (i < filled_) {
      w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / length);
    }
    // Both channels in one complex transform: z = l + i r.
    work_[i] = {static_cast<double>(left_[i]) * w, static_cast<double>(right_[i]) * w};
  }
  fft(work_, twiddle_);
  const double scale = full ? 1.0 : std::pow(static_cast<double>(size_) / length, 2);
  for (size_t k = 0; k <= size_ / 2; ++k) {
    const std::complex<double> z = work_[k];
    const std::complex<double> zc = std::conj(work_[(size_ - k) % size_]);
    const std::complex<double> l = (z + zc) * 0.5;
    const std::complex<double> r = (z - zc) * std::complex<double>(0, -0.5);
    power_[k] += 0.5 * (std::norm(l) + std::norm(r)) * scale;
  }
  ++frames_;
}

void Spectrum::Finish() {
  if (frames_ == 0 && filled_ > 0) transform();
}

double Spectrum::LevelDb(double lo, double hi) const {
  const std::vector<double>& p = power_;
  const double scale = frames_ > 0 ? 1.0 / static_cast<double>(frames_) : 0.0;
  // A full-scale sine under a Hann window peaks at N/4.
  const double ref = static_cast<double>(size_) / 4.0;
  auto db = [&](double power) {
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
  const double pos = std::clamp(0.5 * (lo + hi) / bin, 0.0, static_cast<double>(p.size() - 1));
  const auto k = static_cast<size_t>(pos);
  const size_t k1 = std::min(k + 1, p.size() - 1);
  const double t = pos - static_cast<double>(k);
  return (1 - t) * db(p[k]) + t * db(p[k1]);
}

}  // namespace quarrion::render
