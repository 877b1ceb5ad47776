/*
 * Converts raw X image rows into RGBA bytes. ToRGBA first checks the format and the amount of
 * data, then builds each pixel's integer from its bytes and lets one Channel per colour cut out
 * and widen its bits.
 */
#include "snapshot/pixels.h"

#include <bit>
#include <string>

namespace quarrion::snapshot {

using tessel::Error;
using tessel::Fail;

namespace {

struct Channel {
  uint32_t mask;
  int shift;
  uint32_t max;

  // The members are initialised in declaration order, and max needs shift. A mask of 0xF800 gives
  // shift 11 and max 31; a value of 16 then widens to (16 * 255 + 15) / 31 = 132. A zero mask gets
  // shift 0, because shifting by its 32 trailing zeros would be undefined.
  explicit Channel(uint32_t m) : mask(m), shift(m ? std::countr_zero(m) : 0), max(m >> shift) {}

  // Round to nearest, so that the full value maps to 255 and 0 to 0.
  uint8_t widen(uint32_t pixel) const {
    if (max == 0) return 0;
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

}  // namespace

size_t RowBytes(const PixelFormat& f, int width) {
  const size_t bits = static_cast<size_t>(width) * static_cast<size_t>(f.bitsPerPixel);
  const size_t pad = static_cast<size_t>(f.scanlinePad);
  // Rounds up to whole pads: 3 pixels of 24 bits with a pad of 32 make 72 bits, padded to 96, or
  // 12 bytes.
  return (bits + pad - 1) / pad * pad / 8;
}

tessel::Result<std::vector<uint8_t>> ToRGBA(const PixelFormat& f, std::span<const uint8_t> data,
                                            int width, int height) {
  if (f.bitsPerPixel != 8 && f.bitsPerPixel != 16 && f.bitsPerPixel != 24 && f.bitsPerPixel != 32) {
    return Fail(
        Error::New("unsupported pixel size of " + std::to_string(f.bitsPerPixel) + " bits"));
  }
  if (f.scanlinePad < 8 || f.scanlinePad % 8 != 0) {
    return Fail(
        Error::New("unsupported scanline pad of " + std::to_string(f.scanlinePad) + " bits"));
  }
  if ((f.redMask | f.greenMask | f.blueMask) == 0) {
    return Fail(Error::New("the visual has no colour masks"));
  }
  if (width < 0 || height < 0) return Fail(Error::New("negative image size"));
  const size_t row = RowBytes(f, width);
  if (data.size() < row * static_cast<size_t>(height)) {
    return Fail(Error::New("the image holds " + std::to_string(data.size()) + " bytes, not " +
                           std::to_string(row * static_cast<size_t>(height))));
  }
  const Channel red(f.redMask), green(f.greenMask), blue(f.blueMask);
  const int bytes = f.bitsPerPixel / 8;
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  uint8_t* dst = out.data();
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = data.data() + static_cast<size_t>(y) * row;
    for (int x = 0; x < width; ++x, src += bytes, dst += 4) {
      uint32_t p = 0;
      for (int b = 0; b < bytes; ++b) {
        // Takes the most significant byte first: 33 22 11 00 from a least-significant-first server
        // becomes 0x00112233.
        const int at = f.msbFirst ? b : bytes - 1 - b;
        p = (p << 8) | src[at];
      }
      dst[0] = red.widen(p);
      dst[1] = green.widen(p);
      dst[2] = blue.widen(p);
      dst[3] = 255;
    }
  }
  return out;
}

}  // namespace quarrion::snapshot
