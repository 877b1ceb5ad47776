// The editor as the host's UI thread pays for it, against a private Xvfb, at
// the scale factors 1, 1.5, 2, 3 and 4 (the argument is ten times the
// factor): one timer tick that finds a changed dial, redraws it at the
// window's resolution and presents it (up to the server having drawn it);
// opening the editor (attach, the host's resize to the scaled size, the
// first picture on the server) with the heap it then holds; and an idle
// tick that finds nothing new.
//
// Beside them, each in one run: the bytes one automated dial sends to the
// server, as the changed parts and as the whole window every change (as the
// editor sent it before); and the idle tick alone beside the same tick with
// the one round trip its pump used to make. MetersMovingPresented: a tick
// that finds the meters moved, as while audio plays, with its share of a
// core (core_percent) at the editor's 30 ms ticks.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "framework/param/registry.h"
#include "framework/ui/native/x11_window.h"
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

float factorOf(const benchmark::State& st) { return static_cast<float>(st.range(0)) / 10; }

// An editor for a host window, its timer held by the benchmark; attached
// by open().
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
    host.Sync();
  }
  ~session() { editor.reset(); }
  // Attaches and waits for the server to have drawn the first picture.
  bool open() {
    if (auto err = editor->Attach("X11EmbedWindowID", parent)) {
      why = err.Message();
      return false;
    }
    return editor->Window()->Alive();
  }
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

// An attached session, or a skipped benchmark.
std::unique_ptr<session> attached(benchmark::State& st) {
  std::string why;
  if (!bigServer(why)) {
    st.SkipWithError(("no X server: " + why).c_str());
    return nullptr;
  }
  auto s = std::make_unique<session>(factorOf(st));
  if (!s->open() || !s->ok()) {
    st.SkipWithError(s->why.c_str());
    return nullptr;
  }
  for (int i = 0; i < 3; ++i) s->step();
  return s;
}

void scales(benchmark::internal::Benchmark* b) {
  for (int f : {10, 15, 20, 30, 40}) b->Arg(f);
  b->UseRealTime();
}

void BM_ChangedFramePresented(benchmark::State& st) {
  auto s = attached(st);
  if (!s) return;
  tessel::param::Parameter* divide = s->p->Controls()[kDivider];
  double n = 0.25;
  for (auto _ : st) {
    n = n == 0.25 ? 0.75 : 0.25;  // a new sprite frame and caption each time
    divide->SetNormalized(n);
    s->step();
  }
}
BENCHMARK(BM_ChangedFramePresented)->Apply(scales)->Unit(benchmark::kMillisecond);

// Meters moving while audio plays, a dial automated too, presented: the
// UI thread's share of a core at one tick per 30 ms is core_percent.
void BM_MetersMovingPresented(benchmark::State& st) {
  auto s = attached(st);
  if (!s) return;
  tessel::param::Registry& reg = *s->p->GetParameters();
  tessel::param::Parameter* in = reg.Get(kInputLevelID);
  tessel::param::Parameter* out = reg.Get(kOutputLevelID);
  tessel::param::Parameter* gr = reg.Get(kGainReductionID);
  double level = -6;
  for (auto _ : st) {
    level = level < -40 ? -6 : level - 0.6;  // 20 dB/s over 30 ms
    in->SetPlain(level);
    out->SetPlain(level - 3);
    gr->SetPlain(-level / 4);
    s->step();
  }
  st.counters["core_percent"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * 0.030 / 100,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MetersMovingPresented)->Arg(10)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

double heapMiB() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1 << 20);
}

// Opening the editor at the scale, each time in a new host window; the
// first open of the process also builds what every editor shares (run one
// scale alone to see it: first_open_ms).
void BM_OpenEditor(benchmark::State& st) {
  std::string why;
  if (!bigServer(why)) {
    st.SkipWithError(("no X server: " + why).c_str());
    return;
  }
  static bool first = true;
  double firstMs = 0, heldMiB = 0;
  for (auto _ : st) {
    st.PauseTiming();
    auto s = std::make_unique<session>(factorOf(st));
    const double before = heapMiB();
    st.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (!s->open()) {
      st.SkipWithError(s->why.c_str());
      break;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    st.PauseTiming();
    if (first) firstMs = ms, first = false;
    heldMiB = heapMiB() - before;
    s.reset();
    st.ResumeTiming();
  }
  if (firstMs > 0) st.counters["first_open_ms"] = firstMs;
  st.counters["held_MiB"] = heldMiB;
}
BENCHMARK(BM_OpenEditor)->Apply(scales)->Unit(benchmark::kMillisecond)->Iterations(20);

// The heap of an attached editor after every dial has swept its travel,
// the frames it has drawn kept as far as their budget allows.
void BM_EditorMemorySwept(benchmark::State& st) {
  std::string why;
  if (!bigServer(why)) {
    st.SkipWithError(("no X server: " + why).c_str());
    return;
  }
  double swept = 0;
  for (auto _ : st) {
    auto s = std::make_unique<session>(factorOf(st));
    const double before = heapMiB();
    if (!s->open() || !s->ok()) {
      st.SkipWithError(s->why.c_str());
      break;
    }
    for (int id = 0; id < editorDialCount; ++id) {
      tessel::param::Parameter* control = s->p->Controls()[id];
      const double was = control->GetNormalized();
      for (int k = 0; k <= 64; ++k) {
        control->SetNormalized(k / 64.0);
        s->step();
      }
      control->SetNormalized(was);
    }
    swept = heapMiB() - before;
  }
  st.counters["swept_MiB"] = swept;
}
BENCHMARK(BM_EditorMemorySwept)->Apply(scales)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IdleTickAttached(benchmark::State& st) {
  auto s = attached(st);
  if (!s) return;
  for (auto _ : st) s->tick();
}
BENCHMARK(BM_IdleTickAttached)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Args: ten times the scale, whole (1: the whole window each change, as the
// editor sent it before; 0: the changed parts). Counters: bytes sent per
// change, and per second for a change on every 30 ms tick.
void BM_AutomatedDialBytes(benchmark::State& st) {
  auto s = attached(st);
  if (!s) return;
  const bool whole = st.range(1) != 0;
  auto* native = dynamic_cast<tessel::native::x11Window*>(s->editor->Window()->Native().backend());
  tessel::param::Parameter* divide = s->p->Controls()[kDivider];
  const uint64_t before = native->sentBytes();
  double n = 0.25;
  for (auto _ : st) {
    n = n == 0.25 ? 0.75 : 0.25;
    divide->SetNormalized(n);
    if (whole) s->editor->controls.needsPaint = true;
    s->step();
    // Whatever the connection had no room for goes too.
    while (!native->pendingRects().empty()) s->editor->Window()->Native().Pump(0);
  }
  const double perChange =
      static_cast<double>(native->sentBytes() - before) / static_cast<double>(st.iterations());
  st.counters["bytes_per_change"] = perChange;
  st.counters["bytes_per_second"] = perChange * 1000.0 / 30.0;
}
BENCHMARK(BM_AutomatedDialBytes)
    ->Args({10, 1})
    ->Args({10, 0})
    ->Args({20, 1})
    ->Args({20, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Args: ten times the scale, 1 with the round trip the pump made on every
// tick before, 0 without.
void BM_IdleTickRoundTrip(benchmark::State& st) {
  auto s = attached(st);
  if (!s) return;
  const bool roundTrip = st.range(1) != 0;
  for (auto _ : st) {
    s->tick();
    if (roundTrip) benchmark::DoNotOptimize(s->editor->Window()->Alive());
  }
}
BENCHMARK(BM_IdleTickRoundTrip)
    ->Args({10, 1})
    ->Args({10, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace quarrion::bass
