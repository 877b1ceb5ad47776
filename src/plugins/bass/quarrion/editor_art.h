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
#include "plugins/bass/quarrion/editor_elements_frame.h"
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
// The texture alone, under the frame and field.
std::vector<std::uint8_t> panelTexture();

// The base panel for a window of `width` x `height`: the texture resampled
// to it, the frame and field drawn at that resolution (positions times each
// axis's factor, the corner radii times the smaller one).
tessel::Result<rasterizer::Source> basePanelAt(int width, int height);

// Dial frames drawn at one size in device pixels, on first use, with the
// drawing the embedded strips were made with. The least recently used go
// once the frames take more than the budget (one frame is always kept).
// Owned by one editor, on its thread.
class bassDialCache {
 public:
  static constexpr std::size_t kBudget = 6u << 20;

  explicit bassDialCache(std::size_t budget = kBudget) : budget_(budget) {}
  // Frames `pixels` square from now on; frames of another size are dropped.
  void resize(int pixels);
  // The frame `index` (0..64) of strip `strip`, drawn when missing; null
  // when there is no size yet or cairo fails.
  const rasterizer::Source* frame(int strip, int index);

  int pixels() const { return pixels_; }
  std::size_t bytes() const { return count_ * frameBytes(); }
  // Frames drawn since this cache was made.
  std::uint64_t drawn() const { return drawn_; }

 private:
  std::size_t frameBytes() const { return static_cast<std::size_t>(pixels_) * pixels_ * 4; }

  struct slot {
    rasterizer::Source source;
    std::uint64_t used = 0;  // 0: empty
  };
  std::array<slot, editorDialStrips * editorDialFrames> slots_;
  std::size_t budget_;
  std::size_t count_ = 0;
  int pixels_ = 0;
  std::uint64_t clock_ = 0;
  std::uint64_t drawn_ = 0;
};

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

// What the panel shows: each dial's sprite frame and value caption, and the
// third row.
struct bassEditorFrame {
  std::array<int, editorDialCount> glyphs{};
  std::array<std::string, editorDialCount> captions;
  bassElementsFrame elements;
  // The text field open in a dial's caption box, if any.
  struct field {
    int id = -1;  // the dial, as bassDialControls names them
    std::string text;
    int cursor = 0;  // bytes before the cursor
    bool refused = false;
    bool operator==(const field&) const = default;
  } typing;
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
