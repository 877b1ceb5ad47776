// Four cuts of the same order run side by side, one in each lane of an AVX
// register: the two cuts of one stage of both channels' crossovers. Each
// lane performs the operations of Cut::Process in the same order; only the
// compiler's fusing of multiplications and additions may round a lane
// differently from a cut built without it. The cuts are not touched until
// Store(), which writes back only the lanes in use.
//
// P and O, when not -1, give the shape of the cuts' order at compile time,
// as for CutPair.
//
// Only for code built for AVX2: a file includes this inside its region of
// such code (see steady_fma.cpp), which defines QUARRION_AVX2_REGION.
#pragma once

#if defined(QUARRION_AVX2_REGION)

#include <immintrin.h>

#include "internal/linkwitzriley/cut.h"

namespace quarrion::linkwitzriley {

template <int P = -1, int O = -1>
class CutQuad {
 public:
  // Copies what the cuts' current order uses into the lanes, cut i into lane
  // i. A lane whose bit in `used` is clear only fills the register: its
  // results are not wanted, it may repeat another lane's cut, and Ran() and
  // Store() pass it by. All four cuts must be Pairable with each other.
  [[gnu::always_inline]] CutQuad(Cut& c0, Cut& c1, Cut& c2, Cut& c3, int used)
      : cuts_{&c0, &c1, &c2, &c3},
        used_(used),
        pairs_(P >= 0 ? P : c0.pairs_),
        odd_(O >= 0 ? O != 0 : c0.odd_) {
    gain_ = _mm256_set_pd(c3.gain_, c2.gain_, c1.gain_, c0.gain_);
    s_ = _mm256_set_pd(c3.s_, c2.s_, c1.s_, c0.s_);
    s2_ = _mm256_set_pd(c3.s2_, c2.s2_, c1.s2_, c0.s2_);
    const int sections = pairs_ + (odd_ ? 1 : 0);
    for (int i = 0; i < sections; ++i) {
      const biquad::Section &p = c0.sections_[i], &q = c1.sections_[i], &u = c2.sections_[i],
                            &v = c3.sections_[i];
      a1_[i] = _mm256_set_pd(v.A1, u.A1, q.A1, p.A1);
      a2_[i] = _mm256_set_pd(v.A2, u.A2, q.A2, p.A2);
      d0_[i] = _mm256_set_pd(v.d0, u.d0, q.d0, p.d0);
      d1_[i] = _mm256_set_pd(v.d1, u.d1, q.d1, p.d1);
    }
  }

  CutQuad(const CutQuad&) = delete;
  CutQuad& operator=(const CutQuad&) = delete;

  // Whether every output of the lanes in use is what their cuts give; see
  // CutPair::Ran().
  [[gnu::always_inline]] bool Ran() const {
    const int fine = _mm256_movemask_pd(_mm256_cmp_pd(largest_, _mm256_set1_pd(10000), _CMP_LE_OQ));
    return (fine & used_) == used_;
  }

  // Writes the memories of the lanes in use back into their cuts; only
  // after Ran().
  [[gnu::always_inline]] void Store() const {
    const int sections = pairs_ + (odd_ ? 1 : 0);
    for (int i = 0; i < sections; ++i) {
      alignas(32) double d0[4], d1[4];
      _mm256_store_pd(d0, d0_[i]);
      _mm256_store_pd(d1, d1_[i]);
      for (int lane = 0; lane < 4; ++lane) {
        if (!(used_ & (1 << lane))) continue;
        biquad::Section& sec = cuts_[lane]->sections_[i];
        sec.d0 = d0[lane];
        sec.d1 = d1[lane];
      }
    }
  }

  // One sample in each lane; Cut::Process per lane.
  [[gnu::always_inline]] __m256d Process(__m256d x) {
    const int pairs = pairs_;
    const bool odd = odd_;
    x = _mm256_mul_pd(x, gain_);
    for (int i = pairs - 1; i >= 0; --i) {
      const __m256d y = _mm256_add_pd(x, d0_[i]);
      d0_[i] = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(s2_, x), _mm256_mul_pd(a1_[i], y)),
                             d1_[i]);
      d1_[i] = _mm256_sub_pd(x, _mm256_mul_pd(a2_[i], y));
      x = y;
    }
    if (odd) {
      const __m256d y = _mm256_add_pd(x, d0_[pairs]);
      d0_[pairs] = _mm256_sub_pd(_mm256_mul_pd(s_, x), _mm256_mul_pd(a1_[pairs], y));
      x = y;
    }
    // The cut's guard, noted rather than branched on, as in CutPair.
    const __m256d m = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    largest_ = _mm256_or_pd(_mm256_max_pd(largest_, m), _mm256_cmp_pd(largest_, m, _CMP_UNORD_Q));
    const __m256d keep = _mm256_cmp_pd(m, _mm256_set1_pd(1e-30), _CMP_NLT_UQ);
    return _mm256_and_pd(x, keep);
  }

 private:
  Cut* cuts_[4];
  const int used_;
  const int pairs_;
  const bool odd_;
  // The largest output magnitude of each lane since loading.
  __m256d largest_ = _mm256_setzero_pd();
  __m256d gain_, s_, s2_;
  __m256d a1_[Cut::kMaxSections], a2_[Cut::kMaxSections];
  __m256d d0_[Cut::kMaxSections], d1_[Cut::kMaxSections];
};

}  // namespace quarrion::linkwitzriley

#endif
