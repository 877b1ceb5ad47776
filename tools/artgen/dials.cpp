// Dial strips: the 65 frames of the editor's dial drawing (editor_dial_drawing.h)
// side by side, frame i at travel i / 64.
#include <cairo.h>

#include "artgen.h"
#include "plugins/bass/quarrion/editor_dial_drawing.h"
#include "plugins/bass/quarrion/editor_layout.h"
#include "rasterizer/rasterizer.h"

namespace artgen {

using quarrion::bass::editorDialFrames;
using quarrion::bass::editorDialSize;

// Cairo draws with premultiplied alpha, so the finished strip is converted to straight RGBA, with
// rows packed at w * 4 bytes.
Picture drawDialStrip(Ring ring) {
  const int w = editorDialSize * editorDialFrames, h = editorDialSize;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  for (int i = 0; i < editorDialFrames; ++i) {
    // Dividing by one less than the frame count puts the last frame at exactly 1; of 65 frames,
    // frame 32 gets 0.5.
    const double p = static_cast<double>(i) / (editorDialFrames - 1);
    cairo_save(cr);
    cairo_translate(cr, editorDialSize * i, 0);
    // The clip keeps a frame's drawing out of its neighbours; cairo_restore drops it with the
    // translation, so offsets do not add up.
    cairo_rectangle(cr, 0, 0, editorDialSize, editorDialSize);
    cairo_clip(cr);
    quarrion::bass::drawBassDial(cr, static_cast<quarrion::bass::bassDialRing>(ring), p);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  // Pending drawing must reach memory before the pixels are read directly.
  cairo_surface_flush(surface);
  Picture pic{w, h, Bytes(static_cast<std::size_t>(w) * h * 4)};
  rasterizer::unpremultiply(
      reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface)), w, h,
      cairo_image_surface_get_stride(surface), pic.rgba.data(), w * 4);
  cairo_surface_destroy(surface);
  return pic;
}

}  // namespace artgen
