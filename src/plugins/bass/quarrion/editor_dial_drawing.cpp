#include "plugins/bass/quarrion/editor_dial_drawing.h"

#include <cmath>
#include <utility>

namespace quarrion::bass {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCx = 32, kCy = 32;

// Cairo's angle (clockwise from three o'clock) of a dial position 0..1.
double angleOf(double p) { return (120.0 + 300.0 * p) * kPi / 180.0; }

struct RGB {
  double r, g, b;
};
constexpr RGB rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

constexpr RGB kBrass = rgb(187, 163, 104);
constexpr RGB kBrassDim = rgb(128, 111, 72);
constexpr RGB kBrassLit = rgb(236, 206, 132);

void source(cairo_t* cr, RGB c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void stop(cairo_pattern_t* p, double at, RGB c, double a = 1) {
  cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, a);
}

void circle(cairo_t* cr, double x, double y, double r) {
  cairo_new_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
  cairo_close_path(cr);
}

void tick(cairo_t* cr, double p, double r0, double r1, double width, RGB c) {
  const double a = angleOf(p);
  cairo_new_path(cr);
  cairo_move_to(cr, kCx + r0 * std::cos(a), kCy + r0 * std::sin(a));
  cairo_line_to(cr, kCx + r1 * std::cos(a), kCy + r1 * std::sin(a));
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  source(cr, c);
  cairo_stroke(cr);
}

void arc(cairo_t* cr, double p0, double p1, double r, double width, RGB c, double alpha) {
  if (p1 < p0) std::swap(p0, p1);
  cairo_new_path(cr);
  cairo_arc(cr, kCx, kCy, r, angleOf(p0), angleOf(p1));
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  source(cr, c, alpha);
  cairo_stroke(cr);
}

// The printed scale: a groove, the lit part of it from the ring's origin to
// the pointer, and the tick marks.
void drawRing(cairo_t* cr, bassDialRing ring, double p) {
  constexpr double kTrack = 25.6;
  arc(cr, 0, 1, kTrack, 2.4, rgb(16, 13, 8), 0.85);
  // Where the lit arc starts: the bottom of the travel, the centre of the
  // Balance dial, 0 dB on the Threshold dial (-80 .. +100 dB).
  const double origin = ring == bassDialRing::General   ? 0
                        : ring == bassDialRing::Balance ? 0.5
                                                        : 80.0 / 180.0;
  if (std::abs(p - origin) > 1e-9) arc(cr, origin, p, kTrack, 1.5, kBrassLit, 0.95);

  const int majors = ring == bassDialRing::Threshold ? 9 : 10;  // 20 dB steps on Threshold
  for (int k = 0; k <= majors; ++k) {
    const double at = static_cast<double>(k) / majors;
    const bool marked = (ring == bassDialRing::Balance && 2 * k == majors) ||
                        (ring == bassDialRing::Threshold && k == 4) || k == 0 || k == majors;
    if (marked) {
      tick(cr, at, 27.6, 31.0, 1.6, kBrassLit);
    } else {
      tick(cr, at, 28.2, 30.8, 1.15, kBrass);
    }
    if (k < majors) tick(cr, (k + 0.5) / majors, 28.9, 30.4, 0.8, kBrassDim);
  }
}

void drawKnob(cairo_t* cr, double p) {
  const double a = angleOf(p);

  // Soft shadow, cast down and a little to the right.
  {
    cairo_pattern_t* g = cairo_pattern_create_radial(kCx + 1, kCy + 3, 16, kCx + 1, kCy + 3, 26);
    stop(g, 0, rgb(0, 0, 0), 0.85);
    stop(g, 0.4, rgb(0, 0, 0), 0.45);
    stop(g, 1, rgb(0, 0, 0), 0);
    circle(cr, kCx + 1, kCy + 3, 26);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  }

  // Knurled skirt: lit from the top, grooves that turn with the knob.
  {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, kCy - 22, 0, kCy + 22);
    stop(g, 0, rgb(74, 70, 64));
    stop(g, 0.5, rgb(36, 34, 31));
    stop(g, 1, rgb(14, 13, 12));
    circle(cr, kCx, kCy, 22);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (int k = 0; k < 48; ++k) {
      const double t = a + k * (2 * kPi / 48);
      cairo_new_path(cr);
      cairo_move_to(cr, kCx + 19.4 * std::cos(t), kCy + 19.4 * std::sin(t));
      cairo_line_to(cr, kCx + 21.9 * std::cos(t), kCy + 21.9 * std::sin(t));
      cairo_set_line_width(cr, 0.9);
      // Grooves catch light on the upper half only.
      const double lit = 0.5 - 0.5 * std::sin(t);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
      cairo_stroke(cr);
      const double t2 = t + kPi / 48;
      cairo_move_to(cr, kCx + 19.6 * std::cos(t2), kCy + 19.6 * std::sin(t2));
      cairo_line_to(cr, kCx + 21.7 * std::cos(t2), kCy + 21.7 * std::sin(t2));
      cairo_set_line_width(cr, 0.6);
      cairo_set_source_rgba(cr, 1, 0.95, 0.85, 0.05 + 0.16 * lit);
      cairo_stroke(cr);
    }
    // A thin dark rim separates the knob from the scale.
    circle(cr, kCx, kCy, 21.9);
    cairo_set_line_width(cr, 0.8);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_stroke(cr);
  }

  // Chamfer between skirt and cap: bright at the top left, dark below.
  {
    cairo_pattern_t* g = cairo_pattern_create_linear(kCx - 14, kCy - 14, kCx + 14, kCy + 14);
    stop(g, 0, rgb(132, 126, 114));
    stop(g, 0.45, rgb(52, 49, 45));
    stop(g, 1, rgb(10, 10, 9));
    circle(cr, kCx, kCy, 19.0);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  }

  // Cap: dark machined face. A conical sheen (light reflected at the upper
  // left and lower right, as turned metal does) under a radial falloff.
  {
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    constexpr int kSegments = 36;
    for (int k = 0; k < kSegments; ++k) {
      const double t0 = 2 * kPi * k / kSegments, t1 = 2 * kPi * (k + 1) / kSegments;
      // Brightest toward -135 and +45 degrees (upper left, lower right).
      auto shade = [](double t) {
        const double c = std::cos(2 * (t + kPi / 4));
        const double v = 0.5 + 0.5 * c;
        return rgb(static_cast<int>(40 + 40 * v), static_cast<int>(38 + 37 * v),
                   static_cast<int>(35 + 33 * v));
      };
      const RGB a = shade(t0), b = shade(t1);
      cairo_mesh_pattern_begin_patch(mesh);
      cairo_mesh_pattern_move_to(mesh, kCx, kCy);
      cairo_mesh_pattern_line_to(mesh, kCx + 18 * std::cos(t0), kCy + 18 * std::sin(t0));
      cairo_mesh_pattern_line_to(mesh, kCx + 18 * std::cos(t1), kCy + 18 * std::sin(t1));
      cairo_mesh_pattern_line_to(mesh, kCx, kCy);
      const RGB mid = shade(0);  // the same mid grey at the centre of every patch
      cairo_mesh_pattern_set_corner_color_rgb(mesh, 0, mid.r, mid.g, mid.b);
      cairo_mesh_pattern_set_corner_color_rgb(mesh, 1, a.r, a.g, a.b);
      cairo_mesh_pattern_set_corner_color_rgb(mesh, 2, b.r, b.g, b.b);
      cairo_mesh_pattern_set_corner_color_rgb(mesh, 3, mid.r, mid.g, mid.b);
      cairo_mesh_pattern_end_patch(mesh);
    }
    circle(cr, kCx, kCy, 17.2);
    cairo_set_source(cr, mesh);
    cairo_fill(cr);
    cairo_pattern_destroy(mesh);
    cairo_pattern_t* g = cairo_pattern_create_radial(kCx - 3, kCy - 4, 2, kCx, kCy, 18);
    stop(g, 0, rgb(0, 0, 0), 0);
    stop(g, 1, rgb(0, 0, 0), 0.45);
    circle(cr, kCx, kCy, 17.2);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    for (double r = 2.5; r < 17; r += 1.1) {
      circle(cr, kCx, kCy, r);
      cairo_set_line_width(cr, 0.45);
      cairo_set_source_rgba(cr, 1, 1, 1, (static_cast<int>(r * 10) % 2) ? 0.035 : 0.0);
      cairo_stroke(cr);
    }
    // A soft sheen on the upper left of the face.
    cairo_pattern_t* s = cairo_pattern_create_radial(kCx - 6, kCy - 8, 0, kCx - 6, kCy - 8, 12);
    stop(s, 0, rgb(255, 250, 235), 0.16);
    stop(s, 1, rgb(255, 250, 235), 0);
    circle(cr, kCx, kCy, 17.2);
    cairo_set_source(cr, s);
    cairo_fill(cr);
    cairo_pattern_destroy(s);
    circle(cr, kCx, kCy, 17.2);
    cairo_set_line_width(cr, 0.7);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_stroke(cr);
  }

  // The dot pointer, set into the cap.
  {
    const double px = kCx + 12.4 * std::cos(a), py = kCy + 12.4 * std::sin(a);
    circle(cr, px, py, 3.1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(px - 0.7, py - 0.9, 0.2, px, py, 2.4);
    stop(g, 0, rgb(255, 246, 214));
    stop(g, 0.6, kBrassLit);
    stop(g, 1, rgb(176, 146, 80));
    circle(cr, px, py, 2.35);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  }
}

}  // namespace

void drawBassDial(cairo_t* cr, bassDialRing ring, double position) {
  drawRing(cr, ring, position);
  drawKnob(cr, position);
}

}  // namespace quarrion::bass
