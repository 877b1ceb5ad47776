// The command-line grammar that quarrion-render and quarrion-snapshot share.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrion::cli {
namespace {

// The second field marks an option that takes a value; the cases below expect an option without it
// to refuse one.
constexpr Option kOptions[] = {{"--flag"}, {"-h"}, {"--value", true}};

struct Scan {
  std::string error;              // empty: none
  std::vector<std::string> seen;  // "name=value" in the order handed over
  std::vector<std::string> operands;
};

// The handler refuses the value "bad".
Scan scan(std::vector<std::string> args) {
  // The scanner gets argv as main would, program name first. The pointers refer into args, this
  // call's own copy, which outlives the scan.
  std::vector<const char*> argv{"tool"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  Scan s;
  tessel::Error err =
      ScanCommandLine(static_cast<int>(argv.size()), argv.data(), kOptions, s.operands,
                      [&](std::string_view name, const std::string& value) -> tessel::Error {
                        if (value == "bad") return tessel::Error::New("refused " + value);
                        s.seen.push_back(std::string(name) + "=" + value);
                        return tessel::Error();
                      });
  // What was handed over before an error stays in seen and operands, so a test can tell how far
  // the scan got.
  if (err) s.error = err.Message();
  return s;
}

// A value starts after the first equals sign, so --value=y=z yields y=z, and --value= passes an
// empty value rather than a missing one.
TEST(CommandLine, SplitsOptionsFromOperandsInOrder) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> seen;
    std::vector<std::string> operands;
  } cases[] = {
      {{"a", "--flag", "b"}, {"--flag="}, {"a", "b"}},
      {{"--value", "x", "--value=y=z", "-h"}, {"--value=x", "--value=y=z", "-h="}, {}},
      // A value may look like an option; "-" alone is an operand.
      {{"--value", "--flag", "-"}, {"--value=--flag"}, {"-"}},
      {{"--value=", "a"}, {"--value="}, {"a"}},
      // Everything after "--" is an operand.
      {{"--", "--flag", "--"}, {}, {"--flag", "--"}},
  };
  for (const auto& c : cases) {
    const Scan s = scan(c.args);
    EXPECT_EQ(s.error, "") << c.args[0];
    EXPECT_EQ(s.seen, c.seen) << c.args[0];
    EXPECT_EQ(s.operands, c.operands) << c.args[0];
  }
}

// Options reach the handler as they are met, not after a full check: --flag is already in seen
// when --other fails, and the missing value of --value behind it goes unreported. A single-dash
// option is not split at the equals sign, so the message quotes -h=1 whole.
TEST(CommandLine, StopsAtTheFirstError) {
  const struct {
    std::vector<std::string> args;
    std::string error;
    std::vector<std::string> seen;
  } cases[] = {
      {{"--flag", "--other", "--value"}, "unknown option --other", {"--flag="}},
      {{"--other=1"}, "unknown option --other", {}},
      {{"-h=1"}, "unknown option -h=1", {}},
      {{"--flag=1"}, "--flag takes no value", {}},
      {{"--flag", "--value"}, "--value needs a value", {"--flag="}},
      {{"--value", "bad", "--other"}, "refused bad", {}},
  };
  for (const auto& c : cases) {
    const Scan s = scan(c.args);
    EXPECT_EQ(s.error, c.error) << c.args[0];
    EXPECT_EQ(s.seen, c.seen) << c.args[0];
  }
}

}  // namespace
}  // namespace quarrion::cli
