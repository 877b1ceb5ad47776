// IComponent: buses, routing, activation and component state.
#pragma once

#include "vst3/stream.h"
#include "vst3/types.h"

namespace vst3 {

// MediaTypes
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
// The number of media types, for sizing arrays and loops; it is not a valid MediaType argument.
inline constexpr MediaType kNumMediaTypes = 2;

// BusDirections
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;

// BusTypes
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;  // auxiliary (side-chain) bus

// IoModes
inline constexpr IoMode kSimple = 0;
inline constexpr IoMode kAdvanced = 1;
inline constexpr IoMode kOfflineProcessing = 2;

// Written by IComponent::getBusInfo into the caller's record. Fields are 4 bytes apart from the
// name, whose 128 two-byte units take bytes 12 to 267.
struct BusInfo {
  // flags bits
  static constexpr uint32 kDefaultActive = 1;
  static constexpr uint32 kIsControlVoltage = 2;

  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;  // audio channels, or MIDI channels of an event bus
  String128 name;
  BusType busType;
  uint32 flags;
};

// Used in pairs by getRoutingInfo: one names a channel on an input bus, the other receives the
// output it leads to.
struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;  // -1 = all
};

static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, mediaType) == 0);
static_assert(offsetof(BusInfo, direction) == 4);
static_assert(offsetof(BusInfo, channelCount) == 8);
static_assert(offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268);
static_assert(offsetof(BusInfo, flags) == 272);

static_assert(sizeof(RoutingInfo) == 12 && alignof(RoutingInfo) == 4);
static_assert(offsetof(RoutingInfo, mediaType) == 0);
static_assert(offsetof(RoutingInfo, busIndex) == 4);
static_assert(offsetof(RoutingInfo, channel) == 8);

// ---------------------------------------------------------------------------
// IComponent (base IPluginBase)
// getControllerClassId writes 16 bytes to classId.
inline constexpr TUID IComponent_iid = make_iid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

// The order of the entries is the binary interface: three from FUnknown, two from IPluginBase,
// then IComponent's nine. A new entry in between would shift the later slots and misdirect calls.
struct IComponentVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*initialize)(void* self, FUnknown* context);
  tresult (*terminate)(void* self);
  tresult (*getControllerClassId)(void* self, uint8_t* classId);
  tresult (*setIoMode)(void* self, IoMode mode);
  // Media type and direction select one of four separate lists; getBusInfo and activateBus index
  // the same list, from 0 to count - 1.
  int32 (*getBusCount)(void* self, MediaType type, BusDirection dir);
  tresult (*getBusInfo)(void* self, MediaType type, BusDirection dir, int32 index, BusInfo* bus);
  // inInfo is the question and outInfo the answer, though neither is const.
  tresult (*getRoutingInfo)(void* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
  // Switches one bus, whereas setActive switches the component as a whole.
  tresult (*activateBus)(void* self, MediaType type, BusDirection dir, int32 index, TBool state);
  tresult (*setActive)(void* self, TBool state);
  tresult (*setState)(void* self, IBStream* state);
  // What is written here is also what a host passes to IEditController::setComponentState, so the
  // format has to suit both readers.
  tresult (*getState)(void* self, IBStream* state);
};

// Matches a C++ object with virtual functions, whose first word points to its table. Calls go
// through vtbl with the object itself as self.
struct IComponent {
  const IComponentVtbl* vtbl;
  using Vtbl = IComponentVtbl;
  static constexpr TUID iid = IComponent_iid;
};

// 3 + 2 + 9 = 14 slots.
static_assert(sizeof(IComponentVtbl) == 14 * kSlotSize);
static_assert(offsetof(IComponentVtbl, getControllerClassId) == 5 * kSlotSize);
static_assert(offsetof(IComponentVtbl, setIoMode) == 6 * kSlotSize);
static_assert(offsetof(IComponentVtbl, getBusCount) == 7 * kSlotSize);
static_assert(offsetof(IComponentVtbl, getBusInfo) == 8 * kSlotSize);
static_assert(offsetof(IComponentVtbl, getRoutingInfo) == 9 * kSlotSize);
static_assert(offsetof(IComponentVtbl, activateBus) == 10 * kSlotSize);
static_assert(offsetof(IComponentVtbl, setActive) == 11 * kSlotSize);
static_assert(offsetof(IComponentVtbl, setState) == 12 * kSlotSize);
static_assert(offsetof(IComponentVtbl, getState) == 13 * kSlotSize);

}  // namespace vst3
