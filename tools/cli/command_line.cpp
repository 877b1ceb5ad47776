/*
 * Sorts arguments into operands and options in a single pass. Options are looked up in the
 * caller's table and handed on at once, so they take effect in command-line order, and those
 * before an error have already been applied.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <optional>

namespace quarrion::cli {

using tessel::Error;

Error ScanCommandLine(int argc, const char* const* argv, std::span<const Option> options,
                      std::vector<std::string>& operands,
                      const std::function<Error(std::string_view, const std::string&)>& onOption) {
  bool endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (endOfOptions || arg.size() < 2 || arg[0] != '-') {
      operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      endOfOptions = true;
      continue;
    }
    std::string name(arg);
    std::optional<std::string> inlineValue;
    // "--block=64" splits into "--block" and "64", at the first '=' only, so a value may contain
    // more. "-b=64" is looked up whole.
    if (const size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    const auto known = std::find_if(options.begin(), options.end(),
                                    [&](const Option& o) { return o.name == name; });
    if (known == options.end()) return Error::New("unknown option " + name);
    std::string value;
    if (!known->takesValue) {
      if (inlineValue) return Error::New(name + " takes no value");
    } else if (inlineValue) {
      value = std::move(*inlineValue);
    } else if (i + 1 < argc) {
      // Takes the next argument whatever it looks like, even "--"; the increment keeps it from
      // being scanned again.
      value = argv[++i];
    } else {
      return Error::New(name + " needs a value");
    }
    if (Error err = onOption(name, value)) return err;
  }
  return Error();
}

}  // namespace quarrion::cli
