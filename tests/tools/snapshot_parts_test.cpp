// The parts of quarrion-snapshot that need no server: pixels as an X server
// lays them out, turned into RGBA, and the PNG file.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>

#include "run.h"
#include "snapshot/pixels.h"
#include "snapshot/png_file.h"

namespace quarrion::snapshot {
namespace {

TEST(SnapshotPixels, WidensEveryChannelOfEachLayout) {
  // 16-bit 5-6-5, least significant byte first, rows padded to 32 bits:
  // 3 pixels take 6 bytes plus 2 of padding.
  PixelFormat rgb565{16, 32, false, 0xF800, 0x07E0, 0x001F};
  EXPECT_EQ(RowBytes(rgb565, 3), 8u);
  const uint8_t row565[] = {0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84, 0xEE, 0xEE,  // red, green, mid grey
                            0x1F, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xEE, 0xEE};  // blue, white, black
  auto a = ToRGBA(rgb565, row565, 3, 2);
  ASSERT_TRUE(a) << a.error().Message();
  EXPECT_EQ(*a, (std::vector<uint8_t>{255, 0, 0,   255, 0,   255, 0,   255, 132, 130, 132, 255,  //
                                      0,   0, 255, 255, 255, 255, 255, 255, 0,   0,   0,   255}));

  // 32-bit, most significant byte first (x, R, G, B in memory).
  PixelFormat msb{32, 32, true, 0xFF0000, 0x00FF00, 0x0000FF};
  const uint8_t rowMsb[] = {0x00, 0x12, 0x34, 0x56, 0xFF, 0xAB, 0xCD, 0xEF};
  auto b = ToRGBA(msb, rowMsb, 2, 1);
  ASSERT_TRUE(b) << b.error().Message();
  EXPECT_EQ(*b, (std::vector<uint8_t>{0x12, 0x34, 0x56, 255, 0xAB, 0xCD, 0xEF, 255}));

  // 24 bits per pixel, least significant byte first (B, G, R in memory).
  PixelFormat packed{24, 32, false, 0xFF0000, 0x00FF00, 0x0000FF};
  const uint8_t row24[] = {0x56, 0x34, 0x12, 0, 0x03, 0x02, 0x01, 0};
  auto c = ToRGBA(packed, row24, 1, 2);
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(*c, (std::vector<uint8_t>{0x12, 0x34, 0x56, 255, 0x01, 0x02, 0x03, 255}));

  auto shortData = ToRGBA(rgb565, std::span(row565, 15), 3, 2);
  ASSERT_FALSE(shortData);
  EXPECT_EQ(shortData.error().Message(), "the image holds 15 bytes, not 16");
  EXPECT_FALSE(ToRGBA(PixelFormat{1, 32, false, 1, 1, 1}, row565, 3, 2));
}

TEST(SnapshotPng, WritesStraightRgbaAndLeavesNothingOnFailure) {
  toolstest::TempDir dir;
  const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 8, 7, 6};
  const std::string path = dir / "out.png";
  ASSERT_TRUE(WritePNG(path, pixels, 2, 2));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(image.width, 2u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(back, pixels);

  auto failed = WritePNG(dir / "missing/out.png", pixels, 2, 2);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message().rfind("write " + dir / "missing/out.png" + ": ", 0), 0u);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.png"});
}

}  // namespace
}  // namespace quarrion::snapshot
