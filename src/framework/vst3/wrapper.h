// componentWrapper: the per-instance record that the instance registry maps a
// handle to. It keeps the framework component alive, knows the binary object
// the host holds, and owns the reference to the host's component handler.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string_view>

#include "framework/errors/error.h"
#include "framework/vst3/component.h"

namespace vst3 {
struct IComponentHandler;
}

namespace tessel::plugin {

using Handle = uintptr_t;

class componentWrapper {
 public:
  explicit componentWrapper(std::unique_ptr<Component> component);
  ~componentWrapper();
  componentWrapper(const componentWrapper&) = delete;
  componentWrapper& operator=(const componentWrapper&) = delete;

  Component* component() const { return component_.get(); }
  // The framework's own implementation behind component(), or null.
  componentImpl* impl() const { return impl_; }

  // The binary object (set once it is allocated) and the registry handle.
  void* handle = nullptr;
  Handle id = 0;

  // Takes a reference on h (if any), swaps it in and releases the previous
  // handler after unlocking. Null clears the slot.
  void setComponentHandler(vst3::IComponentHandler* h);
  // Clears the slot, releasing the previous handler after unlocking.
  void releaseComponentHandler();
  // A counted reference to the current handler, or null. Call the handler
  // with no lock held, then release the reference.
  vst3::IComponentHandler* retainComponentHandler() const;

  // Host notifications through the handler; each is a no-op without one
  // and is made with no framework lock held.
  void notifyParamBeginEdit(uint32_t id);
  void notifyParamPerformEdit(uint32_t id, double normalized);
  void notifyParamEndEdit(uint32_t id);
  void notifyLatencyChanged();
  // restartComponent(flags): kParamValuesChanged after a program switch or a
  // state load on the host's UI thread, so the host re-reads every value.
  void notifyRestart(int32_t flags);
  void notifyProgramListChanged(int32_t listID);
  Error markEditorDirty();
  // The host's context menu for parameter `id` over the binary view `view`,
  // popped up at (x, y) and released: IComponentHandler3. ErrNotImplemented
  // when the handler does not offer it or makes no menu.
  Error popupContextMenu(void* view, uint32_t id, int32_t x, int32_t y);

  // Traces a wrapper-level host call to the processor's observer, if any.
  void traceHostCall(std::string_view method, int64_t arg0 = 0) const;

 private:
  std::unique_ptr<Component> component_;
  componentImpl* impl_ = nullptr;
  vst3::IComponentHandler* componentHandler_ = nullptr;
  mutable std::shared_mutex handlerMu_;
};

}  // namespace tessel::plugin
