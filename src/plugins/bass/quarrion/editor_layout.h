// The editor's fixed layout and the form of its artwork, shared by the
// editor and the generator that draws the artwork (tools/artgen).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quarrion::bass {

// The panel in design pixels.
inline constexpr int editorWidth = 543;
inline constexpr int editorHeight = 287;

// Ten dials show controls 0 to 9.
inline constexpr int editorDialCount = 10;
// Each dial strip holds 65 frames of 64 x 64 side by side.
inline constexpr int editorDialFrames = 65;
inline constexpr int editorDialSize = 64;
inline constexpr int editorDialStrips = 3;  // general, Balance, Threshold

// Caption masks are drawn at four times the screen resolution each way.
inline constexpr int bassCaptionSamples = 4;
// Caption boxes in screen pixels: a title above each dial (the Compression
// title has a wider one), a value below it.
inline constexpr int bassTitleBoxW = 85;
inline constexpr int bassWideTitleBoxW = 105;
inline constexpr int bassWideTitleDial = 8;
inline constexpr int bassTitleBoxH = 23;
inline constexpr int bassValueBoxW = 85;
inline constexpr int bassValueBoxH = 17;
constexpr int bassTitleBoxWidth(int dial) {
  return dial == bassWideTitleDial ? bassWideTitleBoxW : bassTitleBoxW;
}

// The largest caption box in screen pixels (the Compression title).
inline constexpr int bassMaxCaptionW = 105;
inline constexpr int bassMaxCaptionH = 23;
// Limits and heights of the mask records, in mask pixels.
inline constexpr int bassMaskMaxWidth = bassMaxCaptionW * bassCaptionSamples;   // 420
inline constexpr int bassMaskMaxHeight = bassMaxCaptionH * bassCaptionSamples;  // 92
inline constexpr int bassTitleMaskHeight = 92;
inline constexpr int bassValueMaskHeight = 68;
// Every mask is this much wider than its advance, for overhangs.
inline constexpr int bassMaskSlack = 8;

// Dial titles by control ID; the masks stream holds one run per title in
// this order.
inline constexpr std::array<std::string_view, editorDialCount> dialTitles = {
    "Frequency", "Order",  "Divide",  "Shape",       "Threshold",
    "Ratio",     "Attack", "Release", "Compression", "Balance",
};

// The characters of the value captions, in stream order, as code points.
// The plus sign closes the set: captions drop it from exponents today, but
// the general number format can produce it.
inline constexpr std::array<char32_t, 26> bassGlyphSet = {
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U' ', U'.', U':',
    U'-', U'%', U'µ', U'B', U'E', U'H', U'd', U'k', U'm', U'o', U's', U'z', U'+',
};

// Titles and values are drawn in the brass of the panel frame.
struct captionColor {
  std::uint8_t r, g, b;
};
inline constexpr captionColor bassCaptionColor = {187, 163, 104};

}  // namespace quarrion::bass
