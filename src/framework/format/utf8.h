// Decoding of one UTF-8 character, for the text helpers of this folder.
#pragma once

#include <string_view>
#include <utility>

namespace tessel::format {

inline constexpr char32_t kRuneError = 0xFFFD;

// The first character of `s` and its byte width. An invalid or truncated
// sequence gives (kRuneError, 1); an empty text gives (kRuneError, 0).
std::pair<char32_t, size_t> DecodeRune(std::string_view s);

// Appends `r` encoded as UTF-8.
void AppendRune(std::string& out, char32_t r);

}  // namespace tessel::format
