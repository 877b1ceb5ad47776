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

namespace powertables {

constexpr double kLn2Hi = 0x1.62e42fefa3800p-1;  // low bits zero: k·kLn2Hi is exact
constexpr double kLn2Lo = 0x1.ef35793c76730p-45;
constexpr double kShift = 0x1.8p52;  // adding it rounds to an integer

// A constant in both lanes.
struct alignas(16) lanePair {
  double v[2];
};
struct alignas(16) bitsPair {
  std::uint64_t v[2];
};
constexpr lanePair both(double x) { return {{x, x}}; }
constexpr bitsPair both(std::uint64_t x) { return {{x, x}}; }

// Every constant of power().
struct constants {
  lanePair tiny, huge, one, kBias, third, minusHalf, fifth, minusQuarter, seventh, minusSixth,
      ln2Hi, ln2Lo, negativeZero, limit, toExp, shift, fromExpLo, fromExpHi, sixth, half, inv720,
      inv120, inv24;
  bitsPair offset, logMask, bias, exponentMask, twoTo52, topBits, expMask;
};

inline constexpr constants kConstants = {both(0x1p-1000),
                                         both(0x1p1000),
                                         both(1.0),
                                         both(0x1p52 + 2048),
                                         both(1.0 / 3),
                                         both(-0.5),
                                         both(0.2),
                                         both(-0.25),
                                         both(1.0 / 7),
                                         both(-1.0 / 6),
                                         both(kLn2Hi),
                                         both(kLn2Lo),
                                         both(-0.0),
                                         both(700.0),
                                         both(0x1.71547652b82fep0 * (1 << kExpBits)),
                                         both(kShift),
                                         both(-0x1.cf79abc9e3b3ap-47),
                                         both(-0x1.62e42fefa0000p-8),
                                         both(1.0 / 6),
                                         both(0.5),
                                         both(1.0 / 720),
                                         both(1.0 / 120),
                                         both(1.0 / 24),
                                         both(std::uint64_t{0x3fe6955500000000}),
                                         both(std::uint64_t{(1u << kLogBits) - 1}),
                                         both(std::uint64_t{2048}),
                                         both(std::uint64_t{4095}),
                                         both(std::uint64_t{0x4330000000000000}),
                                         both(std::uint64_t{0xfff0000000000000}),
                                         both(std::uint64_t{(1u << kExpBits) - 1})};

}  // namespace powertables

// power() for bases in [2^-1000, 2^1000) whose results lie within e^±700,
// without checking that they do; y gets exponent·ln(b).
[[gnu::always_inline]] inline __m128d powerInRange(__m128d b, double exponent, __m128d& y) {
  namespace t = powertables;
  // The constants as 16-byte memory operands: the compiler does not see
  // their values, so it cannot turn them back into scalar loads and
  // broadcasts, which take two instructions each time one is reloaded.
  const t::constants* K = &t::kConstants;
  asm("" : "+r"(K));
  const auto mulAdd = [](__m128d a, __m128d b, __m128d d) {
    return _mm_add_pd(_mm_mul_pd(a, b), d);
  };
  const auto lanes = [](__m128i v) {
    return std::array<int, 2>{_mm_cvtsi128_si32(v), _mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v))};
  };

  // ln(b): b = 2^k·z with z in [sqrt(1/2), sqrt(2)); z·invc is within 0.004
  // of 1, where ln(1 + r) is a short series.
  const __m128i ix = _mm_castpd_si128(b);
  const __m128i tmp =
      _mm_sub_epi64(ix, _mm_load_si128(reinterpret_cast<const __m128i*>(K->offset.v)));
  const auto i =
      lanes(_mm_and_si128(_mm_srli_epi64(tmp, 52 - t::kLogBits),
                          _mm_load_si128(reinterpret_cast<const __m128i*>(K->logMask.v))));
  // k = tmp >> 52 as a signed number, turned into a double by the 2^52 trick.
  const __m128i kBits = _mm_or_si128(
      _mm_and_si128(_mm_add_epi64(_mm_srli_epi64(tmp, 52),
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(K->bias.v))),
                    _mm_load_si128(reinterpret_cast<const __m128i*>(K->exponentMask.v))),
      _mm_load_si128(reinterpret_cast<const __m128i*>(K->twoTo52.v)));
  const __m128d k = _mm_sub_pd(_mm_castsi128_pd(kBits), _mm_load_pd(K->kBias.v));
  const __m128d z = _mm_castsi128_pd(_mm_sub_epi64(
      ix, _mm_and_si128(tmp, _mm_load_si128(reinterpret_cast<const __m128i*>(K->topBits.v)))));
  const __m128d e0 = _mm_loadu_pd(&t::logTable[static_cast<std::size_t>(i[0])].invc);
  const __m128d e1 = _mm_loadu_pd(&t::logTable[static_cast<std::size_t>(i[1])].invc);
  const __m128d invc = _mm_unpacklo_pd(e0, e1);
  const __m128d logc = _mm_unpackhi_pd(e0, e1);
  const __m128d r = _mm_sub_pd(_mm_mul_pd(z, invc), _mm_load_pd(K->one.v));
  const __m128d r2 = _mm_mul_pd(r, r);
  const __m128d r4 = _mm_mul_pd(r2, r2);
  // r - r²/2 + ... + r⁷/7; the terms beyond are below 3e-20.
  const __m128d series = _mm_add_pd(
      _mm_add_pd(r,
                 _mm_mul_pd(r2, mulAdd(r, _mm_load_pd(K->third.v), _mm_load_pd(K->minusHalf.v)))),
      _mm_mul_pd(r4, _mm_add_pd(mulAdd(r, _mm_load_pd(K->fifth.v), _mm_load_pd(K->minusQuarter.v)),
                                _mm_mul_pd(r2, mulAdd(r, _mm_load_pd(K->seventh.v),
                                                      _mm_load_pd(K->minusSixth.v))))));
  const __m128d lnBase = _mm_add_pd(mulAdd(k, _mm_load_pd(K->ln2Hi.v), logc),
                                    mulAdd(k, _mm_load_pd(K->ln2Lo.v), series));

  // exp(y) = 2^(n/128)·exp(f) with |f| <= ln2/256.
  y = _mm_mul_pd(_mm_set1_pd(exponent), lnBase);
  const __m128d shifted = mulAdd(y, _mm_load_pd(K->toExp.v), _mm_load_pd(K->shift.v));
  const __m128d n = _mm_sub_pd(shifted, _mm_load_pd(K->shift.v));
  const __m128i ni =
      _mm_sub_epi64(_mm_castpd_si128(shifted), _mm_castpd_si128(_mm_load_pd(K->shift.v)));
  const __m128d f =
      mulAdd(n, _mm_load_pd(K->fromExpLo.v), mulAdd(n, _mm_load_pd(K->fromExpHi.v), y));
  const __m128d f2 = _mm_mul_pd(f, f);
  // exp(f) - 1 to f⁶/720; the terms beyond are below 1e-20.
  const __m128d em1 =
      _mm_add_pd(mulAdd(f2, mulAdd(f, _mm_load_pd(K->sixth.v), _mm_load_pd(K->half.v)), f),
                 _mm_mul_pd(_mm_mul_pd(f2, f2),
                            mulAdd(f2, _mm_load_pd(K->inv720.v),
                                   mulAdd(f, _mm_load_pd(K->inv120.v), _mm_load_pd(K->inv24.v)))));
  const auto j =
      lanes(_mm_and_si128(ni, _mm_load_si128(reinterpret_cast<const __m128i*>(K->expMask.v))));
  const __m128i table =
      _mm_set_epi64x(static_cast<long long>(t::expTable[static_cast<std::size_t>(j[1])]),
                     static_cast<long long>(t::expTable[static_cast<std::size_t>(j[0])]));
  // 2^(n >> 7) into the exponent field.
  const __m128i top = _mm_and_si128(_mm_slli_epi64(ni, 52 - t::kExpBits),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(K->topBits.v)));
  const __m128d scale = _mm_castsi128_pd(_mm_add_epi64(table, top));
  return mulAdd(scale, em1, scale);
}

[[gnu::always_inline]] inline __m128d powerInRange(__m128d b, double exponent) {
  __m128d y;
  return powerInRange(b, exponent, y);
}

[[gnu::always_inline]] inline __m128d power(__m128d base, double exponent) {
  const powertables::constants& K = powertables::kConstants;
  // Lanes outside the tables' range compute 1^exponent and get std::pow below.
  const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(base, _mm_load_pd(K.tiny.v)),
                                     _mm_cmplt_pd(base, _mm_load_pd(K.huge.v)));
  const __m128d b =
      _mm_or_pd(_mm_and_pd(inRange, base), _mm_andnot_pd(inRange, _mm_load_pd(K.one.v)));
  __m128d y;
  const __m128d result = powerInRange(b, exponent, y);
  const __m128d yInRange =
      _mm_cmplt_pd(_mm_andnot_pd(_mm_load_pd(K.negativeZero.v), y), _mm_load_pd(K.limit.v));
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
