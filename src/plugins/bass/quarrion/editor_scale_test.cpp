#include "plugins/bass/quarrion/editor_scale.h"

#include <gtest/gtest.h>

#include <vector>

#include "plugins/bass/quarrion/editor_art.h"

namespace quarrion::bass {
namespace {

TEST(PanelScale, TheDesignSizeIsShownAsItIsOtherSizesResampled) {
  const std::vector<std::uint8_t> base = basePanel();
  bassScaler scaler;
  auto same = scaler.scale(base, {editorWidth, editorHeight});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->data(), base.data());  // no copy

  struct Case {
    int w, h;
  };
  for (Case c : {Case{1086, 574}, Case{815, 431}, Case{272, 144}, Case{1086, 574}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    auto shown = scaler.scale(base, {c.w, c.h});
    ASSERT_TRUE(shown) << shown.error().Message();
    ASSERT_EQ(shown->size(), static_cast<std::size_t>(c.w) * c.h * 4);
    // The flat dark field stays exact; the picture stays opaque.
    const std::size_t mid = (static_cast<std::size_t>(c.h / 2) * c.w + c.w / 2) * 4;
    EXPECT_EQ((*shown)[mid], 57);
    EXPECT_EQ((*shown)[mid + 1], 51);
    EXPECT_EQ((*shown)[mid + 2], 36);
    for (std::size_t i = 3; i < shown->size(); i += 4) ASSERT_EQ((*shown)[i], 255);
  }
  EXPECT_FALSE(scaler.scale(base, {0, 10}));
  EXPECT_FALSE(scaler.scale(std::span(base).first(base.size() - 1), {1086, 574}));
}

}  // namespace
}  // namespace quarrion::bass
