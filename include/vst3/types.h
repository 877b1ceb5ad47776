// Basic types, result codes, interface identifiers and the two root
// interfaces (FUnknown, IPluginBase) of the VST 3 binary interface as laid out
// on Linux x86-64.
//
// Every interface is declared as a pair of C-layout structs:
//   struct IFooVtbl { <plain function pointers in slot order> };
//   struct IFoo     { const IFooVtbl* vtbl; using Vtbl = IFooVtbl;
//                     static constexpr TUID iid = IFoo_iid; };
// A derived interface's table repeats its bases' slots first. Every function
// takes the interface pointer as `void* self` first (the object pointer is the
// first argument of a method call in the Itanium C++ ABI).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vst3 {

using tresult = int32_t;
using TBool = uint8_t;
using int8 = char;  // plain char, signed on this platform
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using FIDString = const char8*;
using CString = const char8*;

inline constexpr int kString128Size = 128;
using String128 = char16[kString128Size];

using ParamID = uint32;
using ParamValue = double;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using TSamples = int64;
using TQuarterNotes = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using UnitID = int32;
using ProgramListID = int32;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using CtrlNumber = int16;
using KnobMode = int32;
using NoteExpressionTypeID = uint32;
using NoteExpressionValue = double;
using UCoord = int32;
using TSize = int64;

// Result codes, Linux values (not the Windows COM ones).
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// A 16-byte identifier (interface or class ID) held as bytes in memory order.
// std::array gives value semantics, constexpr tables and == for byte-wise
// comparison; it has the size (16) and alignment (1) of the raw char[16].
// Where an identifier is a function argument it travels as a pointer to its
// first byte (`const uint8_t*`, or FIDString for the factory's createInstance).
using TUID = std::array<uint8_t, 16>;
static_assert(sizeof(TUID) == 16 && alignof(TUID) == 1);

// Builds an identifier from its four 32-bit words. On Linux (non-COM layout)
// each word is stored most significant byte first, in the order w1..w4.
constexpr TUID make_iid(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
  TUID id{};
  const uint32_t words[4] = {w1, w2, w3, w4};
  for (int w = 0; w < 4; ++w) {
    for (int b = 0; b < 4; ++b) {
      id[static_cast<size_t>(w * 4 + b)] = static_cast<uint8_t>(words[w] >> (24 - 8 * b));
    }
  }
  return id;
}

// True when the 16 bytes at p equal id. A null p equals nothing.
inline bool iid_equal(const void* p, const TUID& id) {
  return p != nullptr && std::memcmp(p, id.data(), id.size()) == 0;
}

// Copies the 16 bytes at p into a TUID value.
inline TUID iid_from(const void* p) {
  TUID id{};
  std::memcpy(id.data(), p, id.size());
  return id;
}

// The factory's createInstance takes identifiers as FIDString.
inline FIDString as_fid(const TUID& id) { return reinterpret_cast<FIDString>(id.data()); }

// ---------------------------------------------------------------------------
// FUnknown: slots 0-2 of every interface.

inline constexpr TUID FUnknown_iid = make_iid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

struct FUnknownVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
};

struct FUnknown {
  const FUnknownVtbl* vtbl;
  using Vtbl = FUnknownVtbl;
  static constexpr TUID iid = FUnknown_iid;
};

// ---------------------------------------------------------------------------
// IPluginBase (FUnknown): the lifecycle slots shared by IComponent and
// IEditController.

inline constexpr TUID IPluginBase_iid = make_iid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

struct IPluginBaseVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*initialize)(void* self, FUnknown* context);
  tresult (*terminate)(void* self);
};

struct IPluginBase {
  const IPluginBaseVtbl* vtbl;
  using Vtbl = IPluginBaseVtbl;
  static constexpr TUID iid = IPluginBase_iid;
};

// Function tables are arrays of 8-byte pointers; slot n sits at byte 8 * n.
inline constexpr size_t kSlotSize = sizeof(void*);
static_assert(kSlotSize == 8);
static_assert(sizeof(FUnknownVtbl) == 3 * kSlotSize);
static_assert(offsetof(FUnknownVtbl, queryInterface) == 0 * kSlotSize);
static_assert(offsetof(FUnknownVtbl, addRef) == 1 * kSlotSize);
static_assert(offsetof(FUnknownVtbl, release) == 2 * kSlotSize);
static_assert(sizeof(IPluginBaseVtbl) == 5 * kSlotSize);
static_assert(offsetof(IPluginBaseVtbl, initialize) == 3 * kSlotSize);
static_assert(offsetof(IPluginBaseVtbl, terminate) == 4 * kSlotSize);
static_assert(sizeof(FUnknown) == 8 && sizeof(IPluginBase) == 8);

static_assert(sizeof(TBool) == 1 && sizeof(char16) == 2 && sizeof(String128) == 256);
static_assert(sizeof(long) == 8 && sizeof(int64) == 8 && alignof(int64) == 8);
static_assert(alignof(double) == 8 && sizeof(bool) == 1);

}  // namespace vst3
