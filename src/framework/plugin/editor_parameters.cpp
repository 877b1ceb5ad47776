// Edits from a plug-in editor: the same path as the host's
// setParamNormalized, reported to the host's component handler.
#include "framework/plugin/editor_parameters.h"

#include <algorithm>
#include <cmath>

#include "framework/param/registry.h"
#include "framework/plugin/component.h"
#include "framework/plugin/wrapper.h"

namespace tessel::plugin {

namespace {

componentImpl* implOf(componentWrapper* w, uint32_t id) {
  componentImpl* impl = w != nullptr ? w->impl() : nullptr;
  Processor* p = impl != nullptr ? impl->processor() : nullptr;
  param::Registry* r = p != nullptr ? p->GetParameters() : nullptr;
  if (r == nullptr || !r->GetOK(id).second) return nullptr;
  return impl;
}

}  // namespace

Error EditorParameters::BeginEdit(uint32_t id) const {
  if (sink != nullptr) return sink->BeginEdit(id);
  if (implOf(wrapper, id) == nullptr) return ErrInvalidArgument();
  wrapper->notifyParamBeginEdit(id);
  return Error();
}

Error EditorParameters::PerformEdit(uint32_t id, double normalized) const {
  if (sink != nullptr) return sink->PerformEdit(id, normalized);
  componentImpl* impl = implOf(wrapper, id);
  if (impl == nullptr || !std::isfinite(normalized)) return ErrInvalidArgument();
  const double v = std::clamp(normalized, 0.0, 1.0);
  if (Error err = impl->SetParamNormalized(id, v)) return err;
  wrapper->notifyParamPerformEdit(id, v);
  return Error();
}

Error EditorParameters::EndEdit(uint32_t id) const {
  if (sink != nullptr) return sink->EndEdit(id);
  if (implOf(wrapper, id) == nullptr) return ErrInvalidArgument();
  wrapper->notifyParamEndEdit(id);
  return Error();
}

}  // namespace tessel::plugin
