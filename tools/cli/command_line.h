// The tools' command lines: options in the GNU style (--name VALUE,
// --name=VALUE, flags without a value) among operands, "--" ending the
// options.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/errors/error.h"

namespace quarrion::cli {

struct Option {
  std::string_view name;  // "--block", "-h"
  bool takesValue = false;
};

// Walks argv[1..argc-1] in order. An argument that does not start with '-',
// "-" alone, and every argument after "--" are operands, appended to
// `operands`. Any other argument is an option: "--name=value", or for an
// option that takes a value also "--name value". Each option is handed to
// `onOption` with its value (empty for a flag). The walk stops at the first
// error: "unknown option NAME", "NAME takes no value" (a flag given one),
// "NAME needs a value" (the last argument) or an error of `onOption`.
tessel::Error ScanCommandLine(
    int argc, const char* const* argv, std::span<const Option> options,
    std::vector<std::string>& operands,
    const std::function<tessel::Error(std::string_view name, const std::string& value)>& onOption);

}  // namespace quarrion::cli
