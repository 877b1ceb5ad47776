/*
 * Draws the editor's panel and its dials, both from prepared bitmaps at design size and freshly at
 * other sizes. The fixed-size path decodes the dial strips once into shared art; a snapshot of the
 * plain control values becomes frame numbers and captions, which are then blended and written over
 * a copy of the panel. The scaled path resamples the panel texture and redraws its frame, while a
 * cache draws dial frames on demand and drops the least recently used ones to stay within its
 * budget. The cache has to be given a positive pixel size before it yields frames.
 */
#include "plugins/bass/quarrion/editor_art.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <stdexcept>

#include "plugins/bass/quarrion/editor_dial_drawing.h"

extern const unsigned char bassDialPNG[];
extern const std::size_t bassDialPNG_size;
extern const unsigned char bassBalancePNG[];
extern const std::size_t bassBalancePNG_size;
extern const unsigned char bassThresholdPNG[];
extern const std::size_t bassThresholdPNG_size;

namespace quarrion::bass {
namespace {

// Rounds to nearest with exact halves going to the even neighbour: std::round alone would move
// them away from zero. For 2.5, x / 2 is 1.25, which rounds to 1 and gives 2; 3.5 gives 4.
double halfEven(double x) {
  const double r = std::round(x);
  if (std::fabs(x - std::trunc(x)) == 0.5) return 2 * std::round(x / 2);
  return r;
}

// The clamp comes before the cast because converting an out-of-range double to an 8-bit integer is
// undefined.
std::uint8_t channel(double v) {
  return static_cast<std::uint8_t>(std::clamp(halfEven(v), 0.0, 255.0));
}

// One strip of 65 frames, decoded to straight RGBA.
std::vector<std::uint8_t> decodeStrip(const unsigned char* data, std::size_t size, int strip) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  const std::string what = "decode Quarrion dial strip " + std::to_string(strip) + ": ";
  if (!png_image_begin_read_from_memory(&img, data, size)) {
    throw std::runtime_error(what + img.message);
  }
  // buildArt computes its copy offsets from these constants alone, so a strip of other dimensions
  // must be refused before any pixel is read.
  if (img.width != static_cast<png_uint_32>(editorDialSize * editorDialFrames) ||
      img.height != static_cast<png_uint_32>(editorDialSize)) {
    // The read has begun but will not be finished, so libpng's state has to be released here.
    png_image_free(&img);
    throw std::runtime_error(what + "unexpected size");
  }
  // Beginning the read filled in the file's own format. Overriding it makes libpng convert to four
  // bytes per pixel, and it must precede PNG_IMAGE_SIZE, which depends on the format.
  img.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) {
    const std::string msg = img.message;
    png_image_free(&img);
    throw std::runtime_error(what + msg);
  }
  return pixels;
}

editorArt buildArt() {
  editorArt art;
  art.base = basePanel();
  auto base = rasterizer::Source::Make(art.base, editorWidth, editorHeight, editorWidth * 4);
  if (!base) throw std::runtime_error("prepare Quarrion panel: " + base.error().Message());
  art.baseSource = std::move(*base);
  // The order is the strip number used by bassDial::strip and by the first index of dials and
  // sprites.
  const struct {
    const unsigned char* data;
    std::size_t size;
  } strips[editorDialStrips] = {{bassDialPNG, bassDialPNG_size},
                                {bassBalancePNG, bassBalancePNG_size},
                                {bassThresholdPNG, bassThresholdPNG_size}};
  constexpr int kStripStride = editorDialSize * editorDialFrames * 4;
  constexpr int kRow = editorDialSize * 4;
  for (int s = 0; s < editorDialStrips; ++s) {
    const std::vector<std::uint8_t> strip = decodeStrip(strips[s].data, strips[s].size, s);
    for (int i = 0; i < editorDialFrames; ++i) {
      rgbaImage& frame = art.dials[s][i];
      frame.width = frame.height = editorDialSize;
      frame.pixels.resize(static_cast<std::size_t>(kRow) * editorDialSize);
      for (int y = 0; y < editorDialSize; ++y) {
        // The frames lie side by side in the strip, so a frame is not contiguous there: row y of
        // frame i starts y whole strip rows down and i frame rows along.
        std::memcpy(frame.pixels.data() + static_cast<std::size_t>(y) * kRow,
                    strip.data() + static_cast<std::size_t>(y) * kStripStride +
                        static_cast<std::size_t>(i) * kRow,
                    kRow);
      }
      auto src = rasterizer::Source::Make(frame.pixels, editorDialSize, editorDialSize, kRow);
      if (!src) throw std::runtime_error("prepare Quarrion dial sprite: " + src.error().Message());
      art.sprites[s][i] = std::move(*src);
    }
  }
  return art;
}

}  // namespace

std::vector<std::uint8_t> panelTexture() {
  // Horizontal streaks: a linear congruential sequence smoothed along the
  // rows, darker toward the top and bottom edges.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(editorWidth) * editorHeight * 4);
  // The fixed start makes the texture the same on every call; the unsigned product wraps modulo
  // 2^32 by definition.
  std::uint32_t s = 0;
  double f = 0;
  std::size_t i = 0;
  for (int y = 0; y < editorHeight; ++y) {
    const double v = 2.0 * (y - editorHeight / 2) / editorHeight;
    // Greatest, 0.3, at middle height and falling to about 0 at the edges. With f at its mean of
    // 0.5, red is 77 - 64 * 0.2, or 64, in the middle and 77 - 32 = 45 at the top.
    const double h = (1 - v * v) * 0.3;
    for (int x = 0; x < editorWidth; ++x, i += 4) {
      s = s * 134775813u + 1u;
      // A one-pole smoother with unit gain, so f stays between 0 and 1. It is not reset at a new
      // row.
      f = f * 0.97 + (s * 0.03) * 0x1p-32;
      const double d = f - h;
      px[i] = channel(77 - 64 * d);
      px[i + 1] = channel(68 - 56 * d);
      px[i + 2] = channel(48 - 36 * d);
      px[i + 3] = 255;
    }
  }
  return px;
}

namespace {

// The brass frame and the dark field over the texture, in design units
// scaled by (sx, sy) with the corner radii scaled by r.
void fillFrameAndField(rasterizer::Canvas& canvas, double sx, double sy, double r) {
  canvas.FillRoundedRect(6 * sx, 8 * sy, (editorWidth - 14) * sx, (editorHeight - 16) * sy, 13 * r,
                         {187, 163, 104, 255});
  // Inset by 2 units on every side with a radius smaller by 2, this leaves an even brass rim with
  // concentric corners. It must be drawn second, as it covers the brass.
  canvas.FillRoundedRect(8 * sx, 10 * sy, (editorWidth - 18) * sx, (editorHeight - 20) * sy, 11 * r,
                         {57, 51, 36, 255});
}

}  // namespace

std::vector<std::uint8_t> basePanel() {
  auto canvas = rasterizer::Canvas::Make(editorWidth, editorHeight);
  if (!canvas) throw std::runtime_error("build Quarrion panel: " + canvas.error().Message());
  const std::vector<std::uint8_t> texture = panelTexture();
  std::ranges::copy(texture, canvas->Pixels().begin());
  fillFrameAndField(*canvas, 1, 1, 1);
  const auto bytes = canvas->Bytes();
  return {bytes.begin(), bytes.end()};
}

// Unlike basePanel, this reports failure through its result instead of throwing. A failed texture
// is kept as well, so later calls return the same error.
tessel::Result<rasterizer::Source> basePanelAt(int width, int height) {
  // The texture, made once per process and shared read-only like the rest
  // of the art, and like it never destroyed.
  static const tessel::Result<rasterizer::Source>& texture =
      *new tessel::Result<rasterizer::Source>(
          rasterizer::Source::Make(panelTexture(), editorWidth, editorHeight, editorWidth * 4));
  if (!texture) return tessel::Fail(tessel::Wrap("build Quarrion panel", texture.error()));
  auto canvas = rasterizer::Canvas::Make(width, height);
  if (!canvas) return tessel::Fail(tessel::Wrap("build Quarrion panel", canvas.error()));
  // The texture is noise along the rows; resampled it stays the same
  // material. The edges of the frame are drawn at the window's resolution.
  canvas->DrawScaled(*texture);
  const double sx = static_cast<double>(width) / editorWidth;
  const double sy = static_cast<double>(height) / editorHeight;
  // The smaller scale keeps the corners circular when the window is stretched: at twice the width
  // and unchanged height the outer radius stays 13.
  fillFrameAndField(*canvas, sx, sy, std::min(sx, sy));
  return std::move(*canvas).TakeSource();
}

// Frames drawn for another size are useless, so a change empties every slot; what earlier frame()
// pointers refer to is cleared with them. An unchanged size keeps the cache.
void bassDialCache::resize(int pixels) {
  if (pixels == pixels_) return;
  for (slot& s : slots_) s = {};
  count_ = 0;
  pixels_ = pixels;
}

// Returns a pointer into the cache's own slot, so a later call that evicts the frame, or a resize,
// clears what it points to. Null means no size is set or drawing failed.
const rasterizer::Source* bassDialCache::frame(int strip, int index) {
  if (pixels_ <= 0) return nullptr;
  strip = std::clamp(strip, 0, editorDialStrips - 1);
  index = std::clamp(index, 0, editorDialFrames - 1);
  slot& want = slots_[static_cast<std::size_t>(strip * editorDialFrames + index)];
  // A stamp of 0 marks an empty slot; the clock is incremented before use, so filled slots have
  // nonzero stamps.
  if (want.used != 0) {
    want.used = ++clock_;
    return &want.source;
  }
  // Make room: the least recently used frames go first.
  while (count_ > 0 && (count_ + 1) * frameBytes() > budget_) {
    // The wanted slot is empty here and so cannot be picked. The loop also ends at count 0, so one
    // frame is still drawn when the budget is smaller than a frame.
    slot* oldest = nullptr;
    for (slot& s : slots_) {
      if (s.used != 0 && (!oldest || s.used < oldest->used)) oldest = &s;
    }
    *oldest = {};
    --count_;
  }
  const int n = pixels_;
  const auto ring = static_cast<bassDialRing>(strip);
  // With 65 frames, index 0 is position 0, 32 is 0.5 and 64 is 1.
  const double position = static_cast<double>(index) / (editorDialFrames - 1);
  auto drawn = rasterizer::Source::Drawn(n, n, [&](cairo_t* cr) {
    cairo_scale(cr, n / static_cast<double>(editorDialSize),
                n / static_cast<double>(editorDialSize));
    drawBassDial(cr, ring, position);
  });
  // The slot stays unused after a failure, so the next request tries again.
  if (!drawn) return nullptr;
  ++drawn_;
  want.source = std::move(*drawn);
  want.used = ++clock_;
  ++count_;
  return &want.source;
}

// Built on the first call. If buildArt throws, the exception reaches the caller and the next call
// builds again.
const editorArt& bassEditorArt() {
  // Never destroyed: a host may still show or close the editor from its exit
  // handlers, after the module's static destructors have run.
  static const editorArt& art = *new editorArt(buildArt());
  return art;
}

// The curved exponents are powers of two of single-precision decimals
// (except Frequency's), as the dials were first tuned.
const std::array<bassDial, editorDialCount> bassDials = {{
    {28, 43, 16, 160, 16, std::pow(2.0, -0.25), 0},
    {132, 43, 1, 6, 1, std::pow(2.0, -static_cast<double>(0.4f)), 0},
    {236, 43, 0, 100, 0, 1, 0},
    {340, 43, 0, 100, 0, 1, 0},
    {28, 181, -80, 100, 0, 1, 2},
    {132, 181, 1, 100, 1, std::pow(2.0, -static_cast<double>(1.8f)), 0},
    {236, 181, 10, 100000, 10, std::pow(2.0, -static_cast<double>(2.2f)), 0},
    {340, 181, 20, 800, 20, std::pow(2.0, -static_cast<double>(1.1f)), 0},
    {444, 181, 0, 100, 0, 1, 0},
    {444, 43, -100, 100, 0, 1, 1},
}};

// Maps a plain value to 0..1 of the dial's travel, with out-of-range values held at the ends. For
// the first dial, 70 in 16..160 gives t = 0.375, and the exponent of about 0.841 raises that to
// about 0.438.
double bassDial::position(double plain) const {
  double t = (plain - minimum) / (maximum - minimum);
  if (!(t > 0)) t = 0;  // also NaN
  if (t > 1) t = 1;
  return std::pow(t, exponent);
}

// Continuing that example, 0.438 * 64 is about 28.05, so frame 28 is shown.
int bassDial::glyph(double plain) const {
  return static_cast<int>(halfEven(position(plain) * (editorDialFrames - 1)));
}

bassEditorFrame snapshotOf(const std::array<double, editorDialCount>& plains) {
  bassEditorFrame f;
  for (int id = 0; id < editorDialCount; ++id) {
    f.glyphs[id] = bassDials[id].glyph(plains[id]);
    f.captions[id] = dialCaption(id, plains[id]);
  }
  return f;
}

namespace {

void blendDials(const editorArt& art, const std::array<int, editorDialCount>& glyphs,
                rasterizer::Canvas& image) {
  // Copying the whole panel first erases the previous dials, so an image can be reused from frame
  // to frame.
  image.Copy(art.baseSource);
  for (int id = 0; id < editorDialCount; ++id) {
    const bassDial& d = bassDials[id];
    const int frame = std::clamp(glyphs[id], 0, editorDialFrames - 1);
    image.Blend(art.sprites[d.strip][frame], d.x, d.y);
  }
}

}  // namespace

tessel::Result<rasterizer::Canvas> renderBassDials(const std::array<int, editorDialCount>& glyphs) {
  auto image = rasterizer::Canvas::Make(editorWidth, editorHeight);
  if (!image) return image;
  blendDials(bassEditorArt(), glyphs, *image);
  return image;
}

void renderPanel(const bassEditorFrame& frame, const bassCaptionFonts& fonts,
                 bassCaptionRaster& raster, rasterizer::Canvas& image) {
  // The blending and text positions are in design pixels; an image of another size is left
  // untouched.
  if (image.Width() != editorWidth || image.Height() != editorHeight) return;
  blendDials(bassEditorArt(), frame.glyphs, image);
  std::span<std::uint8_t> px = image.Pixels();
  for (int id = 0; id < editorDialCount; ++id) {
    const bassDial& d = bassDials[id];
    const int tw = bassTitleBoxWidth(id);
    // Centres the title over the dial: a box 20 pixels wider than the dial starts 10 to its left.
    const int tx = d.x - (tw - editorDialSize) / 2;
    fonts.title.draw(raster, px, editorWidth, editorHeight, tx, d.y - 29, tw, bassTitleBoxH,
                     dialTitles[id]);
    fonts.value.draw(raster, px, editorWidth, editorHeight, d.x - 10, d.y + 70, bassValueBoxW,
                     bassValueBoxH, frame.captions[id]);
  }
}

}  // namespace quarrion::bass
