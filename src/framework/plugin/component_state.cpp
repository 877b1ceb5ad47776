// componentImpl's state save and load (not written yet).
#include "framework/plugin/component.h"

namespace tessel::plugin {

Error componentImpl::SetState(std::span<const uint8_t>) { return ErrNotImplemented(); }

Result<std::vector<uint8_t>> componentImpl::GetState() { return Fail(ErrNotImplemented()); }

Error componentImpl::SetComponentState(std::span<const uint8_t>) { return ErrNotImplemented(); }

}  // namespace tessel::plugin
