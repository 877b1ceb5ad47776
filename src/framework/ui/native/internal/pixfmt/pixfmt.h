// Conversion of straight RGBA images into the pixel layout of an X11
// TrueColor visual (ZPixmap rows), the form PutImage sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/errors/error.h"

namespace tessel::native::pixfmt {

struct Visual {
  uint8_t Depth = 0;
  uint8_t BitsPerPixel = 0;
  uint8_t ScanlinePad = 0;  // bits; 0 reads as 32
  bool MSBFirst = false;
  uint32_t Red = 0;
  uint32_t Green = 0;
  uint32_t Blue = 0;
};

// An RGBA image: Width x Height pixels of R, G, B, A bytes, rows Stride
// bytes apart.
struct RGBA {
  std::span<const uint8_t> Pix;
  int Stride = 0;
  int Width = 0;
  int Height = 0;
};

// "pixfmt: unsupported pixel format"
const Error& ErrFormat();

// Bytes of one destination row of `width` pixels, padded to the scanline.
size_t RowSize(const Visual& v, int width);

// Converts destination rows [y0, y1) of a width x height picture into `dst`
// (height rows of RowSize bytes). The source is sampled nearest-lower, so a
// source of another size is scaled; its alpha is ignored.
Error Convert(const Visual& v, std::span<uint8_t> dst, int width, int height, int y0, int y1,
              const RGBA& src);
// The same for the columns [x0, x1) of those rows only.
Error ConvertRect(const Visual& v, std::span<uint8_t> dst, int width, int height, int x0, int y0,
                  int x1, int y1, const RGBA& src);

}  // namespace tessel::native::pixfmt
