/*
 * Turns the command line into an Options value, or into one message saying what is wrong with it.
 * The scanner hands each option to the lambda, which checks and stores its value, and collects the
 * other arguments in files. Those become bundle and output, in that order, once the options have
 * passed.
 */
#include "snapshot/options.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

namespace quarrion::snapshot {

using tessel::Error;
using tessel::Fail;

// The limits and the default are spelled out here and in the messages below, so they must change
// together with kMaxScale, kMaxTicks and Options::ticks.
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
  static constexpr cli::Option kOptions[] = {
      {"--help"}, {"-h"}, {"--scale", true}, {"--ticks", true}};
  Options o;
  std::vector<std::string> files;
  Error err = cli::ScanCommandLine(
      argc, argv, kOptions, files, [&](std::string_view name, const std::string& v) -> Error {
        const char* end = v.data() + v.size();
        if (name == "--help" || name == "-h") {
          o.help = true;
        } else if (name == "--scale") {
          double f = 0;
          const auto [ptr, ec] = std::from_chars(v.data(), end, f);
          // The whole value must be consumed, so "2x" fails; from_chars also accepts "inf" and
          // "nan", which the finite test turns away.
          if (v.empty() || ptr != end || ec != std::errc() || !std::isfinite(f) || f <= 0 ||
              f > kMaxScale) {
            return Error::New("--scale needs a number above 0 and at most 16, not \"" + v + "\"");
          }
          o.scale = f;
        } else {
          int n = 0;
          const auto [ptr, ec] = std::from_chars(v.data(), end, n);
          if (v.empty() || ptr != end || ec != std::errc() || n < 1 || n > kMaxTicks) {
            return Error::New("--ticks needs a whole number from 1 to 10000, not \"" + v + "\"");
          }
          o.ticks = n;
        }
        return Error();
      });
  if (err) return Fail(err);
  // Help is honoured before the files are counted, so it works without any.
  if (o.help) return o;
  if (files.empty()) return Fail(Error::New("missing bundle"));
  if (files.size() == 1) return Fail(Error::New("missing output file"));
  if (files.size() > 2) return Fail(Error::New("too many arguments: " + files[2]));
  o.bundle = files[0];
  o.output = files[1];
  return o;
}

}  // namespace quarrion::snapshot
