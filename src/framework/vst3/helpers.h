// Text in fixed host fields: UTF-16 String128-style arrays and 8-bit fields
// of the factory records.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tessel::plugin {

// Encodes UTF-8 text (an invalid byte becomes U+FFFD) as UTF-16 into dst:
// at most dst.size() - 1 units, never ending on the first half of a
// surrogate pair, followed by a zero unit. Units after the terminator are
// left as they were. An empty dst is left alone.
void putUTF16(std::span<char16_t> dst, std::string_view text);

// Decodes units up to the first zero unit or the end of src (an unpaired
// surrogate becomes U+FFFD) into UTF-8.
std::string takeUTF16(std::span<const char16_t> src);

// Copies UTF-8 text into an 8-bit field of dst.size() bytes: whole when it
// fits with a terminator, otherwise cut before the character that does not
// fit completely. The rest of the field is zero-filled; the field always ends
// in at least one zero byte.
void putFixed(std::span<char> dst, std::string_view text);

}  // namespace tessel::plugin
