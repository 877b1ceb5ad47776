// Exact text forms of numbers and strings shared by every message, label and
// caption of the framework. They mirror the printf-style verbs the messages
// are written with: "%v"/"%g" (Value), "%.Nf" (Fixed), "%d" (Int), "%q"
// (Quote) and "0x%08X" (Hex08).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/errors/error.h"

namespace tessel::format {

// "%v" / "%g" of a float: the shortest digits that read back to the same
// double; exponent form with at least two exponent digits ("1e+06",
// "1.5e-05") when the decimal exponent is below -4 or at least 6, plain
// otherwise ("0.0001", "123456"); "NaN", "+Inf", "-Inf".
std::string Value(double v);
inline std::string G(double v) { return Value(v); }

// "%.<precision>f": fixed-point, correctly rounded; "NaN", "+Inf", "-Inf".
std::string Fixed(double v, int precision);

// "%d".
std::string Int(int64_t v);
std::string Uint(uint64_t v);

// "%q": the text in double quotes; quotes, backslashes and control
// characters are escaped (\n, \t, \x1b, \u00a0 ...), printable characters
// are kept as they are, and bytes that are not UTF-8 read as \xNN.
std::string Quote(std::string_view s);

// "0x%08X": eight upper-case hexadecimal digits of the 32-bit pattern, so a
// result code of -1 prints as 0xFFFFFFFF.
std::string Hex08(uint32_t v);
inline std::string Hex08(int32_t v) { return Hex08(static_cast<uint32_t>(v)); }

// Errors of ParseFloat, identifiable through wrapping.
const Error& ErrSyntax();  // "invalid syntax"
const Error& ErrRange();   // "value out of range"

// Parses a decimal floating-point number that must fill the whole text (no
// trimming): an optional sign, digits with an optional fraction and
// exponent, or "inf"/"infinity"/"nan" in any case. Failures read
// `parsing "<text>": invalid syntax` (or `value out of range`).
Result<double> ParseFloat(std::string_view s);

}  // namespace tessel::format
