// The editor's fixed layout and the form of its artwork, shared by the
// editor and the generator that draws the artwork (tools/artgen).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quarrion::bass {

// The panel in design pixels: two rows of five dials, and a third row with
// the Output and Harmonics dials, Mode, the programs, Bypass, Listen and the
// meters (editor_elements.h).
inline constexpr int editorWidth = 543;
inline constexpr int editorHeight = 425;
// The height of the first two rows, the panel's first design.
inline constexpr int editorTwoRowHeight = 287;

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

// The captions' typography in mask pixels (a quarter of a design pixel):
// titles in bold capitals with open tracking (10.5 design pixels to the em),
// values in the regular weight (11.5). The masks are drawn with it, and the
// editor sets its text with it at scales other than 1.
struct bassCaptionStyle {
  bool bold;
  int size;      // pixel size of the em
  int baseline;  // row of the baseline, from the top of the mask and its box
  int height;    // rows of the mask
  int tracking;  // extra space between letters
  bool capitals;
};
inline constexpr bassCaptionStyle bassTitleStyle = {true, 42, 58, bassTitleMaskHeight, 5, true};
inline constexpr bassCaptionStyle bassValueStyle = {false, 46, 49, bassValueMaskHeight, 0, false};

// A character as the style sets it (titles are ASCII words).
constexpr char32_t bassStyledChar(const bassCaptionStyle& style, char32_t c) {
  return style.capitals && c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
}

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
