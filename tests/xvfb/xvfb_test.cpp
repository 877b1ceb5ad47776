/*
 * Checks the Xvfb helpers against real servers. One test sends a click through the shared server
 * and reads it back as an event; the other runs two private servers side by side, then stops one
 * under a connected client.
 */
#include "xvfb/xvfb.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

class XvfbSelf : public xvfb::XvfbTest {};

TEST_F(XvfbSelf, SharedServerIsNamedByDisplayAndTakesInput) {
  EXPECT_EQ(std::getenv("DISPLAY"), xvfb::Shared()->Display());
  xcb_window_t w = host->CreateHostWindow(50, 40, XCB_EVENT_MASK_BUTTON_PRESS);
  ASSERT_NE(w, 0u);
  host->MovePointer(30, 30);  // inside: the window sits at 10,10
  host->Button(1, true);
  host->Button(1, false);
  auto ev = host->WaitEvent(XCB_BUTTON_PRESS);
  ASSERT_TRUE(ev);
  auto* press = reinterpret_cast<xcb_button_press_event_t*>(ev.get());
  EXPECT_EQ(press->event, w);
  // Relative to the window, whose border is 0 wide: 30 - 10 = 20.
  EXPECT_EQ(press->event_x, 20);
  EXPECT_NE(host->KeycodeFor('a'), 0);
}

TEST(XvfbServer, PrivateServerStartsOnAnotherDisplayAndStops) {
  if (!xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  std::string why;
  auto first = xvfb::Server::Start({}, why);
  ASSERT_TRUE(first) << why;
  // The caller's -screen takes the place of the default 24-bit one, as the root depth below shows.
  auto second = xvfb::Server::Start({"-screen", "0", "64x64x16"}, why);
  ASSERT_TRUE(second) << why;
  EXPECT_NE(first->Display(), second->Display());
  {
    xvfb::Client c(second->Display().c_str());
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.screen()->root_depth, 16);
  }
  // Stopping the server ends the connections to it.
  xvfb::Client watcher(first->Display().c_str());
  ASSERT_TRUE(watcher.ok());
  first.reset();
  // The reply is null, which free accepts; the attempt makes xcb notice the closed socket and
  // record the error.
  free(xcb_get_input_focus_reply(watcher.conn(), xcb_get_input_focus(watcher.conn()), nullptr));
  EXPECT_TRUE(xcb_connection_has_error(watcher.conn()));
}

}  // namespace
