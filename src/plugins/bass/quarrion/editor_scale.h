// The composed panel as the window shows it: the design-size picture itself,
// or that picture resampled bilinearly onto the window's size. The buffers
// are kept from one call to the next, so redrawing at a steady size
// allocates nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "framework/errors/error.h"
#include "framework/plugin/editor.h"
#include "rasterizer/rasterizer.h"

namespace quarrion::bass {

class bassScaler {
 public:
  // `image` is editorWidth x editorHeight RGBA (rows of 2172 bytes). The
  // result stays valid until the next call.
  tessel::Result<std::span<const std::uint8_t>> scale(std::span<const std::uint8_t> image,
                                                      tessel::plugin::EditorSize size);

 private:
  rasterizer::Source source_;
  std::optional<rasterizer::Canvas> out_;
};

}  // namespace quarrion::bass
