// The editor's picture: the base panel, the dial sprites, the ten dials'
// layout, and the composition of one panel state (sprite frame and caption
// of every dial).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/bass/quarrion/editor_caption_raster.h"
#include "plugins/bass/quarrion/editor_captions.h"
#include "plugins/bass/quarrion/editor_layout.h"
#include "rasterizer/rasterizer.h"

namespace quarrion::bass {

// Straight-alpha RGBA, rows of 4 x width bytes.
struct rgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Built once per process, read-only afterwards.
struct editorArt {
  std::vector<std::uint8_t> base;  // editorWidth x editorHeight RGBA
  rasterizer::Source baseSource;   // the same, in the rasterizer's form
  // Frames by strip (general, Balance, Threshold) and index, straight alpha.
  std::array<std::array<rgbaImage, editorDialFrames>, editorDialStrips> dials;
  // The same frames in the rasterizer's form, made once for blending.
  std::array<std::array<rasterizer::Source, editorDialFrames>, editorDialStrips> sprites;
};

// The art of the embedded strips, built by the first caller (others wait).
// Throws std::runtime_error when the artwork cannot be decoded.
const editorArt& bassEditorArt();

// The textured margin, brass frame and dark field of the panel.
std::vector<std::uint8_t> basePanel();

struct bassDial {
  int x = 0, y = 0;  // top-left corner of the 64 x 64 dial
  double minimum = 0, maximum = 0;
  double reset = 0;     // the value a reset click sets
  double exponent = 1;  // travel = relative value ^ exponent
  int strip = 0;

  // Dial travel 0..1 for a plain value.
  double position(double plain) const;
  // Sprite frame 0..64 for a plain value.
  int glyph(double plain) const;
};

// The ten dials by control ID.
extern const std::array<bassDial, editorDialCount> bassDials;

// What the panel shows: each dial's sprite frame and value caption.
struct bassEditorFrame {
  std::array<int, editorDialCount> glyphs{};
  std::array<std::string, editorDialCount> captions;
  bool operator==(const bassEditorFrame&) const = default;
};

// The frame for the dials' plain values.
bassEditorFrame snapshotOf(const std::array<double, editorDialCount>& plains);

// Composes the panel for `frame` into `image` (an editorWidth x
// editorHeight canvas): the base, the ten sprites, then titles and value
// captions drawn through `raster`. Allocates nothing.
void renderPanel(const bassEditorFrame& frame, const bassCaptionFonts& fonts,
                 bassCaptionRaster& raster, rasterizer::Canvas& image);

// A new picture of the base panel with the ten dial sprites at the given
// frames (no captions).
tessel::Result<rasterizer::Canvas> renderBassDials(const std::array<int, editorDialCount>& glyphs);

}  // namespace quarrion::bass
