/*
 * Lays out, draws and hit-tests a row of panel controls and level meters from two tables in design
 * pixels. drawElements compares the wanted frame with the one on show, restores the bare panel
 * under what changed, and draws that part again through one helper per kind of control. Fixed
 * words are set beforehand by bassElementLabels::At for one scale; drawing looks them up and
 * leaves out a word it doesn't find, so the labels must be built before a draw and again for
 * another scale. Dial captions vary with the value, so they go through the drawing's caption
 * callback instead.
 */
#include "plugins/bass/quarrion/editor_elements.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "framework/format/utf8.h"
#include "plugins/bass/quarrion/editor_scale.h"
#include "plugins/bass/quarrion/parameters.h"

namespace quarrion::bass {
namespace {

// Rounds to the nearest integer, with ties going to the even neighbour, whereas std::round takes
// ties away from zero. For 2.5 the tie branch gives 2 * round(1.25) = 2, and for 3.5 it gives 2 *
// round(1.75) = 4.
double halfEven(double x) {
  const double r = std::round(x);
  if (std::fabs(x - std::trunc(x)) == 0.5) return 2 * std::round(x / 2);
  return r;
}

// Indexed by the switch state, 0 or 1, so the order matters.
constexpr std::array<std::string_view, 2> switchNames = {"Off", "On"};

// The colours of the panel: brass, its lit and dim tones, the dark field
// and the wells the selectors and meters sit in.
constexpr rasterizer::Color kBrass{187, 163, 104, 255};
constexpr rasterizer::Color kBrassDim{110, 96, 62, 255};
constexpr rasterizer::Color kWell{33, 29, 20, 255};
constexpr rasterizer::Color kLampOn{255, 204, 96, 255};
// Serves an unlit switch lamp, an unlit clip lamp and the 0 dBFS mark alike.
constexpr rasterizer::Color kLampOff{78, 69, 47, 255};
constexpr rasterizer::Color kClip{232, 74, 48, 255};
constexpr rasterizer::Color kReduction{214, 132, 64, 255};

void set(cairo_t* cr, rasterizer::Color c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// Title boxes sit 26 design pixels above their element.
constexpr int kTitleRise = 26;

}  // namespace

// An element's index here is also its index in a frame's values and texts and in the presence
// array of elementAt, so reordering the rows means reordering those too. Positions and sizes are
// in design pixels.
const std::array<bassElement, bassElementCount> bassElements = {{
    {bassElementDial, bassOutputParam, "Output", 28, 319, 64, 64, {28, 319, -24, 24, 0, 1, 1}},
    {bassElementDial,
     bassHarmonicsParam,
     "Harmonics",
     132,
     319,
     64,
     64,
     {132, 319, 0, 100, 0, 1, 0}},
    {bassElementSelector, kMode, "Mode", 236, 316, 130, 24, {}},
    {bassElementSelector, kProgramSelectorID, "Program", 236, 372, 130, 24, {}},
    {bassElementSwitch, kBypassID, "Bypass", 380, 316, 52, 24, {}},
    {bassElementSwitch, bassListenParam, "Listen", 380, 372, 52, 24, {}},
}};

// The order carries meaning: drawMeter treats index 2 as gain reduction, and indexes 0 and 1 are
// the ones with a clip lamp.
const std::array<bassMeterLayout, bassMeterCount> bassMeters = {{
    {bassInputLevelParam, "In", 455, 323, 12, 62},
    {bassOutputLevelParam, "Out", 479, 323, 12, 62},
    {bassGainReductionParam, "GR", 503, 323, 12, 62},
}};

// Returns -1 for a parameter without an element here, so check the result before using it as an
// index.
int bassElementOf(std::uint32_t param) {
  for (int i = 0; i < bassElementCount; ++i)
    if (bassElements[static_cast<std::size_t>(i)].param == param) return i;
  return -1;
}

// Output is rounded to tenths and any other parameter to hundredths of a percent; v is already in
// percent and isn't multiplied up from a fraction.
std::string elementCaption(std::uint32_t param, double v) {
  if (param == bassOutputParam) {
    const double r = halfEven(v * 10) / 10;
    // The sign is chosen after rounding: 0.04 becomes 0 and gets no plus, while 0.25 becomes 0.2
    // and does.
    std::string caption = r > 0 ? "+" : "";
    caption += bassGeneral(3, r);
    caption += "dB";
    return caption;
  }
  return bassGeneral(3, halfEven(v * 100) / 100) + "%";
}

// An index outside the list gives an empty name rather than a read past the end. Parameters other
// than the two selectors fall through to Off and On.
std::string_view choiceName(std::uint32_t param, int i) {
  const auto pick = [i](const auto& names) -> std::string_view {
    return i >= 0 && i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : "";
  };
  if (param == kMode) return pick(modeNames);
  // The custom program has an index of its own and is tested first, because its name isn't taken
  // from programNames.
  if (param == kProgramSelectorID)
    return i == bassCustomProgram ? bassCustomProgramName : pick(programNames);
  return pick(switchNames);
}

// Sets each fixed word once for the given scale. Any new fixed text that drawLabel is to show has
// to be added here as well, with the matching title flag.
bassElementLabels bassElementLabels::At(double scale) {
  bassElementLabels l;
  l.scale = scale;
  const auto add = [&](std::string_view text, bool title) {
    std::u32string u;
    // Decodes UTF-8 one code point at a time; the loop ends because each pass drops the n bytes
    // just consumed.
    for (std::string_view rest = text; !rest.empty();) {
      const auto [r, n] = tessel::format::DecodeRune(rest);
      rest.remove_prefix(n);
      u.push_back(r);
    }
    l.labels.push_back(
        {text, title, setCaptionText(u, title ? bassTitleStyle : bassValueStyle, scale)});
  };
  for (const bassElement& e : bassElements) add(e.title, true);
  add("Meters", true);
  for (std::string_view n : modeNames) add(n, false);
  for (std::string_view n : programNames) add(n, false);
  add(bassCustomProgramName, false);
  for (std::string_view n : switchNames) add(n, false);
  for (const bassMeterLayout& m : bassMeters) add(m.label, false);
  return l;
}

// The title flag is part of the key, since titles and values are set in different styles. The
// pointer refers into labels, so it lasts only as long as that list is left unchanged.
const bassSetText* bassElementLabels::find(std::string_view text, bool title) const {
  for (const label& l : labels)
    if (l.title == title && l.text == text) return &l.set;
  return nullptr;
}

namespace {

// The baseline comes in picture coordinates and is made relative to the box, because the raster
// covers just the box. Text is centred across: a box 100 wide and an advance of 60 start it at 20.
void drawLabel(const bassElementDrawing& d, std::string_view text, bool title, rasterizer::Rect box,
               int baseline) {
  const bassSetText* t = d.labels.find(text, title);
  if (!t) return;
  d.raster.clear(box.Width(), box.Height());
  d.raster.place(*t, static_cast<int>(std::lround((box.Width() - t->advance) / 2)),
                 baseline - box.Y0);
  d.raster.paint(d.picture, box.X0, box.Y0, bassCaptionColor);
}

// A caption box of the value face inside a design box of height h at y:
// the 17-pixel caption box centred on it.
rasterizer::Rect textBox(const bassPanelScale& s, double x, double y, double w, double h) {
  // With h = 24 and the 17-pixel box, the text box starts 3.5 design pixels below y.
  return s.box(x, y + (h - bassValueBoxH) / 2, w, bassValueBoxH);
}
// Must use the same vertical offset as textBox, or text and box drift apart. The style's baseline
// is counted in samples, so it is divided down to design pixels before scaling; rounding comes
// last, once.
int textBaseline(const bassPanelScale& s, double y, double h) {
  return static_cast<int>(
      std::lround((y + (h - bassValueBoxH) / 2 +
                   static_cast<double>(bassValueStyle.baseline) / bassCaptionSamples) *
                  s.sy));
}

void roundedPath(cairo_t* cr, double x, double y, double w, double h, double r) {
  constexpr double q = 1.5707963267948966;
  // The radius is held to half the shorter side so that opposite corners can't overlap, and to
  // zero when an inset makes it negative. Width and height must not be negative, as std::clamp
  // needs ordered bounds.
  r = std::clamp(r, 0.0, std::min(w, h) / 2);
  cairo_new_path(cr);
  // Cairo's y axis points down, so growing angles run clockwise: top right, bottom right, bottom
  // left, top left. cairo_arc joins each corner to the last with a straight line, which forms the
  // sides.
  cairo_arc(cr, x + w - r, y + r, r, -q, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, q);
  cairo_arc(cr, x + r, y + h - r, r, q, 2 * q);
  cairo_arc(cr, x + r, y + r, r, 2 * q, 3 * q);
  cairo_close_path(cr);
}

// A well with a thin brass rim, in device pixels.
void well(cairo_t* cr, const rasterizer::Rect& r, double radius, double rim) {
  roundedPath(cr, r.X0, r.Y0, r.Width(), r.Height(), radius);
  set(cr, kBrassDim);
  cairo_fill(cr);
  // The rim is what remains visible of the first fill. Reducing the radius by the same amount
  // keeps both corner curves concentric.
  roundedPath(cr, r.X0 + rim, r.Y0 + rim, r.Width() - 2 * rim, r.Height() - 2 * rim, radius - rim);
  set(cr, kWell);
  cairo_fill(cr);
}

void drawSelector(const bassElementDrawing& d, const bassElement& e, std::string_view name) {
  const bassPanelScale& s = d.scale;
  const rasterizer::Rect r = s.box(e.x, e.y, e.w, e.h);
  const double u = s.s;
  d.picture.Draw(r, [&](cairo_t* cr) {
    well(cr, r, 5 * u, std::max(1.0, std::round(u)));
    // The arrows at both ends: the step each end takes.
    const double cy = (r.Y0 + r.Y1) / 2.0, hw = 3.5 * u, hh = 4.5 * u;
    set(cr, kBrass);
    for (int side = 0; side < 2; ++side) {
      const double cx = side == 0 ? r.X0 + 10 * u : r.X1 - 10 * u;
      // The sign mirrors the triangle: with -1 the tip lies left of cx and the base right of it,
      // so the left arrow points outward, as does the right one.
      const double dir = side == 0 ? -1 : 1;
      cairo_new_path(cr);
      cairo_move_to(cr, cx + dir * hw, cy);
      cairo_line_to(cr, cx - dir * hw, cy - hh);
      cairo_line_to(cr, cx - dir * hw, cy + hh);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  });
  // The text box gives up 18 design pixels at each end; an arrow centred 10 in and 3.5 to either
  // side reaches 13.5, so the name stays clear of it.
  drawLabel(d, name, false, textBox(s, e.x + 18, e.y, e.w - 36, e.h), textBaseline(s, e.y, e.h));
}

void drawSwitch(const bassElementDrawing& d, const bassElement& e, bool on) {
  const bassPanelScale& s = d.scale;
  const rasterizer::Rect r = s.box(e.x, e.y, e.w, e.h);
  const double u = s.s;
  d.picture.Draw(r, [&](cairo_t* cr) {
    // A radius of half the height turns the well into a pill.
    well(cr, r, r.Height() / 2.0, std::max(1.0, std::round(u)));
    const double cx = r.X0 + 12 * u, cy = (r.Y0 + r.Y1) / 2.0;
    if (on) {
      // A lamp with a soft glow around it.
      cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 2 * u, cx, cy, 9 * u);
      cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.8, 0.38, 0.55);
      cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.8, 0.38, 0);
      cairo_set_source(cr, glow);
      cairo_new_path(cr);
      cairo_arc(cr, cx, cy, 9 * u, 0, 6.283185307179586);
      cairo_fill(cr);
      // Cairo keeps its own reference while the pattern is the source, so this releases just the
      // one from creation.
      cairo_pattern_destroy(glow);
    }
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, 4.5 * u, 0, 6.283185307179586);
    set(cr, on ? kLampOn : kLampOff);
    cairo_fill(cr);
  });
  drawLabel(d, choiceName(e.param, on ? 1 : 0), false, textBox(s, e.x + 20, e.y, e.w - 24, e.h),
            textBaseline(s, e.y, e.h));
}

// The level arrives in quarter decibels, so -25 means -6.25 dB. The caller must filter out
// bassMeterAbsent, which would otherwise be drawn as a level.
void drawMeter(const bassElementDrawing& d, int i, int quarters, bool clip) {
  const bassMeterLayout& m = bassMeters[static_cast<std::size_t>(i)];
  const bassPanelScale& s = d.scale;
  const rasterizer::Rect r = s.box(m.x, m.y, m.w, m.h);
  const double u = s.s;
  const double db = quarters / 4.0;
  d.picture.Draw(r, [&](cairo_t* cr) {
    well(cr, r, 2 * u, std::max(1.0, std::round(u)));
    const double inset = std::max(1.0, std::round(2 * u));
    const double x0 = r.X0 + inset, x1 = r.X1 - inset, top = r.Y0 + inset, bottom = r.Y1 - inset;
    const double span = bottom - top;
    // Gain reduction hangs from the top and grows downward, with full height at
    // bassMeterReduction. The return leaves only the drawing callback, skipping the level bar and
    // its zero mark.
    if (i == 2) {
      const double t = std::clamp(db / bassMeterReduction, 0.0, 1.0);
      cairo_rectangle(cr, x0, top, x1 - x0, std::round(t * span));
      set(cr, kReduction);
      cairo_fill(cr);
      return;
    }
    const auto yOf = [&](double level) {
      const double t =
          std::clamp((level - bassMeterFloor) / (bassMeterCeiling - bassMeterFloor), 0.0, 1.0);
      return std::round(bottom - t * span);
    };
    // Smaller y is higher. At -6 dB, y lies below zero and the bar is all brass; at +3 dB, brass
    // stops at the zero line and the clip colour fills from there up to y. Sharing the rounded
    // zero leaves no gap or overlap between them.
    const double y = yOf(db), zero = yOf(0);
    if (y < bottom) {
      cairo_rectangle(cr, x0, std::max(y, zero), x1 - x0, bottom - std::max(y, zero));
      set(cr, kBrass);
      cairo_fill(cr);
    }
    if (y < zero) {
      cairo_rectangle(cr, x0, y, x1 - x0, zero - y);
      set(cr, kClip);
      cairo_fill(cr);
    }
    // The 0 dBFS mark across the bar.
    cairo_rectangle(cr, x0, zero, x1 - x0, std::max(1.0, std::round(u)));
    set(cr, kLampOff);
    cairo_fill(cr);
  });
  if (i < 2) {
    const rasterizer::Rect lamp = s.box(m.x, m.y - 7, m.w, 4);
    d.picture.Draw(lamp, [&](cairo_t* cr) {
      cairo_rectangle(cr, lamp.X0, lamp.Y0, lamp.Width(), lamp.Height());
      set(cr, clip ? kClip : kLampOff);
      cairo_fill(cr);
    });
  }
}

// Reaches 7 design pixels above the bar to take in the clip lamp, so restoring this rectangle
// erases both.
rasterizer::Rect meterRect(const bassPanelScale& s, int i) {
  const bassMeterLayout& m = bassMeters[static_cast<std::size_t>(i)];
  return s.box(m.x, m.y - 7, m.w, m.h + 7);
}

rasterizer::Rect elementRect(const bassPanelScale& s, const bassElement& e) {
  if (e.kind == bassElementDial) return s.box(e.x, e.y, e.w, e.h);
  return s.box(e.x, e.y, e.w, e.h);
}

// The caption box under a dial of the third row, as the other dials have.
rasterizer::Rect dialCaptionRect(const bassPanelScale& s, const bassElement& e) {
  return s.box(e.x - 10, e.y + 70, bassValueBoxW, bassValueBoxH);
}
int dialCaptionBaseline(const bassPanelScale& s, const bassElement& e) {
  return static_cast<int>(std::lround(
      (e.y + 70 + static_cast<double>(bassValueStyle.baseline) / bassCaptionSamples) * s.sy));
}

}  // namespace

// The index isn't checked, and the box is meaningful for dials, the elements that have a caption
// below.
rasterizer::Rect elementCaptionRect(const bassPanelScale& s, int i) {
  return dialCaptionRect(s, bassElements[static_cast<std::size_t>(i)]);
}
int elementCaptionBaseline(const bassPanelScale& s, int i) {
  return dialCaptionBaseline(s, bassElements[static_cast<std::size_t>(i)]);
}

namespace {

// The box is centred on the element and is wider than it by at least 20. Dials rise 3 more so that
// titles line up: 319 - 26 - 3 and 316 - 26 both give 290, where the Meters title sits too.
rasterizer::Rect titleRect(const bassPanelScale& s, const bassElement& e) {
  const double w = std::max(e.w + 20, bassTitleBoxW);
  const double x = e.x + (e.w - w) / 2;
  return s.box(x, e.y - kTitleRise - (e.kind == bassElementDial ? 3 : 0), w, bassTitleBoxH);
}
int titleBaseline(const bassPanelScale& s, double y) {
  return static_cast<int>(
      std::lround((y + static_cast<double>(bassTitleStyle.baseline) / bassCaptionSamples) * s.sy));
}

}  // namespace

// With all set, nothing is restored from the base or noted, so the picture must already hold the
// bare panel. Without it, each restored rectangle is passed to note. An error return leaves the
// elements handled before it already drawn.
tessel::Error drawElements(const bassElementDrawing& d, const bassElementsFrame& frame,
                           const bassElementsFrame& shown, bool all) {
  const bassPanelScale& s = d.scale;
  for (int i = 0; i < bassElementCount; ++i) {
    const bassElement& e = bassElements[static_cast<std::size_t>(i)];
    const int v = frame.values[static_cast<std::size_t>(i)];
    // A negative value marks an absent element; otherwise it is a dial's frame number, or 1 for a
    // switch that is on.
    const bool present = v >= 0;
    const bool changed =
        v != shown.values[static_cast<std::size_t>(i)] ||
        frame.texts[static_cast<std::size_t>(i)] != shown.texts[static_cast<std::size_t>(i)];
    if (!all && !changed) continue;
    // What a missing element leaves is the bare panel.
    const bool appeared = (shown.values[static_cast<std::size_t>(i)] >= 0) != present;
    // The restore comes before the presence test so that an element which has gone is wiped even
    // though nothing is drawn in its place. It also keeps blended sprites and text from piling up
    // on the old ones.
    if (!all) {
      const rasterizer::Rect r = elementRect(s, e);
      d.picture.CopyRect(d.base, r);
      d.note(r);
      if (e.kind == bassElementDial) {
        const rasterizer::Rect c = dialCaptionRect(s, e);
        d.picture.CopyRect(d.base, c);
        d.note(c);
      }
      // True for vanishing as well as appearing; while presence stays the same, the title is
      // neither erased nor redrawn.
      if (appeared) {
        const rasterizer::Rect t = titleRect(s, e);
        d.picture.CopyRect(d.base, t);
        d.note(t);
      }
    }
    if (!present) continue;
    const rasterizer::Rect t = titleRect(s, e);
    if (all || appeared)
      drawLabel(d, e.title, true, t,
                titleBaseline(s, e.y - kTitleRise - (e.kind == bassElementDial ? 3 : 0)));
    switch (e.kind) {
      case bassElementDial: {
        const rasterizer::Source* sprite = d.sprite(e.dial.strip, v);
        if (!sprite) return tessel::Error::New("compose panel: draw dial frame");
        const rasterizer::Rect r = s.box(e.x, e.y, e.w, e.h);
        // Centred on the design's centre, like the other dials.
        const int n = sprite->Width();
        // Centres are scaled before half the sprite is taken off, since sprites are in device
        // pixels. At scale 1.5 the Output dial's centre 28 + 32 = 60 becomes 90, and a 96-pixel
        // sprite starts at 42. The width serves both axes, so sprites must be square.
        const int x = static_cast<int>(std::lround((e.x + e.w / 2.0) * s.sx - n / 2.0));
        const int y = static_cast<int>(std::lround((e.y + e.h / 2.0) * s.sy - n / 2.0));
        (void)r;
        d.picture.Blend(*sprite, x, y);
        d.caption(frame.texts[static_cast<std::size_t>(i)], dialCaptionRect(s, e),
                  dialCaptionBaseline(s, e));
        break;
      }
      case bassElementSelector:
        drawSelector(d, e, frame.texts[static_cast<std::size_t>(i)]);
        break;
      case bassElementSwitch:
        drawSwitch(d, e, v == 1);
        break;
    }
  }
  const bool meterTitle = std::any_of(frame.meters.begin(), frame.meters.end(),
                                      [](int m) { return m != bassMeterAbsent; });
  // The Meters title belongs to the full pass alone, and is left out when no meter is present.
  if (all && meterTitle) {
    const rasterizer::Rect t = s.box(446, 290, 82, bassTitleBoxH);
    drawLabel(d, "Meters", true, t, titleBaseline(s, 290));
  }
  for (int i = 0; i < bassMeterCount; ++i) {
    const int q = frame.meters[static_cast<std::size_t>(i)];
    // The index test comes first, so clips is never read for the gain reduction meter.
    const bool clip = i < 2 && frame.clips[static_cast<std::size_t>(i)];
    const bool wasClip = i < 2 && shown.clips[static_cast<std::size_t>(i)];
    if (!all && q == shown.meters[static_cast<std::size_t>(i)] && clip == wasClip) continue;
    if (!all) {
      const rasterizer::Rect r = meterRect(s, i);
      d.picture.CopyRect(d.base, r);
      d.note(r);
    }
    if (q == bassMeterAbsent) continue;
    drawMeter(d, i, q, clip);
    // Meter labels start 2 design pixels below the bar, outside meterRect, so partial updates
    // don't erase them and needn't redraw them.
    if (all) {
      const bassMeterLayout& m = bassMeters[static_cast<std::size_t>(i)];
      drawLabel(d, m.label, false, textBox(s, m.x - 6, m.y + m.h + 2, m.w + 12, bassValueBoxH),
                textBaseline(s, m.y + m.h + 2, bassValueBoxH));
    }
  }
  return {};
}

// Takes design coordinates and returns the first present element hit, or -1. Right and bottom
// edges are excluded: Mode covers x from 236 up to but not including 366. Titles and captions
// don't count as hits.
int elementAt(const std::array<bool, bassElementCount>& present, double x, double y) {
  for (int i = 0; i < bassElementCount; ++i) {
    const bassElement& e = bassElements[static_cast<std::size_t>(i)];
    if (!present[static_cast<std::size_t>(i)]) continue;
    if (x >= e.x && x < e.x + e.w && y >= e.y && y < e.y + e.h) return i;
  }
  return -1;
}

}  // namespace quarrion::bass
