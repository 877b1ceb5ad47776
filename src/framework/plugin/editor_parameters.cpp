/*
 * Passes an editor's edits to its sink, refusing them with ErrInvalidArgument when there is none.
 */
#include "framework/plugin/editor_parameters.h"

#include <algorithm>
#include <cmath>

namespace tessel::plugin {

Error EditorParameters::BeginEdit(uint32_t id) const {
  if (sink == nullptr) return ErrInvalidArgument();
  return sink->BeginEdit(id);
}

Error EditorParameters::PerformEdit(uint32_t id, double normalized) const {
  // NaN has no order, so std::clamp cannot bound it; infinities are refused too, while 1.2 reaches
  // the sink as 1.0.
  if (sink == nullptr || !std::isfinite(normalized)) return ErrInvalidArgument();
  return sink->PerformEdit(id, std::clamp(normalized, 0.0, 1.0));
}

Error EditorParameters::EndEdit(uint32_t id) const {
  if (sink == nullptr) return ErrInvalidArgument();
  return sink->EndEdit(id);
}

}  // namespace tessel::plugin
