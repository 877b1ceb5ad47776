/*
 * Runs a plug-in's editor inside a window of an LV2 host, on a processor of its own that holds the
 * parameter values the editor shows. Create reads the host's features, builds the processor, its
 * port layout and the editor, and attaches the editor to the host's parent window. From then on
 * values flow both ways through the layout: PortEvent brings the host's port values into the
 * parameters, and PerformEdit sends the editor's changes to the host's write function. The editor
 * has no event loop here: its timers run only when the host calls Idle.
 */
#include "framework/lv2/ui.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/param/parameter.h"
#include "framework/plugin/processor.h"

namespace tessel::lv2 {

namespace {

// The children of an X window, bottom to top; empty when the server cannot
// be reached or the window is gone.
std::vector<uint32_t> childrenOf(xcb_connection_t* c, uintptr_t parent) {
  std::vector<uint32_t> out;
  if (c == nullptr) return out;
  xcb_query_tree_reply_t* r =
      xcb_query_tree_reply(c, xcb_query_tree(c, static_cast<xcb_window_t>(parent)), nullptr);
  if (r == nullptr) return out;
  const xcb_window_t* w = xcb_query_tree_children(r);
  out.assign(w, w + xcb_query_tree_children_length(r));
  // xcb allocates replies with malloc and leaves them to the caller, so the IDs are copied out
  // first.
  std::free(r);
  return out;
}

}  // namespace

Result<std::unique_ptr<UI>> UI::Create(const plugin::Plugin& plugin, LV2UI_Write_Function write,
                                       LV2UI_Controller controller, const HostFeatures& features) {
  if (write == nullptr) return Fail(Error::New("no write function"));
  if (!features.Has(LV2_UI__parent) || features.Data(LV2_UI__parent) == nullptr)
    return Fail(Error::New("host offers no parent window (ui:parent)"));

  std::unique_ptr<UI> ui(new UI());
  ui->write_ = write;
  ui->controller_ = controller;
  ui->map_ = features.Map();
  ui->log_ = features.Log();
  ui->name_ = plugin.GetInfo().Name;
  // The data of ui:parent is the window ID itself, carried in the pointer, and must not be
  // dereferenced.
  ui->parent_ = reinterpret_cast<uintptr_t>(features.Data(LV2_UI__parent));
  if (auto* r = static_cast<LV2UI_Resize*>(features.Data(LV2_UI__resize)); r && r->ui_resize)
    ui->hostResize_ = *r;
  if (auto* t = static_cast<LV2UI_Touch*>(features.Data(LV2_UI__touch)); t && t->touch)
    ui->touch_ = *t;

  ui->processor_ = plugin.CreateProcessor();
  if (!ui->processor_) return Fail(Error::New("no processor"));
  // Null when the processor doesn't implement the interface; PortEvent and PerformEdit then only
  // set the parameter.
  ui->changed_ = dynamic_cast<plugin::ControllerParameterProcessor*>(ui->processor_.get());
  Result<PortLayout> layout = LayoutOf(*ui->processor_);
  if (!layout) return Fail(Wrap("ports", layout.error()));
  // The control ports point at parameters of processor_, so the layout is usable only as long as
  // that processor lives.
  ui->layout_ = std::move(*layout);
  auto* provider = dynamic_cast<plugin::EditorProvider*>(ui->processor_.get());
  if (provider == nullptr) return Fail(Error::New("no editor"));

  // The callbacks keep this raw pointer. It stays valid when the unique_ptr is moved to the
  // caller, since the object itself doesn't move.
  UI* self = ui.get();
  plugin::EditorContext ctx;
  ctx.Parameters = plugin::EditorParameters(static_cast<plugin::EditorEditSink*>(self));
  ctx.resize = [self](plugin::EditorSize s) { return self->requestResize(s); };
  ctx.startTimer = [self](std::chrono::nanoseconds interval, std::function<void()> tick) {
    return self->startTimer(interval, std::move(tick));
  };
  // The host tracks the ports itself: nothing to mark.
  ctx.markDirty = [] { return Error(); };
  ui->view_ = provider->CreateEditor(ctx);
  if (!ui->view_) return Fail(Error::New("no editor"));
  if (!ui->view_->SupportsPlatform(plugin::kEditorPlatformX11))
    return Fail(Error::New("editor does not support X11 embedding"));

  if (std::optional<double> f = features.FloatOption(LV2_UI__scaleFactor)) {
    if (auto* s = dynamic_cast<plugin::ScalableEditor*>(ui->view_.get()))
      s->SetScaleFactor(static_cast<float>(*f));
  }

  // The editor opens its own window inside the parent; the host is told
  // which one it is by the child that appeared.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // xcb_connect reports failure through a connection in an error state, which still has to be
  // released. Without a connection the editor is attached all the same; only its window can't be
  // found.
  if (c != nullptr && xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    c = nullptr;
  }
  const std::vector<uint32_t> before = childrenOf(c, ui->parent_);
  Error err = ui->view_->Attach(plugin::kEditorPlatformX11, ui->parent_);
  if (!err) {
    ui->attached_ = true;
    for (uint32_t w : childrenOf(c, ui->parent_)) {
      // With children {7} before and {7, 9} after, 9 is the editor's window. If several are new,
      // the topmost wins, as the list runs from bottom to top.
      if (std::find(before.begin(), before.end(), w) == before.end()) ui->widget_ = w;
    }
  }
  if (c != nullptr) xcb_disconnect(c);
  if (err) {
    // Dropped here so that the destructor doesn't call Remove on a view that was never attached.
    ui->view_.reset();
    return Fail(Wrap("attach editor", err));
  }
  const plugin::EditorSize size = ui->view_->InitialSize();
  if (ui->hostResize_.ui_resize != nullptr)
    ui->hostResize_.ui_resize(ui->hostResize_.handle, size.Width, size.Height);
  return ui;
}

UI::~UI() {
  // The timers are cleared last: a view that stops its timer while it is being removed still
  // reaches timers_ through the stop function.
  if (view_) {
    view_->Remove();
    view_.reset();
  }
  timers_.clear();
}

void UI::PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  // Format 0 is LV2's plain float. Events for ports that are not controls, such as audio or
  // latency, end at the lookup below.
  if (format != 0 || size != sizeof(float)) return;
  const ControlPort* c = layout_.ForIndex(port);
  if (c == nullptr) return;
  float v;
  std::memcpy(&v, buffer, sizeof v);
  // The current value is passed along so that a NaN from the host leaves the parameter where it
  // is.
  const double n = NormalizedOf(*c, v, c->param->GetNormalized());
  c->param->SetNormalized(n);
  if (changed_ != nullptr) changed_->ControllerParameterChanged(c->paramID, n);
}

int UI::Idle() {
  if (!view_) return 1;
  // A tick may stop timers (its own too) or start new ones: run the ones
  // there were, each only while it is still registered.
  const std::vector<timer> now = timers_;
  for (const timer& t : now) {
    const bool live =
        std::any_of(timers_.begin(), timers_.end(), [&](const timer& x) { return x.id == t.id; });
    if (live) (*t.tick)();
  }
  // The editor stops its timer only when it goes (its window destroyed,
  // with the host's parent): the UI is closed then.
  return attached_ && hadTimer_ && timers_.empty() ? 1 : 0;
}

int UI::HostResize(int width, int height) {
  if (!view_) return 1;
  return view_->Resize({width, height}) ? 1 : 0;
}

uint32_t UI::SetOptions(const LV2_Options_Option* options) {
  std::optional<double> f = FloatOption(map_, options, LV2_UI__scaleFactor);
  if (!f) return LV2_OPTIONS_ERR_BAD_KEY;
  auto* s = dynamic_cast<plugin::ScalableEditor*>(view_.get());
  if (s == nullptr) return LV2_OPTIONS_ERR_BAD_KEY;
  return s->SetScaleFactor(static_cast<float>(*f)) ? LV2_OPTIONS_ERR_BAD_VALUE
                                                   : LV2_OPTIONS_SUCCESS;
}

Error UI::requestResize(plugin::EditorSize size) {
  if (size.Width <= 0 || size.Height <= 0) return ErrInvalidArgument();
  // The host only learns the size; the window is the editor's to resize.
  if (hostResize_.ui_resize != nullptr &&
      hostResize_.ui_resize(hostResize_.handle, size.Width, size.Height) != 0)
    log_.Error(name_, "host refused editor size");
  if (!view_) return ErrNotImplemented();
  return view_->Resize(size);
}

Result<plugin::StopTimer> UI::startTimer(std::chrono::nanoseconds, std::function<void()> tick) {
  if (!tick) return Fail(ErrInvalidArgument());
  // IDs are not reused, so stopping a timer twice removes nothing else. The interval is ignored:
  // each tick runs once per Idle call. The stop function holds this UI's address and must not be
  // called after the UI is gone.
  const uint64_t id = nextTimer_++;
  timers_.push_back({id, std::make_shared<std::function<void()>>(std::move(tick))});
  hadTimer_ = true;
  return plugin::StopTimer(
      [this, id] { std::erase_if(timers_, [id](const timer& t) { return t.id == id; }); });
}

Error UI::BeginEdit(uint32_t id) {
  const ControlPort* c = layout_.ForParam(id);
  if (c == nullptr) return ErrInvalidArgument();
  // The host knows ports, not parameter IDs, so the port index is sent. Without the touch feature
  // the call still succeeds.
  if (touch_.touch != nullptr) touch_.touch(touch_.handle, c->index, true);
  return Error();
}

Error UI::PerformEdit(uint32_t id, double normalized) {
  const ControlPort* c = layout_.ForParam(id);
  if (c == nullptr || !std::isfinite(normalized)) return ErrInvalidArgument();
  // Values out of range are limited, so 1.2 becomes 1, while NaN and infinities were rejected
  // above. The editor's own parameter is set before the host is told.
  const double v = std::clamp(normalized, 0.0, 1.0);
  c->param->SetNormalized(v);
  if (changed_ != nullptr) changed_->ControllerParameterChanged(id, v);
  const float value = PortValue(*c, v);
  write_(controller_, c->index, sizeof value, 0, &value);
  return Error();
}

Error UI::EndEdit(uint32_t id) {
  const ControlPort* c = layout_.ForParam(id);
  if (c == nullptr) return ErrInvalidArgument();
  // Ends the touch that BeginEdit started on the same port.
  if (touch_.touch != nullptr) touch_.touch(touch_.handle, c->index, false);
  return Error();
}

}  // namespace tessel::lv2
