/*
 * Maps the design layout onto a window and keeps a picture of the panel current by comparing each
 * new frame with the one drawn last. Control runs through compose: prepare rebuilds what depends
 * on the size when the picture does not match it, redraw paints the dials and their captions,
 * redrawElements hands the third row to drawElements, and redrawField lays an open text field over
 * its caption. These steps share the canvas, the scale and the last frame, and report the
 * rectangles they touched through note. When one of them fails, the composer is reset and the next
 * call draws everything again.
 */
#include "plugins/bass/quarrion/editor_scale.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "framework/format/utf8.h"
#include "plugins/bass/quarrion/editor_layout.h"

namespace quarrion::bass {
namespace {

int px(double v) { return static_cast<int>(std::lround(v)); }

// The design boxes of a dial's captions (editor_art.cpp draws them there at
// the design size).
struct designBox {
  double x, y, w, h;
};
// The integer division puts the odd pixel on the right: an 85 wide box starts 10 left of the 64
// wide dial and ends 11 past it, the 105 wide one 20 and 21.
designBox titleBox(int id) {
  const bassDial& d = bassDials[static_cast<std::size_t>(id)];
  const int tw = bassTitleBoxWidth(id);
  return {static_cast<double>(d.x - (tw - editorDialSize) / 2), static_cast<double>(d.y - 29),
          static_cast<double>(tw), static_cast<double>(bassTitleBoxH)};
}
designBox valueBox(int id) {
  const bassDial& d = bassDials[static_cast<std::size_t>(id)];
  return {static_cast<double>(d.x - 10), static_cast<double>(d.y + 70),
          static_cast<double>(bassValueBoxW), static_cast<double>(bassValueBoxH)};
}

}  // namespace

bassPanelScale bassPanelScale::Of(tessel::plugin::EditorSize size) {
  bassPanelScale p;
  p.width = size.Width;
  p.height = size.Height;
  p.sx = static_cast<double>(size.Width) / editorWidth;
  p.sy = static_cast<double>(size.Height) / editorHeight;
  p.s = std::min(p.sx, p.sy);
  return p;
}

int bassPanelScale::dialPixels() const { return std::max(1, px(editorDialSize * s)); }

// The centre moves with each axis's factor while the side follows the smaller one, so a dial stays
// square. With sx 2 and sy 1, a dial at x 100 keeps 64 pixels and starts at 132 * 2 - 32 = 232.
rasterizer::Rect bassPanelScale::dial(int id) const {
  const bassDial& d = bassDials[static_cast<std::size_t>(id)];
  const int n = dialPixels();
  const double half = editorDialSize / 2.0;
  // Centred where the design centres it.
  const int x = px((d.x + half) * sx - n / 2.0), y = px((d.y + half) * sy - n / 2.0);
  return {x, y, x + n, y + n};
}

// Rounds the edges, not the width, so boxes that touch in the design still touch here. The width
// may therefore differ by a pixel with position: at a factor of 1.5, x 1 and w 1 give 2 to 3, but
// x 2 and w 1 give 3 to 5.
rasterizer::Rect bassPanelScale::box(double x, double y, double w, double h) const {
  return {px(x * sx), px(y * sy), px((x + w) * sx), px((y + h) * sy)};
}

rasterizer::Rect bassPanelScale::title(int id) const {
  const designBox b = titleBox(id);
  return box(b.x, b.y, b.w, b.h);
}

rasterizer::Rect bassPanelScale::value(int id) const {
  const designBox b = valueBox(id);
  return box(b.x, b.y, b.w, b.h);
}

// The style counts in mask pixels, four to a design pixel, so the title baseline lies 58 / 4 =
// 14.5 design pixels below the top of its box.
int bassPanelScale::titleBaseline(int id) const {
  return px((titleBox(id).y + static_cast<double>(bassTitleStyle.baseline) / bassCaptionSamples) *
            sy);
}

int bassPanelScale::valueBaseline(int id) const {
  return px((valueBox(id).y + static_cast<double>(bassValueStyle.baseline) / bassCaptionSamples) *
            sy);
}

// shown_ keeps its old value, which does no harm: without a picture the next compose redraws
// everything instead of comparing with it.
void bassComposer::reset() {
  picture_.reset();
  base_.reset();
  labels_.reset();
  dials_.resize(0);
  faces_.reset();
  changedCount_ = 0;
}

// Rectangles beyond kMaxChanged are dropped rather than written past the array.
void bassComposer::note(rasterizer::Rect r) {
  if (changedCount_ < static_cast<int>(changed_.size())) {
    changed_[static_cast<std::size_t>(changedCount_++)] = r;
  }
}

// Everything that depends only on the window's size, made again when it
// changes.
tessel::Error bassComposer::prepare(tessel::plugin::EditorSize size) {
  const bassPanelScale next = bassPanelScale::Of(size);
  auto canvas = rasterizer::Canvas::Make(size.Width, size.Height);
  if (!canvas) return tessel::Wrap("compose panel", canvas.error());
  picture_ = std::move(*canvas);
  scale_ = next;
  // The labels depend on the smaller factor alone, so they survive a resize that leaves it as it
  // was, such as 543 x 425 to 600 x 425, where s stays 1.
  if (!labels_ || labels_->scale != scale_.s) labels_ = bassElementLabels::At(scale_.s);
  // Room for the widest and tallest caption box, with a pixel of rounding
  // (the third row's texts are set in it at every size).
  const int w = px(std::max(bassMaxCaptionW, bassMaxElementTextW) * scale_.sx) + 1;
  // The extra pixel is needed because box rounds both edges: at sy 1.1 a height of 23 is 25.3 and
  // rounds to 25, yet a box from y 4 to 27 covers rows 4 to 30, which is 26.
  const int h = px(bassMaxCaptionH * scale_.sy) + 1;
  if (tessel::Error err = scaledRaster_.reserve(w, h)) return tessel::Wrap("compose panel", err);
  if (scale_.design()) {
    // The design size draws its dials and captions from the embedded art.
    base_.reset();
    dials_.resize(0);
    faces_.reset();
    return {};
  }
  auto base = basePanelAt(size.Width, size.Height);
  if (!base) return tessel::Wrap("compose panel", base.error());
  base_ = std::move(*base);
  dials_.resize(scale_.dialPixels());
  if (!faces_ || faces_->scale != scale_.s) faces_ = bassScaledFaces::At(scale_.s);
  return {};
}

tessel::Error bassComposer::compose(const bassEditorFrame& frame, const bassCaptionFonts& fonts,
                                    tessel::plugin::EditorSize size) {
  changedCount_ = 0;
  if (size.Width <= 0 || size.Height <= 0) {
    return tessel::Error::New("compose panel: invalid size");
  }
  // Must be asked before prepare, which installs a canvas of the new size and would make showing
  // true.
  const bool all = !showing(size);
  if (all) {
    if (tessel::Error err = prepare(size)) {
      reset();
      return err;
    }
  }
  if (tessel::Error err = redraw(frame, fonts, all)) {
    reset();
    return err;
  }
  if (tessel::Error err = redrawElements(frame, fonts, all)) {
    reset();
    return err;
  }
  // Comes last because the field occupies the same box as the caption that the steps before may
  // just have painted.
  redrawField(frame, all);
  // Reached only when every step succeeded, so shown_ describes what the picture really holds.
  shown_ = frame;
  return {};
}

// Sprites and text are blended over what is already there, so a partial update first restores the
// base under the part; otherwise the old dial or caption would show through.
tessel::Error bassComposer::redraw(const bassEditorFrame& frame, const bassCaptionFonts& fonts,
                                   bool all) {
  rasterizer::Canvas& picture = *picture_;
  if (scale_.design()) {
    if (all) {
      renderPanel(frame, fonts, raster_, picture);
      note({0, 0, editorWidth, editorHeight});
      return {};
    }
    // The same steps as renderPanel, on the changed parts only: the base
    // under a dial or caption, then what stands there.
    const editorArt& art = bassEditorArt();
    for (int id = 0; id < editorDialCount; ++id) {
      const bassDial& d = bassDials[static_cast<std::size_t>(id)];
      if (frame.glyphs[id] != shown_.glyphs[id]) {
        const rasterizer::Rect r = scale_.dial(id);
        picture.CopyRect(art.baseSource, r);
        // A frame number out of range shows the nearest end of the strip, so 70 becomes 64 and -3
        // becomes 0.
        const int glyph = std::clamp(frame.glyphs[id], 0, editorDialFrames - 1);
        picture.Blend(
            art.sprites[static_cast<std::size_t>(d.strip)][static_cast<std::size_t>(glyph)], d.x,
            d.y);
        note(r);
      }
      if (frame.captions[id] != shown_.captions[id]) {
        const rasterizer::Rect r = scale_.value(id);
        picture.CopyRect(art.baseSource, r);
        fonts.value.draw(raster_, picture.Pixels(r), editorWidth, editorHeight, r.X0, r.Y0,
                         r.Width(), r.Height(), frame.captions[id]);
        note(r);
      }
    }
    return {};
  }

  // A full redraw lays the whole base once, which is why the loop below skips the copies and notes
  // for single parts and one rectangle is noted at the end.
  if (all) picture.Copy(*base_);
  for (int id = 0; id < editorDialCount; ++id) {
    const bassDial& d = bassDials[static_cast<std::size_t>(id)];
    if (all || frame.glyphs[id] != shown_.glyphs[id]) {
      const rasterizer::Rect r = scale_.dial(id);
      const rasterizer::Source* sprite = dials_.frame(d.strip, frame.glyphs[id]);
      if (!sprite) return tessel::Error::New("compose panel: draw dial frame");
      if (!all) picture.CopyRect(*base_, r);
      picture.Blend(*sprite, r.X0, r.Y0);
      if (!all) note(r);
    }
    // Titles depend on the dial alone, not on the frame, and in the design their box ends 6 pixels
    // above the dial, so partial updates leave them standing.
    if (all)
      faces_->drawTitle(scaledRaster_, picture, id, scale_.title(id), scale_.titleBaseline(id));
    if (all || frame.captions[id] != shown_.captions[id]) {
      const rasterizer::Rect r = scale_.value(id);
      if (!all) picture.CopyRect(*base_, r);
      faces_->drawValue(scaledRaster_, picture, frame.captions[id], r, scale_.valueBaseline(id));
      if (!all) note(r);
    }
  }
  if (all) note({0, 0, scale_.width, scale_.height});
  return {};
}

// Relies on prepare having filled labels_ and, away from the design size, base_ and faces_, since
// they are dereferenced unchecked.
tessel::Error bassComposer::redrawElements(const bassEditorFrame& frame,
                                           const bassCaptionFonts& fonts, bool all) {
  rasterizer::Canvas& picture = *picture_;
  const bool design = scale_.design();
  const editorArt& art = bassEditorArt();
  const rasterizer::Source& base = design ? art.baseSource : *base_;
  // Each callable holds two pointers at most, so that none allocates.
  const std::function<void(std::string_view, rasterizer::Rect, int)> caption =
      [this, &fonts](std::string_view text, rasterizer::Rect r, int baseline) {
        // The design branch does not use the baseline passed in; only the scaled faces need it.
        if (scale_.design()) {
          fonts.value.draw(raster_, picture_->Pixels(r), editorWidth, editorHeight, r.X0, r.Y0,
                           r.Width(), r.Height(), text);
        } else {
          faces_->drawValue(scaledRaster_, *picture_, text, r, baseline);
        }
      };
  const std::function<const rasterizer::Source*(int, int)> sprite =
      [this, &art](int strip, int index) -> const rasterizer::Source* {
    strip = std::clamp(strip, 0, editorDialStrips - 1);
    index = std::clamp(index, 0, editorDialFrames - 1);
    if (scale_.design())
      return &art.sprites[static_cast<std::size_t>(strip)][static_cast<std::size_t>(index)];
    return dials_.frame(strip, index);
  };
  // Inside the lambda the plain name would mean this local variable, so the member is called
  // through this.
  const std::function<void(rasterizer::Rect)> note = [this](rasterizer::Rect r) { this->note(r); };
  // Holds references to the locals above, so it must not outlive this call.
  const bassElementDrawing d{picture, base, scale_, *labels_, scaledRaster_, caption, sprite, note};
  return drawElements(d, frame.elements, shown_.elements, all);
}

namespace {

// Turns UTF-8 into code points for setCaptionText, so that a character of several bytes such as µ
// becomes one element.
std::u32string runes(std::string_view text) {
  std::u32string u;
  for (std::string_view rest = text; !rest.empty();) {
    const auto [r, n] = tessel::format::DecodeRune(rest);
    rest.remove_prefix(n);
    u.push_back(r);
  }
  return u;
}

}  // namespace

// IDs 0 to 9 use the value box of their dial, others the caption box of their third-row element:
// 13, Output, is found through bassElementOf. An ID that belongs to neither draws nothing. A full
// redraw paints the field even if it did not change, as its pixels are gone.
void bassComposer::redrawField(const bassEditorFrame& frame, bool all) {
  const bassEditorFrame::field& f = frame.typing;
  // A field that closed leaves its caption, which was drawn again already.
  if (f.id < 0 || (!all && f == shown_.typing)) return;
  rasterizer::Rect r;
  int baseline = 0;
  if (f.id < editorDialCount) {
    r = scale_.value(f.id);
    baseline = scale_.valueBaseline(f.id);
  } else if (const int i = bassElementOf(static_cast<std::uint32_t>(f.id)); i >= 0) {
    r = elementCaptionRect(scale_, i);
    baseline = elementCaptionBaseline(scale_, i);
  } else {
    return;
  }
  rasterizer::Canvas& picture = *picture_;
  picture.CopyRect(scale_.design() ? bassEditorArt().baseSource : *base_, r);
  const double u = scale_.s;
  const captionColor ink = f.refused ? captionColor{236, 96, 72} : bassCaptionColor;
  picture.Draw(r, [&](cairo_t* cr) {
    // The border is what remains of the ink rectangle once the dark one is inset by the rim, which
    // is at least one pixel even in a small window.
    const double rim = std::max(1.0, std::round(u));
    cairo_rectangle(cr, r.X0, r.Y0, r.Width(), r.Height());
    cairo_set_source_rgb(cr, ink.r / 255.0, ink.g / 255.0, ink.b / 255.0);
    cairo_fill(cr);
    cairo_rectangle(cr, r.X0 + rim, r.Y0 + rim, r.Width() - 2 * rim, r.Height() - 2 * rim);
    cairo_set_source_rgb(cr, 33 / 255.0, 29 / 255.0, 20 / 255.0);
    cairo_fill(cr);
  });
  const std::string_view text = f.text;
  // The cursor serves as a byte offset into the UTF-8 text and is held between 0 and its length,
  // so substr cannot throw.
  const std::size_t at = std::min(static_cast<std::size_t>(std::max(f.cursor, 0)), text.size());
  const bassSetText all_ = setCaptionText(runes(text), bassValueStyle, u);
  const double before = setCaptionText(runes(text.substr(0, at)), bassValueStyle, u).advance;
  // Centred while it fits, else moved so that the cursor stays in view.
  const double pad = 3 * u, room = r.Width() - 2 * pad;
  double pen = all_.advance <= room ? (r.Width() - all_.advance) / 2 : pad;
  // In a box 85 wide at u 1 there is room for 79. Text 60 wide starts at 12.5; text 100 wide
  // starts at 3, but with the cursor at its end 103 exceeds 82, so the start moves to -18 and the
  // cursor lands on 82.
  if (pen + before > r.Width() - pad) pen = r.Width() - pad - before;
  scaledRaster_.clear(r.Width(), r.Height());
  // The raster's origin is the corner of the box, so the baseline, given in picture coordinates,
  // is made relative to it.
  scaledRaster_.place(all_, static_cast<int>(std::lround(pen)), baseline - r.Y0);
  scaledRaster_.paint(picture, r.X0, r.Y0, ink);
  const int cx = r.X0 + static_cast<int>(std::lround(pen + before));
  picture.Draw(r, [&](cairo_t* cr) {
    cairo_rectangle(cr, cx, r.Y0 + 2 * u, std::max(1.0, std::round(u)), r.Height() - 4 * u);
    cairo_set_source_rgb(cr, 236 / 255.0, 206 / 255.0, 132 / 255.0);
    cairo_fill(cr);
  });
  note(r);
}

}  // namespace quarrion::bass
