/*
 * Turns the rows of controlSpecs, and fixed definitions for the other parameters, into framework
 * parameter objects, together with the texts they show and read. newControl, newOutsideBank and
 * newMeter configure a builder, build it, and only then set the group on the finished parameter.
 * The format and parse functions work in plain values and are handed to the builder as callbacks.
 * releaseValue and roundHalfEven need no parameter object: a table row and a normalized value are
 * enough. No state is kept between calls.
 */
#include "plugins/bass/quarrion/parameters.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <span>

#include "framework/format/format.h"
#include "framework/format/text.h"
#include "framework/param/builder.h"

namespace quarrion::bass {

// With a curve c, the position u becomes ((1 + c)^u - 1) / c, so 0 and 1 still land on min and
// max. Split Frequency at 0.353844: 10001^0.353844 is about 26.025, less 1 and over 10000 gives
// 0.0025025, and 20 + 19980 times that is about 70 Hz. The narrowings to float are part of the
// result, so moving one can change the last digits.
float releaseValue(const controlSpec& spec, double normalized) {
  float u = static_cast<float>(normalized);
  if (spec.curve > 0) {
    const double scale = static_cast<float>(1 / spec.curve);
    u = static_cast<float>((std::exp(std::log(1 + spec.curve) * u) - 1) * scale);
  }
  return static_cast<float>(spec.min + (spec.max - spec.min) * u);
}

std::string formatOrder(double plain) { return tessel::format::Int(roundHalfEven(2 * plain)); }

// Undoes the doubling of formatOrder: "6" gives 3. An odd number gives a half ("7" gives 3.5);
// neither rounding nor a range check happens here.
tessel::Result<double> parseOrder(std::string_view text) {
  auto v = tessel::format::ParseFloat(text);
  if (!v) return v;
  return *v / 2;
}

// Only a value exactly equal to the maximum reads as "oo". 999.5 prints as "1e+03" in three
// digits, which reads back as 1000 and so takes the whole-number branch, "1 : 1000"; 999.4 stays
// "999".
std::string formatRatio(double plain) {
  if (plain == controlSpecs[kRatio].max) return "1 : oo";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, plain, std::chars_format::general, 3);
  // Three digits that round up to 1000 read as the whole number, never in
  // exponent form ("1 : 1e+03").
  double shown = plain;
  std::from_chars(buf, r.ptr, shown);
  if (std::fabs(shown) >= 1000) return "1 : " + tessel::format::Int(std::llround(plain));
  return "1 : " + std::string(buf, r.ptr);
}

// A leading 1 is dropped only when a colon follows, so "1.5" and "12" remain plain numbers. "oo"
// gives the table's maximum, the same value formatRatio tests for, so that text survives a round
// trip.
tessel::Result<double> parseRatio(std::string_view text) {
  std::string_view t = tessel::format::TrimSpace(text);
  // "1 : 6", "1:6" and "1: 6" as well as the plain "6".
  if (t.starts_with('1')) {
    const std::string_view rest = tessel::format::TrimSpace(t.substr(1));
    if (rest.starts_with(':')) t = tessel::format::TrimSpace(rest.substr(1));
  }
  if (t == "oo") return controlSpecs[kRatio].max;
  return tessel::format::ParseFloat(t);
}

namespace {

struct unitScale {
  std::string_view written;  // as a user may write it
  double factor;             // written value times factor = the control's own unit
};

// A number with or without one of `units` after it ("-20 dB", "1.2 ms",
// "50%"), in the control's own unit.
tessel::Result<double> parseWithUnit(std::string_view text, std::span<const unitScale> units) {
  const std::string_view t = tessel::format::TrimSpace(text);
  for (const unitScale& u : units) {
    // A unit with nothing before it is no match: "dB" alone goes on to the plain number reading,
    // which rejects it.
    if (t.size() <= u.written.size()) continue;
    if (!tessel::format::EqualFold(t.substr(t.size() - u.written.size()), u.written)) continue;
    // A letter, or a byte of a non-ASCII character, left before the unit means a longer word was
    // cut in two. "5 kms" leaves "5 k" for "ms" and "5 km" for "s", so both are passed over and
    // the whole text fails as a number.
    const std::string_view number =
        tessel::format::TrimSpace(t.substr(0, t.size() - u.written.size()));
    // "1.5 ms" is not "1.5 m" + "s".
    if (!number.empty() && (std::isalpha(static_cast<unsigned char>(number.back())) ||
                            static_cast<unsigned char>(number.back()) >= 0x80))
      continue;
    auto v = tessel::format::ParseFloat(number);
    if (!v) return v;
    return *v * u.factor;
  }
  // No unit matched, so the number counts as already being in the control's own unit: "500" for
  // Attack is 500 µs.
  return tessel::format::ParseFloat(t);
}

constexpr unitScale kPercent[] = {{"%", 1}};
constexpr unitScale kDecibels[] = {{"dB", 1}};
// Longer spellings first, so that "ms" is not read as "s".
constexpr unitScale kMicroseconds[] = {{"µs", 1}, {"us", 1}, {"ms", 1e3}, {"s", 1e6}};
// Release is kept in milliseconds, so each factor is a thousandth of Attack's: "2 s" gives 2000
// and "5000 µs" gives 5.
constexpr unitScale kMilliseconds[] = {{"µs", 1e-3}, {"us", 1e-3}, {"ms", 1}, {"s", 1e3}};

}  // namespace

// The ID must be below kControlCount, as it indexes factoryValues and controlGroups unchecked. It
// finds the default directly because program 0 fills the first eleven entries of factoryValues.
std::shared_ptr<tessel::param::Parameter> newControl(std::uint32_t id, const controlSpec& spec) {
  namespace param = tessel::param;
  // Mode takes only its name from the table row. Its range and texts come from the option list,
  // whose values are the indices of modeNames and so must keep the order of the Mode enum.
  if (id == kMode) {
    std::vector<param::ChoiceOption> options;
    for (std::size_t i = 0; i < modeNames.size(); ++i)
      options.push_back({static_cast<double>(i), std::string(modeNames[i]), {}});
    // The builder's validation error, if any, is of no use here: the table
    // is fixed.
    std::shared_ptr<param::Parameter> p =
        param::Choice(id, std::string(spec.name), std::move(options))
            .Default(factoryValues[id])
            .TryBuild()
            .param;
    p->UnitID = controlGroups[id];
    return p;
  }
  param::Builder b = param::New(id, std::string(spec.name));
  b.ShortName(std::string(spec.shortName))
      .Unit(std::string(spec.unit))
      .Range(spec.min, spec.max)
      .Default(factoryValues[id])
      .Steps(spec.steps);
  // The same factor feeds releaseValue; the two must follow one curve, or the engine would run at
  // another value than the one displayed.
  if (spec.curve > 0) b.Logarithmic(spec.curve);
  switch (id) {
    case kSplitFrequency:
      b.Formatter(param::FrequencyFormatter, param::FrequencyParser);
      break;
    case kSplitOrder:
      b.Formatter(formatOrder, parseOrder);
      break;
    case kRatio:
      b.Formatter(formatRatio, parseRatio);
      break;
    case kThreshold:
      // The null formatter keeps the framework's own number text, such as "-20.00"; only the
      // reading of typed text is replaced.
      b.Formatter(nullptr, [](std::string_view t) { return parseWithUnit(t, kDecibels); });
      break;
    case kAttack:
      b.Formatter(nullptr, [](std::string_view t) { return parseWithUnit(t, kMicroseconds); });
      break;
    case kRelease:
      b.Formatter(nullptr, [](std::string_view t) { return parseWithUnit(t, kMilliseconds); });
      break;
    case kDivider:
    case kShape:
    case kCompressionMix:
    case kBalance:
      b.Formatter(nullptr, [](std::string_view t) { return parseWithUnit(t, kPercent); });
      break;
    default:
      break;
  }
  std::shared_ptr<param::Parameter> p = b.TryBuild().param;
  p->UnitID = controlGroups[id];
  return p;
}

std::shared_ptr<tessel::param::Parameter> newOutsideBank(std::uint32_t id) {
  namespace param = tessel::param;
  std::shared_ptr<param::Parameter> p;
  switch (id) {
    case kBypassID:
      p = param::Choice(kBypassID, "Bypass", {{0, "Off", {}}, {1, "On", {}}})
              .AddFlags(param::IsBypass | param::IsOutsidePrograms)
              .TryBuild()
              .param;
      break;
    case kOutputID:
      p = param::New(kOutputID, "Output")
              .ShortName("Output")
              .Unit("dB")
              .Range(kOutputMinDb, kOutputMaxDb)
              .Default(0)
              .AddFlags(param::IsOutsidePrograms)
              .TryBuild()
              .param;
      break;
    case kHarmonicsID:
      p = param::New(kHarmonicsID, "Harmonics")
              .ShortName("Harm")
              .Unit("%")
              .Range(0, 100)
              .Default(0)
              .AddFlags(param::IsOutsidePrograms)
              .TryBuild()
              .param;
      // Returns here because the shared ending below would put it in the Output group.
      p->UnitID = kGroupSubOctave;
      return p;
    case kListenID:
      p = param::Choice(kListenID, "Listen", {{0, "Off", {}}, {1, "On", {}}})
              .AddFlags(param::IsOutsidePrograms)
              .TryBuild()
              .param;
      break;
    default:
      return nullptr;
  }
  p->UnitID = kGroupOutput;
  return p;
}

std::shared_ptr<tessel::param::Parameter> newMeter(std::uint32_t id) {
  namespace param = tessel::param;
  const bool reduction = id == kGainReductionID;
  const char* name = id == kInputLevelID    ? "Input Level"
                     : id == kOutputLevelID ? "Output Level"
                                            : "Gain Reduction";
  const char* shortName = id == kInputLevelID ? "In" : id == kOutputLevelID ? "Out" : "GR";
  param::Builder b = param::New(id, name);
  b.ShortName(shortName).Unit("dB");
  // These bounds repeat kMaxReduction, kFloor and kCeiling of meterBallistics as plain numbers, so
  // a change there has to be made here too.
  if (reduction) {
    b.Range(0, 24).Default(0);
  } else {
    b.Range(-60, 6).Default(-60);
  }
  b.Formatter([](double v) { return tessel::format::Fixed(v, 1); }, nullptr);
  // The flags are assigned rather than added, which also drops the automation flag a built
  // parameter otherwise carries. That has to happen after the build.
  std::shared_ptr<param::Parameter> p = b.TryBuild().param;
  // Shown, never written by a host.
  p->Flags = param::IsReadOnly;
  p->UnitID = reduction ? kGroupCompressor : kGroupOutput;
  return p;
}

// A tie is halved, rounded and doubled, which gives the even neighbour: 2.5 becomes 1.25, then 1,
// then 2, while 3.5 becomes 1.75, then 2, then 4. Half of a tie ends in .25 or .75, so the inner
// rounding never meets a tie itself. The result must fit an int.
int roundHalfEven(double x) {
  const double r = std::round(x);  // halves away from zero
  if (std::fabs(x - std::trunc(x)) == 0.5) return static_cast<int>(2 * std::round(x / 2));
  return static_cast<int>(r);
}

}  // namespace quarrion::bass
