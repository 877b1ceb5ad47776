#include "internal/fontstore/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "internal/fontstore/fonts.h"

namespace tessel::fontstore {
namespace {

constexpr double kSize = 16;

// A mask of w x h bytes, every byte `fill`.
struct Mask {
  int w, h;
  std::vector<uint8_t> px;
  Mask(int w, int h, uint8_t fill = 0) : w(w), h(h), px(static_cast<size_t>(w * h), fill) {}
  uint8_t at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
  int draw(int x, int baseline, std::string_view text, bool bold = false) {
    return Draw(px, w, h, x, baseline, text, kSize, bold);
  }
  int ink() const {
    return static_cast<int>(std::count_if(px.begin(), px.end(), [](uint8_t v) { return v; }));
  }
};

// The coverage of `g` drawn with the pen at (pen, baseline), 0 off the glyph.
uint8_t coverageAt(const Glyph& g, int pen, int baseline, int x, int y) {
  const int gx = x - pen - g.Bounds.MinX, gy = y - baseline - g.Bounds.MinY;
  if (gx < 0 || gy < 0 || gx >= g.Bounds.Width() || gy >= g.Bounds.Height()) return 0;
  return g.Coverage[static_cast<size_t>(gy * g.Bounds.Width() + gx)];
}

TEST(FontStore, GlyphsHaveInkAdvancesAndBoundsOfTheirFaceAndSize) {
  const Glyph w = RenderGlyph('W', kSize, false);
  ASSERT_FALSE(w.Bounds.Empty());
  EXPECT_EQ(w.Coverage.size(), static_cast<size_t>(w.Bounds.Width() * w.Bounds.Height()));
  EXPECT_LT(w.Bounds.MinY, 0) << "ink above the baseline has negative y";
  EXPECT_EQ(*std::max_element(w.Coverage.begin(), w.Coverage.end()), 255);
  EXPECT_EQ(w.Advance, 15);  // 0.944 em at 16 px, hinted

  // Bold is the other font, and each size its own face.
  EXPECT_FALSE(RenderGlyph('W', kSize, true).Coverage.empty());
  EXPECT_NE(RenderGlyph('W', kSize, true), w);
  EXPECT_NEAR(RenderGlyph('W', 2 * kSize, false).Advance, 2 * w.Advance, 1);
  EXPECT_EQ(RenderGlyph('W', kSize, false), w) << "a cached face renders as the new one did";

  const Glyph space = RenderGlyph(' ', kSize, false);
  EXPECT_TRUE(space.Coverage.empty());
  EXPECT_GT(space.Advance, 0);

  const FaceMetrics m = Metrics(kSize, false);
  EXPECT_EQ(m.Ascent, 15);  // 0.905 em, rounded up
  EXPECT_EQ(m.Descent, 4);  // 0.212 em, rounded up
}

TEST(FontStore, SizesWithoutAFaceRenderNothing) {
  for (double size : {0.0, -3.0, std::nan(""), 1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(RenderGlyph('W', size, false), Glyph{});
    EXPECT_EQ(Metrics(size, true).Ascent, 0);
    Mask m(8, 8);
    EXPECT_EQ(Draw(m.px, m.w, m.h, 0, 6, "W", size, false), 0);
    EXPECT_EQ(m.ink(), 0);
  }
}

TEST(FontStore, MissingCodePointsRenderAsTheQuestionMark) {
  const Glyph question = RenderGlyph('?', kSize, false);
  ASSERT_FALSE(question.Coverage.empty());
  for (char32_t ch : {char32_t{0x4E00}, char32_t{0x10FFFD}, char32_t{0x110000}}) {
    EXPECT_EQ(RenderGlyph(ch, kSize, false), question) << std::hex << uint32_t(ch);
  }
  Mask a(40, 24), b(40, 24);
  EXPECT_EQ(a.draw(2, 18, "\xE4\xB8\x80"), question.Advance);  // U+4E00
  b.draw(2, 18, "?");
  EXPECT_EQ(a.px, b.px);
  // A byte that is not UTF-8 draws as U+FFFD (whatever the font makes of it).
  Mask c(40, 24), d(40, 24);
  EXPECT_EQ(c.draw(2, 18, "\xFF"), d.draw(2, 18, "\xEF\xBF\xBD"));
  EXPECT_EQ(c.px, d.px);
}

TEST(FontStore, DrawKeepsTheLargerValueOfEveryPixel) {
  // Two glyphs drawn over each other and over existing values: each pixel is
  // the maximum of all three, never their sum.
  const Glyph o = RenderGlyph('O', kSize, false);
  const uint8_t kOld = 100;
  Mask m(40, 24, kOld);
  EXPECT_EQ(m.draw(4, 18, "O"), o.Advance);
  EXPECT_EQ(m.draw(7, 18, "O"), o.Advance);
  int above = 0;
  for (int y = 0; y < m.h; ++y) {
    for (int x = 0; x < m.w; ++x) {
      const uint8_t want = std::max({kOld, coverageAt(o, 4, 18, x, y), coverageAt(o, 7, 18, x, y)});
      ASSERT_EQ(m.at(x, y), want) << x << "," << y;
      above += want > kOld;
    }
  }
  EXPECT_GT(above, 20);

  // Empty text draws nothing and advances nothing.
  Mask before = m;
  EXPECT_EQ(m.draw(4, 18, ""), 0);
  EXPECT_EQ(m.px, before.px);
}

TEST(FontStore, DrawClipsAtEveryEdgeAndReturnsTheFullAdvance) {
  const std::string text = "Hello";
  Mask wide(80, 24);
  const int advance = wide.draw(5, 18, text);

  // Started 5 pixels left of the mask: the visible rest, shifted.
  Mask left(80, 24);
  EXPECT_EQ(left.draw(-5, 18, text), advance);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 70; ++x) ASSERT_EQ(left.at(x, y), wide.at(x + 10, y)) << x << "," << y;
  }

  // Past the right edge nothing wraps into the next row's first columns.
  Mask right(20, 24);
  EXPECT_EQ(right.draw(14, 18, text), advance);
  int wrapped = 0;
  for (int y = 0; y < 24; ++y) wrapped += right.at(0, y) + right.at(1, y);
  EXPECT_EQ(wrapped, 0);
  EXPECT_GT(right.ink(), 0);

  // Above the top and past the bottom: the rows that exist, no others.
  Mask top(80, 24), bottom(80, 15);
  EXPECT_EQ(top.draw(5, 10, text), advance);
  EXPECT_EQ(bottom.draw(5, 18, text), advance);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 80; ++x) {
      ASSERT_EQ(top.at(x, y), y + 8 < 24 ? wide.at(x, y + 8) : 0) << x << "," << y;
      if (y < 15) {
        ASSERT_EQ(bottom.at(x, y), wide.at(x, y)) << x << "," << y;
      }
    }
  }

  // A buffer shorter than stride x rows is written only where it exists
  // (the sanitizer tree catches a write past it).
  std::vector<uint8_t> small(80 * 10);
  EXPECT_EQ(Draw(small, 80, 24, 5, 18, text, kSize, false), advance);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 80; ++x) ASSERT_EQ(small[static_cast<size_t>(y * 80 + x)], wide.at(x, y));
  }
}

TEST(FontStore, CellRepeatsEachCoverageByteOverItsChannels) {
  Mask m(30, 20);
  m.draw(3, 15, "Ab", true);
  EXPECT_EQ(Cell("Ab", kSize, true, 30, 20, 3, 15, 1), m.px);
  const std::vector<uint8_t> rgba = Cell("Ab", kSize, true, 30, 20, 3, 15, 4);
  ASSERT_EQ(rgba.size(), m.px.size() * 4);
  for (size_t i = 0; i < m.px.size(); ++i) {
    for (size_t c = 0; c < 4; ++c) ASSERT_EQ(rgba[i * 4 + c], m.px[i]) << i;
  }
  EXPECT_TRUE(Cell("Ab", kSize, true, 0, 20, 3, 15, 4).empty());
  EXPECT_TRUE(Cell("Ab", kSize, true, 30, 20, 3, 15, 0).empty());
}

TEST(FontStore, ThreadsShareTheFacesAndDrawAsOneThreadDoes) {
  // Fresh sizes, so that the threads also race to create the faces.
  auto drawAll = [](double size) {
    std::string text;
    for (char c = 'A'; c <= 'Z'; ++c) text += c;
    std::vector<uint8_t> mask(400 * 40);
    Draw(mask, 400, 40, 1, 30, text, size, size > 13);
    return mask;
  };
  std::vector<std::vector<uint8_t>> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = drawAll(11.5 + static_cast<double>(i % 4)); });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], drawAll(11.5 + static_cast<double>(i % 4))) << i;
  }
}

TEST(FontStore, FontsThatDoNotParseAreReportedWithTheirName) {
  const std::vector<uint8_t> junk(64, 0x5A);
  const std::vector<uint8_t> ok(64, 0);
  auto opened = Fonts::Open(junk, ok);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().Message().rfind("fontstore: parse Liberation Sans Regular: ", 0), 0u)
      << opened.error().Message();
}

}  // namespace
}  // namespace tessel::fontstore
