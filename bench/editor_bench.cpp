// Cost of the editor's redraw on the host's UI thread: composing one changed
// panel and scaling it to the window (what the window presents), at the
// scale factors 1, 2, 4 and 8, and an idle tick that finds nothing new.
// Presenting to the X server is the window layer's benchmark.
#include <benchmark/benchmark.h>

#include "plugins/bass/quarrion/editor_controls.h"
#include "plugins/bass/quarrion/parameters.h"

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

void BM_IdleTick(benchmark::State& st) {
  editor e(2);
  for (auto _ : st) e.c.tick(e.c.attachment());
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarrion::bass
