// FwAudioProcess: the audio thread's way in. Allocation-free and lock-free
// on the success path (the handle lookup copies one shared pointer).
#include "framework/vst3/boundary.h"
#include "framework/vst3/entry_points.h"

namespace tessel::plugin {

vst3::tresult FwAudioProcess(Handle handle, vst3::ProcessData* data) {
  // A processor exception is logged and the host gets kResultOk.
  return withInstance("FwAudioProcess", handle, vst3::kResultFalse, vst3::kResultOk,
                      [&](componentWrapper& w) { return toResult(w.component()->Process(data)); });
}

}  // namespace tessel::plugin
