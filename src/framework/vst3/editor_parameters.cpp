#include "framework/vst3/editor_parameters.h"

#include <memory>

#include "framework/param/registry.h"
#include "framework/vst3/component.h"
#include "framework/vst3/registry.h"
#include "framework/vst3/wrapper.h"

namespace tessel::plugin {

namespace {

// The registered instance whose parameter id exists, or none. Held for the
// length of one edit, so that a host releasing the instance from inside its
// notification does not free it under the call.
struct editTarget {
  std::shared_ptr<componentWrapper> wrapper;
  componentImpl* impl = nullptr;
};

editTarget targetOf(uintptr_t instance, uint32_t id) {
  std::shared_ptr<componentWrapper> w = lookupComponent(instance);
  componentImpl* impl = w ? w->impl() : nullptr;
  Processor* p = impl != nullptr ? impl->processor() : nullptr;
  param::Registry* r = p != nullptr ? p->GetParameters() : nullptr;
  if (r == nullptr || !r->GetOK(id).second) return {};
  return {std::move(w), impl};
}

// The sink an editor's context holds: the instance's handle, looked up at
// every edit.
class instanceEdits final : public EditorEditSink {
 public:
  explicit instanceEdits(uintptr_t instance) : instance(instance) {}

  Error BeginEdit(uint32_t id) override {
    const editTarget t = targetOf(instance, id);
    if (t.impl == nullptr) return ErrInvalidArgument();
    t.wrapper->notifyParamBeginEdit(id);
    return Error();
  }

  Error PerformEdit(uint32_t id, double normalized) override {
    const editTarget t = targetOf(instance, id);
    if (t.impl == nullptr) return ErrInvalidArgument();
    if (Error err = t.impl->SetParamNormalized(id, normalized)) return err;
    t.wrapper->notifyParamPerformEdit(id, normalized);
    return Error();
  }

  Error EndEdit(uint32_t id) override {
    const editTarget t = targetOf(instance, id);
    if (t.impl == nullptr) return ErrInvalidArgument();
    t.wrapper->notifyParamEndEdit(id);
    return Error();
  }

 private:
  uintptr_t instance;
};

}  // namespace

EditorParameters instanceEditorParameters(uintptr_t instance) {
  return EditorParameters(std::make_shared<instanceEdits>(instance));
}

}  // namespace tessel::plugin
