// Notifications to the host's component handler (filled in with the
// edit-controller side; until then they send nothing).
#include "framework/plugin/wrapper.h"

namespace tessel::plugin {

void componentWrapper::notifyParamBeginEdit(uint32_t) {}

void componentWrapper::notifyParamPerformEdit(uint32_t, double) {}

void componentWrapper::notifyParamEndEdit(uint32_t) {}

void componentWrapper::notifyLatencyChanged() {}

void componentWrapper::notifyProgramListChanged(int32_t) {}

Error componentWrapper::markEditorDirty() { return ErrNotImplemented(); }

}  // namespace tessel::plugin
