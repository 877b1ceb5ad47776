// base^exponent, two at a time, for the compressor's gain law.
//
// The compressor needs a power per sample, and the C library's pow took about
// a third of the default program's time. This is exp(exponent·ln(base)) from
// two small tables and short polynomials, inlined and run on both halves of
// an SSE2 register. Over the compressor's range (|exponent·ln(base)| < 10)
// the relative error stays below 4e-15, far under the 32-bit output's
// resolution of 6e-8; beyond it the error grows in proportion to that
// product. 1 to any power and anything to the power 0 are exactly 1. Bases
// that are not positive normal numbers between 2^-1000 and 2^1000, and
// results beyond e^±700, are left to std::pow.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarrion::bass {
namespace powertables {

inline constexpr int kLogBits = 8;
inline constexpr int kExpBits = 7;

struct logEntry {
  double invc;  // about 1/c for the centre c of the interval
  double logc;  // -ln(invc)
};

// Indexed by the top mantissa bits of base/2^k in [sqrt(1/2), sqrt(2)).
extern const std::array<logEntry, 1 << kLogBits> logTable;
// Bits of 2^(j/128).
extern const std::array<std::uint64_t, 1 << kExpBits> expTable;

}  // namespace powertables

#if defined(__SSE2__)

[[gnu::always_inline]] inline __m128d power(__m128d base, double exponent) {
  namespace t = powertables;
  const auto c = [](double v) { return _mm_set1_pd(v); };
  const auto u = [](std::uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); };
  const auto mulAdd = [](__m128d a, __m128d b, __m128d d) {
    return _mm_add_pd(_mm_mul_pd(a, b), d);
  };
  const auto lanes = [](__m128i v) {
    return std::array<int, 2>{_mm_cvtsi128_si32(v), _mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v))};
  };

  // Lanes outside the tables' range compute 1^exponent and get std::pow below.
  const __m128d inRange =
      _mm_and_pd(_mm_cmpge_pd(base, c(0x1p-1000)), _mm_cmplt_pd(base, c(0x1p1000)));
  const __m128d b = _mm_or_pd(_mm_and_pd(inRange, base), _mm_andnot_pd(inRange, c(1)));

  // ln(b): b = 2^k·z with z in [sqrt(1/2), sqrt(2)); z·invc is within 0.004
  // of 1, where ln(1 + r) is a short series.
  constexpr std::uint64_t kOff = 0x3fe6955500000000;
  const __m128i ix = _mm_castpd_si128(b);
  const __m128i tmp = _mm_sub_epi64(ix, u(kOff));
  const auto i =
      lanes(_mm_and_si128(_mm_srli_epi64(tmp, 52 - t::kLogBits), u((1u << t::kLogBits) - 1)));
  // k = tmp >> 52 as a signed number, turned into a double by the 2^52 trick.
  const __m128i kBits =
      _mm_or_si128(_mm_and_si128(_mm_add_epi64(_mm_srli_epi64(tmp, 52), u(2048)), u(4095)),
                   u(0x4330000000000000));
  const __m128d k = _mm_sub_pd(_mm_castsi128_pd(kBits), c(0x1p52 + 2048));
  const __m128d z = _mm_castsi128_pd(_mm_sub_epi64(ix, _mm_and_si128(tmp, u(0xfff0000000000000))));
  const __m128d e0 = _mm_loadu_pd(&t::logTable[static_cast<std::size_t>(i[0])].invc);
  const __m128d e1 = _mm_loadu_pd(&t::logTable[static_cast<std::size_t>(i[1])].invc);
  const __m128d invc = _mm_unpacklo_pd(e0, e1);
  const __m128d logc = _mm_unpackhi_pd(e0, e1);
  const __m128d r = _mm_sub_pd(_mm_mul_pd(z, invc), c(1));
  const __m128d r2 = _mm_mul_pd(r, r);
  const __m128d r4 = _mm_mul_pd(r2, r2);
  // r - r²/2 + ... + r⁷/7; the terms beyond are below 3e-20.
  const __m128d series =
      _mm_add_pd(_mm_add_pd(r, _mm_mul_pd(r2, mulAdd(r, c(1.0 / 3), c(-0.5)))),
                 _mm_mul_pd(r4, _mm_add_pd(mulAdd(r, c(0.2), c(-0.25)),
                                           _mm_mul_pd(r2, mulAdd(r, c(1.0 / 7), c(-1.0 / 6))))));
  constexpr double kLn2Hi = 0x1.62e42fefa3800p-1;  // low bits zero: k·kLn2Hi is exact
  constexpr double kLn2Lo = 0x1.ef35793c76730p-45;
  const __m128d lnBase = _mm_add_pd(mulAdd(k, c(kLn2Hi), logc), mulAdd(k, c(kLn2Lo), series));

  // exp(y) = 2^(n/128)·exp(f) with |f| <= ln2/256.
  const __m128d y = _mm_mul_pd(c(exponent), lnBase);
  const __m128d yInRange = _mm_cmplt_pd(_mm_andnot_pd(c(-0.0), y), c(700));
  constexpr double kShift = 0x1.8p52;  // adding it rounds to an integer
  const __m128d shifted = mulAdd(y, c(0x1.71547652b82fep0 * (1 << t::kExpBits)), c(kShift));
  const __m128d n = _mm_sub_pd(shifted, c(kShift));
  const __m128i ni = _mm_sub_epi64(_mm_castpd_si128(shifted), _mm_castpd_si128(c(kShift)));
  const __m128d f = mulAdd(n, c(-0x1.cf79abc9e3b3ap-47), mulAdd(n, c(-0x1.62e42fefa0000p-8), y));
  const __m128d f2 = _mm_mul_pd(f, f);
  // exp(f) - 1 to f⁶/720; the terms beyond are below 1e-20.
  const __m128d em1 =
      _mm_add_pd(mulAdd(f2, mulAdd(f, c(1.0 / 6), c(0.5)), f),
                 _mm_mul_pd(_mm_mul_pd(f2, f2),
                            mulAdd(f2, c(1.0 / 720), mulAdd(f, c(1.0 / 120), c(1.0 / 24)))));
  const auto j = lanes(_mm_and_si128(ni, u((1u << t::kExpBits) - 1)));
  const __m128i table =
      _mm_set_epi64x(static_cast<long long>(t::expTable[static_cast<std::size_t>(j[1])]),
                     static_cast<long long>(t::expTable[static_cast<std::size_t>(j[0])]));
  // 2^(n >> 7) into the exponent field.
  const __m128i top = _mm_and_si128(_mm_slli_epi64(ni, 52 - t::kExpBits), u(0xfff0000000000000));
  const __m128d scale = _mm_castsi128_pd(_mm_add_epi64(table, top));
  const __m128d result = mulAdd(scale, em1, scale);

  if (_mm_movemask_pd(_mm_and_pd(inRange, yInRange)) == 3) [[likely]]
    return result;
  alignas(16) double out[2], in[2];
  _mm_store_pd(out, result);
  _mm_store_pd(in, base);
  const int good = _mm_movemask_pd(_mm_and_pd(inRange, yInRange));
  for (int l = 0; l < 2; ++l)
    if (!(good & (1 << l))) out[l] = std::pow(in[l], exponent);
  return _mm_load_pd(out);
}

#endif

}  // namespace quarrion::bass
