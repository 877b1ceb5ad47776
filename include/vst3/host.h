// Host-side services: the host application, interface support queries and the
// connection-point messaging between components.
#pragma once

#include "vst3/types.h"

namespace vst3 {

using AttrID = const char*;  // IAttributeList::AttrID

// The tables below mention these types only by pointer, so incomplete types are enough.
// IConnectionPointVtbl, for one, needs IConnectionPoint before its definition.
struct IMessage;
struct IAttributeList;
struct IConnectionPoint;

// ---------------------------------------------------------------------------
// IHostApplication (base FUnknown)
// getName writes a String128; createInstance takes 16-byte class and interface IDs.
inline constexpr TUID IHostApplication_iid =
    make_iid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

// A plug-in uses this to obtain objects that the host implements, notably an IMessage by passing
// IMessage_iid to createInstance.
struct IHostApplicationVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // No length is passed, so the buffer must hold a full String128: 128 char16 units, or 256 bytes.
  tresult (*getName)(void* self, char16* name);
  // The IDs are non-const pointers, unlike those of IPluginFactory, so the constexpr iid constants
  // need a cast or a mutable copy.
  tresult (*createInstance)(void* self, uint8_t* cid, uint8_t* iid, void** obj);
};

struct IHostApplication {
  const IHostApplicationVtbl* vtbl;
  using Vtbl = IHostApplicationVtbl;
  static constexpr TUID iid = IHostApplication_iid;
};

static_assert(sizeof(IHostApplicationVtbl) == 5 * kSlotSize);
static_assert(offsetof(IHostApplicationVtbl, getName) == 3 * kSlotSize);
static_assert(offsetof(IHostApplicationVtbl, createInstance) == 4 * kSlotSize);

// ---------------------------------------------------------------------------
// IPlugInterfaceSupport (base FUnknown)
inline constexpr TUID IPlugInterfaceSupport_iid =
    make_iid(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA);

struct IPlugInterfaceSupportVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // The answer is a tresult and not a bool. Success is zero in VST 3, so using the result directly
  // as a condition would invert it.
  tresult (*isPlugInterfaceSupported)(void* self, const uint8_t* iid);
};

struct IPlugInterfaceSupport {
  const IPlugInterfaceSupportVtbl* vtbl;
  using Vtbl = IPlugInterfaceSupportVtbl;
  static constexpr TUID iid = IPlugInterfaceSupport_iid;
};

static_assert(sizeof(IPlugInterfaceSupportVtbl) == 4 * kSlotSize);
static_assert(offsetof(IPlugInterfaceSupportVtbl, isPlugInterfaceSupported) == 3 * kSlotSize);

// ---------------------------------------------------------------------------
// IAttributeList (base FUnknown)
inline constexpr TUID IAttributeList_iid = make_iid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);

// Values are stored by key in typed pairs, and a value should be read with the getter of the type
// it was set with. Keys are 8-bit C strings, while string values are UTF-16.
struct IAttributeListVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*setInt)(void* self, AttrID id, int64 value);
  tresult (*getInt)(void* self, AttrID id, int64* value);
  tresult (*setFloat)(void* self, AttrID id, double value);
  tresult (*getFloat)(void* self, AttrID id, double* value);
  tresult (*setString)(void* self, AttrID id, const TChar* string);
  // The size is in bytes and not in characters: a buffer of 128 TChar is passed as 256. Passing
  // 128 would offer only half of it.
  tresult (*getString)(void* self, AttrID id, TChar* string, uint32 sizeInBytes);
  tresult (*setBinary)(void* self, AttrID id, const void* data, uint32 sizeInBytes);
  // Unlike getString, this fills no caller buffer but returns a pointer to the data and its
  // length. The memory stays with the list, so the caller must not free it and should copy what it
  // needs for longer.
  tresult (*getBinary)(void* self, AttrID id, const void** data, uint32* sizeInBytes);
};

struct IAttributeList {
  const IAttributeListVtbl* vtbl;
  using Vtbl = IAttributeListVtbl;
  static constexpr TUID iid = IAttributeList_iid;
};

static_assert(sizeof(IAttributeListVtbl) == 11 * kSlotSize);
static_assert(offsetof(IAttributeListVtbl, setInt) == 3 * kSlotSize);
static_assert(offsetof(IAttributeListVtbl, getInt) == 4 * kSlotSize);
static_assert(offsetof(IAttributeListVtbl, setFloat) == 5 * kSlotSize);
static_assert(offsetof(IAttributeListVtbl, getFloat) == 6 * kSlotSize);
static_assert(offsetof(IAttributeListVtbl, setString) == 7 * kSlotSize);
static_assert(offsetof(IAttributeListVtbl, getString) == 8 * kSlotSize);
static_assert(offsetof(IAttributeListVtbl, setBinary) == 9 * kSlotSize);
static_assert(offsetof(IAttributeListVtbl, getBinary) == 10 * kSlotSize);

// ---------------------------------------------------------------------------
// IMessage (base FUnknown)
inline constexpr TUID IMessage_iid = make_iid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);

// A sender sets the ID, fills the list from getAttributes, and passes the message to notify of the
// connected point. The receiver picks its handling by the ID.
struct IMessageVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  FIDString (*getMessageID)(void* self);
  // Returns void, so a failure to store the ID is not reported to the caller.
  void (*setMessageID)(void* self, FIDString id);
  IAttributeList* (*getAttributes)(void* self);
};

struct IMessage {
  const IMessageVtbl* vtbl;
  using Vtbl = IMessageVtbl;
  static constexpr TUID iid = IMessage_iid;
};

static_assert(sizeof(IMessageVtbl) == 6 * kSlotSize);
static_assert(offsetof(IMessageVtbl, getMessageID) == 3 * kSlotSize);
static_assert(offsetof(IMessageVtbl, setMessageID) == 4 * kSlotSize);
static_assert(offsetof(IMessageVtbl, getAttributes) == 5 * kSlotSize);

// ---------------------------------------------------------------------------
// IConnectionPoint (base FUnknown)
inline constexpr TUID IConnectionPoint_iid =
    make_iid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

// Links two peers, usually component and controller. Connecting is one-directional per call, so
// the other side needs its own connect for messages to flow both ways.
struct IConnectionPointVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*connect)(void* self, IConnectionPoint* other);
  // Expects the same peer that was given to connect.
  tresult (*disconnect)(void* self, IConnectionPoint* other);
  // Runs as a direct call into the receiver, with the reply limited to a tresult. The sender still
  // holds its own reference to the message afterwards and must release it.
  tresult (*notify)(void* self, IMessage* message);
};

struct IConnectionPoint {
  const IConnectionPointVtbl* vtbl;
  using Vtbl = IConnectionPointVtbl;
  static constexpr TUID iid = IConnectionPoint_iid;
};

static_assert(sizeof(IConnectionPointVtbl) == 6 * kSlotSize);
static_assert(offsetof(IConnectionPointVtbl, connect) == 3 * kSlotSize);
static_assert(offsetof(IConnectionPointVtbl, disconnect) == 4 * kSlotSize);
static_assert(offsetof(IConnectionPointVtbl, notify) == 5 * kSlotSize);

}  // namespace vst3
