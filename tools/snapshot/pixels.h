// Pixels read back from an X server (GetImage, ZPixmap) as straight RGBA
// bytes. Windows carry no alpha, so every pixel comes out opaque.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/errors/error.h"

namespace quarrion::snapshot {

// How the server lays out pixels of one depth and visual.
struct PixelFormat {
  int bitsPerPixel = 32;  // 8, 16, 24 or 32
  int scanlinePad = 32;   // bits
  bool msbFirst = false;  // image byte order
  uint32_t redMask = 0xFF0000, greenMask = 0x00FF00, blueMask = 0x0000FF;
};

// Row length in bytes of an image `width` pixels wide.
size_t RowBytes(const PixelFormat& f, int width);

// width x height pixels of `data` (rows of RowBytes) as R, G, B, A bytes,
// each channel widened from its mask's bits to eight.
tessel::Result<std::vector<uint8_t>> ToRGBA(const PixelFormat& f, std::span<const uint8_t> data,
                                            int width, int height);

}  // namespace quarrion::snapshot
