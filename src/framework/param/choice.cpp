/*
 * Builds list parameters whose plain value selects a named option. Choice derives range, steps and
 * default from the options and installs formatChoice and parseChoice, which turn values into names
 * and text back into values.
 */
#include <cmath>

#include "framework/format/format.h"
#include "framework/format/text.h"
#include "framework/param/builder.h"
#include "framework/param/errors.h"

namespace tessel::param {

namespace {

std::string formatChoice(const std::vector<ChoiceOption>& options, double p) {
  for (const ChoiceOption& o : options) {
    if (o.Value == p) return o.Name;
  }
  // Truncate toward zero; values that cannot be an index are unknown.
  if (std::isfinite(p) && p > -1 && p < static_cast<double>(options.size())) {
    // The bounds checked first keep the cast defined and the index inside the list: with four
    // options 1.7 gives 1 and -0.5 gives 0, while -1 and 4 are unknown.
    const auto i = static_cast<int64_t>(p);
    if (i >= 0) return options[static_cast<size_t>(i)].Name;
  }
  return "Unknown";
}

Result<double> parseChoice(const std::vector<ChoiceOption>& options, std::string_view t) {
  const std::string s = format::ToLower(format::TrimSpace(t));
  for (const ChoiceOption& o : options) {
    // The name is compared untrimmed; aliases forgive surrounding blanks.
    if (format::EqualFold(t, o.Name)) return o.Value;
    for (const std::string& alias : o.Aliases) {
      if (format::EqualFold(s, alias)) return o.Value;
    }
  }
  return Fail(WithDetail(ErrUnknownOption(), t));
}

}  // namespace

Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options) {
  Builder b(id, name);
  // Returning early keeps front() and back() off an empty list; TryBuild then reports the recorded
  // error.
  if (options.empty()) {
    b.Formatter([](double) { return std::string(); }, nullptr);
    b.errs.push_back(Wrap(format::Quote(name), ErrNoOptions()));
    return b;
  }
  // With one step fewer than options, a gap shows up in validate: values 0 and 2 give range 0..2
  // but 1 step.
  b.Range(options.front().Value, options.back().Value)
      .Steps(static_cast<int32_t>(options.size() - 1))
      .Default(options.front().Value)
      .AddFlags(CanAutomate | IsList)
      .ShortName(name);
  // Both functions share one list, which lives as long as either is kept.
  auto shared = std::make_shared<const std::vector<ChoiceOption>>(std::move(options));
  b.Formatter([shared](double p) { return formatChoice(*shared, p); },
              [shared](std::string_view t) { return parseChoice(*shared, t); });
  return b;
}

}  // namespace tessel::param
