// editorViewBridge: the framework side of one plug view. It holds the
// plug-in's editor, the size last accepted, the attachment state and the
// timers the editor started, and it is what the EditorContext handed to the
// editor reaches. The binary view object (src/bridge/view.h) finds it through
// the view handle table below; everything here runs on the host's UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/errors/error.h"
#include "framework/plugin/editor.h"
#include "framework/ui/uitimer/timer.h"
#include "framework/vst3/handle_table.h"
#include "vst3/view.h"

namespace tessel::plugin {

class componentImpl;
class componentWrapper;

// What the view handle table holds: view bridges and timer ticks.
class viewObject {
 public:
  virtual ~viewObject() = default;
};

// The process-wide table of view bridges and timer ticks. Its handles are
// never reused, so a stale one finds nothing.
HandleTable<viewObject>& viewHandles();

enum editorAttachment : uint8_t {
  editorDetached = 0,
  editorAttaching = 1,
  editorAttached = 2,
  editorRemoving = 3,
};

// One started timer's tick. It keeps the editor alive while it runs, so that
// an editor whose view is released from inside its own tick is not freed
// under it.
class timerTick final : public viewObject {
 public:
  timerTick(std::function<void()> tick, std::shared_ptr<EditorView> editor)
      : tick(std::move(tick)), editor(std::move(editor)) {}
  std::function<void()> tick;
  std::shared_ptr<EditorView> editor;
};

class editorViewBridge final : public viewObject {
 public:
  explicit editorViewBridge(componentImpl* component) : component(component) {}
  editorViewBridge(const editorViewBridge&) = delete;
  editorViewBridge& operator=(const editorViewBridge&) = delete;

  // The context for the editor of `bridge`: parameter edits through the
  // instance, resize requests and timers through the bridge while it lives
  // (ErrNotImplemented afterwards), dirty marks through the instance.
  static EditorContext newContext(componentWrapper& wrapper,
                                  const std::shared_ptr<editorViewBridge>& bridge);

  // Host calls on the view.
  Error attach(EditorPlatform platform, uintptr_t parent);
  Error remove();
  // kInvalidArgument, kResultFalse or kResultOk, as the host sees them.
  vst3::tresult onSize(const vst3::ViewRect& r);
  vst3::tresult checkSizeConstraint(vst3::ViewRect& r);
  // rect = the editor's InitialSize from the stored origin (unchanged when
  // that is empty or would not fit).
  void takeInitialSize();
  // The last release of the view: no more resizes or timers, the editor is
  // removed when attached, and `self` (this bridge's handle) is deleted.
  void destroy(uintptr_t self);

  // From the editor, through its context.
  Error requestResize(EditorSize size);
  Result<StopTimer> startTimer(std::chrono::nanoseconds interval, std::function<void()> tick);
  // A handler on the run loop for `fd`, kept and stopped with the timers.
  Result<StopTimer> watchDescriptor(int fd, std::function<void()> ready);
  void stopTimers();

  // Null once the view is destroyed. Callers into the editor hold a copy for
  // the length of the call.
  std::shared_ptr<EditorView> view;
  componentImpl* component;
  // The binary view object; null once the view is being destroyed.
  void* native = nullptr;
  vst3::ViewRect rect{0, 0, 0, 0};
  editorAttachment attachment = editorDetached;
  uitimer::timerSet timers;
};

// The bridge under a view handle, or null.
std::shared_ptr<editorViewBridge> lookupView(uintptr_t handle);

}  // namespace tessel::plugin
