// The edit controller side: parameter information, IEditController(2), the
// host's component handlers and MIDI controller mapping.
#pragma once

#include "vst3/stream.h"
#include "vst3/types.h"

namespace vst3 {

// Incomplete types are enough here, because the tables below mention both through pointers alone.
struct IPlugView;
struct IComponentHandler;

// Parameter IDs
inline constexpr ParamID kNoParamId = 0xFFFFFFFF;
inline constexpr ParamID kMinParamId = 0;
// Valid IDs stop at 2^31 - 1, so the top bit stays clear. kNoParamId has it set and cannot collide
// with a real parameter.
inline constexpr ParamID kMaxParamId = 0x7FFFFFFF;

// Written by IEditController::getParameterInfo into the caller's record. Titles and units are
// fixed UTF-16 arrays of 128 units, 256 bytes each.
struct ParameterInfo {
  // flags bits
  static constexpr int32 kNoFlags = 0;
  // The flags combine by OR: an automatable list parameter carries 1 | 8 = 9.
  static constexpr int32 kCanAutomate = 1 << 0;
  static constexpr int32 kIsReadOnly = 1 << 1;
  static constexpr int32 kIsWrapAround = 1 << 2;
  static constexpr int32 kIsList = 1 << 3;
  static constexpr int32 kIsHidden = 1 << 4;
  // Bits 5 to 14 have no name here, so the value is 32768 and not 32.
  static constexpr int32 kIsProgramChange = 1 << 15;
  static constexpr int32 kIsBypass = 1 << 16;

  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32 stepCount;  // 0 = continuous, 1 = toggle, n = n + 1 discrete values
  // Normalized to 0..1, whatever stepCount says. With stepCount 3 the four values lie at 0, 1/3,
  // 2/3 and 1, so a default of the third value is stored as 2/3.
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

// 4 + 3 * 256 + 4 = 776 is already a multiple of 8, so the double needs no padding before it; 776
// + 8 + 4 + 4 = 792.
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, id) == 0);
static_assert(offsetof(ParameterInfo, title) == 4);
static_assert(offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516);
static_assert(offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784);
static_assert(offsetof(ParameterInfo, flags) == 788);

// KnobModes (IEditController2::setKnobMode)
inline constexpr KnobMode kCircularMode = 0;
// The knob modes are consecutive values, not bits, and setKnobMode takes one of them.
inline constexpr KnobMode kRelativCircularMode = 1;
inline constexpr KnobMode kLinearMode = 2;

// RestartFlags (IComponentHandler::restartComponent)
inline constexpr int32 kReloadComponent = 1 << 0;
// Restart flags are bits, so one restartComponent call can report several changes: latency and
// parameter titles together are 8 | 16 = 24. Test them with &, not ==.
inline constexpr int32 kIoChanged = 1 << 1;
inline constexpr int32 kParamValuesChanged = 1 << 2;
inline constexpr int32 kLatencyChanged = 1 << 3;
inline constexpr int32 kParamTitlesChanged = 1 << 4;
inline constexpr int32 kMidiCCAssignmentChanged = 1 << 5;
inline constexpr int32 kNoteExpressionChanged = 1 << 6;
inline constexpr int32 kIoTitlesChanged = 1 << 7;
inline constexpr int32 kPrefetchableSupportChanged = 1 << 8;
inline constexpr int32 kRoutingInfoChanged = 1 << 9;
inline constexpr int32 kKeyswitchChanged = 1 << 10;
inline constexpr int32 kParamIDMappingChanged = 1 << 11;

// MIDI controller numbers (CtrlNumber). 0..127 are the standard MIDI
// control-change numbers; a few common ones are named here.
inline constexpr CtrlNumber kCtrlModWheel = 1;
inline constexpr CtrlNumber kCtrlVolume = 7;
inline constexpr CtrlNumber kCtrlPan = 10;
inline constexpr CtrlNumber kCtrlExpression = 11;
inline constexpr CtrlNumber kCtrlSustainOnOff = 64;
inline constexpr CtrlNumber kCtrlAllSoundsOff = 120;
inline constexpr CtrlNumber kCtrlAllNotesOff = 123;
// From here on the numbers lie outside MIDI's 7-bit controller range, so they must not be written
// into a control-change message as they are.
inline constexpr CtrlNumber kAfterTouch = 128;  // channel pressure
inline constexpr CtrlNumber kPitchBend = 129;
// A count, for arrays indexed by controller number: indexes 0 to 129 are valid.
inline constexpr CtrlNumber kCountCtrlNumber = 130;  // IMidiMapping covers 0..129
// Codes used only by LegacyMIDICCOutEvent::controlNumber.
inline constexpr CtrlNumber kCtrlProgramChange = 130;
// Like the codes beside it, this is beyond what getMidiControllerAssignment accepts.
// kCtrlProgramChange even equals kCountCtrlNumber, so a check of number < kCountCtrlNumber keeps
// all three out.
inline constexpr CtrlNumber kCtrlPolyPressure = 131;  // value = pitch, value2 = pressure
inline constexpr CtrlNumber kCtrlQuarterFrame = 132;

// ---------------------------------------------------------------------------
// IEditController (base IPluginBase)
// getParamStringByValue writes a String128 (128 units, NUL-terminated).
inline constexpr TUID IEditController_iid =
    make_iid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

// Slot order is the binary interface: FUnknown's three entries, IPluginBase's two, then the
// controller's own. Values cross it normalized, except in the two plain conversions.
struct IEditControllerVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*initialize)(void* self, FUnknown* context);
  tresult (*terminate)(void* self);
  // Takes the processor's state, as written by IComponent::getState, so the controller can show
  // matching values. setState and getState below carry the controller's own data instead; the two
  // streams are not interchangeable.
  tresult (*setComponentState)(void* self, IBStream* state);
  tresult (*setState)(void* self, IBStream* state);
  tresult (*getState)(void* self, IBStream* state);
  int32 (*getParameterCount)(void* self);
  // Goes by position, 0 to getParameterCount - 1. The later calls take the id found in the record,
  // which need not equal that position.
  tresult (*getParameterInfo)(void* self, int32 paramIndex, ParameterInfo* info);
  // The call passes no buffer length, so the caller has to supply all 128 units, even for a short
  // text.
  tresult (*getParamStringByValue)(void* self, ParamID id, ParamValue valueNormalized,
                                   char16* string);
  tresult (*getParamValueByString)(void* self, ParamID id, TChar* string,
                                   ParamValue* valueNormalized);
  // Converts and stores nothing. For a linear range of 20 to 120, 0.25 gives 20 + 0.25 * 100 = 45,
  // and plainParamToNormalized turns 45 back into 0.25.
  ParamValue (*normalizedParamToPlain)(void* self, ParamID id, ParamValue valueNormalized);
  ParamValue (*plainParamToNormalized)(void* self, ParamID id, ParamValue plainValue);
  ParamValue (*getParamNormalized)(void* self, ParamID id);
  // Updates the controller's copy of the value. Edits made by the user travel the other way,
  // through IComponentHandler::performEdit.
  tresult (*setParamNormalized)(void* self, ParamID id, ParamValue value);
  // Gives the controller its channel back to the host; until this call it has nowhere to report
  // edits.
  tresult (*setComponentHandler)(void* self, IComponentHandler* handler);
  // Returns a pointer and not a tresult, so null is the sign that there is no view. The caller
  // owns the returned reference and has to release it.
  IPlugView* (*createView)(void* self, FIDString name);
};

struct IEditController {
  const IEditControllerVtbl* vtbl;
  using Vtbl = IEditControllerVtbl;
  static constexpr TUID iid = IEditController_iid;
};

// 3 + 2 + 13 = 18 slots; the offsets below catch two swapped entries, which the size alone would
// not.
static_assert(sizeof(IEditControllerVtbl) == 18 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, setComponentState) == 5 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, setState) == 6 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, getState) == 7 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, getParameterCount) == 8 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, getParameterInfo) == 9 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, getParamStringByValue) == 10 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, getParamValueByString) == 11 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, normalizedParamToPlain) == 12 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, plainParamToNormalized) == 13 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, getParamNormalized) == 14 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, setParamNormalized) == 15 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, setComponentHandler) == 16 * kSlotSize);
static_assert(offsetof(IEditControllerVtbl, createView) == 17 * kSlotSize);

// ---------------------------------------------------------------------------
// IEditController2 (base FUnknown)
inline constexpr TUID IEditController2_iid =
    make_iid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);

// Derives from FUnknown directly, so its own entries start at slot 3, not 5. Obtain it through
// queryInterface; an IEditController pointer cannot simply be cast to it.
struct IEditController2Vtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*setKnobMode)(void* self, KnobMode mode);
  // A nonzero onlyCheck asks whether help exists without opening it, which lets a host decide if a
  // menu entry is worth showing. openAboutBox works the same way.
  tresult (*openHelp)(void* self, TBool onlyCheck);
  tresult (*openAboutBox)(void* self, TBool onlyCheck);
};

struct IEditController2 {
  const IEditController2Vtbl* vtbl;
  using Vtbl = IEditController2Vtbl;
  static constexpr TUID iid = IEditController2_iid;
};

static_assert(sizeof(IEditController2Vtbl) == 6 * kSlotSize);
static_assert(offsetof(IEditController2Vtbl, setKnobMode) == 3 * kSlotSize);
static_assert(offsetof(IEditController2Vtbl, openHelp) == 4 * kSlotSize);
static_assert(offsetof(IEditController2Vtbl, openAboutBox) == 5 * kSlotSize);

// ---------------------------------------------------------------------------
// IComponentHandler (base FUnknown)
// The host's side of parameter edits; restartComponent takes RestartFlags bits.
inline constexpr TUID IComponentHandler_iid =
    make_iid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

// Implemented by the host and called by the plug-in, the reverse of IEditController.
struct IComponentHandlerVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // Opens a gesture on one parameter. performEdit may follow many times with the same ID, and
  // endEdit closes it; a missing endEdit leaves the host believing the control is still held.
  tresult (*beginEdit)(void* self, ParamID id);
  tresult (*performEdit)(void* self, ParamID id, ParamValue valueNormalized);
  tresult (*endEdit)(void* self, ParamID id);
  // Takes the kReloadComponent to kParamIDMappingChanged bits and asks the host to read the named
  // things again.
  tresult (*restartComponent)(void* self, int32 flags);
};

struct IComponentHandler {
  const IComponentHandlerVtbl* vtbl;
  using Vtbl = IComponentHandlerVtbl;
  static constexpr TUID iid = IComponentHandler_iid;
};

static_assert(sizeof(IComponentHandlerVtbl) == 7 * kSlotSize);
static_assert(offsetof(IComponentHandlerVtbl, beginEdit) == 3 * kSlotSize);
static_assert(offsetof(IComponentHandlerVtbl, performEdit) == 4 * kSlotSize);
static_assert(offsetof(IComponentHandlerVtbl, endEdit) == 5 * kSlotSize);
static_assert(offsetof(IComponentHandlerVtbl, restartComponent) == 6 * kSlotSize);

// ---------------------------------------------------------------------------
// IComponentHandler2 (base FUnknown)
inline constexpr TUID IComponentHandler2_iid =
    make_iid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);

// An optional second interface of the host's handler, reached by queryInterface, so callers need a
// path for hosts that lack it.
struct IComponentHandler2Vtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*setDirty)(void* self, TBool state);
  tresult (*requestOpenEditor)(void* self, FIDString name);
  // Brackets edits of several parameters that belong together, so a host can give them one time
  // stamp. The beginEdit to endEdit sequences go inside, and finishGroupEdit has to follow.
  tresult (*startGroupEdit)(void* self);
  tresult (*finishGroupEdit)(void* self);
};

struct IComponentHandler2 {
  const IComponentHandler2Vtbl* vtbl;
  using Vtbl = IComponentHandler2Vtbl;
  static constexpr TUID iid = IComponentHandler2_iid;
};

static_assert(sizeof(IComponentHandler2Vtbl) == 7 * kSlotSize);
static_assert(offsetof(IComponentHandler2Vtbl, setDirty) == 3 * kSlotSize);
static_assert(offsetof(IComponentHandler2Vtbl, requestOpenEditor) == 4 * kSlotSize);
static_assert(offsetof(IComponentHandler2Vtbl, startGroupEdit) == 5 * kSlotSize);
static_assert(offsetof(IComponentHandler2Vtbl, finishGroupEdit) == 6 * kSlotSize);

// ---------------------------------------------------------------------------
// IMidiMapping (base FUnknown)
inline constexpr TUID IMidiMapping_iid = make_iid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

struct IMidiMappingVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // Asks which parameter a controller on this event bus and channel drives. Use *id after a
  // success result alone; a controller without an assignment is a normal answer, not an error.
  tresult (*getMidiControllerAssignment)(void* self, int32 busIndex, int16 channel,
                                         CtrlNumber midiControllerNumber, ParamID* id);
};

// As with the other interfaces here, the object begins with its table pointer; iid and Vtbl are
// compile-time members and take no space in it.
struct IMidiMapping {
  const IMidiMappingVtbl* vtbl;
  using Vtbl = IMidiMappingVtbl;
  static constexpr TUID iid = IMidiMapping_iid;
};

static_assert(sizeof(IMidiMappingVtbl) == 4 * kSlotSize);
static_assert(offsetof(IMidiMappingVtbl, getMidiControllerAssignment) == 3 * kSlotSize);

}  // namespace vst3
