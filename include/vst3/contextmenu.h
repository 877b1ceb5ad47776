// Context menus of the host: IComponentHandler3 on the host's component
// handler makes an IContextMenu for a parameter, which the plug-in pops up
// where the user clicked; items call an IContextMenuTarget.
#pragma once

#include "vst3/types.h"

namespace vst3 {

struct IPlugView;
struct IContextMenu;

struct IContextMenuItem {
  static constexpr int32 kIsSeparator = 1 << 0;
  static constexpr int32 kIsDisabled = 1 << 1;
  static constexpr int32 kIsChecked = 1 << 2;
  static constexpr int32 kIsGroupStart = 1 << 3 | kIsDisabled;
  static constexpr int32 kIsGroupEnd = 1 << 4 | kIsSeparator;

  String128 name;
  int32 tag;
  int32 flags;
};

static_assert(sizeof(IContextMenuItem) == 264 && alignof(IContextMenuItem) == 4);
static_assert(offsetof(IContextMenuItem, name) == 0);
static_assert(offsetof(IContextMenuItem, tag) == 256);
static_assert(offsetof(IContextMenuItem, flags) == 260);

// IContextMenuTarget (base FUnknown)
inline constexpr TUID IContextMenuTarget_iid =
    make_iid(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D);

struct IContextMenuTargetVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*executeMenuItem)(void* self, int32 tag);
};

struct IContextMenuTarget {
  const IContextMenuTargetVtbl* vtbl;
  using Vtbl = IContextMenuTargetVtbl;
  static constexpr TUID iid = IContextMenuTarget_iid;
};

static_assert(sizeof(IContextMenuTargetVtbl) == 4 * kSlotSize);
static_assert(offsetof(IContextMenuTargetVtbl, executeMenuItem) == 3 * kSlotSize);

// IContextMenu (base FUnknown), implemented by the host. UI thread.
inline constexpr TUID IContextMenu_iid = make_iid(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D);

struct IContextMenuVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  int32 (*getItemCount)(void* self);
  tresult (*getItem)(void* self, int32 index, IContextMenuItem* item, IContextMenuTarget** target);
  tresult (*addItem)(void* self, const IContextMenuItem* item, IContextMenuTarget* target);
  tresult (*removeItem)(void* self, const IContextMenuItem* item, IContextMenuTarget* target);
  // x, y relative to the top-left of the plug-in's view.
  tresult (*popup)(void* self, int32 x, int32 y);
};

struct IContextMenu {
  const IContextMenuVtbl* vtbl;
  using Vtbl = IContextMenuVtbl;
  static constexpr TUID iid = IContextMenu_iid;
};

static_assert(sizeof(IContextMenuVtbl) == 8 * kSlotSize);
static_assert(offsetof(IContextMenuVtbl, getItemCount) == 3 * kSlotSize);
static_assert(offsetof(IContextMenuVtbl, getItem) == 4 * kSlotSize);
static_assert(offsetof(IContextMenuVtbl, addItem) == 5 * kSlotSize);
static_assert(offsetof(IContextMenuVtbl, removeItem) == 6 * kSlotSize);
static_assert(offsetof(IContextMenuVtbl, popup) == 7 * kSlotSize);

// IComponentHandler3 (base FUnknown), on the host's component handler.
inline constexpr TUID IComponentHandler3_iid =
    make_iid(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB);

struct IComponentHandler3Vtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // A menu for `paramID` (null: a generic one) over `plugView`, the
  // plug-in's own view; null when the host has none. The caller releases it.
  IContextMenu* (*createContextMenu)(void* self, IPlugView* plugView, const ParamID* paramID);
};

struct IComponentHandler3 {
  const IComponentHandler3Vtbl* vtbl;
  using Vtbl = IComponentHandler3Vtbl;
  static constexpr TUID iid = IComponentHandler3_iid;
};

static_assert(sizeof(IComponentHandler3Vtbl) == 4 * kSlotSize);
static_assert(offsetof(IComponentHandler3Vtbl, createContextMenu) == 3 * kSlotSize);

}  // namespace vst3
