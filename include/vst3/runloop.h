// The Linux run loop the host offers for timers and file-descriptor events.
#pragma once

#include "vst3/types.h"

namespace vst3 {

using FileDescriptor = int;    // Linux::FileDescriptor
using TimerInterval = uint64;  // Linux::TimerInterval, milliseconds

// ---------------------------------------------------------------------------
// IEventHandler (base FUnknown)
inline constexpr TUID IEventHandler_iid = make_iid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

// The slot order is the binary contract. A call goes through the object's own table, as in
// h->vtbl->onFDIsSet(h, fd), so self must be the same pointer the table was read from.
struct IEventHandlerVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // Returns nothing, so a handler can't report failure to the run loop. The fd argument lets one
  // handler tell several descriptors apart.
  void (*onFDIsSet)(void* self, FileDescriptor fd);
};

struct IEventHandler {
  // Has to stay the first and only non-static member, because a C++ object with virtual methods
  // keeps its table pointer at offset 0 in the Itanium ABI.
  const IEventHandlerVtbl* vtbl;
  using Vtbl = IEventHandlerVtbl;
  static constexpr TUID iid = IEventHandler_iid;
};

// The size check catches an added or dropped slot (4 * 8 = 32 bytes), and the offset check pins
// the callback at byte 24.
static_assert(sizeof(IEventHandlerVtbl) == 4 * kSlotSize);
static_assert(offsetof(IEventHandlerVtbl, onFDIsSet) == 3 * kSlotSize);

// ---------------------------------------------------------------------------
// ITimerHandler (base FUnknown)
inline constexpr TUID ITimerHandler_iid = make_iid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

struct ITimerHandlerVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // Receives no timer identifier or interval, so a handler that needs to know which timer fired
  // needs a separate object per timer.
  void (*onTimer)(void* self);
};

struct ITimerHandler {
  const ITimerHandlerVtbl* vtbl;
  using Vtbl = ITimerHandlerVtbl;
  static constexpr TUID iid = ITimerHandler_iid;
};

static_assert(sizeof(ITimerHandlerVtbl) == 4 * kSlotSize);
static_assert(offsetof(ITimerHandlerVtbl, onTimer) == 3 * kSlotSize);

// ---------------------------------------------------------------------------
// IRunLoop (base FUnknown)
// The host's Linux run loop, found through the plug frame or the host context.
inline constexpr TUID IRunLoop_iid = make_iid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

struct IRunLoopVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*registerEventHandler)(void* self, IEventHandler* handler, FileDescriptor fd);
  // Takes no descriptor, so the call can't say that only one of a handler's descriptors should go.
  tresult (*unregisterEventHandler)(void* self, IEventHandler* handler);
  // The interval is unsigned: 20 asks for about 50 calls a second, while a negative value converts
  // to a huge one.
  tresult (*registerTimer)(void* self, ITimerHandler* handler, TimerInterval milliseconds);
  tresult (*unregisterTimer)(void* self, ITimerHandler* handler);
};

struct IRunLoop {
  const IRunLoopVtbl* vtbl;
  using Vtbl = IRunLoopVtbl;
  static constexpr TUID iid = IRunLoop_iid;
};

// Swapping the two unregister slots would leave the size at 56 bytes, so the offset checks below
// are what catch a reorder.
static_assert(sizeof(IRunLoopVtbl) == 7 * kSlotSize);
static_assert(offsetof(IRunLoopVtbl, registerEventHandler) == 3 * kSlotSize);
static_assert(offsetof(IRunLoopVtbl, unregisterEventHandler) == 4 * kSlotSize);
static_assert(offsetof(IRunLoopVtbl, registerTimer) == 5 * kSlotSize);
static_assert(offsetof(IRunLoopVtbl, unregisterTimer) == 6 * kSlotSize);

}  // namespace vst3
