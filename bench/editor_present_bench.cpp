// The editor's redraw as the host's UI thread pays for it: one timer tick
// that finds a changed dial, composes the panel, scales it to the window
// and presents it to a private Xvfb (up to the server having drawn it), at
// the scale factors 1, 2, 4 and 8; and an idle tick that finds nothing new.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "plugins/bass/quarrion/editor_x11_linux.h"
#include "plugins/bass/quarrion/parameters.h"
#include "xvfb/xvfb.h"

namespace quarrion::bass {
namespace {

// A screen large enough for the window at scale 8, so that every pixel is
// really drawn.
xvfb::Server* bigServer(std::string& why) {
  static std::unique_ptr<xvfb::Server> server = [&why] {
    auto s = xvfb::Server::Start({"-screen", "0", "4400x2400x24"}, why);
    if (s) setenv("DISPLAY", s->Display().c_str(), 1);
    return s;
  }();
  return server.get();
}

// An editor attached to a host window, its timer held by the benchmark.
struct session {
  explicit session(float scale) {
    tessel::plugin::EditorContext ctx;
    ctx.resize = [this](tessel::plugin::EditorSize s) { return editor->Resize(s); };
    ctx.startTimer = [this](std::chrono::nanoseconds,
                            std::function<void()> t) -> tessel::Result<tessel::plugin::StopTimer> {
      tick = std::move(t);
      return tessel::plugin::StopTimer([this] { tick = nullptr; });
    };
    editor = std::make_unique<bassEditor>(*p, ctx);
    if (editor->SetScaleFactor(scale)) return;
    const auto size = editor->InitialSize();
    parent = host.CreateHostWindow(static_cast<uint16_t>(size.Width),
                                   static_cast<uint16_t>(size.Height));
    if (auto err = editor->Attach("X11EmbedWindowID", parent)) {
      why = err.Message();
      return;
    }
    for (int i = 0; i < 3; ++i) step();
  }
  ~session() { editor.reset(); }
  bool ok() const { return editor && editor->Window() && tick; }
  // One tick, then a round trip of the editor's own connection: the server
  // has drawn what the tick presented.
  void step() {
    tick();
    benchmark::DoNotOptimize(editor->Window()->Alive());
  }

  xvfb::Client host;
  xcb_window_t parent = 0;
  std::unique_ptr<processor> p = newProcessor();
  std::unique_ptr<bassEditor> editor;
  std::function<void()> tick;
  std::string why = "not attached";
};

void BM_ChangedFramePresented(benchmark::State& st) {
  std::string why;
  if (!bigServer(why)) {
    st.SkipWithError(("no X server: " + why).c_str());
    return;
  }
  session s(static_cast<float>(st.range(0)));
  if (!s.ok()) {
    st.SkipWithError(s.why.c_str());
    return;
  }
  tessel::param::Parameter* divide = s.p->Controls()[kDivider];
  double n = 0.25;
  for (auto _ : st) {
    n = n == 0.25 ? 0.75 : 0.25;  // a new sprite frame and caption each time
    divide->SetNormalized(n);
    s.step();
  }
}
BENCHMARK(BM_ChangedFramePresented)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_IdleTickAttached(benchmark::State& st) {
  std::string why;
  if (!bigServer(why)) {
    st.SkipWithError(("no X server: " + why).c_str());
    return;
  }
  session s(static_cast<float>(st.range(0)));
  if (!s.ok()) {
    st.SkipWithError(s.why.c_str());
    return;
  }
  for (auto _ : st) s.tick();
}
BENCHMARK(BM_IdleTickAttached)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace quarrion::bass
