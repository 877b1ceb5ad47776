// The editor's artwork generator: dial strips drawn with cairo, caption
// masks drawn with FreeType, written in byte-stable encodings so that a
// rebuild reproduces the committed assets exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

using Bytes = std::vector<std::uint8_t>;

// A straight-alpha RGBA picture, rows of 4 x width bytes.
struct Picture {
  int width = 0;
  int height = 0;
  Bytes rgba;
};

// Which scale ring a dial strip carries, in the editor's strip order.
enum class Ring { General = 0, Balance = 1, Threshold = 2 };

// The 65 frames of one dial, side by side (4160 x 64).
Picture drawDialStrip(Ring ring);

// The caption mask stream, uncompressed: ten title runs, then one glyph per
// character of the glyph set. Fails (with a message) when a font is missing
// or a mask would break the stream's limits.
bool buildCaptionMasks(const std::string& fontDir, Bytes& out, std::string& error);

// PNG, 8-bit RGBA with sRGB, gAMA and cHRM, fixed compression and filters,
// no time stamp.
bool encodePNG(const Picture& p, Bytes& out, std::string& error);
// gzip with a zero time stamp, no name, fixed level.
bool gzip(const Bytes& in, Bytes& out, std::string& error);

}  // namespace artgen
