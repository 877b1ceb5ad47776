/*
 * Decodes the caption masks, sets caption text at other scales and writes the text of dial values.
 * Mask bytes go through gunzip and then recordReader, which cuts them into glyphs that
 * loadCaptionFonts files by title or by character and trims to their ink. Text for a given scale
 * takes a separate path: setCaptionText renders it from the built-in fonts, and
 * bassScaledFaces::At stores the results by dial id and glyph-set index. Dial values become
 * strings in dialCaption, which rounds first, picks a unit and leaves the digits to bassGeneral.
 */
#include "plugins/bass/quarrion/editor_captions.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "framework/format/format.h"
#include "internal/fontstore/store.h"
#include "plugins/bass/quarrion/editor_layout.h"

extern const unsigned char bassCaptionMasks[];
extern const std::size_t bassCaptionMasks_size;

namespace quarrion::bass {
namespace {

double halfEven(double x) {
  const double r = std::round(x);  // halves away from zero
  if (std::fabs(x - std::trunc(x)) == 0.5) return 2 * std::round(x / 2);
  return r;
}

[[noreturn]] void readError(const std::string& what) {
  throw std::runtime_error("read Quarrion caption masks: " + what);
}

// The whole gzip member, inflated; its CRC and length are checked by zlib,
// and nothing may follow it.
std::vector<std::uint8_t> gunzip(std::span<const std::uint8_t> gz) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib accept a gzip wrapper only, so raw deflate or zlib
  // data is refused.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) readError("gzip: init failed");
  std::vector<std::uint8_t> out(gz.size() * 8 + 4096);
  z.next_in = const_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.total_out == out.size()) out.resize(out.size() * 2);
    // Set again on each pass, because resize may have moved the buffer. The growth above also
    // guarantees free output space at every inflate call.
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    rc = inflate(&z, Z_NO_FLUSH);
    // Since there is always room for output, a buffer error with no input left means that the
    // stream was cut short. Without this test the loop would never end on such data.
    if (rc == Z_BUF_ERROR && z.avail_in == 0) {
      inflateEnd(&z);
      readError("unexpected end of gzip stream");
    }
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      const std::string msg = z.msg ? z.msg : "inflate failed";
      inflateEnd(&z);
      readError("gzip: " + msg);
    }
  }
  // inflate stops after the first member, so leftover input is foreign data; a second gzip member
  // is refused as well.
  const bool trailing = z.avail_in != 0;
  out.resize(z.total_out);
  inflateEnd(&z);
  if (trailing) readError("gzip: data after the end of the stream");
  return out;
}

// Walks the inflated bytes record by record: advance, width and height as 16-bit numbers, then
// width * height coverage bytes. It only views the data, which must outlive the reader, while the
// glyphs it returns own copies.
class recordReader {
 public:
  explicit recordReader(std::span<const std::uint8_t> data) : data_(data) {}

  bassCaptionGlyph next() {
    // Declarators are evaluated from left to right, so this order is the order of the fields in
    // the stream.
    const int advance = u16(), width = u16(), height = u16();
    if (width < 1 || width > bassMaskMaxWidth || height < 1 || height > bassMaskMaxHeight) {
      throw std::runtime_error("invalid Quarrion caption mask dimensions");
    }
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Compares by subtraction: pos_ never exceeds the size, so the difference cannot wrap. The
    // size checks above keep n small before anything is allocated.
    if (data_.size() - pos_ < n) readError("unexpected end of data");
    bassCaptionGlyph g;
    g.width = width;
    g.height = height;
    // The stream stores whole samples and the field is 26.6 fixed point, so 8 samples become 512.
    g.advance = advance * 64;
    g.coverage.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                      data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return g;
  }

  bool atEnd() const { return pos_ == data_.size(); }

 private:
  int u16() {
    if (data_.size() - pos_ < 2) readError("unexpected end of data");
    // Low byte first: the bytes 0x2C 0x01 read as 300.
    const int v = data_[pos_] | data_[pos_ + 1] << 8;
    pos_ += 2;
    return v;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace

void bassCaptionGlyph::trimInk() {
  // Starts from an inside-out box, so the first covered sample sets all four edges. The right and
  // bottom edges are exclusive, hence the + 1 below.
  int x0 = width, y0 = height, x1 = 0, y1 = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (At(x, y) == 0) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
      y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
    }
  }
  // Any covered sample makes x1 at least 1, so 0 means none was found. The stored 0 also differs
  // from the -1 that Ink() takes as "not trimmed".
  if (x1 == 0) x0 = y0 = 0;  // blank: an empty box
  inkX0 = x0, inkY0 = y0, inkX1 = x1, inkY1 = y1;
}

// The records carry no keys: a mask belongs to a title or character purely by position. The order
// of dialTitles and bassGlyphSet is therefore part of the stream format, and changing either needs
// a matching stream.
bassCaptionFonts loadCaptionFonts(std::span<const std::uint8_t> gz) {
  const std::vector<std::uint8_t> data = gunzip(gz);
  recordReader r(data);
  bassCaptionFonts fonts;
  for (std::string_view title : dialTitles) fonts.title.runs.emplace(std::string(title), r.next());
  for (char32_t c : bassGlyphSet) fonts.value.glyphs.emplace(c, r.next());
  if (!r.atEnd()) throw std::runtime_error("unexpected Quarrion caption mask data");
  for (auto& [text, g] : fonts.title.runs) g.trimInk();
  for (auto& [c, g] : fonts.value.glyphs) g.trimInk();
  return fonts;
}

// If loading throws, the static stays uninitialised and the next call tries again.
const bassCaptionFonts& bassReleasedCaptions() {
  // A function-local static: built once under the language's guard, and
  // never destroyed, since a host may still draw the editor from its exit
  // handlers, after the module's static destructors have run.
  static const bassCaptionFonts& fonts = *new bassCaptionFonts(
      loadCaptionFonts(std::span<const std::uint8_t>(bassCaptionMasks, bassCaptionMasks_size)));
  return fonts;
}

namespace {

// Sets `text` in `style` at `scale`: glyphs hinted at the scaled size, each
// on the whole pixel nearest its pen, the tracking kept fractional so the
// run keeps its width.
bassSetText setText(std::u32string_view text, const bassCaptionStyle& style, double scale) {
  return setCaptionText(text, style, scale);
}

}  // namespace

// Works in two passes: the first renders each glyph and grows a common ink box, the second copies
// the glyphs into one mask of that size. The mask cannot be allocated before the box is known.
bassSetText setCaptionText(std::u32string_view text, const bassCaptionStyle& style, double scale) {
  // Style sizes are in mask samples; dividing by the samples per pixel and multiplying by the
  // scale gives device pixels. With 4 samples per pixel, size 48 at scale 2 becomes 24.
  const double size = style.size * scale / bassCaptionSamples;
  const double tracking = style.tracking * scale / bassCaptionSamples;
  struct placed {
    tessel::fontstore::Glyph glyph;
    int x;
  };
  std::vector<placed> glyphs;
  double pen = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool ink = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = bassStyledChar(style, text[i]);
    placed p{tessel::fontstore::RenderGlyph(c, size, style.bold),
             static_cast<int>(std::lround(pen))};
    const tessel::fontstore::Rect& b = p.glyph.Bounds;
    if (!p.glyph.Coverage.empty()) {
      // The first inked glyph replaces the zeros outright; otherwise the box would always include
      // the pen's origin.
      if (!ink) x0 = p.x + b.MinX, y0 = b.MinY, x1 = p.x + b.MaxX, y1 = b.MaxY;
      x0 = std::min(x0, p.x + b.MinX), y0 = std::min(y0, b.MinY);
      x1 = std::max(x1, p.x + b.MaxX), y1 = std::max(y1, b.MaxY);
      ink = true;
    }
    // The pen itself is never rounded, so errors do not add up: steps of 5.4 place glyphs at 0, 5,
    // 11 and 16, not 0, 5, 10 and 15. A glyph without ink still moves it.
    pen += p.glyph.Advance;
    if (i + 1 < text.size()) pen += tracking;
    glyphs.push_back(std::move(p));
  }
  bassSetText out;
  out.advance = pen;
  if (!ink) return out;
  out.x0 = x0, out.y0 = y0, out.width = x1 - x0, out.height = y1 - y0;
  out.coverage.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height),
                      0);
  for (const placed& p : glyphs) {
    const tessel::fontstore::Rect& b = p.glyph.Bounds;
    for (int y = 0; y < b.Height(); ++y) {
      const std::uint8_t* src = p.glyph.Coverage.data() + static_cast<std::size_t>(y) * b.Width();
      std::uint8_t* dst = out.coverage.data() +
                          static_cast<std::size_t>(b.MinY + y - y0) * out.width +
                          static_cast<std::size_t>(p.x + b.MinX - x0);
      // Takes the maximum, so neighbours that overlap neither overflow a byte nor darken where
      // they meet.
      for (int x = 0; x < b.Width(); ++x) dst[x] = std::max(dst[x], src[x]);
    }
  }
  return out;
}

bassScaledFaces bassScaledFaces::At(double scale) {
  bassScaledFaces f;
  f.scale = scale;
  for (int id = 0; id < editorDialCount; ++id) {
    std::u32string title;
    // Widens byte by byte without decoding UTF-8, so titles have to be plain ASCII.
    for (char c : dialTitles[static_cast<std::size_t>(id)])
      title.push_back(static_cast<char32_t>(c));
    f.titles[static_cast<std::size_t>(id)] = setText(title, bassTitleStyle, scale);
  }
  for (std::size_t i = 0; i < bassGlyphSet.size(); ++i) {
    // A single character gets no tracking, as setCaptionText adds it only between characters.
    f.values[i] = setText(std::u32string_view(&bassGlyphSet[i], 1), bassValueStyle, scale);
  }
  return f;
}

// For 999.6 with 4 exponent digits, to_chars writes "1e+03"; the plus sign and the leading zero
// are dropped, and "3" is padded to give "1E0003". An exponent already longer than asked for is
// kept whole.
std::string bassGeneral(int exponentDigits, double v) {
  if (v == 0) v = 0;  // no "-0" caption for a value that rounded to zero
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 3);
  std::string s(buf, res.ptr);
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string out = s.substr(0, e) + "E";
  std::size_t i = e + 1;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out += '-';
    ++i;
  }
  while (i + 1 < s.size() && s[i] == '0') ++i;
  const std::string digits = s.substr(i);
  for (std::size_t k = digits.size(); k < static_cast<std::size_t>(exponentDigits); ++k) {
    out += '0';
  }
  return out + digits;
}

namespace {

// The value as three significant digits show it: the unit of a caption is
// chosen after this rounding, so 999.9 Hz reads "1 kHz", not "1E03 Hz".
double shownValue(double v) {
  char buf[64];
  // Uses the same format and precision as bassGeneral, so the unit chosen from this value always
  // agrees with the digits printed.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 3);
  double r = v;
  std::from_chars(buf, res.ptr, r);
  return r;
}

}  // namespace

std::string dialCaption(int id, double v) {
  switch (id) {
    case 0:
      return shownValue(v) < 1000 ? bassGeneral(2, v) + " Hz"
                                  : bassGeneral(2, shownValue(v) * 0.001) + " kHz";
    case 1:
      // Rounding comes before doubling, so the caption is always an even number: 2.5 rounds to 2
      // and reads "4".
      return tessel::format::Int(static_cast<std::int64_t>(halfEven(v)) * 2);
    case 2:
      return bassGeneral(3, v) + "%";
    case 3:
      return bassGeneral(2, halfEven(v * 100) / 100) + "%";
    case 4: {
      // Rounds to four decimals and passes through single precision before the rounding to two
      // decimals. For 0.001 the last step rounds 0.1 to 0, which reads "0dB".
      const double q = static_cast<double>(static_cast<float>(halfEven(v * 10000) * 0.0001));
      return bassGeneral(4, halfEven(q * 100) / 100) + "dB";
    }
    case 5:
      // Only exactly 1000 reads "oo". 999.6 is shown as 1000 and takes the whole-number branch to
      // "1 : 1000", where bassGeneral would write "1E0003".
      if (v == 1000) return "1 : oo";
      // Just below the end the ratio reads as a whole number.
      if (std::fabs(shownValue(v)) >= 1000) return "1 : " + tessel::format::Int(std::llround(v));
      return "1 : " + bassGeneral(4, v);
    case 6:
      if (shownValue(v) < 1000) return bassGeneral(3, v) + " µs";
      // Rounds again after the change of unit. 999600 shows as 1000000, which is 1000 ms and so
      // moves on to "1 s"; 999400 shows as 999000 and stays at "999 ms".
      if (shownValue(shownValue(v) * 0.001) < 1000)
        return bassGeneral(3, shownValue(v) * 0.001) + " ms";
      return bassGeneral(3, shownValue(v * 0.001) * 0.001) + " s";
    case 7:
      return shownValue(v) < 1000 ? bassGeneral(2, v) + " ms"
                                  : bassGeneral(2, shownValue(v) * 0.001) + " s";
    case 8:
      return bassGeneral(3, halfEven(v * 100) / 100) + "%";
    case 9:
      return bassGeneral(4, halfEven(v * 100) / 100) + "%";
    default:
      return "";
  }
}

}  // namespace quarrion::bass
