#include "plugins/bass/quarrion/editor_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "plugins/bass/quarrion/parameters.h"

namespace quarrion::bass {
namespace {

using tessel::plugin::EditorSize;
using Bytes = std::vector<std::uint8_t>;

// The window sizes of the scale factors 1.5, 2 and 3, and one a host
// rounded down at 1.5.
constexpr EditorSize kDesign{editorWidth, editorHeight};
constexpr EditorSize kSizes[] = {{815, 638}, {1086, 850}, {1629, 1275}, {814, 637}};

bassEditorFrame frameOf(std::array<double, editorDialCount> plains) { return snapshotOf(plains); }

std::array<double, editorDialCount> defaults() {
  std::array<double, editorDialCount> v{};
  for (int id = 0; id < editorDialCount; ++id) v[id] = factoryValues[id];
  return v;
}

Bytes composed(const bassEditorFrame& frame, EditorSize size) {
  bassComposer c;
  EXPECT_FALSE(c.compose(frame, bassReleasedCaptions(), size));
  const auto b = c.picture()->Bytes();
  return {b.begin(), b.end()};
}

// Today's way to other sizes: the design picture resampled bilinearly.
Bytes stretched(const Bytes& design, EditorSize size) {
  auto src = rasterizer::Source::Make(design, editorWidth, editorHeight, editorWidth * 4);
  auto out = rasterizer::Canvas::Make(size.Width, size.Height);
  EXPECT_TRUE(src && out);
  out->DrawScaled(*src);
  const auto b = out->Bytes();
  return {b.begin(), b.end()};
}

std::string sizeName(EditorSize s) {
  return std::to_string(s.Width) + " x " + std::to_string(s.Height);
}

TEST(Composer, AtTheDesignSizeThePictureIsRenderPanelsExactlyAlsoAfterPartialRedraws) {
  std::array<double, editorDialCount> plains = defaults();
  bassComposer c;
  auto check = [&] {
    auto want = rasterizer::Canvas::Make(editorWidth, editorHeight);
    ASSERT_TRUE(want);
    bassCaptionRaster raster;
    renderPanel(frameOf(plains), bassReleasedCaptions(), raster, *want);
    ASSERT_FALSE(c.compose(frameOf(plains), bassReleasedCaptions(), kDesign));
    const auto got = c.picture()->Bytes(), expected = want->Bytes();
    ASSERT_TRUE(std::equal(got.begin(), got.end(), expected.begin(), expected.end()));
  };
  check();
  // One dial, two at once, a caption that changes without its frame, and
  // back again.
  plains[kDivider] = 80;
  check();
  plains[kSplitFrequency] = 16, plains[kCompressionMix] = 3;
  check();
  plains[kAttack] = 50.2;
  check();
  plains = defaults();
  check();
}

TEST(Composer, APartialRedrawGivesTheFullPictureAndNamesTheRectanglesItChanged) {
  std::array<double, editorDialCount> before = defaults(), after = defaults();
  after[kDivider] = 80;    // frame and caption
  after[kAttack] = 50.2;   // the caption only ("50.2 µs"), same frame
  after[kBalance] = -100;  // a strip of its own
  for (EditorSize size : {kDesign, kSizes[0], kSizes[1], kSizes[2], kSizes[3]}) {
    SCOPED_TRACE(sizeName(size));
    bassComposer c;
    ASSERT_FALSE(c.compose(frameOf(before), bassReleasedCaptions(), size));
    ASSERT_EQ(c.changed().size(), 1u);
    EXPECT_EQ(c.changed()[0], (rasterizer::Rect{0, 0, size.Width, size.Height}));
    const auto first = c.picture()->Bytes();
    const Bytes old(first.begin(), first.end());

    ASSERT_FALSE(c.compose(frameOf(after), bassReleasedCaptions(), size));
    const auto now = c.picture()->Bytes();
    const Bytes full = composed(frameOf(after), size);
    ASSERT_TRUE(std::equal(now.begin(), now.end(), full.begin(), full.end()));
    // Divide's dial and value, Attack's value, Balance's dial and value.
    const bassPanelScale& g = c.scale();
    const std::vector<rasterizer::Rect> want = {
        g.dial(kDivider), g.value(kDivider), g.value(kAttack), g.dial(kBalance), g.value(kBalance)};
    ASSERT_EQ(std::vector<rasterizer::Rect>(c.changed().begin(), c.changed().end()), want);
    for (int y = 0; y < size.Height; ++y) {
      for (int x = 0; x < size.Width; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * size.Width + x) * 4;
        if (std::equal(&old[i], &old[i] + 4, &now[i])) continue;
        ASSERT_TRUE(std::any_of(
            want.begin(), want.end(),
            [&](rasterizer::Rect r) { return x >= r.X0 && x < r.X1 && y >= r.Y0 && y < r.Y1; }))
            << "changed outside the named rectangles at " << x << ", " << y;
      }
    }
    // The same frame again changes nothing.
    ASSERT_FALSE(c.compose(frameOf(after), bassReleasedCaptions(), size));
    EXPECT_TRUE(c.changed().empty());
  }
}

TEST(Composer, AScaleChangeRedrawsEverythingOnceAndAValueChangeOneDial) {
  std::array<double, editorDialCount> plains = defaults();
  bassComposer c;
  ASSERT_FALSE(c.compose(frameOf(plains), bassReleasedCaptions(), kSizes[1]));
  // Each frame shown is drawn once, also when several dials show it.
  const bassEditorFrame f = frameOf(plains);
  std::set<std::pair<int, int>> shown;
  for (int id = 0; id < editorDialCount; ++id) shown.insert({bassDials[id].strip, f.glyphs[id]});
  ASSERT_LT(shown.size(), 10u);
  const std::uint64_t distinct = shown.size();
  EXPECT_EQ(c.dials().drawn(), distinct);
  EXPECT_EQ(c.dials().pixels(), 128);
  plains[kDivider] = 80;
  ASSERT_FALSE(c.compose(frameOf(plains), bassReleasedCaptions(), kSizes[1]));
  EXPECT_EQ(c.dials().drawn(), distinct + 1);
  EXPECT_EQ(c.changed().size(), 2u);
  // Back to a frame it holds: nothing drawn anew.
  plains[kDivider] = factoryValues[kDivider];
  ASSERT_FALSE(c.compose(frameOf(plains), bassReleasedCaptions(), kSizes[1]));
  EXPECT_EQ(c.dials().drawn(), distinct + 1);
  // Scale 3: everything again, at 192 pixels a dial.
  ASSERT_FALSE(c.compose(frameOf(plains), bassReleasedCaptions(), kSizes[2]));
  EXPECT_EQ(c.dials().drawn(), 2 * distinct + 1);
  EXPECT_EQ(c.dials().pixels(), 192);
  ASSERT_EQ(c.changed().size(), 1u);
  // Reset (the editor closing) gives everything back.
  c.reset();
  EXPECT_EQ(c.picture(), nullptr);
  EXPECT_EQ(c.dials().bytes(), 0u);
  EXPECT_TRUE(c.compose(frameOf(plains), bassReleasedCaptions(), {0, 574}));
}

TEST(DialCache, KeepsTheRecentFramesWithinItsBudget) {
  bassDialCache cache(5 * 64 * 64 * 4);   // five frames of 64 x 64
  EXPECT_EQ(cache.frame(0, 0), nullptr);  // no size yet
  cache.resize(64);
  for (int i = 0; i < 8; ++i) ASSERT_NE(cache.frame(0, i), nullptr);
  EXPECT_EQ(cache.drawn(), 8u);
  EXPECT_EQ(cache.bytes(), 5u * 64 * 64 * 4);
  cache.frame(0, 7);  // kept
  cache.frame(0, 3);  // the oldest kept one
  EXPECT_EQ(cache.drawn(), 8u);
  cache.frame(0, 0);  // gone: drawn again
  EXPECT_EQ(cache.drawn(), 9u);
  // At 64 pixels the drawn frame is the embedded one's drawing, pixel for
  // pixel where it is opaque.
  const rasterizer::Source* drawn = cache.frame(2, 20);
  ASSERT_NE(drawn, nullptr);
  auto canvas = rasterizer::Canvas::Make(64, 64);
  ASSERT_TRUE(canvas);
  canvas->Copy(*drawn);
  const auto got = canvas->Bytes();
  const rgbaImage& embedded = bassEditorArt().dials[2][20];
  int opaque = 0;
  for (std::size_t i = 0; i < got.size(); i += 4) {
    if (embedded.pixels[i + 3] != 255) continue;
    ++opaque;
    ASSERT_TRUE(std::equal(&got[i], &got[i] + 4, &embedded.pixels[i])) << "pixel " << i / 4;
  }
  EXPECT_GT(opaque, 1000);
}

TEST(PanelScale, PartsScaleWithTheWindowOnWholePixelsAndNeverOverlap) {
  for (EditorSize size :
       {kDesign, kSizes[0], kSizes[1], kSizes[2], kSizes[3], EditorSize{272, 144}}) {
    SCOPED_TRACE(sizeName(size));
    const bassPanelScale g = bassPanelScale::Of(size);
    std::vector<rasterizer::Rect> parts;
    for (int id = 0; id < editorDialCount; ++id) {
      const bassDial& d = bassDials[id];
      const rasterizer::Rect r = g.dial(id);
      EXPECT_EQ(r.Width(), static_cast<int>(std::lround(64 * g.s)));
      // Centred where the design centres it, to within half a pixel.
      EXPECT_LE(std::abs((r.X0 + r.X1) / 2.0 - (d.x + 32) * g.sx), 0.5 + 1e-9);
      EXPECT_LE(std::abs((r.Y0 + r.Y1) / 2.0 - (d.y + 32) * g.sy), 0.5 + 1e-9);
      parts.insert(parts.end(), {r, g.title(id), g.value(id)});
      EXPECT_GT(g.titleBaseline(id), g.title(id).Y0);
      EXPECT_LT(g.titleBaseline(id), g.title(id).Y1);
    }
    for (std::size_t a = 0; a < parts.size(); ++a) {
      EXPECT_GE(parts[a].X0, 0);
      EXPECT_LE(parts[a].X1, size.Width);
      for (std::size_t b = a + 1; b < parts.size(); ++b) {
        EXPECT_TRUE(rasterizer::Intersect(parts[a], parts[b]).Empty()) << a << " and " << b;
      }
    }
  }
  // At the design size the parts are the design's own boxes.
  const bassPanelScale one = bassPanelScale::Of(kDesign);
  EXPECT_EQ(one.dial(kThreshold), (rasterizer::Rect{28, 181, 92, 245}));
  EXPECT_EQ(one.title(kCompressionMix), (rasterizer::Rect{424, 152, 529, 175}));
  EXPECT_EQ(one.value(kBalance), (rasterizer::Rect{434, 113, 519, 130}));
}

// --- sharpness ---

double lum(const Bytes& px, int width, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return 0.2126 * px[i] + 0.7152 * px[i + 1] + 0.0722 * px[i + 2];
}

// Where a profile (one sample per device pixel) first climbs through
// `level`, by linear interpolation; NaN when it never does.
double crossing(const std::vector<double>& p, double level) {
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (p[i - 1] < level && p[i] >= level) {
      return static_cast<double>(i - 1) + (level - p[i - 1]) / (p[i] - p[i - 1]);
    }
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// The pixels over which a profile rises from 10 % to 90 % of the step from
// `lo` to `hi`; infinite when it never reaches 90 %.
double rise(const std::vector<double>& p, double lo, double hi) {
  const double a = crossing(p, lo + 0.1 * (hi - lo)), b = crossing(p, lo + 0.9 * (hi - lo));
  if (std::isnan(b)) return std::numeric_limits<double>::infinity();
  return b - a;
}

std::vector<double> row(const Bytes& px, int width, int y, int x0, int x1) {
  std::vector<double> p;
  for (int x = x0; x < x1; ++x) p.push_back(lum(px, width, x, y));
  return p;
}

TEST(Sharpness, AtScaleTwoCaptionAndDialEdgesRiseWithinTwoPixelsUnlikeTheStretch) {
  const EditorSize two = kSizes[1];
  const bassEditorFrame frame = frameOf(defaults());
  const Bytes native = composed(frame, two);
  const Bytes stretch = stretched(composed(frame, kDesign), two);
  const bassPanelScale g = bassPanelScale::Of(two);

  // A caption glyph: the left edge of the D of DIVIDE, across the row half
  // way up its capitals. Its contrast is the field's colour against the
  // captions' brass.
  const int y = g.titleBaseline(kDivider) - 7;
  int edge = g.title(kDivider).X0;
  while (lum(native, two.Width, edge, y) < 100) ++edge;
  const double field = 0.2126 * 57 + 0.7152 * 51 + 0.0722 * 36;
  const double brass = 0.2126 * 187 + 0.7152 * 163 + 0.0722 * 104;
  const std::vector<double> glyph = row(native, two.Width, y, edge - 4, edge + 3);
  const std::vector<double> glyphStretched = row(stretch, two.Width, y, edge - 4, edge + 3);

  // A dial's outline: the knob's bright bevel against its dark skirt, at
  // nine o'clock on Frequency, from 21 to 18 design pixels off the centre.
  // Its contrast is the two sides as the artwork draws them at this size.
  const rasterizer::Rect d = g.dial(kSplitFrequency);
  const int cy = (d.Y0 + d.Y1) / 2, cx = (d.X0 + d.X1) / 2;
  const std::vector<double> bevel = row(native, two.Width, cy, cx - 42, cx - 35);
  const std::vector<double> bevelStretched = row(stretch, two.Width, cy, cx - 42, cx - 35);
  const double dark = *std::min_element(bevel.begin(), bevel.end());
  const double light = *std::max_element(bevel.begin(), bevel.end());
  ASSERT_GT(light - dark, 40);

  // The stretch blurs and never reaches 90 % of these contrasts; measured
  // against its own lower peak it rises more slowly too.
  struct edgeFigures {
    double rise, stretchedRise, stretchedPeak, stretchedOwnRise;
  };
  auto figures = [](const std::vector<double>& sharp, const std::vector<double>& soft, double lo,
                    double hi) {
    const double peak = *std::max_element(soft.begin(), soft.end());
    return edgeFigures{rise(sharp, lo, hi), rise(soft, lo, hi), (peak - lo) / (hi - lo),
                       rise(soft, lo, peak)};
  };
  const edgeFigures g1 = figures(glyph, glyphStretched, field, brass);
  const edgeFigures g2 = figures(bevel, bevelStretched, dark, light);
  for (auto [name, f] : {std::pair{"caption glyph", g1}, std::pair{"dial outline", g2}}) {
    std::printf(
        "scale 2, %s: 10-90 %% rise %.2f device pixels; stretched: %.2f (peaks at %.0f %% of the "
        "contrast; 10-90 %% of its own peak over %.2f pixels)\n",
        name, f.rise, f.stretchedRise, 100 * f.stretchedPeak, f.stretchedOwnRise);
    EXPECT_LE(f.rise, 2.0) << name;
    EXPECT_GT(f.stretchedRise, f.rise + 0.5) << name;
    EXPECT_GT(f.stretchedOwnRise, f.rise + 0.5) << name;
  }
}

TEST(Sharpness, TheScaledPictureIsNotTheStretchedOne) {
  const bassEditorFrame frame = frameOf(defaults());
  const Bytes design = composed(frame, kDesign);
  for (EditorSize size : {kSizes[0], kSizes[1], kSizes[2]}) {
    const Bytes native = composed(frame, size), stretch = stretched(design, size);
    // Over the whole picture, and over the dials and captions alone (the
    // dark field between them is flat in both).
    const bassPanelScale g = bassPanelScale::Of(size);
    std::vector<bool> drawn(static_cast<std::size_t>(size.Width) * size.Height);
    for (int id = 0; id < editorDialCount; ++id) {
      for (rasterizer::Rect r : {g.dial(id), g.title(id), g.value(id)}) {
        for (int y = r.Y0; y < r.Y1; ++y) {
          for (int x = r.X0; x < r.X1; ++x)
            drawn[static_cast<std::size_t>(y) * size.Width + x] = true;
        }
      }
    }
    double sum = 0, drawnSum = 0;
    std::size_t drawnCount = 0;
    for (std::size_t p = 0; p < drawn.size(); ++p) {
      for (std::size_t c = 0; c < 3; ++c) {
        const int d = std::abs(native[4 * p + c] - stretch[4 * p + c]);
        sum += d;
        if (drawn[p]) drawnSum += d, ++drawnCount;
      }
    }
    const double mad = sum / (3.0 * size.Width * size.Height), drawnMad = drawnSum / drawnCount;
    std::printf(
        "%s: mean absolute difference from the stretch %.2f levels, %.2f over the dials "
        "and captions\n",
        sizeName(size).c_str(), mad, drawnMad);
    // Rounding alone would stay below half a level.
    EXPECT_GT(mad, 1.5) << sizeName(size);
    EXPECT_GT(drawnMad, 3.0) << sizeName(size);
  }
}

// --- captions ---

// The value caption of dial `id` as coverage (0 the field, 1 the caption
// colour) in design pixels: at the design size as it is, at scale 2 each
// 2 x 2 block averaged after moving the box by (dx, dy) device pixels.
using coverageMap = std::vector<double>;
coverageMap valueCoverage(const Bytes& px, EditorSize size, int id, int dx = 0, int dy = 0) {
  const double field = 0.2126 * 57 + 0.7152 * 51 + 0.0722 * 36;
  const double brass = 0.2126 * 187 + 0.7152 * 163 + 0.0722 * 104;
  const rasterizer::Rect box = bassPanelScale::Of(size).value(id);
  const int k = size.Width / editorWidth;
  coverageMap out;
  for (int y = 0; y < bassValueBoxH; ++y) {
    for (int x = 0; x < bassValueBoxW; ++x) {
      double sum = 0;
      for (int j = 0; j < k; ++j) {
        for (int i = 0; i < k; ++i) {
          const int u = k * x + i + dx, v = k * y + j + dy;
          if (u < 0 || v < 0 || u >= box.Width() || v >= box.Height()) continue;
          sum += (lum(px, size.Width, box.X0 + u, box.Y0 + v) - field) / (brass - field);
        }
      }
      out.push_back(sum / (k * k));
    }
  }
  return out;
}

TEST(Captions, AtScaleTwoEveryCaptionShowsTheStringItShowsAtScaleOne) {
  struct Case {
    int id;
    double value;
    const char* caption;
  };
  const Case cases[] = {
      {kSplitFrequency, 16, "16 Hz"},
      {kSplitFrequency, 160, "160 Hz"},
      {kSplitFrequency, 70, "70 Hz"},
      {kSplitFrequency, 1500, "1.5 kHz"},
      {kSplitFrequency, 20000, "20 kHz"},
      {kSplitOrder, 3, "6"},
      {kThreshold, -20, "-20dB"},
      {kThreshold, -12.345, "-12.3dB"},
      {kThreshold, 0.001, "0dB"},
      {kRatio, 1000, "1 : oo"},
      {kRatio, 6, "1 : 6"},
      {kRatio, 999.6, "1 : 1000"},
      {kAttack, 50, "50 µs"},
      {kAttack, 1000, "1 ms"},
      {kAttack, 100000, "100 ms"},
      {kRelease, 50, "50 ms"},
      {kRelease, 800, "800 ms"},
      {kRelease, 10000, "10 s"},
      {kRelease, 999.7, "1 s"},
      {kBalance, 0, "0%"},
      {kBalance, -100, "-100%"},
      {kShape, 12.345, "12.3%"},
  };
  // Each case's caption at scale 1 and, brought down to design pixels, at
  // scale 2, placed at the best of a few device-pixel offsets: from
  // different drawings (masks, text hinted at 23 pixels), yet each scale-2
  // caption must look most like its own scale-1 one.
  std::vector<coverageMap> one;
  std::vector<std::vector<coverageMap>> two;
  for (const Case& c : cases) {
    std::array<double, editorDialCount> plains = defaults();
    plains[c.id] = c.value;
    const bassEditorFrame frame = frameOf(plains);
    ASSERT_EQ(frame.captions[c.id], c.caption);
    one.push_back(valueCoverage(composed(frame, kDesign), kDesign, c.id));
    const Bytes scaled = composed(frame, kSizes[1]);
    two.emplace_back();
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        two.back().push_back(valueCoverage(scaled, kSizes[1], c.id, dx, dy));
      }
    }
  }
  auto distance = [](const std::vector<coverageMap>& shifted, const coverageMap& b) {
    double best = std::numeric_limits<double>::infinity();
    for (const coverageMap& a : shifted) {
      double sum = 0;
      for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
      best = std::min(best, sum / static_cast<double>(a.size()));
    }
    return best;
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].caption);
    const double own = distance(two[i], one[i]);
    EXPECT_LT(own, 0.05);
    for (std::size_t j = 0; j < std::size(cases); ++j) {
      if (j == i) continue;
      EXPECT_LT(own, distance(two[i], one[j])) << "looks more like " << cases[j].caption;
    }
  }
}

}  // namespace
}  // namespace quarrion::bass
