#include "snapshot/options.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace quarrion::snapshot {

using tessel::Error;
using tessel::Fail;

const char* Usage() {
  return "usage: quarrion-snapshot [--scale F] [--ticks N] BUNDLE OUTPUT.png\n"
         "\n"
         "Opens the editor of the VST 3 bundle BUNDLE (a .vst3 folder) in an X11\n"
         "window of its own on $DISPLAY, runs the editor's timers for N ticks\n"
         "(default 5) and writes the window's pixels to OUTPUT.png (RGBA).\n"
         "\n"
         "  --scale F  content scale factor for the editor (0 < F <= 16); the\n"
         "             window is the view's size times F\n"
         "  --ticks N  run-loop ticks before the window is read (1 to 10000)\n";
}

tessel::Result<Options> ParseOptions(int argc, const char* const* argv) {
  Options o;
  std::vector<std::string> files;
  bool endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (endOfOptions || arg.size() < 2 || arg[0] != '-') {
      files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      endOfOptions = true;
      continue;
    }
    std::string name(arg);
    std::optional<std::string> inlineValue;
    if (const size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "--help" || name == "-h") {
      if (inlineValue) return Fail(Error::New(name + " takes no value"));
      o.help = true;
      continue;
    }
    if (name != "--scale" && name != "--ticks") return Fail(Error::New("unknown option " + name));
    std::string v;
    if (inlineValue) {
      v = *inlineValue;
    } else if (i + 1 < argc) {
      v = argv[++i];
    } else {
      return Fail(Error::New(name + " needs a value"));
    }
    const char* end = v.data() + v.size();
    if (name == "--scale") {
      double f = 0;
      const auto [ptr, ec] = std::from_chars(v.data(), end, f);
      if (v.empty() || ptr != end || ec != std::errc() || !std::isfinite(f) || f <= 0 ||
          f > kMaxScale) {
        return Fail(Error::New("--scale needs a number above 0 and at most 16, not \"" + v + "\""));
      }
      o.scale = f;
    } else {
      int n = 0;
      const auto [ptr, ec] = std::from_chars(v.data(), end, n);
      if (v.empty() || ptr != end || ec != std::errc() || n < 1 || n > kMaxTicks) {
        return Fail(Error::New("--ticks needs a whole number from 1 to 10000, not \"" + v + "\""));
      }
      o.ticks = n;
    }
  }
  if (o.help) return o;
  if (files.empty()) return Fail(Error::New("missing bundle"));
  if (files.size() == 1) return Fail(Error::New("missing output file"));
  if (files.size() > 2) return Fail(Error::New("too many arguments: " + files[2]));
  o.bundle = files[0];
  o.output = files[1];
  return o;
}

}  // namespace quarrion::snapshot
