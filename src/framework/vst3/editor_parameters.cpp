// Edits from a plug-in editor: the same path as the host's
// setParamNormalized, reported to the host's component handler.
#include "framework/plugin/editor_parameters.h"

#include <algorithm>
#include <cmath>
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

}  // namespace

Error EditorParameters::BeginEdit(uint32_t id) const {
  if (sink != nullptr) return sink->BeginEdit(id);
  const editTarget t = targetOf(instance, id);
  if (t.impl == nullptr) return ErrInvalidArgument();
  t.wrapper->notifyParamBeginEdit(id);
  return Error();
}

Error EditorParameters::PerformEdit(uint32_t id, double normalized) const {
  if (sink != nullptr) return sink->PerformEdit(id, normalized);
  const editTarget t = targetOf(instance, id);
  if (t.impl == nullptr || !std::isfinite(normalized)) return ErrInvalidArgument();
  const double v = std::clamp(normalized, 0.0, 1.0);
  if (Error err = t.impl->SetParamNormalized(id, v)) return err;
  t.wrapper->notifyParamPerformEdit(id, v);
  return Error();
}

Error EditorParameters::EndEdit(uint32_t id) const {
  if (sink != nullptr) return sink->EndEdit(id);
  const editTarget t = targetOf(instance, id);
  if (t.impl == nullptr) return ErrInvalidArgument();
  t.wrapper->notifyParamEndEdit(id);
  return Error();
}

}  // namespace tessel::plugin
