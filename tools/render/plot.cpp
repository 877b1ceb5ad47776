/*
 * Draws two spectra into one cairo image and writes it as a PNG to a reserved temporary file. Each
 * spectrum is first sampled once per pixel column, and the louder of the two sets the top of the
 * shared dB scale. Painting then goes from back to front: grid, labels, split marker, curves,
 * border, titles and legend. Frame converts between pixels and values for all of them. Colour,
 * line width and dashes are state of the cairo context and carry over from step to step.
 */
#include "render/plot.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace quarrion::render {

using tessel::Error;
using tessel::Fail;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;
// Margins in pixels. They leave a plot area from x 70 to 936 and from y 64 to 484.
constexpr double kLeft = 70, kRight = 24, kTop = 64, kBottom = 56;
constexpr double kMinHz = 20, kMaxHz = 20000;
constexpr double kRangeDb = 90;
constexpr const char* kFont = "Liberation Sans";

struct Frame {
  // Pixel edges of the plot area; y grows downwards, so y0 is the top. Only y() needs topDb, so
  // x() and hz() work before it is known.
  double x0, x1, y0, y1, topDb;
  double x(double hz) const {
    // Equal ratios take equal widths: three decades share 866 pixels, about 289 each, so 200 Hz
    // lies near x = 359.
    return x0 + (x1 - x0) * std::log(hz / kMinHz) / std::log(kMaxHz / kMinHz);
  }
  double hz(double px) const {
    return kMinHz * std::exp((px - x0) / (x1 - x0) * std::log(kMaxHz / kMinHz));
  }
  double y(double db) const {
    // topDb lands on y0 and the level 90 dB below it on y1. Levels outside are clamped, so a curve
    // runs along the edge instead of leaving the area.
    return y0 + (y1 - y0) * (topDb - std::clamp(db, topDb - kRangeDb, topDb)) / kRangeDb;
  }
};

// One level per pixel column.
std::vector<double> trace(const Spectrum& s, const Frame& f) {
  std::vector<double> levels;
  // Each column covers the frequencies up to the next one, so neighbouring bands meet without
  // gaps. Both ends are included, which makes 867 levels for 866 pixels.
  for (double px = f.x0; px <= f.x1; px += 1) levels.push_back(s.LevelDb(f.hz(px), f.hz(px + 1)));
  return levels;
}

// The text's baseline is at y. An align of 0 starts it at x, 0.5 centres it on x and 1 ends it
// there.
void text(cairo_t* cr, double x, double y, const std::string& s, double size, bool bold,
          double align) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  cairo_move_to(cr, x - align * e.x_advance, y);
  cairo_show_text(cr, s.c_str());
}

void curve(cairo_t* cr, const Frame& f, const std::vector<double>& levels) {
  for (size_t i = 0; i < levels.size(); ++i) {
    const double px = f.x0 + static_cast<double>(i);
    if (i == 0) {
      cairo_move_to(cr, px, f.y(levels[i]));
    } else {
      cairo_line_to(cr, px, f.y(levels[i]));
    }
  }
  cairo_stroke(cr);
}

std::string hzLabel(double hz) {
  // Cuts off fractions of a thousand; the grid passes only whole ones, such as 2000 for "2k".
  if (hz >= 1000) return std::to_string(static_cast<int>(hz / 1000)) + "k";
  return std::to_string(static_cast<int>(hz));
}

}  // namespace

tessel::Result<void> WritePlot(TempFile& file, const std::string& path, const Spectrum& before,
                               const Spectrum& after, const PlotText& label) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight), cairo_surface_destroy);
  // Declared after the surface, so that on leaving the function the context is released first.
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()),
                                                             cairo_destroy);
  cairo_t* cr = context.get();

  // topDb is 0 for now, because it depends on the levels that trace measures with this same frame.
  Frame f{kLeft, kWidth - kRight, kTop, kHeight - kBottom, 0};
  const std::vector<double> in = trace(before, f);
  const std::vector<double> out = trace(after, f);
  double peak = -200;
  for (double v : in) peak = std::max(peak, v);
  for (double v : out) peak = std::max(peak, v);
  // Rounds up to a multiple of 10, so grid lines fall on round values: a peak of -13.2 gives -10.
  // For silence the top stops at -110, which puts the bottom of the scale at -200.
  f.topDb = std::ceil(std::max(peak, -200 + kRangeDb) / 10) * 10;

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  // Grid: decades and their 2 and 5 steps, every 10 dB.
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
  for (double decade = 10; decade <= 10000; decade *= 10) {
    for (double m : {1.0, 2.0, 5.0}) {
      const double hz = decade * m;
      // The steps run from 10 to 50000; this leaves 20, 50, 100 and so on up to 20000.
      if (hz < kMinHz || hz > kMaxHz) continue;
      // The half pixel centres a one-pixel line on a pixel column; on a whole coordinate it would
      // blur over two.
      cairo_move_to(cr, std::round(f.x(hz)) + 0.5, f.y0);
      cairo_line_to(cr, std::round(f.x(hz)) + 0.5, f.y1);
    }
  }
  for (double db = f.topDb; db >= f.topDb - kRangeDb; db -= 10) {
    cairo_move_to(cr, f.x0, std::round(f.y(db)) + 0.5);
    cairo_line_to(cr, f.x1, std::round(f.y(db)) + 0.5);
  }
  cairo_stroke(cr);

  cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
  for (double decade = 10; decade <= 10000; decade *= 10) {
    for (double m : {1.0, 2.0, 5.0}) {
      const double hz = decade * m;
      if (hz < kMinHz || hz > kMaxHz) continue;
      text(cr, f.x(hz), f.y1 + 18, hzLabel(hz), 12, false, 0.5);
    }
  }
  text(cr, (f.x0 + f.x1) / 2, f.y1 + 40, "frequency (Hz)", 12, false, 0.5);
  for (double db = f.topDb; db >= f.topDb - kRangeDb; db -= 10) {
    text(cr, f.x0 - 8, f.y(db) + 4, std::to_string(static_cast<int>(db)), 12, false, 1);
  }
  text(cr, f.x0 - 8, f.y0 - 10, "dB", 12, false, 1);

  if (label.splitHz >= kMinHz && label.splitHz <= kMaxHz) {
    const double sx = std::round(f.x(label.splitHz)) + 0.5;
    const double dash[] = {5, 4};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_source_rgb(cr, 0.80, 0.15, 0.15);
    cairo_move_to(cr, sx, f.y0);
    cairo_line_to(cr, sx, f.y1);
    cairo_stroke(cr);
    // Without this the curves and the border would be dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);
    text(cr, sx + 5, f.y0 + 14, "split " + label.splitLabel, 12, false, 0);
  }

  // A clip can only be narrowed, so the saved state is what lifts it again for the titles and
  // legend outside the plot area.
  cairo_save(cr);
  cairo_rectangle(cr, f.x0, f.y0, f.x1 - f.x0, f.y1 - f.y0);
  cairo_clip(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 1.5);
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  // The grey curve goes first, so the blue one stays visible where both coincide.
  curve(cr, f, in);
  cairo_set_line_width(cr, 2);
  cairo_set_source_rgb(cr, 0.10, 0.35, 0.80);
  curve(cr, f, out);
  cairo_restore(cr);

  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, f.x0 + 0.5, f.y0 + 0.5, f.x1 - f.x0 - 1, f.y1 - f.y0 - 1);
  cairo_stroke(cr);

  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  text(cr, f.x0, 26, label.title, 17, true, 0);
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
  text(cr, f.x0, 46, label.subtitle, 12, false, 0);

  // Legend, top right.
  const double lx = f.x1 - 150;
  const double ly = 24;
  cairo_set_line_width(cr, 2);
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  cairo_move_to(cr, lx, ly - 4);
  cairo_line_to(cr, lx + 24, ly - 4);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  text(cr, lx + 30, ly, "before", 12, false, 0);
  cairo_set_source_rgb(cr, 0.10, 0.35, 0.80);
  cairo_move_to(cr, lx, ly + 14);
  cairo_line_to(cr, lx + 24, ly + 14);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  text(cr, lx + 30, ly + 18, "after", 12, false, 0);

  cairo_surface_flush(surface.get());
  const cairo_status_t st = cairo_surface_write_to_png(surface.get(), file.path().c_str());
  // Context and surface must be gone before the static data is reset, as cairo allows that call
  // only with none of its objects alive. The status in st is a plain value and outlives them.
  context.reset();
  surface.reset();
  // A run draws one plot; the font caches of cairo and fontconfig would stay
  // allocated until exit, so they are let go here.
  cairo_debug_reset_static_data();
  // Follows the cairo reset, which first lets go of the fonts cairo holds from fontconfig.
  FcFini();
  if (st != CAIRO_STATUS_SUCCESS) {
    return Fail(Error::New("write " + path + ": " + cairo_status_to_string(st)));
  }
  return {};
}

}  // namespace quarrion::render
