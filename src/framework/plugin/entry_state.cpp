// Component and controller state entry points (not written yet).
#include "framework/plugin/entry_points.h"

namespace tessel::plugin {

// The stream is neither read nor moved, so its position stays where the caller left it.
vst3::tresult FwComponentSetState(Handle, vst3::IBStream*) { return vst3::kResultFalse; }

// Nothing is written, so a caller must go by the result and not take the stream for saved state.
vst3::tresult FwComponentGetState(Handle, vst3::IBStream*) { return vst3::kResultFalse; }

vst3::tresult FwEditControllerSetComponentState(Handle, vst3::IBStream*) {
  return vst3::kResultFalse;
}

vst3::tresult FwEditControllerSetState(Handle, vst3::IBStream*) { return vst3::kResultFalse; }

vst3::tresult FwEditControllerGetState(Handle, vst3::IBStream*) { return vst3::kResultFalse; }

}  // namespace tessel::plugin
