// quarrion-panel-preview OUT.png [SCALE]
//
// Composes the editor's panel at the default program's values, exactly as
// the editor does, and writes it as PNG (scaled bilinearly when SCALE is not
// 1). It shows what the committed artwork looks like without a host.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "plugins/bass/quarrion/editor_art.h"
#include "plugins/bass/quarrion/parameters.h"

int main(int argc, char** argv) {
  using namespace quarrion::bass;
  if (argc < 2) {
    std::fprintf(stderr, "usage: quarrion-panel-preview OUT.png [SCALE]\n");
    return 1;
  }
  const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  try {
    std::array<double, editorDialCount> plains{};
    for (int id = 0; id < editorDialCount; ++id) plains[id] = factoryValues[id];
    auto image = rasterizer::Canvas::Make(editorWidth, editorHeight);
    if (!image) throw std::runtime_error(image.error().Message());
    bassCaptionRaster raster;
    renderPanel(snapshotOf(plains), bassReleasedCaptions(), raster, *image);

    const int w = static_cast<int>(editorWidth * scale + 0.5);
    const int h = static_cast<int>(editorHeight * scale + 0.5);
    auto out = rasterizer::Canvas::Make(w, h);
    if (!out) throw std::runtime_error(out.error().Message());
    auto src = rasterizer::Source::Make(image->Bytes(), editorWidth, editorHeight, editorWidth * 4);
    if (!src) throw std::runtime_error(src.error().Message());
    out->DrawScaled(*src);
    // The picture is opaque, so cairo's own PNG writer keeps it exactly.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    rasterizer::premultiply(out->Bytes().data(), w, h, w * 4,
                            reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s)),
                            cairo_image_surface_get_stride(s));
    cairo_surface_mark_dirty(s);
    const cairo_status_t st = cairo_surface_write_to_png(s, argv[1]);
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(st));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quarrion-panel-preview: %s\n", e.what());
    return 1;
  }
  return 0;
}
