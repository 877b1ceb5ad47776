#include "plugins/bass/quarrion/editor_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/format/format.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/ui/native/x11_window.h"
#include "plugins/bass/quarrion/editor_allocations_test.h"
#include "plugins/bass/quarrion/parameters.h"
#include "xvfb/xvfb.h"

namespace quarrion::bass {
namespace {

namespace wp = tessel::wendlepanel;

class fakeWindow final : public bassPanelWindow {
 public:
  std::optional<bassPanelEvent> Next() override {
    if (queue.empty()) return std::nullopt;
    bassPanelEvent e = queue.front();
    queue.pop_front();
    return e;
  }
  void Draw(std::span<const std::uint8_t> rgba) override {
    ++draws;
    drawnBytes = rgba.size();
    drawnRects.clear();
  }
  void DrawRects(std::span<const std::uint8_t> rgba,
                 std::span<const tessel::native::Rect> rects) override {
    ++draws;
    drawnBytes = rgba.size();
    drawnRects.assign(rects.begin(), rects.end());
  }
  bool Capture() override {
    ++captures;
    return grabWorks;
  }
  void EndCapture() override { ++releases; }
  tessel::native::PointerState Pointer() override { return {false, 0, 0, modifiers}; }
  void TakeFocus() override { ++focusTakes; }
  void ReturnFocus() override { ++focusReturns; }
  void key(std::uint64_t keysym, std::string text = "") {
    bassPanelEvent e;
    e.Kind = wp::KeyDown, e.Key = keysym, e.Text = std::move(text), e.HasText = !e.Text.empty();
    queue.push_back(e);
  }
  void type(std::string_view text) {
    for (char ch : text) key(static_cast<unsigned char>(ch), std::string(1, ch));
  }

  void event(int kind, int x, int y, int button, unsigned mods) {
    bassPanelEvent e;
    e.Kind = kind, e.X = x, e.Y = y, e.Button = button, e.Modifiers = mods;
    queue.push_back(e);
  }
  void press(int x, int y, int button, unsigned mods = 0) { event(wp::Press, x, y, button, mods); }
  // The state of a release still holds its button; a motion is one of a
  // drag, with button 1 held, unless said otherwise.
  void release(int x, int y, int button, unsigned mods = 0) {
    event(wp::Release, x, y, button, mods | (button == 1 ? bassButton1Mask : 0));
  }
  void motion(int x, int y, unsigned mods = 0, bool held = true) {
    event(wp::Motion, x, y, 0, mods | (held ? bassButton1Mask : 0));
  }
  void push(int kind) { event(kind, 0, 0, 0, 0); }

  std::deque<bassPanelEvent> queue;
  int draws = 0;
  std::size_t drawnBytes = 0;
  std::vector<tessel::native::Rect> drawnRects;  // empty: the whole picture
  int captures = 0, releases = 0;
  int focusTakes = 0, focusReturns = 0;
  bool grabWorks = true;
  unsigned modifiers = 0;
};

// The host's side of the edit calls: logs them and stores performed values
// the way the controller path does (clamped, then the processor is told).
class fakeHost final : public bassEditCalls {
 public:
  explicit fakeHost(processor& p) : p_(p) {}
  tessel::Error BeginEdit(std::uint32_t id) override {
    log.push_back("begin " + std::to_string(id));
    if (refuseBegin) return tessel::Error::New("refused");
    return call();
  }
  tessel::Error PerformEdit(std::uint32_t id, double n) override {
    log.push_back("perform " + std::to_string(id) + " " + tessel::format::G(n));
    performed.push_back(n);
    tessel::param::Parameter* param = p_.Parameters().Get(id);
    param->SetNormalized(n);
    p_.ControllerParameterChanged(id, param->GetNormalized());
    return call();
  }
  tessel::Error EndEdit(std::uint32_t id) override {
    log.push_back("end " + std::to_string(id));
    return call();
  }

  std::vector<std::string> log;
  std::vector<double> performed;
  bool refuseBegin = false;
  std::function<void()> duringCall;  // runs inside the next host call

 private:
  tessel::Error call() {
    if (auto f = std::exchange(duringCall, nullptr)) f();
    return {};
  }
  processor& p_;
};

using Log = std::vector<std::string>;

void setNormalizedFromOutside(processor& p, int id, double n) {
  p.Controls()[id]->SetNormalized(n);
  p.ControllerParameterChanged(static_cast<std::uint32_t>(id), n);
}

// An attached editor over a fresh processor at the default program.
struct editorFixture : testing::Test {
  std::unique_ptr<processor> p = newProcessor();
  fakeHost host{*p};
  fakeWindow window;
  bassDialControls c{*p, host};

  void SetUp() override {
    c.attach(&window, &bassReleasedCaptions());
    c.onDestroy = [this] { c.detach(); };
    // Presses follow each other faster than any hand here: only the typed
    // value tests ask for double-clicks.
    c.doubleClick = std::chrono::milliseconds(0);
  }
  void tick() { c.tick(c.attachment()); }
  double normalized(int id) const { return p->Controls()[id]->GetNormalized(); }
  void setPlain(int id, double plain) {  // as the host or automation would
    p->Controls()[id]->SetPlain(plain);
    p->ControllerParameterChanged(static_cast<std::uint32_t>(id), normalized(id));
  }
  // The centre of a dial in window pixels at the design size.
  static int cx(int id) { return bassDials[id].x + 32; }
  static int cy(int id) { return bassDials[id].y + 32; }
};

TEST(DialMove, TravelMovesLinearlyAndStopsAtTheEnds) {
  const bassDial& divide = bassDials[kDivider];
  EXPECT_EQ(move(divide, false, 50, 20), 60);
  EXPECT_FLOAT_EQ(move(divide, true, 50, 20), 51);
  EXPECT_EQ(move(divide, false, 50, -20), 40);
  EXPECT_EQ(move(divide, false, 90, 200), 100);
  EXPECT_EQ(move(divide, false, 10, -200), 0);
  EXPECT_FLOAT_EQ(move(divide, false, 50, 3), 51.5f);  // one wheel step
  // On a curved dial the travel, not the value, moves linearly.
  const bassDial& attack = bassDials[kAttack];
  const double from = 50, to = move(attack, false, from, 20);
  EXPECT_NEAR(attack.position(to) - attack.position(from), 0.1, 1e-6);
  // The result is single precision.
  const double v = move(bassDials[kSplitFrequency], false, 70, 7);
  EXPECT_EQ(v, static_cast<double>(static_cast<float>(v)));
}

// The same editor in a window of the design size times a scale factor: the
// pointer tests below run at each of them. Positions and distances are
// given in design pixels and land on the nearest window pixel, as a
// pointer does.
struct editorAtScale : editorFixture, testing::WithParamInterface<double> {
  void SetUp() override {
    editorFixture::SetUp();
    const double s = GetParam();
    c.size = {static_cast<int>(std::lround(editorWidth * s)),
              static_cast<int>(std::lround(editorHeight * s))};
  }
  int wx(double x) const { return static_cast<int>(std::lround(x * c.size.Width / editorWidth)); }
  int wy(double y) const { return static_cast<int>(std::lround(y * c.size.Height / editorHeight)); }
  // A dial's centre, and the point `up` design pixels above it.
  int cx(int id) const { return wx(bassDials[id].x + 32); }
  int cy(int id, double up = 0) const { return wy(bassDials[id].y + 32 - up); }
  // The design pixels a movement from window row `from` up to `to` covers.
  double upward(int from, int to) const {
    return static_cast<double>(from - to) * editorHeight / c.size.Height;
  }
  bool whole() const { return GetParam() == std::floor(GetParam()); }
};

// Test names carry ten times the factor: x10, x15, x20, x30.
INSTANTIATE_TEST_SUITE_P(Scales, editorAtScale, testing::Values(1.0, 1.5, 2.0, 3.0),
                         [](const testing::TestParamInfo<double>& info) {
                           std::string name(1, 'x');
                           name += std::to_string(static_cast<int>(info.param * 10));
                           return name;
                         });

TEST_P(editorAtScale, TheHitAreasAreTheDialSquaresInDesignPixels) {
  for (int id = 0; id < editorDialCount; ++id) {
    SCOPED_TRACE(dialTitles[id]);
    const bassDial& d = bassDials[id];
    struct Probe {
      double x, y;
      bool hits;
    };
    // A design pixel inside each corner, and one outside each side.
    const Probe probes[] = {{d.x + 1.0, d.y + 1.0, true},   {d.x + 63.0, d.y + 1.0, true},
                            {d.x + 1.0, d.y + 63.0, true},  {d.x + 63.0, d.y + 63.0, true},
                            {d.x - 1.0, d.y + 32.0, false}, {d.x + 65.0, d.y + 32.0, false},
                            {d.x + 32.0, d.y - 1.0, false}, {d.x + 32.0, d.y + 65.0, false}};
    for (const Probe& pr : probes) {
      EXPECT_EQ(c.pointer(bassLeftDown, false, false, wx(pr.x), wy(pr.y), 0), pr.hits)
          << pr.x << ", " << pr.y;
      EXPECT_EQ(c.dragID, pr.hits ? id : -1);
      c.pointer(bassLeftUp, false, false, 0, 0, 0);
    }
    // Where the composed picture draws the dial is where it is hit.
    tick();
    const rasterizer::Rect drawn = c.composer.scale().dial(id);
    EXPECT_TRUE(c.pointer(bassLeftDown, false, false, drawn.X0 + 1, drawn.Y0 + 1, 0));
    EXPECT_EQ(c.dragID, id);
    c.pointer(bassLeftUp, false, false, 0, 0, 0);
  }
  EXPECT_EQ(host.log, Log{});
}

TEST_P(editorAtScale, ADragOnDivideIsOneGesture) {
  for (std::uint32_t mods : {0u, bassShiftMask}) {
    SCOPED_TRACE(testing::Message() << "mods " << mods);
    setPlain(kDivider, 50);
    host.log.clear();
    const int x = cx(kDivider), y = cy(kDivider), end = cy(kDivider, 20);
    window.press(x, y, 1, mods);
    window.motion(x, cy(kDivider, 10), mods);  // 20 design pixels up, in two moves
    window.motion(x, end, mods);
    window.release(x, end, 1, mods);
    tick();
    // 200 design pixels sweep the travel, 2000 with Shift.
    const double moved = upward(y, end);
    if (whole()) {
      EXPECT_EQ(moved, 20);
    }
    EXPECT_NEAR(moved, 20, 0.05);
    EXPECT_NEAR(c.plain(kDivider), 50 + moved * (mods ? 0.05 : 0.5), 1e-4);
    ASSERT_EQ(host.log.size(), 4u);
    EXPECT_EQ(host.log.front(), "begin 2");
    EXPECT_EQ(host.log.back(), "end 2");
    EXPECT_FALSE(c.captured);
    EXPECT_EQ(c.editID, -1);
  }
  EXPECT_EQ(window.captures, 2);
  EXPECT_EQ(window.releases, 2);
}

TEST_F(editorFixture, APressJustInsideEachEdgeOfADialTakesItAndJustOutsideTakesNothing) {
  for (int scale : {1, 2}) {
    c.size = {editorWidth * scale, editorHeight * scale};
    for (int id = 0; id < editorDialCount; ++id) {
      // The dial's box in window pixels: [x0, x1) x [y0, y1).
      const int x0 = bassDials[id].x * scale, x1 = (bassDials[id].x + editorDialSize) * scale;
      const int y0 = bassDials[id].y * scale, y1 = (bassDials[id].y + editorDialSize) * scale;
      const int x = (x0 + x1) / 2, y = (y0 + y1) / 2;
      const struct {
        const char* edge;
        int x, y;
        bool inside;
      } presses[] = {
          {"left", x0, y, true},       {"left", x0 - 1, y, false}, {"right", x1 - 1, y, true},
          {"right", x1, y, false},     {"top", x, y0, true},       {"top", x, y0 - 1, false},
          {"bottom", x, y1 - 1, true}, {"bottom", x, y1, false},
      };
      for (const auto& p : presses) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", dial " << id << ", " << p.edge
                                        << (p.inside ? " inside" : " outside"));
        window.press(p.x, p.y, 1);
        tick();
        EXPECT_EQ(c.dragID, p.inside ? id : -1);
        EXPECT_EQ(c.captured, p.inside);
        window.release(p.x, p.y, 1);
        tick();
      }
    }
  }
  EXPECT_EQ(host.log, Log{});
}

TEST_P(editorAtScale, PressAndReleaseWithoutMovingSendsNothing) {
  window.press(cx(kDivider), cy(kDivider), 1);
  window.motion(cx(kDivider) + wx(5), cy(kDivider));  // sideways only
  window.release(cx(kDivider), cy(kDivider), 1);
  // Outside any dial: no grab at all.
  window.press(wx(5), wy(5), 1);
  window.motion(wx(5), wy(1));
  window.release(wx(5), wy(1), 1);
  tick();
  EXPECT_EQ(host.log, Log{});
  EXPECT_EQ(window.captures, 1);
}

TEST_P(editorAtScale, DraggingPastTheEndStopsAtTheMaximumAndThenSendsNothing) {
  window.press(cx(kDivider), cy(kDivider), 1);
  window.motion(cx(kDivider), cy(kDivider, 150));
  window.motion(cx(kDivider), cy(kDivider, 170));
  window.motion(cx(kDivider), cy(kDivider, 190));
  window.release(cx(kDivider), cy(kDivider, 190), 1);
  tick();
  EXPECT_EQ(host.log, (Log{"begin 2", "perform 2 1", "end 2"}));
  EXPECT_EQ(c.plain(kDivider), 100);
}

TEST_P(editorAtScale, ControlRightClickResetsFrequencyBelowItsControlsRange) {
  window.press(cx(kSplitFrequency), cy(kSplitFrequency), 3);  // no Control: nothing
  tick();
  EXPECT_EQ(host.log, Log{});
  window.press(cx(kSplitFrequency), cy(kSplitFrequency), 3, bassControlMask);
  tick();
  EXPECT_EQ(host.log, (Log{"begin 0", "perform 0 0", "end 0"}));
  EXPECT_EQ(normalized(kSplitFrequency), 0);  // the control's 20 Hz
  EXPECT_EQ(c.plain(kSplitFrequency), 16);
  EXPECT_EQ(c.frame.glyphs[kSplitFrequency], 0);
  EXPECT_EQ(c.frame.captions[kSplitFrequency], "16 Hz");
  // A second reset has nothing new to send.
  window.press(cx(kSplitFrequency), cy(kSplitFrequency), 3, bassControlMask);
  tick();
  EXPECT_EQ(host.log.size(), 3u);
  EXPECT_EQ(c.frame.captions[kSplitFrequency], "16 Hz");

  // Any outside write of the control ends it, even one that stores the same
  // value (a program change, a state load).
  p->invalidateEditorDials();
  tick();
  EXPECT_EQ(c.frame.captions[kSplitFrequency], "20 Hz");
  EXPECT_FALSE(c.localDials[kSplitFrequency].active);
  // Reset again, then automation moves the control.
  window.press(cx(kSplitFrequency), cy(kSplitFrequency), 3, bassControlMask);
  tick();
  EXPECT_EQ(c.frame.captions[kSplitFrequency], "16 Hz");
  setPlain(kSplitFrequency, 100);
  tick();
  EXPECT_EQ(c.frame.captions[kSplitFrequency], "100 Hz");
}

TEST_P(editorAtScale, ControlLeftClickSetsEachControlsDefaultAsHostsSeeIt) {
  for (int id = 0; id < editorDialCount; ++id) {
    SCOPED_TRACE(dialTitles[id]);
    setNormalizedFromOutside(*p, id, 0.9);
    tick();
    host.log.clear();
    const int captures = window.captures;
    window.press(cx(id), cy(id), 1, bassControlMask);
    window.release(cx(id), cy(id), 1, bassControlMask);
    tick();
    const double want = p->Controls()[id]->DefaultValue;
    const std::string n = tessel::format::G(want);
    EXPECT_EQ(host.log,
              (Log{"begin " + std::to_string(id), "perform " + std::to_string(id) + " " + n,
                   "end " + std::to_string(id)}));
    EXPECT_EQ(normalized(id), want);
    EXPECT_EQ(window.captures, captures);  // no drag
    EXPECT_EQ(c.dragID, -1);
    // At the default already: nothing more to send.
    window.press(cx(id), cy(id), 1, bassControlMask);
    tick();
    EXPECT_EQ(host.log.size(), 3u);
  }
  EXPECT_EQ(c.frame.captions[kSplitFrequency], "70 Hz");
  EXPECT_EQ(c.frame.captions[kThreshold], "-20dB");
  EXPECT_EQ(c.frame.captions[kRatio], "1 : 6");
  EXPECT_EQ(c.frame.captions[kSplitOrder], "6");
  // From the dial's own reset (16 Hz, kept by the editor) back to 70 Hz.
  window.press(cx(kSplitFrequency), cy(kSplitFrequency), 3, bassControlMask);
  tick();
  ASSERT_EQ(c.frame.captions[kSplitFrequency], "16 Hz");
  window.press(cx(kSplitFrequency), cy(kSplitFrequency), 1, bassControlMask);
  tick();
  EXPECT_EQ(c.frame.captions[kSplitFrequency], "70 Hz");
  EXPECT_FALSE(c.localDials[kSplitFrequency].active);
}

TEST_P(editorAtScale, ThresholdBeyondItsControlFollowsTheDialUntilItComesBackIntoRange) {
  // -20 dB is at 1/3 of the travel; 100 design pixels up is half the travel
  // more: +70 dB (0.9 dB a design pixel), which the control holds as its
  // maximum (+1 dB, normalized 1).
  const int x = cx(kThreshold), y = cy(kThreshold);
  window.press(x, y, 1);
  window.motion(x, cy(kThreshold, 100));
  tick();
  EXPECT_EQ(normalized(kThreshold), 1);
  EXPECT_NEAR(c.plain(kThreshold), -20 + 0.9 * upward(y, cy(kThreshold, 100)), 1e-3);
  if (whole()) {
    EXPECT_EQ(c.frame.captions[kThreshold], "70dB");
  }
  // Down step by step: the control stays at 1 while the value is above
  // +1 dB, yet every step that changes the dial still goes to the host.
  int steps = 0;
  for (int dy = 10; dy <= 90; dy += 10) {
    window.motion(x, cy(kThreshold, 100 - dy));
    tick();
    const double v = c.plain(kThreshold);
    SCOPED_TRACE(v);
    EXPECT_EQ(c.frame.captions[kThreshold], dialCaption(kThreshold, v));
    if (v > 1) {
      EXPECT_EQ(normalized(kThreshold), 1);
      EXPECT_TRUE(c.localDials[kThreshold].active);
    } else {
      EXPECT_LT(normalized(kThreshold), 1);
      EXPECT_FALSE(c.localDials[kThreshold].active);
      EXPECT_NEAR(releaseValue(controlSpecs[kThreshold], normalized(kThreshold)), v, 1e-3);
    }
    ++steps;
  }
  EXPECT_LT(c.plain(kThreshold), 1);
  window.release(x, cy(kThreshold, 10), 1);
  tick();
  // One gesture: a begin, a perform for every step, an end.
  EXPECT_EQ(host.log.front(), "begin 4");
  EXPECT_EQ(host.log.back(), "end 4");
  EXPECT_EQ(host.performed.size(), static_cast<std::size_t>(steps + 1));
}

TEST_P(editorAtScale, AWheelStepIsACompleteGestureOverADialOnly) {
  setPlain(kDivider, 50);
  window.press(cx(kDivider), cy(kDivider), 4);
  window.release(cx(kDivider), cy(kDivider), 4);
  tick();
  EXPECT_EQ(host.log, (Log{"begin 2", "perform 2 0.515", "end 2"}));
  window.press(cx(kDivider), cy(kDivider), 5, bassShiftMask);
  tick();
  EXPECT_NEAR(c.plain(kDivider), 51.5 - 1.05, 1e-4);
  EXPECT_EQ(host.log.size(), 6u);
  // The host's own wheel call, at the last pointer position.
  EXPECT_TRUE(c.OnWheel(1));
  EXPECT_EQ(host.log.size(), 9u);
  window.modifiers = bassShiftMask;
  EXPECT_TRUE(c.OnWheel(-1));
  EXPECT_NEAR(c.plain(kDivider), 51.5 - 1.05 + 1.5 - 1.05, 1e-4);
  // Nothing on empty panel space, or for a distance of zero or NaN.
  c.hover = {wx(5), wy(5)};
  const std::size_t before = host.log.size();
  EXPECT_FALSE(c.OnWheel(1));
  c.hover = {cx(kDivider), cy(kDivider)};
  EXPECT_FALSE(c.OnWheel(0));
  EXPECT_FALSE(c.OnWheel(std::nanf("")));
  EXPECT_EQ(host.log.size(), before);
}

TEST_P(editorAtScale, NoWheelOrResetDuringADrag) {
  window.press(cx(kDivider), cy(kDivider), 1);
  window.press(cx(kShape), cy(kShape), 4);
  window.press(cx(kSplitFrequency), cy(kSplitFrequency), 3, bassControlMask);
  tick();
  EXPECT_EQ(host.log, Log{});
  EXPECT_EQ(c.dragID, kDivider);
}

TEST_P(editorAtScale, LosingFocusMidDragEndsTheGestureOnce) {
  for (bool viaEvent : {false, true}) {
    SCOPED_TRACE(viaEvent);
    host.log.clear();
    window.press(cx(kShape), cy(kShape), 1);
    window.motion(cx(kShape), cy(kShape, 10));
    tick();
    ASSERT_EQ(c.editID, kShape);
    if (viaEvent) {
      window.push(wp::Blur);
      tick();
    } else {
      c.OnFocus(false);
    }
    c.OnFocus(false);
    window.release(cx(kShape), cy(kShape, 10), 1);  // no longer captured
    window.motion(cx(kShape), cy(kShape, 30));
    tick();
    EXPECT_EQ(host.log,
              (Log{"begin 3", "perform 3 " + tessel::format::G(host.performed.back()), "end 3"}));
    EXPECT_FALSE(c.captured);
    EXPECT_EQ(c.dragID, -1);
  }
}

TEST_F(editorFixture, ADragEndsOnceWhenTheGrabIsLostOrButtonOneIsNoLongerDown) {
  // What ends it: the server's word that the grab is gone, or any pointer
  // event whose state lacks button 1.
  const std::function<void()> ends[] = {
      [&] { window.push(wp::CaptureLost); },
      [&] { window.motion(cx(kShape), cy(kShape) + 40, 0, false); },
      [&] { window.event(wp::Enter, cx(kShape), cy(kShape) + 40, 0, 0); },
      [&] { window.event(wp::Release, cx(kShape), cy(kShape) + 40, 3, 0); },
  };
  for (std::size_t i = 0; i < std::size(ends); ++i) {
    SCOPED_TRACE(i);
    host.log.clear();
    window.releases = 0;
    window.press(cx(kShape), cy(kShape), 1);
    window.motion(cx(kShape), cy(kShape) - 10);
    tick();
    ASSERT_EQ(c.editID, kShape);
    const double edited = normalized(kShape);
    ends[i]();
    window.motion(cx(kShape), cy(kShape) + 60, 0, false);  // hovering afterwards
    tick();
    EXPECT_EQ(host.log, (Log{"begin 3", "perform 3 " + tessel::format::G(edited), "end 3"}));
    EXPECT_EQ(normalized(kShape), edited);
    EXPECT_FALSE(c.captured);
    EXPECT_EQ(c.dragID, -1);
    // A grab the server ended is not released again.
    EXPECT_EQ(window.releases, i == 0 ? 0 : 1);
  }
}

TEST_F(editorFixture, RefusedGrabsAndBeginsLeaveNoGestureOpen) {
  window.grabWorks = false;
  window.press(cx(kDivider), cy(kDivider), 1);
  window.motion(cx(kDivider), cy(kDivider) - 20);
  tick();
  EXPECT_EQ(host.log, Log{});
  EXPECT_EQ(c.dragID, -1);

  window.grabWorks = true;
  host.refuseBegin = true;
  const double before = normalized(kDivider);
  window.press(cx(kDivider), cy(kDivider) - 20, 4);
  tick();
  EXPECT_EQ(host.log, Log{"begin 2"});
  EXPECT_EQ(c.editID, -1);
  EXPECT_EQ(normalized(kDivider), before);
}

TEST_F(editorFixture, TheHostRemovingTheEditorInsideACallIsSurvived) {
  // Removed while the first value is performed: the drag and the gesture end
  // with the attachment, the rest of the queue is never read and nothing is
  // drawn.
  window.press(cx(kDivider), cy(kDivider), 1);
  window.motion(cx(kDivider), cy(kDivider) - 10);
  window.motion(cx(kDivider), cy(kDivider) - 20);
  bool armedOnce = false;
  host.duringCall = [&] {
    // BeginEdit passes; PerformEdit removes the editor.
    host.duringCall = [&] {
      armedOnce = true;
      c.detach();
    };
  };
  const std::uint64_t started = c.attachment();
  c.tick(started);
  EXPECT_TRUE(armedOnce);
  EXPECT_EQ(c.window(), nullptr);
  EXPECT_EQ(host.log, (Log{"begin 2", "perform 2 0.55", "end 2"}));
  EXPECT_EQ(window.queue.size(), 1u);
  EXPECT_EQ(window.draws, 0);
  EXPECT_FALSE(c.localDials[kDivider].active);
  // A tick of the old attachment does nothing, also after a new attach.
  fakeWindow second;
  c.attach(&second, &bassReleasedCaptions());
  c.tick(started);
  EXPECT_EQ(second.draws, 0);
  EXPECT_EQ(window.queue.size(), 1u);
}

TEST_F(editorFixture, ADestroyEventRemovesTheEditorAndTheTickStopsWithoutDrawing) {
  int removed = 0;
  c.onDestroy = [&] {
    ++removed;
    c.detach();
  };
  window.push(wp::Expose);
  window.push(wp::Destroy);
  window.push(wp::Expose);
  tick();
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(window.draws, 0);
  EXPECT_EQ(window.queue.size(), 1u);
}

TEST_F(editorFixture, TheTickRedrawsOnlyWhatChangedAndAllocatesNothingWhenIdle) {
  tick();
  EXPECT_EQ(window.draws, 1);
  EXPECT_EQ(window.drawnBytes, 543u * 425 * 4);
  tick();
  EXPECT_EQ(window.draws, 1);
  window.push(wp::Expose);
  tick();
  EXPECT_EQ(window.draws, 2);
  EXPECT_TRUE(window.drawnRects.empty());  // the whole picture
  // Automation shows on the next tick.
  setPlain(kRatio, 4);
  tick();
  EXPECT_EQ(window.draws, 3);
  EXPECT_EQ(c.frame.captions[kRatio], "1 : 4");
  // Only what the composer redrew is sent: the dial and its caption, and
  // the program chooser (without a selector here it names the program the
  // controls hold, none now).
  EXPECT_EQ(c.frame.elements.texts[bassProgramElement], "Custom");
  ASSERT_EQ(window.drawnRects.size(), c.composer.changed().size());
  ASSERT_EQ(window.drawnRects.size(), 3u);
  EXPECT_EQ(window.drawnRects[0].X0, c.composer.changed()[0].X0);
  EXPECT_EQ(window.drawnRects[1].Y1, c.composer.changed()[1].Y1);
  // At scale 2 the picture is drawn anew at the window's size.
  c.size = {1086, 850};
  c.needsPaint = true;
  tick();
  EXPECT_EQ(window.drawnBytes, 1086u * 850 * 4);
  ASSERT_EQ(c.composer.changed().size(), 1u);  // all of it
  // A value change redraws that dial and its caption only.
  setPlain(kRatio, 6);
  tick();
  EXPECT_EQ(window.draws, 5);
  const bassElement& chooser = bassElements[bassProgramElement];
  const std::vector<rasterizer::Rect> ratio = {
      c.composer.scale().dial(kRatio), c.composer.scale().value(kRatio),
      c.composer.scale().box(chooser.x, chooser.y, chooser.w, chooser.h)};
  EXPECT_EQ(std::vector<rasterizer::Rect>(c.composer.changed().begin(), c.composer.changed().end()),
            ratio);
  ASSERT_EQ(window.drawnRects.size(), 3u);
  EXPECT_EQ(window.drawnRects[0].X1, ratio[0].X1);
  EXPECT_EQ(window.drawnRects[1].Y0, ratio[1].Y0);

  editortest::countAllocations(true);
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(editortest::countAllocations(false), 0);
  EXPECT_EQ(window.draws, 5);
  // Nor does going back to frames it has drawn before.
  editortest::countAllocations(true);
  setPlain(kRatio, 4);
  tick();
  setPlain(kRatio, 6);
  tick();
  EXPECT_EQ(editortest::countAllocations(false), 0);
  EXPECT_EQ(window.draws, 7);
}

TEST_F(editorFixture, AtMost128EventsAreHandledPerTick) {
  for (int i = 0; i < 200; ++i) window.motion(i % 50, 3);
  tick();
  EXPECT_EQ(window.queue.size(), 72u);
  tick();
  EXPECT_TRUE(window.queue.empty());
}

// The dial logic over a real panel window, with input made through XTEST.
class dialsOnAPanel : public xvfb::XvfbTest {
 protected:
  // Ticks (as the run-loop timer would) until `done` or two seconds pass.
  template <typename F>
  bool tickUntil(bassDialControls& c, F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      c.tick(c.attachment());
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(dialsOnAPanel, TheComposedPanelIsPresentedAndAnXTestDragOnDivideSetsSixty) {
  // The host's window sits at (10, 10) of the root; the panel at its origin.
  const xcb_window_t parent = host->CreateHostWindow(editorWidth + 20, editorHeight + 20);
  auto window = wp::Window::OpenX11(parent, editorWidth, editorHeight, "Quarrion Editor");
  ASSERT_TRUE(window);
  window->WatchInput();
  auto p = newProcessor();
  fakeHost edits(*p);
  bassX11Panel panel(*window);
  bassDialControls c(*p, edits);
  c.attach(&panel, &bassReleasedCaptions());
  c.tick(c.attachment());
  ASSERT_TRUE(c.composer.picture());

  // What the server shows is the composed picture, pixel for pixel (once
  // all of it is sent and the panel's own connection has made a round
  // trip, its picture is in).
  auto* native = dynamic_cast<tessel::native::x11Window*>(window->Native().backend());
  ASSERT_TRUE(native);
  for (int i = 0; i < 2000 && !native->pendingRects().empty(); ++i) {
    window->Native().Pump(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(window->Alive());
  const xcb_window_t child = host->FirstChild(parent);
  ASSERT_NE(child, 0u);
  const std::vector<std::uint32_t> shown = host->GetImage(child, editorWidth, editorHeight);
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(editorWidth) * editorHeight);
  const auto composed = c.composer.picture()->Bytes();
  int different = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::uint32_t want = std::uint32_t{composed[i * 4]} << 16 |
                               std::uint32_t{composed[i * 4 + 1]} << 8 | composed[i * 4 + 2];
    different += (shown[i] & 0xFFFFFF) != want;
  }
  EXPECT_EQ(different, 0);

  setNormalizedFromOutside(*p, kDivider, 0.5);
  const int x = 10 + bassDials[kDivider].x + 32, y = 10 + bassDials[kDivider].y + 32;
  host->MovePointer(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
  host->Button(1, true);
  ASSERT_TRUE(tickUntil(c, [&] { return c.captured; }));
  host->MovePointer(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y - 10));
  host->MovePointer(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y - 20));
  host->Button(1, false);
  ASSERT_TRUE(tickUntil(c, [&] { return !edits.log.empty() && edits.log.back() == "end 2"; }));
  EXPECT_EQ(edits.log.front(), "begin 2");
  EXPECT_EQ(std::count(edits.log.begin(), edits.log.end(), "end 2"), 1);
  EXPECT_NEAR(p->Controls()[kDivider]->GetNormalized(), 0.6, 1e-6);
  EXPECT_EQ(c.frame.captions[kDivider], "60%");
  EXPECT_FALSE(c.captured);
  c.detach();
}

}  // namespace
}  // namespace quarrion::bass

namespace quarrion::bass {
namespace {

// The parameters the third row shows beyond the controls, as the plug-in
// declares them (Output in dB, Harmonics in %, Listen Off/On).
void addLaterParameters(processor& p) {
  namespace param = tessel::param;
  auto output = param::New(bassOutputParam, "Output").Unit("dB").Range(-24, 24).Default(0);
  auto harmonics = param::New(bassHarmonicsParam, "Harmonics").Unit("%").Range(0, 100).Default(0);
  auto listen = param::Choice(bassListenParam, "Listen", {{0, "Off", {}}, {1, "On", {}}});
  // The selector the framework adds for the factory programs.
  auto programs = param::Choice(
      kProgramSelectorID, "Program",
      {{0, "Default", {}}, {1, "Crossover Only", {}}, {2, "Try this", {}}, {3, "Mid only", {}}});
  // Only those the processor does not declare itself yet.
  for (auto* b : {&output, &harmonics, &listen, &programs}) {
    std::shared_ptr<param::Parameter> made = b->TryBuild().param;
    if (!p.Parameters().Get(made->ID)) {
      ASSERT_FALSE(p.Parameters().Add(made));
    }
  }
}

// The editor over a processor with every parameter the panel can show.
struct fullPanel : editorAtScale {
  void SetUp() override {
    addLaterParameters(*p);
    editorAtScale::SetUp();
    c.attach(&window, &bassReleasedCaptions());  // finds them now
  }
  // Design (x, y) of a part of element i: its centre unless said.
  int ex(int i, double dx = -1) const {
    const bassElement& e = bassElements[i];
    return wx(e.x + (dx < 0 ? e.w / 2.0 : dx));
  }
  int ey(int i, double up = 0) const {
    const bassElement& e = bassElements[i];
    return wy(e.y + e.h / 2.0 - up);
  }
  double value(std::uint32_t id) const { return p->Parameters().Get(id)->GetNormalized(); }
  void click(int i, double dx = -1, unsigned mods = 0) {
    window.press(ex(i, dx), ey(i), 1, mods);
    window.release(ex(i, dx), ey(i), 1, mods);
    tick();
  }
};

INSTANTIATE_TEST_SUITE_P(Scales, fullPanel, testing::Values(1.0, 1.5, 2.0),
                         [](const testing::TestParamInfo<double>& info) {
                           std::string name = "x";
                           name += std::to_string(static_cast<int>(info.param * 10));
                           return name;
                         });

constexpr int kOutputEl = 0, kHarmonicsEl = 1, kModeEl = 2, kProgramEl = 3, kBypassEl = 4,
              kListenEl = 5;

TEST_P(editorAtScale, TheThirdRowShowsOnlyWhatTheProcessorHas) {
  tick();
  const bassElementsFrame& f = c.frame.elements;
  // Mode, Bypass and the meters always; the program chooser, which without
  // a selector shows the program the controls hold; the dials and Listen
  // where this build declares their parameters.
  EXPECT_EQ(f.texts[kModeEl], "Light Mid Only");
  EXPECT_EQ(f.texts[kBypassEl], "Off");
  EXPECT_EQ(f.texts[kProgramEl], "Default");
  EXPECT_EQ(f.meters, (std::array<int, bassMeterCount>{-240, -240, 0}));
  for (int i = 0; i < bassElementCount; ++i) {
    const bassElement& e = bassElements[i];
    SCOPED_TRACE(e.title);
    const bool declared = p->Parameters().Get(e.param) != nullptr || i == kProgramEl;
    EXPECT_EQ(f.values[i] >= 0, declared);
    EXPECT_EQ(c.elementAt(wx(e.x + e.w / 2.0), wy(e.y + e.h / 2.0)), declared ? i : -1);
    if (declared) continue;
    // Where a missing one would be, a click does nothing.
    window.press(wx(e.x + e.w / 2.0), wy(e.y + e.h / 2.0), 1);
    window.release(wx(e.x + e.w / 2.0), wy(e.y + e.h / 2.0), 1);
  }
  tick();
  EXPECT_EQ(host.log, Log{});
}

TEST_P(editorAtScale, WithoutASelectorTheChooserAppliesAProgramControlByControl) {
  const bassElement& e = bassElements[kProgramEl];
  const int x = wx(e.x + e.w / 2.0), y = wy(e.y + e.h / 2.0);
  window.press(x, y, 1);
  window.release(x, y, 1);
  tick();
  EXPECT_EQ(c.frame.elements.texts[kProgramEl], "Crossover Only");
  for (int id = 0; id < kControlCount; ++id)
    EXPECT_NEAR(p->Controls()[id]->GetPlain(), factoryValues[kControlCount + id], 1e-9) << id;
  // One edit per control that moved, each a whole gesture.
  EXPECT_EQ(host.log.front(), "begin 0");
  EXPECT_EQ(host.log.back(), "end 10");
  EXPECT_EQ(host.log.size() % 3, 0u);
  // Changed by hand: no program any more; the left end steps back to the
  // last one.
  setPlain(kDivider, 33);
  tick();
  EXPECT_EQ(c.frame.elements.texts[kProgramEl], "Custom");
  window.press(wx(e.x + 5), y, 1);
  window.release(wx(e.x + 5), y, 1);
  tick();
  EXPECT_EQ(c.frame.elements.texts[kProgramEl], "Mid only");
  // Control + left click: the Default program.
  window.press(x, y, 1, bassControlMask);
  tick();
  EXPECT_EQ(c.frame.elements.texts[kProgramEl], "Default");
}

TEST_P(fullPanel, ModeStepsFromTheEndsOfItsSelectorAndWithTheWheel) {
  tick();
  ASSERT_EQ(c.frame.elements.texts[kModeEl], "Light Mid Only");
  click(kModeEl);  // the box's middle steps forward, round the list
  EXPECT_EQ(host.log, (Log{"begin 10", "perform 10 0", "end 10"}));
  EXPECT_EQ(c.frame.elements.texts[kModeEl], "Stereo");
  click(kModeEl, 120);  // near the right end: forward
  EXPECT_EQ(c.frame.elements.texts[kModeEl], "Mid only");
  click(kModeEl, 6);  // the left end: back
  click(kModeEl, 6);
  EXPECT_EQ(c.frame.elements.texts[kModeEl], "Light Mid Only");
  EXPECT_EQ(value(kMode), 1);
  host.log.clear();
  // The wheel steps without wrapping.
  EXPECT_FALSE(c.pointer(bassWheel, false, false, ex(kModeEl), ey(kModeEl), 1));
  EXPECT_EQ(host.log, Log{});
  EXPECT_TRUE(c.pointer(bassWheel, false, false, ex(kModeEl), ey(kModeEl), -1));
  tick();
  EXPECT_EQ(c.frame.elements.texts[kModeEl], "Light");
  EXPECT_TRUE(c.takesWheel(ex(kModeEl), ey(kModeEl)));
  // Control + left click: the default (the Default program's Light Mid Only).
  click(kModeEl, -1, bassControlMask);
  EXPECT_EQ(c.frame.elements.texts[kModeEl], "Light Mid Only");
  EXPECT_EQ(window.captures, 0);
}

TEST_P(fullPanel, TheProgramChooserShowsTheProgramAndChoosesThroughTheSelector) {
  tick();
  EXPECT_EQ(c.frame.elements.texts[kProgramEl], "Default");
  click(kProgramEl);
  EXPECT_EQ(host.log, (Log{"begin 11", "perform 11 " + tessel::format::G(1.0 / 3), "end 11"}));
  EXPECT_EQ(c.frame.elements.texts[kProgramEl], "Crossover Only");
  click(kProgramEl, 6);
  click(kProgramEl, 6);
  EXPECT_EQ(c.frame.elements.texts[kProgramEl], "Mid only");
  // A program the host chose shows too.
  p->Parameters().Get(kProgramSelectorID)->SetNormalized(2.0 / 3);
  tick();
  EXPECT_EQ(c.frame.elements.texts[kProgramEl], "Try this");
}

TEST_P(fullPanel, BypassAndListenToggleWithAClickAsOneGestureEach) {
  for (int i : {kBypassEl, kListenEl}) {
    const std::uint32_t id = bassElements[i].param;
    SCOPED_TRACE(bassElements[i].title);
    host.log.clear();
    click(i);
    EXPECT_EQ(host.log, (Log{"begin " + std::to_string(id), "perform " + std::to_string(id) + " 1",
                             "end " + std::to_string(id)}));
    EXPECT_EQ(c.frame.elements.texts[i], "On");
    EXPECT_EQ(c.frame.elements.values[i], 1);
    click(i);
    EXPECT_EQ(value(id), 0);
    EXPECT_EQ(c.frame.elements.texts[i], "Off");
    // A switch leaves the wheel to the host.
    EXPECT_FALSE(c.takesWheel(ex(i), ey(i)));
  }
}

TEST_P(fullPanel, OutputAndHarmonicsDragWheelAndResetLikeTheOtherDials) {
  tick();
  EXPECT_EQ(c.frame.elements.texts[kOutputEl], "0dB");
  EXPECT_EQ(c.frame.elements.texts[kHarmonicsEl], "0%");
  // 20 design pixels up: a tenth of the travel, 4.8 dB of Output's 48.
  const int x = ex(kOutputEl), y = ey(kOutputEl), end = ey(kOutputEl, 20);
  window.press(x, y, 1);
  window.motion(x, end);
  window.release(x, end, 1);
  tick();
  EXPECT_NEAR(c.plain(bassOutputParam), 48 * 0.1 * upward(y, end) / 20, 1e-3);
  if (whole()) {
    EXPECT_EQ(c.frame.elements.texts[kOutputEl], "+4.8dB");
  }
  EXPECT_EQ(host.log.front(), "begin 13");
  EXPECT_EQ(host.log.back(), "end 13");
  // One wheel step on Harmonics: 1.5 % of its travel.
  host.log.clear();
  EXPECT_TRUE(c.pointer(bassWheel, false, false, ex(kHarmonicsEl), ey(kHarmonicsEl), 1));
  tick();
  EXPECT_EQ(c.frame.elements.texts[kHarmonicsEl], "1.5%");
  EXPECT_EQ(host.log.size(), 3u);
  // Control + left click and Control + right click: the default, 0 dB.
  click(kOutputEl, -1, bassControlMask);
  EXPECT_EQ(c.frame.elements.texts[kOutputEl], "0dB");
  EXPECT_EQ(value(bassOutputParam), 0.5);
  window.press(ex(kHarmonicsEl), ey(kHarmonicsEl), 3, bassControlMask);
  tick();
  EXPECT_EQ(c.frame.elements.texts[kHarmonicsEl], "0%");
}

TEST_P(fullPanel, EveryElementIsDrawnWhereItIsHitAndRedrawnAloneWhenItChanges) {
  tick();
  ASSERT_NE(c.composer.picture(), nullptr);
  for (int i = 0; i < bassElementCount; ++i) {
    SCOPED_TRACE(bassElements[i].title);
    const bassElement& e = bassElements[i];
    // Some pixel of the element's box differs from the bare panel.
    const auto& px = c.composer.picture()->Bytes();
    const rasterizer::Rect r = c.composer.scale().box(e.x, e.y, e.w, e.h);
    auto base = basePanelAt(c.size.Width, c.size.Height);
    ASSERT_TRUE(base);
    auto bare = rasterizer::Canvas::Make(c.size.Width, c.size.Height);
    ASSERT_TRUE(bare);
    bare->Copy(*base);
    const auto& b = bare->Bytes();
    int differs = 0;
    for (int y = r.Y0; y < r.Y1; ++y)
      for (int x = r.X0; x < r.X1; ++x) {
        const std::size_t k = (static_cast<std::size_t>(y) * c.size.Width + x) * 4;
        differs += px[k] != b[k] || px[k + 1] != b[k + 1] || px[k + 2] != b[k + 2];
      }
    EXPECT_GT(differs, r.Width() * r.Height() / 10);
    EXPECT_EQ(c.elementAt(r.X0 + 1, r.Y0 + 1), i);
    EXPECT_EQ(c.elementAt(r.X1 - 1, r.Y1 - 1), i);
  }
  // A click on Bypass redraws its switch only.
  click(kBypassEl);
  ASSERT_EQ(c.composer.changed().size(), 1u);
  EXPECT_EQ(c.composer.changed()[0], c.composer.scale().box(380, 316, 52, 24));
}

TEST_P(fullPanel, MetersMoveWithAudioAndTheClipMarkHoldsAfterAnOver) {
  p->Parameters().Get(kInputLevelID)->SetPlain(-12);
  p->Parameters().Get(kGainReductionID)->SetPlain(6);
  tick();
  EXPECT_EQ(c.frame.elements.meters, (std::array<int, bassMeterCount>{-48, -240, 24}));
  EXPECT_FALSE(c.frame.elements.clips[0]);
  // Only the meters that moved are drawn again.
  p->Parameters().Get(kOutputLevelID)->SetPlain(-3);
  tick();
  ASSERT_EQ(c.composer.changed().size(), 1u);
  // An over: the mark holds for a second and a half after it.
  p->Parameters().Get(kInputLevelID)->SetPlain(1.5);
  tick();
  EXPECT_TRUE(c.frame.elements.clips[0]);
  p->Parameters().Get(kInputLevelID)->SetPlain(-20);
  tick();
  EXPECT_TRUE(c.frame.elements.clips[0]);
  EXPECT_GT(c.clipUntil[0], std::chrono::steady_clock::now() + std::chrono::milliseconds(1000));
  c.clipUntil[0] = std::chrono::steady_clock::now();
  tick();
  EXPECT_FALSE(c.frame.elements.clips[0]);
  // Nothing is sent for any of it.
  EXPECT_EQ(host.log, Log{});
}

}  // namespace
}  // namespace quarrion::bass

namespace quarrion::bass {
namespace {

TEST(TextField, EditsWithTheKeysOfAOneLineField) {
  bassTextField f;
  EXPECT_EQ(f.key('1', "1"), bassTextField::ignored);  // closed
  f.start(6, "50 µs");
  EXPECT_EQ(f.cursor, f.text.size());
  EXPECT_EQ(f.key(bassKeyBackSpace, ""), bassTextField::edited);  // the s
  EXPECT_EQ(f.key(bassKeyBackSpace, ""), bassTextField::edited);  // µ, two bytes
  EXPECT_EQ(f.text, "50 ");
  f.key(bassKeyHome, "");
  f.key(bassKeyDelete, "");
  EXPECT_EQ(f.text, "0 ");
  f.key('7', "7");
  f.key(bassKeyRight, "");
  f.key(bassKeyLeft, "");
  f.key(bassKeyEnd, "");
  f.key('m', "m");
  f.key('s', "s");
  EXPECT_EQ(f.text, "70 ms");
  EXPECT_EQ(f.key(0xff09, ""), bassTextField::ignored);  // Tab types nothing
  EXPECT_EQ(f.key('\x1b', "\x1b"), bassTextField::ignored);
  EXPECT_EQ(f.key(bassKeyReturn, ""), bassTextField::commit);
  EXPECT_EQ(f.key(bassKeyEnter, ""), bassTextField::commit);
  EXPECT_EQ(f.key(bassKeyEscape, ""), bassTextField::cancel);
  // Never longer than it can show.
  for (int i = 0; i < 40; ++i) f.key('9', "9");
  EXPECT_EQ(f.text.size(), bassTextField::kMaxBytes);
  EXPECT_EQ(bassKeysymOfVirtual(bassVirtualReturn), bassKeyReturn);
  EXPECT_EQ(bassKeysymOfVirtual(bassVirtualBack), bassKeyBackSpace);
  EXPECT_EQ(bassKeysymOfVirtual(99), 0u);
}

struct typedValues : editorAtScale {
  void SetUp() override {
    editorAtScale::SetUp();
    c.doubleClick = std::chrono::milliseconds(400);
  }
  void doubleClick(int x, int y) {
    window.press(x, y, 1);
    window.release(x, y, 1);
    window.press(x, y, 1);
    window.release(x, y, 1);
    tick();
  }
  // The field of dial `id` with `text` in it, then Return.
  void enter(int id, std::string_view text) {
    c.openField(id);
    window.key(bassKeyEnd);
    for (int i = 0; i < 40; ++i) window.key(bassKeyBackSpace);
    window.type(text);
    window.key(bassKeyReturn);
    tick();
  }
};

INSTANTIATE_TEST_SUITE_P(Scales, typedValues, testing::Values(1.0, 2.0),
                         [](const testing::TestParamInfo<double>& info) {
                           std::string name = "x";
                           name += std::to_string(static_cast<int>(info.param * 10));
                           return name;
                         });

TEST_P(typedValues, ADoubleClickOpensTheFieldWithTheCaptionAndReturnAppliesIt) {
  tick();
  doubleClick(cx(kSplitFrequency), cy(kSplitFrequency));
  ASSERT_TRUE(c.field.open());
  EXPECT_EQ(c.field.id, kSplitFrequency);
  EXPECT_EQ(c.field.text, "70 Hz");
  EXPECT_EQ(window.focusTakes, 1);
  EXPECT_EQ(host.log, Log{});  // the clicks sent nothing
  // The field stands where the caption was, and only it was drawn.
  EXPECT_EQ(c.frame.typing.id, kSplitFrequency);
  EXPECT_EQ(c.frame.captions[kSplitFrequency], bassFieldMark);
  ASSERT_EQ(c.composer.changed().size(), 2u);  // the caption's place, then the field
  EXPECT_EQ(c.composer.changed()[1], c.composer.scale().value(kSplitFrequency));
  for (int i = 0; i < 5; ++i) window.key(bassKeyBackSpace);
  window.type("250 Hz");
  tick();
  EXPECT_EQ(c.frame.typing.text, "250 Hz");
  window.key(bassKeyReturn);
  tick();
  EXPECT_FALSE(c.field.open());
  EXPECT_EQ(window.focusReturns, 1);
  ASSERT_EQ(host.log.size(), 3u);
  EXPECT_EQ(host.log[0], "begin 0");
  EXPECT_EQ(host.log[2], "end 0");
  EXPECT_NEAR(c.plain(kSplitFrequency), 250, 1e-3);
  EXPECT_EQ(c.frame.captions[kSplitFrequency], "250 Hz");
  EXPECT_EQ(c.frame.typing.id, -1);
  // A double-click on the caption opens it too.
  doubleClick(wx(bassDials[kRatio].x + 32), wy(bassDials[kRatio].y + 78));
  EXPECT_EQ(c.field.id, kRatio);
  EXPECT_EQ(c.field.text, "1 : 6");
}

TEST_P(typedValues, TheControlsOwnParserTakesWhatHostsAccept) {
  const struct {
    int id;
    const char* text;
    double plain;
  } accepted[] = {
      {kSplitFrequency, "250", 250},
      {kSplitFrequency, "1.5 kHz", 1500},  // beyond the dial's travel, inside the control
      {kSplitFrequency, "16 Hz", 16},      // the dial's own end below the control's
      {kThreshold, "-30 dB", -30},
      {kThreshold, "+50", 50},  // the dial's, beyond the control
      {kRatio, "1:8", 8},
      {kRatio, "1 : oo", 1000},
      {kAttack, "1.2 ms", 1200},
      {kRelease, "2 s", 2000},
      {kSplitOrder, "8", 4},
      {kBalance, "-25%", -25},
  };
  for (const auto& a : accepted) {
    SCOPED_TRACE(a.text);
    host.log.clear();
    enter(a.id, a.text);
    EXPECT_FALSE(c.field.open());
    EXPECT_NEAR(c.plain(a.id), a.plain, 1e-4 * std::fabs(a.plain) + 1e-4);
    ASSERT_EQ(host.log.size(), 3u);
  }
  EXPECT_EQ(c.frame.captions[kSplitFrequency], "16 Hz");
  EXPECT_EQ(c.frame.captions[kThreshold], "50dB");
  EXPECT_EQ(c.frame.captions[kRatio], "1 : oo");
}

TEST_P(typedValues, RefusedTextKeepsTheValueAndShowsTheRefusal) {
  tick();
  const std::string before = c.frame.captions[kSplitFrequency];
  for (const char* text : {"abc", "30 kHz", "12 parsecs", ""}) {
    SCOPED_TRACE(text);
    enter(kSplitFrequency, text);
    EXPECT_TRUE(c.field.open());
    EXPECT_TRUE(c.field.refused);
    EXPECT_TRUE(c.frame.typing.refused);
    EXPECT_EQ(host.log, Log{});
    EXPECT_EQ(c.plain(kSplitFrequency), 70.0f);
    // Typing again clears the mark.
    window.type("1");
    tick();
    EXPECT_FALSE(c.frame.typing.refused);
    c.closeField();
  }
  enter(kThreshold, "-90 dB");  // below the dial and the control
  EXPECT_TRUE(c.field.refused);
}

TEST_P(typedValues, EscapeAClickElsewhereOrLostFocusCancelWithoutAnEdit) {
  tick();
  const std::string caption = c.frame.captions[kDivider];
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    doubleClick(cx(kDivider), cy(kDivider));
    ASSERT_TRUE(c.field.open());
    window.type("99");
    tick();
    if (how == 0) window.key(bassKeyEscape);
    if (how == 1) window.press(wx(5), wy(5), 1);
    if (how == 2) window.push(wp::Blur);
    tick();
    EXPECT_FALSE(c.field.open());
    EXPECT_EQ(c.frame.captions[kDivider], caption);
    c.lastPressTarget = -1;
  }
  EXPECT_EQ(host.log, Log{});
  EXPECT_EQ(window.focusTakes, 3);
  EXPECT_EQ(window.focusReturns, 3);
  // A press inside the open field keeps it.
  doubleClick(cx(kDivider), cy(kDivider));
  window.press(wx(bassDials[kDivider].x + 32), wy(bassDials[kDivider].y + 78), 1);
  tick();
  EXPECT_TRUE(c.field.open());
}

TEST_P(typedValues, KeysTheHostForwardsReachTheFieldAndNoneOtherwise) {
  tick();
  EXPECT_FALSE(c.OnKey({'5', 0, 0}, true));  // no field: the host's
  c.openField(kRatio);
  EXPECT_TRUE(c.OnKey({0, bassVirtualEnd, 0}, true));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(c.OnKey({0, bassVirtualBack, 0}, true));
  for (char16_t ch : std::u16string(u"1:4")) EXPECT_TRUE(c.OnKey({ch, 0, 0}, true));
  EXPECT_TRUE(c.OnKey({'4', 0, 0}, false));  // releases are the field's too
  EXPECT_EQ(c.frame.typing.text, "1:4");
  EXPECT_TRUE(c.OnKey({0, bassVirtualReturn, 0}, true));
  EXPECT_FALSE(c.field.open());
  EXPECT_NEAR(c.plain(kRatio), 4, 1e-4);
  EXPECT_FALSE(c.OnKey({'5', 0, 0}, true));
}

TEST_P(fullPanel, TypedValuesReachTheThirdRowsDials) {
  c.doubleClick = std::chrono::milliseconds(400);
  tick();
  window.press(ex(kOutputEl), ey(kOutputEl), 1);
  window.release(ex(kOutputEl), ey(kOutputEl), 1);
  window.press(ex(kOutputEl), ey(kOutputEl), 1);
  window.release(ex(kOutputEl), ey(kOutputEl), 1);
  tick();
  ASSERT_EQ(c.field.id, static_cast<int>(bassOutputParam));
  EXPECT_EQ(c.field.text, "0dB");
  for (int i = 0; i < 3; ++i) window.key(bassKeyBackSpace);
  window.type("-6 dB");
  window.key(bassKeyReturn);
  tick();
  EXPECT_NEAR(c.plain(bassOutputParam), -6, 1e-6);
  EXPECT_EQ(c.frame.elements.texts[kOutputEl], "-6dB");
}

}  // namespace
}  // namespace quarrion::bass
