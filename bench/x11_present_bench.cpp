// Presenting editor frames to a private Xvfb: pixel conversion plus
// PutImage, up to the server having drawn the frame (one round trip per
// frame). The conversion alone is measured beside it, without a server.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/ui/native/internal/pixfmt/pixfmt.h"
#include "framework/ui/native/native.h"
#include "xvfb/xvfb.h"

namespace {

using tessel::native::pixfmt::RGBA;
using tessel::native::pixfmt::Visual;

// Each byte is its index times 7 plus one more for every 4096 bytes passed, modulo 256. Without
// the second term the pattern would repeat every 256 bytes; with it, byte 0 is 0 but byte 4096 is
// 1.
std::vector<uint8_t> Frame(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  return p;
}

// Args: source width, source height, window width, window height.
void BM_Convert(benchmark::State& state, Visual v) {
  const int sw = static_cast<int>(state.range(0)), sh = static_cast<int>(state.range(1));
  const int w = static_cast<int>(state.range(2)), h = static_cast<int>(state.range(3));
  auto src = Frame(sw, sh);
  std::vector<uint8_t> dst(tessel::native::pixfmt::RowSize(v, w) * static_cast<size_t>(h));
  for (auto _ : state) {
    auto err = tessel::native::pixfmt::Convert(v, dst, w, h, 0, h, RGBA{src, sw * 4, sw, sh});
    benchmark::DoNotOptimize(dst.data());
    if (err) state.SkipWithError(err.Message().c_str());
  }
  // Counts window pixels at 4 bytes each whatever the visual's own pixel size, so rates compare
  // across formats: 543 by 287 gives 623364 bytes per pass. The cast comes first because at 1086
  // by 574 an int product would overflow after 861 passes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}
// The third size set doubles both sides (543 to 1086, 287 to 574), so it adds scaling to the
// conversion.
BENCHMARK_CAPTURE(BM_Convert, common24, Visual{24, 32, 32, false, 0xFF0000, 0xFF00, 0xFF})
    ->Args({543, 287, 543, 287})
    ->Args({1086, 574, 1086, 574})
    ->Args({543, 287, 1086, 574});
BENCHMARK_CAPTURE(BM_Convert, mask565, Visual{16, 16, 32, false, 0xF800, 0x07E0, 0x001F})
    ->Args({543, 287, 543, 287})
    ->Args({1086, 574, 1086, 574});

void BM_Present(benchmark::State& state) {
  const int sw = static_cast<int>(state.range(0)), sh = static_cast<int>(state.range(1));
  const int w = static_cast<int>(state.range(2)), h = static_cast<int>(state.range(3));
  std::string why;
  if (!xvfb::Shared(&why)) {
    state.SkipWithError(("no X server: " + why).c_str());
    return;
  }
  // Declared before win, so it is destroyed after it and the client that made the parent window
  // outlives the embedded one.
  xvfb::Client host;
  const xcb_window_t parent =
      host.CreateHostWindow(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
  auto win =
      tessel::native::Open("X11EmbedWindowID", parent,
                           tessel::native::Options{{w, h}, "Quarrion Editor", 0, nullptr, false});
  if (!win) {
    state.SkipWithError(win.error().Message().c_str());
    return;
  }
  auto src = Frame(sw, sh);
  const tessel::native::Image img{src, sw * 4, sw, sh};
  for (auto _ : state) {
    // The rectangle is the whole source image, in source pixels, even when the window is larger.
    auto err = (*win)->PresentRect(img, {0, 0, sw, sh});
    if (err || !(*win)->Alive()) state.SkipWithError("present failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}
// Same sizes as the common24 conversion runs, so the two can be compared set by set.
BENCHMARK(BM_Present)
    ->Args({543, 287, 543, 287})
    ->Args({1086, 574, 1086, 574})
    ->Args({543, 287, 1086, 574})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
