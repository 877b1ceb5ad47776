/*
 * Small RGBA pictures go through Convert and ConvertRect, and the destination bytes are compared
 * with hand-worked values, with another conversion path or with a whole-picture result. Pattern
 * makes source bytes, Image wraps them as a view without copying, and ConvertAll allocates a
 * destination, converts all its rows and returns it. Destinations are filled with 0xEE where bytes
 * left alone must be told from bytes written. The last test covers the requests that are refused
 * and the message given for each.
 */
#include "framework/ui/native/internal/pixfmt/pixfmt.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessel::native::pixfmt {
namespace {

// The fields are depth, bits per pixel, scanline pad, byte order, then the red, green and blue
// masks. Here red has 5 bits, green 6 and blue 5, stored low byte first.
constexpr Visual kRGB565{16, 16, 32, false, 0xF800, 0x07E0, 0x001F};
// Differs from kCommon32 only in depth, which decides the value of the fourth byte that no mask
// covers.
constexpr Visual kCommon24{24, 32, 32, false, 0xFF0000, 0xFF00, 0xFF};
constexpr Visual kCommon32{32, 32, 32, false, 0xFF0000, 0xFF00, 0xFF};

// A w x h image whose pixel (x, y) is (x * 16 + y, y * 7, x ^ y, 99).
std::vector<uint8_t> Pattern(int w, int h) {
  // Rows are tightly packed, so the stride is w * 4. The constant alpha of 99 matches neither 0
  // nor 255, so an alpha byte copied into the output would show up in the depth tests.
  std::vector<uint8_t> p(static_cast<size_t>(w * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[static_cast<size_t>((y * w + x) * 4)];
      q[0] = static_cast<uint8_t>(x * 16 + y);
      q[1] = static_cast<uint8_t>(y * 7);
      q[2] = static_cast<uint8_t>(x ^ y);
      q[3] = 99;
    }
  return p;
}

// The result only points into `p`, so the vector must outlive it. A temporary vector is good until
// the end of the full expression that calls ConvertAll.
RGBA Image(const std::vector<uint8_t>& p, int w, int h) { return RGBA{p, w * 4, w, h}; }

// Converts the whole picture. A failure is recorded by EXPECT_TRUE without stopping the test, so
// the caller still gets a buffer of the full size to index.
std::vector<uint8_t> ConvertAll(const Visual& v, int w, int h, const RGBA& src) {
  std::vector<uint8_t> dst(RowSize(v, w) * static_cast<size_t>(h), 0xEE);
  Error err = Convert(v, dst, w, h, 0, h, src);
  EXPECT_TRUE(err.ok()) << err.Message();
  return dst;
}

// The expected values follow (v * max + 127) / 255 for each channel, where max is 31 or 63. Green
// 3 gives (189 + 127) / 255 = 1, while green 2 gives 253 / 255 = 0.
TEST(PixelConversion, SixteenBitVisualPacksAndRoundsIntoItsMasks) {
  struct Case {
    uint8_t r, g, b;
    uint16_t want;
  } cases[] = {
      {255, 255, 255, 0xFFFF},
      {255, 0, 0, 0xF800},
      {0, 255, 0, 0x07E0},
      {0, 0, 255, 0x001F},
      {0, 0, 0, 0x0000},
      // 5 bits: (31 * 128 + 127) / 255 = 16; 6 bits: (63 * 128 + 127) / 255 = 32
      {128, 128, 128, (16 << 11) | (32 << 5) | 16},
      {4, 2, 4, 0x0000},  // below half a step rounds down
      {5, 3, 5, 0x0821},  // at or above half a step rounds up: 5*31=155+127=282 -> 1
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> px = {c.r, c.g, c.b, 0};
    auto out = ConvertAll(kRGB565, 1, 1, Image(px, 1, 1));
    // The visual is low byte first: pure red, 0xF800, must come out as 0x00 and then 0xF8.
    EXPECT_EQ(out[0], c.want & 0xFF) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(out[1], c.want >> 8);
  }
  // Only the byte order changes, so the same red pixel must now give 0xF8 first.
  Visual msb = kRGB565;
  msb.MSBFirst = true;
  std::vector<uint8_t> red = {255, 0, 0, 0};
  auto out = ConvertAll(msb, 1, 1, Image(red, 1, 1));
  EXPECT_EQ(out[0], 0xF8);
  EXPECT_EQ(out[1], 0x00);
}

TEST(PixelConversion, CommonVisualWritesBGRXWithXByDepth) {
  auto p = Pattern(5, 3);
  // Both depths share the masks and differ in the byte outside them: 0 at depth 24, where those
  // bits are unused, and 255 at depth 32.
  for (const auto& [v, x] : {std::pair{kCommon24, 0}, std::pair{kCommon32, 255}}) {
    auto out = ConvertAll(v, 5, 3, Image(p, 5, 3));
    for (size_t i = 0; i < 15; ++i) {
      EXPECT_EQ(out[i * 4 + 0], p[i * 4 + 2]);
      EXPECT_EQ(out[i * 4 + 1], p[i * 4 + 1]);
      EXPECT_EQ(out[i * 4 + 2], p[i * 4 + 0]);
      EXPECT_EQ(out[i * 4 + 3], x) << "depth " << int(v.Depth);
    }
  }
}

// The byte-copy path must agree with the general mask path, which a
// big-endian 32-bit visual with the same masks takes.
TEST(PixelConversion, ByteCopyPathAgreesWithMaskPath) {
  auto p = Pattern(7, 4);
  for (Visual v : {kCommon24, kCommon32}) {
    auto fast = ConvertAll(v, 7, 4, Image(p, 7, 4));
    v.MSBFirst = true;
    auto general = ConvertAll(v, 7, 4, Image(p, 7, 4));
    // Both paths build the same 32-bit value but store it in opposite orders, so byte b of one
    // must equal byte 3 - b of the other. With b = 0, blue is first in the copied pixel and last
    // in the general one.
    for (size_t i = 0; i < fast.size(); i += 4)
      for (size_t b = 0; b < 4; ++b) ASSERT_EQ(fast[i + b], general[i + 3 - b]) << i;
  }
}

TEST(PixelConversion, OtherLayoutsTakeTheMaskPath) {
  std::vector<uint8_t> px = {0x11, 0x22, 0x33, 0};
  // 32-bit BGR order, depth 32: bits outside the masks are set.
  auto bgr = ConvertAll(Visual{32, 32, 32, false, 0xFF, 0xFF00, 0xFF0000}, 1, 1, Image(px, 1, 1));
  // Red has the lowest mask, so 0x11 is stored first. The top byte belongs to no mask and must be
  // 0xFF at this depth.
  EXPECT_EQ(bgr, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0xFF}));
  // 24 bits per pixel, three bytes, rows padded to 32 bits.
  auto packed = ConvertAll(Visual{24, 24, 32, false, 0xFF0000, 0xFF00, 0xFF}, 2, 1,
                           Image(std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}, 2, 1));
  // Two pixels take 6 bytes and the 32-bit pad rounds the row up to 8. The last two bytes are
  // padding and are left out of the comparison below.
  EXPECT_EQ(packed.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 6),
            (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  // 8 bits, 3-3-2.
  auto small = ConvertAll(Visual{8, 8, 32, false, 0xE0, 0x1C, 0x03}, 1, 1,
                          Image(std::vector<uint8_t>{255, 0, 255, 0}, 1, 1));
  // Full red fills the top three bits (0xE0) and full blue the bottom two (0x03), which together
  // make 0xE3.
  EXPECT_EQ(small[0], 0xE3);
  // A zero mask contributes nothing.
  auto nogreen = ConvertAll(Visual{16, 16, 32, false, 0xF800, 0, 0x001F}, 1, 1,
                            Image(std::vector<uint8_t>{0, 255, 0, 0}, 1, 1));
  // The source is pure green, so with no green mask both bytes must be zero. OR-ing them checks
  // the two at once.
  EXPECT_EQ(nogreen[0] | nogreen[1], 0);
}

TEST(PixelConversion, OtherSizesSampleNearestLower) {
  // Doubling: every source pixel becomes a 2 x 2 block.
  auto p = Pattern(5, 3);
  auto out = ConvertAll(kCommon24, 10, 6, Image(p, 5, 3));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      // Integer division picks the source pixel: destination columns 6 and 7 both read source
      // column 3.
      const uint8_t* s = &p[static_cast<size_t>(((y / 2) * 5 + x / 2) * 4)];
      const uint8_t* d = &out[static_cast<size_t>((y * 10 + x) * 4)];
      ASSERT_EQ(d[2], s[0]) << x << "," << y;
      ASSERT_EQ(d[1], s[1]) << x << "," << y;
      ASSERT_EQ(d[0], s[2]) << x << "," << y;
    }
  // Shrinking 5 x 3 to 2 x 2: columns (5 * x) / 2 = 0, 2; rows (3 * y) / 2 = 0, 1.
  auto small = ConvertAll(kRGB565, 2, 2, Image(p, 5, 3));
  // Converts one source pixel alone as a 1 x 1 picture, giving the 16-bit value expected wherever
  // that pixel is sampled. This keeps the rounding out of the scaling check.
  auto at = [&](int x, int y) {
    auto one = ConvertAll(
        kRGB565, 1, 1,
        Image(std::vector<uint8_t>(p.begin() + (y * 5 + x) * 4, p.begin() + (y * 5 + x) * 4 + 4), 1,
              1));
    return one[0] | one[1] << 8;
  };
  // Two 16-bit pixels fill exactly 4 bytes, so the second row starts at byte 4 with no padding
  // before it.
  const size_t row = RowSize(kRGB565, 2);
  EXPECT_EQ(small[0] | small[1] << 8, at(0, 0));
  EXPECT_EQ(small[2] | small[3] << 8, at(2, 0));
  EXPECT_EQ(small[row] | small[row + 1] << 8, at(0, 1));
  EXPECT_EQ(small[row + 2] | small[row + 3] << 8, at(2, 1));
}

TEST(PixelConversion, ConvertsOnlyTheRowsAsked) {
  auto p = Pattern(4, 6);
  std::vector<uint8_t> dst(RowSize(kCommon24, 4) * 6, 0xEE);
  // Rows 2 and 3 are asked for, as the end row is exclusive. The destination still covers all six
  // rows, because rows are placed by their position in the whole picture.
  ASSERT_TRUE(Convert(kCommon24, dst, 4, 6, 2, 4, Image(p, 4, 6)).ok());
  const size_t row = RowSize(kCommon24, 4);
  for (size_t i = 0; i < dst.size(); ++i) {
    const size_t y = i / row;
    if (y < 2 || y >= 4) {
      ASSERT_EQ(dst[i], 0xEE) << "row " << y << " was touched";
    }
  }
  // Without this check a conversion that wrote nothing would pass. It compares the red byte of
  // pixel (0, 2), which is third in the destination but first in the source.
  EXPECT_EQ(dst[2 * row + 2], p[2 * 16 + 0]);
}

TEST(PixelConversion, ARectangleIsConvertedAsTheWholeWouldBeAndNothingElseIsTouched) {
  // Each visual's path, the same size and a scaled source (columns and
  // rows sampled from the rectangle's own start).
  struct Case {
    Visual v;
    int sw, sh, w, h;
  } cases[] = {{kCommon24, 13, 9, 13, 9},
               {kCommon32, 7, 5, 13, 9},
               {kRGB565, 13, 9, 13, 9},
               {kRGB565, 5, 4, 13, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.v.BitsPerPixel) << " bits from " << c.sw << "x" << c.sh);
    auto p = Pattern(c.sw, c.sh);
    // The whole conversion is the reference. In the scaled case of 7 columns to 13, destination
    // column 3 must sample (7 * 3) / 13 = 1, even though it is the first column of the rectangle.
    const auto whole = ConvertAll(c.v, c.w, c.h, Image(p, c.sw, c.sh));
    const size_t row = RowSize(c.v, c.w), pixel = c.v.BitsPerPixel / 8;
    std::vector<uint8_t> dst(row * static_cast<size_t>(c.h), 0xEE);
    ASSERT_TRUE(ConvertRect(c.v, dst, c.w, c.h, 3, 2, 10, 7, Image(p, c.sw, c.sh)).ok());
    for (size_t i = 0; i < dst.size(); ++i) {
      // Row padding counts as outside too. A 13-pixel row at 16 bits has 26 bytes of pixels and 2
      // of padding, whose x works out as 13, so they must keep 0xEE.
      const size_t y = i / row, x = (i % row) / pixel;
      const bool inside = y >= 2 && y < 7 && x >= 3 && x < 10;
      ASSERT_EQ(dst[i], inside ? whole[i] : 0xEE) << "byte " << i;
    }
  }
}

TEST(PixelConversion, RowSizeFollowsBitsAndScanlinePad) {
  // Rows of 32-bit pixels are already a multiple of the 32-bit pad, so nothing is added even for
  // an odd width.
  EXPECT_EQ(RowSize(kCommon24, 543), 543u * 4);
  EXPECT_EQ(RowSize(kRGB565, 3), 8u);                             // 48 bits -> 64
  EXPECT_EQ(RowSize(Visual{16, 16, 16, false, 1, 2, 4}, 3), 6u);  // pad 16
  EXPECT_EQ(RowSize(Visual{16, 16, 0, false, 1, 2, 4}, 3), 8u);   // pad 0 reads as 32
}

TEST(PixelConversion, RefusesWhatItCannotDo) {
  auto p = Pattern(4, 4);
  const RGBA src = Image(p, 4, 4);
  // Exactly 4 rows of 16 bytes, so taking one byte off is enough to make it too small.
  std::vector<uint8_t> dst(RowSize(kCommon24, 4) * 4);
  struct Case {
    const char* name;
    Visual v;
    size_t dstSize;
    int y0, y1;
    RGBA src;
    const char* want;
  } cases[] = {
      {"12 bits per pixel", Visual{12, 12, 32, false, 0xF00, 0xF0, 0xF}, dst.size(), 0, 4, src,
       "pixfmt: unsupported pixel format"},
      {"short destination", kCommon24, dst.size() - 1, 0, 4, src, "pixfmt: destination too small"},
      {"negative first row", kCommon24, dst.size(), -1, 4, src, "pixfmt: destination too small"},
      {"rows past the end", kCommon24, dst.size(), 0, 5, src, "pixfmt: destination too small"},
      {"rows reversed", kCommon24, dst.size(), 3, 2, src, "pixfmt: destination too small"},
      {"short source", kCommon24, dst.size(), 0, 4,
       RGBA{std::span<const uint8_t>(p).first(p.size() - 1), 16, 4, 4},
       "pixfmt: source image too small"},
      {"empty source", kCommon24, dst.size(), 0, 4, RGBA{{}, 0, 0, 0},
       "pixfmt: source image too small"},
  };
  for (const auto& c : cases) {
    // The destination is cut to the size in the case, while the picture stays 4 x 4, so each case
    // departs from a valid call in one respect.
    Error err = Convert(c.v, std::span<uint8_t>(dst).first(c.dstSize), 4, 4, c.y0, c.y1, c.src);
    EXPECT_EQ(err.Message(), c.want) << c.name;
  }
  // The message alone would also match an unrelated error with the same text. This checks that the
  // error is recognised as the ErrFormat sentinel, which callers can test for.
  EXPECT_TRUE(Is(Convert(cases[0].v, dst, 4, 4, 0, 4, src), ErrFormat()));
}

}  // namespace
}  // namespace tessel::native::pixfmt
