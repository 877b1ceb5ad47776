#include "plugins/bass/quarrion/editor_caption_raster.h"

#include <algorithm>
#include <cstring>

#include "framework/format/utf8.h"

namespace quarrion::bass {

void bassCaptionRaster::clear(int w, int h) {
  w_ = std::clamp(w, 0, bassMaxCaptionW);
  h_ = std::clamp(h, 0, bassMaxCaptionH);
  const int sw = w_ * bassCaptionSamples;
  for (int sy = 0; sy < h_ * bassCaptionSamples; ++sy) {
    std::memset(&samples_[index(0, sy)], 0, static_cast<std::size_t>(sw));
  }
}

void bassCaptionRaster::place(const bassCaptionGlyph& mask, int sx, int sy) {
  const int sw = w_ * bassCaptionSamples, sh = h_ * bassCaptionSamples;
  const int x0 = std::max(0, -sx), x1 = std::min(mask.width, sw - sx);
  const int y0 = std::max(0, -sy), y1 = std::min(mask.height, sh - sy);
  if (x0 >= x1) return;
  for (int my = y0; my < y1; ++my) {
    const std::uint8_t* src =
        mask.coverage.data() + static_cast<std::size_t>(my) * static_cast<std::size_t>(mask.width);
    std::uint8_t* dst = &samples_[index(sx + x0, sy + my)];
    for (int mx = x0; mx < x1; ++mx, ++dst) *dst = std::max(*dst, src[mx]);
  }
}

void bassCaptionRaster::resolve(std::span<std::uint8_t> picture, int pictureWidth,
                                int pictureHeight, int x, int y, captionColor color) const {
  const int c[3] = {color.r, color.g, color.b};
  for (int row = 0; row < h_; ++row) {
    const int py = y + row;
    if (py < 0 || py >= pictureHeight) continue;
    for (int col = 0; col < w_; ++col) {
      const int px = x + col;
      if (px < 0 || px >= pictureWidth) continue;
      int sum = 0;
      for (int sy = 0; sy < bassCaptionSamples; ++sy) {
        const std::uint8_t* s = &samples_[index(col * bassCaptionSamples,
                                                row * bassCaptionSamples + sy)];
        for (int sx = 0; sx < bassCaptionSamples; ++sx) sum += s[sx];
      }
      const int alpha = sum / (bassCaptionSamples * bassCaptionSamples);
      if (alpha == 0) continue;
      std::uint8_t* p = picture.data() + (static_cast<std::size_t>(py) * pictureWidth + px) * 4;
      for (int k = 0; k < 3; ++k) {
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
  w = raster.BoxW();
  if (auto run = runs.find(text); run != runs.end()) {
    const int advance = run->second.advance / 64;
    raster.place(run->second, bassCaptionSamples * ((w - advance / 4) / 2), ascent);
  } else {
    // The text's width is the sum of its characters' advances.
    std::int64_t total = 0;
    for (std::string_view rest = text; !rest.empty();) {
      const auto [r, n] = tessel::format::DecodeRune(rest);
      rest.remove_prefix(n);
      if (auto g = glyphs.find(r); g != glyphs.end()) total += g->second.advance;
    }
    const int advance = static_cast<int>(total / 64);
    std::int64_t pen = static_cast<std::int64_t>(bassCaptionSamples) * ((w - advance / 4) / 2) * 64;
    for (std::string_view rest = text; !rest.empty();) {
      const auto [r, n] = tessel::format::DecodeRune(rest);
      rest.remove_prefix(n);
      auto g = glyphs.find(r);
      if (g == glyphs.end()) continue;
      raster.place(g->second, floorDiv(static_cast<int>(pen + 32), 64), ascent);
      pen += g->second.advance;
    }
  }
  raster.resolve(picture, pictureWidth, pictureHeight, x, y, bassCaptionColor);
}

}  // namespace quarrion::bass
