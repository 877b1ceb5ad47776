// Caption masks: titles as whole words, value characters one by one, all at
// four times the screen resolution so that the editor can resolve them to
// any sub-pixel position with a 4 x 4 box.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "artgen.h"
#include "plugins/bass/quarrion/editor_layout.h"

namespace artgen {
namespace {

using quarrion::bass::bassMaskMaxWidth;
using quarrion::bass::bassMaskSlack;

using quarrion::bass::bassCaptionStyle;

// Typography in mask pixels (a quarter of a screen pixel): the editor's own.
struct Style {
  const char* font;
  bassCaptionStyle type;
};

constexpr Style kTitle = {"LiberationSans-Bold.ttf", quarrion::bass::bassTitleStyle};
constexpr Style kValue = {"LiberationSans-Regular.ttf", quarrion::bass::bassValueStyle};

struct Mask {
  int advance = 0;
  int width = 0;
  int height = 0;
  Bytes coverage;
};

void putU16(Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xff));
}

void append(Bytes& out, const Mask& m) {
  putU16(out, m.advance);
  putU16(out, m.width);
  putU16(out, m.height);
  out.insert(out.end(), m.coverage.begin(), m.coverage.end());
}

// Draws `text` from pen position 0; the advance is the sum of the glyphs'
// advances and the tracking between them, rounded to whole mask pixels.
bool renderRun(FT_Face face, const Style& st, const std::u32string& text, Mask& m,
               std::string& error) {
  FT_Pos total = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (FT_Load_Char(face, text[i], FT_LOAD_NO_HINTING)) {
      error = "load glyph";
      return false;
    }
    total += face->glyph->advance.x;
    if (i + 1 < text.size()) total += st.type.tracking * 64;
  }
  m.advance = static_cast<int>((total + 32) / 64);
  m.width = std::min(m.advance + bassMaskSlack, bassMaskMaxWidth);
  m.height = st.type.height;
  m.coverage.assign(static_cast<std::size_t>(m.width) * m.height, 0);
  FT_Pos pen = 0;
  for (char32_t c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING)) {
      error = "load glyph";
      return false;
    }
    FT_GlyphSlot g = face->glyph;
    // Keep the pen's fraction: shift the outline, place the bitmap whole.
    FT_Outline_Translate(&g->outline, pen & 63, 0);
    if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL)) {
      error = "render glyph";
      return false;
    }
    const int ox = static_cast<int>(pen >> 6) + g->bitmap_left;
    const int oy = st.type.baseline - g->bitmap_top;
    for (unsigned r = 0; r < g->bitmap.rows; ++r) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int x = ox + static_cast<int>(col), y = oy + static_cast<int>(r);
        if (x < 0 || y < 0 || x >= m.width || y >= m.height) continue;
        std::uint8_t& d = m.coverage[static_cast<std::size_t>(y) * m.width + x];
        d = std::max(d, g->bitmap.buffer[static_cast<std::ptrdiff_t>(r) * g->bitmap.pitch + col]);
      }
    }
    pen += g->advance.x + st.type.tracking * 64;
  }
  return true;
}

std::u32string styled(std::string_view ascii, const bassCaptionStyle& style) {
  std::u32string s;
  for (char c : ascii) s.push_back(quarrion::bass::bassStyledChar(style, static_cast<char32_t>(c)));
  return s;
}

struct Library {
  FT_Library lib = nullptr;
  FT_Face title = nullptr;
  FT_Face value = nullptr;
  ~Library() {
    if (title) FT_Done_Face(title);
    if (value) FT_Done_Face(value);
    if (lib) FT_Done_FreeType(lib);
  }
};

bool openFace(FT_Library lib, const std::string& dir, const Style& st, FT_Face& face,
              std::string& error) {
  const std::string path = dir + "/" + st.font;
  if (FT_New_Face(lib, path.c_str(), 0, &face)) {
    error = "open font " + path;
    return false;
  }
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(st.type.size))) {
    error = "set size of " + path;
    return false;
  }
  return true;
}

}  // namespace

bool buildCaptionMasks(const std::string& fontDir, Bytes& out, std::string& error) {
  Library ft;
  if (FT_Init_FreeType(&ft.lib)) {
    error = "init freetype";
    return false;
  }
  if (!openFace(ft.lib, fontDir, kTitle, ft.title, error) ||
      !openFace(ft.lib, fontDir, kValue, ft.value, error)) {
    return false;
  }
  out.clear();
  for (int i = 0; i < quarrion::bass::editorDialCount; ++i) {
    const std::string_view title = quarrion::bass::dialTitles[static_cast<std::size_t>(i)];
    Mask m;
    if (!renderRun(ft.title, kTitle, styled(title, kTitle.type), m, error)) return false;
    // A run wider than its box would be centred off its left edge.
    if (m.advance > quarrion::bass::bassTitleBoxWidth(i) * quarrion::bass::bassCaptionSamples) {
      error = "title " + std::string(title) + " is wider than its box";
      return false;
    }
    append(out, m);
  }
  for (char32_t c : quarrion::bass::bassGlyphSet) {
    Mask m;
    if (!renderRun(ft.value, kValue, std::u32string(1, c), m, error)) return false;
    append(out, m);
  }
  return true;
}

}  // namespace artgen
