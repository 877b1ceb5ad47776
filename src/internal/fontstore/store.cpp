/*
 * Turns text into 8-bit coverage. Metrics and RenderGlyph lock the shared state and go through
 * lookup, which leaves the wanted size active on the face; Draw calls RenderGlyph for each code
 * point and merges the copies into the mask, and Cell draws into a mask of its own and widens it.
 * Draw and Cell take no lock themselves, so other threads may run between two glyphs. The mutex is
 * not recursive: code that holds it must not call these functions.
 */
#include "internal/fontstore/store.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "framework/format/utf8.h"
#include "internal/fontstore/shared.h"

namespace tessel::fontstore {

namespace {

// FreeType keeps pixels per em in 16 bits; larger sizes would wrap.
constexpr double kMaxSize = 65535;

// Under the mutex: the face of (size, bold) with its size object active, or
// null for a size without a face. Throws if the fonts do not parse.
FT_Face lookup(Shared& s, double size, bool bold) {
  // Runs before the size becomes a map key: a NaN compares false with everything and would break
  // the map's ordering.
  if (!std::isfinite(size) || size <= 0 || size > kMaxSize) return nullptr;
  if (!s.opened) {
    // Set before the parse, so a failure is not retried; the stored message is thrown again on
    // later calls.
    s.opened = true;
    auto fonts = Fonts::OpenBuiltIn();
    if (fonts) {
      s.fonts = std::move(*fonts);
    } else {
      s.openError = fonts.error().Message();
    }
  }
  if (!s.fonts) throw std::runtime_error(s.openError);
  FT_Face face = s.fonts->Face(bold);
  // The key is the exact double: 16 and 16.001 get separate entries although both round to 1024
  // units of 1/64 pixel.
  const std::pair<double, bool> key{size, bold};
  if (auto it = s.faces.find(key); it != s.faces.end()) {
    // All sizes of one weight share a single FT_Face, whose active size is whatever the last
    // lookup left there.
    FT_Activate_Size(it->second);
    return face;
  }
  FT_Size created = nullptr;
  if (FT_New_Size(face, &created) != 0) return nullptr;
  // 72 dots per inch: points are pixels. The hinter works at this size.
  const auto height = static_cast<FT_F26Dot6>(std::floor(size * 64 + 0.5));
  // FT_Set_Char_Size changes the active size, so the new one must be activated first, or a size
  // cached under another key would be rescaled. The height is in 1/64 pixel, 12.5 becoming 800,
  // and a width of 0 means the same as the height.
  if (FT_Activate_Size(created) != 0 || FT_Set_Char_Size(face, 0, height, 72, 72) != 0) {
    FT_Done_Size(created);
    return nullptr;
  }
  s.faces.emplace(key, created);
  return face;
}

// The rasterised glyph in the face's slot as a row-major 8-bit copy.
std::vector<uint8_t> copyCoverage(const FT_Bitmap& bm) {
  const int width = static_cast<int>(bm.width), rows = static_cast<int>(bm.rows);
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(rows));
  const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
  for (int y = 0; y < rows; ++y) {
    // A negative pitch stores the rows bottom-up.
    const uint8_t* src =
        bm.buffer + static_cast<ptrdiff_t>(bm.pitch < 0 ? rows - 1 - y : y) * pitch;
    uint8_t* dst = out.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      std::copy(src, src + width, dst);
    } else {
      // One bit per pixel, leftmost in the highest bit: x = 10 tests 0x20 of byte 1.
      for (int x = 0; x < width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    }
  }
  return out;
}

}  // namespace

Shared& shared() {
  // The static reference is initialised once even if threads race to the first call.
  static Shared& s = *new Shared;
  return s;
}

FaceMetrics Metrics(double size, bool bold) {
  Shared& s = shared();
  std::lock_guard lock(s.mu);
  FT_Face face = lookup(s, size, bold);
  if (face == nullptr) return {};
  // These values are in 1/64 pixel; adding 63 before the shift rounds up, so 928 (14.5 pixels)
  // gives 15 and 896 gives 14.
  const FT_Size_Metrics& m = face->size->metrics;
  // FreeType's descender is negative (below the baseline).
  return {static_cast<int>((m.ascender + 63) >> 6), static_cast<int>((-m.descender + 63) >> 6)};
}

Glyph RenderGlyph(char32_t ch, double size, bool bold) {
  Shared& s = shared();
  std::lock_guard lock(s.mu);
  FT_Face face = lookup(s, size, bold);
  if (face == nullptr) return {};
  FT_UInt index = FT_Get_Char_Index(face, ch);
  // Index 0 means that the font has no glyph for the code point.
  if (index == 0) index = FT_Get_Char_Index(face, '?');
  // Full hinting with the font's own instructions; outlines only.
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return {};
  FT_GlyphSlot slot = face->glyph;
  Glyph g;
  // Rounds to the nearest pixel, 992 (15.5) giving 16. Taken before rendering, so a glyph that
  // fails to rasterise still moves the pen.
  g.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) return g;
  // bitmap_top counts upward from the baseline, so it is negated: a top of 12 with 15 rows gives
  // MinY -12 and MaxY 3.
  g.Bounds = {slot->bitmap_left, -slot->bitmap_top, slot->bitmap_left + static_cast<int>(bm.width),
              -slot->bitmap_top + static_cast<int>(bm.rows)};
  // Copied while the lock is held, because the next glyph loaded on this face overwrites the slot.
  if (!g.Bounds.Empty()) g.Coverage = copyCoverage(bm);
  return g;
}

int Draw(std::span<uint8_t> mask, int stride, int rows, int x, int baseline, std::string_view text,
         double size, bool bold) {
  // The clip: the mask's rows that exist in full.
  int64_t clipW = 0, clipH = 0;
  // An 800-byte mask with stride 80 and 24 rows clips at row 10. With a stride or row count that
  // is not positive the clip stays empty, yet the advance is still summed.
  if (stride > 0 && rows > 0) {
    clipW = stride;
    clipH =
        std::min<int64_t>(rows, static_cast<int64_t>(mask.size() / static_cast<size_t>(stride)));
  }
  int64_t pen = x;
  while (!text.empty()) {
    const auto [ch, width] = format::DecodeRune(text);
    text.remove_prefix(width);
    const Glyph g = RenderGlyph(ch, size, bold);
    if (!g.Coverage.empty()) {
      const int64_t gx = pen + g.Bounds.MinX, gy = int64_t{baseline} + g.Bounds.MinY;
      // A glyph 11 wide at gx = -5 is cut to columns 0 to 5, and its source then starts at column
      // 5.
      const int64_t x0 = std::max<int64_t>(gx, 0),
                    x1 = std::min<int64_t>(gx + g.Bounds.Width(), clipW);
      const int64_t y0 = std::max<int64_t>(gy, 0),
                    y1 = std::min<int64_t>(gy + g.Bounds.Height(), clipH);
      for (int64_t y = y0; y < y1; ++y) {
        uint8_t* dst = mask.data() + y * stride + x0;
        const uint8_t* src = g.Coverage.data() + (y - gy) * g.Bounds.Width() + (x0 - gx);
        for (int64_t c = 0; c < x1 - x0; ++c) dst[c] = std::max(dst[c], src[c]);
      }
    }
    pen += g.Advance;
  }
  return static_cast<int>(pen - x);
}

std::vector<uint8_t> Cell(std::string_view text, double size, bool bold, int width, int height,
                          int x, int baseline, int channels) {
  if (width <= 0 || height <= 0 || channels <= 0) return {};
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> mask(pixels);
  Draw(mask, width, height, x, baseline, text, size, bold);
  if (channels == 1) return mask;
  std::vector<uint8_t> out(pixels * static_cast<size_t>(channels));
  for (size_t i = 0; i < pixels; ++i) {
    // With 4 channels, pixel 2 fills bytes 8 to 11.
    std::fill_n(out.begin() + static_cast<ptrdiff_t>(i * static_cast<size_t>(channels)), channels,
                mask[i]);
  }
  return out;
}

}  // namespace tessel::fontstore
