// Entry points of the component's lifecycle, buses, arrangements and
// processing setup, the handler slot, and the final release. Host main
// thread (the VST 3 rules keep them from overlapping process).
#include <cstdio>
#include <cstring>
#include <span>

#include "framework/vst3/block.h"
#include "framework/vst3/boundary.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/helpers.h"
#include "framework/vst3/wrapper.h"

namespace tessel::plugin {

using vst3::kResultFalse;
using vst3::kResultOk;

// Takes the handle out of the registry before anything else, so later entry calls can no longer
// find the instance, while the local shared pointer keeps the wrapper alive for the rest of the
// teardown. A zero handle, or one that is not registered, returns at once, so a repeated release
// does not terminate the component a second time.
void FwReleaseComponent(Handle handle) {
  recoverPanic("FwReleaseComponent", [&] {
    if (handle == 0) return;
    std::shared_ptr<componentWrapper> w = unregisterComponent(handle);
    if (!w) return;
    // The handler goes on every way out, an escaping exception included.
    struct releaseHandler {
      componentWrapper& w;
      // The guard is declared after the shared pointer and so is destroyed before it: the handler
      // is released while the wrapper still exists. Terminate has already run by then, with the
      // handler still in place.
      ~releaseHandler() { w.releaseComponentHandler(); }
    } guard{*w};
    // The function returns nothing to the host, so a failed Terminate is only written to stderr
    // and the release carries on.
    if (Error err = w->component()->Terminate()) {
      std::string line = "tessel: terminate component on final release: " + err.Message() + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  });
}

// The two results passed to withInstance answer different failures: the first is returned when the
// handle finds no instance, the second when the call throws. Here an exception yields kResultOk,
// while FwComponentTerminate reports kResultFalse for both.
vst3::tresult FwComponentInitialize(Handle handle, vst3::FUnknown* context) {
  return withInstance(
      "FwComponentInitialize", handle, kResultFalse, kResultOk,
      [&](componentWrapper& w) { return toResult(w.component()->Initialize(context)); });
}

// This is the host's own terminate call. FwReleaseComponent runs Terminate again on the final
// release, so the component's Terminate has to cope with being called twice.
vst3::tresult FwComponentTerminate(Handle handle) {
  return withInstance("FwComponentTerminate", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) { return toResult(w.component()->Terminate()); });
}

// There is no result code: with an unknown handle, or when the component throws, cid keeps
// whatever the caller put there. A non-null cid must have room for 16 bytes.
void FwComponentGetControllerClassId(Handle handle, uint8_t* cid) {
  withInstance("FwComponentGetControllerClassId", handle, [&](componentWrapper& w) {
    std::array<uint8_t, 16> id = w.component()->GetControllerClassID();
    if (cid != nullptr) std::memcpy(cid, id.data(), id.size());
  });
}

vst3::tresult FwComponentSetIoMode(Handle handle, vst3::IoMode mode) {
  return withInstance(
      "FwComponentSetIoMode", handle, kResultFalse, kResultFalse,
      [&](componentWrapper& w) { return toResult(w.component()->SetIOMode(mode)); });
}

// A count of 0 can mean that there are no such buses, that the handle is unknown or that the
// component threw; the host cannot tell these apart.
int32_t FwComponentGetBusCount(Handle handle, vst3::MediaType type, vst3::BusDirection dir) {
  return withInstance("FwComponentGetBusCount", handle, 0, 0,
                      [&](componentWrapper& w) { return w.component()->GetBusCount(type, dir); });
}

vst3::tresult FwComponentGetBusInfo(Handle handle, vst3::MediaType type, vst3::BusDirection dir,
                                    int32_t index, vst3::BusInfo* bus) {
  return withInstance("FwComponentGetBusInfo", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) -> vst3::tresult {
                        if (bus == nullptr) return kResultFalse;
                        Result<BusInfo> info = w.component()->GetBusInfo(type, dir, index);
                        // The fields are filled only after the lookup has succeeded, so a failed
                        // query leaves the host's struct untouched.
                        if (!info) return kResultFalse;
                        bus->mediaType = info->MediaType;
                        bus->direction = info->Direction;
                        bus->channelCount = info->ChannelCount;
                        putUTF16(bus->name, info->Name);
                        bus->busType = info->BusType;
                        bus->flags = info->Flags;
                        return kResultOk;
                      });
}

vst3::tresult FwComponentActivateBus(Handle handle, vst3::MediaType type, vst3::BusDirection dir,
                                     int32_t index, vst3::TBool state) {
  return withInstance("FwComponentActivateBus", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) {
                        // TBool is an integer type, so any non-zero value counts as true, not just
                        // 1. SetActive and SetProcessing convert their state the same way.
                        return toResult(w.component()->ActivateBus(type, dir, index, state != 0));
                      });
}

vst3::tresult FwComponentSetActive(Handle handle, vst3::TBool state) {
  return withInstance(
      "FwComponentSetActive", handle, kResultFalse, kResultFalse,
      [&](componentWrapper& w) { return toResult(w.component()->SetActive(state != 0)); });
}

// Turns the host's two pointer and count pairs into spans for the component. A null array is
// accepted when its count is 0: numIns 0 with null inputs and numOuts 1 gives an empty input span
// and one output arrangement.
vst3::tresult FwAudioSetBusArrangements(Handle handle, vst3::SpeakerArrangement* inputs,
                                        int32_t numIns, vst3::SpeakerArrangement* outputs,
                                        int32_t numOuts) {
  return withInstance(
      "FwAudioSetBusArrangements", handle, kResultFalse, kResultFalse,
      [&](componentWrapper& w) -> vst3::tresult {
        // Negative counts must be refused before the casts below, because -1 converted to size_t
        // would become an enormous span length.
        if (numIns < 0 || numOuts < 0) return kResultFalse;
        if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr)) {
          return kResultFalse;
        }
        // The spans view the host's arrays without copying them, so they are valid only for the
        // duration of this call.
        std::span<const uint64_t> ins, outs;
        if (numIns > 0) ins = {inputs, static_cast<size_t>(numIns)};
        if (numOuts > 0) outs = {outputs, static_cast<size_t>(numOuts)};
        return toResult(w.component()->SetBusArrangements(ins, outs));
      });
}

vst3::tresult FwAudioGetBusArrangement(Handle handle, vst3::BusDirection dir, int32_t index,
                                       vst3::SpeakerArrangement* arr) {
  return withInstance("FwAudioGetBusArrangement", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) -> vst3::tresult {
                        // The null test comes before the component is asked, and the result is
                        // written only on success, so kResultFalse means that arr was not changed.
                        if (arr == nullptr) return kResultFalse;
                        Result<uint64_t> a = w.component()->GetBusArrangement(dir, index);
                        if (!a) return kResultFalse;
                        *arr = *a;
                        return kResultOk;
                      });
}

vst3::tresult FwAudioCanProcessSampleSize(Handle handle, int32_t symbolicSampleSize) {
  return withInstance("FwAudioCanProcessSampleSize", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) {
                        return toResult(w.component()->CanProcessSampleSize(symbolicSampleSize));
                      });
}

// Both fallbacks are 0, so an instance that is gone or has thrown reports no latency instead of an
// error. FwAudioGetTailSamples follows the same rule.
uint32_t FwAudioGetLatencySamples(Handle handle) {
  return withInstance("FwAudioGetLatencySamples", handle, 0u, 0u, [&](componentWrapper& w) {
    return static_cast<uint32_t>(w.component()->GetLatencySamples());
  });
}

uint32_t FwAudioGetTailSamples(Handle handle) {
  return withInstance("FwAudioGetTailSamples", handle, 0u, 0u, [&](componentWrapper& w) {
    return static_cast<uint32_t>(w.component()->GetTailSamples());
  });
}

// The answer is the same constant for every instance and the wrapper is not consulted, but the
// handle must still resolve, otherwise the host gets 0.
uint32_t FwAudioGetProcessContextRequirements(Handle handle) {
  return withInstance("FwAudioGetProcessContextRequirements", handle, 0u, 0u,
                      [](componentWrapper&) { return process::kTransportContextRequirements; });
}

vst3::tresult FwAudioSetupProcessing(Handle handle, const vst3::ProcessSetup* setup) {
  return withInstance("FwAudioSetupProcessing", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) -> vst3::tresult {
                        if (setup == nullptr) return kResultFalse;
                        // The host's struct is translated field by field into the framework's own
                        // type. The copy is a local that ends with this lambda, so SetupProcessing
                        // must not keep the pointer it receives.
                        ProcessSetup s;
                        s.ProcessMode = setup->processMode;
                        s.SymbolicSampleSize = setup->symbolicSampleSize;
                        s.MaxSamplesPerBlock = setup->maxSamplesPerBlock;
                        s.SampleRate = setup->sampleRate;
                        return toResult(w.component()->SetupProcessing(&s));
                      });
}

vst3::tresult FwAudioSetProcessing(Handle handle, vst3::TBool state) {
  return withInstance(
      "FwAudioSetProcessing", handle, kResultFalse, kResultFalse,
      [&](componentWrapper& w) { return toResult(w.component()->SetProcessing(state != 0)); });
}

// The pointer is forwarded without a null check, so it is for the component to handle a null
// handler. Whatever the wrapper still holds at the end is dropped by the guard in
// FwReleaseComponent.
vst3::tresult FwEditControllerSetComponentHandler(Handle handle, vst3::IComponentHandler* handler) {
  return withInstance(
      "FwEditControllerSetComponentHandler", handle, kResultFalse, kResultFalse,
      [&](componentWrapper& w) { return toResult(w.component()->SetComponentHandler(handler)); });
}

}  // namespace tessel::plugin
