// quarrion-render --list against the built Quarrion bundle: what a user sees
// of the plug-in before rendering anything.
#include <gtest/gtest.h>

#include <sstream>

#include "run.h"

namespace toolstest {
namespace {

const std::string kTool = QUARRION_RENDER_PATH;
const std::string kBundle = QUARRION_BUNDLE_PATH;

Outcome render(std::vector<std::string> args) {
  args.insert(args.begin(), {"--bundle", kBundle});
  return Execute(kTool, args);
}

// The bundle is built with these tests: a tree without it, or a module that
// cannot list itself, fails them.
#define REQUIRE_MODULE() ASSERT_FALSE(kBundle.empty()) << "this tree builds no Quarrion module"

// The row of parameter `title` in --list output.
std::string row(const std::string& list, const std::string& title) {
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("  " + title + "  ");
    if (at != std::string::npos && at < 8) return line;
  }
  return "";
}

TEST(QuarrionList, ShowsTheProductItsBusesControlsAndPrograms) {
  REQUIRE_MODULE();
  const Outcome r = render({"--list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* text : {
           "factory: vendor \"Maranthe\", url \"https://maranthe.com\", e-mail \"\", flags 16",
           "class: \"Quarrion\", category \"Audio Module Class\"",
           "audio input: \"Stereo In\", 2 channels, main",
           "audio output: \"Stereo Out\", 2 channels, main",
           "programs: list \"Factory Programs\", selected by parameter 11 \"Program\"",
           "  0  Default  (current)\n",
           "  1  Crossover Only\n",
           "  2  Try this\n",
           "  3  Mid only\n",
       }) {
    EXPECT_NE(r.out.find(text), std::string::npos) << "missing " << text << " in\n" << r.out;
  }
  // Title, units, default text and current text of every control.
  const char* rows[][2] = {
      {"Split Frequency", "0  Split Frequency  Hz  70.0 Hz  70.0 Hz"},
      {"Split Order", "1  Split Order  6  6"},
      {"Divider", "2  Divider  %  50.00  50.00"},
      {"Shape", "3  Shape  %  50.00  50.00"},
      {"Threshold", "4  Threshold  dB  -20.00  -20.00"},
      {"Ratio", "5  Ratio  1 : 6  1 : 6"},
      {"Attack", "6  Attack  µs  50.00  50.00"},
      {"Release", "7  Release  ms  50.00  50.00"},
      {"Compression Mix", "8  Compression Mix  %  50.00  50.00"},
      {"Balance", "9  Balance  %  0.00  0.00"},
      {"Mode", "10  Mode  Light Mid Only  Light Mid Only"},
      {"Program", "11  Program  Default  Default"},
  };
  for (const auto& [title, want] : rows) {
    // Compare with runs of blanks squeezed: the columns are padded.
    std::string got;
    for (char c : row(r.out, title)) {
      if (c != ' ' || (!got.empty() && got.back() != ' ')) got += c;
    }
    std::string squeezed;
    for (const char* p = want; *p != 0; ++p) {
      if (*p != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += *p;
    }
    EXPECT_EQ(got.rfind(squeezed, 0), 0u) << title << ": " << got;
  }
}

TEST(QuarrionList, SettingsAreParsedByThePlugInItself) {
  REQUIRE_MODULE();
  struct Case {
    std::vector<std::string> args;
    std::string title;
    std::string current;
  };
  const Case cases[] = {
      {{"--set", "Split Frequency=1.5 kHz"}, "Split Frequency", "1.50 kHz"},
      {{"--set", "0=250"}, "Split Frequency", "250.0 Hz"},
      {{"--set", "split=100 Hz"}, "Split Frequency", "100.0 Hz"},
      {{"--set", "Ratio=1 : 4"}, "Ratio", "1 : 4"},
      {{"--set", "5=oo"}, "Ratio", "1 : oo"},
      {{"--set", "Split Order=8"}, "Split Order", "8"},
      {{"--set", "Mode=Stereo"}, "Mode", "Stereo"},
      {{"--set", "Balance=-25"}, "Balance", "-25.00"},
      // Values typed as the editor and --list show them, units included.
      {{"--set", "Threshold=-60 dB"}, "Threshold", "-60.00"},
      {{"--set", "Threshold=-12.5dB"}, "Threshold", "-12.50"},
      {{"--set", "Attack=500 µs"}, "Attack", "500.00"},
      {{"--set", "Attack=500 us"}, "Attack", "500.00"},
      {{"--set", "Attack=1.2 ms"}, "Attack", "1200.00"},
      {{"--set", "Release=2 s"}, "Release", "2000.00"},
      {{"--set", "Release=80 ms"}, "Release", "80.00"},
      {{"--set", "Compression Mix=75 %"}, "Compression Mix", "75.00"},
      {{"--set", "Divider=25%"}, "Divider", "25.00"},
      {{"--set", "Ratio=1:8"}, "Ratio", "1 : 8"},
      // 1000 Hz comes back from its normalized value as 999.9999999999998 (the
      // logarithmic curve's round trip): it reads in kHz since it rounds to 1000.
      {{"--program", "Crossover Only"}, "Split Frequency", "1.00 kHz"},
      {{"--program", "Mid only"}, "Mode", "Mid only"},
      {{"--program", "Try this"}, "Program", "Try this"},
      {{"--program", "Try this", "--set", "Ratio=3"}, "Ratio", "1 : 3"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--list");
    const Outcome r = render(args);
    ASSERT_EQ(r.exitCode, 0) << c.args[1] << ": " << r.err;
    const std::string line = row(r.out, c.title);
    EXPECT_TRUE(line.find("  " + c.current + "  ") != std::string::npos ||
                line.ends_with("  " + c.current))
        << c.args[1] << ": " << line;
  }
}

TEST(QuarrionList, TextThePlugInRefusesIsReported) {
  REQUIRE_MODULE();
  const Outcome r = render({"--set", "Ratio=steep", "--list"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "quarrion-render: parameter \"Ratio\" does not accept \"steep\": give a value from "
            "1 : 1 to 1 : oo, for example \"1 : 6\"\n");
  // The refusal names the range, with the unit, and an example to copy.
  EXPECT_EQ(render({"--set", "Threshold=-90 dBu", "--list"}).err,
            "quarrion-render: parameter \"Threshold\" does not accept \"-90 dBu\": give a value "
            "from -60.00 dB to 1.00 dB, for example \"-20.00 dB\"\n");
  EXPECT_EQ(render({"--set", "Mode=Loud", "--list"}).err,
            "quarrion-render: parameter \"Mode\" does not accept \"Loud\": give Stereo, Mid "
            "only, Light or Light Mid Only\n");
  const Outcome p = render({"--program", "Loud", "--list"});
  EXPECT_EQ(p.err,
            "quarrion-render: unknown program \"Loud\" (programs: \"Default\", \"Crossover "
            "Only\", \"Try this\", \"Mid only\")\n");
}

}  // namespace
}  // namespace toolstest
