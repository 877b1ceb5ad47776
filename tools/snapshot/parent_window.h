// The host's side of the embedding: a top-level X11 window on $DISPLAY, with
// the screen's default depth and visual, into which the editor puts its
// child window; read back with GetImage, which includes the child's pixels.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/errors/error.h"

namespace quarrion::snapshot {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

class ParentWindow {
 public:
  // Opens the connection and maps a width x height window.
  static tessel::Result<std::unique_ptr<ParentWindow>> Open(int width, int height);
  ~ParentWindow();
  ParentWindow(const ParentWindow&) = delete;
  ParentWindow& operator=(const ParentWindow&) = delete;

  xcb_window_t id() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }

  tessel::Result<void> Resize(int width, int height);
  // Reads and discards the events the server sent (the tool reacts to none).
  void Pump();
  // The whole window as RGBA, after a round trip that lets the server finish
  // what it has been asked so far.
  tessel::Result<Image> Read();

 private:
  ParentWindow() = default;
  tessel::Result<void> check(xcb_void_cookie_t cookie, const char* what);

  xcb_connection_t* conn_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
  xcb_window_t window_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace quarrion::snapshot
