// Edit-controller parameter entry points and the MIDI mapping (not written
// yet: nothing is reported, conversions return their input).
#include "framework/plugin/entry_points.h"

namespace tessel::plugin {

// A count of 0 leaves no valid index for FwEditControllerGetParameterInfo.
int32_t FwEditControllerGetParameterCount(Handle) { return 0; }

// The ParameterInfo is not written, so its contents mean nothing after this result.
vst3::tresult FwEditControllerGetParameterInfo(Handle, int32_t, vst3::ParameterInfo*) {
  return vst3::kResultFalse;
}

// Leaves the text buffer as it was, without even a terminator, so a caller must check the result
// before reading it.
vst3::tresult FwEditControllerGetParamStringByValue(Handle, vst3::ParamID, vst3::ParamValue,
                                                    vst3::char16*) {
  return vst3::kResultFalse;
}

vst3::tresult FwEditControllerGetParamValueByString(Handle, vst3::ParamID, const vst3::char16*,
                                                    vst3::ParamValue*) {
  return vst3::kResultFalse;
}

// Together with FwEditControllerPlainParamToNormalized this keeps round trips exact: 0.25 becomes
// plain 0.25 and returns as 0.25.
vst3::ParamValue FwEditControllerNormalizedParamToPlain(Handle, vst3::ParamID,
                                                        vst3::ParamValue normalized) {
  return normalized;
}

vst3::ParamValue FwEditControllerPlainParamToNormalized(Handle, vst3::ParamID,
                                                        vst3::ParamValue plain) {
  return plain;
}

// Reads 0 for every ID, whatever FwEditControllerSetParamNormalized was given, as that stores
// nothing.
vst3::ParamValue FwEditControllerGetParamNormalized(Handle, vst3::ParamID) { return 0; }

vst3::tresult FwEditControllerSetParamNormalized(Handle, vst3::ParamID, vst3::ParamValue) {
  return vst3::kResultFalse;
}

int32_t FwHasMIDIControllerMapping(Handle) { return 0; }

vst3::tresult FwGetMIDIControllerAssignment(Handle, int32_t, int16_t, vst3::CtrlNumber,
                                            vst3::ParamID*) {
  return vst3::kResultFalse;
}

}  // namespace tessel::plugin
