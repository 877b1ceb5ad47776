// Function tables of the binary component object. Each entry recovers the
// object from the interface pointer, checks its arguments and forwards to the
// framework entry point with the instance handle; nothing else happens here.
#include "bridge/component.h"

#include <cstdlib>
#include <new>

#include "bridge/view.h"
#include "framework/vst3/entry_points.h"

namespace tessel::bridge {

using namespace tessel::plugin;
using vst3::kInvalidArgument;
using vst3::kNoInterface;
using vst3::kNotImplemented;
using vst3::kResultOk;
using vst3::tresult;

namespace {

// The IComponent pointer is the address of the Component itself, since its table pointer is the
// first member. No back pointer is needed.
Component* fromComponent(void* self) { return static_cast<Component*>(self); }
// The other interface pointers address a sub-record inside the Component, so casting self straight
// to Component would read the wrong fields. Each sub-record stores the way back.
Component* fromAudio(void* self) { return static_cast<AudioProcessorInterface*>(self)->component; }
Component* fromController(void* self) {
  return static_cast<EditControllerInterface*>(self)->component;
}
Component* fromMidi(void* self) { return static_cast<MIDIMappingInterface*>(self)->component; }
Component* fromRequirements(void* self) {
  return static_cast<ContextRequirementsInterface*>(self)->component;
}

// --- FUnknown, shared by every sub-record ---

tresult queryInterface(Component* c, const uint8_t* iid, void** obj) {
  // A null obj leaves nowhere to write and is refused first. After that the output is cleared, so
  // every failure below leaves null in it, including a null iid.
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kNoInterface;
  void* found = nullptr;
  // FUnknown answers with the component's own address whichever interface was asked. Hosts may
  // compare FUnknown pointers to learn whether two interfaces belong to one object, so this must
  // stay a single address.
  if (vst3::iid_equal(iid, vst3::FUnknown_iid) || vst3::iid_equal(iid, vst3::IPluginBase_iid) ||
      vst3::iid_equal(iid, vst3::IComponent_iid)) {
    found = c;
  } else if (vst3::iid_equal(iid, vst3::IAudioProcessor_iid)) {
    found = &c->audioProcessor;
  } else if (vst3::iid_equal(iid, vst3::IEditController_iid)) {
    found = &c->editController;
  } else if (vst3::iid_equal(iid, vst3::IUnitInfo_iid)) {
    // Offered only when the framework reports units for this instance. Otherwise found stays null
    // and the host is told the interface doesn't exist, rather than getting one with nothing in
    // it.
    if (FwUnitCount(c->fwComponent) != 0) found = &c->programs;
  } else if (vst3::iid_equal(iid, vst3::IMidiMapping_iid)) {
    // Same pattern: without a controller mapping the host gets kNoInterface and never reaches
    // midi_getMidiControllerAssignment.
    if (FwHasMIDIControllerMapping(c->fwComponent) != 0) found = &c->midiMapping;
  } else if (vst3::iid_equal(iid, vst3::IProcessContextRequirements_iid)) {
    found = &c->contextRequirements;
  }
  if (found == nullptr) return kNoInterface;
  // One count covers all sub-records, so a reference taken through any interface keeps the whole
  // object alive. A host holding the component and its controller has a count of 2.
  c->refCount.fetch_add(1);
  *obj = found;
  return kResultOk;
}

uint32_t addRef(Component* c) { return static_cast<uint32_t>(c->refCount.fetch_add(1) + 1); }

// Can be reached through any of the interfaces. With a count of 2, releasing the controller leaves
// 1 and everything stays; releasing the component then gives 0 and destroys both sides together.
uint32_t release(Component* c) {
  int32_t left = c->refCount.fetch_sub(1) - 1;
  if (left == 0) {
    // The framework instance goes first, while the handle can still be read from c. After free,
    // neither c nor any of its sub-records may be touched.
    FwReleaseComponent(c->fwComponent);
    // Pairs with the malloc and placement new in createComponent.
    c->~Component();
    std::free(c);
  }
  return static_cast<uint32_t>(left);
}

// --- IComponent ---

tresult component_queryInterface(void* self, const uint8_t* iid, void** obj) {
  // Each table needs its own three FUnknown entries, because self is a different address in each.
  // They differ only in how they get back to the Component, then share the functions above.
  return queryInterface(fromComponent(self), iid, obj);
}
uint32_t component_addRef(void* self) { return addRef(fromComponent(self)); }
uint32_t component_release(void* self) { return release(fromComponent(self)); }
// This is the call that initializes the shared instance; controller_initialize does nothing, so
// the framework sees a single initialize even when the host calls both.
tresult component_initialize(void* self, vst3::FUnknown* context) {
  return FwComponentInitialize(fromComponent(self)->fwComponent, context);
}
tresult component_terminate(void* self) {
  return FwComponentTerminate(fromComponent(self)->fwComponent);
}
// One object is component and controller at once: there is no separate
// controller class for the host to create.
tresult component_getControllerClassId(void*, uint8_t*) { return kNotImplemented; }
tresult component_setIoMode(void* self, vst3::IoMode mode) {
  return FwComponentSetIoMode(fromComponent(self)->fwComponent, mode);
}
int32_t component_getBusCount(void* self, vst3::MediaType type, vst3::BusDirection dir) {
  return FwComponentGetBusCount(fromComponent(self)->fwComponent, type, dir);
}
tresult component_getBusInfo(void* self, vst3::MediaType type, vst3::BusDirection dir,
                             int32_t index, vst3::BusInfo* bus) {
  return FwComponentGetBusInfo(fromComponent(self)->fwComponent, type, dir, index, bus);
}
// Neither routing structure is written, so the host must go by the return code.
tresult component_getRoutingInfo(void*, vst3::RoutingInfo*, vst3::RoutingInfo*) {
  return kNotImplemented;
}
tresult component_activateBus(void* self, vst3::MediaType type, vst3::BusDirection dir,
                              int32_t index, vst3::TBool state) {
  return FwComponentActivateBus(fromComponent(self)->fwComponent, type, dir, index, state);
}
tresult component_setActive(void* self, vst3::TBool state) {
  return FwComponentSetActive(fromComponent(self)->fwComponent, state);
}
tresult component_setState(void* self, vst3::IBStream* stream) {
  return FwComponentSetState(fromComponent(self)->fwComponent, stream);
}
tresult component_getState(void* self, vst3::IBStream* stream) {
  return FwComponentGetState(fromComponent(self)->fwComponent, stream);
}

// Entries must stand in the order of IComponentVtbl: the three FUnknown slots, then initialize and
// terminate, then the component's own. That prefix is what allows the same pointer to be returned
// for FUnknown and IPluginBase in queryInterface.
const vst3::IComponentVtbl componentVtbl = {
    component_queryInterface, component_addRef,      component_release,
    component_initialize,     component_terminate,   component_getControllerClassId,
    component_setIoMode,      component_getBusCount, component_getBusInfo,
    component_getRoutingInfo, component_activateBus, component_setActive,
    component_setState,       component_getState,
};

// --- IAudioProcessor ---

tresult audio_queryInterface(void* self, const uint8_t* iid, void** obj) {
  return queryInterface(fromAudio(self), iid, obj);
}
uint32_t audio_addRef(void* self) { return addRef(fromAudio(self)); }
uint32_t audio_release(void* self) { return release(fromAudio(self)); }
tresult audio_setBusArrangements(void* self, vst3::SpeakerArrangement* inputs, int32_t numIns,
                                 vst3::SpeakerArrangement* outputs, int32_t numOuts) {
  // The arrays and their counts go through unchecked at this layer; the framework entry has to
  // deal with null arrays or unsupported counts.
  return FwAudioSetBusArrangements(fromAudio(self)->fwComponent, inputs, numIns, outputs, numOuts);
}
tresult audio_getBusArrangement(void* self, vst3::BusDirection dir, int32_t index,
                                vst3::SpeakerArrangement* arr) {
  return FwAudioGetBusArrangement(fromAudio(self)->fwComponent, dir, index, arr);
}
tresult audio_canProcessSampleSize(void* self, int32_t symbolicSampleSize) {
  return FwAudioCanProcessSampleSize(fromAudio(self)->fwComponent, symbolicSampleSize);
}
uint32_t audio_getLatencySamples(void* self) {
  return FwAudioGetLatencySamples(fromAudio(self)->fwComponent);
}
tresult audio_setupProcessing(void* self, vst3::ProcessSetup* setup) {
  return FwAudioSetupProcessing(fromAudio(self)->fwComponent, setup);
}
tresult audio_setProcessing(void* self, vst3::TBool state) {
  return FwAudioSetProcessing(fromAudio(self)->fwComponent, state);
}
// Runs for every audio block, so this layer adds only one pointer load and a call: no lock, no
// allocation and no reference counting. Keep it that way.
tresult audio_process(void* self, vst3::ProcessData* data) {
  return FwAudioProcess(fromAudio(self)->fwComponent, data);
}
uint32_t audio_getTailSamples(void* self) {
  return FwAudioGetTailSamples(fromAudio(self)->fwComponent);
}

// A separate table from the component's: its self is the audioProcessor sub-record, so entries
// from the two tables can't be mixed, even where the signatures match.
const vst3::IAudioProcessorVtbl audioProcessorVtbl = {
    audio_queryInterface,    audio_addRef,
    audio_release,           audio_setBusArrangements,
    audio_getBusArrangement, audio_canProcessSampleSize,
    audio_getLatencySamples, audio_setupProcessing,
    audio_setProcessing,     audio_process,
    audio_getTailSamples,
};

// --- IEditController ---

tresult controller_queryInterface(void* self, const uint8_t* iid, void** obj) {
  return queryInterface(fromController(self), iid, obj);
}
uint32_t controller_addRef(void* self) { return addRef(fromController(self)); }
uint32_t controller_release(void* self) { return release(fromController(self)); }
// The component's own initialize and terminate already ran.
tresult controller_initialize(void*, vst3::FUnknown*) { return kResultOk; }
// Must not shut anything down, because the audio side shares this instance. component_terminate is
// the call that does.
tresult controller_terminate(void*) { return kResultOk; }
// Takes the state saved by the component side, whereas controller_setState takes the controller's
// own. The two go to different framework entries and must not be swapped.
tresult controller_setComponentState(void* self, vst3::IBStream* stream) {
  return FwEditControllerSetComponentState(fromController(self)->fwComponent, stream);
}
tresult controller_setState(void* self, vst3::IBStream* stream) {
  return FwEditControllerSetState(fromController(self)->fwComponent, stream);
}
tresult controller_getState(void* self, vst3::IBStream* stream) {
  return FwEditControllerGetState(fromController(self)->fwComponent, stream);
}
int32_t controller_getParameterCount(void* self) {
  return FwEditControllerGetParameterCount(fromController(self)->fwComponent);
}
tresult controller_getParameterInfo(void* self, int32_t index, vst3::ParameterInfo* info) {
  return FwEditControllerGetParameterInfo(fromController(self)->fwComponent, index, info);
}
tresult controller_getParamStringByValue(void* self, vst3::ParamID id, vst3::ParamValue normalized,
                                         vst3::char16* string) {
  return FwEditControllerGetParamStringByValue(fromController(self)->fwComponent, id, normalized,
                                               string);
}
tresult controller_getParamValueByString(void* self, vst3::ParamID id, vst3::TChar* string,
                                         vst3::ParamValue* normalized) {
  return FwEditControllerGetParamValueByString(fromController(self)->fwComponent, id, string,
                                               normalized);
}
// This and the next two calls return the value itself, so there is no result code to report an
// unknown parameter id; whatever the framework returns reaches the host unchanged.
vst3::ParamValue controller_normalizedParamToPlain(void* self, vst3::ParamID id,
                                                   vst3::ParamValue normalized) {
  return FwEditControllerNormalizedParamToPlain(fromController(self)->fwComponent, id, normalized);
}
vst3::ParamValue controller_plainParamToNormalized(void* self, vst3::ParamID id,
                                                   vst3::ParamValue plain) {
  return FwEditControllerPlainParamToNormalized(fromController(self)->fwComponent, id, plain);
}
vst3::ParamValue controller_getParamNormalized(void* self, vst3::ParamID id) {
  return FwEditControllerGetParamNormalized(fromController(self)->fwComponent, id);
}
tresult controller_setParamNormalized(void* self, vst3::ParamID id, vst3::ParamValue value) {
  return FwEditControllerSetParamNormalized(fromController(self)->fwComponent, id, value);
}
tresult controller_setComponentHandler(void* self, vst3::IComponentHandler* handler) {
  return FwEditControllerSetComponentHandler(fromController(self)->fwComponent, handler);
}
// Host UI thread. A view for "editor" when the processor offers an editor.
vst3::IPlugView* controller_createView(void* self, vst3::FIDString name) {
  // The view receives self, the address of the editController sub-record, not the Component. That
  // address starts with the table pointer and so works as an IEditController.
  return createPlugView(static_cast<vst3::IEditController*>(self),
                        fromController(self)->fwComponent, name);
}

// Initialize and terminate fill slots 3 and 4 here as well, because IEditController also extends
// IPluginBase.
const vst3::IEditControllerVtbl editControllerVtbl = {
    controller_queryInterface,
    controller_addRef,
    controller_release,
    controller_initialize,
    controller_terminate,
    controller_setComponentState,
    controller_setState,
    controller_getState,
    controller_getParameterCount,
    controller_getParameterInfo,
    controller_getParamStringByValue,
    controller_getParamValueByString,
    controller_normalizedParamToPlain,
    controller_plainParamToNormalized,
    controller_getParamNormalized,
    controller_setParamNormalized,
    controller_setComponentHandler,
    controller_createView,
};

// --- IMidiMapping ---

tresult midi_queryInterface(void* self, const uint8_t* iid, void** obj) {
  return queryInterface(fromMidi(self), iid, obj);
}
uint32_t midi_addRef(void* self) { return addRef(fromMidi(self)); }
uint32_t midi_release(void* self) { return release(fromMidi(self)); }
tresult midi_getMidiControllerAssignment(void* self, int32_t busIndex, int16_t channel,
                                         vst3::CtrlNumber controller, vst3::ParamID* id) {
  // The assignment is returned through id, so a null one is refused here; bus, channel and
  // controller numbers are left for the framework to judge.
  if (id == nullptr) return kInvalidArgument;
  return FwGetMIDIControllerAssignment(fromMidi(self)->fwComponent, busIndex, channel, controller,
                                       id);
}

// Used only through the midiMapping sub-record, which queryInterface hands out when the instance
// has a mapping.
const vst3::IMidiMappingVtbl midiMappingVtbl = {
    midi_queryInterface,
    midi_addRef,
    midi_release,
    midi_getMidiControllerAssignment,
};

// --- IProcessContextRequirements ---

tresult requirements_queryInterface(void* self, const uint8_t* iid, void** obj) {
  return queryInterface(fromRequirements(self), iid, obj);
}
uint32_t requirements_addRef(void* self) { return addRef(fromRequirements(self)); }
uint32_t requirements_release(void* self) { return release(fromRequirements(self)); }
// Any thread, any state: the answer is fixed.
uint32_t requirements_getProcessContextRequirements(void* self) {
  return FwAudioGetProcessContextRequirements(fromRequirements(self)->fwComponent);
}

const vst3::IProcessContextRequirementsVtbl contextRequirementsVtbl = {
    requirements_queryInterface,
    requirements_addRef,
    requirements_release,
    requirements_getProcessContextRequirements,
};

}  // namespace

// The handle is only stored here. On a null return nothing has been released, so the caller still
// has to deal with the registered instance.
Component* createComponent(uintptr_t handle) {
  void* memory = std::malloc(sizeof(Component));
  if (memory == nullptr) return nullptr;
  // Value initialization zeroes the fields before they are set one by one.
  auto* c = new (memory) Component{};
  c->lpVtbl = &componentVtbl;
  // The sub-records point back at c, so a Component can't be copied or moved once built: the
  // copies would still lead to the old address.
  c->audioProcessor = {&audioProcessorVtbl, c};
  c->editController = {&editControllerVtbl, c};
  c->midiMapping = {&midiMappingVtbl, c};
  // The owner pointer is not counted. A reference from the object to itself would keep the count
  // above 0 forever. The cast works because the component's table begins with the FUnknown slots.
  c->programs = {&programs_vtable, reinterpret_cast<vst3::FUnknown*>(c), handle};
  c->contextRequirements = {&contextRequirementsVtbl, c};
  // This first reference belongs to the caller. If the first query fails, releasing it destroys
  // the object.
  c->refCount.store(1);
  // The same handle is also copied into programs, so the two must stay equal for the object's
  // whole life.
  c->fwComponent = handle;
  return c;
}

}  // namespace tessel::bridge
