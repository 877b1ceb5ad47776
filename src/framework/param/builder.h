// Builder: collects a parameter's fields and every validation problem, so a
// plug-in sees all of its mistakes at once.
//
//   auto [split, err] = param::New(0, "Split Frequency")
//                           .Range(20, 500).Default(120).Logarithmic(10000)
//                           .Formatter(param::FrequencyFormatter, param::FrequencyParser)
//                           .TryBuild();
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/errors/error.h"
#include "framework/param/flags.h"
#include "framework/param/parameter.h"

namespace tessel::param {

// TryBuild's result: the parameter is always present; `err` joins every
// problem found (empty when valid).
struct Built {
  std::shared_ptr<Parameter> param;
  Error err;
};

struct ChoiceOption;

class Builder {
 public:
  // What New(id, name) gives.
  Builder(uint32_t id, std::string name);

  Builder& ShortName(std::string shortName);
  Builder& Unit(std::string unit);
  // Checked only by TryBuild.
  Builder& Range(double min, double max);
  // The default as a plain value; a non-finite one is recorded as an error.
  Builder& Default(double plain);
  Builder& Steps(int32_t count);
  // Logarithmic curve with factor c > 0 (finite).
  Builder& Logarithmic(double factor);
  // Either function may be empty.
  Builder& Formatter(FormatFunc format, ParseFunc parse);
  Builder& AddFlags(uint32_t bits);

  // Sets the default value, starts the current value there and validates.
  Built TryBuild();

 private:
  friend Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options);
  Error validate() const;

  std::shared_ptr<Parameter> param;
  double rawDefault = 0;
  std::vector<Error> errs;
};

// A builder over a fresh parameter: Name = ShortName = name, range 0..1,
// flags CanAutomate.
Builder New(uint32_t id, std::string name);

struct ChoiceOption {
  double Value = 0;
  std::string Name;
  std::vector<std::string> Aliases;
};

// A list parameter over options with consecutive integer values in
// ascending order; it formats to the option names and parses names
// (ignoring case) and aliases (ignoring case and surrounding blanks).
Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options);

// "%.2f kHz" from 1000 Hz up, "%.1f Hz" below.
std::string FrequencyFormatter(double hz);
// "1.5 kHz", "1.5khz", "250 Hz", "250hz", "250" -> Hz.
Result<double> FrequencyParser(std::string_view text);

}  // namespace tessel::param
