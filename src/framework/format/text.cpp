/*
 * Trims, lower-cases and compares UTF-8 text one code point at a time, without using the locale.
 * The public functions decode with DecodeRune and pass the result to IsSpace, Lower or Fold. A
 * byte that doesn't decode comes back as kRuneError with width 1; it is never taken for a space or
 * a letter, and it is copied or compared as the raw byte.
 */
#include "framework/format/text.h"

#include "framework/format/utf8.h"

namespace tessel::format {

namespace {

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// Simple lower-case mapping of the Latin, Greek and Cyrillic letters.
char32_t Lower(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 0x20 : r;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
  if (r >= 0xC0 && r <= 0xDE && r != 0xD7) return r + 0x20;
  if (r >= 0x100 && r <= 0x17F) {
    if (r == 0x130) return 'i';
    if (r == 0x178) return 0xFF;
    // In these two runs the capitals are odd (0x139 becomes 0x13A); in the rest of the block they
    // are even (0x100 becomes 0x101).
    if ((r >= 0x139 && r <= 0x148) || (r >= 0x179 && r <= 0x17E)) return (r & 1) ? r + 1 : r;
    // Already lower case. 0x138 is even, so the rule below would wrongly turn it into 0x139.
    if (r == 0x131 || r == 0x138 || r == 0x149 || r == 0x17F) return r;
    return (r & 1) ? r : r + 1;
  }
  if (r >= 0x391 && r <= 0x3AB && r != 0x3A2) return r + 0x20;
  if (r >= 0x410 && r <= 0x42F) return r + 0x20;
  if (r >= 0x400 && r <= 0x40F) return r + 0x50;
  if (r == 0x212A) return 'k';   // Kelvin sign
  if (r == 0x212B) return 0xE5;  // Angstrom sign
  return r;
}

// Lower-case plus the few letters whose folded form differs from it.
char32_t Fold(char32_t r) {
  // Lowering first means that capital sigma and final sigma both end up as 0x3C3.
  r = Lower(r);
  switch (r) {
    case 0xB5:
      return 0x3BC;  // micro sign
    case 0x17F:
      return 's';  // long s
    case 0x3C2:
      return 0x3C3;  // final sigma
    case 0x1E9E:
      return 0xDF;  // capital sharp s
    default:
      return r;
  }
}

}  // namespace

// The result is a view into the caller's text, so it is valid only as long as that text is.
std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    auto [r, w] = DecodeRune(s);
    if (!IsSpace(r) || (r == kRuneError && w == 1)) break;
    s.remove_prefix(w);
  }
  while (!s.empty()) {
    // Step back to the start of the last character.
    size_t start = s.size() - 1;
    // A UTF-8 sequence has at most four bytes, so the search back ends there.
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    auto [r, w] = DecodeRune(s.substr(start));
    if (w != s.size() - start) {  // not a whole character
      break;
    }
    if (!IsSpace(r)) break;
    s.remove_suffix(w);
  }
  return s;
}

std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    auto [r, w] = DecodeRune(s);
    if (r == kRuneError && w == 1) {
      out += s[0];
    } else {
      AppendRune(out, Lower(r));
    }
    s.remove_prefix(w);
  }
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    auto [ra, wa] = DecodeRune(a);
    auto [rb, wb] = DecodeRune(b);
    // Invalid bytes all decode to the same code point, so they are told apart by their raw value.
    const bool badA = ra == kRuneError && wa == 1, badB = rb == kRuneError && wb == 1;
    if (badA || badB) {
      if (!(badA && badB && a[0] == b[0])) return false;
    } else if (Fold(ra) != Fold(rb)) {
      return false;
    }
    a.remove_prefix(wa);
    b.remove_prefix(wb);
  }
  // If one text ran out first, it is merely a prefix of the other and they differ.
  return a.empty() && b.empty();
}

}  // namespace tessel::format
