// The panel's third row: the dials of Output and Harmonics, the Mode
// selector, the factory program chooser, the Bypass and Listen switches and
// the level and gain-reduction meters. Each element shows one parameter,
// found by ID in the processor's registry; an element whose parameter the
// processor does not have is left out of the picture and of the pointer's
// reach.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/param/parameter.h"
#include "plugins/bass/quarrion/editor_art.h"
#include "plugins/bass/quarrion/editor_caption_raster.h"
#include "plugins/bass/quarrion/editor_captions.h"
#include "plugins/bass/quarrion/editor_elements_frame.h"
#include "plugins/bass/quarrion/editor_layout.h"
#include "plugins/bass/quarrion/parameters.h"
#include "rasterizer/rasterizer.h"

namespace quarrion::bass {

struct bassPanelScale;

// Parameters of the elements beyond the eleven controls.
inline constexpr std::uint32_t bassOutputParam = 13;
inline constexpr std::uint32_t bassHarmonicsParam = 14;
inline constexpr std::uint32_t bassListenParam = 15;
inline constexpr std::uint32_t bassInputLevelParam = kInputLevelID;
inline constexpr std::uint32_t bassOutputLevelParam = kOutputLevelID;
inline constexpr std::uint32_t bassGainReductionParam = kGainReductionID;

enum bassElementKind : int {
  bassElementDial = 0,
  bassElementSelector = 1,  // a list stepped by clicks on its ends
  bassElementSwitch = 2,    // Off and On
};

struct bassElement {
  bassElementKind kind;
  std::uint32_t param;
  std::string_view title;
  // The control's own box in design pixels (a dial's 64 x 64 square).
  int x, y, w, h;
  // Dials: range, reset (the parameter's default) and the travel curve.
  bassDial dial;
};

// The widest text box of the third row (design pixels).
inline constexpr int bassMaxElementTextW = 150;

// The caption of a dial while its text field stands there: no glyph has
// it, so it draws nothing.
inline constexpr std::string_view bassFieldMark = "\x01";

// The value caption box and baseline of third-row element i (a dial).
rasterizer::Rect elementCaptionRect(const bassPanelScale& s, int i);
int elementCaptionBaseline(const bassPanelScale& s, int i);

// The program chooser's index in bassElements, and what it shows when the
// controls hold no factory program (where it has no selector to read).
inline constexpr int bassProgramElement = 3;
inline constexpr int bassCustomProgram = kProgramCount;
inline constexpr std::string_view bassCustomProgramName = "Custom";

// A click this near a selector's left end steps back (design pixels).
inline constexpr int bassSelectorEnd = 24;

// In the order of bassElementsFrame.
extern const std::array<bassElement, bassElementCount> bassElements;

// The element index of a parameter ID, or -1.
int bassElementOf(std::uint32_t param);

struct bassMeterLayout {
  std::uint32_t param;
  std::string_view label;
  int x, y, w, h;  // the bar in design pixels
};
extern const std::array<bassMeterLayout, bassMeterCount> bassMeters;
// Levels read from -60 to +6 dBFS from the bottom of their bars; the gain
// reduction from 0 at the top of its bar down to 24 dB.
inline constexpr double bassMeterFloor = -60, bassMeterCeiling = 6, bassMeterReduction = 24;
// The clip marks above the two level bars, held this long after an over.
inline constexpr double bassClipHoldSeconds = 1.5;

// The caption of the Output and Harmonics dials for a plain value.
std::string elementCaption(std::uint32_t param, double v);

// The name a choice element shows for index i.
std::string_view choiceName(std::uint32_t param, int i);

// The texts the elements set from the fonts (titles, choice names, meter
// labels) at one scale. Built once per size; drawing allocates nothing.
struct bassElementLabels {
  double scale = 0;
  struct label {
    std::string_view text;
    bool title;
    bassSetText set;
  };
  std::vector<label> labels;

  static bassElementLabels At(double scale);
  const bassSetText* find(std::string_view text, bool title) const;
};

// Draws the third row, or the parts of it that differ from `shown` unless
// `all`. `base` is the panel without anything on it, at the picture's size;
// dial sprites come from `sprite(strip, frame)`. Each changed device
// rectangle goes to `note`.
struct bassElementDrawing {
  rasterizer::Canvas& picture;
  const rasterizer::Source& base;
  const bassPanelScale& scale;
  const bassElementLabels& labels;
  bassScaledRaster& raster;
  // Value captions in the dial captions' own face.
  const std::function<void(std::string_view text, rasterizer::Rect box, int baseline)>& caption;
  const std::function<const rasterizer::Source*(int strip, int frame)>& sprite;
  const std::function<void(rasterizer::Rect)>& note;
};
tessel::Error drawElements(const bassElementDrawing& d, const bassElementsFrame& frame,
                           const bassElementsFrame& shown, bool all);

// The element under a design point, or -1; only elements whose parameter
// exists (`present`) count.
int elementAt(const std::array<bool, bassElementCount>& present, double x, double y);

}  // namespace quarrion::bass
