// Factory program list entry points (no lists yet: every instance has none).
#include "framework/plugin/entry_points.h"

namespace tessel::plugin {

int32_t FwFactoryProgramListCount(Handle) { return 0; }

vst3::tresult FwFactoryProgramListInfo(Handle, vst3::ProgramListInfo*) {
  return vst3::kResultFalse;
}

vst3::tresult FwFactoryProgramName(Handle, vst3::ProgramListID, int32_t, vst3::char16*) {
  return vst3::kResultFalse;
}

}  // namespace tessel::plugin
