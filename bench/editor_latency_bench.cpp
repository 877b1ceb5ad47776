// What the editor costs the host's UI thread when its X server is behind a
// slow link (10 ms each way, a 20 ms round trip): the time spent inside the
// editor's run-loop callbacks (timer ticks and descriptor events) for one
// key stroke that the editor forwards to the host, and the share of a
// second it keeps that thread busy while the pointer hovers over it at
// 1 kHz. Through a built module, as a host drives it: QUARRION_MODULE names
// another build of it to compare in the same run.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quarrion_instance.h"
#include "support/plug_frame.h"
#include "support/ref.h"
#include "vst3/vst3.h"
#include "xvfb/lagged_link.h"
#include "xvfb/xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string modulePath() {
  const char* other = std::getenv("QUARRION_MODULE");
  return other && *other ? other : testhost::BuiltModulePath();
}

// An editor open on a host window, its connection over the slow link.
struct laggedEditor {
  laggedEditor() {
    server = xvfb::Server::Start({}, why);
    if (!server) return;
    link = xvfb::LaggedLink::Start(server->Display(), 10ms, why);
    if (!link) return;
    host = std::make_unique<xvfb::Client>(server->Display().c_str());
    // The host listens for keys on its window, as its shortcuts need.
    parent =
        host->CreateHostWindow(700, 400, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
    plugin = std::make_unique<quarriontest::Instance>(modulePath());
    if (!plugin->ok() || !plugin->Start(256)) {
      why = "no plug-in";
      return;
    }
    setenv("DISPLAY", link->Display().c_str(), 1);
    vst3::IEditController* c = plugin->controller();
    view = testhost::Ref<vst3::IPlugView>::Adopt(c->vtbl->createView(c, "editor"));
    view->vtbl->setFrame(view.get(), frame.get());
    if (view->vtbl->attached(view.get(), reinterpret_cast<void*>(uintptr_t{parent}),
                             "X11EmbedWindowID") != vst3::kResultOk) {
      why = "attach failed";
      return;
    }
    child = host->FirstChild(parent);
    run(300ms);
    ok = true;
  }
  ~laggedEditor() {
    if (view) {
      view->vtbl->removed(view.get());
      view->vtbl->setFrame(view.get(), nullptr);
    }
    view.Reset();
  }

  // The host's loop turning for `span`: its 30 ms timer and the editor's
  // descriptor. Returns the time spent inside the editor's callbacks.
  Clock::duration run(Clock::duration span, const std::function<bool()>& done = nullptr) {
    Clock::duration busy{};
    const auto end = Clock::now() + span;
    auto nextTimer = Clock::now();
    while (Clock::now() < end && !(done && done())) {
      std::vector<pollfd> fds;
      for (const auto& h : frame.runLoop().ActiveEventHandlers()) fds.push_back({h.fd, POLLIN, 0});
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::max(Clock::duration::zero(), std::min(nextTimer, end) - Clock::now()));
      poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
      for (const pollfd& p : fds)
        if (p.revents) {
          const auto t0 = Clock::now();
          frame.runLoop().FireEvent(p.fd);
          busy += Clock::now() - t0;
        }
      if (Clock::now() >= nextTimer) {
        const auto t0 = Clock::now();
        frame.runLoop().FireTimers();
        busy += Clock::now() - t0;
        nextTimer += 30ms;
      }
    }
    return busy;
  }

  std::string why = "no server";
  bool ok = false;
  std::unique_ptr<xvfb::Server> server;
  std::unique_ptr<xvfb::LaggedLink> link;
  std::unique_ptr<xvfb::Client> host;
  xcb_window_t parent = 0, child = 0;
  std::unique_ptr<quarriontest::Instance> plugin;
  testhost::PlugFrame frame;
  testhost::Ref<vst3::IPlugView> view;
};

// A key pressed and released over the editor, until its release has come
// back to the host's window; the iteration time is the editor's share.
void BM_KeyStrokeOverSlowLink(benchmark::State& st) {
  laggedEditor e;
  if (!e.ok) {
    st.SkipWithError(e.why.c_str());
    return;
  }
  xcb_set_input_focus(e.host->conn(), XCB_INPUT_FOCUS_PARENT, e.child, XCB_CURRENT_TIME);
  e.host->Sync();
  const uint8_t a = e.host->KeycodeFor('a');
  auto stroke = [&] {
    e.host->DrainEvents();
    e.host->Key(a, true);
    e.host->Key(a, false);
    bool back = false;
    const auto busy = e.run(2s, [&] {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(e.host->conn())) {
        back = back || (ev->response_type & 0x7F) == XCB_KEY_RELEASE;
        free(ev);
      }
      return back;
    });
    return back ? busy : Clock::duration::max();
  };
  // The first XTEST stroke switches the server's keyboard device, which
  // tells every client of a new keyboard (its keymap is read again): not
  // measured.
  stroke();
  for (auto _ : st) {
    const auto busy = stroke();
    if (busy == Clock::duration::max()) st.SkipWithError("the key never came back to the host");
    st.SetIterationTime(std::chrono::duration<double>(busy).count());
  }
}
BENCHMARK(BM_KeyStrokeOverSlowLink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The pointer hovering over the editor at 1 kHz for a second; counter: the
// share of that second spent in the editor's callbacks.
void BM_HoverAt1kHzOverSlowLink(benchmark::State& st) {
  laggedEditor e;
  if (!e.ok) {
    st.SkipWithError(e.why.c_str());
    return;
  }
  double busyShare = 0;
  for (auto _ : st) {
    std::atomic<bool> stop{false};
    std::thread mover([&] {
      xvfb::Client pointer(e.server->Display().c_str());
      for (int i = 0; !stop; ++i) {
        pointer.MovePointer(static_cast<int16_t>(100 + i % 300), static_cast<int16_t>(100 + i % 7));
        std::this_thread::sleep_for(1ms);
      }
    });
    const auto busy = e.run(1s);
    stop = true;
    mover.join();
    busyShare = std::chrono::duration<double>(busy).count();
    e.run(200ms);  // what was still coming in
  }
  st.counters["busy_share"] = busyShare;
}
BENCHMARK(BM_HoverAt1kHzOverSlowLink)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
