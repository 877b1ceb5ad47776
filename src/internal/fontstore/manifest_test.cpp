/*
 * Checks ParseManifest on well-formed text, on malformed lines and at the extremes of the size,
 * and checks that Manifest() hands out one list. The lines are built around a shared 64-character
 * digest, and whole entries or whole messages are compared, so a reworded error fails here too.
 */
#include "internal/fontstore/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel::fontstore {
namespace {

const std::string kDigest(64, 'a');
const std::string kWant = ": want SHA-256, size, store path and staged path";

TEST(FontManifest, ReadsEntriesInOrderAcrossWhiteSpace) {
  // The first entry has leading blanks, a tab and a carriage return before the newline. The second
  // has upper-case digits, which must come back unchanged, a plus sign on its size and no final
  // newline.
  const std::string text = "# fonts\n\n  " + kDigest + "   410820\tliberation/a.ttf  a.ttf  \r\n" +
                           "#" + kDigest + " 1 skipped.ttf skipped.ttf\n" + std::string(64, 'F') +
                           " +7 b/c.otf  staged/c.otf";
  auto entries = ParseManifest(text);
  ASSERT_TRUE(entries) << entries.error().Message();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0], (Entry{kDigest, 410820, "liberation/a.ttf", "a.ttf"}));
  EXPECT_EQ((*entries)[1], (Entry{std::string(64, 'F'), 7, "b/c.otf", "staged/c.otf"}));

  for (const char* empty : {"", "\n\n", "# a\n  # b\n\t\n"}) {
    auto none = ParseManifest(empty);
    ASSERT_TRUE(none) << none.error().Message();
    EXPECT_TRUE(none->empty());
  }
}

TEST(FontManifest, ErrorsNameTheLineCountingSkippedLines) {
  const std::string head = "# one\n\n" + kDigest + " 1 a a\n  # four\n";
  const struct {
    std::string line5;
    std::string message;
  } cases[] = {
      {kDigest + " 1 a", "fontstore: manifest line 5" + kWant},
      {kDigest + " 1 a b c", "fontstore: manifest line 5" + kWant},
      {std::string(63, 'a') + " 1 a b", "fontstore: manifest line 5" + kWant},
      {std::string(65, 'a') + " 1 a b", "fontstore: manifest line 5" + kWant},
      {kDigest + " 12x a b", R"(fontstore: manifest line 5: parsing "12x": invalid syntax)"},
      {kDigest + " - a b", R"(fontstore: manifest line 5: parsing "-": invalid syntax)"},
      {kDigest + " 9223372036854775808 a b",
       R"(fontstore: manifest line 5: parsing "9223372036854775808": value out of range)"},
  };
  for (const auto& c : cases) {
    // The good entries before and after the bad line must not turn the result into a partial
    // success.
    auto parsed = ParseManifest(head + c.line5 + "\n" + kDigest + " 2 b b\n");
    ASSERT_FALSE(parsed) << c.line5;
    EXPECT_EQ(parsed.error().Message(), c.message);
  }
  // The extremes of the size still parse.
  auto extremes =
      ParseManifest(kDigest + " 9223372036854775807 a b\n" + kDigest + " -9223372036854775808 a b");
  ASSERT_TRUE(extremes) << extremes.error().Message();
  EXPECT_EQ((*extremes)[0].Size, INT64_MAX);
  EXPECT_EQ((*extremes)[1].Size, INT64_MIN);
}

TEST(FontManifest, OwnManifestParsesOnceToTheSameList) {
  EXPECT_TRUE(ParseManifest(ManifestText()));
  // Compares addresses, not contents: a second parse into a new list would fail.
  EXPECT_EQ(&Manifest(), &Manifest());
}

}  // namespace
}  // namespace tessel::fontstore
