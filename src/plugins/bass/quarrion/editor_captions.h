// The editor's caption texts and the faces they are drawn with: titles as
// pre-rendered words, values assembled from pre-rendered characters, all
// coverage masks at four times the screen resolution (editor_layout.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/bass/quarrion/editor_layout.h"
#include "rasterizer/rasterizer.h"

namespace quarrion::bass {

// One mask: 8-bit coverage, rows of `width` bytes, and the pen advance in
// 26.6 fixed point.
struct bassCaptionGlyph {
  int width = 0;
  int height = 0;
  std::int32_t advance = 0;
  std::vector<std::uint8_t> coverage;

  // The alpha-only image queries: bounds (0, 0)-(width, height), a pixel's
  // coverage (0 outside), setting one.
  int Width() const { return width; }
  int Height() const { return height; }
  std::uint8_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
  }
  void Set(int x, int y, std::uint8_t v) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(x)] = v;
    inkX1 = -1;
  }

  // The box of the mask that has any coverage (x0 <= x < x1, y0 <= y < y1),
  // so that drawing can skip the blank margins. trimInk() finds it; until
  // then, and after any Set, it is the whole mask.
  struct box {
    int x0, y0, x1, y1;
  };
  box Ink() const { return inkX1 < 0 ? box{0, 0, width, height} : box{inkX0, inkY0, inkX1, inkY1}; }
  void trimInk();

 private:
  int inkX0 = 0, inkY0 = 0, inkX1 = -1, inkY1 = -1;
};

class bassCaptionRaster;

struct bassCaptionFace {
  int ascent = 0;  // sample row of the masks' top edge
  std::map<char32_t, bassCaptionGlyph> glyphs;
  std::map<std::string, bassCaptionGlyph, std::less<>> runs;

  // Draws `text` centred in the box (x, y, w, h) of an RGBA picture (rows of
  // `stride` bytes): its run when it has one, else glyph by glyph. Characters
  // without a glyph are skipped. `raster` is the scratch coverage buffer; no
  // allocation happens here. Boxes are at most bassMaxCaptionW x
  // bassMaxCaptionH; larger ones are cut to that.
  void draw(bassCaptionRaster& raster, std::span<std::uint8_t> picture, int pictureWidth,
            int pictureHeight, int x, int y, int w, int h, std::string_view text) const;
};

struct bassCaptionFonts {
  bassCaptionFace title;
  bassCaptionFace value;
};

// --- captions at other scales ---

// One piece of text set at a scale: 8-bit coverage over its ink box, which
// is given relative to the pen's start on the baseline, and its advance.
struct bassSetText {
  int x0 = 0, y0 = 0;  // top-left of the ink box
  int width = 0, height = 0;
  double advance = 0;  // pixels
  std::vector<std::uint8_t> coverage;
};

class bassScaledRaster;

// `text` set in `style` at `scale` from the built-in fonts, hinted for the
// scaled size.
bassSetText setCaptionText(std::u32string_view text, const bassCaptionStyle& style, double scale);

// The captions' text set from the built-in fonts at one scale, hinted for
// the scaled size: the ten titles as whole runs, the value characters one
// by one (the same characters as the masks). Built once per scale change;
// drawing allocates nothing.
struct bassScaledFaces {
  double scale = 0;
  std::array<bassSetText, editorDialCount> titles;
  std::array<bassSetText, bassGlyphSet.size()> values;  // in bassGlyphSet order

  // The faces at `scale` (the size of a design pixel in device pixels).
  static bassScaledFaces At(double scale);

  // Draws title `id` or value `text` centred in the box `box` (device
  // pixels) with its baseline on row `baseline`, into `raster`'s mask and
  // then the picture. Characters outside the glyph set are skipped.
  void drawTitle(bassScaledRaster& raster, rasterizer::Canvas& picture, int id,
                 rasterizer::Rect box, int baseline) const;
  void drawValue(bassScaledRaster& raster, rasterizer::Canvas& picture, std::string_view text,
                 rasterizer::Rect box, int baseline) const;
};

// Reads a gzip caption-mask stream: ten title runs, then one glyph per
// character of the glyph set, then nothing. Throws std::runtime_error with
// "invalid Quarrion caption mask dimensions", "unexpected Quarrion caption
// mask data", or the reader's error for a short or corrupt stream.
bassCaptionFonts loadCaptionFonts(std::span<const std::uint8_t> gz);

// The faces of the embedded masks, loaded on the first call (any thread;
// later calls wait for it) and shared read-only by every editor afterwards.
const bassCaptionFonts& bassReleasedCaptions();

// Three significant digits in the general style with an upper-case "E";
// an exponent loses its plus sign and leading zeros and is then padded with
// zeros to `exponentDigits` digits ("1E0003" for 999.6 with 4).
std::string bassGeneral(int exponentDigits, double v);

// The value caption of dial `id` (0 to 9) for a plain value.
std::string dialCaption(int id, double v);

}  // namespace quarrion::bass
