// FwAudioProcess (not written yet).
#include "framework/plugin/entry_points.h"

namespace tessel::plugin {

vst3::tresult FwAudioProcess(Handle, vst3::ProcessData*) { return vst3::kResultFalse; }

}  // namespace tessel::plugin
