/*
 * Turns argv into an Options value in two stages. While the command line is scanned, a callback
 * checks each option by itself and stores its value. Combinations are judged only after the scan,
 * so the order in which options were typed does not matter. The first problem ends parsing with an
 * error, and the caller never receives a half-checked Options.
 */
#include "render/options.h"

#include <charconv>
#include <filesystem>
#include <string_view>

#include "cli/command_line.h"
#include "host/text.h"

namespace quarrion::render {

using tessel::Error;
using tessel::Fail;

// The text is one static string that the caller must not free. Its numbers are typed by hand: a
// change to kMaxBlock or to the default of Options::block has to be repeated here.
const char* Usage() {
  return "usage: quarrion-render [--bundle PATH] [options] INPUT OUTPUT\n"
         "       quarrion-render [--bundle PATH] --list [--program NAME] [--set PARAM=TEXT]...\n"
         "       quarrion-render [--bundle PATH] --demo DIR\n"
         "\n"
         "Renders an audio file through the Quarrion plug-in, loaded from its VST 3\n"
         "bundle as a host loads it. OUTPUT gets the input's sample rate and length in\n"
         "two channels; its type follows its extension (.wav, .flac, .aiff, .ogg, ...).\n"
         "\n"
         "  --bundle PATH       the Quarrion.vst3 folder (default: the first one in\n"
         "                      ~/.vst3, /usr/local/lib/vst3 or /usr/lib/vst3)\n"
         "  --list              print the factory, class, buses, parameters and programs\n"
         "  --program NAME      start from this factory program\n"
         "  --set PARAM=TEXT    set a parameter (its ID, title, short name or a word of\n"
         "                      its title) to a value as the plug-in displays it, e.g.\n"
         "                      --set \"Split Frequency=1.5 kHz\" or --set Ratio=4:1\n"
         "  --float             write 32-bit floating-point samples, which keep peaks\n"
         "                      above full scale (.wav, .aiff, .caf, ...)\n"
         "  --block N           frames per processing block, 1 to 65536 (default 512)\n"
         "  --plot FILE.png     draw the spectrum before and after; OUTPUT may then be\n"
         "                      left out\n"
         "  --demo DIR          synthesize a bass line and write in.wav, out.wav and\n"
         "                      spectrum.png into DIR\n"
         "  --help              show this text\n";
}

tessel::Result<Options> ParseOptions(int argc, const char* const* argv) {
  // Entries with true take a value. The callback's last branch handles --demo without testing the
  // name, so a new entry here needs its own branch before it, or it would be taken for --demo.
  static constexpr cli::Option kOptions[] = {
      {"--float"},         {"--list"},      {"--help"},        {"-h"},           {"--bundle", true},
      {"--program", true}, {"--set", true}, {"--block", true}, {"--plot", true}, {"--demo", true},
  };
  Options o;
  // Kept as separate flags rather than written to o.mode at once, since a later option would
  // overwrite the mode and hide a clash.
  bool list = false, help = false, demo = false;
  std::vector<std::string> files;
  Error err = cli::ScanCommandLine(
      argc, argv, kOptions, files, [&](std::string_view name, const std::string& v) -> Error {
        if (name == "--float") {
          o.floatSamples = true;
        } else if (name == "--list") {
          list = true;
        } else if (name == "--help" || name == "-h") {
          help = true;
        } else if (name == "--bundle") {
          o.bundle = v;
        } else if (name == "--program") {
          o.program = v;
        } else if (name == "--set") {
          // Only the first '=' splits, so any later one stays in the text. "Ratio=4:1" gives
          // "Ratio" and "4:1"; "Ratio=" passes with an empty text, while "=4:1" is refused for its
          // empty name.
          const size_t eq = v.find('=');
          if (eq == std::string::npos || eq == 0) {
            return Error::New("--set needs PARAM=TEXT, not \"" + v + "\"");
          }
          // Settings keep their command-line order, and a parameter given twice stays in the list
          // twice.
          o.settings.push_back({v.substr(0, eq), v.substr(eq + 1)});
        } else if (name == "--block") {
          int32_t n = 0;
          const char* end = v.data() + v.size();
          // The end test refuses trailing characters, as in "512x". A number too large for int32_t
          // is read to its end but leaves n untouched, so it is the initial 0 that makes the range
          // test refuse it.
          if (std::from_chars(v.data(), end, n).ptr != end || v.empty() || n < 1 || n > kMaxBlock) {
            return Error::New("--block needs a whole number from 1 to " +
                              std::to_string(kMaxBlock) + ", not \"" + v + "\"");
          }
          o.block = n;
        } else if (name == "--plot") {
          if (v.empty()) return Error::New("--plot needs a file name");
          // The plot is a PNG whatever the name says; a name that says
          // otherwise is most likely the output file in the wrong place.
          if (!host::EqualFold(std::filesystem::path(v).extension().string(), ".png")) {
            return Error::New("--plot writes a PNG picture: give a name ending in .png, not \"" +
                              v + "\"");
          }
          o.plot = v;
        } else {
          if (v.empty()) return Error::New("--demo needs a folder");
          demo = true;
          o.demoDir = v;
        }
        return Error();
      });
  if (err) return Fail(err);

  // Help wins over every check below, so --help together with --list and --demo still shows the
  // text. An error from the scan has already been returned by then.
  if (help) {
    o.mode = Options::Mode::Help;
    return o;
  }
  if (list + demo > 1) return Fail(Error::New("--list and --demo exclude each other"));
  if (list || demo) {
    // From here exactly one of list and demo is true, so testing list alone picks the right name
    // for the messages.
    if (!files.empty()) {
      return Fail(Error::New(std::string(list ? "--list" : "--demo") + " takes no files"));
    }
    if (demo && !o.plot.empty()) {
      return Fail(Error::New("--demo writes its own plot; --plot is for renders"));
    }
    if (list && !o.plot.empty()) return Fail(Error::New("--list draws no plot"));
    if (o.floatSamples) {
      return Fail(
          Error::New(std::string(list ? "--list writes no files" : "--demo writes its own files") +
                     "; --float is for renders"));
    }
    o.mode = list ? Options::Mode::List : Options::Mode::Demo;
    return o;
  }
  if (files.empty()) return Fail(Error::New("missing input file"));
  if (files.size() > 2) return Fail(Error::New("too many files: " + files[2]));
  o.input = files[0];
  // A single file is enough only when a plot is wanted; o.output then stays empty, which tells the
  // renderer that no sound file was asked for.
  if (files.size() == 2) {
    o.output = files[1];
  } else if (o.plot.empty()) {
    return Fail(Error::New("missing output file"));
  }
  return o;
}

}  // namespace quarrion::render
