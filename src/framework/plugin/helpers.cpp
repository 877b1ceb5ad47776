/*
 * Converts text between UTF-8 and fixed-size, zero-terminated buffers. putUTF16 and takeUTF16 go
 * through code points with decodeUTF8 and appendUTF8, turning malformed input into U+FFFD instead
 * of failing, while putFixed copies bytes as they are. Text that is too long is cut between
 * characters, and an empty buffer is left alone.
 */
#include "framework/plugin/helpers.h"

#include <cstdint>
#include <cstring>

namespace tessel::plugin {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One UTF-8 character at the start of s and its width; an invalid or cut
// sequence reads as (U+FFFD, 1).
std::pair<char32_t, size_t> decodeUTF8(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  // Reads the first byte unchecked, so s must not be empty; putUTF16's loop condition sees to
  // that.
  uint8_t c = b(0);
  if (c < 0x80) return {c, 1};
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    return {static_cast<char32_t>(((c & 0x1F) << 6) | (b(1) & 0x3F)), 2};
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    char32_t r = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    // Rejects overlong forms and encoded surrogates: E0 80 80 would give 0, and each of its bytes
    // then becomes its own U+FFFD.
    if (r >= 0x800 && (r < 0xD800 || r > 0xDFFF)) return {r, 3};
  } else if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    char32_t r = ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    if (r >= 0x10000 && r <= 0x10FFFF) return {r, 4};
  }
  return {kReplacement, 1};
}

void appendUTF8(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

void putUTF16(std::span<char16_t> dst, std::string_view text) {
  if (dst.empty()) return;
  const size_t room = dst.size() - 1;
  size_t n = 0;
  while (!text.empty() && n < room) {
    auto [r, width] = decodeUTF8(text);
    text.remove_prefix(width);
    if (r < 0x10000) {
      dst[n++] = static_cast<char16_t>(r);
      continue;
    }
    // A pair that does not fit whole is left out.
    if (n + 2 > room) break;
    // U+1F600 leaves 0xF600 here: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give
    // 0xDE00.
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
    if (isHighSurrogate(u) && i + 1 < src.size() && isLowSurrogate(src[i + 1])) {
      char32_t r = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      appendUTF8(out, r);
      ++i;
    } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
      appendUTF8(out, kReplacement);
    } else {
      appendUTF8(out, u);
    }
  }
  return out;
}

void putFixed(std::span<char> dst, std::string_view text) {
  if (dst.empty()) return;
  size_t k = text.size();
  if (k > dst.size() - 1) {
    // text[k] is the first byte dropped; while it is a continuation byte, the cut would split a
    // character. "aé" (3 bytes) into 3 chars goes from k = 2 to 1, keeping "a".
    k = dst.size() - 1;
    while (k > 0 && (static_cast<uint8_t>(text[k]) & 0xC0) == 0x80) --k;
  }
  std::memcpy(dst.data(), text.data(), k);
  // Zeroes the whole rest, not just a terminator, so no old bytes remain in the buffer.
  std::memset(dst.data() + k, 0, dst.size() - k);
}

}  // namespace tessel::plugin
