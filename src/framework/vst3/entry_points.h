// The framework entry points: one plain function per host call that the
// binary-interface layer (src/bridge/) forwards, named Fw + interface +
// method. The two layers exchange only instance handles, raw VST 3 records
// and host interface pointers.
//
// Each entry point installs the exception boundary, looks its instance up
// (boundary.h: withInstance), converts the raw records, calls the Component
// and maps the outcome: an error -> kResultFalse, success -> kResultOk. An
// unknown or released handle answers kResultFalse, 0 or null by kind.
//
// Implementations, one file per area:
//   entry_factory.cpp     factory and instance creation
//   entry_component.cpp   lifecycle, buses, arrangements, processing setup,
//                         the final release
//   entry_audio.cpp       FwAudioProcess
//   entry_controller.cpp  edit-controller parameter calls, MIDI mapping
//   entry_state.cpp       component and controller state
//   entry_programs.cpp    factory program list (IUnitInfo)
//   entry_view.cpp        plug view
#pragma once

#include <cstdint>

#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/factory.h"
#include "vst3/processor.h"
#include "vst3/stream.h"
#include "vst3/types.h"
#include "vst3/unit.h"
#include "vst3/view.h"

namespace tessel::plugin {

using Handle = uintptr_t;

// --- Factory (host main thread) ---

// Copies the vendor record into the fields (null destinations are skipped)
// and writes flags = kUnicode.
void FwGetFactoryInfo(char* vendor, char* url, char* email, int32_t* flags);
int32_t FwCountClasses();
// kResultFalse without writing anything for an index out of range.
vst3::tresult FwGetClassInfo(int32_t index, uint8_t* cid, int32_t* cardinality, char* category,
                             char* name);
// IPluginFactory2 / IPluginFactory3: the class record with sub-categories,
// vendor (the factory's when the class names none), version and SDK
// version; kResultFalse without writing anything for an index out of range.
vst3::tresult FwGetClassInfo2(int32_t index, vst3::PClassInfo2* info);
vst3::tresult FwGetClassInfoUnicode(int32_t index, vst3::PClassInfoW* info);
// A new binary component object holding one reference, or null.
void* FwCreateInstance(const uint8_t* cid);

// --- Final release of a binary component object ---

// Unregisters the instance, terminates it (logging a failure) and releases
// the host's component handler.
void FwReleaseComponent(Handle handle);

// --- IComponent ---

vst3::tresult FwComponentInitialize(Handle handle, vst3::FUnknown* context);
vst3::tresult FwComponentTerminate(Handle handle);
void FwComponentGetControllerClassId(Handle handle, uint8_t* cid);
vst3::tresult FwComponentSetIoMode(Handle handle, vst3::IoMode mode);
int32_t FwComponentGetBusCount(Handle handle, vst3::MediaType type, vst3::BusDirection dir);
vst3::tresult FwComponentGetBusInfo(Handle handle, vst3::MediaType type, vst3::BusDirection dir,
                                    int32_t index, vst3::BusInfo* bus);
vst3::tresult FwComponentActivateBus(Handle handle, vst3::MediaType type, vst3::BusDirection dir,
                                     int32_t index, vst3::TBool state);
vst3::tresult FwComponentSetActive(Handle handle, vst3::TBool state);
vst3::tresult FwComponentSetState(Handle handle, vst3::IBStream* stream);
vst3::tresult FwComponentGetState(Handle handle, vst3::IBStream* stream);

// --- IAudioProcessor ---

vst3::tresult FwAudioSetBusArrangements(Handle handle, vst3::SpeakerArrangement* inputs,
                                        int32_t numIns, vst3::SpeakerArrangement* outputs,
                                        int32_t numOuts);
vst3::tresult FwAudioGetBusArrangement(Handle handle, vst3::BusDirection dir, int32_t index,
                                       vst3::SpeakerArrangement* arr);
vst3::tresult FwAudioCanProcessSampleSize(Handle handle, int32_t symbolicSampleSize);
uint32_t FwAudioGetLatencySamples(Handle handle);
vst3::tresult FwAudioSetupProcessing(Handle handle, const vst3::ProcessSetup* setup);
vst3::tresult FwAudioSetProcessing(Handle handle, vst3::TBool state);
// Audio thread. A caught exception answers kResultOk.
vst3::tresult FwAudioProcess(Handle handle, vst3::ProcessData* data);
uint32_t FwAudioGetTailSamples(Handle handle);
// IProcessContextRequirements: the ProcessContext fields that the transport
// translation reads (the same for every instance).
uint32_t FwAudioGetProcessContextRequirements(Handle handle);

// --- IEditController ---

vst3::tresult FwEditControllerSetComponentState(Handle handle, vst3::IBStream* stream);
vst3::tresult FwEditControllerSetState(Handle handle, vst3::IBStream* stream);
vst3::tresult FwEditControllerGetState(Handle handle, vst3::IBStream* stream);
int32_t FwEditControllerGetParameterCount(Handle handle);
vst3::tresult FwEditControllerGetParameterInfo(Handle handle, int32_t index,
                                               vst3::ParameterInfo* info);
vst3::tresult FwEditControllerGetParamStringByValue(Handle handle, vst3::ParamID id,
                                                    vst3::ParamValue normalized,
                                                    vst3::char16* string);
vst3::tresult FwEditControllerGetParamValueByString(Handle handle, vst3::ParamID id,
                                                    const vst3::char16* string,
                                                    vst3::ParamValue* normalized);
vst3::ParamValue FwEditControllerNormalizedParamToPlain(Handle handle, vst3::ParamID id,
                                                        vst3::ParamValue normalized);
vst3::ParamValue FwEditControllerPlainParamToNormalized(Handle handle, vst3::ParamID id,
                                                        vst3::ParamValue plain);
vst3::ParamValue FwEditControllerGetParamNormalized(Handle handle, vst3::ParamID id);
vst3::tresult FwEditControllerSetParamNormalized(Handle handle, vst3::ParamID id,
                                                 vst3::ParamValue value);
vst3::tresult FwEditControllerSetComponentHandler(Handle handle, vst3::IComponentHandler* handler);

// --- IMidiMapping ---

// Nonzero when the instance's processor maps MIDI controllers.
int32_t FwHasMIDIControllerMapping(Handle handle);
vst3::tresult FwGetMIDIControllerAssignment(Handle handle, int32_t busIndex, int16_t channel,
                                            vst3::CtrlNumber controller, vst3::ParamID* id);

// --- IUnitInfo (factory program list and parameter groups) ---

// The units: the root (with the program list, if any) and one per parameter
// group; 0 when there is neither a program list nor a group.
int32_t FwUnitCount(Handle handle);
// Unit `index` (0 the root, then the groups in order); kResultFalse when
// there is no such unit or `info` is empty.
vst3::tresult FwUnitInfo(Handle handle, int32_t index, vst3::UnitInfo* info);

// 1 when the instance has a factory program list, else 0.
int32_t FwFactoryProgramListCount(Handle handle);
vst3::tresult FwFactoryProgramListInfo(Handle handle, vst3::ProgramListInfo* info);
vst3::tresult FwFactoryProgramName(Handle handle, vst3::ProgramListID listID, int32_t index,
                                   vst3::char16* name);

// --- IPlugView (host UI thread) ---

// A new view bridge for the binary view object `native`: the handle (0 when
// the processor offers no editor or the editor has no usable size). Sets
// *scalable to 1 when the editor follows the content scale factor.
Handle FwEditControllerCreateView(Handle handle, void* native, uint8_t* scalable);
// The last release of the view: removes an attached editor, stops its timers
// and deletes the handle. Answers nothing.
void FwPlugViewDestroy(Handle view);
// A host timer fired for the tick handle. Answers nothing.
void FwPlugViewTimerTick(Handle tick);

vst3::tresult FwPlugViewIsPlatformTypeSupported(Handle view, vst3::FIDString type);
vst3::tresult FwPlugViewAttached(Handle view, void* parent, vst3::FIDString type);
vst3::tresult FwPlugViewRemoved(Handle view);
vst3::tresult FwPlugViewOnWheel(Handle view, float distance);
vst3::tresult FwPlugViewOnKeyDown(Handle view, vst3::char16 key, int16_t keyCode,
                                  int16_t modifiers);
vst3::tresult FwPlugViewOnKeyUp(Handle view, vst3::char16 key, int16_t keyCode, int16_t modifiers);
vst3::tresult FwPlugViewGetSize(Handle view, vst3::ViewRect* size);
vst3::tresult FwPlugViewOnSize(Handle view, const vst3::ViewRect* size);
vst3::tresult FwPlugViewOnFocus(Handle view, vst3::TBool state);
vst3::tresult FwPlugViewCanResize(Handle view);
vst3::tresult FwPlugViewCheckSizeConstraint(Handle view, vst3::ViewRect* rect);
vst3::tresult FwPlugViewSetContentScaleFactor(Handle view, float factor);

}  // namespace tessel::plugin
