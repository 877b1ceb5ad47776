// Cost of the editor's redraw on the host's UI thread, without a server, at
// the scale factors 1, 1.5, 2 and 3 (the argument is ten times the factor):
//
// - ChangedFrame: a tick that finds one dial changed (its frames already
//   drawn) and redraws that dial and its caption at the window's size;
//   ChangedFrameNewArt the same onto a frame it has not drawn before, as in
//   a first drag;
//   ChangedFrameStretched is the same frame composed at the design size and
//   stretched bilinearly to the window, the way the editor scaled before;
// - DialFrameDrawn: drawing one dial frame the cache does not hold yet (a
//   drag onto a frame not shown before pays this once more);
// - ScaleChange: the tick after the host resized the editor from the design
//   size to the scale's; FullRedraw: the composer alone doing that, with
//   everything for the new size made and drawn (base, text, the ten dials'
//   frames);
// - ShippedStripDecoded: the other way to artwork at a scale, a PNG strip
//   of 65 frames drawn at that scale and shipped, decoded as the editor
//   decodes its strips (three of them would be needed);
// - EditorMemory: the heap an attached editor holds at the scale, once open
//   and after every dial has swept its whole travel (counters, MiB);
// - IdleTick: a tick that finds nothing new;
// - MetersMoving: a tick that finds the meters moved, as while audio plays
//   (MetersAndDialMoving: a dial too); core_percent is the UI thread's share
//   of a core at the editor's 30 ms ticks.
//
// Goals: a changed frame within 8 ms at scale 2 and 15 ms at scale 3, new
// art included; a scale change within 50 ms at scale 2; an editor at scale
// 2 within 24 MiB (here and, with its window, editor_present_bench); opening
// at scale 2 within 100 ms (editor_present_bench); with meters moving a
// changed frame within 3 ms at scale 1 and 8 ms at scale 2, the idle tick
// within 0.3 ms, at most 2 % of a core at scale 1 and 5 % at scale 2.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>

#include <cmath>
#include <vector>

#include "framework/param/registry.h"
#include "plugins/bass/quarrion/editor_controls.h"
#include "plugins/bass/quarrion/editor_dial_drawing.h"
#include "plugins/bass/quarrion/parameters.h"

namespace quarrion::bass {
namespace {

class nullWindow final : public bassPanelWindow {
 public:
  std::optional<bassPanelEvent> Next() override { return std::nullopt; }
  void Draw(std::span<const std::uint8_t> rgba) override { benchmark::DoNotOptimize(rgba.data()); }
  void DrawRects(std::span<const std::uint8_t> rgba,
                 std::span<const tessel::native::Rect>) override {
    benchmark::DoNotOptimize(rgba.data());
  }
  bool Capture() override { return true; }
  void EndCapture() override {}
  tessel::native::PointerState Pointer() override { return {}; }
};

class nullEdits final : public bassEditCalls {
 public:
  tessel::Error BeginEdit(std::uint32_t) override { return {}; }
  tessel::Error PerformEdit(std::uint32_t, double) override { return {}; }
  tessel::Error EndEdit(std::uint32_t) override { return {}; }
};

double factorOf(const benchmark::State& st) { return static_cast<double>(st.range(0)) / 10; }

tessel::plugin::EditorSize sizeAt(double f) {
  return {static_cast<int>(std::lround(editorWidth * f)),
          static_cast<int>(std::lround(editorHeight * f))};
}

struct editor {
  explicit editor(double f) {
    c.attach(&window, &bassReleasedCaptions());
    c.size = sizeAt(f);
    c.tick(c.attachment());
  }
  std::unique_ptr<processor> p = newProcessor();
  nullEdits edits;
  nullWindow window;
  bassDialControls c{*p, edits};
};

void scales(benchmark::internal::Benchmark* b) {
  for (int f : {10, 15, 20, 30}) b->Arg(f);
  b->Unit(benchmark::kMillisecond);
}

void BM_ChangedFrame(benchmark::State& st) {
  editor e(factorOf(st));
  tessel::param::Parameter* divide = e.p->Controls()[kDivider];
  double n = 0.25;
  for (auto _ : st) {
    n = n == 0.25 ? 0.75 : 0.25;  // a new sprite frame and caption each time
    divide->SetNormalized(n);
    e.c.tick(e.c.attachment());
  }
}
BENCHMARK(BM_ChangedFrame)->Apply(scales);

// A drag: each tick moves Divide one frame on, onto a frame not drawn yet;
// at the end of the travel a new editor starts again (not timed).
void BM_ChangedFrameNewArt(benchmark::State& st) {
  auto e = std::make_unique<editor>(factorOf(st));
  int frame = 0;
  for (auto _ : st) {
    if (++frame == editorDialFrames) {
      st.PauseTiming();
      e = std::make_unique<editor>(factorOf(st));
      frame = 1;
      st.ResumeTiming();
    }
    e->p->Controls()[kDivider]->SetNormalized(frame / 64.0);
    e->c.tick(e->c.attachment());
  }
  st.counters["frames_drawn"] = static_cast<double>(e->c.composer.dials().drawn());
}
BENCHMARK(BM_ChangedFrameNewArt)->Apply(scales);

void BM_ChangedFrameStretched(benchmark::State& st) {
  const tessel::plugin::EditorSize size = sizeAt(factorOf(st));
  std::array<double, editorDialCount> plains{};
  for (int id = 0; id < editorDialCount; ++id) plains[id] = factoryValues[id];
  auto design = rasterizer::Canvas::Make(editorWidth, editorHeight);
  auto out = rasterizer::Canvas::Make(size.Width, size.Height);
  if (!design || !out) {
    st.SkipWithError("no canvas");
    return;
  }
  rasterizer::Source source;
  bassCaptionRaster raster;
  for (auto _ : st) {
    plains[kDivider] = plains[kDivider] == 25 ? 75 : 25;
    renderPanel(snapshotOf(plains), bassReleasedCaptions(), raster, *design);
    if (size.Width != editorWidth) {
      if (source.Update(design->Bytes(), editorWidth, editorHeight, editorWidth * 4)) break;
      out->DrawScaled(source);
      benchmark::DoNotOptimize(out->Bytes().data());
    } else {
      benchmark::DoNotOptimize(design->Bytes().data());
    }
  }
}
BENCHMARK(BM_ChangedFrameStretched)->Apply(scales);

void BM_DialFrameDrawn(benchmark::State& st) {
  const int pixels = static_cast<int>(std::lround(editorDialSize * factorOf(st)));
  int index = 0;
  for (auto _ : st) {
    bassDialCache cache;
    cache.resize(pixels);
    benchmark::DoNotOptimize(cache.frame(0, index));
    index = (index + 1) % editorDialFrames;
  }
}
BENCHMARK(BM_DialFrameDrawn)->Apply(scales);

// The editor's tick after the host moved it from the design size to the
// scale's window size, everything drawn for the new size (the move back in
// between is not timed).
void BM_ScaleChange(benchmark::State& st) {
  editor e(1);
  const tessel::plugin::EditorSize design{editorWidth, editorHeight}, scaled = sizeAt(factorOf(st));
  for (auto _ : st) {
    st.PauseTiming();
    e.c.size = design;
    e.c.needsPaint = true;
    e.c.tick(e.c.attachment());
    st.ResumeTiming();
    e.c.size = scaled;
    e.c.needsPaint = true;
    e.c.tick(e.c.attachment());
  }
}
BENCHMARK(BM_ScaleChange)->Apply(scales);

void BM_FullRedraw(benchmark::State& st) {
  const tessel::plugin::EditorSize size = sizeAt(factorOf(st));
  std::array<double, editorDialCount> plains{};
  for (int id = 0; id < editorDialCount; ++id) plains[id] = factoryValues[id];
  const bassEditorFrame frame = snapshotOf(plains);
  for (auto _ : st) {
    bassComposer composer;
    if (composer.compose(frame, bassReleasedCaptions(), size)) {
      st.SkipWithError("compose failed");
      break;
    }
    benchmark::DoNotOptimize(composer.picture()->Bytes().data());
  }
}
BENCHMARK(BM_FullRedraw)->Apply(scales);

// A strip of 65 frames drawn at the factor and encoded as PNG, as shipped
// artwork at that scale would be.
std::vector<std::uint8_t> shippedStrip(double f, std::size_t& decodedBytes) {
  const int n = static_cast<int>(std::lround(editorDialSize * f)), w = n * editorDialFrames;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * n * 4);
  auto strip = rasterizer::Source::Drawn(w, n, [&](cairo_t* cr) {
    for (int i = 0; i < editorDialFrames; ++i) {
      cairo_save(cr);
      cairo_translate(cr, n * i, 0);
      cairo_rectangle(cr, 0, 0, n, n);
      cairo_clip(cr);
      cairo_scale(cr, n / 64.0, n / 64.0);
      drawBassDial(cr, bassDialRing::General, i / 64.0);
      cairo_restore(cr);
    }
  });
  if (!strip) return {};
  cairo_surface_t* s = strip->Surface();
  rasterizer::unpremultiply(reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s)),
                            w, n, cairo_image_surface_get_stride(s), rgba.data(), w * 4);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(n);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(img, size, 0, rgba.data(), 0, nullptr)) return {};
  std::vector<std::uint8_t> png(size);
  if (!png_image_write_to_memory(&img, png.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  png.resize(size);
  decodedBytes = rgba.size();
  return png;
}

void BM_ShippedStripDecoded(benchmark::State& st) {
  std::size_t decoded = 0;
  const std::vector<std::uint8_t> png = shippedStrip(factorOf(st), decoded);
  if (png.empty()) {
    st.SkipWithError("no strip");
    return;
  }
  std::vector<std::uint8_t> out(decoded);
  for (auto _ : st) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) break;
    img.format = PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) break;
    benchmark::DoNotOptimize(out.data());
  }
  st.counters["png_KiB"] = static_cast<double>(png.size()) / 1024;
  st.counters["decoded_MiB"] = static_cast<double>(decoded) / (1 << 20);
}
BENCHMARK(BM_ShippedStripDecoded)->Apply(scales);

double heapMiB() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1 << 20);
}

void BM_EditorMemory(benchmark::State& st) {
  // What every editor of the process shares, built before measuring.
  bassReleasedCaptions();
  bassEditorArt();
  double opened = 0, swept = 0;
  for (auto _ : st) {
    const double before = heapMiB();
    {
      editor e(factorOf(st));
      opened = heapMiB() - before;
      for (int id = 0; id < editorDialCount; ++id) {
        tessel::param::Parameter* control = e.p->Controls()[id];
        const double was = control->GetNormalized();
        for (int k = 0; k <= 64; ++k) {
          control->SetNormalized(k / 64.0);
          e.c.tick(e.c.attachment());
        }
        control->SetNormalized(was);
      }
      swept = heapMiB() - before;
    }
  }
  st.counters["open_MiB"] = opened;
  st.counters["swept_MiB"] = swept;
}
BENCHMARK(BM_EditorMemory)->Apply(scales)->Iterations(1);

void BM_IdleTick(benchmark::State& st) {
  editor e(factorOf(st));
  for (auto _ : st) e.c.tick(e.c.attachment());
}
BENCHMARK(BM_IdleTick)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

// Meters moving as audio plays: every tick finds the three meters changed
// (a level falling, the reduction moving) and the clip marks as they were.
// `core_percent` is the UI thread's share of a core at one tick per 30 ms,
// the editor's timer.
void BM_MetersMoving(benchmark::State& st) {
  editor e(factorOf(st));
  tessel::param::Registry& reg = *e.p->GetParameters();
  tessel::param::Parameter* in = reg.Get(kInputLevelID);
  tessel::param::Parameter* out = reg.Get(kOutputLevelID);
  tessel::param::Parameter* gr = reg.Get(kGainReductionID);
  double level = -6;
  for (auto _ : st) {
    level = level < -40 ? -6 : level - 0.6;  // 20 dB/s over 30 ms
    in->SetPlain(level);
    out->SetPlain(level - 3);
    gr->SetPlain(-level / 4);
    e.c.tick(e.c.attachment());
  }
  st.counters["core_percent"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * 0.030 / 100,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MetersMoving)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// The same with a dial moving as well (automation) in every tick.
void BM_MetersAndDialMoving(benchmark::State& st) {
  editor e(factorOf(st));
  tessel::param::Registry& reg = *e.p->GetParameters();
  tessel::param::Parameter* in = reg.Get(kInputLevelID);
  tessel::param::Parameter* divide = e.p->Controls()[kDivider];
  double level = -6, n = 0.25;
  for (auto _ : st) {
    level = level < -40 ? -6 : level - 0.6;
    n = n == 0.25 ? 0.75 : 0.25;
    in->SetPlain(level);
    divide->SetNormalized(n);
    e.c.tick(e.c.attachment());
  }
  st.counters["core_percent"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * 0.030 / 100,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MetersAndDialMoving)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarrion::bass
