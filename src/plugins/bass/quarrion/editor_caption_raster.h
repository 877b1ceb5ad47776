// The coverage buffer captions are assembled in: masks are combined by
// maximum at four samples per screen pixel each way, then each pixel's 4 x 4
// samples are averaged and the caption colour is mixed into the picture by
// that coverage. One buffer per editor, of a fixed size, so drawing a
// caption allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "framework/errors/error.h"
#include "plugins/bass/quarrion/editor_captions.h"
#include "plugins/bass/quarrion/editor_layout.h"
#include "rasterizer/rasterizer.h"

namespace quarrion::bass {

class bassCaptionRaster {
 public:
  static constexpr int kCapacityW = bassMaxCaptionW * bassCaptionSamples;  // 420
  static constexpr int kCapacityH = bassMaxCaptionH * bassCaptionSamples;  // 92

  // Starts a box of w x h screen pixels (cut to the capacity), all clear.
  void clear(int w, int h);
  // Combines a mask by maximum with its top-left corner at sample (sx, sy);
  // what falls outside the box is cut off.
  void place(const bassCaptionGlyph& mask, int sx, int sy);
  // Mixes `color` into the box at (x, y) of an RGBA picture by coverage;
  // alpha stays as it is, pixels outside the picture are left alone.
  void resolve(std::span<std::uint8_t> picture, int pictureWidth, int pictureHeight, int x, int y,
               captionColor color) const;

  int BoxW() const { return w_; }
  int BoxH() const { return h_; }
  std::uint8_t Sample(int sx, int sy) const { return samples_[index(sx, sy)]; }

 private:
  static std::size_t index(int sx, int sy) {
    return static_cast<std::size_t>(sy) * kCapacityW + static_cast<std::size_t>(sx);
  }

  // Every sample outside the dirty box (in samples, x0 <= x < x1, y0 <= y <
  // y1) is zero, so clearing and resolving need only visit that box.
  std::array<std::uint8_t, static_cast<std::size_t>(kCapacityW) * kCapacityH> samples_{};
  int w_ = 0;  // box in screen pixels
  int h_ = 0;
  int dirtyX0_ = 0, dirtyY0_ = 0, dirtyX1_ = 0, dirtyY1_ = 0;
};

// The coverage mask captions are set in at scales other than 1: one byte per
// device pixel, pieces combined by maximum, then the caption colour painted
// through it into the picture. Sized once per scale change to the largest
// box, so drawing a caption allocates nothing.
class bassScaledRaster {
 public:
  // Room for boxes up to `width` x `height`; keeps the mask when it is
  // already that size.
  tessel::Error reserve(int width, int height);
  // Starts a box of w x h pixels (cut to the room), all clear.
  void clear(int w, int h);
  // Combines the set text by maximum with its pen at (x, baseline) of the
  // box; what falls outside the box is cut off.
  void place(const bassSetText& text, int x, int baseline);
  // Paints `color` through the box into the picture with the box's
  // top-left corner at (x, y).
  void paint(rasterizer::Canvas& picture, int x, int y, captionColor color);

 private:
  rasterizer::Mask mask_;
  int w_ = 0, h_ = 0;
  rasterizer::Rect dirty_;  // outside it the mask is clear
};

}  // namespace quarrion::bass
