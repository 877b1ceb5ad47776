// Edit-controller parameter entry points and the MIDI mapping.
#include <optional>
#include <span>

#include "framework/bus/bus.h"
#include "framework/param/registry.h"
#include "framework/vst3/boundary.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/helpers.h"

namespace tessel::plugin {

namespace {

// The host passes a bare pointer with no length, so this fixes the bound at kString128Size
// characters. The caller must own a buffer of that full size, and a null pointer has to be ruled
// out beforehand.
std::span<char16_t> string128(vst3::char16* s) { return {s, vst3::kString128Size}; }

}  // namespace

// Returns 0 for an unknown handle or an exception, which the host sees as a plug-in without
// parameters.
int32_t FwEditControllerGetParameterCount(Handle handle) {
  return withInstance("FwEditControllerGetParameterCount", handle, 0, 0,
                      [&](componentWrapper& w) { return w.component()->GetParameterCount(); });
}

vst3::tresult FwEditControllerGetParameterInfo(Handle handle, int32_t index,
                                               vst3::ParameterInfo* info) {
  return withInstance("FwEditControllerGetParameterInfo", handle, vst3::kResultFalse,
                      vst3::kResultFalse, [&](componentWrapper& w) {
                        Result<ParameterInfo> got = w.component()->GetParameterInfo(index);
                        // One test covers both a rejected index and a null info. The struct is
                        // written only after it, so a failed call leaves the host's data as it
                        // was.
                        if (!got || info == nullptr) return vst3::kResultFalse;
                        info->id = got->ID;
                        // The three texts are converted to UTF-16 within fixed-size arrays of the
                        // host's struct, and string128 supplies the bound for each.
                        putUTF16(string128(info->title), got->Title);
                        putUTF16(string128(info->shortTitle), got->ShortTitle);
                        putUTF16(string128(info->units), got->Units);
                        info->stepCount = got->StepCount;
                        info->defaultNormalizedValue = got->DefaultValue;
                        info->unitId = got->UnitID;
                        info->flags = got->Flags;
                        return vst3::kResultOk;
                      });
}

vst3::tresult FwEditControllerGetParamStringByValue(Handle handle, vst3::ParamID id,
                                                    vst3::ParamValue normalized,
                                                    vst3::char16* string) {
  return withInstance("FwEditControllerGetParamStringByValue", handle, vst3::kResultFalse,
                      vst3::kResultFalse, [&](componentWrapper& w) {
                        Result<std::string> text =
                            w.component()->GetParamStringByValue(id, normalized);
                        if (!text) return vst3::kResultFalse;
                        // A null string is not an error here: the value was formatted
                        // successfully, so the call still returns kResultOk and merely skips the
                        // copy. FwEditControllerGetParamValueByString differs and fails on a null
                        // output.
                        if (string != nullptr) putUTF16(string128(string), *text);
                        return vst3::kResultOk;
                      });
}

vst3::tresult FwEditControllerGetParamValueByString(Handle handle, vst3::ParamID id,
                                                    const vst3::char16* string,
                                                    vst3::ParamValue* normalized) {
  return withInstance("FwEditControllerGetParamValueByString", handle, vst3::kResultFalse,
                      vst3::kResultFalse, [&](componentWrapper& w) {
                        // A null input becomes an empty text that the component still gets to
                        // judge. Otherwise the span caps the read at kString128Size characters.
                        const std::string text = string != nullptr
                                                     ? takeUTF16({string, vst3::kString128Size})
                                                     : std::string();
                        Result<double> value = w.component()->GetParamValueByString(id, text);
                        if (!value || normalized == nullptr) return vst3::kResultFalse;
                        *normalized = *value;
                        return vst3::kResultOk;
                      });
}

vst3::ParamValue FwEditControllerNormalizedParamToPlain(Handle handle, vst3::ParamID id,
                                                        vst3::ParamValue normalized) {
  return withInstance(
      "FwEditControllerNormalizedParamToPlain", handle, normalized, 0.0,
      [&](componentWrapper& w) { return w.component()->NormalizedParamToPlain(id, normalized); });
}

vst3::ParamValue FwEditControllerPlainParamToNormalized(Handle handle, vst3::ParamID id,
                                                        vst3::ParamValue plain) {
  return withInstance(
      "FwEditControllerPlainParamToNormalized", handle, plain, 0.0,
      [&](componentWrapper& w) { return w.component()->PlainParamToNormalized(id, plain); });
}

vst3::ParamValue FwEditControllerGetParamNormalized(Handle handle, vst3::ParamID id) {
  return withInstance("FwEditControllerGetParamNormalized", handle, 0.0, 0.0,
                      [&](componentWrapper& w) { return w.component()->GetParamNormalized(id); });
}

// This is the host's own write, so nothing is reported back through the component handler here. An
// edit made by the editor goes through instanceEdits::PerformEdit, which stores the value and then
// notifies the host.
vst3::tresult FwEditControllerSetParamNormalized(Handle handle, vst3::ParamID id,
                                                 vst3::ParamValue value) {
  return withInstance(
      "FwEditControllerSetParamNormalized", handle, vst3::kResultFalse, vst3::kResultFalse,
      [&](componentWrapper& w) { return toResult(w.component()->SetParamNormalized(id, value)); });
}

namespace {

// Gives null both when the wrapper has no implementation and when the processor offers no MIDI
// mapping. A non-null result therefore also proves that w.impl() is non-null, which
// FwGetMIDIControllerAssignment relies on.
MIDIControllerMapper* mapperOf(componentWrapper& w) {
  componentImpl* impl = w.impl();
  return impl != nullptr ? impl->capabilities().MIDIMapping : nullptr;
}

}  // namespace

// Applies the same mapperOf test that the assignment query makes, so an instance answering 0 here
// also refuses every assignment.
int32_t FwHasMIDIControllerMapping(Handle handle) {
  return withInstance("FwHasMIDIControllerMapping", handle, 0, 0,
                      [&](componentWrapper& w) { return mapperOf(w) != nullptr ? 1 : 0; });
}

vst3::tresult FwGetMIDIControllerAssignment(Handle handle, int32_t busIndex, int16_t channel,
                                            vst3::CtrlNumber controller, vst3::ParamID* id) {
  // A missing output is checked before the handle is looked up, so it gives kInvalidArgument even
  // for an unknown instance. Later refusals give kResultFalse and leave *id untouched.
  if (id == nullptr) return vst3::kInvalidArgument;
  return withInstance("FwGetMIDIControllerAssignment", handle, vst3::kResultFalse,
                      vst3::kResultFalse, [&](componentWrapper& w) {
                        MIDIControllerMapper* mapper = mapperOf(w);
                        if (mapper == nullptr) return vst3::kResultFalse;
                        Processor* processor = w.impl()->processor();
                        const bus::Configuration* buses = processor->GetBuses();
                        // The index must name an existing event input bus. With one such bus, 0
                        // passes and 1 is refused.
                        if (buses == nullptr || busIndex < 0 ||
                            busIndex >= buses->Count(bus::MediaTypeEvent, bus::DirectionInput))
                          return vst3::kResultFalse;
                        // Both are unsigned 16-bit on the host's side of the table.
                        const uint16_t ch = static_cast<uint16_t>(channel);
                        const uint16_t cc = static_cast<uint16_t>(controller);
                        // The unsigned casts let a single upper bound catch negative input too:
                        // channel -1 becomes 65535 and fails the test against 15, and a controller
                        // of -1 fails its own bound in the same way. The mapper therefore sees
                        // only channels 0 to 15.
                        if (ch > 15 || cc >= static_cast<uint16_t>(vst3::kCountCtrlNumber))
                          return vst3::kResultFalse;
                        std::optional<uint32_t> mapped = mapper->MIDIControllerAssignment(
                            busIndex, static_cast<int16_t>(ch), static_cast<int16_t>(cc));
                        // An empty optional and the reserved kNoParamId both mean that the
                        // controller is not mapped.
                        if (!mapped || *mapped == vst3::kNoParamId) return vst3::kResultFalse;
                        param::Registry* r = processor->GetParameters();
                        // The mapper's answer is checked against the registry, so the host is
                        // never given an id that the processor has no parameter for.
                        if (r == nullptr || !r->GetOK(*mapped).second) return vst3::kResultFalse;
                        *id = *mapped;
                        return vst3::kResultOk;
                      });
}

}  // namespace tessel::plugin
