// Texts into the host's fixed-size character arrays.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace tessel::clap {

// As much of `from` as fits in `size` bytes with its terminating NUL (size
// > 0). A cut may fall inside a UTF-8 sequence; it is moved back to the
// sequence's start, so the host always gets valid UTF-8.
inline void CopyText(char* to, std::size_t size, std::string_view from) {
  std::size_t n = std::min(from.size(), size - 1);
  if (n < from.size()) {
    while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

}  // namespace tessel::clap
