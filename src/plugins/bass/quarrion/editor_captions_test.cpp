/*
 * Checks the dial captions and frames, the number format, the dial curves and the mask loader. The
 * loader tests start from the embedded stream: inflated() unpacks it, a test alters the raw
 * records, and gzipped() wraps them again, so that a failure comes from the record checks and not
 * from the gzip layer. Damage to the gzip layer itself is made directly on the compressed bytes.
 * loadError() turns the outcome of each load into a string to compare.
 */
#include "plugins/bass/quarrion/editor_captions.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "plugins/bass/quarrion/editor_art.h"
#include "plugins/bass/quarrion/editor_layout.h"

extern const unsigned char bassCaptionMasks[];
extern const std::size_t bassCaptionMasks_size;

namespace quarrion::bass {
namespace {

TEST(DialCaption, FramesAndCaptionsOfEachDial) {
  struct Case {
    int id;
    double plain;
    int frame;  // -1: not checked
    const char* caption;
  };
  // Pairs such as 999.4 and 999.5 sit on either side of the point where three digits round up to
  // 1000 and the unit changes. Values past the end of a dial's travel share frame 64 while their
  // captions still follow the value, as 160 and 20000 do on dial 0.
  const Case cases[] = {
      {0, 16, 0, "16 Hz"},         {0, 160, 64, "160 Hz"},
      {0, 70, 28, "70 Hz"},        {0, 1500, 64, "1.5 kHz"},
      {0, 20000, 64, "20 kHz"},    {0, 999.9, 64, "1 kHz"},  // the unit follows the rounded value
      {0, 999.4, 64, "999 Hz"},    {0, 999.5, 64, "1 kHz"},
      {0, 19996, 64, "20 kHz"},    {1, 3, 32, "6"},
      {1, 2.5, -1, "4"},  // the order rounds half to even before doubling
      {4, -20, 21, "-20dB"},       {4, -12.345, -1, "-12.3dB"},
      {4, 0.001, -1, "0dB"},       {4, -80, 0, "-80dB"},
      {4, 100, 64, "100dB"},       {5, 1000, 64, "1 : oo"},
      {5, 6, 27, "1 : 6"},         {5, 999.6, 64, "1 : 1000"},
      {5, 999.4, 64, "1 : 999"},   {5, 99.96, 64, "1 : 100"},
      {5, 31.607, -1, "1 : 31.6"}, {6, 50, 12, "50 µs"},
      {6, 1000, -1, "1 ms"},       {6, 100000, 64, "100 ms"},
      {6, 999.7, -1, "1 ms"},      {6, 999.4, -1, "999 µs"},
      {6, 999600, -1, "1 s"},      {6, 999400, -1, "999 ms"},
      {6, 1000000, -1, "1 s"},     {7, 50, 14, "50 ms"},
      {7, 800, 64, "800 ms"},      {7, 10000, 64, "10 s"},
      {7, 999.7, -1, "1 s"},       {7, 999.4, -1, "999 ms"},
      {7, 9996, -1, "10 s"},       {9, 0, 32, "0%"},
      {9, -100, 0, "-100%"},       {9, 100, 64, "100%"},
      {3, 12.345, -1, "12.3%"},    {3, 50, 32, "50%"},
      {2, 33.333, 21, "33.3%"},    {8, 99.996, 64, "100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << dialTitles[c.id] << " at " << c.plain);
    EXPECT_EQ(dialCaption(c.id, c.plain), c.caption);
    if (c.frame >= 0) {
      EXPECT_EQ(bassDials[c.id].glyph(c.plain), c.frame);
    }
  }
}

// Each value turns into negative zero on its way through the rounding: -0.004 * 100 is -0.4, which
// rounds to -0. bassGeneral has to drop that sign.
TEST(DialCaption, ValuesThatRoundToZeroReadWithoutASign) {
  EXPECT_EQ(dialCaption(9, -0.004), "0%");
  EXPECT_EQ(dialCaption(4, -0.001), "0dB");
  EXPECT_EQ(dialCaption(8, -0.0), "0%");
}

TEST(BassGeneral, ThreeSignificantDigitsWithAPaddedUpperCaseExponent) {
  struct Case {
    int digits;
    double v;
    const char* text;
  };
  // The general style turns to an exponent from 1000 upwards and below 0.0001, so 0.000123 stays
  // plain while 0.00001 does not. The digit count is a minimum: 0 adds no padding, and the 12 of
  // -1e12 already fills 2 digits.
  const Case cases[] = {
      {2, 0.5, "0.5"},       {2, 123.4, "123"},      {2, 1234, "1.23E03"},
      {4, 999.6, "1E0003"},  {3, 0.00001, "1E-005"}, {2, 0.000123, "0.000123"},
      {1, 2.5e-7, "2.5E-7"}, {2, -1e12, "-1E12"},    {0, 1e5, "1E5"},
      {2, 1.005, "1"},       {3, 99.95, "100"},      {2, 12345678, "1.23E07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << " with " << c.digits << " digits");
    EXPECT_EQ(bassGeneral(c.digits, c.v), c.text);
  }
}

TEST(DialLayout, CurvedExponentsArePowersOfTwoOfSinglePrecisionDecimals) {
  // 2 ^ -0.25 for Frequency; for the other four the power is the single
  // precision value of its decimal, widened, which is not the decimal itself.
  EXPECT_EQ(bassDials[0].exponent, std::pow(2.0, -0.25));
  const struct {
    int dial;
    double decimal;
  } curved[] = {{1, 0.4}, {5, 1.8}, {6, 2.2}, {7, 1.1}};
  for (const auto& c : curved) {
    // Widening a float to double is exact, so this keeps the single-precision error: 0.4 becomes
    // about 0.400000006.
    const double single = static_cast<float>(c.decimal);
    EXPECT_EQ(bassDials[c.dial].exponent, std::pow(2.0, -single)) << c.dial;
    // Guards the check above: if both powers were equal, it could not tell a single-precision
    // exponent from a double-precision one.
    EXPECT_NE(bassDials[c.dial].exponent, std::pow(2.0, -c.decimal)) << c.dial;
  }
  // Travel is clamped to the dial's range.
  EXPECT_EQ(bassDials[4].position(-200), 0);
  EXPECT_EQ(bassDials[4].position(200), 1);
  // Not-a-number passes no range comparison, and converting it to an integer is undefined, so it
  // needs a defined frame of its own.
  EXPECT_EQ(bassDials[0].glyph(std::nan("")), 0);
}

// --- the mask stream ---

std::vector<std::uint8_t> inflated(std::span<const std::uint8_t> gz) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  // A fixed 4 MiB. The single Z_FINISH call below must fit all its output here; a larger stream
  // would not reach Z_STREAM_END and would fail the test.
  std::vector<std::uint8_t> out(4 << 20);
  z.next_in = const_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

std::vector<std::uint8_t> gzipped(const std::vector<std::uint8_t>& raw) {
  z_stream z{};
  // The added 16 asks for a gzip header and trailer, the only wrapper that the loader accepts.
  // These helpers use EXPECT because ASSERT needs a function that returns void.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the worst-case size for these settings, so it has to follow deflateInit2;
  // with that much room one Z_FINISH call completes the stream.
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(raw.size())) + 64);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::span<const std::uint8_t> embedded() { return {bassCaptionMasks, bassCaptionMasks_size}; }

// Returns the message of the runtime_error, or an empty string when the load succeeds. Other
// exception types are not caught and fail the calling test.
std::string loadError(const std::vector<std::uint8_t>& gz) {
  try {
    loadCaptionFonts(gz);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(CaptionMasks, TheEmbeddedStreamHoldsTenRunsAndTheGlyphSet) {
  const bassCaptionFonts& fonts = bassReleasedCaptions();
  EXPECT_EQ(&fonts, &bassReleasedCaptions());  // built once
  // The faces are maps, so these counts also fail if a title or character is listed twice. ASSERT
  // stops the test before the lookups below.
  ASSERT_EQ(fonts.title.runs.size(), 10u);
  ASSERT_EQ(fonts.value.glyphs.size(), 26u);
  EXPECT_EQ(fonts.title.ascent, 0);
  EXPECT_EQ(fonts.value.ascent, 0);
  for (int id = 0; id < editorDialCount; ++id) {
    const auto it = fonts.title.runs.find(dialTitles[id]);
    ASSERT_NE(it, fonts.title.runs.end()) << dialTitles[id];
    const bassCaptionGlyph& g = it->second;
    EXPECT_EQ(g.Height(), bassTitleMaskHeight);
    // Dividing by 64 turns the fixed-point advance back into samples. The mask is wider than its
    // advance by the slack, except where the width limit cuts it.
    EXPECT_EQ(g.Width(), std::min(g.advance / 64 + bassMaskSlack, bassMaskMaxWidth));
    // Every title fits its box once centred.
    EXPECT_LE(g.advance / 64 / bassCaptionSamples, bassTitleBoxWidth(id)) << dialTitles[id];
  }
  for (char32_t c : bassGlyphSet) {
    const auto it = fonts.value.glyphs.find(c);
    ASSERT_NE(it, fonts.value.glyphs.end());
    EXPECT_EQ(it->second.Height(), bassValueMaskHeight);
    // Unlike the titles, the value characters are expected to stay within the width limit, so no
    // cap is applied here.
    EXPECT_EQ(it->second.Width(), it->second.advance / 64 + bassMaskSlack);
    EXPECT_EQ(it->second.advance % 64, 0);
  }
  // The blank is blank; a digit is not.
  const bassCaptionGlyph& blank = fonts.value.glyphs.at(U' ');
  EXPECT_TRUE(
      std::all_of(blank.coverage.begin(), blank.coverage.end(), [](auto v) { return v == 0; }));
  const bassCaptionGlyph& eight = fonts.value.glyphs.at(U'8');
  // Looks for at least one nearly solid sample, so a mask of faint noise would not pass as a
  // digit.
  EXPECT_GT(*std::max_element(eight.coverage.begin(), eight.coverage.end()), 200);
}

TEST(CaptionMasks, StreamsThatBreakTheFormatAreRefused) {
  const std::vector<std::uint8_t> raw = inflated(embedded());
  ASSERT_FALSE(raw.empty());
  // Shows that the helpers keep the stream intact, so the errors below come from the edits alone.
  EXPECT_EQ(loadError(gzipped(raw)), "");  // the round trip itself loads

  // One byte beyond the last record: every glyph loads, and only the final atEnd() check can
  // notice it.
  std::vector<std::uint8_t> extra = raw;
  extra.push_back(0);
  EXPECT_EQ(loadError(gzipped(extra)), "unexpected Quarrion caption mask data");

  // The dropped byte belongs to the last glyph's coverage, so its header still reads well and the
  // length check refuses it.
  std::vector<std::uint8_t> shortStream(raw.begin(), raw.end() - 1);
  EXPECT_NE(loadError(gzipped(shortStream)).find("unexpected end of data"), std::string::npos);

  // The first record's width (bytes 2 and 3) out of its range, both ways.
  for (int width : {0, bassMaskMaxWidth + 1}) {
    // A fresh copy each time, so one bad width does not carry over into the next case.
    std::vector<std::uint8_t> bad = raw;
    bad[2] = static_cast<std::uint8_t>(width & 0xff);
    bad[3] = static_cast<std::uint8_t>(width >> 8);
    EXPECT_EQ(loadError(gzipped(bad)), "invalid Quarrion caption mask dimensions") << width;
  }
  std::vector<std::uint8_t> tall = raw;
  // The height is in bytes 4 and 5, low byte first. Setting the low byte is enough, since a
  // nonzero high byte would only make the height larger.
  tall[4] = bassMaskMaxHeight + 1;
  EXPECT_EQ(loadError(gzipped(tall)), "invalid Quarrion caption mask dimensions");

  // Damage to the gzip layer: a flipped byte in the deflate data or CRC, a
  // cut stream, bytes after the member.
  std::vector<std::uint8_t> gz(embedded().begin(), embedded().end());
  std::vector<std::uint8_t> crc = gz;
  // A gzip member ends with a 4-byte CRC and a 4-byte length, so the sixth byte from the end lies
  // in the CRC. The data itself still inflates, and only the checksum fails.
  crc[crc.size() - 6] ^= 0x40;
  EXPECT_NE(loadError(crc).find("read Quarrion caption masks: "), std::string::npos);
  // Half the stream makes inflate run out of input, which must end in an error and not in an
  // endless loop.
  std::vector<std::uint8_t> cut(gz.begin(),
                                gz.begin() + static_cast<std::ptrdiff_t>(gz.size() / 2));
  EXPECT_NE(loadError(cut).find("read Quarrion caption masks: "), std::string::npos);
  std::vector<std::uint8_t> trailing = gz;
  // 0x1f is also the first byte of a gzip header, so even what looks like the start of another
  // member is refused.
  trailing.push_back(0x1f);
  EXPECT_NE(loadError(trailing).find("read Quarrion caption masks: "), std::string::npos);
}

}  // namespace
}  // namespace quarrion::bass
