// The font store: caption text measured, rasterised and drawn from the two
// Liberation Sans faces compiled into the module (Regular and Bold), at any
// pixel size. Faces are cached per (size, bold) for the life of the process;
// glyphs are rasterised again on every call, so callers keep their own glyph
// caches. Every function may be called from any thread: one process-wide
// mutex guards the cache and every use of a face.
//
// The fonts are parsed on first use. Should that fail (a broken build), the
// first use and every later one throw std::runtime_error.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tessel::fontstore {

// An integer rectangle, min inclusive and max exclusive, y growing downward.
struct Rect {
  int MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  int Width() const { return MaxX - MinX; }
  int Height() const { return MaxY - MinY; }
  bool Empty() const { return MaxX <= MinX || MaxY <= MinY; }
  bool operator==(const Rect&) const = default;
};

struct Glyph {
  int Advance = 0;  // whole pixels
  Rect Bounds;      // relative to the pen on the baseline
  // Row-major 8-bit coverage over Bounds; empty when the glyph has no ink.
  std::vector<uint8_t> Coverage;
  bool operator==(const Glyph&) const = default;
};

struct FaceMetrics {
  int Ascent = 0;   // pixels above the baseline, rounded up
  int Descent = 0;  // pixels below the baseline, rounded up
};

// Sizes are in pixels (72 dots per inch, so points equal pixels). A size that
// is not a positive finite number, or that the font library refuses, has no
// face: it measures as zero and renders nothing.
FaceMetrics Metrics(double size, bool bold);

// The glyph of code point `ch` with the pen at (0, 0); a code point the font
// lacks renders as "?".
Glyph RenderGlyph(char32_t ch, double size, bool bold);

// Draws UTF-8 `text` into an 8-bit coverage mask of `rows` rows of `stride`
// bytes, starting with the pen at (x, baseline). Each pixel keeps the larger
// of its old value and the glyph's coverage; whatever falls outside the mask
// (or beyond the end of `mask`) is dropped. Returns the advance of the whole
// text in pixels. Invalid UTF-8 bytes draw as U+FFFD.
int Draw(std::span<uint8_t> mask, int stride, int rows, int x, int baseline, std::string_view text,
         double size, bool bold);

// A width x height caption cell with `text` drawn at (x, baseline), each
// coverage byte repeated `channels` times per pixel. Empty when a dimension
// or `channels` is not positive.
std::vector<uint8_t> Cell(std::string_view text, double size, bool bold, int width, int height,
                          int x, int baseline, int channels);

}  // namespace tessel::fontstore
