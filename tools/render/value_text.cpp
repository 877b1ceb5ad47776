#include "render/value_text.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string>

#include "host/text.h"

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
    {"Hz", "Hz", 1},      {"Hz", "kHz", 1000},  {"dB", "dB", 1},      {"%", "%", 1},
    {"µs", "µs", 1},      {"µs", "us", 1},      {"µs", "ms", 1000},   {"µs", "s", 1e6},
    {"ms", "ms", 1},      {"ms", "s", 1000},    {"ms", "µs", 0.001},  {"ms", "us", 0.001},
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

// "1:6", "1 :6" and "1: oo" as the "1 : 6" the plug-in shows.
std::optional<std::string> ratioForm(std::string_view text) {
  if (!text.starts_with('1')) return std::nullopt;
  std::string_view rest = trim(text.substr(1));
  if (!rest.starts_with(':')) return std::nullopt;
  rest = trim(rest.substr(1));
  if (rest.empty()) return std::nullopt;
  return "1 : " + std::string(rest);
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
      names += (i == 0 ? "" : i == p.stepCount ? " or " : ", ") +
               instance.Display(p.id, static_cast<double>(i) / p.stepCount);
    }
    return "give " + names;
  }
  return "give a value from " + shown(instance, p, 0) + " to " + shown(instance, p, 1) +
         ", for example \"" + shown(instance, p, p.defaultValue) + "\"";
}

}  // namespace

tessel::Result<double> ParseSetting(const host::Instance& instance, const host::Parameter& p,
                                    std::string_view text) {
  auto value = instance.Parse(p, text);
  if (value) return value;
  const std::string_view t = trim(text);
  for (const std::optional<std::string>& form : {withoutUnit(p.units, t), ratioForm(t)}) {
    if (!form) continue;
    if (auto retried = instance.Parse(p, *form)) return retried;
  }
  return Fail(Error::New(value.error().Message() + ": " + hint(instance, p)));
}

}  // namespace quarrion::render
