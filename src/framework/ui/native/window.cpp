/*
 * Window is a thin gate in front of a Backend: it checks sizes and the closed state, then forwards
 * the call. Open validates the request, creates the Window, lets x11Window::open build the backend
 * for it and joins the two. After Close, the forwarding methods no longer reach the backend and
 * answer with ErrClosed, false, zero, -1 or nothing. The destructor goes through Close as well.
 */
#include <limits>

#include "framework/ui/native/native.h"
#include "framework/ui/native/x11_window.h"

namespace tessel::native {
namespace {

// X11 sizes are 16-bit; the protocol's coordinates stop at 32767.
constexpr int32_t kMaxSide = 32767;

bool ValidSize(Size s) {
  return s.Width > 0 && s.Height > 0 && s.Width <= kMaxSide && s.Height <= kMaxSide;
}

}  // namespace

const Error& ErrUnsupported() {
  // The object is created on first use and never deleted, so the reference stays valid even while
  // other statics are destroyed at exit.
  static const Error& e = *new Error(Error::Sentinel("native: unsupported"));
  return e;
}
const Error& ErrParentGone() {
  static const Error& e = *new Error(Error::Sentinel("native: parent window is gone"));
  return e;
}
const Error& ErrClosed() {
  static const Error& e = *new Error(Error::Sentinel("native: window closed"));
  return e;
}

Result<std::unique_ptr<Window>> Open(std::string_view platform, uintptr_t parent, Options options) {
  // The upper bound matters because the parent is narrowed to 32 bits below; a larger value would
  // silently name a different window.
  if (parent == 0 || parent > std::numeric_limits<uint32_t>::max() || !ValidSize(options.Size))
    return Fail(Error::New("native: invalid parent or size"));
  if (platform != "X11EmbedWindowID" || options.X11Passive) return Fail(ErrUnsupported());
  // The Window must exist first, since the backend is opened with a pointer to it. If opening
  // fails, `w` is destroyed with no backend, which is why Close tests for null.
  std::unique_ptr<Window> w(new Window);
  w->handler_ = std::move(options.Handler);
  auto backend = x11Window::open(w.get(), static_cast<uint32_t>(parent), options);
  if (!backend) return Fail(backend.error());
  w->backend_ = std::move(*backend);
  return w;
}

Window::~Window() { Close(); }

Error Window::Resize(Size size) {
  if (closed_) return ErrClosed();
  if (!ValidSize(size)) return Error::New("native: invalid size");
  return backend_->resize(size);
}

void Window::Close() {
  if (closed_) return;
  // Set before the backend closes, so calls made on this window meanwhile are already refused and
  // a second Close returns at once.
  closed_ = true;
  if (backend_) backend_->close();
}

bool Window::Alive() { return !closed_ && backend_->alive(); }

bool Window::Capture() { return !closed_ && backend_->capture(); }

void Window::ReleaseCapture() {
  if (!closed_) backend_->releaseCapture();
}

void Window::Focus() {
  if (!closed_) backend_->focus();
}

void Window::TakeFocus() {
  if (!closed_) backend_->takeFocus();
}

void Window::ReturnFocus() {
  if (!closed_) backend_->returnFocus();
}

uint32_t Window::RawModifiers() { return closed_ ? 0 : backend_->pointer().State; }

PointerState Window::Pointer() { return closed_ ? PointerState{} : backend_->pointer(); }

Error Window::PresentRect(const Image& image, Rect rect) {
  if (closed_) return ErrClosed();
  // The span refers to the parameter itself and is valid only during this call.
  return backend_->present(image, std::span<const Rect>(&rect, 1));
}

Error Window::PresentRects(const Image& image, std::span<const Rect> rects) {
  if (closed_) return ErrClosed();
  return backend_->present(image, rects);
}

int Window::Pump(int limit) { return closed_ ? 0 : backend_->pump(limit); }

int Window::Descriptor() { return closed_ ? -1 : backend_->descriptor(); }

void Window::SetInput(InputMask mask) {
  if (!closed_) backend_->setInput(mask);
}

}  // namespace tessel::native
