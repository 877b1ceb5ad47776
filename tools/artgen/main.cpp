// quarrion-artgen [--fonts DIR] OUTDIR
//
// Draws the editor's artwork and writes it to OUTDIR: the three dial strips
// (dial.png, balance.png, threshold.png) and the caption masks
// (caption_masks.gz). The committed copies under assets/ are this program's
// output; the artgen_reproduces_assets test rebuilds and compares them.
#include <cstdio>
#include <cstring>
#include <string>

#include "artgen.h"

namespace {

bool writeFile(const std::string& path, const artgen::Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "quarrion-artgen: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string fonts = "/usr/share/fonts/truetype/liberation2";
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fonts") == 0 && i + 1 < argc) {
      fonts = argv[++i];
    } else if (out.empty() && argv[i][0] != '-') {
      out = argv[i];
    } else {
      return fail("usage: quarrion-artgen [--fonts DIR] OUTDIR");
    }
  }
  if (out.empty()) return fail("usage: quarrion-artgen [--fonts DIR] OUTDIR");

  std::string error;
  const struct {
    const char* name;
    artgen::Ring ring;
  } strips[] = {{"dial.png", artgen::Ring::General},
                {"balance.png", artgen::Ring::Balance},
                {"threshold.png", artgen::Ring::Threshold}};
  for (const auto& s : strips) {
    artgen::Bytes png;
    if (!artgen::encodePNG(artgen::drawDialStrip(s.ring), png, error)) {
      return fail(std::string(s.name) + ": " + error);
    }
    if (!writeFile(out + "/" + s.name, png)) return fail("write " + out + "/" + s.name);
  }
  artgen::Bytes masks, gz;
  if (!artgen::buildCaptionMasks(fonts, masks, error)) return fail("caption masks: " + error);
  if (!artgen::gzip(masks, gz, error)) return fail("caption masks: " + error);
  if (!writeFile(out + "/caption_masks.gz", gz)) return fail("write " + out + "/caption_masks.gz");
  return 0;
}
