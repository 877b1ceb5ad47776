// The editor as a CLAP embedded X11 GUI, under a private Xvfb, in the
// tests' own host: at scales 1 and 2 with the host's timer-support and
// posix-fd-support, and in a host that offers neither (the plug-in's helper
// thread asks for main-thread callbacks); a drag on Divide reaching the host
// as gesture begin, value and end; a resize asked of the host.
#include <cairo.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clap/support/clap_host.h"
#include "xvfb/xvfb.h"

namespace {

using claphost::Host;
using claphost::Offer;
using claphost::Plugin;

constexpr clap::id kDivide = 2;
// The Divide dial's top-left corner in design pixels; dials are 64 x 64.
constexpr int kDivideX = 236, kDivideY = 43;

class ClapGui : public xvfb::XvfbTest {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    module_ = claphost::Module::Load(claphost::ModulePath(), &error).release();
    ASSERT_NE(module_, nullptr) << error;
  }
  static void TearDownTestSuite() { delete module_; }

  void SetUp() override {
    xvfb::XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    parent = host->CreateHostWindow(1200, 900);
  }

  struct session {
    std::unique_ptr<Host> h;
    std::unique_ptr<Plugin> p;
    const clap::plugin_gui* gui = nullptr;
    int seenCallbacks = 0;
  };
  session open(Offer offer) {
    offer.gui = true;
    session s;
    s.h = std::make_unique<Host>(offer);
    s.p = Plugin::Create(*module_, *s.h);
    EXPECT_NE(s.p, nullptr);
    s.gui = s.p->Gui();
    EXPECT_NE(s.gui, nullptr);
    return s;
  }
  // Creates and embeds the editor as hosts do; the window's size.
  std::pair<uint32_t, uint32_t> embed(session& s, double scale) {
    const clap::plugin* p = s.p->P();
    EXPECT_TRUE(s.gui->is_api_supported(p, clap::kWindowAPIX11, false));
    EXPECT_TRUE(s.gui->create(p, clap::kWindowAPIX11, false));
    EXPECT_TRUE(s.gui->set_scale(p, scale));
    EXPECT_TRUE(s.gui->can_resize(p));
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(s.gui->get_size(p, &w, &h));
    clap::window win{clap::kWindowAPIX11, {}};
    win.x11 = parent;
    EXPECT_TRUE(s.gui->set_parent(p, &win));
    EXPECT_TRUE(s.gui->show(p));
    return {w, h};
  }
  // The host's main loop: its timers, its watched descriptors and the
  // callbacks asked for, with the server caught up.
  void Pump(session& s, int n = 1) {
    const clap::plugin* p = s.p->P();
    const auto* timers = s.p->Ext<clap::plugin_timer_support>(clap::kExtTimerSupport);
    const auto* fds = s.p->Ext<clap::plugin_posix_fd_support>(clap::kExtPosixFDSupport);
    for (int i = 0; i < n; ++i) {
      host->Sync();
      for (const auto& [id, period] : std::map<clap::id, uint32_t>(s.h->timers))
        timers->on_timer(p, id);
      for (int fd : std::set<int>(s.h->fds)) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 0) > 0) fds->on_fd(p, fd, clap::kPosixFDRead);
      }
      if (s.h->callbacks.load() != s.seenCallbacks) {
        s.seenCallbacks = s.h->callbacks.load();
        p->on_main_thread(p);
      }
      usleep(2000);
    }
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
  std::vector<uint32_t> Pixels(session& s, xcb_window_t w) {
    const auto g = Geometry(w);
    std::vector<uint32_t> last;
    for (int i = 0; i < 100; ++i) {
      Pump(s);
      usleep(10000);
      std::vector<uint32_t> now = host->GetImage(w, g.width, g.height);
      if (!now.empty() && now == last) break;
      last = std::move(now);
    }
    return last;
  }
  void PointAt(xcb_window_t w, double dx, double dy) {
    auto* r = xcb_translate_coordinates_reply(
        host->conn(), xcb_translate_coordinates(host->conn(), w, host->root(), 0, 0), nullptr);
    ASSERT_NE(r, nullptr);
    // Each axis by its own factor, as the editor maps the pointer.
    const auto g = Geometry(w);
    host->MovePointer(static_cast<int16_t>(r->dst_x + dx * g.width / 543.0),
                      static_cast<int16_t>(r->dst_y + dy * g.height / 425.0));
    free(r);
  }
  static void writePNG(const std::vector<uint32_t>& pixels, int w, int h, const std::string& path) {
    std::vector<uint32_t> argb(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) argb[i] = pixels[i] | 0xff000000u;
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(argb.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
  }
  static int distinct(const std::vector<uint32_t>& px) {
    int n = 0;
    for (size_t i = 1; i < px.size(); ++i) n += px[i] != px[i - 1] ? 1 : 0;
    return n;
  }
  void close(session& s) {
    s.gui->destroy(s.p->P());
    for (const std::string& v : s.h->Violations()) ADD_FAILURE() << "host call: " << v;
  }

  static claphost::Module* module_;
  xcb_window_t parent = 0;
};

claphost::Module* ClapGui::module_ = nullptr;

TEST_F(ClapGui, EmbedsAtScalesOneAndTwoOnTheHostsTimersAndDescriptors) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    session s = open({.timers = true, .fds = true});
    const auto [w, h] = embed(s, scale);
    EXPECT_EQ(w, static_cast<uint32_t>(543 * scale));
    EXPECT_EQ(h, static_cast<uint32_t>(425 * scale));
    const xcb_window_t child = host->FirstChild(parent);
    ASSERT_NE(child, 0u);
    const auto g = Geometry(child);
    EXPECT_EQ(g.width, w);
    EXPECT_EQ(g.height, h);
    // The editor ticks from the host's timer and reads its X connection
    // where the host watches it.
    EXPECT_EQ(s.h->timers.size(), 1u);
    EXPECT_EQ(s.h->fds.size(), 1u);
    const std::vector<uint32_t> px = Pixels(s, child);
    ASSERT_EQ(px.size(), static_cast<size_t>(w * h));
    EXPECT_GT(distinct(px), 10000);
    writePNG(
        px, static_cast<int>(w), static_cast<int>(h),
        std::string(QUARRION_CLAP_SHOTS) + (scale == 1 ? "/clap-gui.png" : "/clap-gui@2x.png"));
    EXPECT_TRUE(s.gui->hide(s.p->P()));
    EXPECT_TRUE(s.gui->show(s.p->P()));
    close(s);
    EXPECT_TRUE(s.h->timers.empty());
    EXPECT_TRUE(s.h->fds.empty());
    EXPECT_EQ(host->FirstChild(parent), 0u);
    EXPECT_EQ(s.h->callbacks.load(), 0);
  }
}

TEST_F(ClapGui, AHostWithoutTimersOrDescriptorsGetsMainThreadCallbacks) {
  session s = open({.timers = false, .fds = false});
  embed(s, 1);
  const xcb_window_t child = host->FirstChild(parent);
  ASSERT_NE(child, 0u);
  // The helper thread asks for callbacks at the editor's tick rate.
  for (int i = 0; i < 200 && s.h->callbacks.load() < 3; ++i) usleep(5000);
  EXPECT_GE(s.h->callbacks.load(), 3);
  const std::vector<uint32_t> px = Pixels(s, child);
  EXPECT_GT(distinct(px), 10000);
  close(s);
  // Gone with the editor: no more callbacks.
  const int after = s.h->callbacks.load();
  usleep(100000);
  EXPECT_EQ(s.h->callbacks.load(), after);
}

TEST_F(ClapGui, ADragOnDivideReachesTheHostAsGestureValueAndEnd) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    session s = open({.timers = true, .fds = true});
    embed(s, scale);
    const xcb_window_t child = host->FirstChild(parent);
    Pump(s, 3);
    // Twenty design pixels up from the dial's centre; the VST 3 editor
    // sends 0.60 for that drag (editor_host_test), Divide's 60 %.
    PointAt(child, kDivideX + 32, kDivideY + 32);
    host->Button(1, true);
    Pump(s, 2);
    PointAt(child, kDivideX + 32, kDivideY + 12);
    Pump(s, 2);
    host->Button(1, false);
    Pump(s, 3);
    EXPECT_GT(s.h->flushes.load(), 0);
    EXPECT_DOUBLE_EQ(s.p->Value(kDivide), 60);
    claphost::OutEvents out;
    s.p->Flush({}, &out);
    ASSERT_EQ(out.events.size(), 3u);
    EXPECT_EQ(out.events[0].type, clap::kEventParamGestureBegin);
    EXPECT_EQ(out.events[1].type, clap::kEventParamValue);
    EXPECT_DOUBLE_EQ(out.events[1].value, 60);
    EXPECT_EQ(out.events[2].type, clap::kEventParamGestureEnd);
    for (const claphost::Event& e : out.events) EXPECT_EQ(e.id, kDivide);
    EXPECT_EQ(out.sizes, (std::vector<uint32_t>{20, 56, 20}));
    // Nothing is sent twice.
    claphost::OutEvents again;
    s.p->Flush({}, &again);
    EXPECT_TRUE(again.events.empty());
    close(s);
  }
}

TEST_F(ClapGui, ScaleAfterEmbeddingAsksTheHostAndSizesFollowTheDesignShape) {
  session s = open({.timers = true, .fds = true});
  embed(s, 1);
  const xcb_window_t child = host->FirstChild(parent);
  const clap::plugin* p = s.p->P();
  EXPECT_TRUE(s.gui->set_scale(p, 2));
  ASSERT_FALSE(s.h->resizes.empty());
  EXPECT_EQ(s.h->resizes.back(), std::make_pair(1086u, 850u));
  EXPECT_EQ(Geometry(child).width, 1086);
  uint32_t w = 0, h = 0;
  EXPECT_TRUE(s.gui->get_size(p, &w, &h));
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(1086u, 850u));
  // A drag to any size is widened to the panel's proportions.
  w = 1000;
  h = 200;
  EXPECT_TRUE(s.gui->adjust_size(p, &w, &h));
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(1000u, 783u));
  EXPECT_TRUE(s.gui->set_size(p, w, h));
  EXPECT_EQ(Geometry(child).width, 1000);
  clap::gui_resize_hints hints{};
  EXPECT_TRUE(s.gui->get_resize_hints(p, &hints));
  EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically);
  EXPECT_TRUE(hints.preserve_aspect_ratio);
  // A host that refuses keeps the size as it was.
  s.h->acceptResize = false;
  EXPECT_FALSE(s.gui->set_scale(p, 1));
  EXPECT_EQ(Geometry(child).width, 1000);
  close(s);
}

TEST_F(ClapGui, RefusesWhatItDoesNotOffer) {
  session s = open({});
  const clap::plugin* p = s.p->P();
  EXPECT_FALSE(s.gui->is_api_supported(p, clap::kWindowAPIX11, true));
  EXPECT_FALSE(s.gui->is_api_supported(p, clap::kWindowAPIWayland, false));
  EXPECT_FALSE(s.gui->create(p, clap::kWindowAPIX11, true));
  EXPECT_FALSE(s.gui->create(p, nullptr, false));
  uint32_t w = 0, h = 0;
  EXPECT_FALSE(s.gui->get_size(p, &w, &h));  // before create
  EXPECT_FALSE(s.gui->show(p));
  const char* api = nullptr;
  bool floating = true;
  EXPECT_TRUE(s.gui->get_preferred_api(p, &api, &floating));
  EXPECT_STREQ(api, clap::kWindowAPIX11);
  EXPECT_FALSE(floating);
  ASSERT_TRUE(s.gui->create(p, clap::kWindowAPIX11, false));
  EXPECT_FALSE(s.gui->create(p, clap::kWindowAPIX11, false));  // twice
  clap::window wayland{clap::kWindowAPIWayland, {}};
  EXPECT_FALSE(s.gui->set_parent(p, &wayland));
  EXPECT_FALSE(s.gui->set_parent(p, nullptr));
  EXPECT_FALSE(s.gui->set_transient(p, &wayland));
  EXPECT_FALSE(s.gui->set_scale(p, 0));
  EXPECT_FALSE(s.gui->set_scale(p, NAN));
  close(s);
  s.gui->destroy(p);  // twice does nothing
  EXPECT_EQ(host->FirstChild(parent), 0u);
}

}  // namespace
