#include "framework/format/format.h"
#include "framework/format/text.h"
#include "framework/param/builder.h"

namespace tessel::param {

namespace {

std::string_view trimSuffix(std::string_view s, std::string_view suffix) {
  if (s.ends_with(suffix)) s.remove_suffix(suffix.size());
  return s;
}

}  // namespace

std::string FrequencyFormatter(double hz) {
  // The unit follows the rounded text: 999.96 Hz reads "1.00 kHz".
  const std::string inHz = format::Fixed(hz, 1);
  const Result<double> shown = format::ParseFloat(inHz);
  if (hz >= 1000 || (shown && *shown >= 1000)) return format::Fixed(hz / 1000, 2) + " kHz";
  return inHz + " Hz";
}

Result<double> FrequencyParser(std::string_view text) {
  std::string_view s = format::TrimSpace(text);
  // Only these two spellings mean kilohertz; "1 KHz" is not a number.
  if (s.ends_with("kHz") || s.ends_with("khz")) {
    s = format::TrimSpace(trimSuffix(trimSuffix(s, "kHz"), "khz"));
    auto v = format::ParseFloat(s);
    if (!v) return v;
    return *v * 1000;
  }
  s = format::TrimSpace(trimSuffix(trimSuffix(s, "Hz"), "hz"));
  return format::ParseFloat(s);
}

}  // namespace tessel::param
