// The editor view: IPlugView, content scaling and the host's IPlugFrame.
#pragma once

#include "vst3/types.h"

namespace vst3 {

using ScaleFactor = float;  // IPlugViewContentScaleSupport::ScaleFactor

// In physical pixels on Linux; width = right - left, height = bottom - top.
struct ViewRect {
  // The edges are coordinates, so a view's size doesn't depend on where it sits: {10, 20, 810,
  // 620} and {0, 0, 800, 600} both describe 800 by 600.
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};

// Host and plug-in pass this struct by pointer and are built separately, so its layout is part of
// the binary contract. Four int32 fields take 4 * 4 = 16 bytes with no padding.
static_assert(sizeof(ViewRect) == 16 && alignof(ViewRect) == 4);
static_assert(offsetof(ViewRect, left) == 0);
static_assert(offsetof(ViewRect, top) == 4);
static_assert(offsetof(ViewRect, right) == 8);
static_assert(offsetof(ViewRect, bottom) == 12);

// Platform type strings (isPlatformTypeSupported, attached).
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
// These strings are matched by their characters. A pointer comparison would fail between host and
// plug-in, since each binary holds its own copy of the text.
inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeHIView = "HIView";
inline constexpr const char* kPlatformTypeNSView = "NSView";
inline constexpr const char* kPlatformTypeUIView = "UIView";

// The platform name on Linux.
inline constexpr const char* kPlatformNameLinux = "Linux";

// View type for IEditController::createView.
namespace ViewType {
inline constexpr const char* kEditor = "editor";
}  // namespace ViewType

// Key modifier bits (onKeyDown / onKeyUp).
inline constexpr int16 kShiftKey = 1 << 0;
// Each modifier has its own bit, so held keys combine with OR and are tested with AND: Shift plus
// Control is 1 | 8 = 9.
inline constexpr int16 kAlternateKey = 1 << 1;
inline constexpr int16 kCommandKey = 1 << 2;
inline constexpr int16 kControlKey = 1 << 3;

// Declared ahead because the two interfaces name each other: setFrame takes an IPlugFrame, and
// resizeView takes an IPlugView. A pointer to an incomplete type is enough for the table.
struct IPlugFrame;

// ---------------------------------------------------------------------------
// IPlugView (base FUnknown)
// On Linux the parent given to attached is the X11 window ID value itself.
inline constexpr TUID IPlugView_iid = make_iid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

// Slot order is the interface. A caller jumps to a position in this table, not to a name, so
// inserting or swapping entries makes existing binaries call the wrong function. The first three
// slots are the FUnknown ones, which lets the object be used as a plain FUnknown.
struct IPlugViewVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*isPlatformTypeSupported)(void* self, FIDString type);
  tresult (*attached)(void* self, void* parent, FIDString type);
  tresult (*removed)(void* self);
  tresult (*onWheel)(void* self, float distance);
  tresult (*onKeyDown)(void* self, char16 key, int16 keyCode, int16 modifiers);
  tresult (*onKeyUp)(void* self, char16 key, int16 keyCode, int16 modifiers);
  tresult (*getSize)(void* self, ViewRect* size);
  tresult (*onSize)(void* self, ViewRect* newSize);
  tresult (*onFocus)(void* self, TBool state);
  tresult (*setFrame)(void* self, IPlugFrame* frame);
  tresult (*canResize)(void* self);
  // The rectangle is not const, so the view can write back a size it accepts.
  tresult (*checkSizeConstraint)(void* self, ViewRect* rect);
};

struct IPlugView {
  // The table pointer has to be the first word of the object, because callers load it from the
  // interface pointer itself.
  const IPlugViewVtbl* vtbl;
  using Vtbl = IPlugViewVtbl;
  static constexpr TUID iid = IPlugView_iid;
};

// Three FUnknown slots plus twelve of its own. The size check catches an added or removed entry;
// the offset checks below catch two swapped entries, which would leave the size unchanged.
static_assert(sizeof(IPlugViewVtbl) == 15 * kSlotSize);
static_assert(offsetof(IPlugViewVtbl, isPlatformTypeSupported) == 3 * kSlotSize);
static_assert(offsetof(IPlugViewVtbl, attached) == 4 * kSlotSize);
static_assert(offsetof(IPlugViewVtbl, removed) == 5 * kSlotSize);
static_assert(offsetof(IPlugViewVtbl, onWheel) == 6 * kSlotSize);
static_assert(offsetof(IPlugViewVtbl, onKeyDown) == 7 * kSlotSize);
static_assert(offsetof(IPlugViewVtbl, onKeyUp) == 8 * kSlotSize);
static_assert(offsetof(IPlugViewVtbl, getSize) == 9 * kSlotSize);
static_assert(offsetof(IPlugViewVtbl, onSize) == 10 * kSlotSize);
static_assert(offsetof(IPlugViewVtbl, onFocus) == 11 * kSlotSize);
static_assert(offsetof(IPlugViewVtbl, setFrame) == 12 * kSlotSize);
static_assert(offsetof(IPlugViewVtbl, canResize) == 13 * kSlotSize);
static_assert(offsetof(IPlugViewVtbl, checkSizeConstraint) == 14 * kSlotSize);

// ---------------------------------------------------------------------------
// IPlugViewContentScaleSupport (base FUnknown)
inline constexpr TUID IPlugViewContentScaleSupport_iid =
    make_iid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

// A separate interface with its own id, so a host has to query for it and must cope with a view
// that lacks it.
struct IPlugViewContentScaleSupportVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*setContentScaleFactor)(void* self, ScaleFactor factor);
};

struct IPlugViewContentScaleSupport {
  const IPlugViewContentScaleSupportVtbl* vtbl;
  using Vtbl = IPlugViewContentScaleSupportVtbl;
  static constexpr TUID iid = IPlugViewContentScaleSupport_iid;
};

// Three inherited slots and one of its own, which therefore sits at index 3.
static_assert(sizeof(IPlugViewContentScaleSupportVtbl) == 4 * kSlotSize);
static_assert(offsetof(IPlugViewContentScaleSupportVtbl, setContentScaleFactor) == 3 * kSlotSize);

// ---------------------------------------------------------------------------
// IPlugFrame (base FUnknown)
inline constexpr TUID IPlugFrame_iid = make_iid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

// Calls here run the other way from IPlugView: the host supplies the object and the plug-in calls
// it, after receiving it through setFrame.
struct IPlugFrameVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // The frame is told which view wants the new size, so the request stands on its own.
  tresult (*resizeView)(void* self, IPlugView* view, ViewRect* newSize);
};

struct IPlugFrame {
  const IPlugFrameVtbl* vtbl;
  using Vtbl = IPlugFrameVtbl;
  static constexpr TUID iid = IPlugFrame_iid;
};

static_assert(sizeof(IPlugFrameVtbl) == 4 * kSlotSize);
static_assert(offsetof(IPlugFrameVtbl, resizeView) == 3 * kSlotSize);

}  // namespace vst3
