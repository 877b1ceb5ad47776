// Two cuts of the same order run side by side, one in each lane of an SSE2
// register. Each lane performs exactly the operations of Cut::Process, in the
// same order, so its results are bit for bit the cut's own; the pair only
// halves the instructions. The cuts are not touched until Store().
//
// P and O, when not -1, give the shape of the cuts' order at compile time:
// P second-order sections, and a first-order one if O is 1. The sections
// then unroll and their memories can live in registers.
#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include "internal/linkwitzriley/cut.h"

namespace quarrion::linkwitzriley {

template <int P = -1, int O = -1>
class CutPair {
 public:
  // Whether two cuts can share a register: both designed with input gains
  // (as the engine designs them) and of the same order.
  static bool Pairable(const Cut& a, const Cut& b) {
    return a.unitNumerators_ && b.unitNumerators_ && a.pairs_ == b.pairs_ && a.odd_ == b.odd_;
  }

  // Copies what the two cuts' current order uses into the lanes: `a` into
  // lane 0, `b` into lane 1. Their memories go back with Store().
  CutPair(Cut& a, Cut& b)
      : cuts_{&a, &b}, pairs_(P >= 0 ? P : a.pairs_), odd_(O >= 0 ? O != 0 : a.odd_) {
    gain_ = _mm_set_pd(b.gain_, a.gain_);
    s_ = _mm_set_pd(b.s_, a.s_);
    s2_ = _mm_set_pd(b.s2_, a.s2_);
    const int used = pairs_ + (odd_ ? 1 : 0);
    for (int i = 0; i < used; ++i) {
      const biquad::Section &p = a.sections_[i], &q = b.sections_[i];
      a1_[i] = _mm_set_pd(q.A1, p.A1);
      a2_[i] = _mm_set_pd(q.A2, p.A2);
      d0_[i] = _mm_set_pd(q.d0, p.d0);
      d1_[i] = _mm_set_pd(q.d1, p.d1);
    }
  }

  CutPair(const CutPair&) = delete;
  CutPair& operator=(const CutPair&) = delete;

  // Whether every output so far is what the two cuts give. False once a
  // lane has run away: its cut would have restarted from rest, which the
  // pair does not do. The caller then drops the pair and runs the cuts
  // themselves from the state they were loaded from.
  bool Ran() const { return _mm_movemask_pd(_mm_cmple_pd(largest_, _mm_set1_pd(10000))) == 3; }

  // Writes the lanes' memories back into their cuts; only after Ran().
  void Store() const {
    const int used = pairs_ + (odd_ ? 1 : 0);
    for (int i = 0; i < used; ++i) {
      biquad::Section &p = cuts_[0]->sections_[i], &q = cuts_[1]->sections_[i];
      _mm_storel_pd(&p.d0, d0_[i]);
      _mm_storeh_pd(&q.d0, d0_[i]);
      _mm_storel_pd(&p.d1, d1_[i]);
      _mm_storeh_pd(&q.d1, d1_[i]);
    }
  }

  // One sample in each lane; Cut::Process per lane.
  [[gnu::always_inline]] __m128d Process(__m128d x) {
    const int pairs = pairs_;
    const bool odd = odd_;
    x = _mm_mul_pd(x, gain_);
    for (int i = pairs - 1; i >= 0; --i) {
      const __m128d y = _mm_add_pd(x, d0_[i]);
      d0_[i] = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(s2_, x), _mm_mul_pd(a1_[i], y)), d1_[i]);
      d1_[i] = _mm_sub_pd(x, _mm_mul_pd(a2_[i], y));
      x = y;
    }
    if (odd) {
      const __m128d y = _mm_add_pd(x, d0_[pairs]);
      d0_[pairs] = _mm_sub_pd(_mm_mul_pd(s_, x), _mm_mul_pd(a1_[pairs], y));
      x = y;
    }
    // The cut's guard: below 1e-30 an exact 0. A lane above 10000 or not a
    // number would restart its cut; the pair only notes it (see Ran()), so
    // that nothing in the loop branches and the memories can stay in
    // registers.
    const __m128d m = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
    // A lane that ran away keeps running away or stays not a number until
    // the end of the run, so the largest magnitude (the last one when it is
    // not a number) tells. A cut without memories (at or above half the
    // rate) passes a not-a-number input once and goes on with numbers, so a
    // lane that was ever not a number stays so here (max alone would drop
    // it at the next number).
    largest_ = _mm_or_pd(_mm_max_pd(largest_, m), _mm_cmpunord_pd(largest_, m));
    const __m128d keep = _mm_cmpnlt_pd(m, _mm_set1_pd(1e-30));
    return _mm_and_pd(x, keep);
  }

 private:
  Cut* cuts_[2];
  const int pairs_;
  const bool odd_;
  // The largest output magnitude of each lane since loading.
  __m128d largest_ = _mm_setzero_pd();
  __m128d gain_, s_, s2_;
  __m128d a1_[Cut::kMaxSections], a2_[Cut::kMaxSections];
  __m128d d0_[Cut::kMaxSections], d1_[Cut::kMaxSections];
};

}  // namespace quarrion::linkwitzriley

#endif
