// UTF-16 <-> UTF-8 for the text fields of host records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vst3/types.h"

namespace testhost {

// The UTF-8 text of a NUL-terminated UTF-16 field of at most `capacity`
// units (String128 by default). Unpaired surrogates become U+FFFD.
std::string Utf8(const char16_t* s, size_t capacity = vst3::kString128Size);

// UTF-16 of a UTF-8 text (invalid bytes become U+FFFD), without terminator;
// c_str() gives a NUL-terminated TChar pointer.
std::u16string Utf16(std::string_view s);

}  // namespace testhost
