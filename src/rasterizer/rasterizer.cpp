/*
 * Draws through cairo onto a canvas whose picture can also be read and written as plain RGBA
 * bytes. The canvas holds it twice, as a premultiplied cairo surface and as straight-alpha bytes,
 * with one stale rectangle for each copy. Drawing goes through draw(), which first carries byte
 * changes into the surface and then marks the touched area of the bytes as stale; Pixels() and
 * Bytes() go the other way through syncBytes(). The two rectangles are therefore never both
 * non-empty. Source and Mask own the surfaces that are drawn from.
 */
#include "rasterizer/rasterizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace rasterizer {
namespace {

// round(v * a / 255) for v, a in 0..255, exactly.
inline std::uint32_t mulDiv255(std::uint32_t v, std::uint32_t a) {
  // Adding t >> 8 turns the division by 256 into one by 255, and 128 rounds to nearest: 200 * 128
  // + 128 = 25728, plus 100 is 25828, and >> 8 gives 100 for 100.39.
  const std::uint32_t t = v * a + 128;
  return (t + (t >> 8)) >> 8;
}

tessel::Error cairoError(const char* what, cairo_status_t status) {
  return tessel::Error::New(std::string(what) + ": " + cairo_status_to_string(status));
}

}  // namespace

// An empty operand is passed over, since its coordinates would otherwise stretch the result.
Rect Union(Rect a, Rect b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.X0, b.X0), std::min(a.Y0, b.Y0), std::max(a.X1, b.X1), std::max(a.Y1, b.Y1)};
}

Rect Intersect(Rect a, Rect b) {
  const Rect r{std::max(a.X0, b.X0), std::max(a.Y0, b.Y0), std::min(a.X1, b.X1),
               std::min(a.Y1, b.Y1)};
  return r.Empty() ? Rect{} : r;
}

namespace {

// Between the byte order R, G, B, A (a little-endian word with R lowest) and
// cairo's A << 24 | R << 16 | G << 8 | B the red and blue bytes trade
// places; the same swap works both ways.
inline std::uint32_t swapRedBlue(std::uint32_t v) {
  return (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
}

// The swap over n words, two at a time.
void swapRedBlue(const std::uint8_t* src, std::uint8_t* dst, int n) {
  int x = 0;
  // The 64-bit masks are the 32-bit ones side by side, so no byte crosses into the neighbouring
  // pixel. With n = 5 two pairs go here and the last pixel below. memcpy allows pointers of any
  // alignment.
  for (; x + 2 <= n; x += 2) {
    std::uint64_t v;
    std::memcpy(&v, src + 4 * x, 8);
    v = (v & 0xFF00FF00FF00FF00u) | (v >> 16 & 0x000000FF000000FFu) |
        (v & 0x000000FF000000FFu) << 16;
    std::memcpy(dst + 4 * x, &v, 8);
  }
  for (; x < n; ++x) {
    std::uint32_t v;
    std::memcpy(&v, src + 4 * x, 4);
    v = swapRedBlue(v);
    std::memcpy(dst + 4 * x, &v, 4);
  }
}

// The word swap reads R as the lowest byte, which holds only on little-endian machines; elsewhere
// the conversions below go pixel by pixel.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

}  // namespace

// Both strides count bytes, the one for the word pointer too, and may exceed width * 4; whatever
// lies beyond width in a row is not touched.
void premultiply(const std::uint8_t* rgba, int width, int height, int stride, std::uint32_t* argb,
                 int argbStride) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = rgba + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint32_t* d = reinterpret_cast<std::uint32_t*>(
        reinterpret_cast<std::uint8_t*>(argb) + static_cast<std::ptrdiff_t>(y) * argbStride);
    // Whole opaque rows (the common case) only change byte order.
    std::uint32_t alphas = 0xFF;
    for (int x = 0; x < width; ++x) alphas &= s[4 * x + 3];
    if (kLittleEndian && alphas == 0xFF) {
      swapRedBlue(s, reinterpret_cast<std::uint8_t*>(d), width);
      continue;
    }
    for (int x = 0; x < width; ++x, s += 4) {
      const std::uint32_t a = s[3];
      std::uint32_t r = s[0], g = s[1], b = s[2];
      if (a != 255) {
        r = mulDiv255(r, a);
        g = mulDiv255(g, a);
        b = mulDiv255(b, a);
      }
      d[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
}

// The inverse of premultiply, but not lossless: 200 at alpha 128 was stored as 100 and comes back
// as (100 * 255 + 64) / 128 = 199.
void unpremultiply(const std::uint32_t* argb, int width, int height, int argbStride,
                   std::uint8_t* rgba, int stride) {
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* s = reinterpret_cast<const std::uint32_t*>(
        reinterpret_cast<const std::uint8_t*>(argb) + static_cast<std::ptrdiff_t>(y) * argbStride);
    std::uint8_t* d = rgba + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint32_t alphas = 0xFF000000u;
    for (int x = 0; x < width; ++x) alphas &= s[x];
    if (kLittleEndian && (alphas & 0xFF000000u) == 0xFF000000u) {
      swapRedBlue(reinterpret_cast<const std::uint8_t*>(s), d, width);
      continue;
    }
    for (int x = 0; x < width; ++x, d += 4) {
      const std::uint32_t p = s[x];
      const std::uint32_t a = p >> 24;
      std::uint32_t r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
      // Alpha 0 has no colour to recover and would divide by zero.
      if (a == 0) {
        r = g = b = 0;
      } else if (a != 255) {
        // A channel above its alpha would leave the byte range: 130 at alpha 128 gives 259, held
        // at 255.
        r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
        g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
        b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
      }
      d[0] = static_cast<std::uint8_t>(r);
      d[1] = static_cast<std::uint8_t>(g);
      d[2] = static_cast<std::uint8_t>(b);
      d[3] = static_cast<std::uint8_t>(a);
    }
  }
}

// --- Source ---

Source::~Source() {
  if (surface_) cairo_surface_destroy(surface_);
}

Source::Source(Source&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

Source& Source::operator=(Source&& other) noexcept {
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
  }
  return *this;
}

tessel::Result<Source> Source::Make(std::span<const std::uint8_t> rgba, int width, int height,
                                    int stride) {
  Source s;
  if (tessel::Error err = s.Update(rgba, width, height, stride)) return tessel::Fail(err);
  return s;
}

// The surface is reused while the size stays the same. A bad layout or a failed allocation returns
// before anything is changed, so the old picture stays usable.
tessel::Error Source::Update(std::span<const std::uint8_t> rgba, int width, int height,
                             int stride) {
  // The last row needs no padding: width 10, height 3 and stride 48 ask for 48 * 2 + 40 = 136
  // bytes, not 144.
  if (width <= 0 || height <= 0 || stride < width * 4 ||
      rgba.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(height - 1) +
                        static_cast<std::size_t>(width) * 4) {
    return tessel::Error::New("source image: invalid layout");
  }
  if (!surface_ || width != width_ || height != height_) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_status_t st = cairo_surface_status(s); st != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return cairoError("source image", st);
    }
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = s;
    width_ = width;
    height_ = height;
  }
  // cairo requires a flush before its pixels are touched directly and mark_dirty afterwards, or it
  // may go on using what it had cached.
  cairo_surface_flush(surface_);
  premultiply(rgba.data(), width, height, stride,
              reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_)),
              cairo_image_surface_get_stride(surface_));
  cairo_surface_mark_dirty(surface_);
  return {};
}

// paint must not keep the context, which is destroyed right after it returns. The status is read
// before that, since cairo records drawing errors in the context.
tessel::Result<Source> Source::Drawn(int width, int height,
                                     const std::function<void(cairo_t*)>& paint) {
  if (width <= 0 || height <= 0)
    return tessel::Fail(tessel::Error::New("source image: invalid size"));
  Source s;
  s.surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_status_t st = cairo_surface_status(s.surface_); st != CAIRO_STATUS_SUCCESS) {
    return tessel::Fail(cairoError("source image", st));
  }
  s.width_ = width;
  s.height_ = height;
  cairo_t* cr = cairo_create(s.surface_);
  paint(cr);
  const cairo_status_t st = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s.surface_);
  if (st != CAIRO_STATUS_SUCCESS) return tessel::Fail(cairoError("source image", st));
  return s;
}

// --- Mask ---

Mask::~Mask() {
  if (surface_) cairo_surface_destroy(surface_);
}

Mask::Mask(Mask&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      stride_(std::exchange(other.stride_, 0)) {}

Mask& Mask::operator=(Mask&& other) noexcept {
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    stride_ = std::exchange(other.stride_, 0);
  }
  return *this;
}

tessel::Result<Mask> Mask::Make(int width, int height) {
  if (width <= 0 || height <= 0) return tessel::Fail(tessel::Error::New("mask: invalid size"));
  Mask m;
  m.surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_status_t st = cairo_surface_status(m.surface_); st != CAIRO_STATUS_SUCCESS) {
    return tessel::Fail(cairoError("mask", st));
  }
  m.width_ = width;
  m.height_ = height;
  m.stride_ = cairo_image_surface_get_stride(m.surface_);
  return m;
}

// y must be a row of the mask. Marking the surface dirty is left to FillMask, so rows may be
// written up to the moment of drawing.
std::uint8_t* Mask::Row(int y) {
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_) + static_cast<std::ptrdiff_t>(y) * stride_;
}

// --- Canvas ---

Canvas::~Canvas() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

Canvas::Canvas(Canvas&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      cr_(std::exchange(other.cr_, nullptr)),
      bytes_(std::move(other.bytes_)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      bytesStale_(std::exchange(other.bytesStale_, {})),
      surfaceStale_(std::exchange(other.surfaceStale_, {})) {}

// Swapping with a temporary leaves the old surface and context to its destructor, and a
// self-assignment gets its own contents back.
Canvas& Canvas::operator=(Canvas&& other) noexcept {
  Canvas moved(std::move(other));
  std::swap(surface_, moved.surface_);
  std::swap(cr_, moved.cr_);
  std::swap(bytes_, moved.bytes_);
  std::swap(width_, moved.width_);
  std::swap(height_, moved.height_);
  std::swap(bytesStale_, moved.bytesStale_);
  std::swap(surfaceStale_, moved.surfaceStale_);
  return *this;
}

tessel::Result<Canvas> Canvas::Make(int width, int height) {
  if (width <= 0 || height <= 0) return tessel::Fail(tessel::Error::New("canvas: invalid size"));
  Canvas c;
  c.surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_status_t st = cairo_surface_status(c.surface_); st != CAIRO_STATUS_SUCCESS) {
    return tessel::Fail(cairoError("canvas", st));
  }
  c.cr_ = cairo_create(c.surface_);
  if (cairo_status_t st = cairo_status(c.cr_); st != CAIRO_STATUS_SUCCESS) {
    return tessel::Fail(cairoError("canvas", st));
  }
  c.width_ = width;
  c.height_ = height;
  // The bytes come when they are first asked for: a canvas that is only
  // drawn on and handed on as a source never needs them.
  return c;
}

// Converts only the stale rectangle. On first use that is the whole picture, as the new bytes hold
// zeros; a canvas without a surface keeps its empty bytes.
void Canvas::syncBytes() {
  if (bytes_.empty() && surface_) {
    bytes_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    bytesStale_ = whole();
  }
  if (bytesStale_.Empty()) return;
  const Rect r = bytesStale_;
  cairo_surface_flush(surface_);
  const int argbStride = cairo_image_surface_get_stride(surface_);
  const auto* argb = reinterpret_cast<const std::uint32_t*>(
      cairo_image_surface_get_data(surface_) + static_cast<std::ptrdiff_t>(r.Y0) * argbStride +
      static_cast<std::ptrdiff_t>(r.X0) * 4);
  std::uint8_t* rgba = bytes_.data() + static_cast<std::size_t>(r.Y0) * Stride() +
                       static_cast<std::size_t>(r.X0) * 4;
  unpremultiply(argb, r.Width(), r.Height(), argbStride, rgba, Stride());
  bytesStale_ = {};
}

// Takes the bytes as changed all over. This lasts until the next draw, which carries them over and
// clears surfaceStale_, so the span must be asked for again before more is written.
std::span<std::uint8_t> Canvas::Pixels() {
  syncBytes();
  surfaceStale_ = whole();
  return bytes_;
}

// Returns the whole picture all the same; r only says where the caller will write, and changes
// outside it need not reach the surface.
std::span<std::uint8_t> Canvas::Pixels(Rect r) {
  syncBytes();
  surfaceStale_ = Union(surfaceStale_, Intersect(r, whole()));
  return bytes_;
}

std::span<const std::uint8_t> Canvas::Bytes() {
  syncBytes();
  return bytes_;
}

// bounds must cover each pixel the caller will touch, as changes outside it are not read back into
// the bytes. Byte changes go into the surface first, or the drawing would land on an old picture.
cairo_t* Canvas::draw(Rect bounds) {
  if (!surfaceStale_.Empty()) {
    const Rect r = surfaceStale_;
    cairo_surface_flush(surface_);
    const int argbStride = cairo_image_surface_get_stride(surface_);
    auto* argb = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                  static_cast<std::ptrdiff_t>(r.Y0) * argbStride +
                                                  static_cast<std::ptrdiff_t>(r.X0) * 4);
    premultiply(bytes_.data() + static_cast<std::size_t>(r.Y0) * Stride() +
                    static_cast<std::size_t>(r.X0) * 4,
                r.Width(), r.Height(), Stride(), argb, argbStride);
    cairo_surface_mark_dirty(surface_);
    surfaceStale_ = {};
  }
  bytesStale_ = Union(bytesStale_, Intersect(bounds, whole()));
  return cr_;
}

// Null means there is nothing to draw. Otherwise the clip holds the caller to bounds until
// endClipped, which keeps the stale rectangle right.
cairo_t* Canvas::beginClipped(Rect bounds) {
  bounds = Intersect(bounds, whole());
  if (!cr_ || bounds.Empty()) return nullptr;
  cairo_t* cr = draw(bounds);
  cairo_save(cr);
  // cairo_save does not cover the path, so one left over would join the rectangle and widen the
  // clip.
  cairo_new_path(cr);
  cairo_rectangle(cr, bounds.X0, bounds.Y0, bounds.Width(), bounds.Height());
  cairo_clip(cr);
  cairo_new_path(cr);
  return cr;
}

// Only for a beginClipped that gave a context: a restore without its save puts the cairo context
// into a lasting error state.
void Canvas::endClipped() {
  if (cr_) cairo_restore(cr_);
}

void Canvas::FillRoundedRect(double x, double y, double w, double h, double r, Color c) {
  if (!cr_ || !(w > 0) || !(h > 0)) return;
  // The pixels the shape can touch, anti-aliasing included.
  const auto lo = [](double v) { return static_cast<int>(std::max(-1e9, std::floor(v))); };
  const auto hi = [](double v) { return static_cast<int>(std::min(1e9, std::ceil(v))); };
  // With x = 2.3 and w = 4.5 the shape ends at 6.8, so X0 = 2 and X1 = 7, which marks columns 2 to
  // 6.
  cairo_t* cr = draw({lo(x), lo(y), hi(x + w), hi(y + h)});
  // A radius over half the shorter side would make the arcs overlap: w = 20, h = 8 and r = 10 give
  // 4, a pill shape.
  r = std::clamp(r, 0.0, std::min(w, h) / 2);
  constexpr double kQuarter = 1.5707963267948966;
  cairo_new_path(cr);
  // Clockwise from the top right corner; cairo adds the straight edges by joining each arc to the
  // end of the one before.
  cairo_arc(cr, x + w - r, y + r, r, -kQuarter, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kQuarter);
  cairo_arc(cr, x + r, y + h - r, r, kQuarter, 2 * kQuarter);
  cairo_arc(cr, x + r, y + r, r, 2 * kQuarter, 3 * kQuarter);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
  cairo_fill(cr);
}

void Canvas::Blend(const Source& src, int x, int y, std::uint8_t opacity) {
  // Opacity 0 leaves before draw(), so nothing is marked stale for a blend that changes nothing.
  if (!cr_ || !src.Surface() || opacity == 0) return;
  cairo_t* cr = draw({x, y, x + src.Width(), y + src.Height()});
  cairo_set_source_surface(cr, src.Surface(), x, y);
  if (opacity == 255) {
    cairo_paint(cr);
  } else {
    cairo_paint_with_alpha(cr, opacity / 255.0);
  }
}

void Canvas::Copy(const Source& src) {
  if (!cr_ || !src.Surface()) return;
  // Nothing of the old picture survives, so the bytes need not be brought
  // over first.
  surfaceStale_ = {};
  cairo_t* cr = draw(whole());
  cairo_save(cr);
  // Replaces rather than blends, alpha included. Beyond a smaller source EXTEND_NONE reads as
  // transparent, so the rest of the canvas is cleared.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, src.Surface(), 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
  cairo_paint(cr);
  cairo_restore(cr);
}

void Canvas::CopyRect(const Source& src, Rect r) {
  r = Intersect(r, whole());
  if (!cr_ || !src.Surface() || r.Empty()) return;
  cairo_t* cr = draw(r);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // The source lies at the canvas's origin, so r names the same place in both. Parts of r beyond
  // the source become transparent.
  cairo_set_source_surface(cr, src.Surface(), 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
  cairo_rectangle(cr, r.X0, r.Y0, r.Width(), r.Height());
  cairo_fill(cr);
  cairo_restore(cr);
}

void Canvas::FillMask(const Mask& mask, int x, int y, Color c) {
  FillMask(mask, {0, 0, mask.Width(), mask.Height()}, x, y, c);
}

void Canvas::FillMask(const Mask& mask, Rect part, int x, int y, Color c) {
  // After this cut x, y is where the corner of the remaining part lands: if part began left of the
  // mask, x is the place of column 0.
  part = Intersect(part, {0, 0, mask.Width(), mask.Height()});
  if (!cr_ || !mask.Surface() || part.Empty()) return;
  const Rect to{x, y, x + part.Width(), y + part.Height()};
  cairo_t* cr = draw(to);
  cairo_surface_mark_dirty(mask.Surface());  // the rows may have been written
  cairo_save(cr);
  cairo_rectangle(cr, to.X0, to.Y0, to.Width(), to.Height());
  cairo_clip(cr);
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
  // The whole mask is placed and the clip hides the rest: with part.X0 = 30 and x = 100 its origin
  // goes to 70, so column 30 falls on 100.
  cairo_mask_surface(cr, mask.Surface(), x - part.X0, y - part.Y0);
  cairo_restore(cr);
}

// Gives the surface away without copying it and leaves the canvas like a moved-from one, on which
// the drawing methods return at once.
Source Canvas::TakeSource() && {
  Source s;
  if (!surface_) return s;
  draw({});  // the bytes' changes into the surface
  cairo_surface_flush(surface_);
  cairo_destroy(std::exchange(cr_, nullptr));
  s.surface_ = std::exchange(surface_, nullptr);
  s.width_ = std::exchange(width_, 0);
  s.height_ = std::exchange(height_, 0);
  bytes_.clear();
  bytesStale_ = surfaceStale_ = {};
  return s;
}

void Canvas::DrawScaled(const Source& src) {
  if (!cr_ || !src.Surface()) return;
  cairo_t* cr = draw(whole());
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // The scale must precede the source, because cairo fixes a pattern to the coordinates in force
  // when it is set. A source 200 wide on a canvas 400 wide gives 2.
  cairo_scale(cr, static_cast<double>(width_) / src.Width(),
              static_cast<double>(height_) / src.Height());
  cairo_set_source_surface(cr, src.Surface(), 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  // Bilinear samples at the border reach beyond the image; PAD repeats its edge pixels there,
  // where transparent ones would fade the rim.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace rasterizer
