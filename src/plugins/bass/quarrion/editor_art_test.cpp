/*
 * Checks the editor's picture in three stages: the embedded PNG strips and the frames decoded from
 * them, the base panel alone, and the panel composed with sprites and captions. Expected positions
 * and colours are written out here as numbers and compared with single pixels, so a change to the
 * panel size, the dial layout or the caption boxes has to be carried into these literals too. The
 * composition test isolates the captions by drawing the same dial frames with and without text and
 * studying only the pixels that differ.
 */
#include "plugins/bass/quarrion/editor_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "plugins/bass/quarrion/parameters.h"

// Declared at global scope, because the same names inside quarrion::bass would refer to different
// variables and fail to link.
extern const unsigned char bassDialPNG[];
extern const std::size_t bassDialPNG_size;
extern const unsigned char bassBalancePNG[];
extern const std::size_t bassBalancePNG_size;
extern const unsigned char bassThresholdPNG[];
extern const std::size_t bassThresholdPNG_size;

namespace quarrion::bass {
namespace {

using Pixel = std::array<int, 4>;

// Nothing checks bounds here, so callers keep x below width and y below the height. With width 64,
// pixel (1, 2) starts at byte (2 * 64 + 1) * 4 = 516.
Pixel at(std::span<const std::uint8_t> px, int width, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

TEST(DialStrips, ArePNGsOfStraightRGBAWithColourSpaceChunks) {
  const std::span<const std::uint8_t> strips[] = {{bassDialPNG, bassDialPNG_size},
                                                  {bassBalancePNG, bassBalancePNG_size},
                                                  {bassThresholdPNG, bassThresholdPNG_size}};
  for (auto png : strips) {
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk (4 length, 4 type, 13 data, 4
    // CRC), so the fixed offsets read below are in range.
    ASSERT_GT(png.size(), 33u);
    auto be32 = [&](std::size_t i) {
      return std::uint32_t{png[i]} << 24 | std::uint32_t{png[i + 1]} << 16 |
             std::uint32_t{png[i + 2]} << 8 | png[i + 3];
    };
    // The frames lie side by side: 65 frames of 64 pixels make 4160.
    EXPECT_EQ(be32(16), 4160u);  // IHDR width, height, depth, colour type
    EXPECT_EQ(be32(20), 64u);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 6);
    std::set<std::string> chunks;
    // A chunk is its data plus 12 bytes of length, type and CRC, so adding 12 + length lands on
    // the next one. The bound keeps the length and type fields readable.
    for (std::size_t i = 8; i + 8 <= png.size(); i += 12 + be32(i)) {
      chunks.insert(std::string(reinterpret_cast<const char*>(&png[i + 4]), 4));
    }
    for (const char* c : {"gAMA", "cHRM", "sRGB", "IDAT", "IEND"})
      EXPECT_TRUE(chunks.count(c)) << c;
    // A tIME chunk stores a modification time, which can make strips with equal pixels differ in
    // their bytes.
    EXPECT_FALSE(chunks.count("tIME"));
  }
}

// The pointer is the brightest spot of a frame.
std::pair<int, int> pointerOf(const rgbaImage& f) {
  int best = -1, bx = 0, by = 0;
  for (int y = 12; y < 52; ++y) {
    for (int x = 12; x < 52; ++x) {
      const double r = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
      // Anything beyond 17 pixels from the centre is skipped, so a bright ring cannot be mistaken
      // for the pointer.
      if (r > 17) continue;  // on the cap only
      const Pixel p = at(f.pixels, 64, x, y);
      const int v = p[0] + p[1] + p[2];
      // The strict comparison keeps the first of equally bright pixels in row order, so the result
      // is repeatable.
      if (v > best) best = v, bx = x, by = y;
    }
  }
  return {bx, by};
}

TEST(DialStrips, FramesSweepClockwiseFromSevenToFiveOClockAndDifferOnlyInTheRing) {
  const editorArt& art = bassEditorArt();
  // Both calls must return the same object, since the art is built once and shared.
  EXPECT_EQ(&art, &bassEditorArt());
  struct Case {
    int frame;
    double clock;  // hours, 12 at the top
  };
  for (int s = 0; s < editorDialStrips; ++s) {
    // The sweep covers ten clock hours in 64 steps, so frame f points at 7 + 10 f / 64; frame 16
    // gives 9.5. Hours run past 12 to keep the angle rising.
    for (Case c : {Case{0, 7}, Case{16, 9.5}, Case{32, 12}, Case{48, 14.5}, Case{64, 17}}) {
      SCOPED_TRACE(testing::Message() << "strip " << s << " frame " << c.frame);
      const rgbaImage& f = art.dials[s][c.frame];
      ASSERT_EQ(f.width, 64);
      ASSERT_EQ(f.pixels.size(), 64u * 64 * 4);
      const auto [x, y] = pointerOf(f);
      const double angle = c.clock * std::numbers::pi / 6;  // clockwise from twelve
      // The pointer's bright spot is expected 12.4 pixels from the centre. For frame 0 the angle
      // is 210 degrees, which gives about (25.8, 42.7): left of and below the centre, as y grows
      // downward.
      EXPECT_NEAR(x + 0.5, 32 + 12.4 * std::sin(angle), 2.0);
      EXPECT_NEAR(y + 0.5, 32 - 12.4 * std::cos(angle), 2.0);
      EXPECT_EQ(at(f.pixels, 64, 0, 0)[3], 0);  // transparent corners
      EXPECT_EQ(at(f.pixels, 64, 63, 0)[3], 0);
      EXPECT_EQ(at(f.pixels, 64, 32, 32)[3], 255);  // opaque knob
    }
  }
  // The knob is the same on every strip; the ring is not.
  for (int frame : {0, 20, 64}) {
    bool ringDiffers = false;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const double r = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
        const Pixel a = at(art.dials[0][frame].pixels, 64, x, y);
        for (int s = 1; s < editorDialStrips; ++s) {
          const Pixel b = at(art.dials[s][frame].pixels, 64, x, y);
          // Inside radius 21 the strips must match exactly; farther out a single differing pixel
          // on either side of the comparison is enough.
          if (r < 21) {
            ASSERT_EQ(a, b) << "strip " << s << " at " << x << ", " << y;
          }
          if (a != b) ringDiffers = true;
        }
      }
    }
    EXPECT_TRUE(ringDiffers) << frame;
  }
}

TEST(BasePanel, TexturedMarginBrassFrameAndDarkField) {
  const std::vector<std::uint8_t> base = basePanel();
  ASSERT_EQ(base.size(), 543u * 425 * 4);
  // Together with the field test at x = 8 this pins the left inner edge of the brass to one exact
  // column.
  EXPECT_EQ(at(base, 543, 7, 212), (Pixel{187, 163, 104, 255}));    // brass, left side
  EXPECT_EQ(at(base, 543, 270, 9), (Pixel{187, 163, 104, 255}));    // brass, top
  EXPECT_EQ(at(base, 543, 270, 415), (Pixel{187, 163, 104, 255}));  // brass, bottom
  EXPECT_EQ(at(base, 543, 8, 212)[0], 57);                          // field starts
  EXPECT_EQ(at(base, 543, 270, 212), (Pixel{57, 51, 36, 255}));
  EXPECT_EQ(at(base, 543, 520, 406), (Pixel{57, 51, 36, 255}));
  EXPECT_NE(at(base, 543, 532, 414), (Pixel{57, 51, 36, 255}));  // cut by the corner
  // The first pixel: s = 1, f = 0.03 / 2^32, h(0) = 0.3 (1 - (424 / 425)^2).
  EXPECT_EQ(at(base, 543, 0, 0), (Pixel{77, 68, 48, 255}));
  // The margin is streaked along its rows and lighter toward the middle
  // rows than at the top.
  auto marginMean = [&](int y) {
    double sum = 0;
    for (int x = 0; x < 543; ++x) sum += at(base, 543, x, y)[0];
    return sum / 543;
  };
  // Row 2 lies wholly in the margin above the frame, but row 212 crosses the field, so the middle
  // value comes from one margin pixel on each side, x = 2 and its mirror 540.
  const double top = marginMean(2), middle = at(base, 543, 2, 212)[0] + at(base, 543, 540, 212)[0];
  EXPECT_GT(middle / 2, top + 10);
  std::set<int> reds;
  // Counting distinct reds along one row shows the texture varies there and is not a flat fill.
  for (int x = 0; x < 543; ++x) reds.insert(at(base, 543, x, 3)[0]);
  EXPECT_GT(reds.size(), 8u);
  // Every pixel is opaque, so sprites and captions blend onto exact colour.
  for (std::size_t i = 3; i < base.size(); i += 4) ASSERT_EQ(base[i], 255);
}

TEST(RenderPanel, SpritesOverTheBaseThenTitlesAndCaptionsInTheirBoxes) {
  const editorArt& art = bassEditorArt();
  std::array<int, editorDialCount> glyphs{};
  // Steps of 7 give each dial its own frame, 0 to 63, so a sprite drawn at the wrong dial would
  // show up.
  for (int id = 0; id < editorDialCount; ++id) glyphs[id] = id * 7;
  auto dials = renderBassDials(glyphs);
  ASSERT_TRUE(dials);
  const auto d = dials->Bytes();
  // Outside every dial square the base shows unchanged; inside, an opaque
  // sprite pixel replaces it exactly.
  EXPECT_EQ(at(d, 543, 110, 75), at(art.base, 543, 110, 75));
  EXPECT_EQ(at(d, 543, 3, 3), at(art.base, 543, 3, 3));
  for (int id = 0; id < editorDialCount; ++id) {
    const bassDial& dial = bassDials[id];
    const Pixel sprite = at(art.dials[dial.strip][glyphs[id]].pixels, 64, 32, 36);
    ASSERT_EQ(sprite[3], 255);
    EXPECT_EQ(at(d, 543, dial.x + 32, dial.y + 36), sprite) << id;
    // A transparent sprite corner leaves the base.
    EXPECT_EQ(at(d, 543, dial.x, dial.y), at(art.base, 543, dial.x, dial.y)) << id;
  }

  std::array<double, editorDialCount> plains{};
  for (int id = 0; id < editorDialCount; ++id) plains[id] = factoryValues[id];
  const bassEditorFrame frame = snapshotOf(plains);
  EXPECT_EQ(frame.captions[0], "70 Hz");
  EXPECT_EQ(frame.glyphs[4], 21);
  auto image = rasterizer::Canvas::Make(editorWidth, editorHeight);
  ASSERT_TRUE(image);
  bassCaptionRaster raster;
  renderPanel(frame, bassReleasedCaptions(), raster, *image);
  // The reference has the same base and sprites but no text, so every difference from it comes
  // from the captions.
  auto plain = renderBassDials(frame.glyphs);
  ASSERT_TRUE(plain);
  const auto withText = image->Bytes();
  const auto without = plain->Bytes();
  // Captions change pixels only inside the twenty boxes, towards brass.
  auto inBox = [](int x, int y) {
    for (int id = 0; id < editorDialCount; ++id) {
      const bassDial& dial = bassDials[id];
      // The title box is centred on the 64-pixel dial: a width of 85 starts 10 pixels left of it,
      // the same span as the value box below.
      const int tw = bassTitleBoxWidth(id), tx = dial.x - (tw - 64) / 2;
      if (x >= tx && x < tx + tw && y >= dial.y - 29 && y < dial.y - 6) return id;
      if (x >= dial.x - 10 && x < dial.x + 75 && y >= dial.y + 70 && y < dial.y + 87) return id;
    }
    return -1;
  };
  std::array<int, editorDialCount> touched{};
  for (int y = 0; y < editorHeight; ++y) {
    for (int x = 0; x < editorWidth; ++x) {
      const Pixel a = at(withText, 543, x, y), b = at(without, 543, x, y);
      if (a == b) continue;
      const int id = inBox(x, y);
      ASSERT_GE(id, 0) << "changed outside the caption boxes at " << x << ", " << y;
      ++touched[id];
      EXPECT_EQ(a[3], 255);
      EXPECT_GE(a[0], b[0]);  // brass is lighter than the field
    }
  }
  // The count joins a dial's title and value pixels; the centring check below is what proves that
  // each of the two was drawn.
  for (int id = 0; id < editorDialCount; ++id) EXPECT_GT(touched[id], 60) << dialTitles[id];
  // Titles and values sit centred over their dials.
  for (int id = 0; id < editorDialCount; ++id) {
    const bassDial& dial = bassDials[id];
    for (auto [top, bottom] :
         {std::pair{dial.y - 29, dial.y - 6}, std::pair{dial.y + 70, dial.y + 87}}) {
      int left = editorWidth, right = -1;
      for (int y = top; y < bottom; ++y) {
        // The scan is 105 columns wide, enough for the widest caption box, so text that drifts
        // sideways is still measured.
        for (int x = dial.x - 20; x < dial.x + 85; ++x) {
          if (at(withText, 543, x, y) != at(without, 543, x, y)) {
            left = std::min(left, x), right = std::max(right, x);
          }
        }
      }
      SCOPED_TRACE(testing::Message() << dialTitles[id] << " rows " << top << ".." << bottom);
      ASSERT_GE(right, left);
      // right is the last changed column, hence the + 1: columns 30 to 33 have their centre at 32.
      // The tolerance allows for whole-pixel placement and uneven letter shapes.
      EXPECT_NEAR((left + right + 1) / 2.0, dial.x + 32, 3.0);
    }
  }
  // Fully covered title pixels take the brass exactly.
  int brass = 0;
  for (int x = 18; x < 103; ++x) {
    // These bounds are the first dial's title box. Equality needs full coverage, since any partial
    // coverage leaves some of the darker field in the mix.
    for (int y = 14; y < 37; ++y) brass += at(withText, 543, x, y) == Pixel{187, 163, 104, 255};
  }
  EXPECT_GT(brass, 20);
  // Composing the same frame again gives the same picture.
  const std::vector<std::uint8_t> first(withText.begin(), withText.end());
  // The raster still holds the last caption of the first pass, so this also catches samples that
  // were not cleared.
  renderPanel(frame, bassReleasedCaptions(), raster, *image);
  const auto again = image->Bytes();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), again.begin()));
}

}  // namespace
}  // namespace quarrion::bass
