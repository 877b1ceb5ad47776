// quarrion-snapshot as a user runs it: its command line, modules without a
// view, and, under an Xvfb server started here, stand-in modules whose view
// paints known colours into the tool's window.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run.h"
#include "xvfb/xvfb.h"

namespace toolstest {
namespace {

namespace fs = std::filesystem;

const std::string kTool = QUARRION_SNAPSHOT_PATH;

std::string fake(const std::string& name) {
  return std::string(FAKE_BUNDLES_DIR) + "/" + name + ".vst3";
}

// DISPLAY set (or unset) while it lives.
class DisplayVariable {
 public:
  explicit DisplayVariable(const std::optional<std::string>& value) {
    // Copied before the change below, since setenv and unsetenv may invalidate what getenv
    // returned.
    if (const char* old = std::getenv("DISPLAY")) old_ = old;
    if (value) {
      setenv("DISPLAY", value->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  ~DisplayVariable() {
    if (old_) {
      setenv("DISPLAY", old_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

 private:
  // Empty if DISPLAY was unset before, in which case the destructor unsets it again.
  std::optional<std::string> old_;
};

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Rows have no padding and a pixel takes four bytes: in an image 60 wide, (1, 2) starts at byte
  // (2 * 60 + 1) * 4 = 484. The caller keeps x and y in range.
  const uint8_t* at(int x, int y) const { return &rgba[static_cast<size_t>((y * width + x) * 4)]; }
};

// Works in libpng's two steps: the header gives the size, then the format set in between makes the
// second step convert to RGBA whatever the file stores. A file that can't be opened or decoded
// gives nullopt.
std::optional<Png> readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  Png png{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  png.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr)) return std::nullopt;
  return png;
}

// Exit code 2 marks a bad command line, against 1 for the failures tested further down. The whole
// of err is compared, so a second line would fail too.
TEST(SnapshotCli, RefusesBadCommandLinesWithOneLine) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "missing bundle"},
      {{"a.vst3"}, "missing output file"},
      {{"a.vst3", "b.png", "c"}, "too many arguments: c"},
      {{"--scale", "0", "a.vst3", "b.png"},
       R"(--scale needs a number above 0 and at most 16, not "0")"},
      {{"--scale=abc", "a.vst3", "b.png"},
       R"(--scale needs a number above 0 and at most 16, not "abc")"},
      {{"--scale", "17", "a.vst3", "b.png"},
       R"(--scale needs a number above 0 and at most 16, not "17")"},
      {{"--ticks", "0", "a.vst3", "b.png"},
       R"(--ticks needs a whole number from 1 to 10000, not "0")"},
      {{"a.vst3", "b.png", "--scale"}, "--scale needs a value"},
      {{"--zoom", "2", "a.vst3", "b.png"}, "unknown option --zoom"},
  };
  for (const auto& c : cases) {
    const Outcome r = Execute(kTool, c.args);
    EXPECT_EQ(r.exitCode, 2) << c.message;
    EXPECT_EQ(r.err, "snapshot: " + c.message + " (see --help)\n");
    EXPECT_EQ(r.out, "");
  }
  const Outcome help = Execute(kTool, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // rfind from position 0 can match only at the start, so this checks the usage line and leaves
  // the rest free.
  EXPECT_EQ(
      help.out.rfind("usage: quarrion-snapshot [--scale F] [--ticks N] BUNDLE OUTPUT.png\n", 0),
      0u);
}

TEST(SnapshotCli, FailsWithOneLineWhenThereIsNoViewOrNoDisplay) {
  TempDir dir;
  const std::string out = dir / "shot.png";
  const Outcome noView = Execute(kTool, {fake("Fake"), out});
  EXPECT_EQ(noView.exitCode, 1);
  EXPECT_EQ(noView.err, "snapshot: the plug-in offers no editor view\n");

  const Outcome missing = Execute(kTool, {dir / "None.vst3", out});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err.rfind("snapshot: bundle ", 0), 0u) << missing.err;
  // The first newline must be the last character. Empty output would pass, as npos equals 0 - 1,
  // but the check above rules it out.
  EXPECT_EQ(missing.err.find('\n'), missing.err.size() - 1) << missing.err;

  {
    DisplayVariable unset(std::nullopt);
    const Outcome noDisplay = Execute(kTool, {fake("Painted"), out});
    EXPECT_EQ(noDisplay.exitCode, 1);
    EXPECT_EQ(noDisplay.err.rfind("snapshot: connect to the X display (DISPLAY is not set): ", 0),
              0u)
        << noDisplay.err;
  }
  // None of the three failures may leave an output file behind.
  EXPECT_TRUE(dir.Entries().empty());
}

// Members are destroyed in reverse order, so DISPLAY is restored before the server is released.
// Without Xvfb the tests are skipped; a server that doesn't start fails them before `display_` is
// set.
class SnapshotUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    std::string why;
    server_ = xvfb::Server::Start({"-screen", "0", "640x480x24"}, why);
    ASSERT_TRUE(server_) << "start Xvfb: " << why;
    display_.emplace(server_->Display());
  }
  std::unique_ptr<xvfb::Server> server_;
  std::optional<DisplayVariable> display_;
  TempDir dir_;
};

TEST_F(SnapshotUnderXvfb, WritesTheViewsPixelsAtEachScale) {
  // The stand-in paints four quadrants on its timer ticks; grey before.
  const uint8_t kQuadrants[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const struct {
    std::vector<std::string> options;
    int width, height;
  } cases[] = {
      {{}, 60, 40}, {{"--scale", "2"}, 120, 80}, {{"--scale=1.5", "--ticks", "2"}, 90, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // One file per case, so an image from an earlier scale can't stand in for one that was not
    // written.
    const std::string out = dir_ / ("shot" + std::to_string(c.width) + ".png");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {fake("Painted"), out});
    const Outcome r = Execute(kTool, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::optional<Png> png = readPng(out);
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, c.width);
    ASSERT_EQ(png->height, c.height);
    int wrong = 0;
    for (int y = 0; y < png->height; ++y) {
      for (int x = 0; x < png->width; ++x) {
        // The two comparisons form the index: at 60 by 40, pixel (45, 10) gives 0 * 2 + 1 = 1,
        // green. Edges must be sharp, as a blended pixel counts as wrong.
        const uint8_t* want = kQuadrants[(y >= c.height / 2) * 2 + (x >= c.width / 2)];
        const uint8_t* got = png->at(x, y);
        // Counted rather than expected one by one, so a bad image gives one failure, not
        // thousands.
        wrong += got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != 255;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A file already at the output path must come through a failed run unchanged, and the listing at
// the end shows that nothing was left beside it.
TEST_F(SnapshotUnderXvfb, AnEditorThatLeavesATimerFailsAndWritesNothing) {
  const std::string out = dir_ / "shot.png";
  { std::ofstream(out) << "earlier"; }
  const Outcome r = Execute(kTool, {fake("Leaky"), out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "snapshot: the editor left 1 timers and 0 event handlers registered after removed\n");
  std::ifstream in(out);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "earlier");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"shot.png"});
}

}  // namespace
}  // namespace toolstest
