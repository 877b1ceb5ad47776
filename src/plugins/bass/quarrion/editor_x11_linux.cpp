#include "plugins/bass/quarrion/editor_x11_linux.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "plugins/bass/quarrion/editor_captions.h"

namespace quarrion::bass {

using tessel::Error;
using tessel::plugin::EditorSize;

namespace {

constexpr std::string_view kPlatform = "X11EmbedWindowID";
constexpr std::chrono::milliseconds kTickInterval{30};

// X11 window sides stop at 32767.
constexpr int32_t kMaxSide = 32767;
constexpr double kMinScale = 0.5, kMaxScale = 8;

bool sameSize(EditorSize a, EditorSize b) { return a.Width == b.Width && a.Height == b.Height; }

EditorSize scaled(double f) {
  return {static_cast<int32_t>(std::round(editorWidth * f)),
          static_cast<int32_t>(std::round(editorHeight * f))};
}

}  // namespace

bassEditor::bassEditor(processor& p, const tessel::plugin::EditorContext& context)
    : p_(p), context_(context), edits_(context_) {
  controls.onDestroy = [this] { Remove(); };
  // A host that sizes the window itself (suil) has settled the size as
  // surely as one that calls Resize; past the largest scale the window is
  // sized back to it, as Resize does.
  controls.onResized = [this](EditorSize size) {
    const EditorSize largest = scaled(kMaxScale);
    if (size.Width > largest.Width || size.Height > largest.Height) {
      Resize({std::min(size.Width, largest.Width), std::min(size.Height, largest.Height)});
      return;
    }
    target = size;
  };
}

// Host UI thread. The hosting format removes the editor before it lets it
// go; this only covers an editor dropped while still attached.
bassEditor::~bassEditor() { Remove(); }

bool bassEditor::SupportsPlatform(tessel::plugin::EditorPlatform platform) {
  return platform == kPlatform;
}

// Host UI thread, when the host embeds the editor in its window.
Error bassEditor::Attach(tessel::plugin::EditorPlatform platform, uintptr_t parent) {
  if (platform != kPlatform || parent == 0 || panel_) {
    return Error::New("invalid Quarrion X11 attachment");
  }
  auto window = tessel::wendlepanel::Window::OpenX11(parent, controls.size.Width,
                                                     controls.size.Height, "Quarrion Editor");
  if (!window) return Error::New("could not open Quarrion X11 editor");
  const bassCaptionFonts& fonts = bassReleasedCaptions();
  panel_ = std::make_unique<bassAttachedWindow>(std::move(window));
  controls.attach(&panel_->panel, &fonts);
  const std::uint64_t a = controls.attachment();
  panel_->window->WatchInput();
  // A wheel step over the panel's empty parts is the host's (to scroll its
  // view, say).
  panel_->window->SetWheelUse(
      [this](const tessel::wendlepanel::Event& e) { return controls.takesWheel(e.X, e.Y); });
  // Keys are the editor's only while its text field is open.
  panel_->window->SetKeyUse(
      [this](const tessel::wendlepanel::Event&) { return controls.field.open(); });

  auto stop = context_.StartTimer(kTickInterval, [this, a] { controls.tick(a); });
  if (!stop) {
    if (unchanged(a)) Remove();
    return stop.error();
  }
  if (!unchanged(a)) {
    if (*stop) (*stop)();
    return Error::New("Quarrion X11 editor was removed during timer registration");
  }
  stop_ = std::move(*stop);
  // Input is handled as it arrives where the host's run loop watches the
  // connection; without that, the timer's ticks take it.
  auto watch =
      context_.WatchDescriptor(panel_->window->Descriptor(), [this, a] { controls.tick(a); });
  if (!unchanged(a)) {
    if (watch && *watch) (*watch)();
    return Error::New("Quarrion X11 editor was removed during timer registration");
  }
  if (watch) watchStop_ = std::move(*watch);

  const EditorSize wanted = target;
  if (!sameSize(wanted, controls.size)) {
    // The host may answer with Resize before the request returns.
    Error err = context_.RequestResize(wanted);
    if (err && unchanged(a) && sameSize(target, wanted)) target = controls.size;
  }
  if (unchanged(a) && panel_->window->Alive()) {
    controls.refresh();
    return {};
  }
  if (unchanged(a)) Remove();
  return Error::New("Quarrion X11 editor was removed during attachment");
}

// Host UI thread, when the host takes the editor out of its window (its
// timer already stopped), a Destroy event of the window, or a failed attach.
void bassEditor::Remove() {
  if (!panel_) return;
  std::unique_ptr<bassAttachedWindow> panel = std::move(panel_);
  tessel::plugin::StopTimer stop = std::exchange(stop_, nullptr);
  tessel::plugin::StopTimer watchStop = std::exchange(watchStop_, nullptr);
  // The gesture is ended last, once the window is gone: hold it back from
  // detach, which would end it first.
  const int open = std::exchange(controls.editID, -1);
  controls.detach();
  if (stop) stop();
  if (watchStop) watchStop();  // before the descriptor is closed
  panel->window->Close();
  panel.reset();
  controls.dragID = -1;
  if (open >= 0 && controls.editID < 0) {
    controls.editID = open;
    controls.finish();
  }
}

// Host UI thread, when the host sizes the editor, attached or not. Whatever
// size the host gives is taken (a host may round the scaled size its own
// way): the panel is drawn to fill it and the pointer is read through it.
// Only up to the panel at the largest scale, though: a host that ignores
// checkSizeConstraint may give up to 32767 x 32767, whose pictures would
// take gigabytes and seconds to draw; beyond, the window stays that large.
Error bassEditor::Resize(EditorSize size) {
  if (size.Width < 1 || size.Height < 1 || size.Width > kMaxSide || size.Height > kMaxSide) {
    return Error::New("invalid Quarrion editor size");
  }
  const EditorSize largest = scaled(kMaxScale);
  size = {std::min(size.Width, largest.Width), std::min(size.Height, largest.Height)};
  if (panel_ && !panel_->window->Resize(size.Width, size.Height)) {
    return Error::New("could not resize Quarrion X11 editor");
  }
  // The host has settled the size: it is not asked for another one.
  target = size;
  controls.size = size;
  controls.needsPaint = true;
  controls.refresh();
  return {};
}

// Host UI thread, when the host sets its content scale, attached or not.
Error bassEditor::SetScaleFactor(float factor) {
  if (!(factor >= 0.5f && factor <= 8.0f)) return Error::New("invalid Quarrion editor scale");
  const EditorSize old = target;
  const EditorSize wanted = scaled(factor);
  target = wanted;
  if (!panel_ || sameSize(target, controls.size)) return {};
  const std::uint64_t a = controls.attachment();
  Error err = context_.RequestResize(target);
  if (err && unchanged(a) && sameSize(target, wanted)) target = old;
  return err;
}

// Host UI thread. The panel keeps its proportions: the size proposed is
// widened to the design shape on its larger side, within the scale range.
EditorSize bassEditor::ConstrainSize(EditorSize proposed) {
  double f = std::max(static_cast<double>(proposed.Width) / editorWidth,
                      static_cast<double>(proposed.Height) / editorHeight);
  if (!(f > 0)) f = static_cast<double>(controls.size.Width) / editorWidth;
  return scaled(std::clamp(f, kMinScale, kMaxScale));
}

namespace {

std::unique_ptr<tessel::plugin::EditorView> newBassEditor(
    processor& p, const tessel::plugin::EditorContext& ctx) {
  return std::make_unique<bassEditor>(p, ctx);
}

}  // namespace

void installBassEditor() { processor::SetEditorFactory(newBassEditor); }

}  // namespace quarrion::bass
