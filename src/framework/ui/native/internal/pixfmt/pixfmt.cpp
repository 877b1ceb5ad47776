/*
 * Scales an RGBA image to a destination size and writes a rectangle of it in the pixel layout that
 * a Visual describes. Arguments are checked before the first write, so an error leaves the
 * destination as it was. Each row then takes one of three ways: a copy of the row above when both
 * sample the same source row, a direct shuffle for the usual 32-bit layout, or lookup tables for
 * other masks and byte orders.
 */
#include "framework/ui/native/internal/pixfmt/pixfmt.h"

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the byte-copy path assumes a little-endian host");

namespace tessel::native::pixfmt {
namespace {

// Depth is not tested here; it decides later whether the unused top byte is filled.
bool IsCommon32(const Visual& v) {
  return v.BitsPerPixel == 32 && !v.MSBFirst && v.Red == 0xFF0000 && v.Green == 0xFF00 &&
         v.Blue == 0xFF;
}

// The channel value c scaled into mask m, for every c.
std::array<uint32_t, 256> ChannelTable(uint32_t m) {
  // A zero mask must return early, as the division below would be by zero. For m = 0xF800, low is
  // 0x800 and top is 31; c = 128 gives (31 * 128 + 127) / 255 = 16, stored as 0x8000. The 127
  // rounds to nearest, and c = 255 fills the mask exactly.
  std::array<uint32_t, 256> t{};
  if (m == 0) return t;
  const uint64_t low = m & (~m + 1);
  const uint64_t top = m / low;
  for (uint64_t c = 0; c < 256; ++c) t[c] = static_cast<uint32_t>(low * ((top * c + 127) / 255));
  return t;
}

// Walks destination columns [x0, x1) to source columns: (srcWidth * x) /
// width without a division per pixel.
template <typename Emit>
void ForColumns(int x0, int x1, int width, int srcWidth, Emit&& emit) {
  // acc holds the remainder of the division. With srcWidth 5 and width 3 the columns sample 0, 1
  // and 3. Starting from x0 instead of 0 gives a partial rectangle the same samples as a full row.
  int sx = static_cast<int>(static_cast<int64_t>(srcWidth) * x0 / width);
  int acc = static_cast<int>(static_cast<int64_t>(srcWidth) * x0 % width);
  for (int x = x0; x < x1; ++x) {
    emit(x, sx);
    acc += srcWidth;
    while (acc >= width) {
      acc -= width;
      ++sx;
    }
  }
}

}  // namespace

const Error& ErrFormat() {
  static const Error& e = *new Error(Error::Sentinel("pixfmt: unsupported pixel format"));
  return e;
}

// Rounds up to whole pad units, with a pad of 0 taken as 32 bits: 5 pixels of 24 bits are 120
// bits, padded to 128, so 16 bytes.
size_t RowSize(const Visual& v, int width) {
  if (width <= 0) return 0;
  const uint64_t pad = v.ScanlinePad ? v.ScanlinePad : 32;
  const uint64_t bits = static_cast<uint64_t>(width) * v.BitsPerPixel;
  return static_cast<size_t>(pad * ((bits + pad - 1) / pad) / 8);
}

Error Convert(const Visual& v, std::span<uint8_t> dst, int width, int height, int y0, int y1,
              const RGBA& src) {
  return ConvertRect(v, dst, width, height, 0, y0, width, y1, src);
}

// width and height are those of the whole scaled image and fix the sampling; the half-open
// rectangle selects what is written. dst starts at row 0 of the whole image and must hold all its
// rows, even for a small rectangle.
Error ConvertRect(const Visual& v, std::span<uint8_t> dst, int width, int height, int x0, int y0,
                  int x1, int y1, const RGBA& src) {
  const int bpp = v.BitsPerPixel;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return ErrFormat();
  const size_t row = RowSize(v, width);
  if (width <= 0 || height <= 0 || dst.size() < row * static_cast<size_t>(height) || y0 < 0 ||
      y1 > height || y1 < y0 || x0 < 0 || x1 > width || x1 < x0)
    return Error::New("pixfmt: destination too small");
  // An empty rectangle succeeds before the source is checked, so its source may be empty too.
  if (y0 == y1 || x0 == x1) return {};
  // The source must hold every pixel the sampling can reach.
  if (src.Width <= 0 || src.Height <= 0 || src.Stride < src.Width * 4 ||
      src.Pix.size() < static_cast<size_t>(src.Height - 1) * static_cast<size_t>(src.Stride) +
                           static_cast<size_t>(src.Width) * 4)
    return Error::New("pixfmt: source image too small");

  const bool common = IsCommon32(v);
  std::array<uint32_t, 256> tr{}, tg{}, tb{};
  uint32_t extra = 0;
  if (!common) {
    tr = ChannelTable(v.Red);
    tg = ChannelTable(v.Green);
    tb = ChannelTable(v.Blue);
    // At depth 32 the bits outside the three masks are set to ones; at other depths they stay 0.
    if (v.Depth == 32) extra = ~(v.Red | v.Green | v.Blue);
  }
  const uint32_t x32 = v.Depth == 32 ? 0xFF000000u : 0;
  const int bytes = bpp / 8;

  // No source row is -1, so the first row is always converted. The row above it lies outside the
  // rectangle and may hold something else.
  int prevSy = -1;
  for (int y = y0; y < y1; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * src.Height / height);
    uint8_t* out = dst.data() + static_cast<size_t>(y) * row;
    // Rows that sample the same source row are equal: copy the one above.
    if (sy == prevSy) {
      const size_t from = static_cast<size_t>(x0) * static_cast<size_t>(bytes);
      std::memcpy(out + from, out + from - row,
                  static_cast<size_t>(x1 - x0) * static_cast<size_t>(bytes));
      continue;
    }
    prevSy = sy;
    const uint8_t* in = src.Pix.data() + static_cast<size_t>(sy) * static_cast<size_t>(src.Stride);
    if (common) {
      // B, G, R, X bytes: the RGBA word byte-swapped and shifted.
      auto put = [&](int x, int sx) {
        uint32_t p;
        std::memcpy(&p, in + sx * 4, 4);
        // Bytes 11 22 33 44 load as 0x44332211, swap to 0x11223344 and shift to 0x00112233, which
        // is stored as 33 22 11 and the X byte.
        const uint32_t q = (std::byteswap(p) >> 8) | x32;
        std::memcpy(out + x * 4, &q, 4);
      };
      if (src.Width == width) {
        // Four pixels at a time: R and B swap places, X fills the top byte.
        const __m128i low = _mm_set1_epi32(0xFF), mid = _mm_set1_epi32(0xFF00),
                      top = _mm_set1_epi32(static_cast<int>(x32));
        int x = x0;
        // Runs while four whole pixels remain, so no load or store passes x1; the loop after it
        // does the last 0 to 3.
        for (; x + 4 <= x1; x += 4) {
          const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * 4));
          const __m128i q = _mm_or_si128(
              _mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, low), 16), _mm_and_si128(p, mid)),
              _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low), top));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), q);
        }
        for (; x < x1; ++x) put(x, x);
      } else {
        ForColumns(x0, x1, width, src.Width, put);
      }
      continue;
    }
    // The source's fourth byte, alpha, is not used.
    auto pack = [&](int sx) {
      const uint8_t* s = in + sx * 4;
      return tr[s[0]] | tg[s[1]] | tb[s[2]] | extra;
    };
    // The host is little-endian: least significant byte first is a plain store.
    if (!v.MSBFirst && bytes == 2) {
      ForColumns(x0, x1, width, src.Width, [&](int x, int sx) {
        const uint16_t p = static_cast<uint16_t>(pack(sx));
        std::memcpy(out + x * 2, &p, 2);
      });
    } else if (!v.MSBFirst && bytes == 4) {
      ForColumns(x0, x1, width, src.Width, [&](int x, int sx) {
        const uint32_t p = pack(sx);
        std::memcpy(out + x * 4, &p, 4);
      });
    } else {
      ForColumns(x0, x1, width, src.Width, [&](int x, int sx) {
        const uint32_t p = pack(sx);
        uint8_t* d = out + static_cast<size_t>(x) * static_cast<size_t>(bytes);
        for (int i = 0; i < bytes; ++i) {
          // For 24 bits, 0x112233 becomes 11 22 33 with the most significant byte first, and 33 22
          // 11 otherwise.
          const int shift = v.MSBFirst ? 8 * (bytes - 1 - i) : 8 * i;
          d[i] = static_cast<uint8_t>(p >> shift);
        }
      });
    }
  }
  return {};
}

}  // namespace tessel::native::pixfmt
