/*
 * Embeds the plug-in's editor in an X11 window of the host and serves what the editor asks for:
 * resizes, timers, descriptor watches and the dirty mark. Create builds the view with callbacks
 * bound to this object, SetParent attaches it, and Destroy takes it down and then drops the timers
 * and watches left over. Timers and watches sit in two lists keyed from one counter, and the stop
 * functions handed to the editor find their entry by key. Where the host registers no timer, a
 * helper thread only requests callbacks, and OnMainThread runs the ticks that are due.
 */
#include "framework/clap/gui.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "framework/clap/instance.h"

namespace tessel::clap {

namespace {

bool isX11(const char* api) {
  return api != nullptr && std::strcmp(api, ::clap::kWindowAPIX11) == 0;
}

}  // namespace

// self_ is nulled after Destroy, so stop functions that the editor calls while its view goes down
// still reach their entries.
Gui::~Gui() {
  Destroy();
  *self_ = nullptr;
}

bool Gui::IsAPISupported(const char* api, bool floating) const {
  return !floating && isX11(api) && in_.HasEditor();
}

bool Gui::PreferredAPI(const char** api, bool* floating) const {
  if (!in_.HasEditor()) return false;
  if (api != nullptr) *api = ::clap::kWindowAPIX11;
  if (floating != nullptr) *floating = false;
  return true;
}

// Refuses a second view until Destroy has dropped the first. view_ is set only after the platform
// and size checks, so a call that fails leaves it empty.
bool Gui::Create(const char* api, bool floating) {
  if (view_ || floating || !isX11(api)) return false;
  plugin::EditorProvider* provider = in_.Caps().Editor;
  if (provider == nullptr) return false;
  plugin::EditorContext ctx;
  ctx.Parameters = plugin::EditorParameters(static_cast<plugin::EditorEditSink*>(&in_));
  // A resize asked for while CreateEditor still runs is turned down by requestResize, because
  // view_ is set only further down.
  ctx.resize = [this](plugin::EditorSize s) { return requestResize(s); };
  ctx.startTimer = [this](std::chrono::nanoseconds interval, std::function<void()> tick) {
    return startTimer(interval, std::move(tick));
  };
  ctx.watchDescriptor = [this](int fd, std::function<void()> ready) {
    return watch(fd, std::move(ready));
  };
  ctx.markDirty = [this] {
    in_.Host().MarkDirty();
    return Error();
  };
  std::unique_ptr<plugin::EditorView> view = provider->CreateEditor(ctx);
  if (!view || !view->SupportsPlatform(plugin::kEditorPlatformX11)) return false;
  size_ = view->InitialSize();
  if (size_.Width < 1 || size_.Height < 1) return false;
  view_ = std::move(view);
  attached_ = false;
  visible_ = false;
  return true;
}

// The view goes first: stop functions it calls on its way out find the lists intact, and the loops
// below unregister only what it left behind. With no view the rest still runs, as the destructor
// needs.
void Gui::Destroy() {
  if (view_) {
    if (attached_) view_->Remove();
    view_.reset();
  }
  attached_ = false;
  visible_ = false;
  // Timers with an invalid host ID belong to the helper thread, so the host has nothing to
  // unregister for them.
  for (const timer& t : timers_)
    if (t.hostID != ::clap::kInvalidID) in_.Host().UnregisterTimer(t.hostID);
  timers_.clear();
  for (const watched& w : fds_) in_.Host().UnregisterDescriptor(w.fd);
  fds_.clear();
  stopHelper();
}

bool Gui::SetScale(double scale) {
  auto* s = dynamic_cast<plugin::ScalableEditor*>(view_.get());
  if (s == nullptr || !std::isfinite(scale)) return false;
  // An Error converts to true when it holds a failure, so a set error means the scale was refused.
  if (s->SetScaleFactor(static_cast<float>(scale))) return false;
  // The scale may change the size the view wants. Once attached, size_ changes only through a
  // resize.
  if (!attached_) size_ = view_->InitialSize();
  return true;
}

bool Gui::Size(uint32_t* width, uint32_t* height) const {
  if (!view_ || width == nullptr || height == nullptr) return false;
  // Before the view is attached it is asked afresh; afterwards size_ holds the last size it took.
  const plugin::EditorSize s = attached_ ? size_ : view_->InitialSize();
  *width = static_cast<uint32_t>(s.Width);
  *height = static_cast<uint32_t>(s.Height);
  return true;
}

bool Gui::CanResize() const {
  return dynamic_cast<plugin::ResizableEditor*>(view_.get()) != nullptr;
}

bool Gui::ResizeHints(::clap::gui_resize_hints* hints) const {
  auto* r = dynamic_cast<plugin::ResizableEditor*>(view_.get());
  if (r == nullptr || hints == nullptr) return false;
  // The editor keeps its proportions: those of the size it settles on.
  const plugin::EditorSize s = r->ConstrainSize(size_);
  // Reduces the size to its smallest ratio: 900 by 600 has the divisor 300 and gives 3 to 2. Only
  // when both sides are zero is the divisor 0, and then no ratio is announced.
  const int32_t g = std::gcd(s.Width, s.Height);
  hints->can_resize_horizontally = true;
  hints->can_resize_vertically = true;
  hints->preserve_aspect_ratio = g > 0;
  hints->aspect_ratio_width = g > 0 ? static_cast<uint32_t>(s.Width / g) : 0;
  hints->aspect_ratio_height = g > 0 ? static_cast<uint32_t>(s.Height / g) : 0;
  return true;
}

bool Gui::AdjustSize(uint32_t* width, uint32_t* height) const {
  auto* r = dynamic_cast<plugin::ResizableEditor*>(view_.get());
  if (r == nullptr || width == nullptr || height == nullptr) return false;
  // Clamping before the cast keeps a huge width from turning into a negative int32_t; the limit is
  // the one SetSize enforces.
  const auto side = [](uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, 32767)); };
  const plugin::EditorSize s = r->ConstrainSize({side(*width), side(*height)});
  if (s.Width < 1 || s.Height < 1) return false;
  *width = static_cast<uint32_t>(s.Width);
  *height = static_cast<uint32_t>(s.Height);
  return true;
}

bool Gui::SetSize(uint32_t width, uint32_t height) {
  if (!view_ || width < 1 || height < 1 || width > 32767 || height > 32767) return false;
  const plugin::EditorSize s{static_cast<int32_t>(width), static_cast<int32_t>(height)};
  // An editor of fixed size still accepts its current size, so a host that merely repeats it gets
  // true.
  if (!CanResize() && (s.Width != size_.Width || s.Height != size_.Height)) return false;
  if (view_->Resize(s)) return false;
  size_ = s;
  return true;
}

bool Gui::SetParent(const ::clap::window* window) {
  if (!view_ || attached_ || window == nullptr || !isX11(window->api) || window->x11 == 0)
    return false;
  size_ = view_->InitialSize();
  // The view may ask for a resize from inside Attach; this flag makes requestResize apply it
  // directly without asking the host. It is cleared before the error check, so a failed attach
  // doesn't leave it set.
  attaching_ = true;
  Error err = view_->Attach(plugin::kEditorPlatformX11, static_cast<uintptr_t>(window->x11));
  attaching_ = false;
  if (err) {
    in_.Host().Log(::clap::kLogError, in_.Name() + ": attach editor: " + err.Message());
    return false;
  }
  attached_ = true;
  return true;
}

// The editor's window is a child of the host's: it shows and hides with it.
bool Gui::Show() {
  if (!view_) return false;
  visible_ = true;
  return true;
}

bool Gui::Hide() {
  if (!view_) return false;
  visible_ = false;
  return true;
}

// The answer depends on the stage: without a view it fails, before attaching it only records the
// size, and during Attach it resizes the view alone. Once attached, the host must agree first.
Error Gui::requestResize(plugin::EditorSize size) {
  if (size.Width < 1 || size.Height < 1) return ErrInvalidArgument();
  if (!view_) return ErrNotImplemented();
  if (!attached_ && !attaching_) {
    size_ = size;
    return Error();
  }
  // While it embeds, the editor takes the size it reported to get_size:
  // the host knows it already.
  if (attaching_) {
    if (Error err = view_->Resize(size)) return err;
    size_ = size;
    return Error();
  }
  // Accepted, the host calls no set_size: the editor takes the size now.
  if (!in_.Host().RequestResize(static_cast<uint32_t>(size.Width),
                                static_cast<uint32_t>(size.Height)))
    return Error::New("host refused editor size");
  if (Error err = view_->Resize(size)) return err;
  size_ = size;
  return Error();
}

Result<plugin::StopTimer> Gui::startTimer(std::chrono::nanoseconds interval,
                                          std::function<void()> tick) {
  if (!tick) return Fail(ErrInvalidArgument());
  // Intervals under a millisecond, zero and negative ones included, are raised to one millisecond.
  interval = std::max(interval, std::chrono::nanoseconds(std::chrono::milliseconds(1)));
  timer t;
  t.key = nextKey_++;
  t.interval = interval;
  // Shared, so that a tick which stops its own timer doesn't destroy the function it is running
  // in.
  t.tick = std::make_shared<std::function<void()>>(std::move(tick));
  // The cast drops fractions: 16.7 ms is registered as 16 ms.
  const auto ms = static_cast<uint32_t>(std::max<int64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(interval).count(), 1));
  ::clap::id id = ::clap::kInvalidID;
  // The helper thread serves both a host without timer support and one that refuses this timer.
  if (in_.Host().RegisterTimer(ms, &id) && id != ::clap::kInvalidID) {
    t.hostID = id;
  } else {
    t.due = std::chrono::steady_clock::now() + interval;
    std::unique_lock lock(helperMu_);
    if (!helper_.joinable()) {
      // An earlier stopHelper leaves the flag true, and a new thread would quit at once without
      // this reset.
      helperStop_ = false;
      helperPeriod_ = interval;
      helper_ = std::thread([this] {
        std::unique_lock l(helperMu_);
        while (!helperStop_) {
          // A shorter period set meanwhile counts from the next wait on. Waking early does no
          // harm, since OnMainThread checks each due time itself.
          helperWake_.wait_for(l, helperPeriod_);
          if (helperStop_) break;
          // Not under the lock: a host may take its own locks in there.
          l.unlock();
          in_.Host().RequestCallback();
          l.lock();
        }
      });
    } else {
      helperPeriod_ = std::min(helperPeriod_, interval);
    }
  }
  timers_.push_back(std::move(t));
  const uint64_t key = timers_.back().key;
  std::weak_ptr<Gui*> weak = self_;
  // A second call finds no entry under the key and does nothing. The weak pointer covers a call
  // made after this object is gone.
  return plugin::StopTimer([weak, key] {
    std::shared_ptr<Gui*> s = weak.lock();
    if (!s || *s == nullptr) return;
    Gui& g = **s;
    auto it = std::find_if(g.timers_.begin(), g.timers_.end(),
                           [key](const timer& t) { return t.key == key; });
    if (it == g.timers_.end()) return;
    if (it->hostID != ::clap::kInvalidID) g.in_.Host().UnregisterTimer(it->hostID);
    g.timers_.erase(it);
    // The thread ends with the last timer that needs it.
    if (std::none_of(g.timers_.begin(), g.timers_.end(),
                     [](const timer& t) { return t.hostID == ::clap::kInvalidID; }))
      g.stopHelper();
  });
}

Result<plugin::StopTimer> Gui::watch(int fd, std::function<void()> ready) {
  if (!ready || fd < 0) return Fail(ErrInvalidArgument());
  // Watches have no fallback thread: a refusal is reported to the editor, and no entry is made.
  if (!in_.Host().HasDescriptors() || !in_.Host().RegisterDescriptor(fd, ::clap::kPosixFDRead))
    return Fail(ErrNotImplemented());
  const uint64_t key = nextKey_++;
  fds_.push_back({key, fd, std::make_shared<std::function<void()>>(std::move(ready))});
  std::weak_ptr<Gui*> weak = self_;
  return plugin::StopTimer([weak, key] {
    std::shared_ptr<Gui*> s = weak.lock();
    if (!s || *s == nullptr) return;
    Gui& g = **s;
    auto it = std::find_if(g.fds_.begin(), g.fds_.end(),
                           [key](const watched& w) { return w.key == key; });
    if (it == g.fds_.end()) return;
    g.in_.Host().UnregisterDescriptor(it->fd);
    g.fds_.erase(it);
  });
}

void Gui::stopHelper() {
  {
    // Setting the flag under the lock keeps the thread from missing it between its check and its
    // wait. The lock is released before the join, because the thread needs it to leave the wait.
    std::lock_guard lock(helperMu_);
    helperStop_ = true;
  }
  helperWake_.notify_all();
  if (helper_.joinable()) helper_.join();
}

void Gui::OnTimer(::clap::id id) {
  if (id == ::clap::kInvalidID) return;
  // A tick may stop timers (its own too) or start new ones.
  std::shared_ptr<std::function<void()>> tick;
  for (const timer& t : timers_)
    if (t.hostID == id) tick = t.tick;
  if (tick) (*tick)();
}

void Gui::OnFD(int fd, uint32_t) {
  std::shared_ptr<std::function<void()>> ready;
  for (const watched& w : fds_)
    if (w.fd == fd) ready = w.ready;
  if (ready) (*ready)();
}

void Gui::OnMainThread() {
  const auto now = std::chrono::steady_clock::now();
  // Ticks may add or remove timers, so the due keys are gathered first and each is looked up again
  // before it runs.
  std::vector<uint64_t> due;
  for (const timer& t : timers_)
    if (t.hostID == ::clap::kInvalidID && t.due <= now) due.push_back(t.key);
  for (uint64_t key : due) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [key](const timer& t) { return t.key == key; });
    if (it == timers_.end()) continue;
    // Counted from now rather than from the old due time: a 20 ms timer served 50 ms late ticks
    // once, not several times to catch up.
    it->due = now + it->interval;
    std::shared_ptr<std::function<void()>> tick = it->tick;
    (*tick)();
  }
}

}  // namespace tessel::clap
