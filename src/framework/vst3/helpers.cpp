/*
 * Converts between UTF-8 strings and fixed-size host fields, using the rune helpers of the format
 * library for single characters. Both writers reserve one element for the terminator before
 * copying and cut only between whole characters.
 */
#include "framework/vst3/helpers.h"

#include <cstdint>
#include <cstring>

#include "framework/format/utf8.h"

namespace tessel::plugin {

namespace {

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

void putUTF16(std::span<char16_t> dst, std::string_view text) {
  if (dst.empty()) return;
  const size_t room = dst.size() - 1;
  size_t n = 0;
  while (!text.empty() && n < room) {
    auto [r, width] = format::DecodeRune(text);
    text.remove_prefix(width);
    if (r < 0x10000) {
      dst[n++] = static_cast<char16_t>(r);
      continue;
    }
    // A pair that does not fit whole is left out.
    if (n + 2 > room) break;
    // U+1F3B8 leaves 0xF3B8 here; its upper ten bits, 0x3C, give 0xD83C and its lower ten, 0x3B8,
    // give 0xDFB8.
    r -= 0x10000;
    dst[n++] = static_cast<char16_t>(0xD800 + (r >> 10));
    dst[n++] = static_cast<char16_t>(0xDC00 + (r & 0x3FF));
  }
  dst[n] = 0;
}

std::string takeUTF16(std::span<const char16_t> src) {
  std::string out;
  for (size_t i = 0; i < src.size() && src[i] != 0; ++i) {
    char16_t u = src[i];
    // The bounds check comes before the read of the next unit, so a high surrogate in the last
    // unit counts as unpaired.
    if (isHighSurrogate(u) && i + 1 < src.size() && isLowSurrogate(src[i + 1])) {
      char32_t r = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      format::AppendRune(out, r);
      ++i;
    } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
      format::AppendRune(out, format::kRuneError);
    } else {
      format::AppendRune(out, u);
    }
  }
  return out;
}

void putFixed(std::span<char> dst, std::string_view text) {
  if (dst.empty()) return;
  size_t k = text.size();
  if (k > dst.size() - 1) {
    // text[k] is the first byte dropped; while it is a continuation byte, the cut moves back. With
    // a 64-byte field and 62 letters before a two-byte character, k goes from 63 to 62.
    k = dst.size() - 1;
    while (k > 0 && (static_cast<uint8_t>(text[k]) & 0xC0) == 0x80) --k;
  }
  std::memcpy(dst.data(), text.data(), k);
  std::memset(dst.data() + k, 0, dst.size() - k);
}

}  // namespace tessel::plugin
