// componentImpl::CreateView: the processor's editor, when it offers one.
#include <string_view>

#include "framework/plugin/host_call_observer.h"
#include "framework/vst3/component.h"

namespace tessel::plugin {

// Host UI thread, inside createView; ctx is already wired to the view.
std::unique_ptr<EditorView> componentImpl::CreateView(std::string_view name,
                                                      const EditorContext& ctx) {
  traceHostCall(hostCallObserver_, "IEditController.createView");
  if (name != "editor") return nullptr;
  EditorProvider* provider = caps_.Editor;
  if (provider == nullptr) return nullptr;
  return provider->CreateEditor(ctx);
}

}  // namespace tessel::plugin
