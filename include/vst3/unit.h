// Units and program lists: IUnitInfo and the host's IUnitHandler.
#pragma once

#include "vst3/stream.h"
#include "vst3/types.h"

namespace vst3 {

// Zero is a real unit and -1 means no parent, so a zero-filled UnitInfo does not describe the
// root: its parent would read as unit 0 and its program list as ID 0 instead of none. Set the -1
// values explicitly.
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
// notifyProgramListChange's program index when every program changed.
inline constexpr int32 kAllProgramInvalid = -1;

// Crosses the binary interface through a pointer, so field order and sizes are fixed.
struct UnitInfo {
  UnitID id;
  UnitID parentUnitId;  // kNoParentUnitId for the root
  // Stored inline as 128 UTF-16 units, 256 bytes. A terminating zero leaves room for 127 units,
  // and a character outside the basic plane takes two.
  String128 name;
  ProgramListID programListId;  // kNoProgramListId if none
};

struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32 programCount;
};

// 4 + 4 + 256 + 4 = 268 bytes with no padding, since the largest alignment is 4.
static_assert(sizeof(UnitInfo) == 268 && alignof(UnitInfo) == 4);
static_assert(offsetof(UnitInfo, id) == 0);
static_assert(offsetof(UnitInfo, parentUnitId) == 4);
static_assert(offsetof(UnitInfo, name) == 8);
static_assert(offsetof(UnitInfo, programListId) == 264);

// The name starts at byte 4, not 8 as in UnitInfo, because there is no parent field.
static_assert(sizeof(ProgramListInfo) == 264 && alignof(ProgramListInfo) == 4);
static_assert(offsetof(ProgramListInfo, id) == 0);
static_assert(offsetof(ProgramListInfo, name) == 4);
static_assert(offsetof(ProgramListInfo, programCount) == 260);

// ---------------------------------------------------------------------------
// IUnitInfo (base FUnknown)
// The char16* outputs are String128 buffers.
inline constexpr TUID IUnitInfo_iid = make_iid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

struct IUnitInfoVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  int32 (*getUnitCount)(void* self);
  // Takes a position counted by getUnitCount, not a UnitID. The ID that selectUnit expects comes
  // back in info->id.
  tresult (*getUnitInfo)(void* self, int32 unitIndex, UnitInfo* info);
  int32 (*getProgramListCount)(void* self);
  tresult (*getProgramListInfo)(void* self, int32 listIndex, ProgramListInfo* info);
  // Takes the list's ID, as filled in by getProgramListInfo, not its index. No buffer length is
  // passed, so name must have room for 128 units.
  tresult (*getProgramName)(void* self, ProgramListID listId, int32 programIndex, char16* name);
  // The attribute key is an 8-bit string, but the value comes back as 16-bit units.
  tresult (*getProgramInfo)(void* self, ProgramListID listId, int32 programIndex,
                            CString attributeId, char16* attributeValue);
  // Answers with a result code, and kResultTrue is 0, so compare against it; a bare truth test
  // would read yes as no.
  tresult (*hasProgramPitchNames)(void* self, ProgramListID listId, int32 programIndex);
  tresult (*getProgramPitchName)(void* self, ProgramListID listId, int32 programIndex,
                                 int16 midiPitch, char16* name);
  // Returns the ID itself, with no separate result code; 0 means the root unit.
  UnitID (*getSelectedUnit)(void* self);
  tresult (*selectUnit)(void* self, UnitID unitId);
  // The unit comes back through unitId, so check the result code before using it.
  tresult (*getUnitByBus)(void* self, MediaType type, BusDirection dir, int32 busIndex,
                          int32 channel, UnitID* unitId);
  // List and unit IDs are both int32 aliases, so the compiler can't catch one passed for the
  // other.
  tresult (*setUnitProgramData)(void* self, int32 listOrUnitId, int32 programIndex, IBStream* data);
};

struct IUnitInfo {
  const IUnitInfoVtbl* vtbl;
  using Vtbl = IUnitInfoVtbl;
  static constexpr TUID iid = IUnitInfo_iid;
};

// Three base slots plus twelve own ones, 120 bytes. Many slots share a similar signature, so a
// reorder could go unnoticed without the offset checks below.
static_assert(sizeof(IUnitInfoVtbl) == 15 * kSlotSize);
static_assert(offsetof(IUnitInfoVtbl, getUnitCount) == 3 * kSlotSize);
static_assert(offsetof(IUnitInfoVtbl, getUnitInfo) == 4 * kSlotSize);
static_assert(offsetof(IUnitInfoVtbl, getProgramListCount) == 5 * kSlotSize);
static_assert(offsetof(IUnitInfoVtbl, getProgramListInfo) == 6 * kSlotSize);
static_assert(offsetof(IUnitInfoVtbl, getProgramName) == 7 * kSlotSize);
static_assert(offsetof(IUnitInfoVtbl, getProgramInfo) == 8 * kSlotSize);
static_assert(offsetof(IUnitInfoVtbl, hasProgramPitchNames) == 9 * kSlotSize);
static_assert(offsetof(IUnitInfoVtbl, getProgramPitchName) == 10 * kSlotSize);
static_assert(offsetof(IUnitInfoVtbl, getSelectedUnit) == 11 * kSlotSize);
static_assert(offsetof(IUnitInfoVtbl, selectUnit) == 12 * kSlotSize);
static_assert(offsetof(IUnitInfoVtbl, getUnitByBus) == 13 * kSlotSize);
static_assert(offsetof(IUnitInfoVtbl, setUnitProgramData) == 14 * kSlotSize);

// ---------------------------------------------------------------------------
// IUnitHandler (base FUnknown)
inline constexpr TUID IUnitHandler_iid = make_iid(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);

struct IUnitHandlerVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*notifyUnitSelection)(void* self, UnitID unitId);
  // Pass kAllProgramInvalid as programIndex when the whole list changed, or a single program's
  // index otherwise.
  tresult (*notifyProgramListChange)(void* self, ProgramListID listId, int32 programIndex);
};

struct IUnitHandler {
  const IUnitHandlerVtbl* vtbl;
  using Vtbl = IUnitHandlerVtbl;
  static constexpr TUID iid = IUnitHandler_iid;
};

// Five slots, 40 bytes, the same size as IPluginBaseVtbl, so size alone does not identify a table.
static_assert(sizeof(IUnitHandlerVtbl) == 5 * kSlotSize);
static_assert(offsetof(IUnitHandlerVtbl, notifyUnitSelection) == 3 * kSlotSize);
static_assert(offsetof(IUnitHandlerVtbl, notifyProgramListChange) == 4 * kSlotSize);

}  // namespace vst3
