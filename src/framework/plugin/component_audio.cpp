// componentImpl::Process: the audio-processing bridge (not written yet;
// answers an error so the host sees kResultFalse).
#include "framework/plugin/component.h"

namespace tessel::plugin {

Error componentImpl::Process(vst3::ProcessData*) { return ErrNotImplemented(); }

}  // namespace tessel::plugin
