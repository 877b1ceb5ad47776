#include "rasterizer/rasterizer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace rasterizer {
namespace {

using Pixel = std::array<int, 4>;

Pixel at(std::span<const std::uint8_t> bytes, int width, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
}

std::vector<std::uint8_t> solid(int w, int h, Pixel p) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < v.size(); i += 4) {
    for (int c = 0; c < 4; ++c) v[i + c] = static_cast<std::uint8_t>(p[c]);
  }
  return v;
}

void expectNear(Pixel got, Pixel want, int tolerance) {
  for (int c = 0; c < 4; ++c) {
    EXPECT_LE(std::abs(got[c] - want[c]), tolerance)
        << "channel " << c << ": got " << got[c] << ", want " << want[c];
  }
}

TEST(Conversion, OpaquePixelsAreExactAndTransparentOnesAreBlack) {
  std::vector<std::uint8_t> rgba;
  for (int v = 0; v < 256; ++v) {
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                             static_cast<std::uint8_t>(v ^ 0x5a), 255});
  }
  rgba.insert(rgba.end(), {200, 100, 50, 0});
  const int n = static_cast<int>(rgba.size() / 4);
  std::vector<std::uint32_t> argb(n);
  premultiply(rgba.data(), n, 1, n * 4, argb.data(), n * 4);
  // Native-endian ARGB: red in bits 16..23, blue in the low byte.
  EXPECT_EQ(argb[10], 0xff0af550u);
  std::vector<std::uint8_t> back(rgba.size());
  unpremultiply(argb.data(), n, 1, n * 4, back.data(), n * 4);
  for (int i = 0; i < 256 * 4; ++i) ASSERT_EQ(back[i], rgba[i]) << "byte " << i;
  EXPECT_EQ(at(back, n, 256, 0), (Pixel{0, 0, 0, 0}));
}

TEST(Conversion, TranslucentPixelsRoundToNearest) {
  // 200 at alpha 128 is 100.39 premultiplied; read back it is 199.2.
  const std::uint8_t rgba[] = {200, 255, 1, 128, 255, 255, 255, 1};
  std::uint32_t argb[2];
  premultiply(rgba, 2, 1, 8, argb, 8);
  EXPECT_EQ(argb[0], 0x80648001u);  // r 100, g 128, b 1 (0.502 rounds up)
  EXPECT_EQ(argb[1], 0x01010101u);
  std::uint8_t back[8];
  unpremultiply(argb, 2, 1, 8, back, 8);
  EXPECT_EQ(at(back, 2, 0, 0), (Pixel{199, 255, 2, 128}));
  EXPECT_EQ(at(back, 2, 1, 0), (Pixel{255, 255, 255, 1}));
}

TEST(Canvas, RoundedRectangleIsOpaqueInsideAntialiasedAtItsEdgeAndClearOutside) {
  auto canvas = Canvas::Make(40, 30);
  ASSERT_TRUE(canvas) << canvas.error().Message();
  canvas->FillRoundedRect(5, 5, 30, 20, 6, {187, 163, 104, 255});
  const auto b = canvas->Bytes();
  EXPECT_EQ(at(b, 40, 20, 15), (Pixel{187, 163, 104, 255}));
  EXPECT_EQ(at(b, 40, 5, 15), (Pixel{187, 163, 104, 255}));  // straight edge
  EXPECT_EQ(at(b, 40, 4, 15), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(at(b, 40, 5, 5), (Pixel{0, 0, 0, 0}));  // cut by the corner
  // On the corner's arc coverage is partial, and the colour stays the fill
  // colour once the alpha is taken out again.
  const Pixel arc = at(b, 40, 6, 6);
  EXPECT_GT(arc[3], 0);
  EXPECT_LT(arc[3], 255);
  expectNear(arc, {187, 163, 104, arc[3]}, 3);
  // A half-pixel edge is half covered.
  canvas->FillRoundedRect(0.5, 0, 3, 30, 0, {0, 0, 255, 255});
  expectNear(at(canvas->Bytes(), 40, 0, 15), {0, 0, 255, 128}, 1);
}

TEST(Canvas, BlendIsSourceOverWithStraightAlphaAndOpacity) {
  auto canvas = Canvas::Make(8, 8);
  ASSERT_TRUE(canvas);
  const auto blue = solid(8, 8, {0, 0, 255, 255});
  std::copy(blue.begin(), blue.end(), canvas->Pixels().begin());
  // A 3 x 2 source inside a wider array (stride of 5 pixels); the padding
  // must not be drawn.
  std::vector<std::uint8_t> src = solid(5, 2, {0, 255, 0, 255});
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * 5 + x) * 4;
      src[i] = 255, src[i + 1] = 0, src[i + 2] = 0, src[i + 3] = 128;
    }
  }
  auto source = Source::Make(src, 3, 2, 20);
  ASSERT_TRUE(source) << source.error().Message();
  canvas->Blend(*source, 6, 1);  // partly outside: clipped
  canvas->Blend(*source, 1, 5, 128);
  const auto b = canvas->Bytes();
  expectNear(at(b, 8, 6, 1), {128, 0, 127, 255}, 1);
  expectNear(at(b, 8, 7, 2), {128, 0, 127, 255}, 1);
  EXPECT_EQ(at(b, 8, 5, 1), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(at(b, 8, 6, 3), (Pixel{0, 0, 255, 255}));
  // Quarter strength at opacity 128.
  expectNear(at(b, 8, 1, 5), {64, 0, 191, 255}, 1);
  EXPECT_EQ(at(b, 8, 4, 5), (Pixel{0, 0, 255, 255}));  // padding column not drawn
  // Translucent over transparent keeps the straight colour.
  auto clear = Canvas::Make(4, 4);
  ASSERT_TRUE(clear);
  clear->Blend(*source, 0, 0);
  expectNear(at(clear->Bytes(), 4, 1, 1), {255, 0, 0, 128}, 1);
}

TEST(Canvas, WritesToThePixelsReachTheNextDrawingAndDrawingReachesTheBytes) {
  auto canvas = Canvas::Make(4, 1);
  ASSERT_TRUE(canvas);
  auto px = canvas->Pixels();
  px[0] = 10, px[1] = 20, px[2] = 30, px[3] = 255;
  px[12] = 9, px[13] = 9, px[14] = 9, px[15] = 255;
  canvas->FillRoundedRect(3, 0, 1, 1, 0, {1, 2, 3, 255});  // covers pixel 3 only
  const auto b = canvas->Bytes();
  EXPECT_EQ(at(b, 4, 0, 0), (Pixel{10, 20, 30, 255}));
  EXPECT_EQ(at(b, 4, 3, 0), (Pixel{1, 2, 3, 255}));
}

TEST(Canvas, CopyReplacesThePictureEvenAfterUnsyncedWrites) {
  auto canvas = Canvas::Make(4, 2);
  ASSERT_TRUE(canvas);
  auto px = canvas->Pixels();
  std::fill(px.begin(), px.end(), 77);
  const auto red = solid(3, 2, {255, 0, 0, 255});
  auto source = Source::Make(red, 3, 2, 12);
  ASSERT_TRUE(source);
  canvas->Copy(*source);
  const auto b = canvas->Bytes();
  EXPECT_EQ(at(b, 4, 0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(b, 4, 2, 1), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(b, 4, 3, 1), (Pixel{0, 0, 0, 0}));  // beyond the source: cleared
}

TEST(Canvas, BilinearScalingKeepsFlatAreasExactAndInterpolatesEdges) {
  // Left half black, right half white, opaque.
  const int sw = 8, sh = 4;
  std::vector<std::uint8_t> src = solid(sw, sh, {0, 0, 0, 255});
  for (int y = 0; y < sh; ++y) {
    for (int x = sw / 2; x < sw; ++x) {
      for (int c = 0; c < 3; ++c) src[(static_cast<std::size_t>(y) * sw + x) * 4 + c] = 255;
    }
  }
  auto source = Source::Make(src, sw, sh, sw * 4);
  ASSERT_TRUE(source);
  struct Case {
    int w, h;
  };
  for (Case c : {Case{16, 8}, Case{12, 6}, Case{4, 2}, Case{64, 32}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    auto canvas = Canvas::Make(c.w, c.h);
    ASSERT_TRUE(canvas);
    canvas->DrawScaled(*source);
    const auto b = canvas->Bytes();
    int previous = -1;
    for (int x = 0; x < c.w; ++x) {
      for (int y = 0; y < c.h; ++y) {
        const Pixel p = at(b, c.w, x, y);
        ASSERT_EQ(p[3], 255) << "at " << x << ", " << y;  // edges do not fade out
        ASSERT_EQ(p[0], p[2]);
        ASSERT_EQ(p, at(b, c.w, x, 0));  // every row alike
      }
      const int v = at(b, c.w, x, 0)[0];
      EXPECT_GE(v, previous);
      previous = v;
    }
    EXPECT_EQ(at(b, c.w, 0, 0)[0], 0);
    EXPECT_EQ(at(b, c.w, c.w - 1, 0)[0], 255);
  }
  // Doubling puts the step between two mixed pixels.
  auto twice = Canvas::Make(16, 8);
  ASSERT_TRUE(twice);
  twice->DrawScaled(*source);
  const auto b = twice->Bytes();
  EXPECT_EQ(at(b, 16, 6, 0)[0], 0);
  EXPECT_NEAR(at(b, 16, 7, 0)[0], 64, 1);
  EXPECT_NEAR(at(b, 16, 8, 0)[0], 191, 1);
  EXPECT_EQ(at(b, 16, 9, 0)[0], 255);
}

TEST(Canvas, PartialDrawingKeepsBothFormsInStepAcrossMixedOperations) {
  // A grey picture; then, in turn, writes to the bytes and cairo operations
  // on small parts of it. Each form must see the other's changes, also
  // where the parts lie apart.
  auto canvas = Canvas::Make(32, 16);
  ASSERT_TRUE(canvas);
  const auto grey = solid(32, 16, {90, 90, 90, 255});
  auto greySource = Source::Make(grey, 32, 16, 32 * 4);
  ASSERT_TRUE(greySource);
  canvas->Copy(*greySource);
  auto green = Source::Make(solid(2, 2, {0, 255, 0, 255}), 2, 2, 8);
  ASSERT_TRUE(green);
  canvas->Blend(*green, 1, 1);
  auto px = canvas->Pixels({30, 10, 31, 11});  // a write far from the sprite
  px[(10 * 32 + 30) * 4] = 200;
  auto mask = Mask::Make(3, 2);
  ASSERT_TRUE(mask) << mask.error().Message();
  ASSERT_GE(mask->Stride(), 3);
  for (int y = 0; y < 2; ++y) {
    std::uint8_t* row = mask->Row(y);
    row[0] = 255, row[1] = 128, row[2] = 0;
  }
  canvas->FillMask(*mask, 20, 3, {250, 10, 10, 255});
  canvas->FillMask(*mask, {1, 0, 3, 1}, 10, 12, {250, 10, 10, 255});  // its middle, one row
  auto b = canvas->Bytes();
  EXPECT_EQ(at(b, 32, 1, 1), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(at(b, 32, 30, 10), (Pixel{200, 90, 90, 255}));
  EXPECT_EQ(at(b, 32, 20, 4), (Pixel{250, 10, 10, 255}));
  expectNear(at(b, 32, 21, 3), {170, 50, 50, 255}, 1);  // half way
  EXPECT_EQ(at(b, 32, 22, 3), (Pixel{90, 90, 90, 255}));
  expectNear(at(b, 32, 10, 12), {170, 50, 50, 255}, 1);
  EXPECT_EQ(at(b, 32, 11, 12), (Pixel{90, 90, 90, 255}));
  EXPECT_EQ(at(b, 32, 10, 13), (Pixel{90, 90, 90, 255}));
  EXPECT_EQ(at(b, 32, 9, 12), (Pixel{90, 90, 90, 255}));
  // Restoring the sprite's square brings back exactly the grey there, and
  // nothing else moves.
  canvas->CopyRect(*greySource, {0, 0, 4, 4});
  b = canvas->Bytes();
  EXPECT_EQ(at(b, 32, 1, 1), (Pixel{90, 90, 90, 255}));
  EXPECT_EQ(at(b, 32, 30, 10), (Pixel{200, 90, 90, 255}));
  EXPECT_EQ(at(b, 32, 20, 4), (Pixel{250, 10, 10, 255}));
  // And the byte write went into the surface: a translucent blend over it
  // mixes with it, and one beside it leaves it.
  canvas->Blend(*green, 28, 12);
  canvas->Blend(*green, 30, 10, 128);
  EXPECT_EQ(at(canvas->Bytes(), 32, 29, 13), (Pixel{0, 255, 0, 255}));
  expectNear(at(canvas->Bytes(), 32, 30, 10), {100, 172, 45, 255}, 1);
  // Out of the picture: clipped, nothing happens.
  canvas->CopyRect(*greySource, {40, 0, 50, 4});
  canvas->FillMask(*mask, -10, -10, {0, 0, 0, 255});
  EXPECT_EQ(at(canvas->Bytes(), 32, 0, 0), (Pixel{90, 90, 90, 255}));
}

TEST(Source, DrawnAndTakenSourcesHoldWhatWasDrawn) {
  auto src = Source::Drawn(6, 4, [](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 3, 4);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_fill(cr);
  });
  ASSERT_TRUE(src) << src.error().Message();
  EXPECT_EQ(src->Width(), 6);
  auto canvas = Canvas::Make(6, 4);
  ASSERT_TRUE(canvas);
  canvas->Copy(*src);
  EXPECT_EQ(at(canvas->Bytes(), 6, 2, 3), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(canvas->Bytes(), 6, 3, 0), (Pixel{0, 0, 0, 0}));  // started transparent
  EXPECT_FALSE(Source::Drawn(0, 4, [](cairo_t*) {}));
  // A canvas handed on as a source keeps both its drawing and the writes to
  // its bytes.
  auto made = Canvas::Make(6, 4);
  ASSERT_TRUE(made);
  made->FillRoundedRect(0, 0, 2, 4, 0, {0, 0, 255, 255});
  made->Pixels({5, 3, 6, 4})[(3 * 6 + 5) * 4 + 3] = 255;  // opaque black
  const Source taken = std::move(*made).TakeSource();
  EXPECT_EQ(made->Width(), 0);
  ASSERT_EQ(taken.Width(), 6);
  canvas->Copy(taken);
  EXPECT_EQ(at(canvas->Bytes(), 6, 1, 2), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(at(canvas->Bytes(), 6, 5, 3), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(at(canvas->Bytes(), 6, 3, 0), (Pixel{0, 0, 0, 0}));
  EXPECT_TRUE(Union(Rect{}, Rect{1, 2, 3, 4}) == (Rect{1, 2, 3, 4}));
  EXPECT_TRUE(Union(Rect{0, 0, 1, 1}, Rect{5, 5, 6, 7}) == (Rect{0, 0, 6, 7}));
  EXPECT_TRUE(Intersect(Rect{0, 0, 4, 4}, Rect{5, 5, 6, 6}).Empty());
}

TEST(Canvas, InvalidSizesAndLayoutsAreRefused) {
  EXPECT_FALSE(Canvas::Make(0, 5));
  EXPECT_FALSE(Canvas::Make(5, -1));
  const std::vector<std::uint8_t> bytes(4 * 4 * 4 - 1);
  EXPECT_FALSE(Source::Make(bytes, 4, 4, 16));  // one byte short
  EXPECT_FALSE(Source::Make(bytes, 4, 2, 12));  // stride below the row
  EXPECT_TRUE(Source::Make(bytes, 4, 3, 16));
}

}  // namespace
}  // namespace rasterizer
