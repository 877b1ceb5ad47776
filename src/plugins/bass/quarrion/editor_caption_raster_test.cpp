#include "plugins/bass/quarrion/editor_caption_raster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "plugins/bass/quarrion/editor_allocations_test.h"
#include "plugins/bass/quarrion/editor_art.h"

// Counts operator new while armed, to show that drawing a caption
// allocates nothing. The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> armed{false};
std::atomic<long> allocations{0};
void* counted(std::size_t n) {
  if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

long editortest::countAllocations(bool arm) {
  armed = false;
  const long n = allocations.exchange(0);
  armed = arm;
  return arm ? 0 : n;
}

namespace quarrion::bass {
namespace {

constexpr captionColor kC = bassCaptionColor;

bassCaptionGlyph mask(int advance, int width, int height, std::uint8_t value) {
  bassCaptionGlyph g;
  g.width = width;
  g.height = height;
  g.advance = advance * 64;
  g.coverage.assign(static_cast<std::size_t>(width) * height, value);
  return g;
}

// A grey RGBA picture with a distinct alpha, so that changed channels show.
struct picture {
  int w, h;
  std::vector<std::uint8_t> px;
  picture(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_) * h_ * 4, 100) {
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 200;
  }
  std::array<int, 4> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
  }
  // Columns of row y whose colour changed.
  std::vector<int> changed(int y) const {
    std::vector<int> cols;
    for (int x = 0; x < w; ++x) {
      if (at(x, y)[0] != 100) cols.push_back(x);
    }
    return cols;
  }
};

std::array<int, 4> mixed(int alpha, int old = 100) {
  auto m = [&](int c) { return ((255 - alpha) * old + alpha * c + 127) / 255; };
  return {m(kC.r), m(kC.g), m(kC.b), 200};
}

TEST(CaptionDraw, GlyphsAreCentredByTheirAdvancesAndMissingCharactersSkipped) {
  bassCaptionFace face;
  face.glyphs[U'a'] = mask(8, 4, 16, 255);
  face.glyphs[U'b'] = mask(6, 4, 16, 255);
  face.glyphs[U'µ'] = mask(4, 4, 16, 255);
  bassCaptionRaster raster;
  // Box 10 x 4 at (5, 2); "ab" advances 14 samples, 14 / 4 = 3 pixels, so
  // the pen starts at 4 * ((10 - 3) / 2) = 12 samples: pixel 3 of the box.
  for (const char* text : {"ab", "a?b",
                           "?a\xff"
                           "b"}) {
    SCOPED_TRACE(text);
    picture p(20, 8);
    face.draw(raster, p.px, p.w, p.h, 5, 2, 10, 4, text);
    for (int y = 2; y < 6; ++y) EXPECT_EQ(p.changed(y), (std::vector<int>{5 + 3, 5 + 5}));
    EXPECT_EQ(p.at(8, 2), mixed(255));
    EXPECT_TRUE(p.changed(1).empty());
    EXPECT_TRUE(p.changed(6).empty());
  }
  // A two-byte character is found by its code point: "µ" advances 4, so
  // it starts at 4 * ((10 - 1) / 2) = 16 samples.
  picture p(20, 8);
  face.draw(raster, p.px, p.w, p.h, 0, 0, 10, 4, "µ");
  EXPECT_EQ(p.changed(0), (std::vector<int>{4}));
}

TEST(CaptionDraw, OverlappingMasksCombineByMaximumAndCoverageIsAveraged) {
  bassCaptionFace face;
  // Advance 2 with width 4: each mask overlaps the next by two samples.
  face.glyphs[U'x'] = mask(2, 4, 4, 100);
  bassCaptionRaster raster;
  picture p(8, 2);
  face.draw(raster, p.px, p.w, p.h, 0, 0, 8, 1, "xxxx");
  // Advances 8 samples: start at 4 * ((8 - 2) / 2) = 12; the masks cover
  // samples 12..21 at 100 each (added they would read 200 where they meet).
  EXPECT_EQ(p.at(3, 0), mixed(100));
  EXPECT_EQ(p.at(4, 0), mixed(100));
  EXPECT_EQ(p.at(5, 0), mixed(100 * 2 / 4));  // samples 20, 21 of 20..23
  EXPECT_EQ(p.at(2, 0), (std::array<int, 4>{100, 100, 100, 200}));
  // Coverage one below a full 4 x 4 block: 255 * 15 / 16 = 239.
  bassCaptionFace partial;
  bassCaptionGlyph g = mask(4, 4, 4, 255);
  g.Set(3, 3, 0);
  partial.glyphs[U'y'] = g;
  picture q(1, 1);
  partial.draw(raster, q.px, q.w, q.h, 0, 0, 1, 1, "y");
  EXPECT_EQ(q.at(0, 0), mixed(239));
}

TEST(CaptionDraw, ARunIsPreferredAndCutToItsBox) {
  bassCaptionFace face;
  face.glyphs[U'a'] = mask(40, 44, 8, 255);
  // A 60-sample run whose advance fills the 10-pixel box: it starts at 0
  // and its last 20 samples fall outside the box.
  face.runs["a"] = mask(40, 60, 8, 128);
  bassCaptionRaster raster;
  picture p(30, 4);
  face.draw(raster, p.px, p.w, p.h, 2, 1, 10, 1, "a");
  std::vector<int> want;
  for (int x = 2; x < 12; ++x) want.push_back(x);
  EXPECT_EQ(p.changed(1), want);
  EXPECT_EQ(p.at(2, 1), mixed(128));
  EXPECT_TRUE(p.changed(2).empty());  // rows below the box stay as they were
  // Boxes and masks that reach past the picture are cut at its edges.
  picture small(4, 1);
  face.draw(raster, small.px, small.w, small.h, -3, 0, 10, 4, "a");
  EXPECT_EQ(small.changed(0).size(), 4u);
}

TEST(CaptionDraw, TrimmingBlankMarginsChangesNothingDrawn) {
  bassCaptionGlyph g = mask(9, 12, 12, 0);
  for (int y = 3; y < 9; ++y) {
    for (int x = 2; x < 11; ++x) g.Set(x, y, static_cast<std::uint8_t>(20 * x + y));
  }
  bassCaptionGlyph trimmed = g;
  trimmed.trimInk();
  const auto ink = trimmed.Ink();
  EXPECT_EQ((std::array<int, 4>{ink.x0, ink.y0, ink.x1, ink.y1}),
            (std::array<int, 4>{2, 3, 11, 9}));
  EXPECT_EQ(g.Ink().x1, 12);
  bassCaptionRaster raster;
  for (const char* text : {"g", "gg", "ggg"}) {
    SCOPED_TRACE(text);
    bassCaptionFace whole, trim;
    whole.glyphs[U'g'] = g;
    trim.glyphs[U'g'] = trimmed;
    picture a(12, 6), b(12, 6);
    whole.draw(raster, a.px, a.w, a.h, 1, 1, 8, 4, text);
    trim.draw(raster, b.px, b.w, b.h, 1, 1, 8, 4, text);
    EXPECT_EQ(a.px, b.px);
    EXPECT_NE(a.changed(2), std::vector<int>{});
  }
  // A blank glyph has an empty box and draws nothing.
  bassCaptionGlyph blank = mask(4, 8, 8, 0);
  blank.trimInk();
  EXPECT_EQ(blank.Ink().x1, 0);
}

TEST(CaptionDraw, DrawingTheEmbeddedCaptionsAllocatesNothing) {
  const bassCaptionFonts& fonts = bassReleasedCaptions();
  bassCaptionRaster raster;
  picture p(editorWidth, editorHeight);
  const std::string caption = dialCaption(6, 50);
  editortest::countAllocations(true);
  fonts.title.draw(raster, p.px, p.w, p.h, 424, 152, 105, 23, "Compression");
  fonts.value.draw(raster, p.px, p.w, p.h, 18, 113, 85, 17, caption);
  fonts.value.draw(raster, p.px, p.w, p.h, 18, 113, 85, 17, "1 : 1E0003");
  EXPECT_EQ(editortest::countAllocations(false), 0);
  EXPECT_FALSE(p.changed(113 + 8).empty());
}

}  // namespace
}  // namespace quarrion::bass
