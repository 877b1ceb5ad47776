/*
 * Draws captions centred in their boxes, by two parallel routes. At scale 1, bassCaptionFace::draw
 * assembles masks at four samples per pixel each way and resolve averages them into the picture;
 * at other scales, bassScaledFaces works on a mask with one byte per device pixel and paints
 * through it. Both go in the order clear, place, then resolve or paint, and the scaled raster also
 * needs reserve beforehand. The faces are only read, while the changing state sits in the raster
 * passed in, whose dirty box limits both wiping and mixing.
 */
#include "plugins/bass/quarrion/editor_caption_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/format/utf8.h"

namespace quarrion::bass {

// Wipes what the previous caption left, using its dirty box, before the new size is taken over.
// Negative sizes become 0, so later placements are cut away entirely.
void bassCaptionRaster::clear(int w, int h) {
  for (int sy = dirtyY0_; sy < dirtyY1_; ++sy) {
    std::memset(&samples_[index(dirtyX0_, sy)], 0, static_cast<std::size_t>(dirtyX1_ - dirtyX0_));
  }
  dirtyX0_ = dirtyY0_ = dirtyX1_ = dirtyY1_ = 0;
  w_ = std::clamp(w, 0, bassMaxCaptionW);
  h_ = std::clamp(h, 0, bassMaxCaptionH);
}

void bassCaptionRaster::place(const bassCaptionGlyph& mask, int sx, int sy) {
  const int sw = w_ * bassCaptionSamples, sh = h_ * bassCaptionSamples;
  const bassCaptionGlyph::box ink = mask.Ink();
  // The limits are in mask coordinates: with sx = -5 the first five mask columns are skipped, and
  // with sx = 330 in a box 340 samples wide only columns below 10 remain.
  const int x0 = std::max(ink.x0, -sx), x1 = std::min(ink.x1, sw - sx);
  const int y0 = std::max(ink.y0, -sy), y1 = std::min(ink.y1, sh - sy);
  if (x0 >= x1 || y0 >= y1) return;
  // Zero works as the empty mark because a placed piece always ends at sample 1 or later. Without
  // this case the first union would stretch the box to the origin.
  if (dirtyX1_ == 0) {
    dirtyX0_ = sx + x0, dirtyY0_ = sy + y0, dirtyX1_ = sx + x1, dirtyY1_ = sy + y1;
  } else {
    dirtyX0_ = std::min(dirtyX0_, sx + x0), dirtyY0_ = std::min(dirtyY0_, sy + y0);
    dirtyX1_ = std::max(dirtyX1_, sx + x1), dirtyY1_ = std::max(dirtyY1_, sy + y1);
  }
  const int n = x1 - x0;
  for (int my = y0; my < y1; ++my) {
    const std::uint8_t* src = mask.coverage.data() +
                              static_cast<std::size_t>(my) * static_cast<std::size_t>(mask.width) +
                              static_cast<std::size_t>(x0);
    std::uint8_t* dst = &samples_[index(sx + x0, sy + my)];
    // Maximum keeps overlapping pieces from adding up: samples of 200 and 120 give 200, with no
    // overflow.
    for (int k = 0; k < n; ++k) dst[k] = std::max(dst[k], src[k]);
  }
}

void bassCaptionRaster::resolve(std::span<std::uint8_t> picture, int pictureWidth,
                                int pictureHeight, int x, int y, captionColor color) const {
  if (dirtyX1_ == 0) return;
  constexpr int S = bassCaptionSamples;
  static_assert(S == 4, "the sums below add four samples of a row");
  const int c[3] = {color.r, color.g, color.b};
  // Only the pixels that hold a dirty sample can have any coverage.
  const int col0 = std::max(dirtyX0_ / S, -x),
            col1 = std::min((dirtyX1_ + S - 1) / S, pictureWidth - x);
  // Rounds outward to whole pixels, then cuts to the picture: dirty samples 5 to 17 (end 18) touch
  // rows 1 to 4, and y = -3 skips the first three rows.
  const int row0 = std::max(dirtyY0_ / S, -y),
            row1 = std::min((dirtyY1_ + S - 1) / S, pictureHeight - y);
  std::array<int, bassMaxCaptionW> sums;
  for (int row = row0; row < row1; ++row) {
    for (int col = col0; col < col1; ++col) sums[static_cast<std::size_t>(col)] = 0;
    for (int sy = 0; sy < S; ++sy) {
      const std::uint8_t* s = &samples_[index(0, row * S + sy)];
      for (int col = col0; col < col1; ++col) {
        const std::uint8_t* q = s + col * S;
        sums[static_cast<std::size_t>(col)] += q[0] + q[1] + q[2] + q[3];
      }
    }
    std::uint8_t* line = picture.data() + static_cast<std::size_t>(y + row) * pictureWidth * 4;
    for (int col = col0; col < col1; ++col) {
      // Sixteen full samples sum to 4080 and give exactly 255; sums below 16 truncate to 0 and
      // leave the pixel alone.
      const int alpha = sums[static_cast<std::size_t>(col)] / (S * S);
      if (alpha == 0) continue;
      std::uint8_t* p = line + static_cast<std::size_t>(x + col) * 4;
      for (int k = 0; k < 3; ++k) {
        // The 127 rounds to nearest. With alpha 127, a 57 under a 187 becomes 31172 / 255 = 122,
        // and alpha 255 yields the colour itself.
        p[k] = static_cast<std::uint8_t>(((255 - alpha) * p[k] + alpha * c[k] + 127) / 255);
      }
    }
  }
}

namespace {

// floor(a / b) for b > 0.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void bassCaptionFace::draw(bassCaptionRaster& raster, std::span<std::uint8_t> picture,
                           int pictureWidth, int pictureHeight, int x, int y, int w, int h,
                           std::string_view text) const {
  raster.clear(w, h);
  // Centring must use the width after clear has cut it to the capacity.
  w = raster.BoxW();
  if (auto run = runs.find(text); run != runs.end()) {
    const int advance = run->second.advance / 64;
    // Advances are in 1/64 sample, so 8320 is 130 samples or 32 whole pixels; in a box of 85 the
    // run starts at pixel 26, sample 104. Text wider than the box gets a negative start and is cut
    // at both ends.
    raster.place(run->second, bassCaptionSamples * ((w - advance / 4) / 2), ascent);
  } else {
    // The text's width is the sum of its characters' advances.
    std::int64_t total = 0;
    for (std::string_view rest = text; !rest.empty();) {
      const auto [r, n] = tessel::format::DecodeRune(rest);
      rest.remove_prefix(n);
      // Characters without a glyph add no width here and are skipped again when drawing; the two
      // loops must agree or the text would sit off centre.
      if (auto g = glyphs.find(r); g != glyphs.end()) total += g->second.advance;
    }
    const int advance = static_cast<int>(total / 64);
    std::int64_t pen = static_cast<std::int64_t>(bassCaptionSamples) * ((w - advance / 4) / 2) * 64;
    for (std::string_view rest = text; !rest.empty();) {
      const auto [r, n] = tessel::format::DecodeRune(rest);
      rest.remove_prefix(n);
      auto g = glyphs.find(r);
      if (g == glyphs.end()) continue;
      // Adding 32 rounds to the nearest sample, and floorDiv keeps that true left of the box: a
      // pen of -100 gives -68 / 64, so -2, where plain division would give -1. The pen keeps its
      // fraction, so errors do not build up.
      raster.place(g->second, floorDiv(static_cast<int>(pen + 32), 64), ascent);
      pen += g->second.advance;
    }
  }
  raster.resolve(picture, pictureWidth, pictureHeight, x, y, bassCaptionColor);
}

// --- captions at other scales ---

tessel::Error bassScaledRaster::reserve(int width, int height) {
  // At an unchanged size the old contents and dirty box stay, and the next clear removes them.
  if (mask_.Width() == width && mask_.Height() == height) return {};
  auto mask = rasterizer::Mask::Make(width, height);
  // Returning before any member changes leaves the old mask, box and dirty area matching each
  // other.
  if (!mask) return tessel::Wrap("caption mask", mask.error());
  mask_ = std::move(*mask);
  // The old dirty area says nothing about the new mask. The zero box makes place draw nothing
  // until clear sets a size.
  w_ = h_ = 0;
  dirty_ = {};
  return {};
}

void bassScaledRaster::clear(int w, int h) {
  for (int y = dirty_.Y0; y < dirty_.Y1; ++y) {
    std::memset(mask_.Row(y) + dirty_.X0, 0, static_cast<std::size_t>(dirty_.Width()));
  }
  dirty_ = {};
  w_ = std::clamp(w, 0, mask_.Width());
  h_ = std::clamp(h, 0, mask_.Height());
}

void bassScaledRaster::place(const bassSetText& text, int x, int baseline) {
  // x0 and y0 lead from the pen to the corner of the coverage: pen 10 with x0 = -1 puts the left
  // edge at 9.
  const int left = x + text.x0, top = baseline + text.y0;
  const rasterizer::Rect to =
      rasterizer::Intersect({left, top, left + text.width, top + text.height}, {0, 0, w_, h_});
  if (to.Empty()) return;
  dirty_ = rasterizer::Union(dirty_, to);
  for (int y = to.Y0; y < to.Y1; ++y) {
    const std::uint8_t* src =
        text.coverage.data() +
        static_cast<std::size_t>(y - top) * static_cast<std::size_t>(text.width) +
        static_cast<std::size_t>(to.X0 - left);
    std::uint8_t* dst = mask_.Row(y) + to.X0;
    for (int k = 0; k < to.Width(); ++k) dst[k] = std::max(dst[k], src[k]);
  }
}

void bassScaledRaster::paint(rasterizer::Canvas& picture, int x, int y, captionColor color) {
  if (dirty_.Empty()) return;
  // The mask area and its target are shifted by the same dirty corner, so the box origin still
  // lands on (x, y).
  picture.FillMask(mask_, dirty_, x + dirty_.X0, y + dirty_.Y0, {color.r, color.g, color.b, 255});
}

void bassScaledFaces::drawTitle(bassScaledRaster& raster, rasterizer::Canvas& picture, int id,
                                rasterizer::Rect box, int baseline) const {
  if (id < 0 || id >= editorDialCount) return;
  const bassSetText& t = titles[static_cast<std::size_t>(id)];
  raster.clear(box.Width(), box.Height());
  // The baseline arrives in picture coordinates, like the box, and is made relative to the box
  // top.
  raster.place(t, static_cast<int>(std::lround((box.Width() - t.advance) / 2)), baseline - box.Y0);
  raster.paint(picture, box.X0, box.Y0, bassCaptionColor);
}

void bassScaledFaces::drawValue(bassScaledRaster& raster, rasterizer::Canvas& picture,
                                std::string_view text, rasterizer::Rect box, int baseline) const {
  const auto glyphOf = [this](char32_t c) -> const bassSetText* {
    for (std::size_t i = 0; i < bassGlyphSet.size(); ++i) {
      // values is parallel to bassGlyphSet, so the two must keep the same order and length.
      if (bassGlyphSet[i] == c) return &values[i];
    }
    return nullptr;
  };
  double total = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const auto [r, n] = tessel::format::DecodeRune(rest);
    rest.remove_prefix(n);
    if (const bassSetText* g = glyphOf(r)) total += g->advance;
  }
  raster.clear(box.Width(), box.Height());
  // The start is a whole pixel, but the pen then carries fractions and each glyph is rounded on
  // its own: from 29, advances of 8.4 land on 29, 37 and 46.
  double pen = std::floor((box.Width() - total) / 2);
  for (std::string_view rest = text; !rest.empty();) {
    const auto [r, n] = tessel::format::DecodeRune(rest);
    rest.remove_prefix(n);
    const bassSetText* g = glyphOf(r);
    if (!g) continue;
    raster.place(*g, static_cast<int>(std::lround(pen)), baseline - box.Y0);
    pen += g->advance;
  }
  // Empty text, or text with no known character, leaves the dirty area empty, and paint returns
  // without touching the picture.
  raster.paint(picture, box.X0, box.Y0, bassCaptionColor);
}

}  // namespace quarrion::bass
