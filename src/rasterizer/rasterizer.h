// A thin layer over cairo image surfaces for composing the editor's panel.
//
// The editor works in straight-alpha R, G, B, A bytes; cairo draws into
// premultiplied, native-endian ARGB32 words. A Canvas keeps both forms and
// converts lazily: only when a cairo operation follows a change of the bytes,
// or a read of the bytes follows a cairo operation. Both conversions keep
// opaque pixels exact.
//
// A canvas remembers which rectangle each form lacks, so that drawing into a
// small part of a large picture converts only that part.
//
// Everything here runs on the thread that owns the canvas (the host's
// user-interface thread for the editor); no state is shared between canvases.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "framework/errors/error.h"

namespace rasterizer {

// A straight-alpha colour.
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A pixel rectangle, min inclusive and max exclusive.
struct Rect {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Empty() const { return X1 <= X0 || Y1 <= Y0; }
  int Width() const { return X1 - X0; }
  int Height() const { return Y1 - Y0; }
  bool operator==(const Rect&) const = default;
};

// The smallest rectangle holding both (an empty one holds nothing).
Rect Union(Rect a, Rect b);
Rect Intersect(Rect a, Rect b);

// Straight RGBA rows (`stride` bytes apart, 4 bytes per pixel) into
// premultiplied ARGB32 words, and back. Premultiplying rounds to nearest;
// unpremultiplying rounds to nearest and clamps; alpha 255 is copied exactly
// both ways, alpha 0 reads back as transparent black.
void premultiply(const std::uint8_t* rgba, int width, int height, int stride, std::uint32_t* argb,
                 int argbStride);
void unpremultiply(const std::uint32_t* argb, int width, int height, int argbStride,
                   std::uint8_t* rgba, int stride);

// An existing RGBA byte array used as a source image. The bytes are copied
// into cairo's form when the source is made (and again on Update), so the
// array need not outlive it.
class Source {
 public:
  // Empty source (0 x 0); Update or Make give it pixels.
  Source() = default;
  ~Source();
  Source(Source&& other) noexcept;
  Source& operator=(Source&& other) noexcept;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Wraps `width` x `height` pixels of `rgba`, rows `stride` bytes apart.
  static tessel::Result<Source> Make(std::span<const std::uint8_t> rgba, int width, int height,
                                     int stride);
  // Refills the source from new bytes of the same layout; reuses the surface
  // when the size is unchanged, so a steady caller allocates nothing.
  tessel::Error Update(std::span<const std::uint8_t> rgba, int width, int height, int stride);
  // A `width` x `height` source drawn by `paint` with cairo, starting from
  // transparent, in device pixels.
  static tessel::Result<Source> Drawn(int width, int height,
                                      const std::function<void(cairo_t*)>& paint);

  int Width() const { return width_; }
  int Height() const { return height_; }
  cairo_surface_t* Surface() const { return surface_; }

 private:
  friend class Canvas;
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// An 8-bit coverage mask (cairo's A8), for painting a colour through it.
class Mask {
 public:
  Mask() = default;
  ~Mask();
  Mask(Mask&& other) noexcept;
  Mask& operator=(Mask&& other) noexcept;
  Mask(const Mask&) = delete;
  Mask& operator=(const Mask&) = delete;

  // A clear mask of `width` x `height`.
  static tessel::Result<Mask> Make(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Rows of Stride() bytes (at least Width()), one coverage byte per pixel.
  // Writes are seen by the next FillMask.
  std::uint8_t* Row(int y);
  int Stride() const { return stride_; }
  cairo_surface_t* Surface() const { return surface_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
};

// A drawing context over a new W x H picture, transparent black at first.
class Canvas {
 public:
  Canvas() = default;
  ~Canvas();
  Canvas(Canvas&& other) noexcept;
  Canvas& operator=(Canvas&& other) noexcept;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Fails when cairo cannot make a surface of that size (or it is not
  // positive).
  static tessel::Result<Canvas> Make(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return width_ * 4; }

  // The picture as straight RGBA bytes, rows of 4 x width bytes; the span
  // stays valid as long as the canvas. Writes made through Pixels() are seen
  // by the next drawing operation; after drawing, ask for Pixels() again
  // before writing more. Bytes() only reads.
  std::span<std::uint8_t> Pixels();
  std::span<const std::uint8_t> Bytes();
  // Pixels() for a caller that writes only inside `r`: only that part is
  // brought over to the surface before the next drawing.
  std::span<std::uint8_t> Pixels(Rect r);

  // Fills the rounded rectangle (x, y, w, h, corner radius r) with a solid
  // colour, anti-aliased. The radius is limited to half the shorter side.
  void FillRoundedRect(double x, double y, double w, double h, double r, Color c);
  // Source-over of the whole source at (x, y) with its own straight alpha,
  // scaled by `opacity` / 255.
  void Blend(const Source& src, int x, int y, std::uint8_t opacity = 255);
  // Replaces the picture with the source at (0, 0), unscaled; what the
  // source does not cover becomes transparent.
  void Copy(const Source& src);
  // Replaces the pixels inside `r` with the source's (placed at (0, 0));
  // what the source does not cover becomes transparent.
  void CopyRect(const Source& src, Rect r);
  // Paints colour `c` through the mask placed at (x, y): each pixel moves
  // towards `c` by the mask's coverage (source-over). The second form uses
  // only the part `part` of the mask, with its top-left corner at (x, y).
  void FillMask(const Mask& mask, int x, int y, Color c);
  void FillMask(const Mask& mask, Rect part, int x, int y, Color c);
  // Replaces the picture with the whole source resampled bilinearly onto the
  // whole canvas. Edges repeat the border pixels instead of fading out.
  void DrawScaled(const Source& src);

  // Free cairo drawing, in device pixels, clipped to `bounds`: `paint`
  // gets the context and its state is restored afterwards.
  template <class F>
  void Draw(Rect bounds, F&& paint) {
    if (cairo_t* cr = beginClipped(bounds)) {
      paint(cr);
      endClipped();
    }
  }

  // The picture as a source, without a copy; the canvas is left empty.
  Source TakeSource() &&;

 private:
  // Brings the cairo surface up to date for drawing that changes `bounds`.
  cairo_t* draw(Rect bounds);
  cairo_t* beginClipped(Rect bounds);
  void endClipped();
  void syncBytes();
  Rect whole() const { return {0, 0, width_, height_}; }

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::vector<std::uint8_t> bytes_;  // made on first use
  int width_ = 0;
  int height_ = 0;
  Rect bytesStale_;    // the surface has drawing here that the bytes lack
  Rect surfaceStale_;  // the bytes have changes here that the surface lacks
};

}  // namespace rasterizer
