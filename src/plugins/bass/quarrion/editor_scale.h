// The composed panel as the window shows it, drawn at the window's own
// resolution: in a window of the design size exactly the design picture
// (renderPanel), in any other the same layout with the base, the dials and
// the text drawn for that size, never a stretched picture.
//
// A composer belongs to one editor and runs on its thread. After a size
// change it redraws everything once; after that only the dials and captions
// whose frame or text changed, and it says which rectangles those were.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "framework/errors/error.h"
#include "framework/plugin/editor.h"
#include "plugins/bass/quarrion/editor_art.h"
#include "plugins/bass/quarrion/editor_caption_raster.h"
#include "plugins/bass/quarrion/editor_captions.h"
#include "plugins/bass/quarrion/editor_elements.h"
#include "rasterizer/rasterizer.h"

namespace quarrion::bass {

// Where the panel's parts land in a window: positions are the design's
// times each axis's own factor (the pointer is mapped the same way), the
// artwork and the text are sized by the smaller factor, and everything sits
// on whole device pixels. In a window of the design size every rectangle is
// the design's own.
struct bassPanelScale {
  int width = editorWidth, height = editorHeight;
  double sx = 1, sy = 1;
  double s = 1;  // size of a design pixel of artwork and text

  static bassPanelScale Of(tessel::plugin::EditorSize size);
  bool design() const { return width == editorWidth && height == editorHeight; }

  // Pixels per side of a dial frame.
  int dialPixels() const;
  rasterizer::Rect dial(int id) const;
  rasterizer::Rect title(int id) const;  // the box of the title
  rasterizer::Rect value(int id) const;  // the box of the value caption
  int titleBaseline(int id) const;
  int valueBaseline(int id) const;
  // A design rectangle on the device's pixel grid.
  rasterizer::Rect box(double x, double y, double w, double h) const;
};

class bassComposer {
 public:
  // The most rectangles one compose reports.
  static constexpr int kMaxChanged =
      2 * editorDialCount + 3 * bassElementCount + bassMeterCount + 1;

  // Brings the picture up to date with `frame` for a window of `size`:
  // everything after a size change, the first time and after reset; else
  // only the dials and value captions that changed. On an error the
  // picture is dropped and the next call starts over.
  tessel::Error compose(const bassEditorFrame& frame, const bassCaptionFonts& fonts,
                        tessel::plugin::EditorSize size);

  // The picture of the last compose (RGBA of the window's size), or null.
  rasterizer::Canvas* picture() { return picture_ ? &*picture_ : nullptr; }
  // The picture exists and is of this size.
  bool showing(tessel::plugin::EditorSize size) const {
    return picture_ && picture_->Width() == size.Width && picture_->Height() == size.Height;
  }
  // The device rectangles the last compose changed (the whole picture after
  // a full redraw). A window that lost its contents (an expose) needs the
  // whole picture regardless.
  std::span<const rasterizer::Rect> changed() const {
    return std::span(changed_).first(static_cast<std::size_t>(changedCount_));
  }
  // Drops the picture and everything drawn for its size.
  void reset();

  const bassPanelScale& scale() const { return scale_; }
  const bassDialCache& dials() const { return dials_; }

 private:
  tessel::Error prepare(tessel::plugin::EditorSize size);
  tessel::Error redraw(const bassEditorFrame& frame, const bassCaptionFonts& fonts, bool all);
  tessel::Error redrawElements(const bassEditorFrame& frame, const bassCaptionFonts& fonts,
                               bool all);
  void redrawField(const bassEditorFrame& frame, bool all);
  void note(rasterizer::Rect r);

  std::optional<rasterizer::Canvas> picture_;
  bassEditorFrame shown_;
  bassPanelScale scale_;
  // Drawn for the window's size when it is not the design size.
  std::optional<rasterizer::Source> base_;
  bassDialCache dials_;
  std::optional<bassScaledFaces> faces_;
  bassScaledRaster scaledRaster_;
  // The design size's caption buffer.
  bassCaptionRaster raster_;
  // The third row's texts, at every size.
  std::optional<bassElementLabels> labels_;
  std::array<rasterizer::Rect, kMaxChanged> changed_{};
  int changedCount_ = 0;
};

}  // namespace quarrion::bass
