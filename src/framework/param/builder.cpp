/*
 * Gathers a parameter's fields through chained setters and checks them together in TryBuild.
 * Default, Steps and Logarithmic refuse a bad value at once, recording an error and leaving the
 * field as it was; rules that relate fields to each other wait for validate. The setters write to
 * one shared Parameter, which TryBuild hands out, so using the builder afterwards changes that
 * same object.
 */
#include "framework/param/builder.h"

#include <cmath>

#include "framework/format/format.h"
#include "framework/param/errors.h"

namespace tessel::param {

using format::Quote;
using format::Value;

Builder::Builder(uint32_t id, std::string name) : param(new Parameter()) {
  param->ID = id;
  param->ShortName = name;
  param->Name = std::move(name);
  param->Flags = CanAutomate;
}

Builder New(uint32_t id, std::string name) { return Builder(id, std::move(name)); }

Builder& Builder::ShortName(std::string shortName) {
  param->ShortName = std::move(shortName);
  return *this;
}

Builder& Builder::Unit(std::string unit) {
  param->Unit = std::move(unit);
  return *this;
}

Builder& Builder::Range(double min, double max) {
  param->Min = min;
  param->Max = max;
  return *this;
}

Builder& Builder::Default(double plain) {
  if (!std::isfinite(plain)) {
    errs.push_back(Wrap("default value " + Value(plain), ErrInvalidNumber()));
  } else {
    // Kept as a plain value until TryBuild, since normalizing needs the final range; Default may
    // therefore come before Range.
    rawDefault = plain;
  }
  return *this;
}

Builder& Builder::Steps(int32_t count) {
  if (count < 0) {
    errs.push_back(Wrap("step count " + format::Int(count), ErrInvalidStepCount()));
  } else {
    param->StepCount = count;
  }
  return *this;
}

Builder& Builder::Logarithmic(double factor) {
  if (!std::isfinite(factor) || factor <= 0) {
    errs.push_back(Wrap("factor " + Value(factor), ErrInvalidCurveFactor()));
  } else {
    param->logarithmicFactor = factor;
    // log1p gives ln(1 + factor) without the rounding loss that adding 1 to a tiny factor such as
    // 1e-7 would bring.
    param->logarithmicScale = std::log1p(factor);
  }
  return *this;
}

Builder& Builder::Formatter(FormatFunc format, ParseFunc parse) {
  param->formatFunc = std::move(format);
  param->parseFunc = std::move(parse);
  return *this;
}

Builder& Builder::AddFlags(uint32_t bits) {
  param->Flags |= bits;
  return *this;
}

Built Builder::TryBuild() {
  // Done before validation, so the caller gets a filled parameter along with any errors. Range
  // 0..10 with default 4 stores 0.4.
  param->DefaultValue = param->Normalize(rawDefault);
  param->SetNormalized(param->DefaultValue);
  return Built{param, validate()};
}

Error Builder::validate() const {
  const Parameter& p = *param;
  // Setter errors come first, in call order. Adding to a copy lets TryBuild run again without
  // doubling the messages.
  std::vector<Error> all = errs;
  if (p.Name.empty()) all.push_back(ErrMissingName());
  const std::string name = Quote(p.Name);
  if (p.Max <= p.Min) {
    all.push_back(
        Wrap(name + ": min " + Value(p.Min) + ", max " + Value(p.Max), ErrInvalidRange()));
  }
  // One step per whole unit: 0..3 needs 3 steps, while 0..2 with 1 step is refused.
  if (p.StepCount > 0 && static_cast<double>(p.StepCount) != p.Max - p.Min) {
    all.push_back(Wrap(name + ": range " + Value(p.Min) + ".." + Value(p.Max) + " does not span " +
                           format::Int(p.StepCount) + " steps",
                       ErrInvalidStepCount()));
  }
  if (p.logarithmicFactor > 0 && p.StepCount > 0) {
    all.push_back(Wrap(name + ": logarithmic normalization requires a continuous parameter",
                       ErrInvalidStepCount()));
  }
  // Two finite ends can still overflow when subtracted, as with the lowest and highest double.
  if (p.logarithmicFactor > 0 && !std::isfinite(p.Max - p.Min)) {
    all.push_back(
        Wrap(name + ": logarithmic normalization requires a finite range span", ErrInvalidRange()));
  }
  return Error::Join(all);
}

}  // namespace tessel::param
