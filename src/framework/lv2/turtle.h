// The bundle's Turtle, written from what the plug-in declares: the manifest,
// one description per class (ports with names, units, ranges, defaults and
// properties; the UI) and the factory programs as presets. The build runs
// the bundle tool, so nothing here is ever written by hand.
#pragma once

#include <string>
#include <vector>

#include "framework/errors/error.h"
#include "internal/product/product.h"

namespace tessel::lv2 {

struct TurtleFile {
  std::string name;  // file name inside the bundle
  std::string text;
};

// Every Turtle file of the bundle whose shared object is `binary` (a file
// name inside the bundle); the manifest comes first.
Result<std::vector<TurtleFile>> DescribeBundle(const product::Product& product,
                                               const std::string& binary);

// Writes them into the folder `bundle` (which must exist).
Error WriteBundle(const product::Product& product, const std::string& binary,
                  const std::string& bundle);

}  // namespace tessel::lv2
