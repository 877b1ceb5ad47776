/*
 * Checks the text helpers at the edges of their fields: exact fits, cuts inside a multi-unit
 * character, missing terminators and malformed input. Fields are mostly pre-filled with 'x', so
 * that a missing terminator or an unexpected write shows up.
 */
#include "framework/vst3/helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tessel::plugin {
namespace {

// Index of the first zero unit.
template <size_t N>
size_t terminator(const std::array<char16_t, N>& a) {
  for (size_t i = 0; i < N; ++i) {
    if (a[i] == 0) return i;
  }
  // N means that no terminator was found, which no expected count in the tests below equals.
  return N;
}

TEST(PutUTF16, CutsToTheFieldWithoutSplittingASurrogatePair) {
  const std::string emoji = "\xF0\x9F\x8E\xB8";  // U+1F3B8, two units
  // A field of 128 units has room for 127 besides the terminator. 125 letters and a pair fill it
  // exactly, while after 126 letters only one unit is left and the pair is dropped.
  const struct {
    std::string text;
    size_t units;
  } cases[] = {
      {std::string(200, 'a'), 127},         {std::string(127, 'a'), 127},
      {std::string(126, 'a') + emoji, 126},  // the pair would need units 126 and 127
      {std::string(125, 'a') + emoji, 127}, {"", 0},
  };
  for (const auto& c : cases) {
    std::array<char16_t, 128> field;
    field.fill(u'x');
    putUTF16(field, c.text);
    EXPECT_EQ(terminator(field), c.units) << c.text.size();
  }
}

TEST(PutUTF16, LeavesUnitsAfterTheTerminatorAlone) {
  std::array<char16_t, 8> field;
  field.fill(u'x');
  putUTF16(field, "ab");
  EXPECT_EQ(field[0], u'a');
  EXPECT_EQ(field[1], u'b');
  EXPECT_EQ(field[2], 0);
  EXPECT_EQ(field[3], u'x');
}

TEST(PutUTF16, OneUnitFieldKeepsOnlyTheTerminator) {
  // The only unit is needed for the terminator, so there is no room for text.
  std::array<char16_t, 1> field = {u'x'};
  putUTF16(field, "abc");
  EXPECT_EQ(field[0], 0);
}

TEST(PutUTF16, EncodesEveryPlaneAndReplacesInvalidBytes) {
  std::array<char16_t, 16> field{};
  // The literal is split before "B" because B is a hex digit and would otherwise be read as part
  // of the \xFF escape.
  putUTF16(field,
           "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8\xFF"
           "B\xE2\x82");
  // The truncated sequence at the end gives two replacement characters, one for each of its bytes,
  // because decoding resumes one byte after an invalid one.
  const char16_t want[] = {u'A', 0x00E9, 0x20AC, 0xD83C, 0xDFB8, 0xFFFD, u'B', 0xFFFD, 0xFFFD, 0};
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(field[i], want[i]) << i;
}

TEST(TakeUTF16, ReadsToTheFirstZeroOrTheWholeArray) {
  // With no zero unit in the array, its size is what ends the read.
  const std::array<char16_t, 4> full = {u'a', u'b', u'c', u'd'};
  EXPECT_EQ(takeUTF16(full), "abcd");
  const std::array<char16_t, 4> cut = {u'a', 0, u'c', u'd'};
  EXPECT_EQ(takeUTF16(cut), "a");
}

TEST(TakeUTF16, DecodesPairsAndReplacesUnpairedSurrogates) {
  const std::array<char16_t, 6> pair = {0xD83C, 0xDFB8, 0x00E9, 0};
  EXPECT_EQ(takeUTF16(pair), "\xF0\x9F\x8E\xB8\xC3\xA9");
  // Covers both kinds of unpaired surrogate: a low one with nothing before it, and a high one in
  // the last unit, where no next unit may be read.
  const std::array<char16_t, 3> lone = {0xDC00, u'a', 0xD800};
  EXPECT_EQ(takeUTF16(lone),
            "\xEF\xBF\xBD"
            "a\xEF\xBF\xBD");
}

TEST(PutUTF16, RoundTripsThroughTakeUTF16) {
  const std::string text = "Quarrion \xC2\xB5s \xE2\x88\x9E \xF0\x9F\x8E\xB8";
  // Left uninitialised on purpose of the round trip: putUTF16 writes a terminator, and takeUTF16
  // reads nothing beyond it.
  std::array<char16_t, 128> field;
  putUTF16(field, text);
  EXPECT_EQ(takeUTF16(field), text);
}

TEST(PutFixed, CutsOnACharacterBoundaryAndZeroFills) {
  const std::string twoByte = "\xC3\xA9";  // 2-byte character
  // The field holds 64 bytes, so at most 63 are kept. A two-byte character after 61 letters just
  // fits; after 62 letters a two-byte or three-byte one is dropped whole.
  const struct {
    std::string text;
    size_t kept;
  } cases[] = {
      {std::string(70, 'a'), 63},
      {std::string(63, 'a'), 63},
      {std::string(62, 'a') + twoByte, 62},  // bytes 62 and 63 are one character
      {std::string(61, 'a') + twoByte, 63},
      {std::string(62, 'a') + "\xE2\x82\xAC", 62},
      {"Quarrion", 8},
  };
  for (const auto& c : cases) {
    std::array<char, 64> field;
    field.fill('x');
    putFixed(field, c.text);
    EXPECT_EQ(std::string(field.data(), c.kept), c.text.substr(0, c.kept)) << c.text.size();
    // Checks the whole remainder, since unlike putUTF16 this function must clear everything after
    // the text.
    for (size_t i = c.kept; i < field.size(); ++i)
      ASSERT_EQ(field[i], 0) << c.text.size() << " " << i;
  }
}

}  // namespace
}  // namespace tessel::plugin
