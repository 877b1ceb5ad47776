/*
 * Turns numbers and strings into fixed text forms and parses doubles back. The number printers
 * deal with NaN and infinities first, then let std::to_chars produce the digits; Value rearranges
 * those digits itself to choose between plain and exponent form. Quote walks the text one code
 * point at a time and escapes what Printable refuses. ParseFloat relies on std::from_chars for the
 * number, on Overflows to tell too large from too small, and on Quote for its error text.
 */
#include "framework/format/format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "framework/format/utf8.h"

namespace tessel::format {

namespace {

// Gives nullptr for a finite value, which tells the caller to go on formatting.
const char* NonFinite(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  return nullptr;
}

// Characters that print as themselves inside "%q". Outside ASCII, the
// control, format, separator and non-character code points are escaped.
bool Printable(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if (r < 0xA0 || r == 0xAD) return false;
  if (r == 0xA0 || r == 0x1680 || (r >= 0x2000 && r <= 0x200F) || (r >= 0x2028 && r <= 0x202F) ||
      (r >= 0x205F && r <= 0x206F) || r == 0x3000 || r == 0xFEFF || (r >= 0xFFF9 && r <= 0xFFFB)) {
    return false;
  }
  // The mask ignores the plane and the lowest bit, so the last two code points of each plane
  // match: 0x1FFFF & 0xFFFE is 0xFFFE.
  if ((r & 0xFFFE) == 0xFFFE) return false;      // non-characters
  if (r >= 0xE000 && r <= 0xF8FF) return false;  // private use
  if (r >= 0xF0000) return false;                // private use planes
  return true;
}

// Writes the highest of the `digits` nibbles first, with leading zeros; bits above them are
// dropped.
void AppendHex(std::string& out, uint32_t v, int digits, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) out += set[(v >> (4 * i)) & 0xF];
}

}  // namespace

std::string Value(double v) {
  if (const char* s = NonFinite(v)) return s;
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  (void)ec;  // 64 bytes always hold a shortest double
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  size_t epos = sci.find('e');
  int exp = 0;
  // from_chars accepts a minus but no plus, so the '+' of "e+01" has to be stepped over.
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+'), sci.data() + sci.size(), exp);
  if (exp < -4 || exp >= 6) return std::string(sci);

  std::string_view mant = sci.substr(0, epos);
  std::string out;
  if (!mant.empty() && mant[0] == '-') {
    out += '-';
    mant.remove_prefix(1);
  }
  std::string digits;
  for (char c : mant) {
    if (c != '.') digits += c;
  }
  const int nd = static_cast<int>(digits.size());
  // The scientific form has one digit before its point, hence the +1. -20.25 arrives as
  // "-2.025e+01": digits "2025", dp 2, giving "-20.25". 0.00012 has digits "12" and dp -3, giving
  // "0." plus "000" plus "12". 70 has digit "7" and dp 2, so one zero is appended.
  const int dp = exp + 1;  // digits before the decimal point
  if (dp <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-dp), '0');
    out += digits;
  } else if (dp >= nd) {
    out += digits;
    out.append(static_cast<size_t>(dp - nd), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(dp));
    out += '.';
    out.append(digits, static_cast<size_t>(dp));
  }
  return out;
}

std::string Fixed(double v, int precision) {
  if (const char* s = NonFinite(v)) return s;
  if (precision < 0) precision = 0;
  // The largest double has 309 digits before the point; 330 leaves room for the sign and the point
  // as well, and the precision is added on top.
  std::string out(static_cast<size_t>(330 + precision), '\0');
  auto [end, ec] =
      std::to_chars(out.data(), out.data() + out.size(), v, std::chars_format::fixed, precision);
  (void)ec;  // the buffer holds the largest double with this precision
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

std::string Int(int64_t v) { return std::to_string(v); }

std::string Uint(uint64_t v) { return std::to_string(v); }

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    auto [r, width] = DecodeRune(s.substr(i));
    // Width 1 marks a byte that doesn't decode. A genuine U+FFFD in the text takes three bytes, so
    // it passes this test and is kept as it is.
    if (r == kRuneError && width == 1) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(s[i]), 2, false);
      i += 1;
      continue;
    }
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (Printable(r)) {
      out.append(s.substr(i, width));
    } else {
      switch (r) {
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (r < 0x20 || r == 0x7F) {
            out += "\\x";
            AppendHex(out, r, 2, false);
          } else if (r < 0x10000) {
            out += "\\u";
            AppendHex(out, r, 4, false);
          } else {
            out += "\\U";
            AppendHex(out, r, 8, false);
          }
      }
    }
    i += width;
  }
  out += '"';
  return out;
}

std::string Hex08(uint32_t v) {
  std::string out = "0x";
  AppendHex(out, v, 8, true);
  return out;
}

const Error& ErrSyntax() {
  static const Error& e = *new Error(Error::Sentinel("invalid syntax"));
  return e;
}

const Error& ErrRange() {
  static const Error& e = *new Error(Error::Sentinel("value out of range"));
  return e;
}

namespace {

// For a well-formed number that does not fit a double: true when it is too
// large (overflow), false when it is too small (it then reads as zero).
bool Overflows(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  long long lead = 0;  // decimal exponent of the first significant digit, +1
  bool seenDigit = false, seenPoint = false;
  long long intDigits = 0, leadingFractionZeros = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.') {
      seenPoint = true;
    } else if (c >= '0' && c <= '9') {
      if (!seenPoint) {
        // Zeros ahead of the first significant digit don't count: "007" has one integer digit.
        if (seenDigit || c != '0') ++intDigits;
      } else if (!seenDigit && c == '0' && intDigits == 0) {
        ++leadingFractionZeros;
      }
      if (c != '0') seenDigit = true;
    } else {
      break;
    }
  }
  // Position of the first significant digit relative to the point: 3 for "123", 0 for "0.5", -2
  // for "0.001".
  lead = intDigits > 0 ? intDigits : -leadingFractionZeros;
  long long exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      // Once past the limit, further digits are skipped, so a very long exponent can't overflow
      // exp.
      if (exp < 100000000) exp = exp * 10 + (s[i] - '0');
    }
    if (neg) exp = -exp;
  }
  // "1e400" gives 1 + 400, too large; "1e-400" gives 1 - 400, too small. The sign of the sum is
  // enough because the caller already knows the number doesn't fit.
  return lead + exp > 0;
}

}  // namespace

Result<double> ParseFloat(std::string_view s) {
  auto fail = [&](const Error& why) { return Fail(Wrap("parsing " + Quote(s), why)); };
  std::string_view body = s;
  if (!body.empty() && body[0] == '+') {
    body.remove_prefix(1);
    // from_chars takes a minus itself, so without this check "+-1" would read as -1.
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) return fail(ErrSyntax());
  }
  if (body.empty()) return fail(ErrSyntax());
  double v = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  // Checked before the range result, so a huge number with trailing text, such as "1e400x", is a
  // syntax error. It also rejects "1e", where parsing stops after the "1".
  if (ptr != body.data() + body.size()) return fail(ErrSyntax());
  if (ec == std::errc::invalid_argument) return fail(ErrSyntax());
  if (ec == std::errc::result_out_of_range) {
    if (Overflows(body)) return fail(ErrRange());
    // from_chars leaves v unset when out of range, so the zero is made here and keeps the sign of
    // the text.
    return body[0] == '-' ? -0.0 : 0.0;
  }
  return v;
}

}  // namespace tessel::format
