// quarrion-render --list against the built Quarrion bundle: what a user sees
// of the plug-in before rendering anything.
#include <gtest/gtest.h>

#include <sstream>

#include "run.h"

namespace toolstest {
namespace {

const std::string kTool = QUARRION_RENDER_PATH;
// Empty when no module was built, which REQUIRE_MODULE reports.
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
    // Two blanks on both sides mark a whole column, so a title is not found inside a longer one.
    // The limit of 8 keeps the match to the title column near the start of the line: in "   5
    // Ratio  Ratio" the match is at 4. A short name further right, in the row of another
    // parameter, is passed over.
    const size_t at = line.find("  " + title + "  ");
    if (at != std::string::npos && at < 8) return line;
  }
  // No row gives an empty string, which makes the caller's comparison fail with the title in its
  // message.
  return "";
}

TEST(QuarrionList, ShowsTheProductItsBusesControlsAndPrograms) {
  REQUIRE_MODULE();
  const Outcome r = render({"--list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Each text is looked for anywhere in the output, so the order is not checked. The line ends
  // after the program names matter: "Crossover Only" followed by "(current)" would not match,
  // which shows that Default alone is marked among these four.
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
      {"Split Frequency", "0  Split Frequency  Split  Hz  70.0 Hz  70.0 Hz"},
      {"Split Order", "1  Split Order  Order  6  6"},
      {"Divider", "2  Divider  Divide  %  50.00  50.00"},
      {"Shape", "3  Shape  Shape  %  50.00  50.00"},
      {"Threshold", "4  Threshold  Thresh  dB  -20.00  -20.00"},
      {"Ratio", "5  Ratio  Ratio  1 : 6  1 : 6"},
      {"Attack", "6  Attack  Attack  µs  50.00  50.00"},
      {"Release", "7  Release  Release  ms  50.00  50.00"},
      {"Compression Mix", "8  Compression Mix  Mix  %  50.00  50.00"},
      {"Balance", "9  Balance  Balance  %  0.00  0.00"},
      {"Mode", "10  Mode  Mode  Light Mid Only  Light Mid Only"},
      {"Program", "11  Program  Program  Default  Default"},
  };
  for (const auto& [title, want] : rows) {
    // Compare with runs of blanks squeezed: the columns are padded.
    std::string got;
    for (char c : row(r.out, title)) {
      // A blank is kept only after a character that is not a blank, so the indentation goes and
      // each gap shrinks to one: "   1  Split Order  Order" becomes "1 Split Order Order". An
      // empty units column disappears in the same way from both sides.
      if (c != ' ' || (!got.empty() && got.back() != ' ')) got += c;
    }
    std::string squeezed;
    for (const char* p = want; *p != 0; ++p) {
      if (*p != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += *p;
    }
    // rfind from position 0 is a test for a prefix. The columns after the current text, such as
    // the flags, are left open.
    EXPECT_EQ(got.rfind(squeezed, 0), 0u) << title << ": " << got;
  }
}

TEST(QuarrionList, SettingsAreParsedByThePlugInItself) {
  REQUIRE_MODULE();
  // The title names the row to look at, which need not be what the argument names: a program
  // changes other parameters too.
  struct Case {
    std::vector<std::string> args;
    std::string title;
    std::string current;
  };
  // A parameter can be named by its title, its ID (0 is Split Frequency, 5 is Ratio), its short
  // name or a caption, without regard to case. Units are converted to that of the parameter: 1.2
  // ms becomes 1200.00 for Attack in µs, and 2 s becomes 2000.00 for Release in ms.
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
      // A compressor's ratio as its panel would print it.
      {{"--set", "Ratio=4:1"}, "Ratio", "1 : 4"},
      {{"--set", "Ratio=oo:1"}, "Ratio", "1 : oo"},
      // The editor's captions and the short names.
      {{"--set", "Frequency=120"}, "Split Frequency", "120.0 Hz"},
      {{"--set", "compression=20"}, "Compression Mix", "20.00"},
      {{"--set", "Thresh=-10"}, "Threshold", "-10.00"},
      {{"--set", "Divide=10"}, "Divider", "10.00"},
      {{"--set", "Mix=30"}, "Compression Mix", "30.00"},
      // 1000 Hz comes back from its normalized value as 999.9999999999998 (the
      // logarithmic curve's round trip): it reads in kHz since it rounds to 1000.
      {{"--program", "Crossover Only"}, "Split Frequency", "1.00 kHz"},
      {{"--program", "Mid only"}, "Mode", "Mid only"},
      {{"--program", "Try this"}, "Program", "Try this"},
      {{"--program", "Try this", "--set", "Ratio=3"}, "Ratio", "1 : 3"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The settings are applied before the list is printed, so they show in its current column.
    args.push_back("--list");
    const Outcome r = render(args);
    ASSERT_EQ(r.exitCode, 0) << c.args[1] << ": " << r.err;
    const std::string line = row(r.out, c.title);
    // The blanks in front keep "8" from matching the end of "18"; behind, either the next column
    // or the end of the line will do. The default column is searched as well, so a new case needs
    // an expected text that differs from the default, or it passes without the setting having
    // worked.
    EXPECT_TRUE(line.find("  " + c.current + "  ") != std::string::npos ||
                line.ends_with("  " + c.current))
        << c.args[1] << ": " << line;
  }
}

TEST(QuarrionList, TextThePlugInRefusesIsReported) {
  REQUIRE_MODULE();
  // Text that cannot be read is a mistake on the command line: exit code 2 and one message with
  // the accepted range. This differs from a readable number out of range, which is clamped and
  // succeeds.
  const Outcome r = render({"--set", "Ratio=steep", "--list"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "quarrion-render: parameter \"Ratio\" does not accept \"steep\": give a value from "
            "1 : 1 to 1 : oo, for example \"1 : 6\"\n");
  // The refusal names the range, with the unit, and an example to copy.
  EXPECT_EQ(render({"--set", "Threshold=-90 dBu", "--list"}).err,
            "quarrion-render: parameter \"Threshold\" does not accept \"-90 dBu\": give a value "
            "from -60.00 dB to 1.00 dB, for example \"-20.00 dB\"\n");
  // A parameter with named values lists the names in place of a range.
  EXPECT_EQ(render({"--set", "Mode=Loud", "--list"}).err,
            "quarrion-render: parameter \"Mode\" does not accept \"Loud\": give Stereo, Mid "
            "only, Light or Light Mid Only\n");
  const Outcome p = render({"--program", "Loud", "--list"});
  EXPECT_EQ(p.err,
            "quarrion-render: unknown program \"Loud\" (programs: \"Default\", \"Crossover "
            "Only\", \"Try this\", \"Mid only\")\n");
  EXPECT_EQ(p.exitCode, 2);
}

// A misspelt title brings a suggestion, also when it resembles one word of a longer title, as
// "Frequncy" does. "Volume" is close to none, so its message has no such part.
TEST(QuarrionList, UnknownNamesAreRefusedWithTheClosestTitles) {
  REQUIRE_MODULE();
  struct Case {
    std::string name;
    std::string err;
  };
  const Case cases[] = {
      {"Treshold", "unknown parameter \"Treshold\" (closest: \"Threshold\")"},
      {"Atack", "unknown parameter \"Atack\" (closest: \"Attack\")"},
      {"Frequncy", "unknown parameter \"Frequncy\" (closest: \"Split Frequency\")"},
      {"Volume", "unknown parameter \"Volume\""},
  };
  for (const Case& c : cases) {
    const Outcome r = render({"--set", c.name + "=1", "--list"});
    EXPECT_EQ(r.exitCode, 2) << c.name;
    // The name is checked before the list is printed, so standard output stays empty although
    // --list was given.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "quarrion-render: " + c.err + "; quarrion-render --list shows every parameter\n");
  }
  // "Split" is the short name of Split Frequency, not a word of both.
  EXPECT_EQ(render({"--set", "Split=100", "--list"}).exitCode, 0);
}

TEST(QuarrionList, NumbersOutsideTheRangeAreClampedAndSaidSo) {
  REQUIRE_MODULE();
  struct Case {
    std::string setting;
    std::string title;
    std::string current;
    std::string err;  // empty: nothing to say
  };
  // The message repeats the value as typed but gives the limits in the unit of the parameter: 2 s
  // is 2000000 µs, above the limit of 1000000.00 µs. A ratio of 1:2000 already counts as infinity
  // and brings no message.
  const Case cases[] = {
      {"Threshold=-80 dB", "Threshold", "-60.00",
       "Threshold -80 dB is outside -60.00 dB to 1.00 dB; clamped to -60.00 dB"},
      {"Divider=150", "Divider", "100.00",
       "Divider 150 is outside 0.00 % to 100.00 %; clamped to 100.00 %"},
      {"Attack=2 s", "Attack", "1000000.00",
       "Attack 2 s is outside 1.00 µs to 1000000.00 µs; clamped to 1000000.00 µs"},
      {"Release=20000 ms", "Release", "10000.00",
       "Release 20000 ms is outside 1.00 ms to 10000.00 ms; clamped to 10000.00 ms"},
      {"Ratio=0.5", "Ratio", "1 : 1", "Ratio 0.5 is outside 1 : 1 to 1 : oo; clamped to 1 : 1"},
      {"Split Order=100", "Split Order", "64", "Split Order 100 is outside 2 to 64; clamped to 64"},
      {"Split Frequency=30 kHz", "Split Frequency", "20.00 kHz",
       "Split Frequency 30 kHz is outside 20.0 Hz to 20.00 kHz; clamped to 20.00 kHz"},
      // The ends themselves, and the ratio's infinity, are in the range.
      {"Threshold=-60", "Threshold", "-60.00", ""},
      {"Threshold=1 dB", "Threshold", "1.00", ""},
      {"Attack=1 us", "Attack", "1.00", ""},
      {"Split Frequency=20 kHz", "Split Frequency", "20.00 kHz", ""},
      {"Ratio=1:2000", "Ratio", "1 : oo", ""},
  };
  for (const Case& c : cases) {
    const Outcome r = render({"--set", c.setting, "--list"});
    ASSERT_EQ(r.exitCode, 0) << c.setting << ": " << r.err;
    // The whole of standard error is compared, so a value inside the range must be silent, and a
    // clamped one must give this line and no other.
    EXPECT_EQ(r.err, c.err.empty() ? "" : "quarrion-render: " + c.err + "\n") << c.setting;
    const std::string line = row(r.out, c.title);
    // The current column must show the clamped value, not what was typed. Blanks are needed on
    // both sides, so another column has to follow.
    EXPECT_NE(line.find("  " + c.current + "  "), std::string::npos) << c.setting << ": " << line;
  }
}

}  // namespace
}  // namespace toolstest
