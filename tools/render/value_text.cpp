#include "render/value_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "host/text.h"
#include "render/render.h"

namespace quarrion::render {

using tessel::Error;
using tessel::Fail;

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

struct UnitScale {
  std::string_view unit;     // the parameter's own unit
  std::string_view written;  // a unit a user may write for it
  double factor;             // written value times factor = value in the own unit
};

// The units the editor and --list show, and the spellings of them that have
// no key of their own on most keyboards.
constexpr UnitScale kScales[] = {
    {"Hz", "Hz", 1}, {"Hz", "kHz", 1000}, {"dB", "dB", 1},     {"%", "%", 1},
    {"µs", "µs", 1}, {"µs", "us", 1},     {"µs", "ms", 1000},  {"µs", "s", 1e6},
    {"ms", "ms", 1}, {"ms", "s", 1000},   {"ms", "µs", 0.001}, {"ms", "us", 0.001},
};

std::string shortest(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The plain number that `text` stands for in `unit`, when it is a number
// followed by a unit of kScales.
std::optional<std::string> withoutUnit(std::string_view unit, std::string_view text) {
  for (const UnitScale& s : kScales) {
    if (s.unit != unit || text.size() < s.written.size()) continue;
    const std::string_view tail = text.substr(text.size() - s.written.size());
    if (!host::EqualFold(tail, s.written)) continue;
    const std::string_view number = trim(text.substr(0, text.size() - s.written.size()));
    std::string digits(number.starts_with('+') ? number.substr(1) : number);
    double v = 0;
    const char* end = digits.data() + digits.size();
    if (digits.empty() || std::from_chars(digits.data(), end, v).ptr != end) continue;
    return shortest(v * s.factor);
  }
  return std::nullopt;
}

// "1:6", "1 :6", "1: oo" and the compressor's "6:1" as the "1 : 6" the
// plug-in shows.
std::optional<std::string> ratioForm(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view a = trim(text.substr(0, colon)), b = trim(text.substr(colon + 1));
  if (a.empty() || b.empty()) return std::nullopt;
  if (a == "1") return "1 : " + std::string(b);
  if (b == "1") return "1 : " + std::string(a);
  return std::nullopt;
}

std::optional<double> plainNumber(std::string_view text) {
  if (text == "oo") return HUGE_VAL;
  std::string digits(text.starts_with('+') ? text.substr(1) : text);
  double v = 0;
  const char* end = digits.data() + digits.size();
  if (digits.empty() || std::from_chars(digits.data(), end, v).ptr != end) return std::nullopt;
  return v;
}

// The number `text` stands for in `unit`: a plain number, one with a unit of
// kScales, or a ratio's second term ("oo" is infinite).
std::optional<double> numberIn(std::string_view unit, std::string_view text) {
  text = trim(text);
  if (auto ratio = ratioForm(text)) return plainNumber(trim(std::string_view(*ratio).substr(4)));
  if (auto v = plainNumber(text)) return v;
  if (auto converted = withoutUnit(unit, text)) return plainNumber(*converted);
  return std::nullopt;
}

// A value as shown, with its unit when the shown text leaves it out.
std::string shown(const host::Instance& instance, const host::Parameter& p, double normalized) {
  std::string s = instance.Display(p.id, normalized);
  if (!p.units.empty() && !s.empty() && std::isdigit(static_cast<unsigned char>(s.back()))) {
    s += " " + p.units;
  }
  return s;
}

std::string hint(const host::Instance& instance, const host::Parameter& p) {
  const bool list = (p.flags & vst3::ParameterInfo::kIsList) != 0 && p.stepCount > 0;
  if (list) {
    std::string names;
    for (int32_t i = 0; i <= p.stepCount; ++i) {
      names += (i == 0             ? ""
                : i == p.stepCount ? " or "
                                   : ", ") +
               instance.Display(p.id, static_cast<double>(i) / p.stepCount);
    }
    return "give " + names;
  }
  return "give a value from " + shown(instance, p, 0) + " to " + shown(instance, p, 1) +
         ", for example \"" + shown(instance, p, p.defaultValue) + "\"";
}

// The line that says a typed number outside the range was clamped to
// `normalized`, or nothing when the number was inside the range.
std::string clampedLine(const host::Instance& instance, const host::Parameter& p,
                        std::string_view text, double normalized) {
  const bool list = (p.flags & vst3::ParameterInfo::kIsList) != 0;
  if (list || (normalized > 0 && normalized < 1)) return "";
  const std::optional<double> typed = numberIn(p.units, text);
  const std::string lowest = shown(instance, p, 0), highest = shown(instance, p, 1);
  std::optional<double> lo = numberIn(p.units, lowest), hi = numberIn(p.units, highest);
  if (!typed || !lo || !hi) return "";
  if (*lo > *hi) std::swap(lo, hi);
  // The ends as shown are rounded: a number that shows as an end is one.
  const double slack = 1e-9 * std::max({1.0, std::fabs(*lo), std::isinf(*hi) ? 0 : std::fabs(*hi)});
  if (*typed >= *lo - slack && *typed <= *hi + slack) return "";
  return p.title + " " + std::string(trim(text)) + " is outside " + lowest + " to " + highest +
         "; clamped to " + shown(instance, p, normalized);
}

}  // namespace

const tessel::Error& ErrUsage() {
  static const Error& e = *new Error(Error::Sentinel("usage error"));
  return e;
}

Error UsageError(std::string message) { return Error::WithCause(std::move(message), ErrUsage()); }

tessel::Result<ParsedValue> ParseSetting(const host::Instance& instance, const host::Parameter& p,
                                         std::string_view text) {
  auto value = instance.Parse(p, text);
  const std::string_view t = trim(text);
  for (const std::optional<std::string>& form : {withoutUnit(p.units, t), ratioForm(t)}) {
    if (value) break;
    if (form) value = instance.Parse(p, *form);
  }
  if (!value) {
    return Fail(UsageError(instance.Parse(p, text).error().Message() + ": " + hint(instance, p)));
  }
  return ParsedValue{*value, clampedLine(instance, p, text, *value)};
}

}  // namespace quarrion::render
