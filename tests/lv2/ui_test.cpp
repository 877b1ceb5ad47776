// The editor as an LV2 X11 UI, under a private Xvfb, through the tests' own
// UI host (dlopen of the UI binary that lilv names, features handed over by
// hand): embedding in the host's window at the design size and at scale 2,
// a drag on Divide as one touched gesture with the value the VST 3 editor
// sends for it, port events on the dials, the host's window destroyed
// under it, and a hundred open/close cycles.
#include <cairo.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "lv2/support/lilv_host.h"
#include "lv2/support/ui_host.h"
#include "xvfb/xvfb.h"

namespace {

using lv2host::UIHost;
using lv2host::UIOffer;

constexpr uint32_t kDividePort = 6;
// The Divide dial's top-left corner in design pixels; dials are 64 x 64.
constexpr int kDivideX = 236, kDivideY = 43;

int openDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// The X server's client sockets.
int serverSockets() {
  const std::string dir = "/proc/" + std::to_string(xvfb::Shared()->Pid()) + "/fd";
  int n = 0;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return -1;
  while (dirent* e = readdir(d)) {
    char target[64] = {};
    const std::string path = dir + "/" + e->d_name;
    if (readlink(path.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target).starts_with("socket:"))
      ++n;
  }
  closedir(d);
  return n;
}

class LV2UI : public xvfb::XvfbTest {
 protected:
  void SetUp() override {
    xvfb::XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(world.Plugin(), nullptr);
    parent = host->CreateHostWindow(1200, 900);
  }

  // The host's idle calls at its rate, with the server caught up.
  int Idle(UIHost& ui, int n = 1) {
    int r = 0;
    for (int i = 0; i < n; ++i) {
      host->Sync();
      r = ui.Idle();
      usleep(2000);
    }
    return r;
  }

  xcb_get_geometry_reply_t Geometry(xcb_window_t w) {
    host->Sync();
    xcb_get_geometry_reply_t g{};
    if (auto* r =
            xcb_get_geometry_reply(host->conn(), xcb_get_geometry(host->conn(), w), nullptr)) {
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
  // The picture once the editor's drawing has settled on the server.
  std::vector<uint32_t> Pixels(UIHost& ui) {
    const auto g = Geometry(static_cast<xcb_window_t>(ui.widget()));
    std::vector<uint32_t> last;
    for (int i = 0; i < 100; ++i) {
      Idle(ui);
      usleep(10000);
      std::vector<uint32_t> now =
          host->GetImage(static_cast<xcb_window_t>(ui.widget()), g.width, g.height);
      if (!now.empty() && now == last) break;
      last = std::move(now);
    }
    return last;
  }
  void PointAt(UIHost& ui, double dx, double dy) {
    auto* r = xcb_translate_coordinates_reply(
        host->conn(),
        xcb_translate_coordinates(host->conn(), static_cast<xcb_window_t>(ui.widget()),
                                  host->root(), 0, 0),
        nullptr);
    ASSERT_NE(r, nullptr);
    // Each axis by its own factor, as the editor maps the pointer.
    const auto g = Geometry(static_cast<xcb_window_t>(ui.widget()));
    host->MovePointer(static_cast<int16_t>(r->dst_x + dx * g.width / 543.0),
                      static_cast<int16_t>(r->dst_y + dy * g.height / 425.0));
    free(r);
  }

  lv2host::World world;
  xcb_window_t parent = 0;
};

// The window's picture as a PNG (32-bit ZPixmap words are xRGB).
void writePNG(const std::vector<uint32_t>& pixels, int w, int h, const std::string& path) {
  std::vector<uint32_t> argb(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) argb[i] = pixels[i] | 0xff000000u;
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(argb.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

TEST_F(LV2UI, EmbedsInTheHostsWindowAtTheDesignSizeAndAtScaleTwo) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    UIOffer offer;
    if (scale != 1) offer.scale = scale;
    UIHost ui(world, parent, offer);
    ASSERT_TRUE(ui.ok()) << (ui.log.lines.empty() ? "" : ui.log.lines[0]);
    // The widget is the editor's window, a child of the host's.
    ASSERT_NE(ui.widget(), 0u);
    EXPECT_EQ(host->FirstChild(parent), ui.widget());
    const int w = static_cast<int>(543 * scale), h = static_cast<int>(425 * scale);
    const auto g = Geometry(static_cast<xcb_window_t>(ui.widget()));
    EXPECT_EQ(g.width, w);
    EXPECT_EQ(g.height, h);
    ASSERT_FALSE(ui.resizes.empty());
    EXPECT_EQ(ui.resizes.back(), std::make_pair(w, h));
    // Drawn, not blank.
    const std::vector<uint32_t> px = Pixels(ui);
    ASSERT_EQ(px.size(), static_cast<size_t>(w * h));
    int distinct = 0;
    for (size_t i = 1; i < px.size(); ++i) distinct += px[i] != px[i - 1] ? 1 : 0;
    EXPECT_GT(distinct, 10000);
    writePNG(px, w, h,
             std::string(QUARRION_LV2_SHOTS) + (scale == 1 ? "/lv2-ui.png" : "/lv2-ui@2x.png"));
    EXPECT_TRUE(ui.log.lines.empty());
  }
  // Scale changes later through the options interface.
  UIHost ui(world, parent);
  ASSERT_TRUE(ui.ok());
  EXPECT_EQ(ui.SetScale(2), 0u);
  EXPECT_EQ(Geometry(static_cast<xcb_window_t>(ui.widget())).width, 1086);
  EXPECT_EQ(ui.resizes.back(), std::make_pair(1086, 850));
}

TEST_F(LV2UI, RefusesAHostWithoutAParentWindowWithAReason) {
  UIOffer offer;
  offer.parent = false;
  UIHost ui(world, parent, offer);
  EXPECT_FALSE(ui.ok());
  ASSERT_EQ(ui.log.lines.size(), 1u);
  EXPECT_NE(ui.log.lines[0].find("ui:parent"), std::string::npos) << ui.log.lines[0];
  EXPECT_EQ(Children(), 0);
}

// Qtractor offers no ui:idleInterface feature but fetches the idle
// interface after instantiate and calls it from its own timer.
TEST_F(LV2UI, AQtractorLikeHostWithoutTheIdleFeatureGetsADrawnEditorThatFollowsItsPorts) {
  UIHost ui(world, parent, lv2host::QtractorOffer());
  ASSERT_TRUE(ui.ok()) << (ui.log.lines.empty() ? "" : ui.log.lines[0]);
  ASSERT_NE(ui.widget(), 0u);
  EXPECT_EQ(host->FirstChild(parent), ui.widget());
  const auto g = Geometry(static_cast<xcb_window_t>(ui.widget()));
  EXPECT_EQ(g.width, 543);
  EXPECT_EQ(g.height, 425);
  const std::vector<uint32_t> px = Pixels(ui);
  ASSERT_EQ(px.size(), 543u * 425u);
  int distinct = 0;
  for (size_t i = 1; i < px.size(); ++i) distinct += px[i] != px[i - 1] ? 1 : 0;
  EXPECT_GT(distinct, 10000);
  writePNG(px, 543, 425, std::string(QUARRION_LV2_SHOTS) + "/lv2-ui-qtractor.png");
  // The idle calls keep it alive and turn port events into pictures.
  ui.PortEvent(kDividePort, 95);
  EXPECT_NE(Pixels(ui), px);
  EXPECT_EQ(Idle(ui, 3), 0);
  EXPECT_TRUE(ui.log.lines.empty());
}

// suil-based hosts (jalv.gtk3) size the editor's window themselves instead
// of asking through ui:resize: the panel follows the window.
TEST_F(LV2UI, AWindowTheHostResizesItselfIsFilledAsTheUIsOwnResizeFillsIt) {
  UIHost ui(world, parent);
  ASSERT_TRUE(ui.ok());
  const auto widget = static_cast<xcb_window_t>(ui.widget());
  Pixels(ui);
  const uint32_t size[] = {900, 480};
  xcb_configure_window(host->conn(), widget, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       size);
  host->Sync();
  const std::vector<uint32_t> px = Pixels(ui);
  ASSERT_EQ(px.size(), 900u * 480u);
  writePNG(px, 900, 480, std::string(QUARRION_LV2_SHOTS) + "/lv2-ui-900x480.png");
  // The same picture as the editor gives when the host sizes it through
  // ui:resize: nothing is left black beside or below the design size.
  const xcb_window_t other = host->CreateHostWindow(1200, 700);
  UIHost sized(world, other);
  ASSERT_TRUE(sized.ok());
  ASSERT_EQ(sized.Resize(900, 480), 0);
  EXPECT_EQ(Pixels(sized), px);
  int black = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 900; ++x)
      if ((x >= 543 || y >= 425) && (px[static_cast<size_t>(y * 900 + x)] & 0xffffff) == 0) ++black;
  EXPECT_EQ(black, 0);
  sized.Close();
  xcb_destroy_window(host->conn(), other);
  // The UI asks the host for no size of its own in answer.
  EXPECT_EQ(ui.resizes.back(), std::make_pair(543, 425));
  // Its pointer follows the new size: a drag on Divide, at the place the
  // dial now has, moves Divide as at the design size.
  ui.PortEvent(kDividePort, 50);
  Idle(ui, 3);
  PointAt(ui, kDivideX + 32, kDivideY + 32);
  host->Button(1, true);
  Idle(ui, 2);
  PointAt(ui, kDivideX + 32, kDivideY + 12);
  Idle(ui, 2);
  host->Button(1, false);
  Idle(ui, 3);
  ASSERT_FALSE(ui.writes.empty());
  EXPECT_EQ(ui.writes.back().first, kDividePort);
}

TEST_F(LV2UI, ADragOnDivideWritesTheValueOfTheVST3EditorInOneTouchedGesture) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    UIOffer offer;
    if (scale != 1) offer.scale = scale;
    UIHost ui(world, parent, offer);
    ASSERT_TRUE(ui.ok());
    ui.PortEvent(kDividePort, 50);
    Idle(ui, 3);
    // Twenty design pixels up from the dial's centre; the VST 3 editor
    // sends 0.60 for that drag (editor_host_test), Divide's 60 %.
    PointAt(ui, kDivideX + 32, kDivideY + 32);
    host->Button(1, true);
    Idle(ui, 2);
    PointAt(ui, kDivideX + 32, kDivideY + 12);
    Idle(ui, 2);
    host->Button(1, false);
    Idle(ui, 3);
    ASSERT_EQ(ui.writes.size(), 1u);
    EXPECT_EQ(ui.writes[0].first, kDividePort);
    EXPECT_FLOAT_EQ(ui.writes[0].second, 60.0f);
    const std::vector<std::pair<uint32_t, bool>> touched = {{kDividePort, true},
                                                            {kDividePort, false}};
    EXPECT_EQ(ui.touches, touched);
  }
}

TEST_F(LV2UI, PortEventsMoveTheDialOnTheNextIdle) {
  UIHost ui(world, parent);
  ASSERT_TRUE(ui.ok());
  const std::vector<uint32_t> before = Pixels(ui);
  ui.PortEvent(kDividePort, 95);
  const std::vector<uint32_t> moved = Pixels(ui);
  ASSERT_EQ(moved.size(), before.size());
  // Only the Divide dial and its caption changed, and the program chooser,
  // which no longer finds the Default program in the controls: every
  // changed pixel lies in Divide's column or the chooser's box.
  int changed = 0, outside = 0;
  for (size_t i = 0; i < moved.size(); ++i) {
    if (moved[i] == before[i]) continue;
    ++changed;
    const int x = static_cast<int>(i % 543), y = static_cast<int>(i / 543);
    const bool chooser = x >= 236 && x < 366 && y >= 372 && y < 396;
    if ((x < kDivideX - 20 || x > kDivideX + 84) && !chooser) ++outside;
  }
  EXPECT_GT(changed, 100);
  EXPECT_EQ(outside, 0);
  ui.PortEvent(kDividePort, 50);
  EXPECT_EQ(Pixels(ui), before);
  // A port event writes nothing back.
  EXPECT_TRUE(ui.writes.empty());
}

TEST_F(LV2UI, TheMetersAreOutputPortsTheUIShowsFromPortEvents) {
  // The DSP writes them: 55 Hz at -6 dBFS for a fifth of a second.
  const int input = world.PortIndex("input_level"), output = world.PortIndex("output_level");
  const int reduction = world.PortIndex("gain_reduction");
  ASSERT_GE(input, 0);
  ASSERT_GE(output, 0);
  ASSERT_GE(reduction, 0);
  lv2host::URIDMap map;
  lv2host::Log log(map);
  lv2host::Features features(map, &log, 480);
  auto in = lv2host::Instance::Create(world, 48000, features.get());
  ASSERT_TRUE(in);
  std::vector<float> controls = world.Defaults();
  std::vector<float> l(480), r(480), ol(480), orr(480);
  for (uint32_t i = 4; i < controls.size(); ++i) in->Connect(i, &controls[i]);
  in->Connect(0, l.data());
  in->Connect(1, r.data());
  in->Connect(2, ol.data());
  in->Connect(3, orr.data());
  in->Activate();
  double phase = 0;
  for (int k = 0; k < 20; ++k) {
    for (uint32_t i = 0; i < 480; ++i, phase += 2 * 3.141592653589793 * 55 / 48000)
      l[i] = r[i] = static_cast<float>(0.5 * std::sin(phase));
    in->Run(480);
  }
  in->Deactivate();
  EXPECT_NEAR(controls[static_cast<size_t>(input)], -6.02, 0.05);
  EXPECT_GT(controls[static_cast<size_t>(output)], -30);
  EXPECT_GT(controls[static_cast<size_t>(reduction)], 0);

  // The UI shows what the host forwards, in the meters' corner only.
  UIHost ui(world, parent);
  ASSERT_TRUE(ui.ok());
  const std::vector<uint32_t> before = Pixels(ui);
  for (int port : {input, output, reduction})
    ui.PortEvent(static_cast<uint32_t>(port), controls[static_cast<size_t>(port)]);
  const std::vector<uint32_t> after = Pixels(ui);
  ASSERT_EQ(after.size(), before.size());
  int changed = 0, outside = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    ++changed;
    const int x = static_cast<int>(i % 543), y = static_cast<int>(i / 543);
    if (x < 446 || y < 290) ++outside;
  }
  EXPECT_GT(changed, 200);
  EXPECT_EQ(outside, 0);
  writePNG(after, 543, 425, std::string(QUARRION_LV2_SHOTS) + "/lv2-ui-meters.png");
  // Back to silence: the picture it started with.
  for (int port : {input, output}) ui.PortEvent(static_cast<uint32_t>(port), -60);
  ui.PortEvent(static_cast<uint32_t>(reduction), 0);
  EXPECT_EQ(Pixels(ui), before);
  EXPECT_TRUE(ui.writes.empty());
}

TEST_F(LV2UI, TheProgramChooserWritesAProgramsPortsAndModeItsOwn) {
  UIHost ui(world, parent);
  ASSERT_TRUE(ui.ok());
  Pixels(ui);
  // The chooser's middle: the next program, Crossover Only.
  PointAt(ui, 236 + 65, 372 + 12);
  host->Button(1, true);
  host->Button(1, false);
  Idle(ui, 3);
  std::map<uint32_t, float> last;
  for (const auto& [port, value] : ui.writes) last[port] = value;
  const int split = world.PortIndex("split_frequency"), mode = world.PortIndex("mode");
  ASSERT_TRUE(last.contains(static_cast<uint32_t>(split)));
  EXPECT_NEAR(last[static_cast<uint32_t>(split)], 1000, 1e-2);
  EXPECT_EQ(last[static_cast<uint32_t>(mode)], 0.0f);
  EXPECT_EQ(last[static_cast<uint32_t>(world.PortIndex("divider"))], 0.0f);
  // Each port written inside its own touch.
  EXPECT_EQ(ui.touches.size(), 2 * ui.writes.size());
  // The Mode selector: the middle steps on from Stereo to Mid only.
  ui.writes.clear();
  PointAt(ui, 236 + 65, 316 + 12);
  host->Button(1, true);
  host->Button(1, false);
  Idle(ui, 3);
  ASSERT_EQ(ui.writes.size(), 1u);
  EXPECT_EQ(ui.writes[0], std::make_pair(static_cast<uint32_t>(mode), 1.0f));
}

TEST_F(LV2UI, IdleAfterTheHostsWindowIsDestroyedDoesNoHarm) {
  UIHost ui(world, parent);
  ASSERT_TRUE(ui.ok());
  Idle(ui, 2);
  xcb_destroy_window(host->conn(), parent);
  host->Sync();
  int r = 0;
  for (int i = 0; i < 20 && r == 0; ++i) r = Idle(ui);
  // The UI says it is closed; further idles, port events and the cleanup are
  // harmless.
  EXPECT_EQ(r, 1);
  EXPECT_EQ(Idle(ui, 3), 1);
  ui.PortEvent(kDividePort, 70);
  ui.Close();
  parent = host->CreateHostWindow(1200, 900);
}

TEST_F(LV2UI, AHundredOpenCloseCyclesLeaveNoWindowConnectionOrGrowth) {
  auto cycle = [&] {
    UIHost ui(world, parent);
    ASSERT_TRUE(ui.ok());
    Idle(ui, 2);
    ui.PortEvent(kDividePort, 30);
    Idle(ui);
  };
  for (int i = 0; i < 5; ++i) cycle();
  host->Sync();
  const int fds = openDescriptors();
  const int sockets = serverSockets();
  malloc_trim(0);
  const size_t heap = mallinfo2().uordblks;
  for (int i = 0; i < 100; ++i) {
    cycle();
    if (HasFatalFailure()) return;
  }
  host->Sync();
  usleep(50000);
  EXPECT_EQ(Children(), 0);
  EXPECT_EQ(openDescriptors(), fds);
  EXPECT_EQ(serverSockets(), sockets);
  malloc_trim(0);
  const long long grown =
      static_cast<long long>(mallinfo2().uordblks) - static_cast<long long>(heap);
  EXPECT_LT(grown, 256 * 1024) << grown << " bytes";
}

}  // namespace
