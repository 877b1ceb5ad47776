// quarrion-panel-preview [--scale S] [--stretched] [--crop X,Y,W,H]
//                        [--values V0,...,V9] OUT.png
//
// Composes the editor's panel exactly as the editor does, at the default
// program's values or the ten plain dial values given, and writes it as PNG:
// drawn at the resolution of a window S times the design size (the
// editor's own path), or with --stretched the design-size picture resampled
// bilinearly to that size (the way the editor once scaled), cut to the
// design-pixel rectangle X, Y, W, H when given. It shows what the artwork
// looks like without a host.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <sstream>
#include <vector>

#include "plugins/bass/quarrion/editor_art.h"
#include "plugins/bass/quarrion/editor_scale.h"
#include "plugins/bass/quarrion/parameters.h"

namespace {

std::vector<double> numbers(const char* list) {
  std::vector<double> v;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) v.push_back(std::atof(item.c_str()));
  return v;
}

int usage() {
  std::fprintf(stderr,
               "usage: quarrion-panel-preview [--scale S] [--stretched] [--crop X,Y,W,H] "
               "[--values V0,...,V9] OUT.png\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quarrion::bass;
  double scale = 1;
  bool stretched = false;
  std::vector<double> crop;
  std::array<double, editorDialCount> plains{};
  for (int id = 0; id < editorDialCount; ++id) plains[id] = factoryValues[id];
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--stretched") == 0) {
      stretched = true;
    } else if (std::strcmp(argv[i], "--crop") == 0 && i + 1 < argc) {
      crop = numbers(argv[++i]);
      if (crop.size() != 4) return usage();
    } else if (std::strcmp(argv[i], "--values") == 0 && i + 1 < argc) {
      const std::vector<double> v = numbers(argv[++i]);
      if (v.size() != plains.size()) return usage();
      std::copy(v.begin(), v.end(), plains.begin());
    } else if (!out && argv[i][0] != '-') {
      out = argv[i];
    } else {
      return usage();
    }
  }
  if (!out || !(scale > 0)) return usage();
  try {
    // The window's size as the editor computes it from a scale factor.
    const int w = static_cast<int>(std::round(editorWidth * scale));
    const int h = static_cast<int>(std::round(editorHeight * scale));
    const bassEditorFrame frame = snapshotOf(plains);
    bassComposer composer;
    if (tessel::Error err =
            composer.compose(frame, bassReleasedCaptions(),
                             stretched ? tessel::plugin::EditorSize{editorWidth, editorHeight}
                                       : tessel::plugin::EditorSize{w, h})) {
      throw std::runtime_error(err.Message());
    }
    rasterizer::Canvas* picture = composer.picture();
    std::optional<rasterizer::Canvas> resampled;
    if (stretched) {
      auto canvas = rasterizer::Canvas::Make(w, h);
      if (!canvas) throw std::runtime_error(canvas.error().Message());
      auto src =
          rasterizer::Source::Make(picture->Bytes(), editorWidth, editorHeight, editorWidth * 4);
      if (!src) throw std::runtime_error(src.error().Message());
      canvas->DrawScaled(*src);
      resampled = std::move(*canvas);
      picture = &*resampled;
    }
    // The picture is opaque, so cairo's own PNG writer keeps it exactly.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    rasterizer::premultiply(picture->Bytes().data(), w, h, w * 4,
                            reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s)),
                            cairo_image_surface_get_stride(s));
    cairo_surface_mark_dirty(s);
    cairo_surface_t* written = s;
    if (!crop.empty()) {
      written = cairo_surface_create_for_rectangle(s, crop[0] * scale, crop[1] * scale,
                                                   crop[2] * scale, crop[3] * scale);
    }
    const cairo_status_t st = cairo_surface_write_to_png(written, out);
    if (written != s) cairo_surface_destroy(written);
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(st));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quarrion-panel-preview: %s\n", e.what());
    return 1;
  }
  return 0;
}
