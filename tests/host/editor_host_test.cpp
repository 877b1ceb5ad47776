// The plug-in's editor through the built module, as a host shows it: a
// parent window on a private Xvfb, the host's IPlugFrame with its IRunLoop
// (the test fires the timers), its IComponentHandler, and the user played
// through XTEST. Pixels are read back from the server.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "quarrion_instance.h"
#include "support/component_handler.h"
#include "support/parameter_changes.h"
#include "support/plug_frame.h"
#include "support/process_block.h"
#include "support/ref.h"
#include "vst3/vst3.h"
#include "xvfb/xvfb.h"

// Found by argument-dependent lookup from inside GoogleTest's comparisons.
namespace vst3 {
bool operator==(const ViewRect& a, const ViewRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::ostream& operator<<(std::ostream& os, const ViewRect& r) {
  return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace vst3

namespace {

using testhost::ComponentHandler;
using Kind = testhost::ComponentHandler::Kind;
using testhost::PlugFrame;
using testhost::Ref;
using vst3::kResultOk;

constexpr int kFrequency = 0;
constexpr int kDivide = 2;
constexpr uint32_t kProgramSelector = 11;
// Top-left corners of those dials in design pixels; dials are 64 x 64.
constexpr int kFrequencyX = 28, kFrequencyY = 43;
constexpr int kDivideX = 236, kDivideY = 43;
constexpr uint32_t kShiftL = 0xffe1, kControlL = 0xffe3;

// What a host records of one edit gesture, in order.
std::string Gestures(const ComponentHandler& h) {
  std::string s;
  for (const auto& c : h.Calls()) {
    const char tag = c.kind == Kind::kBeginEdit     ? 'b'
                     : c.kind == Kind::kPerformEdit ? 'p'
                     : c.kind == Kind::kEndEdit     ? 'e'
                                                    : 0;
    if (tag == 0) continue;
    s.push_back(tag);
    s.append(std::to_string(c.id)).push_back(' ');
  }
  return s;
}

// Bytes this process has written so far (the editor's requests to the
// server among them; the kernel counts them), 0 when that cannot be read.
uint64_t WrittenBytes() {
  FILE* f = std::fopen("/proc/self/io", "r");
  if (f == nullptr) return 0;
  unsigned long long wchar = 0;
  char line[128];
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "wchar: %llu", &wchar) == 1) break;
  std::fclose(f);
  return wchar;
}

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// The connections the X server holds open (its sockets beyond the
// listening ones are its clients).
int ServerSockets() {
  const std::string dir =
      std::string("/proc/").append(std::to_string(xvfb::Shared()->Pid())).append("/fd");
  int n = 0;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return -1;
  while (dirent* e = readdir(d)) {
    char target[64] = {};
    const std::string path = std::string(dir).append("/").append(e->d_name);
    if (readlink(path.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target).starts_with("socket:"))
      ++n;
  }
  closedir(d);
  return n;
}

class EditorHost : public xvfb::XvfbTest {
 protected:
  void SetUp() override {
    xvfb::XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(inst.ok());
    ASSERT_TRUE(inst.Start(512));
    ASSERT_EQ(inst.controller()->vtbl->setComponentHandler(inst.controller(), handler.get()),
              kResultOk);
    parent = host->CreateHostWindow(1200, 900);
    // A host confirms a requested size with onSize before it answers.
    frame.duringResize = [](vst3::IPlugView* v, const vst3::ViewRect& r) {
      vst3::ViewRect copy = r;
      v->vtbl->onSize(v, &copy);
    };
  }
  void TearDown() override {
    Close();
    xvfb::XvfbTest::TearDown();
  }

  // createView, setFrame, the scale factor when not 1, attached.
  ::testing::AssertionResult Open(float scale = 1) {
    vst3::IEditController* c = inst.controller();
    view = Ref<vst3::IPlugView>::Adopt(c->vtbl->createView(c, "editor"));
    if (!view) return ::testing::AssertionFailure() << "no view";
    if (view->vtbl->setFrame(view.get(), frame.get()) != kResultOk)
      return ::testing::AssertionFailure() << "setFrame";
    if (scale != 1) {
      auto s = testhost::Query<vst3::IPlugViewContentScaleSupport>(view.get());
      if (!s) return ::testing::AssertionFailure() << "no scale support";
      if (s->vtbl->setContentScaleFactor(s.get(), scale) != kResultOk)
        return ::testing::AssertionFailure() << "setContentScaleFactor";
    }
    const vst3::tresult r = view->vtbl->attached(
        view.get(), reinterpret_cast<void*>(uintptr_t{parent}), "X11EmbedWindowID");
    if (r != kResultOk) return ::testing::AssertionFailure() << "attached: " << r;
    child = host->FirstChild(parent);
    if (child == 0) return ::testing::AssertionFailure() << "no child window";
    Tick(2);
    return ::testing::AssertionSuccess();
  }
  void Close() {
    if (!view) return;
    view->vtbl->removed(view.get());
    view.Reset();
    child = 0;
  }

  // The host's run loop turning: what the server sent the editor is handed
  // to it, then its timer fires; `n` times.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      host->Sync();
      frame.runLoop().DispatchReady(0);
      frame.runLoop().FireTimers();
    }
  }

  xcb_get_geometry_reply_t Geometry() {
    host->Sync();
    xcb_get_geometry_reply_t g{};
    if (auto* r =
            xcb_get_geometry_reply(host->conn(), xcb_get_geometry(host->conn(), child), nullptr)) {
      g = *r;
      free(r);
    }
    return g;
  }
  int Children() {
    host->Sync();
    auto* r = xcb_query_tree_reply(host->conn(), xcb_query_tree(host->conn(), parent), nullptr);
    if (!r) return -1;
    const int n = r->children_len;
    free(r);
    return n;
  }
  // What the window shows once the editor's drawing has reached the server:
  // it draws on a connection of its own, and sends what the connection had
  // no room for on the following ticks, so a picture is read, ticking,
  // until two reads a moment apart agree. For a picture that is to change,
  // FirstFrame, NextFrame and Shows below wait for the change itself.
  std::vector<uint32_t> Pixels() { return Read(true); }
  // The same without ticking: what the window shows with no tick between.
  std::vector<uint32_t> PixelsNow() { return Read(false); }
  std::vector<uint32_t> Read(bool ticking) {
    const auto g = Geometry();
    std::vector<uint32_t> last = host->GetImage(child, g.width, g.height);
    for (int i = 0; i < 100; ++i) {
      usleep(15000);
      if (ticking) Tick();
      std::vector<uint32_t> now = host->GetImage(child, g.width, g.height);
      if (now == last) break;
      last = std::move(now);
    }
    return last;
  }
  // Ticks and reads until the picture passes `drawn`, for half a minute at
  // most, which only a broken editor needs; then the picture as Pixels reads
  // it, once what the connection had no room for has followed.
  std::vector<uint32_t> Await(const std::function<bool(const std::vector<uint32_t>&)>& drawn,
                              bool settle = true) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto g = Geometry();
    std::vector<uint32_t> now = host->GetImage(child, g.width, g.height);
    while (!drawn(now) && std::chrono::steady_clock::now() < end) {
      usleep(2000);
      Tick();
      now = host->GetImage(child, g.width, g.height);
    }
    return settle && drawn(now) ? Read(true) : now;
  }
  // The first picture of an editor just opened: anything but the window's
  // plain background.
  std::vector<uint32_t> FirstFrame() {
    return Await([](const std::vector<uint32_t>& p) {
      return std::adjacent_find(p.begin(), p.end(), std::not_equal_to<>()) != p.end();
    });
  }
  // The picture that replaces `previous`.
  std::vector<uint32_t> NextFrame(const std::vector<uint32_t>& previous) {
    return Await([&](const std::vector<uint32_t>& p) { return p != previous; });
  }
  // The window once it shows `expected`, or what it shows instead.
  std::vector<uint32_t> Shows(const std::vector<uint32_t>& expected) {
    return Await([&](const std::vector<uint32_t>& p) { return p == expected; }, false);
  }

  // Design pixels to root coordinates at the editor's scale.
  void PointAt(double dx, double dy) {
    auto* r = xcb_translate_coordinates_reply(
        host->conn(), xcb_translate_coordinates(host->conn(), child, host->root(), 0, 0), nullptr);
    ASSERT_NE(r, nullptr);
    // Each axis by its own factor, as the editor maps the pointer.
    const auto g = Geometry();
    host->MovePointer(static_cast<int16_t>(r->dst_x + dx * g.width / 543.0),
                      static_cast<int16_t>(r->dst_y + dy * g.height / 425.0));
    free(r);
  }
  void Key(uint32_t keysym, bool down) {
    const uint8_t code = host->KeycodeFor(keysym);
    ASSERT_NE(code, 0);
    host->Key(code, down);
  }
  // A left drag from the centre of the dial at (x, y), `up` design pixels
  // upward, optionally with Shift held during the movement.
  void Drag(int x, int y, double up, bool shift = false) {
    PointAt(x + 32, y + 32);
    host->Button(1, true);
    Tick();
    if (shift) Key(kShiftL, true);
    PointAt(x + 32, y + 32 - up);
    Tick();
    if (shift) Key(kShiftL, false);
    host->Button(1, false);
    Tick();
  }

  double Get(uint32_t id) { return inst.Get(id); }
  void Set(uint32_t id, double v) { ASSERT_EQ(inst.Set(id, v), kResultOk); }
  void Process(const std::vector<testhost::ParamPoint>& points) {
    testhost::ParameterChanges changes(points);
    testhost::ProcessBlock block(256);
    block.SetInputChanges(changes.get());
    ASSERT_EQ(inst.Process(block.get()), kResultOk);
  }

  quarriontest::Instance inst;
  ComponentHandler handler;
  PlugFrame frame;
  Ref<vst3::IPlugView> view;
  xcb_window_t parent = 0, child = 0;
};

TEST_F(EditorHost, OpensAtTheDesignSizeAndAtScaleTwo) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(Geometry().width, 543);
  EXPECT_EQ(Geometry().height, 425);
  EXPECT_TRUE(frame.Resizes().empty());
  vst3::ViewRect r{};
  ASSERT_EQ(view->vtbl->getSize(view.get(), &r), kResultOk);
  EXPECT_EQ(r.right - r.left, 543);
  const auto one = FirstFrame();
  ASSERT_EQ(one.size(), 543u * 425u);
  Close();

  ASSERT_TRUE(Open(2));
  ASSERT_EQ(frame.Resizes().size(), 1u);
  EXPECT_EQ(frame.Resizes()[0].rect.right, 1086);
  EXPECT_EQ(frame.Resizes()[0].rect.bottom, 850);
  EXPECT_EQ(Geometry().width, 1086);
  EXPECT_EQ(Geometry().height, 850);
  const auto two = FirstFrame();
  ASSERT_EQ(two.size(), 1086u * 850u);
  // The same picture, twice the size: nearly every pixel agrees closely
  // with its place in the design-size one.
  auto close = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
      if (d > 24 || d < -24) return false;
    }
    return true;
  };
  int same = 0, probes = 0;
  for (int y = 4; y < 425; y += 8) {
    for (int x = 4; x < 543; x += 8) {
      ++probes;
      same += close(one[y * 543 + x], two[(2 * y) * 1086 + 2 * x]) ? 1 : 0;
    }
  }
  EXPECT_GT(same, probes * 9 / 10) << same << " of " << probes;
  // The panel is drawn, not left blank.
  int distinct = 0;
  for (size_t i = 1; i < one.size(); ++i) distinct += (one[i] != one[i - 1]) ? 1 : 0;
  EXPECT_GT(distinct, 10000);
}

TEST_F(EditorHost, TheSizeAHostGivesIsTakenFilledAndReadThrough) {
  // Detached, the size follows the scale factor.
  vst3::IEditController* c = inst.controller();
  auto detached = Ref<vst3::IPlugView>::Adopt(c->vtbl->createView(c, "editor"));
  ASSERT_TRUE(detached);
  auto scale = testhost::Query<vst3::IPlugViewContentScaleSupport>(detached.get());
  ASSERT_TRUE(scale);
  ASSERT_EQ(scale->vtbl->setContentScaleFactor(scale.get(), 2), kResultOk);
  vst3::ViewRect r{};
  ASSERT_EQ(detached->vtbl->getSize(detached.get(), &r), kResultOk);
  EXPECT_EQ(r, (vst3::ViewRect{0, 0, 1086, 850}));
  detached.Reset();

  // A host at 1.5 that rounds the scaled size down.
  frame.duringResize = [](vst3::IPlugView* v, const vst3::ViewRect& want) {
    vst3::ViewRect smaller{want.left, want.top, want.right - 1, want.bottom - 1};
    EXPECT_EQ(v->vtbl->onSize(v, &smaller), kResultOk);
  };
  Set(kDivide, 0.5);
  ASSERT_TRUE(Open(1.5f));
  ASSERT_EQ(frame.Resizes().size(), 1u);
  EXPECT_EQ(frame.Resizes()[0].rect, (vst3::ViewRect{0, 0, 815, 638}));
  EXPECT_EQ(Geometry().width, 814);
  EXPECT_EQ(Geometry().height, 637);
  ASSERT_EQ(view->vtbl->getSize(view.get(), &r), kResultOk);
  EXPECT_EQ(r, (vst3::ViewRect{0, 0, 814, 637}));
  // What getSize answers, checkSizeConstraint keeps; the design shape it
  // restores.
  vst3::ViewRect check = r;
  EXPECT_EQ(view->vtbl->checkSizeConstraint(view.get(), &check), kResultOk);
  EXPECT_EQ(check, r);
  check = {0, 0, 1086, 300};
  EXPECT_EQ(view->vtbl->checkSizeConstraint(view.get(), &check), kResultOk);
  EXPECT_EQ(check, (vst3::ViewRect{0, 0, 1086, 850}));

  // The panel fills the window: its brass frame ends where the scaled
  // design puts it, on the right and at the bottom.
  const auto px = FirstFrame();
  ASSERT_EQ(px.size(), 814u * 637u);
  auto at = [&](double dx, double dy) {
    return px[static_cast<size_t>(dy * 637 / 425) * 814 + static_cast<size_t>(dx * 814 / 543)];
  };
  const uint32_t brass = 0xbba368;  // the frame's colour, R G B
  EXPECT_EQ(at(534, 140) & 0xffffff, brass);
  EXPECT_EQ(at(270, 416) & 0xffffff, brass);
  // And the pointer is read through it.
  handler.Clear();
  Drag(kDivideX, kDivideY, 20);
  EXPECT_NEAR(Get(kDivide), 0.60, 1e-3);
  EXPECT_EQ(Gestures(handler), "b2 p2 e2 ");
}

TEST_F(EditorHost, AnAutomatedDialAndAnExposureSendOnlyWhatChanged) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    Set(kDivide, 0.5);
    ASSERT_TRUE(Open(scale));
    const auto g = Geometry();
    const uint64_t whole = uint64_t{g.width} * g.height * 4;
    const auto opened = FirstFrame();
    const uint64_t before = WrittenBytes();
    ASSERT_GT(before, 0u) << "this process's writes cannot be counted here";
    for (int i = 1; i <= 10; ++i) {
      Process({{kDivide, 0, 0.5 + 0.04 * i}});  // a new sprite and caption each time
      Tick();
    }
    const auto automated = NextFrame(opened);
    const uint64_t sent = WrittenBytes() - before;
    // Ten changes of one dial cost less than one whole window.
    EXPECT_LT(sent, whole) << sent << " bytes for 10 changes of " << whole << " each";
    RecordProperty(scale == 1 ? "bytes_per_change_scale_1" : "bytes_per_change_scale_2",
                   std::to_string(sent / 10));
    // And the window shows what a fresh editor shows at that value.
    Close();
    ASSERT_TRUE(Open(scale));
    EXPECT_EQ(Shows(automated), automated);

    // An exposed corner is sent again from what was shown, nothing more.
    const uint64_t exposedBefore = WrittenBytes();
    xcb_clear_area(host->conn(), 1, child, 0, 0, 40, 30);
    host->Sync();
    Tick(2);
    EXPECT_EQ(Shows(automated), automated);
    EXPECT_LT(WrittenBytes() - exposedBefore, whole / 10);
    Close();
  }
}

TEST_F(EditorHost, ADragOnDivideMovesItTwentyDesignPixelsWorthInOneGesture) {
  for (float scale : {1.0f, 2.0f}) {
    for (bool shift : {false, true}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << (shift ? " shift" : ""));
      Set(kDivide, 0.5);
      ASSERT_TRUE(Open(scale));
      handler.Clear();
      Drag(kDivideX, kDivideY, 20, shift);
      EXPECT_NEAR(Get(kDivide), shift ? 0.51 : 0.60, 1e-6);
      EXPECT_EQ(Gestures(handler), "b2 p2 e2 ");
      Close();
    }
  }
}

TEST_F(EditorHost, TheThirdRowAndControlClickReachTheHostThroughTheBuiltModule) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    Set(kFrequency, 0.9);
    Set(kDivide, 0.5);
    Set(10, 1);  // Light Mid Only
    Set(12, 0);
    ASSERT_TRUE(Open(scale));
    FirstFrame();
    auto click = [&](double x, double y, bool control) {
      PointAt(x, y);
      if (control) Key(kControlL, true);
      host->Button(1, true);
      host->Button(1, false);
      if (control) Key(kControlL, false);
      Tick(2);
    };
    // Control + left click: Split Frequency's default, as the host sees it.
    handler.Clear();
    click(kFrequencyX + 32, kFrequencyY + 32, true);
    EXPECT_EQ(Gestures(handler), "b0 p0 e0 ");
    vst3::ParameterInfo info{};
    ASSERT_EQ(inst.controller()->vtbl->getParameterInfo(inst.controller(), 0, &info), kResultOk);
    EXPECT_EQ(Get(kFrequency), info.defaultNormalizedValue);
    // Mode: the middle of its selector steps from Light Mid Only round to
    // Stereo.
    handler.Clear();
    click(236 + 65, 316 + 12, false);
    EXPECT_EQ(Gestures(handler), "b10 p10 e10 ");
    EXPECT_EQ(Get(10), 0.0);
    // Bypass on and off.
    handler.Clear();
    click(380 + 26, 316 + 12, false);
    EXPECT_EQ(Get(12), 1.0);
    click(380 + 26, 316 + 12, false);
    EXPECT_EQ(Get(12), 0.0);
    EXPECT_EQ(Gestures(handler), "b12 p12 e12 b12 p12 e12 ");
    // Listen on and off; the Output and Harmonics dials drag as the others
    // do (20 design pixels: a tenth of their travel).
    handler.Clear();
    click(380 + 26, 372 + 12, false);
    EXPECT_EQ(Get(15), 1.0);
    click(380 + 26, 372 + 12, false);
    EXPECT_EQ(Get(15), 0.0);
    Set(13, 0.5);
    Set(14, 0);
    Drag(28, 319, 20);
    EXPECT_NEAR(Get(13), 0.6, 1e-6);
    Drag(132, 319, 20);
    EXPECT_NEAR(Get(14), 0.1, 1e-6);
    EXPECT_EQ(Gestures(handler), "b15 p15 e15 b15 p15 e15 b13 p13 e13 b14 p14 e14 ");
    // The program chooser: Crossover Only, applied as a host's program
    // change is (its Divide is 0).
    handler.Clear();
    click(236 + 65, 372 + 12, false);
    EXPECT_EQ(Gestures(handler), "b11 p11 e11 ");
    Process({});
    EXPECT_NEAR(Get(kProgramSelector), 1.0 / 3, 1e-9);
    EXPECT_EQ(Get(kDivide), 0.0);
    Close();
    Set(kProgramSelector, 0);
    Process({});
  }
}

TEST_F(EditorHost, ADoubleClickAndTypingSetAValueThroughTheBuiltModule) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    Set(kFrequency, 0.5);
    ASSERT_TRUE(Open(scale));
    const auto before = FirstFrame();
    handler.Clear();
    auto doubleClick = [&] {
      PointAt(kFrequencyX + 32, kFrequencyY + 32);
      host->Button(1, true);
      host->Button(1, false);
      host->Button(1, true);
      host->Button(1, false);
      Tick(2);
    };
    auto type = [&](std::string_view keys) {
      for (char k : keys) {
        Key(static_cast<unsigned char>(k), true);
        Key(static_cast<unsigned char>(k), false);
      }
      Tick(2);
    };
    auto clear = [&] {
      Key(0xff57, true);  // End
      Key(0xff57, false);
      for (int i = 0; i < 10; ++i) {
        Key(0xff08, true);  // BackSpace
        Key(0xff08, false);
      }
    };
    auto enter = [&] {
      Key(0xff0d, true);  // Return
      Key(0xff0d, false);
      Tick(2);
    };
    vst3::IEditController* c = inst.controller();
    // Accepted: 250 Hz, one gesture.
    doubleClick();
    const auto open = NextFrame(before);
    EXPECT_NE(open, before);  // the field stands in the caption
    clear();
    type("250");
    enter();
    EXPECT_EQ(Gestures(handler), "b0 p0 e0 ");
    EXPECT_NEAR(c->vtbl->normalizedParamToPlain(c, 0, Get(kFrequency)), 250, 1e-6);
    // Refused: the value stays and nothing is sent; Escape then closes.
    handler.Clear();
    doubleClick();
    clear();
    type("abc");
    enter();
    EXPECT_EQ(Gestures(handler), "");
    EXPECT_NEAR(c->vtbl->normalizedParamToPlain(c, 0, Get(kFrequency)), 250, 1e-6);
    Key(0xff1b, true);  // Escape
    Key(0xff1b, false);
    Tick(2);
    // Cancelled: typed, then a click elsewhere.
    doubleClick();
    clear();
    type("99");
    PointAt(3, 3);
    host->Button(1, true);
    host->Button(1, false);
    Tick(2);
    EXPECT_EQ(Gestures(handler), "");
    EXPECT_NEAR(c->vtbl->normalizedParamToPlain(c, 0, Get(kFrequency)), 250, 1e-6);
    // The keyboard went back: the editor's window no longer has it. A loaded
    // machine may hand the click over a few ticks late; only a hung editor
    // keeps the focus for seconds.
    xcb_window_t focus = child;
    for (int i = 0; i < 200 && focus == child; ++i) {
      if (i) {
        Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      auto* f = xcb_get_input_focus_reply(host->conn(), xcb_get_input_focus(host->conn()), nullptr);
      ASSERT_NE(f, nullptr);
      focus = f->focus;
      free(f);
    }
    EXPECT_NE(focus, child);
    Close();
  }
}

TEST_F(EditorHost, MetersMoveWithABassSignalThroughProcessAndFallWithSilence) {
  ASSERT_TRUE(Open());
  const auto quiet = FirstFrame();
  // The input meter's bar, in window pixels.
  auto bar = [](const std::vector<uint32_t>& px) {
    std::vector<uint32_t> out;
    for (int y = 316; y < 385; ++y)
      for (int x = 455; x < 467; ++x) out.push_back(px[static_cast<size_t>(y) * 543 + x]);
    return out;
  };
  testhost::ProcessBlock block(512);
  auto run = [&](double amplitude, int blocks) {
    static double phase = 0;
    for (int k = 0; k < blocks; ++k) {
      for (int c = 0; c < 2; ++c) {
        double ph = phase;
        for (float& v : block.Input(c)) {
          v = static_cast<float>(amplitude * std::sin(ph));
          ph += 2 * 3.141592653589793 * 55 / 48000;
        }
      }
      phase += 512 * 2 * 3.141592653589793 * 55 / 48000;
      ASSERT_EQ(inst.Process(block.get()), kResultOk);
    }
  };
  run(0.5, 20);  // 55 Hz at -6 dBFS
  const auto loud = NextFrame(quiet);
  EXPECT_NE(bar(loud), bar(quiet));
  // The host reads them as the plug-in's read-only parameters, too, and
  // finds each block's last value in its output change list.
  EXPECT_NEAR(Get(16) * 66 - 60, -6.02, 0.1);
  EXPECT_GT(Get(18), 0.0);
  {
    testhost::ParameterChanges out;
    block.SetOutputChanges(out.get());
    run(0, 1);
    block.SetOutputChanges(nullptr);
    std::vector<testhost::ParamPoint> meters;
    for (const testhost::ParamPoint& p : out.AllPoints())
      if (p.id >= 16 && p.id <= 18) meters.push_back(p);
    ASSERT_FALSE(meters.empty());
    for (const testhost::ParamPoint& p : meters) {
      EXPECT_EQ(p.sampleOffset, 511) << p.id;
      EXPECT_EQ(p.value, Get(p.id)) << p.id;
    }
  }
  // Half a second of silence: 10 dB lower, drawn again.
  run(0, 46);
  const auto falling = NextFrame(loud);
  EXPECT_NEAR(Get(16) * 66 - 60, -16, 0.3);
  EXPECT_NE(bar(falling), bar(loud));
  // Then down to the floor: the bar is the quiet one again.
  run(0, 400);
  Await([&](const std::vector<uint32_t>& p) { return bar(p) == bar(quiet); });
  EXPECT_EQ(bar(Pixels()), bar(quiet));
  EXPECT_EQ(Get(16), 0.0);
}

TEST_F(EditorHost, InputIsHandledWhenItArrivesOnTheConnectionTheRunLoopWatches) {
  Set(kDivide, 0.5);
  ASSERT_TRUE(Open());
  ASSERT_EQ(frame.runLoop().ActiveEventHandlers().size(), 1u);
  handler.Clear();
  // Only the descriptor's handler runs here, never the timer.
  auto arrive = [&] {
    host->Sync();
    for (int i = 0; i < 20 && frame.runLoop().DispatchReady(100) > 0; ++i) {
    }
  };
  PointAt(kDivideX + 32, kDivideY + 32);
  host->Button(1, true);
  arrive();
  PointAt(kDivideX + 32, kDivideY + 12);
  arrive();
  host->Button(1, false);
  arrive();
  EXPECT_EQ(Gestures(handler), "b2 p2 e2 ");
  EXPECT_NEAR(Get(kDivide), 0.60, 1e-6);
  Close();
  EXPECT_TRUE(frame.runLoop().ActiveEventHandlers().empty());
  EXPECT_EQ(frame.runLoop().EventHandlerUnregistrations(), 1);
}

TEST_F(EditorHost, HoveringCostsTheEditorNoEvents) {
  ASSERT_TRUE(Open());
  host->Sync();
  auto* a = xcb_get_window_attributes_reply(
      host->conn(), xcb_get_window_attributes(host->conn(), child), nullptr);
  ASSERT_NE(a, nullptr);
  // Motion is asked for only while a button is held.
  EXPECT_EQ(a->all_event_masks & XCB_EVENT_MASK_POINTER_MOTION, 0u);
  EXPECT_NE(a->all_event_masks & XCB_EVENT_MASK_BUTTON_MOTION, 0u);
  free(a);
}

TEST_F(EditorHost, AHostTurningItsLoopInsideAnEditFindsTheDescriptorQuietAgain) {
  Set(kDivide, 0.5);
  ASSERT_TRUE(Open());
  // Inside the first edit call the host turns its own loop (a modal menu,
  // say) while more input has arrived for the editor.
  int readyAgain = -1;
  handler.OnCall = [&](const ComponentHandler::Call& c) {
    if (c.kind != Kind::kBeginEdit || readyAgain >= 0) return;
    PointAt(kDivideX + 32, kDivideY + 2);
    host->Sync();
    frame.runLoop().DispatchReady(100);             // the editor queues what came
    readyAgain = frame.runLoop().DispatchReady(0);  // and nothing is left readable
  };
  Drag(kDivideX, kDivideY, 20);
  handler.OnCall = nullptr;
  EXPECT_EQ(readyAgain, 0);
  // What was queued meanwhile is handled afterwards: the drag went on.
  Tick(2);
  EXPECT_NEAR(Get(kDivide), 0.5 + 30 / 200.0, 1e-6);
}

TEST_F(EditorHost, APressWithoutMovementSendsNothing) {
  ASSERT_TRUE(Open());
  handler.Clear();
  Drag(kDivideX, kDivideY, 0);
  EXPECT_EQ(Gestures(handler), "");
}

TEST_F(EditorHost, ControlRightClickResetsFrequencyAndTheDialKeepsItsOwnValue) {
  // The picture of Frequency at the control's lowest value, 20 Hz.
  Set(kFrequency, 0);
  ASSERT_TRUE(Open());
  const auto at20 = FirstFrame();
  Close();

  Set(kFrequency, 0.5);
  ASSERT_TRUE(Open());
  const auto before = FirstFrame();
  handler.Clear();
  // Without Control a right click does nothing.
  PointAt(kFrequencyX + 32, kFrequencyY + 32);
  host->Button(3, true);
  host->Button(3, false);
  Tick();
  EXPECT_EQ(Gestures(handler), "");
  EXPECT_EQ(Pixels(), before);

  Key(kControlL, true);
  host->Button(3, true);
  host->Button(3, false);
  Key(kControlL, false);
  Tick();
  EXPECT_EQ(Gestures(handler), "b0 p0 e0 ");
  const auto performs = handler.CallsOf(Kind::kPerformEdit);
  ASSERT_EQ(performs.size(), 1u);
  EXPECT_EQ(performs[0].value, 0.0);
  EXPECT_EQ(Get(kFrequency), 0.0);
  // The dial shows 16 Hz, not the 20 Hz the control holds.
  const auto at16 = NextFrame(before);
  EXPECT_NE(at16, at20);
  EXPECT_NE(at16, before);
  Tick(3);
  EXPECT_EQ(Pixels(), at16);
  // Once the host changes the control, the dial follows it again.
  Set(kFrequency, 0.25);
  Set(kFrequency, 0);
  Tick();
  EXPECT_EQ(Shows(at20), at20);
}

// A right click on a dial asks the host for its own menu for the dial's
// parameter (automation, MIDI learn) and shows it where the click was, in
// the window's pixels; the menu is released afterwards. Without a menu from
// the host nothing happens, as without IComponentHandler3 at all.
TEST_F(EditorHost, ARightClickOnADialShowsTheHostsMenuForItsParameterWhereTheClickWas) {
  for (bool makeMenu : {true, false}) {
    ComponentHandler withMenus({.offerHandler3 = true, .makeMenu = makeMenu});
    vst3::IEditController* c = inst.controller();
    ASSERT_EQ(c->vtbl->setComponentHandler(c, withMenus.get()), kResultOk);
    for (float scale : {1.0f, 2.0f}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << (makeMenu ? "" : ", no menu"));
      Set(kDivide, 0.5);
      ASSERT_TRUE(Open(scale));
      const auto before = FirstFrame();
      withMenus.Clear();
      PointAt(kDivideX + 20, kDivideY + 40);
      host->Button(3, true);
      host->Button(3, false);
      Tick();
      const auto made = withMenus.CallsOf(Kind::kCreateContextMenu);
      ASSERT_EQ(made.size(), 1u);
      EXPECT_TRUE(made[0].hasID);
      EXPECT_EQ(made[0].id, kDivide);
      EXPECT_EQ(made[0].view, static_cast<void*>(view.get()));
      const auto popups = withMenus.CallsOf(Kind::kContextMenuPopup);
      if (makeMenu) {
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NEAR(popups[0].x, (kDivideX + 20) * scale, 1);
        EXPECT_NEAR(popups[0].y, (kDivideY + 40) * scale, 1);
      } else {
        EXPECT_TRUE(popups.empty());
      }
      EXPECT_EQ(withMenus.menu().RefCount(), 1u) << "the menu was not released";
      EXPECT_FALSE(withMenus.menu().OverReleased());
      EXPECT_EQ(Gestures(withMenus), "");
      EXPECT_EQ(Get(kDivide), 0.5);
      EXPECT_EQ(Pixels(), before);

      // Control + right click still resets, and asks for no menu.
      withMenus.Clear();
      Key(kControlL, true);
      host->Button(3, true);
      host->Button(3, false);
      Key(kControlL, false);
      Tick();
      EXPECT_EQ(withMenus.Count(Kind::kCreateContextMenu), 0u);
      EXPECT_EQ(Gestures(withMenus), "b2 p2 e2 ");
      Close();
    }
    ASSERT_EQ(c->vtbl->setComponentHandler(c, handler.get()), kResultOk);
  }
}

TEST_F(EditorHost, AWheelStepIsOneCompleteGesture) {
  Set(kDivide, 0.5);
  ASSERT_TRUE(Open());
  handler.Clear();
  PointAt(kDivideX + 32, kDivideY + 32);
  host->Button(4, true);
  host->Button(4, false);
  Tick();
  EXPECT_EQ(Gestures(handler), "b2 p2 e2 ");
  EXPECT_NEAR(Get(kDivide), 0.515, 1e-6);
  // Over empty panel space nothing happens.
  handler.Clear();
  PointAt(200, 20);
  host->Button(5, true);
  host->Button(5, false);
  Tick();
  EXPECT_EQ(Gestures(handler), "");
  // The host's own wheel call goes where the pointer was last seen.
  PointAt(kDivideX + 32, kDivideY + 32);
  Tick();
  EXPECT_EQ(view->vtbl->onWheel(view.get(), -1), vst3::kResultTrue);
  EXPECT_EQ(Gestures(handler), "b2 p2 e2 ");
  EXPECT_NEAR(Get(kDivide), 0.5, 1e-6);
}

TEST_F(EditorHost, AWheelStepOverEmptyPanelSpaceGoesOnToTheHost) {
  // A host that scrolls its view under the mouse.
  parent =
      host->CreateHostWindow(700, 480, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE);
  Set(kDivide, 0.5);
  ASSERT_TRUE(Open());
  // The editor sends on its own connection: what it sent is waited for.
  auto hostButtons = [&](size_t want) {
    std::vector<xcb_button_press_event_t> got;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(want ? 2000 : 100);
    while (got.size() < want || (want == 0 && std::chrono::steady_clock::now() < end)) {
      if (std::chrono::steady_clock::now() >= end) break;
      for (auto& e : host->DrainEvents()) {
        const uint8_t t = e->response_type & 0x7F;
        if (t == XCB_BUTTON_PRESS || t == XCB_BUTTON_RELEASE)
          got.push_back(*reinterpret_cast<xcb_button_press_event_t*>(e.get()));
      }
      usleep(2000);
    }
    return got;
  };
  host->DrainEvents();
  handler.Clear();
  PointAt(200, 20);  // between the dials
  host->Button(5, true);
  host->Button(5, false);
  Tick(2);
  auto got = hostButtons(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].response_type, XCB_BUTTON_PRESS | 0x80);  // sent on
  EXPECT_EQ(got[1].response_type, XCB_BUTTON_RELEASE | 0x80);
  EXPECT_EQ(got[0].detail, 5);
  EXPECT_EQ(got[0].event, parent);
  EXPECT_EQ(got[0].child, child);
  EXPECT_EQ(got[0].event_x, 200);  // the child sits at the parent's origin
  EXPECT_EQ(got[0].event_y, 20);
  EXPECT_EQ(Gestures(handler), "");
  // Over a dial the step is the editor's alone.
  PointAt(kDivideX + 32, kDivideY + 32);
  host->Button(4, true);
  host->Button(4, false);
  Tick(2);
  EXPECT_TRUE(hostButtons(0).empty());
  EXPECT_EQ(Gestures(handler), "b2 p2 e2 ");
}

TEST_F(EditorHost, AutomationAndProgramChangesShowOnTheNextTick) {
  Set(kDivide, 0.5);
  ASSERT_TRUE(Open());
  const auto before = FirstFrame();
  Process({{kDivide, 0, 0.9}});
  EXPECT_EQ(PixelsNow(), before);  // nothing is drawn between ticks
  Tick();
  const auto automated = NextFrame(before);
  EXPECT_NE(automated, before);

  // While processing, the program switch is applied by the next block.
  Set(kProgramSelector, 1.0 / 3);
  Process({});
  EXPECT_NE(Get(kDivide), 0.9);
  EXPECT_EQ(PixelsNow(), automated);
  Tick();
  EXPECT_NE(NextFrame(automated), automated);
  // No edit went to the host for any of it.
  EXPECT_EQ(Gestures(handler), "");
}

TEST_F(EditorHost, FocusLossInTheMiddleOfADragSendsExactlyOneEnd) {
  Set(kDivide, 0.5);
  ASSERT_TRUE(Open());
  handler.Clear();
  PointAt(kDivideX + 32, kDivideY + 32);
  host->Button(1, true);
  Tick();
  PointAt(kDivideX + 32, kDivideY + 22);
  Tick();
  EXPECT_EQ(Gestures(handler), "b2 p2 ");
  EXPECT_EQ(view->vtbl->onFocus(view.get(), 0), kResultOk);
  EXPECT_EQ(Gestures(handler), "b2 p2 e2 ");
  // The rest of the drag is no longer one.
  PointAt(kDivideX + 32, kDivideY + 2);
  host->Button(1, false);
  Tick(2);
  EXPECT_EQ(Gestures(handler), "b2 p2 e2 ");
  EXPECT_NEAR(Get(kDivide), 0.55, 1e-6);
}

TEST_F(EditorHost, ADragWhoseGrabIsLostWhileHiddenEndsAndHoverEditsNothing) {
  Set(kDivide, 0.5);
  ASSERT_TRUE(Open());
  handler.Clear();
  PointAt(kDivideX + 32, kDivideY + 32);
  host->Button(1, true);
  Tick();
  PointAt(kDivideX + 32, kDivideY + 12);
  Tick();
  ASSERT_EQ(Gestures(handler), "b2 p2 ");
  ASSERT_NEAR(Get(kDivide), 0.60, 1e-6);
  // The host hides its window (the server drops the grab), the button is
  // let go meanwhile, the window comes back and the pointer only moves.
  xcb_unmap_window(host->conn(), parent);
  host->Sync();
  Tick();
  host->Button(1, false);
  xcb_map_window(host->conn(), parent);
  host->Sync();
  Tick();
  for (int dy : {40, 60, 80}) {
    PointAt(kDivideX + 32, kDivideY + dy);
    Tick();
  }
  EXPECT_NEAR(Get(kDivide), 0.60, 1e-6);
  EXPECT_EQ(Gestures(handler), "b2 p2 e2 ");
}

TEST_F(EditorHost, ADragLeavesTheKeyboardFocusWhereItWas) {
  auto focus = [&] {
    host->Sync();
    auto* r = xcb_get_input_focus_reply(host->conn(), xcb_get_input_focus(host->conn()), nullptr);
    const xcb_window_t f = r ? r->focus : 0xffffffff;
    free(r);
    return f;
  };
  xcb_set_input_focus(host->conn(), XCB_INPUT_FOCUS_POINTER_ROOT, parent, XCB_CURRENT_TIME);
  ASSERT_EQ(focus(), parent);
  Set(kDivide, 0.5);
  ASSERT_TRUE(Open());
  Drag(kDivideX, kDivideY, 20);
  ASSERT_NEAR(Get(kDivide), 0.60, 1e-6);
  Tick();
  EXPECT_EQ(focus(), parent);
  // Once the editor and then the host's window are gone, the focus goes
  // where the host's focus request said, not to None.
  Close();
  xcb_destroy_window(host->conn(), parent);
  parent = 0;
  EXPECT_EQ(focus(), XCB_INPUT_FOCUS_POINTER_ROOT);
}

TEST_F(EditorHost, KeysAnXEmbedSocketForwardsInAreNotSentBackToIt) {
  // The host window is a GtkSocket: it takes keys and hands them to its
  // plug as synthetic events.
  const xcb_window_t socket =
      host->CreateHostWindow(700, 480, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
  parent = socket;
  ASSERT_TRUE(Open());
  auto* atom =
      xcb_intern_atom_reply(host->conn(), xcb_intern_atom(host->conn(), 0, 7, "_XEMBED"), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = child;
  m.type = atom->atom;
  free(atom);
  m.data.data32[1] = 0;  // EMBEDDED_NOTIFY
  m.data.data32[3] = socket;
  xcb_send_event(host->conn(), 0, child, 0, reinterpret_cast<const char*>(&m));
  Tick();
  host->DrainEvents();
  const uint8_t a = host->KeycodeFor('a');
  for (bool press : {true, false}) {
    xcb_key_press_event_t k{};
    k.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    k.detail = a;
    k.time = 1000;
    k.root = host->root();
    k.event = child;
    k.same_screen = 1;
    xcb_send_event(host->conn(), 0, child,
                   press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&k));
    Tick();
  }
  Tick();
  int keys = 0;
  for (auto& e : host->DrainEvents()) {
    const uint8_t t = e->response_type & 0x7F;
    keys += t == XCB_KEY_PRESS || t == XCB_KEY_RELEASE;
  }
  EXPECT_EQ(keys, 0) << "keys the socket forwarded came back to it";
}

TEST_F(EditorHost, TheHostRemovingTheEditorFromInsideAnEditIsSurvived) {
  for (Kind when : {Kind::kBeginEdit, Kind::kPerformEdit}) {
    Set(kDivide, 0.5);
    ASSERT_TRUE(Open());
    handler.Clear();
    bool removed = false;
    handler.OnCall = [&](const ComponentHandler::Call& c) {
      if (c.kind != when || removed) return;
      removed = true;
      EXPECT_EQ(view->vtbl->removed(view.get()), kResultOk);
    };
    Drag(kDivideX, kDivideY, 20);
    handler.OnCall = nullptr;
    EXPECT_TRUE(removed);
    EXPECT_EQ(Children(), 0);
    EXPECT_TRUE(frame.runLoop().ActiveTimers().empty());
    // The gesture that was open is ended once.
    EXPECT_EQ(handler.Count(Kind::kBeginEdit), 1u);
    EXPECT_EQ(handler.Count(Kind::kEndEdit), 1u);
    // The view can be attached again.
    EXPECT_EQ(view->vtbl->attached(view.get(), reinterpret_cast<void*>(uintptr_t{parent}),
                                   "X11EmbedWindowID"),
              kResultOk);
    EXPECT_EQ(Children(), 1);
    Close();
  }
}

TEST_F(EditorHost, TheHostRemovingTheEditorInsideAResizeRequestIsSurvived) {
  ASSERT_TRUE(Open());
  frame.duringResize = [](vst3::IPlugView* v, const vst3::ViewRect&) {
    EXPECT_EQ(v->vtbl->removed(v), kResultOk);
  };
  auto scale = testhost::Query<vst3::IPlugViewContentScaleSupport>(view.get());
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale.get(), 2), kResultOk);
  EXPECT_EQ(Children(), 0);
  EXPECT_TRUE(frame.runLoop().ActiveTimers().empty());
  Tick(2);
  // Attached again, it asks for the scaled size once more.
  frame.duringResize = nullptr;
  EXPECT_EQ(view->vtbl->attached(view.get(), reinterpret_cast<void*>(uintptr_t{parent}),
                                 "X11EmbedWindowID"),
            kResultOk);
  EXPECT_EQ(Children(), 1);
  EXPECT_EQ(frame.Resizes().size(), 2u);
}

// A field of /proc/self/status in bytes, -1 when unknown.
long long StatusBytes(const char* format) {
  long long kb = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, f) != nullptr)
      if (std::sscanf(line, format, &kb) == 1) break;
    std::fclose(f);
  }
  return kb < 0 ? -1 : kb * 1024;
}
long long ResidentNow() { return StatusBytes("VmRSS: %lld kB"); }

// The peak of this process's resident memory since the last call, in bytes
// (the kernel's high-water mark, reset by each call); -1 when unknown.
long long PeakResidentSinceLast() {
  const long long peak = StatusBytes("VmHWM: %lld kB");
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  return peak;
}

// A host that ignores checkSizeConstraint and gives any size up to the X11
// limit: the editor stays within its largest scale (8) whatever it is given,
// so the call and the next tick take little memory (and so little time), and
// the window is no larger than the panel at that scale.
TEST_F(EditorHost, AHugeSizeFromTheHostCostsNoMoreThanTheLargestScale) {
  ASSERT_TRUE(Open());
  struct sized {
    int32_t width, height;
  };
  const int32_t maxWidth = 543 * 8, maxHeight = 425 * 8;
  for (const sized s : {sized{16000, 16000}, sized{32767, 32767}, sized{32767, 287},
                        sized{maxWidth, maxHeight}, sized{600, 32767}}) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    const long long base = mallinfo2().uordblks;
    const long long before = PeakResidentSinceLast() >= 0 ? ResidentNow() : -1;
    vst3::ViewRect r{0, 0, s.width, s.height};
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(view->vtbl->onSize(view.get(), &r), kResultOk);
    const auto t1 = std::chrono::steady_clock::now();
    Tick();
    const auto t2 = std::chrono::steady_clock::now();
    const long long peak = PeakResidentSinceLast() - before;
    const double onSize = std::chrono::duration<double>(t1 - t0).count();
    const double tick = std::chrono::duration<double>(t2 - t1).count();
    // The panel's pictures at scale 8 take 59 MB each; what a size costs in
    // time follows from its pixels (the times are recorded, not checked).
    EXPECT_LT(peak, 512LL << 20);
    const auto g = Geometry();
    EXPECT_EQ(g.width, std::min(s.width, maxWidth));
    EXPECT_EQ(g.height, std::min(s.height, maxHeight));
    vst3::ViewRect got{};
    ASSERT_EQ(view->vtbl->getSize(view.get(), &got), kResultOk);
    EXPECT_EQ(got, r);
    const std::string at = std::to_string(s.width) + "x" + std::to_string(s.height);
    RecordProperty("onSize_s_" + at, std::to_string(onSize));
    RecordProperty("tick_s_" + at, std::to_string(tick));
    RecordProperty("peak_resident_growth_MiB_" + at, std::to_string(peak >> 20));
    RecordProperty("heap_growth_MiB_" + at,
                   std::to_string((static_cast<long long>(mallinfo2().uordblks) - base) >> 20));
  }
  // And back at the design size.
  vst3::ViewRect r{0, 0, 543, 425};
  EXPECT_EQ(view->vtbl->onSize(view.get(), &r), kResultOk);
  Tick();
  EXPECT_EQ(Geometry().width, 543);
}

// A host that sizes the editor's window itself (as suil does) past the
// largest scale: the editor sizes it back to the panel at that scale, with
// as little memory as a host's onSize costs.
TEST_F(EditorHost, AWindowTheHostSizesPastTheLargestScaleIsSizedBack) {
  ASSERT_TRUE(Open());
  const uint16_t maxWidth = 543 * 8, maxHeight = 425 * 8;
  const long long before = PeakResidentSinceLast() >= 0 ? ResidentNow() : -1;
  const uint32_t huge[] = {16000, 16000};
  xcb_configure_window(host->conn(), child, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       huge);
  xcb_get_geometry_reply_t g{};
  for (int i = 0; i < 100; ++i) {
    Tick();
    g = Geometry();
    if (g.width == maxWidth && g.height == maxHeight) break;
    usleep(5000);
  }
  EXPECT_EQ(g.width, maxWidth);
  EXPECT_EQ(g.height, maxHeight);
  const long long peak = PeakResidentSinceLast() - before;
  EXPECT_LT(peak, 512LL << 20);
  RecordProperty("peak_resident_growth_MiB", std::to_string(peak >> 20));
  // Within the range, the size the host set stays.
  const uint32_t larger[] = {1000, 600};
  xcb_configure_window(host->conn(), child, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       larger);
  Tick(3);
  EXPECT_EQ(Geometry().width, 1000);
  EXPECT_EQ(Geometry().height, 600);
}

TEST_F(EditorHost, AHundredOpenAndCloseCyclesLeaveNothingBehind) {
  host->Sync();
  const int sockets = ServerSockets();  // before any editor connected
  // The process-wide artwork and faces are built once: the design size's
  // and, on the first scaled open, the fonts and the panel texture.
  for (float scale : {1.0f, 2.0f}) {
    ASSERT_TRUE(Open(scale));
    Close();
  }
  const int fds = OpenDescriptors();
  const size_t heap = mallinfo2().uordblks;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(Open(i % 2 == 0 ? 1 : 2));
    Close();
  }
  EXPECT_EQ(Children(), 0);
  EXPECT_TRUE(frame.runLoop().ActiveTimers().empty());
  EXPECT_EQ(OpenDescriptors(), fds);
  // The server sees a closed connection when it next reads from it.
  for (int i = 0; i < 3000 && ServerSockets() != sockets; ++i) usleep(10000);
  EXPECT_EQ(ServerSockets(), sockets);
  // A lost window, picture or connection costs far more than this.
  EXPECT_LT(static_cast<long>(mallinfo2().uordblks) - static_cast<long>(heap), 256 * 1024);
}

}  // namespace
