/*
 * Owns one X connection and one top-level window that an editor can embed into. Open connects,
 * picks the default screen, then creates and maps the window; Resize changes it, Pump drains
 * events, and Read fetches the pixels and converts them with ToRGBA. Requests whose outcome
 * matters go through check, which waits for the server's answer. The stored width and height
 * follow successful requests, because Read asks for exactly that area.
 */
#include "snapshot/parent_window.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/ui/native/x11_connection_error.h"
#include "snapshot/pixels.h"

namespace quarrion::snapshot {

using tessel::Error;
using tessel::Fail;

namespace {

constexpr int kMaxSide = 32767;  // X11 sizes are 16-bit

std::string displayName() {
  const char* d = std::getenv("DISPLAY");
  return d != nullptr ? std::string("\"").append(d).append("\"") : "(DISPLAY is not set)";
}

Error xError(const char* what, const xcb_generic_error_t* e) {
  return Error::New(std::string(what) + ": X error " + std::to_string(e->error_code) +
                    " (request " + std::to_string(e->major_code) + ")");
}

}  // namespace

tessel::Result<std::unique_ptr<ParentWindow>> ParentWindow::Open(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    return Fail(Error::New("a window of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels is beyond X11's sizes"));
  }
  // From here on each early return destroys w, whose destructor undoes as much as has been set up.
  std::unique_ptr<ParentWindow> w(new ParentWindow());
  int screenNumber = 0;
  w->conn_ = xcb_connect(nullptr, &screenNumber);
  // xcb_connect returns a connection object even on failure, so the error is asked for here rather
  // than by a null test.
  if (const int err = xcb_connection_has_error(w->conn_)) {
    return Fail(Error::New("connect to the X display " + displayName() + ": " +
                           tessel::native::ConnectionErrorText(err)));
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(w->conn_));
  // The preferred screen comes as an index, while xcb offers only an iterator: step that many
  // times, stopping if the list runs out.
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0)
    return Fail(Error::New("the X display has no screen " + std::to_string(screenNumber)));
  w->screen_ = it.data;

  w->window_ = xcb_generate_id(w->conn_);
  const uint32_t values[] = {w->screen_->black_pixel,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  auto created = w->check(
      xcb_create_window_checked(w->conn_, XCB_COPY_FROM_PARENT, w->window_, w->screen_->root, 0, 0,
                                static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                                XCB_WINDOW_CLASS_INPUT_OUTPUT, w->screen_->root_visual,
                                XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values),
      "create the parent window");
  if (!created) {
    // The id was generated on the client's side and names no window now; zero keeps the destructor
    // from destroying it.
    w->window_ = 0;
    return Fail(created.error());
  }
  const char title[] = "quarrion-snapshot";
  // Sent unchecked, so a failed title does not fail Open. The size leaves out the terminating NUL.
  xcb_change_property(w->conn_, XCB_PROP_MODE_REPLACE, w->window_, XCB_ATOM_WM_NAME,
                      XCB_ATOM_STRING, 8, sizeof title - 1, title);
  if (auto mapped = w->check(xcb_map_window_checked(w->conn_, w->window_), "map the parent window");
      !mapped) {
    return Fail(mapped.error());
  }
  w->width_ = width;
  w->height_ = height;
  return w;
}

ParentWindow::~ParentWindow() {
  if (conn_ == nullptr) return;
  if (window_ != 0 && !xcb_connection_has_error(conn_)) {
    xcb_destroy_window(conn_, window_);
    xcb_flush(conn_);
  }
  xcb_disconnect(conn_);
}

tessel::Result<void> ParentWindow::check(xcb_void_cookie_t cookie, const char* what) {
  // Waits for the server and returns null both on success and when the connection broke, hence the
  // second test below. The error belongs to the caller and is freed once its text is built.
  xcb_generic_error_t* e = xcb_request_check(conn_, cookie);
  if (e != nullptr) {
    Error err = xError(what, e);
    std::free(e);
    return Fail(err);
  }
  if (const int err = xcb_connection_has_error(conn_)) {
    return Fail(Error::New(std::string(what) + ": the X connection failed: " +
                           tessel::native::ConnectionErrorText(err)));
  }
  return {};
}

tessel::Result<void> ParentWindow::Resize(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    return Fail(Error::New("resize the parent window to " + std::to_string(width) + "x" +
                           std::to_string(height) + ": beyond X11's sizes"));
  }
  const uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  auto r = check(xcb_configure_window_checked(
                     conn_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values),
                 "resize the parent window");
  if (!r) return r;
  // Updated only after the server accepted the change, so a failed resize leaves the old size in
  // place for Read.
  width_ = width;
  height_ = height;
  return {};
}

void ParentWindow::Pump() {
  while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) std::free(e);
}

tessel::Result<Image> ParentWindow::Read() {
  const char* what = "read the window back";
  xcb_generic_error_t* e = nullptr;
  // Exactly one of three things comes back: a reply, an X error in e, or neither when the
  // connection failed.
  xcb_get_image_reply_t* reply = xcb_get_image_reply(
      conn_,
      xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, static_cast<uint16_t>(width_),
                    static_cast<uint16_t>(height_), ~0u),
      &e);
  if (reply == nullptr) {
    Error err = e != nullptr ? xError(what, e)
                             : Error::New(std::string(what) + ": the X connection failed");
    std::free(e);
    return Fail(err);
  }
  const xcb_setup_t* setup = xcb_get_setup(conn_);
  PixelFormat f;
  f.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  bool formatFound = false, visualFound = false;
  // The reply gives only depth and visual. Bits per pixel and row padding are looked up by depth,
  // since storage can be wider than the depth: 24-bit pixels commonly take 32 bits.
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == reply->depth) {
      f.bitsPerPixel = it.data->bits_per_pixel;
      f.scanlinePad = it.data->scanline_pad;
      formatFound = true;
    }
  }
  // The colour masks belong to the visual, so they are searched for by its id among the screen's
  // depths.
  for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem > 0 && !visualFound;
       xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == reply->visual) {
        f.redMask = v.data->red_mask;
        f.greenMask = v.data->green_mask;
        f.blueMask = v.data->blue_mask;
        visualFound = true;
        break;
      }
    }
  }
  Image image{width_, height_, {}};
  tessel::Result<std::vector<uint8_t>> rgba =
      !formatFound || !visualFound
          ? tessel::Result<std::vector<uint8_t>>(
                Fail(Error::New("no pixel format for depth " + std::to_string(reply->depth))))
          : ToRGBA(
                f,
                {xcb_get_image_data(reply), static_cast<size_t>(xcb_get_image_data_length(reply))},
                width_, height_);
  // ToRGBA reads straight from the reply's memory, so the reply is freed only after the
  // conversion.
  std::free(reply);
  if (!rgba) return Fail(Error::Wrap(what, rgba.error()));
  image.rgba = std::move(*rgba);
  return image;
}

}  // namespace quarrion::snapshot
