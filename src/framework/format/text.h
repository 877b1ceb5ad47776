// Small UTF-8 text helpers for parsing user input: white-space trimming and
// case-insensitive comparison.
#pragma once

#include <string>
#include <string_view>

namespace tessel::format {

// The text without leading and trailing white space (ASCII and the Unicode
// space characters).
std::string_view TrimSpace(std::string_view s);

// The text lower-cased, character by character (simple case mapping).
std::string ToLower(std::string_view s);

// True when both texts are equal under simple case folding ("Stereo",
// "STEREO" and "stereo" all match). Invalid UTF-8 bytes compare as
// themselves.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace tessel::format
