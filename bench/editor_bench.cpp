// Cost of the editor's redraw on the host's UI thread: composing one changed
// panel and scaling it to the window, at the scale factors 1, 2, 4 and 8,
// without a server and then presented to a private Xvfb through the panel
// window (up to the server having drawn it: one round trip per frame); and
// an idle tick that finds nothing new.
#include <benchmark/benchmark.h>

#include "plugins/bass/quarrion/editor_controls.h"
#include "plugins/bass/quarrion/parameters.h"
#include "xvfb/xvfb.h"

namespace quarrion::bass {
namespace {

class nullWindow final : public bassPanelWindow {
 public:
  std::optional<bassPanelEvent> Next() override { return std::nullopt; }
  void Draw(std::span<const std::uint8_t> rgba) override { benchmark::DoNotOptimize(rgba.data()); }
  bool Capture() override { return true; }
  void EndCapture() override {}
  void Focus() override {}
  unsigned Modifiers() override { return 0; }
};

class nullEdits final : public bassEditCalls {
 public:
  tessel::Error BeginEdit(std::uint32_t) override { return {}; }
  tessel::Error PerformEdit(std::uint32_t, double) override { return {}; }
  tessel::Error EndEdit(std::uint32_t) override { return {}; }
};

struct editor {
  explicit editor(int scale) {
    c.attach(&window, &bassReleasedCaptions());
    c.size = {editorWidth * scale, editorHeight * scale};
    c.tick(c.attachment());
  }
  std::unique_ptr<processor> p = newProcessor();
  nullEdits edits;
  nullWindow window;
  bassDialControls c{*p, edits};
};

void BM_ChangedFrame(benchmark::State& st) {
  editor e(static_cast<int>(st.range(0)));
  tessel::param::Parameter* divide = e.p->Controls()[kDivider];
  double n = 0.25;
  for (auto _ : st) {
    n = n == 0.25 ? 0.75 : 0.25;  // a new sprite frame and caption each time
    divide->SetNormalized(n);
    e.c.tick(e.c.attachment());
  }
}
BENCHMARK(BM_ChangedFrame)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ChangedFramePresented(benchmark::State& st) {
  const int scale = static_cast<int>(st.range(0));
  std::string why;
  if (!xvfb::Shared(&why)) {
    st.SkipWithError(("no X server: " + why).c_str());
    return;
  }
  xvfb::Client host;
  const int w = editorWidth * scale, h = editorHeight * scale;
  const xcb_window_t parent =
      host.CreateHostWindow(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
  auto window = tessel::wendlepanel::Window::OpenX11(parent, w, h, "Quarrion Editor");
  if (!window) {
    st.SkipWithError("no panel window");
    return;
  }
  auto p = newProcessor();
  nullEdits edits;
  bassX11Panel panel(*window);
  bassDialControls c(*p, edits);
  c.attach(&panel, &bassReleasedCaptions());
  c.size = {w, h};
  c.tick(c.attachment());
  tessel::param::Parameter* divide = p->Controls()[kDivider];
  double n = 0.25;
  for (auto _ : st) {
    n = n == 0.25 ? 0.75 : 0.25;
    divide->SetNormalized(n);
    c.tick(c.attachment());
    if (!window->Alive()) st.SkipWithError("window lost");
  }
  c.detach();
}
BENCHMARK(BM_ChangedFramePresented)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_IdleTick(benchmark::State& st) {
  editor e(2);
  for (auto _ : st) e.c.tick(e.c.attachment());
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarrion::bass
