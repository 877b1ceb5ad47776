// The plug-in's editor as the host sees it: created by the processor,
// embedded in the host's X11 window as a child panel window, sized to the
// design size times the host's scale factor (or to whatever size the host
// then gives, through Resize or by sizing the window itself), and removed
// again. The
// dial behaviour itself is bassDialControls; this is its life around it.
//
// Every call here runs on the host's user-interface thread; the editor has
// no locks. Host calls made from inside an operation (resize request, timer
// start, parameter edits) may remove the editor; after each one it compares
// its attachment with the one it started with and stops on a change.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/errors/error.h"
#include "framework/plugin/editor.h"
#include "internal/wendlepanel/panel.h"
#include "plugins/bass/quarrion/editor_controls.h"
#include "plugins/bass/quarrion/processor.h"

namespace quarrion::bass {

// The panel window of one attachment, with the dial logic's view of it.
struct bassAttachedWindow {
  explicit bassAttachedWindow(std::unique_ptr<tessel::wendlepanel::Window> w)
      : window(std::move(w)), panel(*window) {}
  std::unique_ptr<tessel::wendlepanel::Window> window;
  bassX11Panel panel;
};

class bassEditor final : public tessel::plugin::EditorView,
                         public tessel::plugin::ScalableEditor,
                         public tessel::plugin::ResizableEditor,
                         public tessel::plugin::EditorInput {
 public:
  bassEditor(processor& p, const tessel::plugin::EditorContext& context);
  ~bassEditor() override;
  bassEditor(const bassEditor&) = delete;
  bassEditor& operator=(const bassEditor&) = delete;

  bool SupportsPlatform(tessel::plugin::EditorPlatform platform) override;
  tessel::Error Attach(tessel::plugin::EditorPlatform platform, uintptr_t parent) override;
  tessel::plugin::EditorSize InitialSize() override { return target; }
  tessel::Error Resize(tessel::plugin::EditorSize size) override;
  void Remove() override;
  tessel::Error SetScaleFactor(float factor) override;
  tessel::plugin::EditorSize ConstrainSize(tessel::plugin::EditorSize proposed) override;

  bool OnKey(tessel::plugin::EditorKey key, bool down) override {
    return controls.OnKey(key, down);
  }
  bool OnWheel(float distance) override { return controls.OnWheel(distance); }
  void OnFocus(bool focused) override { controls.OnFocus(focused); }

  // The panel window while attached, else null.
  tessel::wendlepanel::Window* Window() const { return panel_ ? panel_->window.get() : nullptr; }
  tessel::plugin::EditorSize Size() const { return controls.size; }

  // The attachment `a` is still the current one.
  bool unchanged(std::uint64_t a) const {
    return panel_ != nullptr && controls.window() != nullptr && controls.attachment() == a;
  }

 private:
  processor& p_;
  tessel::plugin::EditorContext context_;
  bassContextEdits edits_;
  std::unique_ptr<bassAttachedWindow> panel_;
  tessel::plugin::StopTimer stop_;
  tessel::plugin::StopTimer watchStop_;

 public:
  // The size the editor wants: the design size times the scale factor.
  tessel::plugin::EditorSize target{editorWidth, editorHeight};
  // The dial logic; its `size` is the size the window has.
  bassDialControls controls{p_, edits_};
};

// The processor's editors are bassEditors from now on (the module installs
// this while it loads; without it the processor offers no editor).
void installBassEditor();

}  // namespace quarrion::bass
