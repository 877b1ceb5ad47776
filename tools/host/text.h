// UTF-8 <-> UTF-16 for the fixed text fields of the plug-in's records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarrion::host {

// Decodes a zero-terminated UTF-16 field of at most `capacity` units. Unpaired
// surrogates become U+FFFD.
std::string FromUtf16(const char16_t* field, size_t capacity);

// Encodes UTF-8 text (invalid bytes become U+FFFD), without a terminator.
std::u16string ToUtf16(std::string_view text);

// A zero-terminated 8-bit field of at most `capacity` bytes.
std::string FromField(const char* field, size_t capacity);

// ASCII case-insensitive equality, for matching names typed by a user.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace quarrion::host
