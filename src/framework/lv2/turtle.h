// The bundle's Turtle, written from what the plug-in declares: the manifest,
// one description per class (ports with names, units, ranges, defaults and
// properties; the UI) and the factory programs as presets. The build runs
// the bundle tool, so nothing here is ever written by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/errors/error.h"
#include "internal/product/product.h"

namespace tessel::lv2 {

struct TurtleFile {
  std::string name;  // file name inside the bundle
  std::string text;
};

// LV2's (minor, micro) version of a project version "major.minor.patch":
// (1000 * major + 2 * minor, 2 * patch). LV2 has no major number and takes
// an odd number, or a minor of 0, for a development version that hosts hide;
// these pairs are even, and every later project version gets a larger pair
// (for minor versions up to 499). "1.0.0" is (1000, 0), "1.2.3" (1004, 6),
// "2.0.0" (2000, 0).
Result<std::pair<int32_t, int32_t>> LV2VersionOf(std::string_view version);

// Every Turtle file of the bundle whose shared object is `binary` (a file
// name inside the bundle); the manifest comes first.
Result<std::vector<TurtleFile>> DescribeBundle(const product::Product& product,
                                               const std::string& binary);

// Writes them into the folder `bundle` (which must exist).
Error WriteBundle(const product::Product& product, const std::string& binary,
                  const std::string& bundle);

}  // namespace tessel::lv2
