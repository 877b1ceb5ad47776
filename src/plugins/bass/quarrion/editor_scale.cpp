#include "plugins/bass/quarrion/editor_scale.h"

#include "plugins/bass/quarrion/editor_layout.h"

namespace quarrion::bass {

tessel::Result<std::span<const std::uint8_t>> bassScaler::scale(std::span<const std::uint8_t> image,
                                                                tessel::plugin::EditorSize size) {
  if (image.size() < static_cast<std::size_t>(editorWidth) * editorHeight * 4) {
    return tessel::Fail(tessel::Error::New("scale panel: short image"));
  }
  if (size.Width == editorWidth && size.Height == editorHeight) return image;
  if (size.Width <= 0 || size.Height <= 0) {
    return tessel::Fail(tessel::Error::New("scale panel: invalid size"));
  }
  if (tessel::Error err = source_.Update(image, editorWidth, editorHeight, editorWidth * 4)) {
    return tessel::Fail(tessel::Wrap("scale panel", err));
  }
  if (!out_ || out_->Width() != size.Width || out_->Height() != size.Height) {
    auto canvas = rasterizer::Canvas::Make(size.Width, size.Height);
    if (!canvas) return tessel::Fail(tessel::Wrap("scale panel", canvas.error()));
    out_ = std::move(*canvas);
  }
  out_->DrawScaled(source_);
  return out_->Bytes();
}

}  // namespace quarrion::bass
